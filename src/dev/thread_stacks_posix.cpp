/*
 * Samples other threads on Linux by sending each a signal whose handler walks the stack it
 * interrupted, and names the addresses found. The sampler and the handler share one request
 * record, whose atomic state passes it from one to the other, so only one sample can run at a
 * time. The unwinder must be loaded before the handler is installed, which the first use of the
 * signal takes care of. Names come from the guest function table first, then from the dynamic
 * linker's symbols.
 */
#include <dirent.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "dev/thread_stacks.h"
#include "rex/kernel/guest_thread.h"
#include "rex/logging.h"
#include "rex/memory.h"

namespace dawnrecomp {
namespace {

// The table holds only function starts, so the end of the last function is unknown; addresses up
// to this many bytes past its start still count as guest code.
constexpr std::uint64_t kGuestCodeSlack = 0x10000;
// Room for the frames of the signal handler and its trampoline above the
// interrupted code.
constexpr int kHandlerFrames = 16;
// Limits the wait for a thread to claim the request, not the walk that follows.
constexpr auto kSampleTimeout = std::chrono::milliseconds(200);

struct MainModule {
  const void* base = nullptr;
  std::uint64_t guest_code_limit = kGuestCodeSlack;
};

const MainModule& TheMainModule() {
  static const MainModule module = [] {
    MainModule found;
    Dl_info info;
    // Asking about a function of this program yields the program's own load base.
    if (dladdr(reinterpret_cast<const void*>(&TheMainModule), &info) != 0) {
      found.base = info.dli_fbase;
    }
    const std::vector<GuestFunctionEntry>& functions = GuestFunctionsByHost();
    if (!functions.empty()) {
      found.guest_code_limit = functions.back().host_address + kGuestCodeSlack;
    }
    return found;
  }();
  return module;
}

// One thread's stack, asked of it by a signal. The sampler asks one thread at
// a time: it sets the thread and kRequested, the thread's handler claims the
// request, walks its stack and marks it done. A sampler that gives up takes
// the request back unless the handler claimed it already.
enum SampleState : int { kIdle, kRequested, kClaimed, kDone };
struct StackRequest {
  std::atomic<pid_t> thread{0};
  std::atomic<int> state{kIdle};
  // Belongs to the handler from kClaimed until kDone, and to the sampler otherwise.
  std::uint64_t frames[kSampleFrames] = {};
};
StackRequest g_request;

void OnSampleSignal(int /*signal*/, siginfo_t* /*info*/, void* context) {
  // A signal that arrives late, after the sampler has moved on to another thread, ends here
  // without touching the new request.
  if (g_request.thread.load(std::memory_order_acquire) != CurrentThreadId()) {
    return;
  }
  int expected = kRequested;
  // The exchange succeeds for one side only: either the handler claims the request or the sampler
  // withdraws it, so frames are never written after a withdrawal.
  if (!g_request.state.compare_exchange_strong(expected, kClaimed, std::memory_order_acq_rel)) {
    return;
  }
  WalkInterruptedStack(*static_cast<const ucontext_t*>(context), g_request.frames, kSampleFrames);
  // The release store makes the frames visible to the sampler, which reads them after it loads
  // kDone.
  g_request.state.store(kDone, std::memory_order_release);
}

int SampleSignal() {
  static const int signal_number = [] {
    // Runs before the handler is installed, since the handler's own walk must find the unwinder
    // loaded.
    PrepareStackWalks();
    const int number = SIGRTMIN + 4;
    struct sigaction action = {};
    action.sa_sigaction = OnSampleSignal;
    // SA_SIGINFO passes the handler the interrupted context; SA_RESTART lets restartable system
    // calls of the sampled thread resume instead of failing with EINTR.
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, nullptr);
    return number;
  }();
  return signal_number;
}

// The thread's name with every byte from 0x80 up as "?".
std::string ThreadName(pid_t thread) {
  std::ifstream comm("/proc/self/task/" + std::to_string(thread) + "/comm");
  std::string name;
  // If the thread has ended, the read fails and the name stays empty.
  std::getline(comm, name);
  for (char& c : name) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      c = '?';
    }
  }
  return name;
}

enum class Sampled { kGone, kNoAnswer, kWalked };

// Asks the thread for its stack.
Sampled SampleStack(pid_t thread, std::uint64_t (&frames)[kSampleFrames]) {
  const int signal_number = SampleSignal();
  std::fill(std::begin(g_request.frames), std::end(g_request.frames), 0);
  g_request.thread.store(thread, std::memory_order_release);
  // Stored last: kRequested tells the handler that the cleared frames and the thread id are ready.
  g_request.state.store(kRequested, std::memory_order_release);
  if (syscall(SYS_tgkill, getpid(), thread, signal_number) != 0) {
    g_request.state.store(kIdle, std::memory_order_release);
    return Sampled::kGone;
  }
  const auto deadline = std::chrono::steady_clock::now() + kSampleTimeout;
  while (g_request.state.load(std::memory_order_acquire) != kDone) {
    int expected = kRequested;
    // After the deadline the request is withdrawn only while unclaimed. If the handler claimed it
    // at 199 ms and needs until 210 ms, the exchange fails and the loop waits on for kDone,
    // because the handler is still writing the frames.
    if (std::chrono::steady_clock::now() >= deadline &&
        g_request.state.compare_exchange_strong(expected, kIdle, std::memory_order_acq_rel)) {
      return Sampled::kNoAnswer;
    }
    std::this_thread::yield();
  }
  std::copy(std::begin(g_request.frames), std::end(g_request.frames), frames);
  g_request.thread.store(0, std::memory_order_release);
  g_request.state.store(kIdle, std::memory_order_release);
  return Sampled::kWalked;
}

}  // namespace

std::optional<std::vector<int>> ProcessThreads() {
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) {
    return std::nullopt;
  }
  std::vector<int> threads;
  while (const dirent* entry = readdir(tasks)) {
    // The entries "." and ".." convert to 0 and are skipped; the others are thread ids.
    const int thread = std::atoi(entry->d_name);
    if (thread > 0) {
      threads.push_back(thread);
    }
  }
  closedir(tasks);
  return threads;
}

int CurrentThreadId() {
  return static_cast<int>(syscall(SYS_gettid));
}

std::string DescribeHostAddress(std::uint64_t host_address) {
  const MainModule& main_module = TheMainModule();
  Dl_info info;
  if (dladdr(reinterpret_cast<const void*>(host_address), &info) == 0) {
    return fmt::format("{:X}", host_address);
  }
  // The lookup accepts any address above the first entry, so the module and the limit are checked
  // beforehand; otherwise library code could be named after a guest function.
  if (info.dli_fbase == main_module.base && host_address < main_module.guest_code_limit) {
    const std::optional<GuestFunctionHit> function = FindGuestFunction(host_address);
    if (function && function->guest_address != 0) {
      return fmt::format("sub_{:08X}+0x{:X}", function->guest_address, function->offset);
    }
  }
  std::string module = info.dli_fname != nullptr ? info.dli_fname : "";
  // Keeps the part after the last slash. Without a slash, rfind gives npos, and adding 1 wraps to
  // 0, which keeps the whole name.
  module = module.substr(module.rfind('/') + 1);
  if (info.dli_sname != nullptr && info.dli_saddr != nullptr) {
    return fmt::format("{}!{}+0x{:X}", module, info.dli_sname,
                       host_address - reinterpret_cast<std::uint64_t>(info.dli_saddr));
  }
  return fmt::format("{}+0x{:X}", module,
                     host_address - reinterpret_cast<std::uint64_t>(info.dli_fbase));
}

HostRegisters& RegistersOf(const ucontext_t& context, HostRegisters& registers) {
  static constexpr int kOrder[kHostRegisterCount] = {
      REG_RAX, REG_RCX, REG_RDX, REG_RBX, REG_RSP, REG_RBP, REG_RSI, REG_RDI,
      REG_R8,  REG_R9,  REG_R10, REG_R11, REG_R12, REG_R13, REG_R14, REG_R15};
  for (int i = 0; i < kHostRegisterCount; ++i) {
    registers[i] = static_cast<std::uint64_t>(context.uc_mcontext.gregs[kOrder[i]]);
  }
  return registers;
}

std::size_t ReadHostMemory(const void* from, void* to, std::size_t size) {
  iovec local{to, size};
  iovec remote{const_cast<void*>(from), size};
  // The kernel does the copying, so an unreadable address comes back as an error, reported here as
  // 0 bytes, instead of raising a signal.
  const ssize_t read = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
  return read > 0 ? static_cast<std::size_t>(read) : 0;
}

void PrepareStackWalks() {
  // The first walk loads the unwinder, which must not happen in a handler.
  void* frames[1];
  backtrace(frames, 1);
}

void WalkInterruptedStack(const ucontext_t& context, std::uint64_t* frames, int count) {
  if (count <= 0) {
    return;
  }
  void* walked[kHandlerFrames + 64];
  const int walked_count =
      backtrace(walked, std::min<int>(static_cast<int>(std::size(walked)), kHandlerFrames + count));
  const auto interrupted = static_cast<std::uint64_t>(context.uc_mcontext.gregs[REG_RIP]);
  int first = 0;
  // Skips the handler's frames by looking for the exact address at which the thread was
  // interrupted.
  while (first < walked_count && reinterpret_cast<std::uint64_t>(walked[first]) != interrupted) {
    ++first;
  }
  std::fill(frames, frames + count, 0);
  // The walk did not reach the interrupted code, so its address alone is reported rather than the
  // handler's frames.
  if (first == walked_count) {
    frames[0] = interrupted;
    return;
  }
  for (int i = 0; i < count && first + i < walked_count; ++i) {
    frames[i] = reinterpret_cast<std::uint64_t>(walked[first + i]);
  }
}

bool SampleThreadStack(int thread, ThreadSample& sample) {
  sample.name = ThreadName(thread);
  // A thread that ended meanwhile is left out; one that did not answer is
  // listed without a chain.
  return SampleStack(thread, sample.frames) != Sampled::kGone;
}

}  // namespace dawnrecomp
