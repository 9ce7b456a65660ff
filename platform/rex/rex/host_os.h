#pragma once

// The few operating-system calls the platform layer makes, with a Linux and a
// Windows form chosen when the library is built.

#include <cstddef>
#include <filesystem>
#include <string>

namespace rex::host {

// The running program's own file.
std::filesystem::path ExecutablePath();

// The user's folder for application data (the XDG data home on Linux, the
// local application data known folder on Windows).
std::filesystem::path UserDataFolder();

// Names the calling thread for debuggers and thread lists.
void SetCurrentThreadName(const std::string& name);

enum class PageAccess { kNone, kRead, kReadWrite };

// Address space that no access reaches until pages in it are given access.
void* ReserveAddressSpace(std::size_t size);
void ReleaseAddressSpace(void* base, std::size_t size);
// Gives pages of reserved address space an access; pages given access first
// read as zero.
bool SetPageAccess(void* address, std::size_t size, PageAccess access);
// Drops the pages' contents: given access again, they read as zero.
void DiscardPages(void* address, std::size_t size);

}  // namespace rex::host
