#pragma once

// A file or folder a benchmark makes under the system's temporary folder and
// removes, with everything in it, when the object goes away.
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include <unistd.h>

namespace dawn::bench {

class ScratchPath {
 public:
  // The temporary folder's entry named stem, a dash and the process id.
  explicit ScratchPath(const std::string& stem)
      : path_(std::filesystem::temp_directory_path() / (stem + "-" + std::to_string(getpid()))) {}
  ~ScratchPath() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchPath(const ScratchPath&) = delete;
  ScratchPath& operator=(const ScratchPath&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace dawn::bench
