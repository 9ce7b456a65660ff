#include "portal/file_replace.h"

#include <atomic>
#include <charconv>
#include <cstdio>
#include <optional>
#include <system_error>
#include <type_traits>
#include <utility>

#include "portal/file_replace_io.h"

namespace brightkins::portal {
namespace file_io {

void SetReason(std::string* why, std::string text) {
  if (why != nullptr) {
    *why = std::move(text);
  }
}

bool WriteChunks(const FileChunks& chunks, const std::function<bool(std::string_view)>& write_all,
                 std::string* why) {
  for (std::optional<std::string_view> chunk = chunks(); chunk; chunk = chunks()) {
    if (chunk->empty()) {
      return true;
    }
    if (!write_all(*chunk)) {
      return false;
    }
  }
  SetReason(why, "its content could not be made");
  return false;
}

}  // namespace file_io

namespace {

namespace fs = std::filesystem;
using NameString = fs::path::string_type;
using NameChar = NameString::value_type;

// The longest name the file systems take, counted in the path's own units
// (bytes on POSIX, UTF-16 units on Windows).
constexpr std::size_t kNameLimit = 255;
// What the temporary adds to the kept part of the target's name:
// "." + 16 hex digits + "." + up to 20 digits + "-" + up to 20 digits + ".tmp".
constexpr std::size_t kSuffixLimit = 1 + 16 + 1 + 20 + 1 + 20 + 4;
constexpr std::size_t kKeptNameLimit = kNameLimit - kSuffixLimit;
constexpr int kMaxLinkHops = 40;

NameString Native(std::string_view ascii) {
  return NameString(ascii.begin(), ascii.end());
}

// A cut that does not split a UTF-8 sequence (POSIX) or a surrogate pair
// (Windows) inside the kept part.
bool IsContinuation(NameChar unit) {
  const auto value = static_cast<std::uint32_t>(unit);
  if constexpr (sizeof(NameChar) == 1) {
    return (value & 0xC0) == 0x80;
  } else {
    return value >= 0xDC00 && value <= 0xDFFF;
  }
}

std::uint64_t NameHash(const NameString& name) {
  std::uint64_t hash = 0xCBF29CE484222325ULL;
  for (const NameChar unit : name) {
    hash = (hash ^ static_cast<std::uint64_t>(static_cast<std::make_unsigned_t<NameChar>>(unit))) *
           0x100000001B3ULL;
  }
  return hash;
}

// The part every temporary of one target starts with: the target's name, cut
// to fit, and a hash of the whole name, so that targets whose names share
// the kept part still have temporaries of their own.
NameString TemporaryStem(const NameString& name) {
  std::size_t kept = std::min(name.size(), kKeptNameLimit);
  while (kept > 0 && kept < name.size() && IsContinuation(name[kept])) {
    --kept;
  }
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(NameHash(name)));
  return name.substr(0, kept) + Native(".") + Native(hash) + Native(".");
}

std::optional<std::uint64_t> Number(const NameString& text) {
  const std::string ascii(text.begin(), text.end());
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
  if (error != std::errc() || end != ascii.data() + ascii.size() || ascii.empty()) {
    return std::nullopt;
  }
  return value;
}

// The writer's process id when the name is one of this stem's temporaries.
std::optional<std::uint64_t> TemporaryOwner(const NameString& name, const NameString& stem) {
  const NameString ending = Native(".tmp");
  if (name.size() <= stem.size() + ending.size() || name.compare(0, stem.size(), stem) != 0 ||
      name.compare(name.size() - ending.size(), ending.size(), ending) != 0) {
    return std::nullopt;
  }
  const NameString middle = name.substr(stem.size(), name.size() - stem.size() - ending.size());
  const std::size_t dash = middle.find(NameChar('-'));
  if (dash == NameString::npos || !Number(middle.substr(dash + 1))) {
    return std::nullopt;
  }
  return Number(middle.substr(0, dash));
}

// Temporaries of this target whose writer is gone were cut short by a crash
// or a kill; nothing else would ever remove them.
void RemoveStaleTemporaries(const fs::path& folder, const NameString& stem) {
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::optional<std::uint64_t> owner = TemporaryOwner(it->path().filename().native(), stem);
    if (owner && *owner != file_io::ProcessId() && file_io::ProcessIsGone(*owner)) {
      file_io::RemoveFile(it->path());
    }
  }
}

// The file at the end of the chain of links, which is the one to replace.
std::optional<fs::path> FinalTarget(const fs::path& target, std::string* why) {
  fs::path current = target;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(current, error))) {
      return current;
    }
    const fs::path link = fs::read_symlink(current, error);
    if (error) {
      file_io::SetReason(why, "cannot read the link (" + error.message() + ")");
      return std::nullopt;
    }
    current = link.is_absolute() ? link : current.parent_path() / link;
  }
  file_io::SetReason(why, "it is a chain of too many links");
  return std::nullopt;
}

fs::path NextTemporary(const fs::path& target) {
  static std::atomic<std::uint64_t> counter{0};
  return target.parent_path() /
         TemporaryFileName(target.filename(), file_io::ProcessId(), ++counter);
}

// The bytes as the one chunk of a file (an empty file has none).
FileChunks OneChunk(std::string_view bytes) {
  return [bytes, given = false]() mutable -> std::optional<std::string_view> {
    return std::exchange(given, true) ? std::string_view() : bytes;
  };
}

bool WriteWhole(const fs::path& requested, const FileChunks& chunks, bool replace,
                std::string* why) {
  if (requested.filename().empty()) {
    file_io::SetReason(why, "it names no file");
    return false;
  }
  const std::optional<fs::path> target = FinalTarget(requested, why);
  if (!target) {
    return false;
  }
  const fs::path folder = target->has_parent_path() ? target->parent_path() : fs::path(".");
  RemoveStaleTemporaries(folder, TemporaryStem(target->filename().native()));
  const fs::path temporary = NextTemporary(*target);
  if (!file_io::WriteNewFile(temporary, chunks, *target, why) ||
      !file_io::RenameFile(temporary, *target, replace, why)) {
    file_io::RemoveFile(temporary);
    return false;
  }
  file_io::SyncFolder(folder);
  return true;
}

}  // namespace

fs::path TemporaryFileName(const fs::path& target_name, std::uint64_t process_id,
                           std::uint64_t count) {
  const std::string numbers = std::to_string(process_id) + "-" + std::to_string(count) + ".tmp";
  return fs::path(TemporaryStem(target_name.native()) + Native(numbers));
}

bool ReplaceFileAtomically(const fs::path& target, std::string_view bytes, std::string* why) {
  return WriteWhole(target, OneChunk(bytes), true, why);
}

bool ReplaceFileAtomicallyInChunks(const fs::path& target, const FileChunks& chunks,
                                   std::string* why) {
  return WriteWhole(target, chunks, true, why);
}

bool CreateNewFile(const fs::path& target, std::string_view bytes, std::string* why) {
  return WriteWhole(target, OneChunk(bytes), false, why);
}

}  // namespace brightkins::portal
