/*
 * Builds the options rows and applies the chosen one. The rows are built anew for each input call,
 * and option_row is an index into that list, so whatever shows the rows has to use the same order.
 * Accepting a game or owned-only row stores the setting first, then rebuilds the pages, which read
 * it, and resets the list position.
 */
#include "portal_rex/portal_menu/options.h"

#include <algorithm>

#include "portal_rex/portal_menu/dialog.h"
#include "portal_rex/portal_menu/figure_kinds.h"
#include "portal_rex/portal_menu/portal_menu_flags.h"
#include "portal_rex/portal_menu/services.h"
#include "portal_rex/settings/settings_file.h"

namespace brightkins {
namespace {

std::string JoinList(const std::vector<std::string>& items) {
  std::string list;
  for (const std::string& item : items) {
    if (!list.empty()) {
      list += ';';
    }
    list += item;
  }
  return list;
}

void ToggleGameShown(const std::string& game) {
  std::vector<std::string> hidden = SplitList(FLAGS_portal_menu_hidden_games.Get());
  if (IsGameShown(game)) {
    // The last visible game cannot be hidden: VisibleGames answers an all-hidden list with all
    // games, so hiding it would bring every tab back.
    if (VisibleGames(GamesList()).size() < 2) {
      return;
    }
    hidden.push_back(game);
  } else {
    std::erase(hidden, game);
  }
  StoreSetting(PortalMenuSettingsFile(), "portal_menu_hidden_games", JoinList(hidden));
}

}  // namespace

std::vector<MenuOption> BuildMenuOptions(std::uint32_t player) {
  std::vector<MenuOption> options;
  if (player != 0) {
    options.push_back({kOptionLeave, ""});
  }
  for (std::string& game : GamesList()) {
    options.push_back({kOptionShowGame, std::move(game)});
  }
  // Added for every player, so the list is never empty; HandleOptionsInput divides by its size.
  options.push_back({kOptionOwnedOnly, ""});
  return options;
}

// Asks VisibleGames and not the hidden list, so its fallback for an all-hidden list counts here
// too.
bool IsGameShown(const std::string& game) {
  const std::vector<std::string> visible = VisibleGames(GamesList());
  return std::find(visible.begin(), visible.end(), game) != visible.end();
}

void PortalMenuDialog::HandleOptionsInput(const MenuEvents& events) {
  const std::vector<MenuOption> options = BuildMenuOptions(player);
  if (events.back || events.start) {
    screen = kScreenFigureList;
    return;
  }
  const std::size_t count = options.size();
  if (events.up) {
    // Adding count - 1 steps back without going below zero: with 5 rows, row 0 becomes 4.
    option_row = (option_row + count - 1) % count;
  }
  if (events.down) {
    option_row = (option_row + 1) % count;
  }
  if (!events.accept) {
    return;
  }
  const MenuOption& option = options[std::min(option_row, count - 1)];
  if (option.kind == kOptionLeave) {
    Leave();
    return;
  }
  if (option.kind == kOptionOwnedOnly) {
    StoreSetting(PortalMenuSettingsFile(), "portal_menu_owned_only",
                 FLAGS_portal_menu_owned_only.Get() ? "false" : "true");
  } else {
    ToggleGameShown(option.game);
  }
  // Copied, because RebuildPages clears the tabs that own the label.
  const std::string tab_label = tab < pages.tabs.size() ? pages.tabs[tab].label : std::string();
  pages.RebuildPages(player);
  // The rebuild renumbers the rows, so marks and positions from before no longer fit.
  marked_rows = MarkedRows(pages, item_on_portal, companion_on_portal);
  for (HalfColumn& column : half_columns) {
    column = {};
  }
  tab = 0;
  category = 0;
  row = 0;
  first_row = 0;
  kept_row = static_cast<std::size_t>(-1);
  // The same tab can have a new index after the rebuild; if it is gone, tab stays 0, the recent
  // figures.
  for (std::size_t index = 0; index < pages.tabs.size(); ++index) {
    if (pages.tabs[index].label == tab_label) {
      tab = index;
    }
  }
}

}  // namespace brightkins
