/*
 * Decides whether an executable is the expected one by comparing its SHA-256 with a pinned digest,
 * and words the outcome for the user. CheckXex normalizes the pin, then HashFile streams the file
 * through Sha256 in 64 KB pieces, and FormatCheckMessage turns the status into text. Failures
 * travel as empty optionals and status numbers.
 */
#include "xex_check.h"

#include <cctype>
#include <fstream>
#include <vector>

#include "sha256.h"

namespace dawnrecomp {
namespace {

constexpr std::size_t kReadChunk = 65536;
constexpr std::size_t kDigestLength = 64;

// The C character functions are undefined for negative plain chars.
bool IsSpace(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsSpace(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && IsSpace(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

// Spaces around the pin and upper-case digits are accepted, because GetHash gives lower-case text
// and the comparison in CheckXex is exact. Any other length or character gives no value.
std::optional<std::string> NormalizeDigest(std::string_view pinned) {
  const std::string_view trimmed = Trim(pinned);
  if (trimmed.size() != kDigestLength) {
    return std::nullopt;
  }
  std::string digest;
  digest.reserve(kDigestLength);
  for (const char c : trimmed) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isxdigit(byte) == 0) {
      return std::nullopt;
    }
    digest.push_back(static_cast<char>(std::tolower(byte)));
  }
  return digest;
}

}  // namespace

std::optional<std::string> HashFile(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  if (!stream.is_open()) {
    return std::nullopt;
  }
  std::vector<char> buffer(kReadChunk);
  Sha256 hasher;
  // The last, short read sets the fail state but still delivers bytes, so gcount is used before
  // the loop tests again. An empty file adds nothing and gets the digest of empty input.
  while (!stream.fail()) {
    stream.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const std::streamsize got = stream.gcount();
    if (got > 0) {
      hasher.Add(buffer.data(), static_cast<std::size_t>(got));
    }
  }
  // Reaching the end sets only the eof and fail bits; bad means a real read error, where a digest
  // would cover just part of the file.
  if (stream.bad()) {
    return std::nullopt;
  }
  return hasher.GetHash();
}

XexCheckResult CheckXex(const std::filesystem::path& path, std::string_view pinned_digest) {
  const std::optional<std::string> expected = NormalizeDigest(pinned_digest);
  if (!expected) {
    return {3, {}};
  }
  std::optional<std::string> found = HashFile(path);
  if (!found) {
    return {2, {}};
  }
  // The comparison comes before the return, which moves the digest out of found.
  const int status = *found == *expected ? 0 : 1;
  return {status, std::move(*found)};
}

std::string PathToUtf8(const std::filesystem::path& path) {
  // u8string gives char8_t text in C++20, which does not convert to std::string, so the units are
  // copied one by one.
  const std::u8string utf8 = path.u8string();
  return std::string(utf8.begin(), utf8.end());
}

std::string FormatCheckMessage(const std::filesystem::path& path, const XexCheckResult& result,
                               std::string_view pinned_digest) {
  switch (result.status) {
    case 0:
      return {};
    case 1:
      return "default.xex is not the supported build.\nExpected SHA-256: " +
             std::string(pinned_digest) + "\nFound SHA-256:    " + result.digest;
    case 2:
      return "Cannot read " + PathToUtf8(path) +
             "\nPut your extracted Brightkins: Dawnrise disc contents in the game folder "
             "(default.xex must be at its top level).";
    default:
      return "Internal error: the pinned SHA-256 is malformed.";
  }
}

}  // namespace dawnrecomp
