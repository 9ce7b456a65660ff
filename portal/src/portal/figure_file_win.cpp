// Figure files through the Windows calls.
#include <windows.h>

#include "portal/figure_file_io.h"

namespace brightkins::portal::file_io {
namespace {

// The system's text for an error code, as UTF-8 without the closing line break.
std::string ErrorText(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring wide = length > 0 ? std::wstring(buffer, length) : L"error " + std::to_wstring(code);
  LocalFree(buffer);
  while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' ')) {
    wide.pop_back();
  }
  const auto utf8 = std::filesystem::path(wide).u8string();
  return std::string(utf8.begin(), utf8.end());
}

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
  // Closes now, so that the caller learns whether closing failed.
  bool Close() {
    const bool closed = CloseHandle(handle_) != 0;
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE handle_;
};

bool IsFolder(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::optional<FigureDump> ReadOpenFigureFile(HANDLE file, std::string* why) {
  if (GetFileType(file) != FILE_TYPE_DISK) {
    SetReason(why, "it is not a regular file");
    return std::nullopt;
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) {
    SetReason(why, "cannot read its state (" + ErrorText(GetLastError()) + ")");
    return std::nullopt;
  }
  if (size.QuadPart != static_cast<LONGLONG>(kFigureDumpSize)) {
    SetReason(why, WrongSizeReason(static_cast<std::uint64_t>(size.QuadPart)));
    return std::nullopt;
  }
  FigureDump dump{};
  std::size_t filled = 0;
  while (filled < dump.size()) {
    DWORD got = 0;
    if (!ReadFile(file, dump.data() + filled, static_cast<DWORD>(dump.size() - filled), &got,
                  nullptr)) {
      SetReason(why, "cannot read it (" + ErrorText(GetLastError()) + ")");
      return std::nullopt;
    }
    if (got == 0) {
      SetReason(why, ShortReadReason(filled));
      return std::nullopt;
    }
    filled += got;
  }
  return dump;
}

}  // namespace

// Shared for reading, writing and deleting, so that a save replacing the file
// while it is read is not refused.
std::optional<FigureDump> ReadFigureFile(const std::filesystem::path& path, std::string* why) {
  Handle file(CreateFileW(path.c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    const DWORD error = GetLastError();
    SetReason(why, IsFolder(path) ? "it is a folder, not a figure file"
                                  : "cannot open it (" + ErrorText(error) + ")");
    return std::nullopt;
  }
  return ReadOpenFigureFile(file.get(), why);
}

bool WriteNewFileDurably(const std::filesystem::path& path, const FigureDump& dump) {
  Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    return false;
  }
  std::size_t done = 0;
  while (done < dump.size()) {
    DWORD written = 0;
    if (!WriteFile(file.get(), dump.data() + done, static_cast<DWORD>(dump.size() - done), &written,
                   nullptr) ||
        written == 0) {
      return false;
    }
    done += written;
  }
  return FlushFileBuffers(file.get()) != 0 && file.Close();
}

// Windows refuses to replace a file while anyone has it open, even a reader
// that shares it for deletion; readers of figure files hold them for a moment
// only, so the rename is tried again for a while before the save gives up.
bool RenameOver(const std::filesystem::path& from, const std::filesystem::path& to) {
  constexpr int kAttempts = 200;
  for (int attempt = 1;; ++attempt) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return true;
    }
    const DWORD error = GetLastError();
    const bool held_open = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
    if (!held_open || attempt == kAttempts || IsFolder(to)) {
      return false;
    }
    Sleep(1);
  }
}

void RemoveFile(const std::filesystem::path& path) {
  DeleteFileW(path.c_str());
}

std::uint64_t ProcessId() {
  return GetCurrentProcessId();
}

}  // namespace brightkins::portal::file_io
