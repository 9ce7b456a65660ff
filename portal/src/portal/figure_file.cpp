#include "portal/figure_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <system_error>

namespace brightkins::portal {
namespace {

void SetReason(std::string* why, std::string text) {
  if (why != nullptr) {
    *why = std::move(text);
  }
}

// Unique per call within the process; the process id makes it unique across
// processes sharing the folder, so two saves never write the same temporary.
std::filesystem::path TemporaryPathFor(const std::filesystem::path& target) {
  static std::atomic<std::uint64_t> counter{0};
  std::filesystem::path temporary = target;
  temporary += "." + std::to_string(getpid()) + "-" + std::to_string(++counter) + ".tmp";
  return temporary;
}

bool WriteAll(int fd, const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t written = write(fd, bytes, count);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return true;
}

// Writes, flushes to the disk and closes; the file is complete only when true.
bool WriteWholeFile(const std::filesystem::path& path, const FigureDump& dump) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    return false;
  }
  const bool written = WriteAll(fd, dump.data(), dump.size()) && fsync(fd) == 0;
  const bool closed = close(fd) == 0;
  return written && closed;
}

std::optional<FigureDump> ReadOpenFigureFile(int fd, std::string* why) {
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    SetReason(why, "cannot read its state (" + std::system_category().message(errno) + ")");
    return std::nullopt;
  }
  if (S_ISDIR(info.st_mode)) {
    SetReason(why, "it is a folder, not a figure file");
    return std::nullopt;
  }
  if (!S_ISREG(info.st_mode)) {
    SetReason(why, "it is not a regular file");
    return std::nullopt;
  }
  if (info.st_size != static_cast<off_t>(kFigureDumpSize)) {
    SetReason(why, "it holds " + std::to_string(info.st_size) + " bytes, not " +
                       std::to_string(kFigureDumpSize));
    return std::nullopt;
  }
  FigureDump dump{};
  std::size_t filled = 0;
  while (filled < dump.size()) {
    const ssize_t got = read(fd, dump.data() + filled, dump.size() - filled);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      SetReason(why, "cannot read it (" + std::system_category().message(errno) + ")");
      return std::nullopt;
    }
    if (got == 0) {
      SetReason(why, "it ended after " + std::to_string(filled) + " bytes");
      return std::nullopt;
    }
    filled += static_cast<std::size_t>(got);
  }
  return dump;
}

std::filesystem::path Utf8Path(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace

// One open followed by fstat answers "regular file of 1024 bytes, links
// followed" without a race between the check and the read. O_NONBLOCK keeps a
// pipe named like a figure file from stalling the caller.
std::optional<FigureDump> LoadFigureFile(const std::filesystem::path& path, std::string* why) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    SetReason(why, "cannot open it (" + std::system_category().message(errno) + ")");
    return std::nullopt;
  }
  const auto result = ReadOpenFigureFile(fd, why);
  close(fd);
  return result;
}

bool SaveFigureFile(const std::filesystem::path& path, const FigureDump& dump) {
  const auto temporary = TemporaryPathFor(path);
  if (!WriteWholeFile(temporary, dump)) {
    unlink(temporary.c_str());
    return false;
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

std::filesystem::path UniqueDumpPath(const std::filesystem::path& folder, std::string_view name) {
  for (std::uint64_t k = 1;; ++k) {
    std::string file_name(name);
    file_name += k == 1 ? ".dump" : " (" + std::to_string(k) + ").dump";
    auto candidate = folder / Utf8Path(file_name);
    std::error_code error;
    const auto status = std::filesystem::symlink_status(candidate, error);
    if (status.type() == std::filesystem::file_type::not_found) {
      return candidate;
    }
    if (error) {
      return {};
    }
  }
}

}  // namespace brightkins::portal
