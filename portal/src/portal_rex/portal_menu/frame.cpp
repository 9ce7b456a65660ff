/*
 * Runs one frame of the portal menu. DrawFrame paints the backdrop, panel, title and player badge,
 * lets ReactToEvents apply the input, and then draws the content and the hint bar, so both show
 * the state after the input. ReactToEvents hands the events to the handler of the current screen,
 * which changes the screen, the selection or the figures through the dialog. The hint bar is built
 * anew each frame from the same dialog state, so its conditions have to follow those of the
 * handlers.
 */
#include "portal_rex/portal_menu/frame.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "portal_rex/front/portal_rex.h"
#include "portal_rex/menu_look/menu_look.h"
#include "portal_rex/portal_menu/dialog.h"
#include "portal_rex/portal_menu/figure_list.h"
#include "portal_rex/portal_menu/options.h"
#include "rex/ui/imgui_compat.h"

namespace brightkins {
namespace {

using portal::BrightkinInfo;

// The colours are packed as alpha, blue, green, red from the highest byte down, ImGui's default
// order: 0xff54c4f4 is opaque with red f4, green c4 and blue 54. The dim layer's alpha 0x78 is 120
// of 255, so what lies behind stays visible.
constexpr ImU32 kDimLayer = 0x781e0a06;
constexpr ImU32 kTitleColour = 0xff54c4f4;
constexpr ImU32 kAcceptColour = 0xff50af4c;
constexpr ImU32 kBackColour = 0xff2b49e8;
constexpr ImU32 kDetailsColour = 0xffde862e;
constexpr ImU32 kShoulderColour = 0xff78564e;
constexpr ImU32 kYColour = 0xff28b4e6;

// The glyph and key are borrowed pointers, here to string literals, while the label is owned
// because it may be put together at run time.
struct Hint {
  const char* glyph;
  const char* key;
  std::string label;
  ImU32 colour;
  bool round = true;
};

// The result is what DrawHintBar adds to x to place the next hint.
float DrawHint(ImDrawList* list, ImVec2 at, const Hint& hint) {
  return DrawButtonHint(list, at, hint.glyph, hint.colour, hint.label, hint.round, hint.key);
}

// Null when the tab is out of range or its list is empty. The recent tab reaches its rows through
// marked_rows and gives null for a row past the end; a category clamps instead, so row 7 of 5 rows
// gives the last one, index 4.
const MenuRow* FocusedRow(const PortalMenuDialog& menu) {
  if (menu.tab >= menu.pages.tabs.size()) {
    return nullptr;
  }
  const MenuTab& tab = menu.pages.tabs[menu.tab];
  if (tab.recent) {
    return menu.row < menu.marked_rows.size() ? &menu.pages.rows[menu.marked_rows[menu.row]]
                                              : nullptr;
  }
  if (menu.category >= tab.categories.size() || tab.categories[menu.category].empty()) {
    return nullptr;
  }
  const std::vector<std::size_t>& rows = tab.categories[menu.category];
  return &menu.pages.rows[rows[std::min(menu.row, rows.size() - 1)]];
}

// Indexes the tabs unchecked, so the caller must have tested menu.tab first, as ScreenHints does.
std::string ShoulderLabel(const PortalMenuDialog& menu) {
  const MenuTab& tab = menu.pages.tabs[menu.tab];
  if (tab.items) {
    return MenuText("Game", "Spiel");
  }
  return tab.labelled ? MenuText("Terrain", "Gelände") : "Element";
}

std::vector<Hint> ScreenHints(const PortalMenuDialog& menu) {
  const std::int32_t screen = menu.screen;
  if (screen == kScreenDetails || screen == kScreenNoPortal) {
    return {{"B", "Esc", MenuText("Back", "Zurück"), kBackColour}};
  }
  if (screen == kScreenOptions) {
    return {{"A", "Enter", MenuText("Toggle", "Umschalten"), kAcceptColour},
            {"B", "Esc", MenuText("Close", "Schließen"), kBackColour}};
  }
  std::vector<Hint> hints{{"A", "Enter", AcceptLabel(menu), kAcceptColour},
                          {"B", "Esc", MenuText("Back", "Zurück"), kBackColour},
                          {"X", "L", "Details", kDetailsColour}};
  if (screen == kScreenFigureList && menu.tab < menu.pages.tabs.size()) {
    hints.push_back(
        {"LT / RT", "Q / E", MenuText("Category", "Kategorie"), kShoulderColour, false});
    if (!menu.pages.tabs[menu.tab].recent) {
      hints.push_back({"LB / RB", "1 / 3", ShoulderLabel(menu), kShoulderColour, false});
    } else if (menu.SelectedRecentPair() != nullptr) {
      // This hint matches ReactOnFigureList, where a shoulder button on a recent pair opens the
      // halves builder instead of changing the category.
      hints.push_back({"LB / RB", "1 / 3", MenuText("Change top / bottom", "Oben / Unten tauschen"),
                       kShoulderColour, false});
    }
    if (menu.item_on_portal != nullptr) {
      hints.push_back({"Y", "P", MenuText("Take item off", "Objekt runternehmen"), kYColour});
    }
  }
  if (screen == kScreenHalvesBuilder) {
    hints.push_back(
        {"LB / RB", "1 / 3", MenuText("Top / Bottom", "Oben / Unten"), kShoulderColour, false});
    // The mask keeps the index at 0 or 1, the two columns there are.
    const HalfColumn& column = menu.half_columns[menu.half_column & 1];
    // With a single figure, Y would step back to the same one, so the hint needs at least two.
    if (column.group < column.groups.size() && column.entry < column.groups[column.group].size() &&
        column.groups[column.group][column.entry].figures.size() >= 2) {
      hints.push_back({"Y", "P", MenuText("Version", "Variante"), kYColour});
    }
  }
  return hints;
}

void DrawHintBar(const PortalMenuDialog& menu, ImDrawList* list, ImVec2 panel_min,
                 ImVec2 panel_max) {
  ImVec2 at(panel_min.x + Scaled(38), panel_max.y - Scaled(54));
  for (const Hint& hint : ScreenHints(menu)) {
    at.x += DrawHint(list, at, hint);
  }
  if (menu.screen != kScreenFigureList) {
    return;
  }
  std::string label = MenuText("Options", "Optionen");
  if (menu.player != 0) {
    label += " / ";
    label += MenuText("Leave the game", "Spiel verlassen");
  }
  const Hint options{"Start", "O", label, kShoulderColour, false};
  // Right-aligned, but never left of where the other hints end: if alignment gives x 790 and they
  // end at 850, it is drawn at 850.
  at.x = std::max(panel_max.x - Scaled(10) -
                      HintWidth(options.glyph, options.label, options.round, options.key),
                  at.x);
  DrawHint(list, at, options);
}

// The halves builder's moves within the active column.
void MoveInHalves(PortalMenuDialog& menu, const MenuEvents& events) {
  HalfColumn& column = menu.half_columns[menu.half_column & 1];
  if (column.groups.empty()) {
    return;
  }
  // Groups differ in length: going from entry 5 to a group of 3 selects entry 2. A group must not
  // be empty, or size() - 1 would wrap around.
  const auto clamp_entry = [&column] {
    column.entry = std::min(column.entry, column.groups[column.group].size() - 1);
  };
  if (events.left && column.group > 0) {
    --column.group;
    clamp_entry();
  }
  if (events.right && column.group + 1 < column.groups.size()) {
    ++column.group;
    clamp_entry();
  }
  if (events.up) {
    if (column.entry > 0) {
      --column.entry;
    } else {
      // Moving up past the first entry goes to the top column, and changes nothing if that one is
      // already active. The reference above still names the old column, so a Y in the same frame
      // acts there.
      menu.half_column = 0;
    }
  }
  if (events.down) {
    if (column.entry + 1 < column.groups[column.group].size()) {
      ++column.entry;
    } else {
      menu.half_column = 1;
    }
  }
  if (events.y) {
    HalfEntry& entry = column.groups[column.group][column.entry];
    // Wraps from the last figure to the first: with 3 figures, 2 becomes 0. The entry needs at
    // least one figure, or the modulo would divide by zero.
    entry.variant = (entry.variant + 1) % entry.figures.size();
  }
}

// The shoulder buttons pick the column before MoveInHalves runs, so a direction in the same frame
// already moves in the new column. Accept takes the shown figure of both columns, whichever is
// active, and does nothing if one is missing or held by a player.
void ReactOnHalves(PortalMenuDialog& menu, const MenuEvents& events) {
  if (events.back) {
    menu.screen = kScreenFigureList;
    return;
  }
  if (events.lb) {
    menu.half_column = 0;
  }
  if (events.rb) {
    menu.half_column = 1;
  }
  MoveInHalves(menu, events);
  if (!events.accept) {
    return;
  }
  const BrightkinInfo* top = ShownHalf(menu.half_columns[0]);
  const BrightkinInfo* bottom = ShownHalf(menu.half_columns[1]);
  if (top != nullptr && bottom != nullptr && !menu.PlayerHoldingFigure(top) &&
      !menu.PlayerHoldingFigure(bottom)) {
    const BrightkinInfo* figures[] = {top, bottom};
    // Hands over the recent entry kept in half_recent, or null if there is none.
    menu.Confirm(figures, menu.half_recent ? &*menu.half_recent : nullptr);
  }
}

void ReactOnVersionChoice(PortalMenuDialog& menu, const MenuEvents& events) {
  const std::size_t count = menu.variant_choices.size();
  // An empty list has nothing to choose, and the modulo steps below would divide by zero.
  if (count == 0) {
    menu.screen = kScreenFigureList;
    return;
  }
  if (events.up) {
    // Adding count - 1 steps back without going below zero in unsigned arithmetic: with 3 choices,
    // 0 becomes 2.
    menu.variant_choice = (menu.variant_choice + count - 1) % count;
  }
  if (events.down) {
    menu.variant_choice = (menu.variant_choice + 1) % count;
  }
  if (events.back) {
    menu.variant_for_companion = false;
    menu.screen = kScreenFigureList;
  }
  if (events.accept) {
    menu.ConfirmVersionChoice(menu.variant_choices[std::min(menu.variant_choice, count - 1)]);
  }
}

void ReactOnDetails(PortalMenuDialog& menu, const MenuEvents& events) {
  if (events.back || events.x) {
    // Returns to the list screen that ReactToEvents stored when X opened the details.
    menu.screen = menu.previous_screen;
  }
  if (events.left || events.right) {
    MoveDetailChoice(menu, events.left ? -1 : 1, 0);
  }
  if (events.up || events.down) {
    menu.detail_choice =
        NextDetailChoiceVertically(menu.detail_targets, menu.detail_choice, events.up ? -1 : 1);
  }
  // The pages are the figures of the current selection, for example a top and a bottom half. A
  // page change restarts at the first choice, as the old index belonged to the other page.
  if (events.lb && menu.detail_page > 0) {
    --menu.detail_page;
    menu.detail_choice = 0;
  }
  if (events.rb && menu.detail_page + 1 < CurrentFigures(menu).size()) {
    ++menu.detail_page;
    menu.detail_choice = 0;
  }
}

// The row is an index into a grid filled line by line, so left and right step by one and can cross
// into the neighbouring line, while up and down step by a whole line. Accept comes last and acts
// on the card just reached.
void MoveRow(PortalMenuDialog& menu, const MenuEvents& events) {
  const std::size_t count = menu.RowCount();
  // At least one column, since the line number below is found by dividing by it.
  const std::size_t columns = std::max<std::size_t>(1, menu.columns);
  if (count == 0) {
    return;
  }
  std::size_t& row = menu.row;
  if (events.left && row > 0) {
    --row;
  }
  if (events.right && row + 1 < count) {
    ++row;
  }
  if (events.up && row >= columns) {
    row -= columns;
  }
  if (events.down) {
    if (row + columns < count) {
      row += columns;
    } else if (row / columns < (count - 1) / columns) {
      row = count - 1;
    }
  }
  if (events.accept) {
    menu.ActivateRow();
  }
}

// Back, Y with an item on the portal, Start and a shoulder button on a recent pair each end the
// handling, in that order of precedence. Otherwise the tab changes first, then the category, then
// the row, so that each later step works on what the earlier one selected.
void ReactOnFigureList(PortalMenuDialog& menu, const MenuEvents& events) {
  if (events.back) {
    menu.Cancel();
    return;
  }
  if (events.y && menu.item_on_portal != nullptr) {
    menu.ToggleItem(*menu.item_on_portal);
    return;
  }
  if (events.start) {
    menu.option_row = 0;
    menu.screen = kScreenOptions;
    return;
  }
  if (const RecentEntry* pair = menu.SelectedRecentPair();
      pair != nullptr && (events.lb || events.rb)) {
    // LB opens the builder in column 0 and RB in column 1, with both halves of the pair given.
    menu.OpenHalvesBuilder(pair->figures[0], pair->figures[1], events.lb ? 0 : 1, pair);
    return;
  }
  if (events.lt || events.rt) {
    menu.StepTab(events.lt ? -1 : 1);
  }
  if (events.lb || events.rb) {
    menu.StepCategory(events.lb ? -1 : 1);
  }
  MoveRow(menu, events);
}

}  // namespace

// Names what accept would do to the focused row. Screens other than the figure list, and a list
// without a focused row, get the plain placing label.
std::string AcceptLabel(const PortalMenuDialog& menu) {
  const char* place = MenuText("Place", "Auflegen");
  if (menu.screen != kScreenFigureList) {
    return place;
  }
  const MenuRow* row = FocusedRow(menu);
  if (row == nullptr) {
    return place;
  }
  const char* take_off = MenuText("Take off", "Runternehmen");
  if (row->item && row->figures.front().figure == menu.item_on_portal) {
    return take_off;
  }
  if (row->companion) {
    const RowFigure* best = menu.BestRowFigure(row->figures);
    // Companions are compared by toy id alone, so another variant of the one on the portal also
    // reads as taking it off. Items are compared by pointer instead.
    const bool on_portal = menu.companion_on_portal != nullptr && best != nullptr &&
                           menu.companion_on_portal->toy_id == best->figure->toy_id;
    return on_portal ? take_off : MenuText("Bring along", "Mitnehmen");
  }
  return place;
}

void PortalMenuDialog::ReactToEvents(const MenuEvents& events) {
  const bool lists = screen == kScreenFigureList || screen == kScreenVersionChoice ||
                     screen == kScreenHalvesBuilder;
  if (lists && events.x) {
    previous_screen = screen;
    screen = kScreenDetails;
    detail_page = 0;
    detail_choice = 0;
    // Without this return the switch would see the details screen with X still set, and
    // ReactOnDetails would close it at once.
    return;
  }
  switch (screen) {
    case kScreenFigureList:
      ReactOnFigureList(*this, events);
      break;
    case kScreenVersionChoice:
      ReactOnVersionChoice(*this, events);
      break;
    case kScreenHalvesBuilder:
      ReactOnHalves(*this, events);
      break;
    case kScreenDetails:
      ReactOnDetails(*this, events);
      break;
    case kScreenOptions:
      HandleOptionsInput(events);
      break;
    case kScreenNoPortal:
      if (events.accept || events.back) {
        Cancel();
      }
      break;
    default:
      break;
  }
}

void PortalMenuDialog::DrawFrame(ImGuiIO& io, const MenuEvents& events) {
  const float width = io.DisplaySize.x;
  const float height = io.DisplaySize.y;
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  // The focus request holds for one frame and has to come before Begin, as it applies to the next
  // window begun.
  if (focus_next) {
    ImGui::SetNextWindowFocus();
    focus_next = false;
  }
  ImGui::Begin("##portal_menu", nullptr, kMenuWindowFlags);
  ImDrawList* list = ImGui::GetWindowDrawList();
  // Marks where this frame's own drawing starts, so the fade at the end leaves earlier vertices in
  // the list alone.
  const int first_vertex = list->VtxBuffer.Size;
  const bool german = MenuState().german;
  list->AddRectFilled(ImVec2(0, 0), ImVec2(width, height), kDimLayer);
  // The panel leaves 6 percent of the width free at each side and 7 percent of the height above
  // and below: at 1920 by 1080 it runs from about (115, 76) to (1805, 1004).
  const ImVec2 panel_min(0.06f * width, 0.07f * height);
  const ImVec2 panel_max(0.94f * width, 0.93f * height);
  DrawPanel(list, panel_min, panel_max);
  DrawOutlinedText(list, TitleFont(), Scaled(46),
                   ImVec2(panel_min.x + Scaled(38), panel_min.y + Scaled(20)), kTitleColour,
                   german ? "MAGISCHES PORTAL" : "GLIMMERSTAND", Scaled(2.5f));
  char badge[32];
  // Players count from 0 inside and from 1 on screen.
  std::snprintf(badge, sizeof(badge), german ? "Spieler %u" : "Player %u", player + 1);
  // The 40 units are 20 of padding on each side of the text. The corner radius of 21 is half the
  // height of 42, which makes the ends round.
  const float badge_width = TextSize(BodyFont(), Scaled(24), badge).x + Scaled(40);
  const ImVec2 badge_min(panel_max.x - Scaled(38) - badge_width, panel_min.y + Scaled(26));
  const ImVec2 badge_max(panel_max.x - Scaled(38), badge_min.y + Scaled(42));
  list->AddRectFilled(badge_min, badge_max, PlayerColor(player), Scaled(21));
  list->AddRect(badge_min, badge_max, 0x78ffffff, Scaled(21), 0, Scaled(2));
  DrawMenuText(
      list, BodyFont(), Scaled(24),
      ImVec2(badge_min.x + Scaled(20), CenteredTextTop(badge_min.y + Scaled(21), Scaled(24))),
      IM_COL32_WHITE, badge);
  // Has to come before the screen is tested below, so that a screen opened by this frame's input
  // is drawn in the same frame.
  ReactToEvents(events);
  if (screen == kScreenNoPortal) {
    // Either an active USB portal or the mode setting alone is enough for the USB notice.
    const bool usb = ActiveUsbPortal() != nullptr || FLAGS_portal_mode.Get() == "usb";
    const char* notice =
        usb ? MenuText("The real USB portal is active. Put your figures on it.",
                       "Das echte USB-Portal ist aktiv. Stell deine Figuren direkt aufs Portal.")
            : MenuText("No portal is active (portal_mode = none).",
                       "Kein Portal aktiv (portal_mode = none).");
    DrawMenuText(list, BodyFont(), Scaled(30),
                 ImVec2(panel_min.x + Scaled(60), (panel_min.y + panel_max.y) * 0.5f - Scaled(30)),
                 IM_COL32_WHITE, notice, panel_max.x - panel_min.x - Scaled(120));
  } else if (screen <= kScreenOptions) {
    // This test and the one for the hint bar depend on the numeric order of the screen constants,
    // so a new screen's value decides what is drawn for it.
    DrawFigureList(*this, list, panel_min, panel_max);
  }
  if (screen <= kScreenNoPortal) {
    DrawHintBar(*this, list, panel_min, panel_max);
  }
  // The progress is the seconds since the menu was shown divided by 0.2: half at 0.1 seconds, 1 at
  // 0.2. It must follow all the drawing, since vertices added later would not be faded.
  FadeVertices(list, first_vertex, static_cast<float>(MenuNowNs() - shown_at) / 1e9f / 0.2f);
  ImGui::End();
}

}  // namespace brightkins
