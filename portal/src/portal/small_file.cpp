#include "portal/small_file.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace brightkins::portal {
namespace {

void SetWhy(std::string* why, std::string text) {
  if (why != nullptr) {
    *why = std::move(text);
  }
}

}  // namespace

bool IsRegularFile(const std::filesystem::path& path, std::string* why) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (status.type() == std::filesystem::file_type::not_found) {
    SetWhy(why, "it does not exist");
    return false;
  }
  if (error) {
    SetWhy(why, "cannot read its state (" + error.message() + ")");
    return false;
  }
  if (!std::filesystem::is_regular_file(status)) {
    SetWhy(why, "it is not a regular file");
    return false;
  }
  return true;
}

std::optional<std::string> ReadSmallFile(const std::filesystem::path& path,
                                         std::uintmax_t max_bytes, std::string* why) {
  if (!IsRegularFile(path, why)) {
    return std::nullopt;
  }
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (!error && size > max_bytes) {
    SetWhy(why, "it is larger than " + std::to_string(max_bytes) + " bytes");
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    SetWhy(why, "cannot open it");
    return std::nullopt;
  }
  std::string text(static_cast<std::size_t>(max_bytes) + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (in.bad()) {
    SetWhy(why, "cannot read it");
    return std::nullopt;
  }
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > max_bytes) {
    SetWhy(why, "it is larger than " + std::to_string(max_bytes) + " bytes");
    return std::nullopt;
  }
  return text;
}

}  // namespace brightkins::portal
