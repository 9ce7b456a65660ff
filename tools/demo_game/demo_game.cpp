#include "demo_game.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "demo_audio.h"
#include "demo_content.h"
#include "demo_pictures.h"
#include "portal/file_replace.h"

namespace dawn::demo {
namespace {

// A folder written before the writer left its marker.
bool HoldsTheDemoXex(const std::filesystem::path& dir) {
  const std::string demo = DemoXexBytes();
  std::error_code ec;
  if (std::filesystem::file_size(dir / "default.xex", ec) != demo.size() || ec) {
    return false;  // a real game's default.xex is not read whole
  }
  std::ifstream in(dir / "default.xex", std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return bytes == demo;
}

}  // namespace

bool WriteDemoFile(const std::filesystem::path& path, const std::string& bytes,
                   std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::string why;
  if (!brightkins::portal::ReplaceFileAtomically(path, bytes, &why)) {
    error = "cannot write " + path.string() + ": " + why;
    return false;
  }
  return true;
}

bool MayWriteDemoGameInto(const std::filesystem::path& dir) {
  std::error_code ec;
  if (!std::filesystem::exists(dir, ec)) {
    return true;
  }
  return (std::filesystem::is_directory(dir, ec) && std::filesystem::is_empty(dir, ec)) ||
         std::filesystem::exists(dir / kDemoMarkerName, ec) || HoldsTheDemoXex(dir);
}

bool WriteDemoGame(const std::filesystem::path& dir, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    error = "cannot create " + dir.string() + ": " + ec.message();
    return false;
  }
  return WriteDemoFile(dir / kDemoMarkerName, "written by dawn_demo_game\n", error) &&
         WriteDemoFile(dir / "default.xex", DemoXexBytes(), error) &&
         WriteDemoContent(dir, error) && WriteDemoPictures(dir, error) &&
         WriteDemoAudio(dir, error);
}

}  // namespace dawn::demo
