/*
 * Shows a dialog when the game complains about the figures on the portal, listing what stands
 * there so that the player can choose what to take off. OpenCheck collects the groups once, puts
 * the cursor on a likely cause and stores the dialog behind CheckSlot. Input flips marks on the
 * groups; Continue removes the marked ones and closes, while going back closes without changes.
 * Title, problem lines and tags follow from the reason number and the group counts. Requests to
 * open and close are posted to the UI thread, and the deletion is deferred until after closing,
 * except in DeleteCurrentPortalCheck.
 */
#include "portal_rex/portal_menu/check_dialog.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "portal_rex/front/portal_rex.h"
#include "portal_rex/menu_input/portal_menu_input.h"
#include "portal_rex/menu_look/menu_language.h"
#include "portal_rex/menu_look/menu_look.h"
#include "portal_rex/portal_menu/dialog.h"
#include "portal_rex/portal_menu/figure_cards.h"
#include "portal_rex/portal_menu/menu_state.h"
#include "rex/logging.h"

namespace brightkins {
namespace {

// Both languages of one text, chosen at each call, so the constants follow the language that
// OpenCheck reads when the dialog opens.
struct Text {
  const char* english;
  const char* german;
  const char* operator()() const { return MenuState().german ? german : english; }
};

constexpr Text kTitleBrightkins{"Too many Brightkins on the portal",
                                "Zu viele Brightkin auf dem Portal"};
constexpr Text kTitleSidekicks{"Too many sidekicks on the portal",
                               "Zu viele Mini-Brightkin auf dem Portal"};
constexpr Text kTitleMixed{"Too many magic items or sidekicks on the portal",
                           "Zu viele magische Objekte oder Mini-Brightkin auf dem Portal"};
constexpr Text kTitleToys{"Too many toys on the portal", "Zu viele Spielzeuge auf dem Portal"};
constexpr Text kTitleItems{"Too many magic items on the portal",
                           "Zu viele magische Objekte auf dem Portal"};
constexpr Text kTitleGeneral{"The game has a problem with the figures on the portal",
                             "Das Spiel hat ein Problem mit den Figuren auf dem Portal"};
constexpr Text kSubtitle{"Choose what to take off, then Continue. This is on the portal:",
                         "Wähle aus, was runter soll, dann Fortfahren. Das ist auf dem Portal:"};
constexpr Text kLineExtras{"%u sidekicks: the game takes only one.",
                           "%u Mini-Brightkin: Das Spiel nimmt nur einen."};
constexpr Text kLineToys{"%u toys: the game takes only one.",
                         "%u Spielzeuge: Das Spiel nimmt nur eins."};
constexpr Text kLineItems{"%u magic items: the game takes only one.",
                          "%u magische Objekte: Das Spiel nimmt nur eins."};
constexpr Text kLineBrightkins{"%u Brightkins: one per player.",
                               "%u Brightkin: einer pro Spieler."};
constexpr Text kKindExtra{"Sidekick", "Mini-Brightkin"};
constexpr Text kKindItem{"Magic item", "Magisches Objekt"};
constexpr Text kKindPlayer{"Player %u's Brightkin", "Brightkin von Spieler %u"};
constexpr Text kKindNoPlayer{"Brightkin without a player", "Brightkin ohne Spieler"};
constexpr Text kRealPortal{"on the real portal", "auf dem echten Portal"};
constexpr Text kTagOff{"Off", "Runter"};
constexpr Text kTagStays{"Stays", "Bleibt"};
constexpr Text kTagTooMany{"Too many", "Zu viele"};
constexpr Text kContinue{"Continue", "Fortfahren"};
constexpr Text kHintMark{"Off / stays", "Runter / bleibt"};
constexpr Text kHintClose{"Close", "Schließen"};

constexpr ImU32 kProblemText = 0xFF4696FF;

// The one dialog pointer, returned by reference so that callers can also replace it. It owns the
// dialog: whoever clears it with std::exchange deletes the old value.
PortalCheckDialog*& CheckSlot() {
  static PortalCheckDialog* current = nullptr;
  return current;
}

struct Counts {
  unsigned figures = 0;
  unsigned items = 0;
  unsigned extras = 0;
  // Set when at least one item is a location piece; the wording can then speak of toys and not of
  // magic items.
  bool location_piece = false;
};

// Counts groups, not single figures, so a group with several figures adds one. Marks to take off
// are ignored, so the problem lines and tags stay the same while the player chooses.
Counts CountGroups(const std::vector<PortalGroup>& groups) {
  Counts counts;
  for (const PortalGroup& group : groups) {
    switch (group.kind) {
      case PortalGroupKind::Figure:
        ++counts.figures;
        break;
      case PortalGroupKind::Item:
        ++counts.items;
        counts.location_piece |= IsLocationPiece(group);
        break;
      case PortalGroupKind::Extra:
        ++counts.extras;
        break;
    }
  }
  return counts;
}

// The entry is one of those the game complains about.
bool IsConflict(const PortalGroup& group, const Counts& counts, std::uint32_t reason) {
  switch (group.kind) {
    case PortalGroupKind::Extra:
      return counts.extras >= 2;
    case PortalGroupKind::Item:
      return counts.items >= 2;
    case PortalGroupKind::Figure:
      return reason == 1 || !group.player;
  }
  return false;
}

// Finds the first entry that belongs to the problem: with one sidekick followed by two magic
// items, and a player for each Brightkin, that is the first item. Without a match the result is 0,
// which is the Continue row when the list is empty.
std::size_t FirstSelected(const std::vector<PortalGroup>& groups, std::uint32_t reason) {
  const Counts counts = CountGroups(groups);
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const PortalGroup& group = groups[i];
    const bool crowded = (group.kind == PortalGroupKind::Item && counts.items >= 2) ||
                         (group.kind == PortalGroupKind::Extra && counts.extras >= 2);
    const bool figure = group.kind == PortalGroupKind::Figure && (reason == 1 || !group.player);
    if (crowded || figure) {
      return i;
    }
  }
  return 0;
}

const char* TitleOf(std::uint32_t reason, const Counts& counts) {
  if (reason == 1) {
    return kTitleBrightkins();
  }
  if (reason != 2) {
    return kTitleGeneral();
  }
  // Cases for reason 2: two sidekicks and one item give the sidekick title, one of each the mixed
  // title, and two items with one sidekick fall through to the last line. That line is also
  // reached with no sidekick and fewer than two items.
  if (counts.items <= 1 && counts.extras >= 2) {
    return kTitleSidekicks();
  }
  if (counts.extras >= 2 || (counts.extras == 1 && counts.items <= 1)) {
    return kTitleMixed();
  }
  return counts.items >= 2 && counts.location_piece ? kTitleToys() : kTitleItems();
}

std::string Formatted(const char* format, unsigned value, std::size_t capacity) {
  std::string text(capacity, '\0');
  const int length = std::snprintf(text.data(), capacity, format, value);
  // snprintf returns the length it wanted to write: with capacity 96 a text of 120 bytes is cut to
  // 95, the last byte being the terminator, and a negative error value gives an empty text.
  text.resize(static_cast<std::size_t>(std::clamp<int>(length, 0, static_cast<int>(capacity) - 1)));
  return text;
}

// The lines do not exclude each other, and the result is empty when there are fewer than two
// sidekicks and items and the reason is not 1. Draw adds 32 of header height per line.
std::vector<std::string> ProblemLines(std::uint32_t reason, const Counts& counts) {
  std::vector<std::string> lines;
  if (counts.extras >= 2) {
    lines.push_back(Formatted(kLineExtras(), counts.extras, 96));
  }
  if (counts.items >= 2) {
    lines.push_back(
        Formatted(counts.location_piece ? kLineToys() : kLineItems(), counts.items, 96));
  }
  if (reason == 1) {
    lines.push_back(Formatted(kLineBrightkins(), counts.figures, 96));
  }
  return lines;
}

std::string KindLine(const PortalGroup& group) {
  std::string line;
  switch (group.kind) {
    case PortalGroupKind::Extra:
      line = kKindExtra();
      break;
    case PortalGroupKind::Item:
      line = IsLocationPiece(group) ? LocationPieceLabel() : kKindItem();
      break;
    case PortalGroupKind::Figure:
      line = group.player ? Formatted(kKindPlayer(), *group.player + 1, 64) : kKindNoPlayer();
      break;
  }
  if (!group.slots.empty() && IsMirroredSlot(group.slots.front())) {
    line += std::string(" \u00b7 ") + kRealPortal();
  }
  return line;
}

std::string GroupNames(const std::vector<PortalGroup>& groups) {
  std::string names;
  for (const PortalGroup& group : groups) {
    if (!names.empty()) {
      names += ", ";
    }
    names += PortalGroupName(group.figures);
  }
  return names;
}

void OpenCheck(std::uint32_t reason) {
  PortalMenuState& state = MenuState();
  // One check at a time, and not over another menu; a request that comes at the wrong moment is
  // dropped, not kept for later.
  if (CheckSlot() != nullptr || state.current_menu != nullptr || state.imgui_drawer == nullptr ||
      IsMenuOpen() || ActiveSoftwarePortal() == nullptr) {
    return;
  }
  auto* dialog = new PortalCheckDialog(state.imgui_drawer, reason, [] {
    // Close can run during the dialog's own drawing, as a click on Continue shows, so the deletion
    // waits. The exchange clears the slot, which leaves no pointer to a deleted dialog there.
    PostToMenuUiDeferred([] { delete std::exchange(CheckSlot(), nullptr); });
  });
  state.german = IsGerman();
  SetMenuOpen(true);
  SetMenuCloseHandler([dialog] { dialog->Close(); });
  // Collected once and not refreshed here, which keeps row numbers and marks valid while the
  // dialog is open.
  dialog->groups = CollectPortalGroups();
  dialog->selected = FirstSelected(dialog->groups, reason);
  REXLOG_INFO("core",
              "Portal check: the game reports a problem with the figures (reason {}); on the "
              "portal: {}",
              reason, GroupNames(dialog->groups));
  CheckSlot() = dialog;
}

void CloseCheck() {
  if (CheckSlot() != nullptr) {
    CheckSlot()->Close();
  }
}

}  // namespace

PortalCheckDialog::PortalCheckDialog(rex::ui::ImGuiDrawer* drawer, std::uint32_t reason_value,
                                     std::function<void()> on_close)
    : FullScreenDialog(drawer, std::move(on_close)), reason(reason_value) {}

PortalCheckDialog::~PortalCheckDialog() = default;

// Row groups.size() is Continue. The other rows only flip a mark; the marked groups leave the
// portal together when Continue is chosen, and with no marks it just closes.
void PortalCheckDialog::Choose(std::size_t index) {
  if (index < groups.size()) {
    groups[index].take_off = !groups[index].take_off;
    return;
  }
  for (const PortalGroup& group : groups) {
    if (group.take_off) {
      TakeGroupOff(group);
      REXLOG_INFO("core", "Portal check: took off {}", PortalGroupName(group.figures));
    }
  }
  Close();
}

void PortalCheckDialog::HandleInput() {
  const MenuEvents events = input_.Gather();
  const std::size_t rows = groups.size() + 1;
  if (events.up) {
    // Adding groups.size() goes back by one, since there is one more row than groups, and avoids a
    // subtraction below 0: with 3 groups row 0 becomes 3 % 4 = 3 and row 2 becomes 5 % 4 = 1.
    selected = (selected + groups.size()) % rows;
  }
  if (events.down) {
    selected = (selected + 1) % rows;
  }
  if (events.back) {
    REXLOG_INFO("core", "Portal check: closed without changes");
    Close();
  } else if (events.accept) {
    Choose(selected);
  }
}

void PortalCheckDialog::Draw(ImGuiIO& io) {
  const float width = io.DisplaySize.x;
  const float height = io.DisplaySize.y;
  const Counts counts = CountGroups(groups);
  const std::vector<std::string> problems = ProblemLines(reason, counts);
  const std::size_t count = groups.size();
  ImDrawList* list = BeginWindow(io, "##portal_check");

  const float row_height = Scaled(84);
  const float row_step = row_height + Scaled(10);
  const float header = Scaled(150) + static_cast<float>(problems.size()) * Scaled(32);
  const float panel_width = std::min(width - Scaled(80), Scaled(1000));
  // Two groups and one problem line at scale 1 give 96 + 3 * 94 + 182 = 560; a long list is capped
  // at the screen height minus 60.
  const float panel_height =
      std::min(Scaled(96) + static_cast<float>(count + 1) * row_step + header, height - Scaled(60));
  const float left = (width - panel_width) / 2;
  const float top = (height - panel_height) / 2;
  DrawPanel(list, ImVec2(left, top), ImVec2(left + panel_width, top + panel_height));
  DrawOutlinedText(list, TitleFont(), Scaled(36), ImVec2(left + Scaled(36), top + Scaled(26)),
                   kGoldText, TitleOf(reason, counts), Scaled(2));
  DrawMenuText(list, BodyFont(), Scaled(21), ImVec2(left + Scaled(36), top + Scaled(86)), kBodyText,
               kSubtitle(), panel_width - Scaled(72));
  float line_top = top + Scaled(124);
  for (const std::string& line : problems) {
    DrawMenuText(list, BodyFont(), Scaled(21), ImVec2(left + Scaled(36), line_top), kProblemText,
                 line, panel_width - Scaled(72));
    line_top += Scaled(32);
  }

  for (std::size_t row = 0; row <= count; ++row) {
    const float row_top = top + header + static_cast<float>(row) * row_step;
    // Keeps the bottom 70 for the hints. In a panel that was not capped the Continue row ends 36
    // above this limit, so the loop stops here only in a capped one.
    if (row_top + row_height > top + panel_height - Scaled(70)) {
      break;
    }
    const ImVec2 row_min(left + Scaled(36), row_top);
    const ImVec2 row_max(left + panel_width - Scaled(36), row_top + row_height);
    if (ImGui::IsMouseHoveringRect(row_min, row_max, false)) {
      // A resting pointer must not undo a selection made with keys or pad, so only movement
      // selects. A click works without movement.
      if (io.MouseDelta.x != 0 || io.MouseDelta.y != 0) {
        selected = row;
      }
      if (ImGui::IsMouseClicked(ImGuiMouseButton_Left, false)) {
        Choose(row);
        // Continue closes the dialog inside Choose; the remaining rows and the hints are then
        // skipped, but EndWindow still has to run.
        if (closed) {
          break;
        }
      }
    }
    const bool is_selected = selected == row;
    if (row == count) {
      list->AddRectFilled(row_min, row_max, is_selected ? 0xFF54C4F4 : 0x1AFFFFFF, Scaled(16));
      const ImVec2 text = TextSize(TitleFont(), Scaled(28), kContinue());
      DrawMenuText(
          list, TitleFont(), Scaled(28),
          ImVec2((row_min.x + row_max.x - text.x) / 2, (row_min.y + row_max.y - text.y) / 2),
          is_selected ? 0xFF201416 : IM_COL32_WHITE, kContinue());
      continue;
    }
    const PortalGroup& group = groups[row];
    list->AddRectFilled(row_min, row_max, is_selected ? 0x34FFFFFF : 0x0EFFFFFF, Scaled(14));
    if (is_selected) {
      list->AddRect(row_min, row_max, kGoldText, Scaled(14), 0, Scaled(3));
    }
    const float picture = row_height - Scaled(16);
    const ImVec2 picture_min(row_min.x + Scaled(10), row_top + Scaled(8));
    DrawFigurePicture(list, picture_min, ImVec2(picture_min.x + picture, picture_min.y + picture),
                      group.figures.empty() ? nullptr : group.figures.front(), Scaled(10));
    const float text_left = row_min.x + picture + Scaled(24);
    DrawMenuText(list, BodyFont(), Scaled(24), ImVec2(text_left, row_top + Scaled(12)),
                 IM_COL32_WHITE, PortalGroupName(group.figures));
    DrawMenuText(list, BodyFont(), Scaled(18), ImVec2(text_left, row_top + Scaled(46)), kBodyText,
                 KindLine(group));
    const char* mark = group.take_off ? kTagOff() : kTagStays();
    const float mark_width = TextSize(BodyFont(), Scaled(17), mark).x;
    const float mark_left = row_max.x - Scaled(16) - (mark_width + Scaled(14));
    DrawTag(list, ImVec2(mark_left, row_top + Scaled(26)), mark,
            group.take_off ? 0xFF2B49E8 : 0x28FFFFFF, IM_COL32_WHITE, 17);
    if (IsConflict(group, counts, reason)) {
      const float conflict_width = TextSize(BodyFont(), Scaled(17), kTagTooMany()).x;
      DrawTag(list,
              ImVec2(mark_left - (conflict_width + Scaled(14) + Scaled(10)), row_top + Scaled(26)),
              kTagTooMany(), 0xFF2878E6, IM_COL32_WHITE, 17);
    }
  }

  if (!closed) {
    ImVec2 hint(left + Scaled(36), top + panel_height - Scaled(56));
    hint.x += DrawButtonHint(list, hint, "A", 0xFF50AF4C,
                             selected < count ? kHintMark() : kContinue(), true, "Enter");
    DrawButtonHint(list, hint, "B", 0xFF2B49E8, kHintClose(), true, "Esc");
  }
  EndWindow(list);
}

// Posted because OpenCheck uses MenuState and the dialog pointer, which belong to the UI thread.
// The dialog may therefore not be open yet when this returns.
void ShowPortalCheck(std::uint32_t reason) {
  PostToMenuUi([reason] { OpenCheck(reason); });
}

void ClosePortalCheck() {
  PostToMenuUi(CloseCheck);
}

PortalCheckDialog* CurrentPortalCheck() {
  return CheckSlot();
}

// Deletes at once, so it must not be called from inside the dialog. A deferred deletion still
// waiting finds a null pointer afterwards, and deleting null does nothing.
void DeleteCurrentPortalCheck() {
  delete std::exchange(CheckSlot(), nullptr);
}

}  // namespace brightkins
