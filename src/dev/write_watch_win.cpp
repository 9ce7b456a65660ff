// The Windows form of the write watch's breakpoints: DR0 and DR7 in each
// other thread's debug registers (set while the thread is held), and a
// vectored exception handler, first in the chain, that takes the single-step
// traps of DR0 and lets every other exception go on.
#include <windows.h>

#include <mutex>

#include "dev/thread_stacks.h"
#include "dev/write_watch_host.h"
#include "rex/logging.h"

namespace dawnrecomp {
namespace {

// DR7: L0 and G0, R/W0 and LEN0.
constexpr DWORD64 kSlotZeroBits = 0xF0003;
constexpr DWORD64 kArmedWrites = 0xD0001;  // L0, writes, 4 bytes
constexpr DWORD64 kArmedReads = 0xF0001;   // L0, reads or writes, 4 bytes
constexpr DWORD64 kHitOfSlotZero = 1;      // DR6 B0

void SetDebugRegisters(CONTEXT& context, std::uint64_t host_address, bool include_reads) {
  context.Dr0 = host_address;
  context.Dr7 &= ~kSlotZeroBits;
  if (host_address != 0) {
    context.Dr7 |= include_reads ? kArmedReads : kArmedWrites;
  }
}

// Writes the settings into the held thread; true when the thread reads them
// back as written.
bool ProgramThread(HANDLE thread, std::uint64_t host_address, bool include_reads) {
  CONTEXT context{};
  context.ContextFlags = CONTEXT_DEBUG_REGISTERS;
  if (!GetThreadContext(thread, &context)) {
    return false;
  }
  SetDebugRegisters(context, host_address, include_reads);
  return SetThreadContext(thread, &context) != 0;
}

DWORD WINAPI EndAtOnce(void*) {
  return 0;
}

LONG WINAPI OnWatchHit(EXCEPTION_POINTERS* exception) {
  if (exception->ExceptionRecord->ExceptionCode != EXCEPTION_SINGLE_STEP ||
      (exception->ContextRecord->Dr6 & kHitOfSlotZero) == 0) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  exception->ContextRecord->Dr6 = 0;
  RecordWatchTrap(*exception->ContextRecord);
  return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace

// Tried on a thread of its own, held from its start: the settings must come
// back as they were written.
bool SystemAllowsBreakpoints(std::uint64_t host_address, bool include_reads) {
  HANDLE probe = CreateThread(nullptr, 0, EndAtOnce, nullptr, CREATE_SUSPENDED, nullptr);
  bool allowed = false;
  if (probe != nullptr) {
    if (ProgramThread(probe, host_address, include_reads)) {
      CONTEXT back{};
      back.ContextFlags = CONTEXT_DEBUG_REGISTERS;
      allowed = GetThreadContext(probe, &back) && back.Dr0 == host_address &&
                (back.Dr7 & kSlotZeroBits) == (include_reads ? kArmedReads : kArmedWrites);
    }
    ResumeThread(probe);
    WaitForSingleObject(probe, INFINITE);
    CloseHandle(probe);
  }
  if (!allowed) {
    static std::once_flag said;
    std::call_once(said, [] {
      REXLOG_WARN("core",
                  "Write watch: the system refuses the threads' debug registers; the watch "
                  "stays off");
    });
  }
  return allowed;
}

std::optional<int> SetBreakpointOnOtherThreads(std::uint64_t host_address, bool include_reads) {
  const std::optional<std::vector<int>> threads = ProcessThreads();
  if (!threads) {
    return std::nullopt;
  }
  const int self = CurrentThreadId();
  int changed = 0;
  for (const int id : *threads) {
    if (id == self) {
      continue;
    }
    HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_SET_CONTEXT,
                               FALSE, static_cast<DWORD>(id));
    if (thread == nullptr) {
      continue;
    }
    if (SuspendThread(thread) != static_cast<DWORD>(-1)) {
      if (ProgramThread(thread, host_address, include_reads)) {
        ++changed;
      }
      ResumeThread(thread);
    }
    CloseHandle(thread);
  }
  return changed;
}

void InstallWatchTrapHandler() {
  static std::once_flag installed;
  std::call_once(installed, [] { AddVectoredExceptionHandler(1, OnWatchHit); });
}

}  // namespace dawnrecomp
