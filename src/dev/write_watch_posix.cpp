// The Linux form of the write watch's breakpoints: a perf event per thread,
// which traps the thread right after each access with a SIGTRAP that carries
// the watch's mark.
#include <linux/hw_breakpoint.h>
#include <linux/perf_event.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "dev/thread_stacks.h"
#include "dev/write_watch_host.h"
#include "rex/logging.h"

namespace dawnrecomp {
namespace {

// Tells the watch's traps from any other SIGTRAP (si_code TRAP_PERF, sig_data).
constexpr int kTrapPerf = 6;
constexpr std::uint64_t kWatchSignalData = 0x5741544348ull;  // "WATCH"

// The perf event of each armed thread.
struct Events {
  std::mutex mutex;
  std::map<pid_t, int> by_thread;
};

Events& ArmedEvents() {
  static auto* events = new Events();
  return *events;
}

struct sigaction g_previous_trap_action;

int OpenBreakpoint(pid_t thread, std::uint64_t host_address, bool include_reads) {
  perf_event_attr attr = {};
  attr.type = PERF_TYPE_BREAKPOINT;
  attr.size = sizeof(attr);
  attr.bp_type = include_reads ? HW_BREAKPOINT_RW : HW_BREAKPOINT_W;
  attr.bp_addr = host_address;
  attr.bp_len = HW_BREAKPOINT_LEN_4;
  attr.sample_period = 1;
  attr.sigtrap = 1;
  attr.remove_on_exec = 1;
  attr.exclude_kernel = 1;
  attr.exclude_hv = 1;
  attr.sig_data = kWatchSignalData;
  return static_cast<int>(
      syscall(SYS_perf_event_open, &attr, thread, -1, -1, PERF_FLAG_FD_CLOEXEC));
}

void PassOnTrap(int signal_number, siginfo_t* info, void* context) {
  const struct sigaction& previous = g_previous_trap_action;
  if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
    previous.sa_sigaction(signal_number, info, context);
  } else if (previous.sa_handler != SIG_IGN && previous.sa_handler != SIG_DFL) {
    previous.sa_handler(signal_number);
  } else if (previous.sa_handler == SIG_DFL) {
    signal(signal_number, SIG_DFL);
    raise(signal_number);
  }
}

// The perf event's sig_data, which the kernel puts right after the address
// (glibc's siginfo_t has no name for it).
std::uint64_t PerfSignalData(const siginfo_t& info) {
  std::uint64_t data = 0;
  std::memcpy(&data, reinterpret_cast<const char*>(&info.si_addr) + sizeof(void*), sizeof(data));
  return data;
}

// Runs on the thread that made the access, right after it.
void OnWatchHit(int signal_number, siginfo_t* info, void* context) {
  if (info->si_code != kTrapPerf || PerfSignalData(*info) != kWatchSignalData) {
    PassOnTrap(signal_number, info, context);
    return;
  }
  RecordWatchTrap(*static_cast<const ucontext_t*>(context));
}

}  // namespace

bool SystemAllowsBreakpoints(std::uint64_t host_address, bool include_reads) {
  const int probe = OpenBreakpoint(0, host_address, include_reads);
  if (probe >= 0) {
    close(probe);
    return true;
  }
  static std::once_flag said;
  const int error = errno;
  std::call_once(said, [error] {
    REXLOG_WARN("core",
                "Write watch: the kernel refuses hardware breakpoints ({}); the watch stays off",
                std::strerror(error));
  });
  return false;
}

std::optional<int> SetBreakpointOnOtherThreads(std::uint64_t host_address, bool include_reads) {
  Events& events = ArmedEvents();
  std::lock_guard lock(events.mutex);
  int changed = 0;
  if (host_address == 0) {
    for (const auto& [thread, event] : events.by_thread) {
      close(event);
      ++changed;
    }
    events.by_thread.clear();
    return changed;
  }
  const std::optional<std::vector<int>> threads = ProcessThreads();
  if (!threads) {
    return std::nullopt;
  }
  const pid_t self = CurrentThreadId();
  for (const pid_t thread : *threads) {
    if (thread == self) {
      continue;
    }
    // Threads armed before keep theirs.
    if (events.by_thread.contains(thread)) {
      ++changed;
      continue;
    }
    const int event = OpenBreakpoint(thread, host_address, include_reads);
    if (event >= 0) {
      events.by_thread[thread] = event;
      ++changed;
    }
  }
  return changed;
}

void InstallWatchTrapHandler() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    PrepareStackWalks();
    struct sigaction action = {};
    action.sa_sigaction = OnWatchHit;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTRAP, &action, &g_previous_trap_action);
  });
}

}  // namespace dawnrecomp
