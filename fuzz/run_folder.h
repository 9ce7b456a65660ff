#pragma once

// A temporary folder of one fuzz run, removed when the run ends normally (a
// crash leaves it, beside the crashing input). Made on first use.

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace dawn::fuzz {

class RunFolder {
 public:
  // name: the start of the folder's name in the system's temporary folder.
  explicit RunFolder(const std::string& name) {
    std::string pattern = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
      abort();
    }
    path_ = pattern;
  }
  ~RunFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace dawn::fuzz
