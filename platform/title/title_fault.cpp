// The "crash" scene's guest thread: one store to a guest page that is not
// committed, the way a damaged game faults inside recompiled code.

#include "title_guest.h"

namespace dawn::title {

void sub_82119000(PPCContext& ctx, std::uint8_t* base) {
  ctx.r3 = kFaultAddress;
  ctx.r4 = kFaultValue;
  std::uint8_t* host = base + static_cast<std::uint32_t>(ctx.r3);
  const std::uint32_t value = __builtin_bswap32(static_cast<std::uint32_t>(ctx.r4));
  // As in recompiled code, the thread's register record is in a register
  // (rdi) when the store faults.
  asm volatile("movl %[value], (%[host])"
               :
               : [host] "r"(host), [value] "r"(value), "D"(&ctx)
               : "memory");
}

}  // namespace dawn::title
