/*
 * Reads the running program's arguments and executable path from /proc, spawns that executable
 * again and waits for another process to end. The wait prefers a pidfd, which poll reports as
 * readable once the process has ended, and falls back to probing the id with signal 0 when no
 * pidfd could be opened. Both ways count against a steady-clock deadline, so setting the system
 * time does not stretch them.
 */
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fstream>
#include <iterator>
#include <thread>

#include "portal_rex/settings/own_process.h"

extern char** environ;

namespace brightkins {
namespace {

// Without pidfds (kernels before 5.3) the process is looked for every 50 ms.
bool PollUntilGone(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // Signal 0 only tests for existence. EPERM means the process exists but may not be signalled, so
  // it counts as running.
  while (::kill(pid, 0) == 0 || errno == EPERM) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

bool WaitUntilGone(int pidfd, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  pollfd wait{pidfd, POLLIN, 0};
  for (;;) {
    // Computed anew after every EINTR, so signals do not lengthen the wait. A passed deadline is
    // clamped to 0, because a negative timeout would make poll wait without end.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    const int ready = ::poll(&wait, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
    if (ready >= 0 || errno != EINTR) {
      return ready > 0;
    }
  }
}

}  // namespace

std::vector<std::string> OwnArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::string> argv;
  for (std::size_t start = 0; start < text.size();) {
    // Every argument ends in a NUL, and empty ones are kept: a, NUL, NUL, b, NUL gives "a", "" and
    // "b".
    const std::size_t end = std::min(text.find('\0', start), text.size());
    argv.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return argv;
}

pid_t OwnProcessId() {
  return ::getpid();
}

bool StartProgramAgain(const std::vector<std::string>& arguments) {
  char program[PATH_MAX];
  // readlink writes no terminator; the byte held back leaves room for it.
  const ssize_t length = ::readlink("/proc/self/exe", program, sizeof program - 1);
  if (length <= 0) {
    return false;
  }
  program[length] = '\0';
  std::vector<char*> argv;
  for (const std::string& argument : arguments) {
    // The pointers borrow the caller's strings, which outlive the spawn call.
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t child = 0;
  const int result = posix_spawn(&child, program, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return result == 0;
}

ProcessWait WaitUntilProcessEnds(std::uint32_t pid, std::chrono::milliseconds limit) {
  const auto process = static_cast<pid_t>(pid);
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, process, 0));
  // Other failures, such as ENOSYS on an old kernel, go on to the polling below.
  if (pidfd < 0 && errno == ESRCH) {
    return ProcessWait::kAlreadyGone;
  }
  bool ended = false;
  if (pidfd >= 0) {
    ended = WaitUntilGone(pidfd, limit);
    ::close(pidfd);
  } else {
    ended = PollUntilGone(process, limit);
  }
  return ended ? ProcessWait::kEnded : ProcessWait::kStillRunning;
}

}  // namespace brightkins
