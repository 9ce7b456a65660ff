/*
 * Runs a function in a forked child, so that giving up privileges there leaves the parent
 * untouched. The superuser looks up the target user before forking; the child then gives away the
 * paths, drops its privileges and calls the function, and the answer comes back as an exit status.
 * Other users skip the lookup and the drop, and the function runs under their own identity.
 */
#include "unprivileged_child.h"

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace dawn::test {
namespace {

// The child's exit code when it could not become the user.
constexpr int kCannotDrop = 125;

struct User {
  uid_t uid;
  gid_t gid;
};

std::optional<User> Nobody() {
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  if (getpwnam_r("nobody", &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr) {
    return std::nullopt;
  }
  return User{found->pw_uid, found->pw_gid};
}

bool HandOver(const std::filesystem::path& path, const User& user) {
  if (lchown(path.c_str(), user.uid, user.gid) != 0) {
    return false;
  }
  std::error_code error;
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(path, error))) {
    return true;
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path, error)) {
    if (lchown(entry.path().c_str(), user.uid, user.gid) != 0) {
      return false;
    }
  }
  return !error;
}

bool Become(const User& user, const std::vector<std::filesystem::path>& handed_over) {
  for (const auto& path : handed_over) {
    if (!HandOver(path, user)) {
      return false;
    }
  }
  // The user id goes last: once setuid has given up root, setgroups and setgid would be refused.
  return setgroups(0, nullptr) == 0 && setgid(user.gid) == 0 && setuid(user.uid) == 0;
}

}  // namespace

std::optional<int> RunUnprivileged(const std::function<int()>& body,
                                   const std::vector<std::filesystem::path>& handed_over) {
  std::optional<User> user;
  if (geteuid() == 0) {
    user = Nobody();
    if (!user) {
      return std::nullopt;
    }
  }
  // fork copies unflushed stdio text, which body could then print a second time.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    return std::nullopt;
  }
  if (child == 0) {
    if (user && !Become(*user, handed_over)) {
      _exit(kCannotDrop);
    }
    _exit(body());
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      return std::nullopt;
    }
  }
  if (WIFSIGNALED(status)) {
    return 128 + WTERMSIG(status);
  }
  const int code = WEXITSTATUS(status);
  // Without a user to become, 125 is simply body's own result and is passed on.
  if (user && code == kCannotDrop) {
    return std::nullopt;
  }
  return code;
}

}  // namespace dawn::test
