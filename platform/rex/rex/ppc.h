#pragma once

// What the recompiled code and the runtime share: the register record of a guest
// thread, the description of the recompiled image and its function table.

#include <cstddef>
#include <cstdint>

namespace rex::system {
class KernelState;
}

// One condition-register field.
struct PPCCRField {
  std::uint8_t lt = 0;
  std::uint8_t gt = 0;
  std::uint8_t eq = 0;
  std::uint8_t so = 0;
};

struct alignas(16) PPCVRegister {
  std::uint8_t bytes[16] = {};
};

// The register record of one guest thread. It lives in host memory, outside guest
// memory, on a 64-byte boundary, and begins with the 64-bit general registers in
// the order r3, r0, r1, r2, r4 ... r31: crash reports and stack samples find a
// thread's record by that layout. r1 is the guest stack pointer; only the low 32
// bits of a general register are meaningful to the guest.
struct alignas(64) PPCContext {
  std::uint64_t r3 = 0;
  std::uint64_t r0 = 0;
  std::uint64_t r1 = 0;
  std::uint64_t r2 = 0;
  std::uint64_t r4 = 0;
  std::uint64_t r5 = 0;
  std::uint64_t r6 = 0;
  std::uint64_t r7 = 0;
  std::uint64_t r8 = 0;
  std::uint64_t r9 = 0;
  std::uint64_t r10 = 0;
  std::uint64_t r11 = 0;
  std::uint64_t r12 = 0;
  std::uint64_t r13 = 0;
  std::uint64_t r14 = 0;
  std::uint64_t r15 = 0;
  std::uint64_t r16 = 0;
  std::uint64_t r17 = 0;
  std::uint64_t r18 = 0;
  std::uint64_t r19 = 0;
  std::uint64_t r20 = 0;
  std::uint64_t r21 = 0;
  std::uint64_t r22 = 0;
  std::uint64_t r23 = 0;
  std::uint64_t r24 = 0;
  std::uint64_t r25 = 0;
  std::uint64_t r26 = 0;
  std::uint64_t r27 = 0;
  std::uint64_t r28 = 0;
  std::uint64_t r29 = 0;
  std::uint64_t r30 = 0;
  std::uint64_t r31 = 0;
  double f0 = 0;
  double f1 = 0;
  double f2 = 0;
  double f3 = 0;
  double f4 = 0;
  double f5 = 0;
  double f6 = 0;
  double f7 = 0;
  double f8 = 0;
  double f9 = 0;
  double f10 = 0;
  double f11 = 0;
  double f12 = 0;
  double f13 = 0;
  double f14 = 0;
  double f15 = 0;
  double f16 = 0;
  double f17 = 0;
  double f18 = 0;
  double f19 = 0;
  double f20 = 0;
  double f21 = 0;
  double f22 = 0;
  double f23 = 0;
  double f24 = 0;
  double f25 = 0;
  double f26 = 0;
  double f27 = 0;
  double f28 = 0;
  double f29 = 0;
  double f30 = 0;
  double f31 = 0;
  PPCVRegister v[128];
  PPCCRField cr0;
  PPCCRField cr1;
  PPCCRField cr2;
  PPCCRField cr3;
  PPCCRField cr4;
  PPCCRField cr5;
  PPCCRField cr6;
  PPCCRField cr7;
  std::uint64_t lr = 0;
  std::uint64_t ctr = 0;
  std::uint8_t xer_so = 0;
  std::uint8_t xer_ov = 0;
  std::uint8_t xer_ca = 0;
  std::uint64_t reserve = 0;  // address of the reservation of lwarx/stwcx.
  std::uint64_t msr = 0;
};

static_assert(offsetof(PPCContext, r3) == 0 && offsetof(PPCContext, r1) == 16);
static_assert(alignof(PPCContext) == 64);

// A recompiled guest function: the calling thread's registers and the host
// address of guest address 0.
using PPCFunc = void(PPCContext& ctx, std::uint8_t* base);

namespace rex {

// One entry of the guest-function table: sorted by guest address, ended by an
// all-zero entry.
struct GuestFunctionMapping {
  std::uint64_t guest_address = 0;
  PPCFunc* host_function = nullptr;
};

// The 48-byte description of the recompiled image.
struct PPCImageInfo {
  std::uint32_t code_base = 0;
  std::uint32_t code_size = 0;
  std::uint32_t image_base = 0;
  std::uint32_t image_size = 0;
  const GuestFunctionMapping* function_mappings = nullptr;
  // When true the runtime sets up its own guest C-runtime heap after loading.
  bool own_crt_heap = false;
  // Called with the kernel state right after the runtime is set up; may be null.
  void (*kernel_state_callback)(system::KernelState* kernel_state) = nullptr;
  std::uint64_t reserved = 0;
};

static_assert(sizeof(PPCImageInfo) == 48);

// The host function mapped at guest_address, or null.
PPCFunc* LookupGuestFunction(const GuestFunctionMapping* table, std::uint32_t guest_address);

}  // namespace rex
