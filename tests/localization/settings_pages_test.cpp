// The application's settings pages: their order, their rows' flags and marks,
// and the preset row.
#include "settings_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "flag_fixtures.h"
#include "graphics_page.h"
#include "rex/cvar.h"

namespace {

using brightkins::Setting;
using brightkins::SettingsPage;

// Rows that own no flag appear as their English label in parentheses, for example "(Preset)", so
// that one list of strings pins the order of both kinds of row and a label cannot be mistaken for
// a flag name.
std::vector<std::string> FlagsOf(const SettingsPage& page) {
  std::vector<std::string> flags;
  for (const Setting& row : page.settings) {
    flags.push_back(row.cvar.empty() ? "(" + row.en + ")" : row.cvar);
  }
  return flags;
}

// Searches the pages in order and returns the first row with this flag. The result refers into the
// caller's pages, so they must outlive it. A missing row throws, which makes the calling test fail
// with the flag's name instead of reading a row that isn't there.
const Setting& Row(const std::vector<SettingsPage>& pages, const std::string& cvar) {
  for (const auto& page : pages) {
    for (const auto& row : page.settings) {
      if (row.cvar == cvar) {
        return row;
      }
    }
  }
  throw std::runtime_error("no row " + cvar);
}

TEST(BuildSettingsPages, PagesAndRowsInOrder) {
  const auto pages = dawnrecomp::BuildSettingsPages([] {});
  const struct {
    const char* en;
    const char* de;
    std::vector<std::string> rows;
  } expected[] = {
      {"Graphics",
       "Grafik",
       {"(Preset)", "resolution_scale", "scene_size", "present_effect",
        "present_cas_additional_sharpness", "present_dither", "anisotropic_override", "hd_textures",
        "swap_post_effect", "bloom_strength", "fullscreen", "resolution", "ultrawide_hud"}},
      {"Frame rate",
       "Bildrate",
       {"frame_rate_limit", "vsync", "render_target_path_d3d12", "d3d12_adapter", "gpu_backend"}},
      {"Game",
       "Spiel",
       {"language", "skip_intro", "skip_opening_movie", "(Achievements)", "game_volume", "show_fps",
        "(Report a problem)", "(Quit the game)", "(Restart the game)"}},
      {"Portal",
       "Portal",
       {"portal_mode", "portal_menu_auto_open", "portal_menu_owned_only",
        "portal_menu_later_versions"}},
      {"Controls",
       "Steuerung",
       {"(Overview)", "portal_menu_open_buttons", "portal_item_off_buttons", "player_menu_buttons",
        "(Open the player menu)", "settings_menu_buttons", "mnk_mode", "keyboard_player"}},
      {"Advanced", "Erweitert", {"(All settings (developers, keyboard and mouse))"}},
  };
  // Has to stop the test on a mismatch, since the loop below uses the index of a page to read the
  // expected table too.
  ASSERT_EQ(pages.size(), std::size(expected));
  for (std::size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(pages[i].en, expected[i].en);
    EXPECT_EQ(pages[i].de, expected[i].de);
    EXPECT_EQ(FlagsOf(pages[i]), expected[i].rows) << pages[i].en;
  }
}

TEST(BuildSettingsPages, EveryRowSpeaksBothLanguages) {
  for (const auto& page : dawnrecomp::BuildSettingsPages([] {})) {
    for (const auto& row : page.settings) {
      EXPECT_FALSE(row.en.empty() || row.de.empty() || row.help_en.empty() || row.help_de.empty())
          << page.en << " " << row.en;
      for (const auto& option : row.options) {
        EXPECT_FALSE(option.en.empty() || option.de.empty()) << row.en << " " << option.value;
      }
    }
  }
}

TEST(BuildSettingsPages, Marks) {
  const auto pages = dawnrecomp::BuildSettingsPages([] {});
  // The flags whose rows must carry the restart mark. The check below works in both directions: a
  // listed row without the mark fails, and so does a marked row that is not listed.
  const std::set<std::string> restart = {"scene_size",     "present_cas_additional_sharpness",
                                         "present_dither", "hd_textures",
                                         "fullscreen",     "language",
                                         "skip_intro",     "portal_mode"};
  for (const auto& page : pages) {
    for (const auto& row : page.settings) {
      // Rows without a flag have no name to look up in the set. The preset row, which is one of
      // them, gets its own check after the loop.
      if (!row.cvar.empty()) {
        EXPECT_EQ(row.restart, restart.contains(row.cvar)) << row.cvar;
      }
      EXPECT_EQ(row.enabled_by, row.cvar == "keyboard_player" ? "mnk_mode" : "") << row.en;
    }
  }
  EXPECT_TRUE(pages[0].settings[0].restart) << "the preset row";
  for (const char* cvar : {"portal_menu_open_buttons", "portal_item_off_buttons",
                           "player_menu_buttons", "settings_menu_buttons"}) {
    EXPECT_TRUE(Row(pages, cvar).buttons) << cvar;
  }
  // Page 4 is Controls. Its first row only shows buttons: it stores no flag and runs nothing when
  // chosen.
  EXPECT_TRUE(pages[4].settings[0].buttons && pages[4].settings[0].cvar.empty() &&
              !pages[4].settings[0].action)
      << "the overview is an information row";
  // In these two rows the empty value means Off, and it has to be the last option.
  for (const char* cvar : {"portal_item_off_buttons", "player_menu_buttons"}) {
    const auto& options = Row(pages, cvar).options;
    EXPECT_EQ(options.back().value, "");
    EXPECT_EQ(options.back().en, "Off");
  }
  // The settings menu's own buttons offer no empty value, so this row has no counterpart to the
  // Off of the two rows above.
  for (const auto& option : Row(pages, "settings_menu_buttons").options) {
    EXPECT_NE(option.value, "");
  }
  // Here the empty value comes first, unlike in the button rows.
  EXPECT_EQ(Row(pages, "scene_size").options.front().value, "");
  EXPECT_EQ(Row(pages, "resolution").options.front().en, "Automatic");
}

TEST(BuildSettingsPages, AdvancedRowRunsTheGivenFunction) {
  int calls = 0;
  auto pages = dawnrecomp::BuildSettingsPages([&calls] { ++calls; });
  // Pages are passed around by value, so the function has to survive a copy. Both actions raise
  // the same counter, one call through the original and one through the copy, which gives 2.
  const auto copy = pages;
  pages.back().settings[0].action();
  copy.back().settings[0].action();
  EXPECT_EQ(calls, 2);
}

class PresetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dawn::test::EnsureFlag<std::int32_t>("resolution_scale", "GPU", 2);
    dawn::test::EnsureFlag<std::string>("present_effect", "GPU", "cas");
  }
  // Built before SetUp runs, as members are, so the row is created before the two flags are
  // ensured. The tests call current() only afterwards, in their bodies.
  Setting preset_ = dawnrecomp::PresetSetting();
};

TEST_F(PresetTest, CurrentFollowsTheTwoFlags) {
  // A preset is recognised only when both flags match it. Scale 1 belongs to "performance", but
  // with "cas" in place of "fsr" the answer is empty, as it is for scale 4, which no preset uses.
  const struct {
    const char* scale;
    const char* effect;
    const char* preset;
  } cases[] = {{"1", "fsr", "performance"}, {"2", "cas", "quality"}, {"3", "cas", "best"},
               {"2", "bilinear", ""},       {"4", "cas", ""},        {"1", "cas", ""}};
  // One row object serves all the cases, so current() has to read the flags anew at each call.
  for (const auto& c : cases) {
    rex::cvar::SetFlagByName("resolution_scale", c.scale);
    rex::cvar::SetFlagByName("present_effect", c.effect);
    EXPECT_EQ(preset_.current(), c.preset) << c.scale << " " << c.effect;
  }
}

TEST_F(PresetTest, EachPresetSetsResolutionThenEffect) {
  using Pairs = brightkins::PresetPairs;
  // The pairs are compared as a sequence, so swapping resolution and effect would fail even with
  // the right values.
  EXPECT_EQ(preset_.preset("best"), (Pairs{{"resolution_scale", "3"}, {"present_effect", "cas"}}));
  EXPECT_EQ(preset_.preset("performance"),
            (Pairs{{"resolution_scale", "1"}, {"present_effect", "fsr"}}));
  EXPECT_EQ(preset_.preset("quality"),
            (Pairs{{"resolution_scale", "2"}, {"present_effect", "cas"}}));
  // An unknown name falls back to the pairs of "quality".
  EXPECT_EQ(preset_.preset("other"), preset_.preset("quality"));
}

}  // namespace
