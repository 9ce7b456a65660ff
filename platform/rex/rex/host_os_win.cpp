/*
 * Serves the host calls through the Win32 API. Address space is first reserved, then committed
 * where access is given, and decommitted when its contents are dropped, so a page's state decides
 * which call may be used on it.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <shlobj.h>

#include <cstdint>

#include "rex/host_os.h"
#include "rex/windows_text.h"

namespace rex::host {

std::filesystem::path ExecutablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      return {};
    }
    // A path that does not fit fills the buffer and returns its full size, so only a smaller
    // length proves the path complete. Otherwise the buffer doubles, from 260 to 520 and on.
    if (length < buffer.size()) {
      buffer.resize(length);
      return buffer;
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::filesystem::path UserDataFolder() {
  PWSTR path = nullptr;
  std::filesystem::path folder;
  if (SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &path) == S_OK) {
    folder = path;
  }
  // The path must be freed even when the call failed; freeing null does nothing.
  CoTaskMemFree(path);
  return folder.empty() ? std::filesystem::current_path() : folder;
}

void SetCurrentThreadName(const std::string& name) {
  const std::wstring wide = windows::WideFromUtf8(name);
  // Looked up: the toolchain's headers do not declare it, and Windows before
  // 10 has none.
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  static const auto set_description = reinterpret_cast<SetDescription>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  if (set_description != nullptr) {
    set_description(GetCurrentThread(), wide.c_str());
  }
}

void* ReserveAddressSpace(std::size_t size) {
  return VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS);
}

void ReleaseAddressSpace(void* base, std::size_t /*size*/) {
  // MEM_RELEASE demands a size of 0 and the base address of the reservation, and frees the whole
  // of it.
  VirtualFree(base, 0, MEM_RELEASE);
}

// Access is given by committing the pages with it; taking it away keeps the
// contents of committed pages, as the Linux form's protection change does.
bool SetPageAccess(void* address, std::size_t size, PageAccess access) {
  if (access != PageAccess::kNone) {
    const DWORD protection = access == PageAccess::kReadWrite ? PAGE_READWRITE : PAGE_READONLY;
    return VirtualAlloc(address, size, MEM_COMMIT, protection) != nullptr;
  }
  auto* next = static_cast<std::uint8_t*>(address);
  auto* const end = next + size;
  // The range may mix committed and merely reserved pages, and VirtualProtect fails on the latter.
  // Each query returns a run of pages in the same state, cut off at end; reserved runs are
  // skipped, as they have no access anyway.
  while (next < end) {
    MEMORY_BASIC_INFORMATION region{};
    if (VirtualQuery(next, &region, sizeof region) == 0) {
      return false;
    }
    auto* const region_end = static_cast<std::uint8_t*>(region.BaseAddress) + region.RegionSize;
    auto* const stop = region_end < end ? region_end : end;
    DWORD previous = 0;
    if (region.State == MEM_COMMIT &&
        !VirtualProtect(next, static_cast<SIZE_T>(stop - next), PAGE_NOACCESS, &previous)) {
      return false;
    }
    next = stop;
  }
  return true;
}

void DiscardPages(void* address, std::size_t size) {
  // Decommitting also takes the access away, so the pages must go through SetPageAccess before
  // they are touched again.
  VirtualFree(address, size, MEM_DECOMMIT);
}

}  // namespace rex::host
