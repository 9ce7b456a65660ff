/*
 * Gives tests a temporary folder of their own and helpers that write, read and list files. The
 * helpers throw on failure, while the folder's destructor ignores errors.
 */
#include "temp_dir.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace dawn::test {

#ifdef _WIN32
// The Windows C runtime has no mkdtemp: random names until one is created afresh.
TempDir::TempDir() {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto candidate =
        std::filesystem::temp_directory_path() / ("dawn-test-" + std::to_string(random()));
    // False means the name already exists, so another is tried; a folder that was there before is
    // never taken over.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}
#else
TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "dawn-test-XXXXXX").string();
  // mkdtemp creates the folder and overwrites the X's in pattern with the name it chose, so the
  // string must be writable and is read only afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed for " + pattern);
  }
  path_ = pattern;
}
#endif

TempDir::~TempDir() {
  std::error_code ignored;
  // A test may have taken away the owner's rights to the folder, which would keep its contents
  // from being removed.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void WriteFileBytes(const std::filesystem::path& path, std::string_view bytes) {
  // A bare file name has no parent, and there is then no folder to create.
  if (path.has_parent_path()) {
    std::filesystem::create_directories(path.parent_path());
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot read " + path.string());
  }
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::filesystem::path> FolderContents(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename());
  }
  // The directory iterator gives entries in no fixed order, so sorting lets tests compare the list
  // directly.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace dawn::test
