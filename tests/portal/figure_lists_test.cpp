/*
 * Tests the list of figure files made from a folder tree: which files enter it, the name each is
 * shown by, their order and what is logged about files that cannot be placed. The tests build a
 * small tree, list it and compare a summary of folder, stem and shown name with an expected list,
 * so a wrong order fails as surely as a wrong entry. The ordering rules are also tested directly,
 * through SeriesOrder and FigureDumpLess.
 */
#include "portal/figure_lists.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "figure_fixtures.h"
#include "log_capture.h"
#include "portal/brightkin_catalog.h"
#include "portal/trap_contents.h"
#include "temp_dir.h"
#include "unprivileged_child.h"

namespace brightkins::portal {
namespace {

namespace fs = std::filesystem;
using dawn::test::FileBytes;
using dawn::test::FixtureFigure;
using dawn::test::TempDir;
using dawn::test::WriteFileBytes;

// The part of an entry that can be written down in a test; the absolute path and the bytes are
// left out because they depend on the temporary folder and the figure.
struct Listed {
  std::string game_folder;
  std::string file_stem;
  std::string display_name;
  bool operator==(const Listed&) const = default;
};

// Lets GoogleTest print a readable entry when two lists differ.
std::ostream& operator<<(std::ostream& out, const Listed& entry) {
  return out << "{" << entry.game_folder << " | " << entry.file_stem << " | " << entry.display_name
             << "}";
}

std::vector<Listed> Summary(const std::vector<FigureDumpEntry>& entries) {
  std::vector<Listed> summary;
  for (const auto& entry : entries) {
    summary.push_back({entry.game_folder, entry.file_stem, entry.display_name});
  }
  return summary;
}

std::string Figure(std::uint16_t toy, std::uint16_t variant) {
  return FileBytes(FixtureFigure(toy, variant));
}

// The pair must be in the catalogue, as the result of the lookup is used unchecked.
std::string NameOf(std::uint16_t toy, std::uint16_t variant) {
  return std::string(FindBrightkinInfo(toy, variant)->name);
}

TEST(ListFigureDumps, OrdersBySeriesFolderThenStem) {
  TempDir dir;
  // A toy id without a catalogue name, so these files are shown by their stems and the expected
  // list stays easy to read.
  const auto unknown = Figure(3999, 0);
  WriteFileBytes(dir / "zeta.dump", Figure(12, 0));
  // The extension counts in upper case too, while the text file below is passed over.
  WriteFileBytes(dir / "Alpha.DUMP", Figure(0, 0));
  WriteFileBytes(dir / "notes.txt", "not a figure");
  WriteFileBytes(dir / "Extra" / "b.dump", unknown);
  // A file further down is grouped under the topmost folder, so it appears in Extra and sorts
  // before b.
  WriteFileBytes(dir / "Extra" / "deeper" / "a.dump", unknown);
  WriteFileBytes(dir / "Cagewarden" / "c.dump", unknown);
  WriteFileBytes(dir / "Tallhold" / "B.dump", unknown);
  WriteFileBytes(dir / "Tallhold" / "a.dump", unknown);
  WriteFileBytes(dir / "3. Mixmorph" / "m.dump", unknown);
  WriteFileBytes(dir / "aardvark" / "x.dump", unknown);
  WriteFileBytes(dir / "Caf\xC3\xA9" / "\xC3\xA9t\xC3\xA9.dump", unknown);

  // Files at the top come first, then the series in their fixed order with or without a number in
  // front, then other folders by name. Case is ignored: a precedes B, and aardvark precedes
  // Caf\xC3\xA9 and Extra.
  const std::vector<Listed> expected = {
      {"", "Alpha", NameOf(0, 0)}, {"", "zeta", NameOf(12, 0)},
      {"Tallhold", "a", "a"},      {"Tallhold", "B", "B"},
      {"3. Mixmorph", "m", "m"},   {"Cagewarden", "c", "c"},
      {"aardvark", "x", "x"},      {"Caf\xC3\xA9", "\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
      {"Extra", "a", "a"},         {"Extra", "b", "b"},
  };
  const auto entries = ListFigureDumps(dir.path());
  EXPECT_EQ(Summary(entries), expected);
  for (const auto& entry : entries) {
    EXPECT_TRUE(entry.path.is_absolute() && fs::exists(entry.path)) << entry.path;
  }
}

// Stems that agree in their first sixteen bytes, stems that begin others, bytes
// above ASCII and folders that differ only in case, which share one place.
TEST(ListFigureDumps, OrdersLongAndSharedStemsByTheirWholeText) {
  TempDir dir;
  const auto unknown = Figure(3999, 0);
  // Already in the order wanted. "figure 2 of many" is exactly sixteen bytes long, so the entries
  // that extend it are told apart only by what follows. "figure 20" comes after them because '0'
  // is greater than a space, and bytes above ASCII come last, which requires comparing them as
  // unsigned.
  const std::vector<Listed> expected = {
      {"", "figure", "figure"},
      {"", "Figure 2", "Figure 2"},
      {"", "figure 2 of many", "figure 2 of many"},
      {"", "figure 2 of many boxes", "figure 2 of many boxes"},
      {"", "figure 2 of many crates", "figure 2 of many crates"},
      {"", "figure 2 of many crates, long", "figure 2 of many crates, long"},
      {"", "figure 2 of many\xC3\xA9", "figure 2 of many\xC3\xA9"},
      {"", "figure 20", "figure 20"},
      {"", "\xC3\xA9", "\xC3\xA9"},
      {"box", "a", "a"},
      {"Box", "b", "b"},
      {"box", "c", "c"},
  };
  for (const Listed& file : expected) {
    WriteFileBytes(dir / file.game_folder / (file.file_stem + ".dump"), unknown);
  }
  const auto entries = ListFigureDumps(dir.path());
  EXPECT_EQ(Summary(entries), expected);
  // The comparison must agree with the list, so that code sorting or searching with it sees the
  // same order.
  EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end(), FigureDumpLess));
}

TEST(ListFigureDumps, ATrapIsShownByItsVillainButSortedByItsStem) {
  TempDir dir;
  const auto& villain = TrapVillains()[0];
  const auto trap =
      MakeTrapFigure(villain.trap_toy_id, TrapVariant(villain.trap_toy_id), villain, 0);
  ASSERT_TRUE(trap);
  WriteFileBytes(dir / "Cagewarden" / "b trap.dump", FileBytes(*trap));
  WriteFileBytes(dir / "Cagewarden" / "a figure.dump", Figure(400, 0));
  // The shown name comes from the villain in the trap's data, while the place comes from "b trap".
  const std::vector<Listed> expected = {{"Cagewarden", "a figure", NameOf(400, 0)},
                                        {"Cagewarden", "b trap", std::string(villain.name)}};
  EXPECT_EQ(Summary(ListFigureDumps(dir.path())), expected);
}

// A regular file of the wrong size is listed under its stem, so that placing it
// gives the clear error, and is named in the log once, however often the list
// is made; what is no regular file is left out.
TEST(ListFigureDumps, ListsWrongSizedFilesByStemAndWarnsOnce) {
  dawn::test::LogCapture log;
  TempDir dir;
  WriteFileBytes(dir / "good.dump", Figure(1, 0));
  WriteFileBytes(dir / "short.dump", std::string(1023, '\0'));
  WriteFileBytes(dir / "long.dump", std::string(1025, '\0'));
  WriteFileBytes(dir / "empty.dump", "");
  fs::create_directories(dir / "folder.dump");
  // The folder itself is no entry, though its name ends like a figure file's, but what it holds is
  // listed under that name.
  WriteFileBytes(dir / "folder.dump" / "inner.dump", Figure(2, 0));
  fs::create_symlink(dir / "nowhere.dump", dir / "dangling.dump");
  // A link to itself: asking what it points to gives an error, which must leave the file out and
  // not end the listing.
  fs::create_symlink("loop.dump", dir / "loop.dump");
  const std::vector<Listed> expected = {{"", "empty", "empty"},
                                        {"", "good", NameOf(1, 0)},
                                        {"", "long", "long"},
                                        {"", "short", "short"},
                                        {"folder.dump", "inner", NameOf(2, 0)}};
  EXPECT_EQ(Summary(ListFigureDumps(dir.path())), expected);
  // The second listing must return the same entries and add no line to the log.
  EXPECT_EQ(Summary(ListFigureDumps(dir.path())), expected);
  const std::string short_warning =
      "warning Figures: '" + (dir / "short.dump").string() +
      "' is listed but cannot be placed: it holds 1023 bytes, not 1024";
  const std::vector<std::string> lines = log.AllLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), short_warning), 1) << log.Text();
  // One line each for the short, the long and the empty file; the folder and the two broken links
  // are passed over in silence.
  EXPECT_EQ(lines.size(), 3u) << log.Text();
}

// The listing reads each file once: an entry carries the bytes of a figure, and
// the reason for any other file names its real size, however far past a
// figure's it goes.
TEST(ListFigureDumps, CarriesEachFiguresBytesAndTheRealSizeOfOthers) {
  dawn::test::LogCapture log;
  TempDir dir;
  const std::string good = Figure(1, 0);
  WriteFileBytes(dir / "good.dump", good);
  // A reader that stopped one byte past a figure's size would report 1025 for the file of 4096, so
  // that case shows that the real size is named.
  const std::vector<std::pair<std::string, std::size_t>> refused = {
      {"one more", 1025}, {"four pages", 4096}, {"one less", 1023}};
  for (const auto& [stem, size] : refused) {
    WriteFileBytes(dir / (stem + ".dump"), std::string(size, 'x'));
  }
  for (const FigureDumpEntry& entry : ListFigureDumps(dir.path())) {
    if (entry.file_stem == "good") {
      ASSERT_NE(entry.dump, nullptr);
      EXPECT_EQ(FileBytes(*entry.dump), good);
    } else {
      // A null pointer marks an entry that is listed but has no figure to place.
      EXPECT_EQ(entry.dump, nullptr) << entry.file_stem;
    }
  }
  for (const auto& [stem, size] : refused) {
    EXPECT_TRUE(log.Has("'" + (dir / (stem + ".dump")).string() +
                        "' is listed but cannot be placed: it holds " + std::to_string(size) +
                        " bytes, not 1024"))
        << log.Text();
  }
}

TEST(ListFigureDumps, ListsAFileItMayNotReadByStem) {
  TempDir dir;
  WriteFileBytes(dir / "locked.dump", Figure(1, 0));
  WriteFileBytes(dir / "open.dump", Figure(2, 0));
  // Permissions do not stop root from reading, so the listing has to run as a user without
  // privileges to meet the refusal.
  fs::permissions(dir / "locked.dump", fs::perms::none);
  const std::vector<Listed> expected = {{"", "locked", "locked"}, {"", "open", NameOf(2, 0)}};
  // The child's result: 0 when it listed what was expected.
  const std::optional<int> outcome = dawn::test::RunUnprivileged(
      [&] { return Summary(ListFigureDumps(dir.path())) == expected ? 0 : 1; }, {dir.path()});
  // No result means that the check could not be run, which is neither a pass nor a failure.
  if (!outcome) {
    GTEST_SKIP() << "no unprivileged user to run the check as";
  }
  EXPECT_EQ(*outcome, 0);
}

TEST(ListFigureDumps, FollowsLinkedFilesButNotLinkedFolders) {
  TempDir outside;
  WriteFileBytes(outside / "kept.dump", Figure(3, 0));
  WriteFileBytes(outside / "folder" / "hidden.dump", Figure(4, 0));
  TempDir dir;
  fs::create_directories(dir / "Dawnrise");
  fs::create_symlink(outside / "kept.dump", dir / "Dawnrise" / "linked.dump");
  // The link bears the name of a series, so a listing that followed it would show the hidden
  // figure under Tallhold.
  fs::create_directory_symlink(outside / "folder", dir / "Tallhold");
  const std::vector<Listed> expected = {{"Dawnrise", "linked", NameOf(3, 0)}};
  EXPECT_EQ(Summary(ListFigureDumps(dir.path())), expected)
      << "a linked file is grouped where the link lies";
}

TEST(ListFigureDumps, IsEmptyForAFileOrAMissingFolder) {
  TempDir dir;
  WriteFileBytes(dir / "figure.dump", Figure(1, 0));
  EXPECT_TRUE(ListFigureDumps(dir / "figure.dump").empty());
  EXPECT_TRUE(ListFigureDumps(dir / "absent").empty());
  // The same file is found through its folder, which shows that the empty results above come from
  // the paths given and not from the file.
  EXPECT_EQ(ListFigureDumps(dir.path()).size(), 1u);
}

TEST(SeriesOrder, PlacesSeriesFolders) {
  // A prefix of digits, a dot and any spaces is removed, and its number is ignored: "12.Wheelborn"
  // is 5 like "Wheelborn". The rest must match exactly, so another case, a trailing space, a
  // missing dot or missing digits give 999. "7." leaves nothing behind its prefix and is also 999,
  // not the 0 of files at the top.
  const std::vector<std::pair<std::string, int>> cases = {
      {"", 0},
      {"Dawnrise", 1},
      {"Tallhold", 2},
      {"Mixmorph", 3},
      {"Cagewarden", 4},
      {"Wheelborn", 5},
      {"Dreamforge", 6},
      {"3. Mixmorph", 3},
      {"12.Wheelborn", 5},
      {"4.   Cagewarden", 4},
      {"mixmorph", 999},
      {"Mixmorph ", 999},
      {"3 Mixmorph", 999},
      {". Mixmorph", 999},
      {"7.", 999},
      {"Extra", 999},
  };
  for (const auto& [name, order] : cases) {
    EXPECT_EQ(SeriesOrder(name), order) << "'" << name << "'";
  }
}

TEST(FigureDumpLess, IsAStrictOrder) {
  // The stem b against the a of the next two shows that the folder decides before the stem. The
  // shown names are empty, as they take no part in the order.
  const FigureDumpEntry top{"b", "", "", {}, {}};
  const FigureDumpEntry series{"a", "", "Dreamforge", {}, {}};
  const FigureDumpEntry other{"a", "", "Attic", {}, {}};
  const FigureDumpEntry other_upper{"B", "", "attic", {}, {}};
  EXPECT_TRUE(FigureDumpLess(top, series));
  EXPECT_TRUE(FigureDumpLess(series, other));
  // Attic and attic count as the same folder, so the stems decide, and a precedes B although 'B'
  // is the smaller byte.
  EXPECT_TRUE(FigureDumpLess(other, other_upper));
  EXPECT_FALSE(FigureDumpLess(other_upper, other));
  // An entry is not less than itself, as std::sort requires of its comparison.
  EXPECT_FALSE(FigureDumpLess(top, top));
}

}  // namespace
}  // namespace brightkins::portal
