#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace dawn::test {

// A fresh folder under the system's temporary folder, removed with its contents
// when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& relative) const {
    return path_ / relative;
  }

 private:
  std::filesystem::path path_;
};

// Writes bytes to path, creating its parent folders.
void WriteFileBytes(const std::filesystem::path& path, std::string_view bytes);
std::string ReadFileBytes(const std::filesystem::path& path);
// The names in the folder, sorted.
std::vector<std::filesystem::path> FolderContents(const std::filesystem::path& folder);

}  // namespace dawn::test
