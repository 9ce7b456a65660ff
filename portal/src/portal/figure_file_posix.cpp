// Figure files through the POSIX calls.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "portal/figure_file_io.h"

namespace brightkins::portal::file_io {
namespace {

std::optional<FigureDump> ReadOpenFigureFile(int fd, std::string* why) {
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    SetReason(why, "cannot read its state (" + LastErrorText() + ")");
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
    SetReason(why, WrongSizeReason(static_cast<std::uint64_t>(info.st_size)));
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
      SetReason(why, "cannot read it (" + LastErrorText() + ")");
      return std::nullopt;
    }
    if (got == 0) {
      SetReason(why, ShortReadReason(filled));
      return std::nullopt;
    }
    filled += static_cast<std::size_t>(got);
  }
  return dump;
}

}  // namespace

// One open followed by fstat answers "regular file of 1024 bytes, links
// followed" without a race between the check and the read. O_NONBLOCK keeps a
// pipe named like a figure file from stalling the caller.
std::optional<FigureDump> ReadFigureFile(const std::filesystem::path& path, std::string* why) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    SetReason(why, "cannot open it (" + LastErrorText() + ")");
    return std::nullopt;
  }
  const auto result = ReadOpenFigureFile(fd, why);
  close(fd);
  return result;
}

}  // namespace brightkins::portal::file_io
