#include "dev/crash_report.h"

#include <setjmp.h>
#include <signal.h>
#include <time.h>
#include <ucontext.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "dev/thread_stacks.h"
#include "rex/logging.h"
#include "rex/memory.h"
#include "rex/signal_stack.h"

namespace dawnrecomp {
namespace {

constexpr std::uint32_t kAccessViolation = 0xC0000005;
constexpr std::uint32_t kIllegalInstruction = 0xC000001D;
constexpr std::uint32_t kIntegerDivideByZero = 0xC0000094;
constexpr std::uint32_t kIntegerOverflow = 0xC0000095;
constexpr std::uint64_t kGuestSpace = rex::memory::kGuestAddressSpaceSize;
constexpr int kChainFrames = 16;
// The page-fault error code's bit for a write access.
constexpr std::uint64_t kWriteFault = 0x2;
// How long a later crasher waits for the report to reach the log.
constexpr int kReportWaitSteps = 200;
constexpr long kReportWaitStepNs = 10'000'000;
constexpr std::array<int, 4> kCrashSignals = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};

struct CrashState {
  std::array<struct sigaction, kCrashSignals.size()> previous{};
  std::atomic<bool> reported{false};
  std::atomic<bool> report_written{false};
  // The reporting thread while it walks its stack: a fault of the walk itself
  // (a frame pointer the crash left broken) jumps back to the report.
  std::atomic<int> walking_thread{0};
  sigjmp_buf walk_escape;
};

CrashState g_crash;

std::size_t SignalSlot(int signal_number) {
  for (std::size_t i = 0; i < kCrashSignals.size(); ++i) {
    if (kCrashSignals[i] == signal_number) {
      return i;
    }
  }
  return 0;
}

// The Windows exception code a developer knows the fault by.
std::uint32_t ExceptionCode(int signal_number, int code) {
  switch (signal_number) {
    case SIGILL:
      return kIllegalInstruction;
    case SIGFPE:
      return code == FPE_INTOVF ? kIntegerOverflow : kIntegerDivideByZero;
    default:
      return kAccessViolation;
  }
}

std::string AccessText(const siginfo_t& info, const ucontext_t& context) {
  if (info.si_signo != SIGSEGV && info.si_signo != SIGBUS) {
    return {};
  }
  const char* kind =
      (static_cast<std::uint64_t>(context.uc_mcontext.gregs[REG_ERR]) & kWriteFault) != 0 ? "write"
                                                                                          : "read";
  const auto address = reinterpret_cast<std::uint64_t>(info.si_addr);
  const std::uint64_t base = GuestMemoryBase();
  if (base != 0 && address >= base && address - base < kGuestSpace) {
    return fmt::format(", {} of guest {:08X}", kind, address - base);
  }
  return fmt::format(", {} of host {:X}", kind, address);
}

// The interrupted code and its callers; only the interrupted code when the
// walk through the stack faults.
void WalkStack(const ucontext_t& context, std::uint64_t (&frames)[kChainFrames]) {
  if (sigsetjmp(g_crash.walk_escape, 1) == 0) {
    g_crash.walking_thread.store(CurrentThreadId());
    WalkInterruptedStack(context, frames, kChainFrames);
  } else {
    std::fill(std::begin(frames), std::end(frames), 0);
    frames[0] = static_cast<std::uint64_t>(context.uc_mcontext.gregs[REG_RIP]);
  }
  g_crash.walking_thread.store(0);
}

void LogGuestRegisters(const ucontext_t& context) {
  HostRegisters host;
  const std::string text = GuestRegistersText(RegistersOf(context, host));
  if (!text.empty()) {
    REXLOG_ERROR("core", "Crash: guest registers{}", text);
  }
}

void Report(const siginfo_t& info, const ucontext_t& context) {
  std::uint64_t frames[kChainFrames] = {};
  WalkStack(context, frames);
  REXLOG_ERROR("core", "Crash: exception {:08X}{} on thread {}; call chain: {}",
               ExceptionCode(info.si_signo, info.si_code), AccessText(info, context),
               CurrentThreadId(), DescribeChain(frames, kChainFrames));
  LogGuestRegisters(context);
  rex::FlushLogging();
}

// A thread that fails while another writes the report waits a little for it,
// so the process does not end before the report is out.
void WaitForReport() {
  const timespec step{0, kReportWaitStepNs};
  for (int i = 0; i < kReportWaitSteps && !g_crash.report_written.load(); ++i) {
    nanosleep(&step, nullptr);
  }
}

// Hands the fault to the handler installed before; for the system's default
// the signal comes again with the default action, which ends the process.
void PassOn(int signal_number, siginfo_t* info, void* context) {
  const struct sigaction& previous = g_crash.previous[SignalSlot(signal_number)];
  if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
    previous.sa_sigaction(signal_number, info, context);
    return;
  }
  if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(signal_number);
    return;
  }
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

void OnCrash(int signal_number, siginfo_t* info, void* context) {
  if (g_crash.walking_thread.load() == CurrentThreadId()) {
    siglongjmp(g_crash.walk_escape, 1);
  }
  if (g_crash.reported.exchange(true)) {
    WaitForReport();
  } else {
    Report(*info, *static_cast<const ucontext_t*>(context));
    g_crash.report_written.store(true);
  }
  PassOn(signal_number, info, context);
}

}  // namespace

void InstallCrashFilter(rex::memory::Memory* memory) {
  static std::once_flag installed;
  if (memory == nullptr) {
    return;
  }
  std::call_once(installed, [memory] {
    if (GuestMemoryBase() == 0) {
      SetGuestMemoryBase(memory->virtual_membase());
    }
    // What the handler needs is set up here, not in a crashing process.
    PrepareStackWalks();
    GuestFunctionsByHost();
    struct sigaction action = {};
    action.sa_sigaction = OnCrash;
    // Not deferred: a fault of the stack walk must reach the handler again.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    // The installing thread's own; guest threads get theirs from the runtime.
    static const rex::AlternateSignalStack fault_stack;
    for (std::size_t i = 0; i < kCrashSignals.size(); ++i) {
      sigaction(kCrashSignals[i], &action, &g_crash.previous[i]);
    }
  });
}

}  // namespace dawnrecomp
