/*
 * Serves the host calls through /proc, the environment and the mmap family. Address space is
 * reserved without access, opened page by page, and finally released; addresses given to
 * SetPageAccess and DiscardPages must lie on page boundaries.
 */
#include <pthread.h>
#include <sys/mman.h>

#include <cstdlib>
#include <system_error>

#include "rex/host_os.h"

namespace rex::host {

std::filesystem::path ExecutablePath() {
  // A failure gives an empty path instead of an exception.
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error);
}

std::filesystem::path UserDataFolder() {
  // A variable that is set but empty counts as unset.
  if (const char* data_home = std::getenv("XDG_DATA_HOME"); data_home && *data_home) {
    return data_home;
  }
  if (const char* home = std::getenv("HOME"); home && *home) {
    return std::filesystem::path(home) / ".local" / "share";
  }
  return std::filesystem::current_path();
}

void SetCurrentThreadName(const std::string& name) {
  // Linux refuses names longer than 15 bytes plus the terminator, so longer ones are cut.
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

void* ReserveAddressSpace(std::size_t size) {
  void* base = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return base == MAP_FAILED ? nullptr : base;
}

void ReleaseAddressSpace(void* base, std::size_t size) {
  munmap(base, size);
}

bool SetPageAccess(void* address, std::size_t size, PageAccess access) {
  const int protection = access == PageAccess::kReadWrite ? PROT_READ | PROT_WRITE
                         : access == PageAccess::kRead    ? PROT_READ
                                                          : PROT_NONE;
  return mprotect(address, size, protection) == 0;
}

void DiscardPages(void* address, std::size_t size) {
  // The protection stays as it was; only the contents go.
  madvise(address, size, MADV_DONTNEED);
}

}  // namespace rex::host
