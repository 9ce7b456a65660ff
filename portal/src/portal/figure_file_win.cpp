// Figure files through the Windows calls.
#include <windows.h>

#include "portal/figure_file_io.h"

namespace brightkins::portal::file_io {
namespace {

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (valid()) {
      CloseHandle(handle_);
    }
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

// Fills `into` only when the file is a regular one of a figure's size.
bool ReadOpenFigureFile(HANDLE file, FigureDump& into, std::string* why) {
  if (GetFileType(file) != FILE_TYPE_DISK) {
    SetReason(why, "it is not a regular file");
    return false;
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) {
    SetReason(why, "cannot read its state (" + LastErrorText() + ")");
    return false;
  }
  if (size.QuadPart != static_cast<LONGLONG>(kFigureDumpSize)) {
    SetReason(why, WrongSizeReason(static_cast<std::uint64_t>(size.QuadPart)));
    return false;
  }
  std::size_t filled = 0;
  while (filled < into.size()) {
    DWORD got = 0;
    if (!ReadFile(file, into.data() + filled, static_cast<DWORD>(into.size() - filled), &got,
                  nullptr)) {
      SetReason(why, "cannot read it (" + LastErrorText() + ")");
      return false;
    }
    if (got == 0) {
      SetReason(why, ShortReadReason(filled));
      return false;
    }
    filled += got;
  }
  return true;
}

// Shared for reading, writing and deleting, so that a save replacing the file
// while it is read is not refused.
bool ReadFigureFileInto(const std::filesystem::path& path, FigureDump& into, std::string* why) {
  Handle file(CreateFileW(path.c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    const std::string error = LastErrorText();
    SetReason(why, IsFolder(path) ? "it is a folder, not a figure file"
                                  : "cannot open it (" + error + ")");
    return false;
  }
  return ReadOpenFigureFile(file.get(), into, why);
}

}  // namespace

void WalkFigureFiles(const std::filesystem::path& folder, DumpBlocks& dumps,
                     const std::function<void(WalkedFigureFile&)>& visit) {
  std::error_code error;
  std::filesystem::recursive_directory_iterator walk(
      folder, std::filesystem::directory_options::skip_permission_denied, error);
  for (; !error && walk != std::filesystem::recursive_directory_iterator(); walk.increment(error)) {
    std::error_code status_error;
    if (!walk->is_regular_file(status_error) || status_error ||
        !HasDumpExtension(walk->path().filename().native())) {
      continue;
    }
    WalkedFigureFile file;
    file.path = walk->path();
    file.depth = walk.depth();
    if (ReadFigureFileInto(file.path, dumps.Next(), &file.why)) {
      file.dump = dumps.KeepNext();
    }
    visit(file);
  }
}

std::optional<FigureDump> ReadFigureFile(const std::filesystem::path& path, std::string* why) {
  std::optional<FigureDump> dump(std::in_place);
  if (!ReadFigureFileInto(path, *dump, why)) {
    dump.reset();
  }
  return dump;
}

}  // namespace brightkins::portal::file_io
