// The Windows form of the crash report: an unhandled-exception filter, which
// the system calls for a fault no handler took, on the faulting thread. It logs
// the exception code, the kind and place of the access, the thread, the call
// chain unwound from the fault's context and the guest's registers, then hands
// the fault on to the filter installed before.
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

constexpr std::uint64_t kGuestSpace = rex::memory::kGuestAddressSpaceSize;
constexpr int kChainFrames = 16;

std::atomic<bool> g_reported{false};
LPTOP_LEVEL_EXCEPTION_FILTER g_previous = nullptr;

std::string AccessText(const EXCEPTION_RECORD& record) {
  if (record.ExceptionCode != EXCEPTION_ACCESS_VIOLATION || record.NumberParameters < 2) {
    return {};
  }
  // Every access but a write, an execution of data (8) too, is a read.
  const char* kind = record.ExceptionInformation[0] == 1 ? "write" : "read";
  const std::uint64_t address = record.ExceptionInformation[1];
  const std::uint64_t base = GuestMemoryBase();
  if (base != 0 && address >= base && address - base < kGuestSpace) {
    return fmt::format(", {} of guest {:08X}", kind, address - base);
  }
  return fmt::format(", {} of host {:X}", kind, address);
}

std::string ChainText(const CONTEXT& context) {
  std::uint64_t frames[kChainFrames] = {};
  WalkInterruptedStack(context, frames, kChainFrames);
  return DescribeChain(frames, kChainFrames);
}

void LogGuestRegisters(const CONTEXT& context) {
  HostRegisters host;
  const std::string text = GuestRegistersText(RegistersOf(context, host));
  if (!text.empty()) {
    REXLOG_ERROR("core", "Crash: guest registers{}", text);
  }
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* exception) {
  if (!g_reported.exchange(true)) {
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    REXLOG_ERROR("core", "Crash: exception {:08X}{} on thread {}; call chain: {}",
                 static_cast<std::uint32_t>(record.ExceptionCode), AccessText(record),
                 CurrentThreadId(), ChainText(*exception->ContextRecord));
    LogGuestRegisters(*exception->ContextRecord);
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
  // What the filter needs is set up here, not in a crashing process.
  GuestFunctionsByHost();
  g_previous = SetUnhandledExceptionFilter(OnUnhandledException);
}

}  // namespace dawnrecomp
