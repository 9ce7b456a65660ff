// The file-replace helper's calls through Windows.
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <system_error>
#include <vector>

#include "portal/file_replace_io.h"

namespace brightkins::portal::file_io {
namespace {

// The by-handle rename class that takes flags; older headers do not name it.
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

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

std::string Failed(const char* what, DWORD code) {
  return std::string(what) + " (" + ErrorText(code) + ")";
}

bool WriteAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) {
      return false;
    }
    bytes.remove_prefix(written);
  }
  return true;
}

// A file held open by a reader that does not share deletion (an editor, a
// virus scanner, the system's indexer) refuses to be replaced for a moment.
bool IsHeldOpen(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
         error == ERROR_LOCK_VIOLATION;
}

// The rename that replaces a file other handles still hold open (sharing
// deletion, as the figure reader does): those handles keep the old content.
// Windows 10 and later have it on NTFS; elsewhere it fails and the caller
// falls back to waiting for the handles to close.
bool RenameReplacingOpenFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code error;
  const std::wstring destination = std::filesystem::absolute(to, error).native();
  if (error) {
    return false;
  }
  HANDLE file = CreateFileW(from.c_str(), DELETE | GENERIC_WRITE | SYNCHRONIZE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  const std::size_t name_bytes = destination.size() * sizeof(wchar_t);
  std::vector<std::byte> buffer(sizeof(FILE_RENAME_INFO) + name_bytes);
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(name_bytes);
  std::memcpy(info->FileName, destination.c_str(), name_bytes);
  const bool renamed = SetFileInformationByHandle(file, kFileRenameInfoEx, info,
                                                  static_cast<DWORD>(buffer.size())) != 0;
  if (renamed) {
    // Makes the rename durable, as MOVEFILE_WRITE_THROUGH does for the other one.
    FlushFileBuffers(file);
  }
  CloseHandle(file);
  return renamed;
}

}  // namespace

bool WriteNewFile(const std::filesystem::path& path, const FileChunks& chunks,
                  const std::filesystem::path& /*like*/, std::string* why) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    SetReason(why, Failed("cannot create a temporary file beside it", GetLastError()));
    return false;
  }
  bool done = true;
  if (!WriteChunks(
          chunks,
          [file, why](std::string_view bytes) {
            if (WriteAll(file, bytes)) {
              return true;
            }
            SetReason(why, Failed("cannot write it", GetLastError()));
            return false;
          },
          why)) {
    done = false;
  } else if (!FlushFileBuffers(file)) {
    SetReason(why, Failed("cannot flush it to the disk", GetLastError()));
    done = false;
  }
  if (!CloseHandle(file) && done) {
    SetReason(why, Failed("cannot write it", GetLastError()));
    done = false;
  }
  return done;
}

// A plain rename is refused while anyone holds the target open, even sharing
// deletion. Where the system can replace an open file that is done instead;
// elsewhere the rename is tried again for up to five seconds, since on a
// loaded machine a reader's hold can last long.
bool RenameFile(const std::filesystem::path& from, const std::filesystem::path& to, bool replace,
                std::string* why) {
  constexpr ULONGLONG kPatienceMs = 5000;
  const ULONGLONG start = GetTickCount64();
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
  for (DWORD pause = 1;; pause = std::min<DWORD>(pause * 2, 50)) {
    if (MoveFileExW(from.c_str(), to.c_str(), flags)) {
      return true;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
      SetReason(why, "it already exists");
      return false;
    }
    if (!IsHeldOpen(error) || GetTickCount64() - start > kPatienceMs || IsFolder(to)) {
      SetReason(why, Failed("cannot replace it", error));
      return false;
    }
    if (replace && RenameReplacingOpenFile(from, to)) {
      return true;
    }
    Sleep(pause);
  }
}

// Windows has no call that syncs a folder; both renames above are durable
// before they return.
void SyncFolder(const std::filesystem::path& /*folder*/) {}

void RemoveFile(const std::filesystem::path& path) {
  DeleteFileW(path.c_str());
}

std::uint64_t ProcessId() {
  return GetCurrentProcessId();
}

bool ProcessIsGone(std::uint64_t process_id) {
  if (process_id > MAXDWORD) {
    return false;
  }
  HANDLE process =
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(process_id));
  if (process == nullptr) {
    return GetLastError() == ERROR_INVALID_PARAMETER;
  }
  DWORD exit_code = 0;
  const bool ended = GetExitCodeProcess(process, &exit_code) && exit_code != STILL_ACTIVE;
  CloseHandle(process);
  return ended;
}

bool IsFolder(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string LastErrorText() {
  return ErrorText(GetLastError());
}

}  // namespace brightkins::portal::file_io
