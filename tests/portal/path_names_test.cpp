/*
 * Checks three path helpers: cleaning a text into one file name, finding a path relative to a base
 * folder, and converting between UTF-8 and paths.
 */
#include "portal/path_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace brightkins {
namespace {

namespace fs = std::filesystem;

// Each refused character becomes one underscore. Dots are replaced only when the name has nothing
// else, so ".hidden" keeps its dot. The explicit length of 14 carries the text past its zero byte.
TEST(SafeFileName, ReplacesWhatCouldLeaveTheFolder) {
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"Spark", "Spark"},
      {"Gale (2)", "Gale (2)"},
      {"Sp\xC3\xA4rk\xE2\x80\x99s", "Sp\xC3\xA4rk\xE2\x80\x99s"},  // UTF-8 kept
      {"../../etc/passwd", ".._.._etc_passwd"},
      {"a\\b/c", "a_b_c"},
      {"C:evil", "C_evil"},
      {"<>\"|?*", "______"},
      {std::string("tab\there\nnul\0x", 14), "tab_here_nul_x"},
      {"del\x7F", "del_"},
      {"..", "__"},
      {".", "_"},
      {"", "_"},
      {"...", "___"},
      {".hidden", ".hidden"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(portal::SafeFileName(text), expected) << text;
  }
}

// Dot segments are resolved before comparing, so "/data/old/./a/../b" gives "b" and "/data/old/.."
// is refused. The base itself does not count as inside.
TEST(RelativePathInside, OnlyPathsBelowTheBase) {
  const struct {
    fs::path entry;
    fs::path base;
    std::optional<fs::path> expected;
  } cases[] = {
      {"/data/old/a/b.dump", "/data/old", fs::path("a/b.dump")},
      {"/data/old/a", "/data/old/", fs::path("a")},
      {"/data/old/./a/../b", "/data/old", fs::path("b")},
      {"/data/old", "/data/old", std::nullopt},
      {"/data/old/..", "/data/old", std::nullopt},
      {"/data/old/../other/x", "/data/old", std::nullopt},
      {"/data/other/x", "/data/old", std::nullopt},
      {"relative/x", "/data/old", std::nullopt},
  };
  for (const auto& [entry, base, expected] : cases) {
    EXPECT_EQ(portal::RelativePathInside(entry, base), expected) << entry << " in " << base;
  }
}

TEST(PathText, Utf8BothWays) {
  const std::string text = "/home/j\xC3\xBCrgen/Spa\xC3\x9F";
  EXPECT_EQ(portal::PathToUtf8(portal::PathFromUtf8(text)), text);
}

}  // namespace
}  // namespace brightkins
