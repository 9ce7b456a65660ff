#include "portal/figure_file.h"

#include <atomic>
#include <cstdint>
#include <system_error>

#include "portal/figure_file_io.h"

namespace brightkins::portal {
namespace file_io {

void SetReason(std::string* why, std::string text) {
  if (why != nullptr) {
    *why = std::move(text);
  }
}

std::string WrongSizeReason(std::uint64_t size) {
  return "it holds " + std::to_string(size) + " bytes, not " + std::to_string(kFigureDumpSize);
}

std::string ShortReadReason(std::size_t filled) {
  return "it ended after " + std::to_string(filled) + " bytes";
}

}  // namespace file_io

namespace {

// Unique per call within the process; the process id makes it unique across
// processes sharing the folder, so two saves never write the same temporary.
std::filesystem::path TemporaryPathFor(const std::filesystem::path& target) {
  static std::atomic<std::uint64_t> counter{0};
  std::filesystem::path temporary = target;
  temporary +=
      "." + std::to_string(file_io::ProcessId()) + "-" + std::to_string(++counter) + ".tmp";
  return temporary;
}

std::filesystem::path Utf8Path(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace

std::optional<FigureDump> LoadFigureFile(const std::filesystem::path& path, std::string* why) {
  return file_io::ReadFigureFile(path, why);
}

bool SaveFigureFile(const std::filesystem::path& path, const FigureDump& dump) {
  const auto temporary = TemporaryPathFor(path);
  if (!file_io::WriteNewFileDurably(temporary, dump)) {
    file_io::RemoveFile(temporary);
    return false;
  }
  if (!file_io::RenameOver(temporary, path)) {
    file_io::RemoveFile(temporary);
    return false;
  }
  return true;
}

std::filesystem::path UniqueDumpPath(const std::filesystem::path& folder, std::string_view name) {
  for (std::uint64_t k = 1;; ++k) {
    std::string file_name(name);
    file_name += k == 1 ? ".dump" : " (" + std::to_string(k) + ").dump";
    auto candidate = folder / Utf8Path(file_name);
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
