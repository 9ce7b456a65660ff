// Figure files through the POSIX calls.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "portal/figure_file_io.h"

namespace brightkins::portal::file_io {
namespace {

// Why a file in this state is no figure file; nothing for a regular file of a
// figure's size.
std::optional<std::string> StateRefusal(const struct stat& info) {
  if (S_ISDIR(info.st_mode)) {
    return "it is a folder, not a figure file";
  }
  if (!S_ISREG(info.st_mode)) {
    return "it is not a regular file";
  }
  if (info.st_size != static_cast<off_t>(kFigureDumpSize)) {
    return WrongSizeReason(static_cast<std::uint64_t>(info.st_size));
  }
  return std::nullopt;
}

// Reads until size bytes are in or a read comes back short, which a regular
// file's read does only at its end; the bytes read, or nothing after an error.
std::optional<std::size_t> ReadUpTo(int fd, std::uint8_t* data, std::size_t size,
                                    std::string* why) {
  std::size_t filled = 0;
  while (filled < size) {
    const ssize_t got = read(fd, data + filled, size - filled);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      SetReason(why, "cannot read it (" + LastErrorText() + ")");
      return std::nullopt;
    }
    const bool short_read = static_cast<std::size_t>(got) < size - filled;
    filled += static_cast<std::size_t>(got);
    if (short_read) {
      break;
    }
  }
  return filled;
}

// Fills `into` only when the file is a regular one of a figure's size.
bool ReadOpenFigureFile(int fd, FigureDump& into, std::string* why) {
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    SetReason(why, "cannot read its state (" + LastErrorText() + ")");
    return false;
  }
  if (std::optional<std::string> refusal = StateRefusal(info)) {
    SetReason(why, std::move(*refusal));
    return false;
  }
  const std::optional<std::size_t> filled = ReadUpTo(fd, into.data(), into.size(), why);
  if (filled && *filled != into.size()) {
    SetReason(why, ShortReadReason(*filled));
  }
  return filled == into.size();
}

// One read of a figure and a byte more: a read that comes back short is the
// file's end, so one call tells a figure from a longer file. A plain read into a
// buffer and a copy of 1 KiB cost less than a scattered read straight into the
// figure (about 2% of a file's open, read and close). The bytes read, or nothing
// after an error; the figure is filled only when the read gave exactly its size.
std::optional<std::size_t> ReadFigureAndSpareByte(int fd, FigureDump& dump, std::string* why) {
  std::array<std::uint8_t, kFigureDumpSize + 1> bytes;
  while (true) {
    const ssize_t got = read(fd, bytes.data(), bytes.size());
    if (got == static_cast<ssize_t>(kFigureDumpSize)) {
      std::copy_n(bytes.begin(), kFigureDumpSize, dump.begin());
    }
    if (got >= 0) {
      return static_cast<std::size_t>(got);
    }
    if (errno != EINTR) {
      SetReason(why, "cannot read it (" + LastErrorText() + ")");
      return std::nullopt;
    }
  }
}

// For a file the folder listing calls regular: no state is asked for a figure;
// only a refusal asks, for its reason.
bool ReadListedRegularFile(int fd, FigureDump& into, std::string* why) {
  const std::optional<std::size_t> filled = ReadFigureAndSpareByte(fd, into, why);
  if (filled == kFigureDumpSize) {
    return true;
  }
  if (!filled) {
    return false;
  }
  struct stat info {};
  std::optional<std::string> refusal =
      fstat(fd, &info) == 0 ? StateRefusal(info) : WrongSizeReason(*filled);
  SetReason(why, refusal ? std::move(*refusal) : ShortReadReason(*filled));
  return false;
}

// Reads the entry name of the folder open as folder_fd into dump; listed_regular
// when the listing already said regular file, so that no state is asked for.
bool ReadEntry(int folder_fd, const char* name, bool listed_regular, FigureDump& into,
               std::string* why) {
  const int fd = openat(folder_fd, name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    SetReason(why, "cannot open it (" + LastErrorText() + ")");
    return false;
  }
  const bool read =
      listed_regular ? ReadListedRegularFile(fd, into, why) : ReadOpenFigureFile(fd, into, why);
  close(fd);
  return read;
}

enum class EntryKind { kFolder, kRegularFile, kOther };

// What the walk makes of an entry: a folder only when it is one itself (a link
// to a folder is not entered), a regular file also through a link.
EntryKind KindOf(int folder_fd, const dirent& entry) {
  if (entry.d_type == DT_DIR) {
    return EntryKind::kFolder;
  }
  if (entry.d_type == DT_REG) {
    return EntryKind::kRegularFile;
  }
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) {
    return EntryKind::kOther;
  }
  struct stat info {};
  if (entry.d_type == DT_UNKNOWN &&
      fstatat(folder_fd, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode)) {
    return EntryKind::kFolder;
  }
  if (fstatat(folder_fd, entry.d_name, &info, 0) == 0 && S_ISREG(info.st_mode)) {
    return EntryKind::kRegularFile;
  }
  return EntryKind::kOther;
}

class FolderWalk {
 public:
  FolderWalk(DumpBlocks& dumps, const std::function<void(WalkedFigureFile&)>& visit)
      : dumps_(dumps), visit_(visit) {}

  // False when an error ended the walk. The folder's path is carried as text
  // and each path below it made once from text: joining paths would copy and
  // split the folder's path again for every file.
  bool Walk(DIR* folder, const std::string& path, int depth) {
    const std::string prefix = path.empty() || path.back() == '/' ? path : path + '/';
    const int folder_fd = dirfd(folder);
    while (true) {
      errno = 0;
      const dirent* entry = readdir(folder);
      if (entry == nullptr) {
        return errno == 0;
      }
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") {
        continue;
      }
      const EntryKind kind = KindOf(folder_fd, *entry);
      if (kind == EntryKind::kFolder &&
          !Enter(folder_fd, entry->d_name, prefix + entry->d_name, depth + 1)) {
        return false;
      }
      if (kind == EntryKind::kRegularFile && HasDumpExtension(name)) {
        WalkedFigureFile file;
        file.path = prefix + entry->d_name;
        file.depth = depth;
        if (ReadEntry(folder_fd, entry->d_name, entry->d_type == DT_REG, dumps_.Next(),
                      &file.why)) {
          file.dump = dumps_.KeepNext();
        }
        visit_(file);
      }
    }
  }

 private:
  // Walks a sub-folder; one it may not open is passed over.
  bool Enter(int folder_fd, const char* name, const std::string& path, int depth) {
    const int fd = openat(folder_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      return errno == EACCES;
    }
    DIR* folder = fdopendir(fd);
    if (folder == nullptr) {
      close(fd);
      return false;
    }
    const bool walked = Walk(folder, path, depth);
    closedir(folder);
    return walked;
  }

  DumpBlocks& dumps_;
  const std::function<void(WalkedFigureFile&)>& visit_;
};

}  // namespace

void WalkFigureFiles(const std::filesystem::path& folder, DumpBlocks& dumps,
                     const std::function<void(WalkedFigureFile&)>& visit) {
  DIR* top = opendir(folder.c_str());
  if (top == nullptr) {
    return;
  }
  FolderWalk(dumps, visit).Walk(top, folder.native(), 0);
  closedir(top);
}

// One open followed by fstat answers "regular file of 1024 bytes, links
// followed" without a race between the check and the read. O_NONBLOCK keeps a
// pipe named like a figure file from stalling the caller.
std::optional<FigureDump> ReadFigureFile(const std::filesystem::path& path, std::string* why) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    SetReason(why, "cannot open it (" + LastErrorText() + ")");
    return std::nullopt;
  }
  std::optional<FigureDump> dump(std::in_place);
  if (!ReadOpenFigureFile(fd, *dump, why)) {
    dump.reset();
  }
  close(fd);
  return dump;
}

}  // namespace brightkins::portal::file_io
