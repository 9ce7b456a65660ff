/*
 * Runs a program on POSIX systems and collects its output and exit code. RunChild prepares
 * arguments and environment, forks, and lets the child put its two output streams on pipes before
 * execve. The parent polls both pipes until they close or the deadline passes, then reaps the
 * child and turns its wait status into one number.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

extern char** environ;

namespace dawn::test {
namespace {

// Going through a map leaves one line per name, with the extra entries replacing inherited ones.
// An entry is split at its first "=", so a value may contain more of them; entries without one are
// dropped.
std::vector<std::string> MergedEnvironment(const std::map<std::string, std::string>& extra) {
  std::map<std::string, std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const auto equals = text.find('=');
    if (equals != std::string::npos) {
      merged[text.substr(0, equals)] = text.substr(equals + 1);
    }
  }
  for (const auto& [name, value] : extra) {
    merged[name] = value;
  }
  std::vector<std::string> lines;
  for (const auto& [name, value] : merged) {
    lines.push_back(name + "=" + value);
  }
  return lines;
}

// The pointers lead into the given strings, so these must stay alive and unchanged until execve.
// The closing null marks the end of the list.
std::vector<char*> PointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) {
    pointers.push_back(text.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

// Only a read of zero bytes, the end of the stream, clears open. A failed read changes nothing,
// and the caller polls again.
void ReadAvailable(int fd, std::string& into, bool& open) {
  char buffer[4096];
  const ssize_t got = read(fd, buffer, sizeof buffer);
  if (got > 0) {
    into.append(buffer, static_cast<std::size_t>(got));
  } else if (got == 0) {
    open = false;
  }
}

}  // namespace

ChildResult RunChild(const std::filesystem::path& program, const std::vector<std::string>& argv,
                     const ChildOptions& options) {
  // Everything that allocates memory is done before fork, since a child forked from a threaded
  // process may not be able to use the heap.
  std::vector<std::string> args = argv;
  std::vector<std::string> env = MergedEnvironment(options.env);
  std::vector<char*> arg_pointers = PointersTo(args);
  std::vector<char*> env_pointers = PointersTo(env);
  const std::string program_text = program.string();
  const std::string dir_text = options.working_dir.string();

  int out_pipe[2];
  int err_pipe[2];
  // Close-on-exec keeps the pipe ends themselves out of the new program; the copies made by dup2
  // lack the flag and stay open.
  if (pipe2(out_pipe, O_CLOEXEC) != 0 || pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const pid_t pid = fork();
  if (pid < 0) {
    throw std::runtime_error("fork failed");
  }
  if (pid == 0) {
    dup2(out_pipe[1], STDOUT_FILENO);
    dup2(err_pipe[1], STDERR_FILENO);
    if (!dir_text.empty() && chdir(dir_text.c_str()) != 0) {
      // _exit skips the exit handlers and stream buffers copied from the test process. 126 means
      // the working directory could not be entered, 127 that the program could not be started.
      _exit(126);
    }
    execve(program_text.c_str(), arg_pointers.data(), env_pointers.data());
    _exit(127);
  }
  // While the parent holds a write end, its read end would not report the end of the stream.
  close(out_pipe[1]);
  close(err_pipe[1]);

  ChildResult result;
  bool out_open = true;
  bool err_open = true;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
  while (out_open || err_open) {
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    // Worked out anew for each poll, so a child that keeps writing does not extend its time.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    if (poll(fds, 2, static_cast<int>(left.count())) < 0) {
      continue;
    }
    // Once the writers are gone and the pipe is empty, poll may report POLLHUP alone; that read is
    // what finds the end of the stream.
    if (out_open && (fds[0].revents & (POLLIN | POLLHUP)) != 0) {
      ReadAvailable(out_pipe[0], result.out, out_open);
    }
    if (err_open && (fds[1].revents & (POLLIN | POLLHUP)) != 0) {
      ReadAvailable(err_pipe[0], result.err, err_open);
    }
  }
  close(out_pipe[0]);
  close(err_pipe[0]);

  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    // A child killed at the deadline by SIGKILL, signal 9, gives 137.
    result.exit_code = 128 + WTERMSIG(status);
  }
  return result;
}

}  // namespace dawn::test
