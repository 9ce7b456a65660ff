// The file-replace helper's calls through POSIX.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <system_error>

#include "portal/file_replace_io.h"

namespace brightkins::portal::file_io {
namespace {

// A write past the file-size limit raises SIGXFSZ, which ends the process by
// default; ignored, the write fails with EFBIG and the save reports it. Set at
// every write, as nothing else in the program cares for the signal.
void IgnoreFileSizeSignal() {
  std::signal(SIGXFSZ, SIG_IGN);
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::string Failed(const char* what) {
  return std::string(what) + " (" + LastErrorText() + ")";
}

// The rename is told not to replace; a file system that cannot be told gets a
// hard link instead, which fails the same way where a file is.
bool RenameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS) {
    return false;
  }
  if (link(from.c_str(), to.c_str()) != 0) {
    return false;
  }
  unlink(from.c_str());
  return true;
}

}  // namespace

bool WriteNewFile(const std::filesystem::path& path, const FileChunks& chunks,
                  const std::filesystem::path& like, std::string* why) {
  IgnoreFileSizeSignal();
  struct stat existing {};
  const bool keep_mode = stat(like.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    SetReason(why, Failed("cannot create a temporary file beside it"));
    return false;
  }
  bool done = true;
  if (keep_mode && fchmod(fd, existing.st_mode & 07777) != 0) {
    SetReason(why, Failed("cannot keep its permissions"));
    done = false;
  } else if (!WriteChunks(
                 chunks,
                 [fd, why](std::string_view bytes) {
                   if (WriteAll(fd, bytes)) {
                     return true;
                   }
                   SetReason(why, Failed("cannot write it"));
                   return false;
                 },
                 why)) {
    done = false;
  } else if (fsync(fd) != 0) {
    SetReason(why, Failed("cannot flush it to the disk"));
    done = false;
  }
  if (close(fd) != 0 && done) {
    SetReason(why, Failed("cannot write it"));
    done = false;
  }
  return done;
}

bool RenameFile(const std::filesystem::path& from, const std::filesystem::path& to, bool replace,
                std::string* why) {
  const bool renamed =
      replace ? std::rename(from.c_str(), to.c_str()) == 0 : RenameWithoutReplacing(from, to);
  if (!renamed) {
    SetReason(why,
              errno == EEXIST ? std::string("it already exists") : Failed("cannot replace it"));
  }
  return renamed;
}

void SyncFolder(const std::filesystem::path& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

void RemoveFile(const std::filesystem::path& path) {
  unlink(path.c_str());
}

std::uint64_t ProcessId() {
  return static_cast<std::uint64_t>(getpid());
}

bool ProcessIsGone(std::uint64_t process_id) {
  const auto pid = static_cast<pid_t>(process_id);
  if (pid <= 0 || static_cast<std::uint64_t>(pid) != process_id) {
    return false;
  }
  return kill(pid, 0) != 0 && errno == ESRCH;
}

std::string LastErrorText() {
  return std::system_category().message(errno);
}

}  // namespace brightkins::portal::file_io
