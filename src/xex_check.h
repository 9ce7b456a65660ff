#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace dawnrecomp {

// Outcome of checking a default.xex against the pinned digest.
struct XexCheckResult {
  // 0 the supported build, 1 another build, 2 the file cannot be read,
  // 3 the pinned digest is malformed.
  int status = 0;
  // The file's SHA-256 for status 0 and 1, empty otherwise.
  std::string digest;
};

// The lower-case hexadecimal SHA-256 of a file, or no value when it cannot be read.
std::optional<std::string> HashFile(const std::filesystem::path& path);

// Validates the pinned digest first, so a malformed pin is reported even for a missing file.
XexCheckResult CheckXex(const std::filesystem::path& path, std::string_view pinned_digest);

std::string PathToUtf8(const std::filesystem::path& path);

// The message for the user; empty for status 0.
std::string FormatCheckMessage(const std::filesystem::path& path, const XexCheckResult& result,
                               std::string_view pinned_digest);

}  // namespace dawnrecomp
