#pragma once

// Host threads in the game's terms: host call stacks, the guest function whose
// recompiled code holds a host address, names of host addresses, the guest
// registers of the thread a host context belongs to, and samples of every
// thread's call stack for the log.

#ifndef _WIN32
#include <ucontext.h>
#endif

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rex/ppc.h"

#ifdef _WIN32
// The Windows thread context (windows.h's CONTEXT).
struct _CONTEXT;
#endif

namespace dawnrecomp {

// The registers of an interrupted thread as its trap handler gets them.
#ifdef _WIN32
using HostContext = _CONTEXT;
#else
using HostContext = ucontext_t;
#endif

// The host address of guest address 0, for the tools that look at guest
// memory from a host context; 0 until set.
void SetGuestMemoryBase(const std::uint8_t* base);
std::uint64_t GuestMemoryBase();

struct GuestFunctionEntry {
  std::uint64_t host_address = 0;
  std::uint32_t guest_address = 0;
  bool operator==(const GuestFunctionEntry&) const = default;
};

// The entries of a guest function table (ended by a null host function),
// sorted by host address, then guest address.
std::vector<GuestFunctionEntry> SortGuestFunctionsByHost(const rex::GuestFunctionMapping* table);

// The title's guest function table sorted so, built once.
const std::vector<GuestFunctionEntry>& GuestFunctionsByHost();

struct GuestFunctionHit {
  std::uint32_t guest_address = 0;
  std::uint64_t offset = 0;  // host code bytes from the function's host start
};

// The entry with the greatest host address not above the address; nothing
// when the address lies below every entry.
std::optional<GuestFunctionHit> FindGuestFunction(const std::vector<GuestFunctionEntry>& functions,
                                                  std::uint64_t host_address);
std::optional<GuestFunctionHit> FindGuestFunction(std::uint64_t host_address);

// "sub_XXXXXXXX+0xN" for recompiled code of the program, "module!symbol+0xN"
// or "module+0xN" for code of a module, the bare hexadecimal address otherwise.
std::string DescribeHostAddress(std::uint64_t host_address);
// The frames up to the first 0, each described, the callee first: "a <- b <- c".
std::string DescribeChain(const std::uint64_t* frames, int count);

// Host registers in the order rax, rcx, rdx, rbx, rsp, rbp, rsi, rdi, r8-r15.
inline constexpr int kHostRegisterCount = 16;
using HostRegisters = std::uint64_t[kHostRegisterCount];
using GuestRegisters = std::uint32_t[32];
#ifdef _WIN32
HostRegisters& RegistersOf(const _CONTEXT& context, HostRegisters& registers);
#else
HostRegisters& RegistersOf(const ucontext_t& context, HostRegisters& registers);
#endif

// The general registers at the start of a PPCContext, 64 bits each, in the
// order r3, r0, r1, r2, r4 ... r31; the guest sees their low halves.
using GuestRegisterRecord = std::uint64_t[32];
void CopyGuestRegisters(const GuestRegisterRecord& record, GuestRegisters& guest);

// The register among rdi, rsi, rbx, rbp, r12-r15 that points to a readable,
// 64-byte aligned PPCContext outside guest memory whose r1 lies from
// 0x40000000 to 0x7FFFFFFF; fills r0-r31 from it. -1, guest untouched, when
// none does.
int FindGuestContext(const HostRegisters& registers, GuestRegisters& guest);
// " r0=XXXXXXXX ... r31=XXXXXXXX" of the guest context FindGuestContext finds;
// empty when none is found.
std::string GuestRegistersText(const HostRegisters& registers);

// Copies size bytes from host memory without faulting; returns how many bytes
// could be read before the first unreadable one. Safe in signal handlers.
std::size_t ReadHostMemory(const void* from, void* to, std::size_t size);

#ifdef _WIN32
// On the thread the context is of (an exception filter's): the interrupted
// code's address, then its callers' return addresses from the unwind tables,
// innermost first; 0 after the end of the walk.
void WalkInterruptedStack(const _CONTEXT& context, std::uint64_t* frames, int count);
#else
// In a signal handler: the interrupted code's address, then its callers'
// return addresses, innermost first; 0 after the end of the walk. Call
// PrepareStackWalks once, outside any handler, first.
void WalkInterruptedStack(const ucontext_t& context, std::uint64_t* frames, int count);
void PrepareStackWalks();
#endif

// The kernel's ids of the process's threads; nothing when they cannot be
// listed.
std::optional<std::vector<int>> ProcessThreads();
int CurrentThreadId();

// One thread of a stack sample: its name and call chain, innermost first, 0
// after the end of the walk.
inline constexpr int kSampleFrames = 14;
struct ThreadSample {
  int id = 0;
  std::string name;
  std::uint64_t frames[kSampleFrames] = {};
};

// Walks another thread's stack; false when the thread is to be left out of the
// sample (it ended, or could not be held). One call at a time.
bool SampleThreadStack(int thread, ThreadSample& sample);

// Logs the call stacks of every other thread of the process, samples times,
// interval_ms apart.
void LogThreadStacks(int samples, int interval_ms);

}  // namespace dawnrecomp
