// The settings file writer against the reader: input is a settings file, a zero
// byte, then a value (its first byte picks the flag). Whatever the file and the
// value, a stored setting leaves a file the reader parses with at most four new
// line ends (one ending an unended last line, a blank line, the section, the
// setting), and a refused one leaves the file as it was.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "portal_rex/settings/settings_file.h"
#include "rex/cvar.h"
#include "rex/logging.h"
#include "run_folder.h"

REX_DEFINE_FLAG(bool, fuzz_bool, false, "Fuzz", "A bool setting");
REX_DEFINE_FLAG(std::int32_t, fuzz_int, 0, "Portal", "An integer setting");
REX_DEFINE_FLAG(std::string, fuzz_text, "", "Game \"quoted\"", "A text setting");

namespace {

const std::filesystem::path& SettingsPath() {
  static const dawn::fuzz::RunFolder folder("fuzz-settings");
  static const std::filesystem::path path = folder.path() / "dawnrecomp.toml";
  return path;
}

std::string Read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    rex::SetLogLevel(spdlog::level::off);
    return true;
  }();
  (void)quiet;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = std::min(input.find('\0'), input.size());
  const std::string before(input.substr(0, split));
  const std::string value(split < input.size() ? input.substr(split + 1) : "");
  static constexpr const char* kNames[] = {"fuzz_bool", "fuzz_int", "fuzz_text"};
  const char* name = kNames[value.empty() ? 0 : static_cast<unsigned char>(value[0]) % 3];

  const std::filesystem::path& path = SettingsPath();
  std::ofstream(path, std::ios::binary | std::ios::trunc) << before;
  const bool stored = brightkins::StoreSetting(path, name, value);
  const std::string after = Read(path);
  if (!stored && after != before) {
    std::abort();  // a refusal changed the file
  }
  if (stored) {
    for (const std::string& problem : rex::cvar::LoadConfig(path).problems) {
      if (problem.find("does not parse") != std::string::npos) {
        std::abort();  // the writer left a file the reader cannot read
      }
    }
    const auto lines = [](const std::string& text) {
      return std::count(text.begin(), text.end(), '\n');
    };
    if (lines(after) > lines(before) + 4) {
      std::abort();  // a value added lines
    }
  }
  return 0;
}
