// The Windows form of the crash report: an unhandled-exception filter, which
// the system calls for a fault no handler took. It logs the exception code, the
// kind and place of the access and the thread; the host call chain is the
// faulting instruction only (stack walks are the Linux form's).
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "dev/crash_report.h"
#include "dev/thread_stacks.h"
#include "rex/logging.h"
#include "rex/memory.h"

namespace dawnrecomp {
namespace {

constexpr std::uint64_t kGuestAddressSpaceSize = 0x100000000ull;

std::atomic<bool> g_reported{false};
LPTOP_LEVEL_EXCEPTION_FILTER g_previous = nullptr;

std::string AccessText(const EXCEPTION_RECORD& record) {
  if (record.ExceptionCode != EXCEPTION_ACCESS_VIOLATION || record.NumberParameters < 2) {
    return {};
  }
  const char* kind = record.ExceptionInformation[0] == 1   ? "write"
                     : record.ExceptionInformation[0] == 8 ? "execute"
                                                           : "read";
  const std::uint64_t address = record.ExceptionInformation[1];
  const std::uint64_t base = GuestMemoryBase();
  if (base != 0 && address >= base && address - base < kGuestAddressSpaceSize) {
    return fmt::format(" ({} of guest {:08X})", kind, address - base);
  }
  return fmt::format(" ({} of host {:X})", kind, address);
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* exception) {
  if (!g_reported.exchange(true)) {
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    REXLOG_ERROR("core", "Crash: exception {:08X}{} on thread {}; call chain: {}",
                 static_cast<std::uint32_t>(record.ExceptionCode), AccessText(record),
                 GetCurrentThreadId(),
                 DescribeHostAddress(reinterpret_cast<std::uint64_t>(record.ExceptionAddress)));
    rex::FlushLogging();
  }
  return g_previous != nullptr ? g_previous(exception) : EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void InstallCrashFilter(rex::memory::Memory* memory) {
  static std::atomic<bool> installed{false};
  if (memory == nullptr || installed.exchange(true)) {
    return;
  }
  if (GuestMemoryBase() == 0) {
    SetGuestMemoryBase(memory->virtual_membase());
  }
  GuestFunctionsByHost();
  g_previous = SetUnhandledExceptionFilter(OnUnhandledException);
}

}  // namespace dawnrecomp
