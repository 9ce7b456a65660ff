/*
 * Converts paths to and from UTF-8 bytes, turns arbitrary text into a single file name, and checks
 * by text alone that one path lies below another.
 */
#include "portal/path_names.h"

#include <algorithm>

namespace brightkins::portal {
namespace {

constexpr std::string_view kReservedCharacters = "/\\<>:\"|?*";

bool IsUnsafeCharacter(char c) {
  // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass for control
  // characters without this cast.
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F || kReservedCharacters.find(c) != std::string_view::npos;
}

}  // namespace

std::string PathToUtf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::filesystem::path PathFromUtf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string SafeFileName(std::string_view text) {
  std::string name(text);
  std::replace_if(name.begin(), name.end(), IsUnsafeCharacter, '_');
  if (name.find_first_not_of('.') == std::string::npos) {
    // "..." becomes "___", and empty text becomes a single "_".
    name.assign(std::max<std::size_t>(name.size(), 1), '_');
  }
  return name;
}

std::optional<std::filesystem::path> RelativePathInside(const std::filesystem::path& entry,
                                                        const std::filesystem::path& base) {
  const std::filesystem::path relative =
      entry.lexically_normal().lexically_relative(base.lexically_normal());
  if (relative.empty() || relative.is_absolute() || relative == ".") {
    return std::nullopt;
  }
  for (const auto& element : relative) {
    if (element == "..") {
      return std::nullopt;
    }
  }
  return relative;
}

}  // namespace brightkins::portal
