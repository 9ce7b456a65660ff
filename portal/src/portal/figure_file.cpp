#include "portal/figure_file.h"

#include <cstdint>
#include <system_error>
#include <type_traits>

#include "portal/figure_file_io.h"
#include "portal/file_replace.h"
#include "portal/path_names.h"

namespace brightkins::portal {
namespace file_io {

std::string WrongSizeReason(std::uint64_t size) {
  return "it holds " + std::to_string(size) + " bytes, not " + std::to_string(kFigureDumpSize);
}

std::string ShortReadReason(std::size_t filled) {
  return "it ended after " + std::to_string(filled) + " bytes";
}

bool HasDumpExtension(std::basic_string_view<std::filesystem::path::value_type> name) {
  constexpr std::string_view kExtension = ".dump";
  const std::size_t dot = name.rfind('.');
  // A name whose only dot leads it (".dump") has no extension.
  if (dot == std::string_view::npos || dot == 0 || name.size() - dot != kExtension.size()) {
    return false;
  }
  for (std::size_t i = 0; i < kExtension.size(); ++i) {
    using Unit = std::make_unsigned_t<std::filesystem::path::value_type>;
    const auto code = static_cast<std::uint32_t>(static_cast<Unit>(name[dot + i]));
    // ASCII letters as the C locale lowers them, without its call per char for
    // every name of a listed folder.
    const std::uint32_t lowered = code >= 'A' && code <= 'Z' ? code - 'A' + 'a' : code;
    if (lowered != static_cast<std::uint32_t>(kExtension[i])) {
      return false;
    }
  }
  return true;
}

}  // namespace file_io

std::optional<FigureDump> LoadFigureFile(const std::filesystem::path& path, std::string* why) {
  return file_io::ReadFigureFile(path, why);
}

bool SaveFigureFile(const std::filesystem::path& path, const FigureDump& dump, std::string* why) {
  return ReplaceFileAtomically(
      path, std::string_view(reinterpret_cast<const char*>(dump.data()), dump.size()), why);
}

std::filesystem::path UniqueDumpPath(const std::filesystem::path& folder, std::string_view name) {
  for (std::uint64_t k = 1;; ++k) {
    std::string file_name(name);
    file_name += k == 1 ? ".dump" : " (" + std::to_string(k) + ").dump";
    auto candidate = folder / PathFromUtf8(file_name);
    std::error_code error;
    const auto status = std::filesystem::symlink_status(candidate, error);
    if (status.type() == std::filesystem::file_type::not_found) {
      return candidate;
    }
    if (error) {
      return {};
    }
  }
}

}  // namespace brightkins::portal
