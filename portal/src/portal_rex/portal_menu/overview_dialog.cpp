/*
 * Opens, draws and closes the overview of what stands on the portal. OpenOverview collects the
 * groups once and holds the game's frames; from then on the dialog works on its own list, and
 * TakeOff removes an entry from the portal and from that list together. A single slot owns the
 * dialog. Closing releases the frames, while the deletion is posted to run later, so a closed
 * dialog can stay in the slot for a while.
 */
#include "portal_rex/portal_menu/overview_dialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "portal_rex/front/portal_rex.h"
#include "portal_rex/menu_input/portal_menu_input.h"
#include "portal_rex/menu_look/menu_language.h"
#include "portal_rex/menu_look/menu_look.h"
#include "portal_rex/portal_menu/check_dialog.h"
#include "portal_rex/portal_menu/element_symbols.h"
#include "portal_rex/portal_menu/figure_cards.h"
#include "portal_rex/portal_menu/figure_kinds.h"
#include "portal_rex/portal_menu/menu_state.h"
#include "portal_rex/portal_menu/toast.h"
#include "rex/gpu/graphics_system.h"
#include "rex/logging.h"
#include "rex/ui/imgui_compat.h"

namespace brightkins {
namespace {

// A text in both languages, chosen at each call by MenuState().german. Some entries are printf
// formats, so both languages need the same conversions in the same order.
struct Text {
  const char* english;
  const char* german;
  const char* operator()() const { return MenuState().german ? german : english; }
};

constexpr Text kTitle{"On the portal", "Auf dem Portal"};
constexpr Text kSubtitle{
    "Take single figures off without the portal menu: your Brightkin stays where it is.",
    "Nimm einzelne Figuren runter, ohne das Portal-Menü: Dein Brightkin bleibt stehen."};
constexpr Text kEmpty{"Nothing is on the portal.", "Auf dem Portal steht nichts."};
constexpr Text kKindPlayer{"Player %u's Brightkin", "Brightkin von Spieler %u"};
constexpr Text kKindNoPlayer{"Brightkin without a player", "Brightkin ohne Spieler"};
constexpr Text kKindItem{"Magic item", "Magisches Objekt"};
constexpr Text kKindVehicle{"Vehicle", "Fahrzeug"};
constexpr Text kKindTrap{"Trap", "Falle"};
constexpr Text kKindSidekick{"Sidekick", "Mini-Brightkin"};
constexpr Text kHintTakeOff{"Take off", "Runternehmen"};
constexpr Text kHintClose{"Close", "Schließen"};
constexpr Text kTakenOff{"%s taken off", "%s runtergenommen"};

// Returns the pointer by reference so that callers can empty the slot and take the dialog in one
// step. The slot owns the dialog: whoever empties it deletes it.
PortalOverviewDialog*& OverviewSlot() {
  static PortalOverviewDialog* current = nullptr;
  return current;
}

std::string KindLine(const PortalGroup& group) {
  switch (group.kind) {
    case PortalGroupKind::Figure:
      if (group.player) {
        char line[64];
        // Players are counted from 0 inside and from 1 on screen: player 0 reads "Player 1's
        // Brightkin".
        std::snprintf(line, sizeof(line), kKindPlayer(), *group.player + 1);
        return line;
      }
      return kKindNoPlayer();
    case PortalGroupKind::Item:
      return IsLocationPiece(group) ? LocationPieceLabel() : kKindItem();
    case PortalGroupKind::Extra:
      // The wording of an extra follows the companion kind in force, not anything stored in the
      // group.
      switch (CompanionKind()) {
        case 2:
          return kKindVehicle();
        case 1:
          return kKindTrap();
        default:
          return kKindSidekick();
      }
  }
  // Reached only by a kind that has no case above.
  return {};
}

void OpenOverview() {
  PortalMenuState& state = MenuState();
  // A request that meets one of these conditions is dropped, not queued. A closed overview that
  // still waits for its deletion counts as open.
  if (CurrentPortalCheck() != nullptr || OverviewSlot() != nullptr ||
      state.current_menu != nullptr || state.imgui_drawer == nullptr || IsMenuOpen() ||
      ActiveSoftwarePortal() == nullptr) {
    return;
  }
  auto* dialog = new PortalOverviewDialog(state.imgui_drawer, [] {
    // Posted and not done at once, because Close can be called from the dialog's own input and
    // drawing code, which goes on using the object. If the slot has been emptied in the meantime,
    // the delete gets null and does nothing.
    PostToMenuUiDeferred([] { delete std::exchange(OverviewSlot(), nullptr); });
  });
  // Set before the first frame is drawn, since the texts read this flag.
  state.german = IsGerman();
  SetMenuOpen(true);
  SetMenuCloseHandler([dialog] { dialog->Close(); });
  // A snapshot: the list is not collected again while the overview is open and only shrinks
  // through TakeOff.
  dialog->groups = CollectPortalGroups();
  rex::system::SetGuestFramesHeld(true);
  REXLOG_INFO("core", "Portal overview: opened, {} figure(s) on the portal, game paused",
              dialog->groups.size());
  OverviewSlot() = dialog;
}

}  // namespace

PortalOverviewDialog::PortalOverviewDialog(rex::ui::ImGuiDrawer* drawer,
                                           std::function<void()> on_close)
    : FullScreenDialog(drawer, std::move(on_close)) {}

// Whatever ends the overview, the game never stays held.
PortalOverviewDialog::~PortalOverviewDialog() {
  rex::system::SetGuestFramesHeld(false);
}

// The destructor comes only with the posted deletion; releasing the frames here lets the game go
// on without waiting for it.
void PortalOverviewDialog::OnClosing() {
  rex::system::SetGuestFramesHeld(false);
}

// The index must be below groups.size(); it is not checked here. Callers that loop over groups
// have to stop afterwards, as the entries behind it move up by one.
void PortalOverviewDialog::TakeOff(std::size_t index) {
  // A copy, since the entry is erased below while its kind and player are still needed.
  const PortalGroup group = groups[index];
  TakeGroupOff(group);
  const std::string name = PortalGroupName(group.figures);
  REXLOG_INFO("core", "Portal overview: took off {}", name);
  char toast[160];
  std::snprintf(toast, sizeof(toast), kTakenOff(), name.c_str());
  ShowToast(toast);
  groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(index));
  // Keeps the selection on a card: with three cards and the last one taken off, 2 becomes 1. Once
  // the list is empty it stays 0, so users of selected compare it with the size.
  if (selected != 0 && selected >= groups.size()) {
    --selected;
  }
  // Tests whether there is a player, not the number, so player 0 counts. Items, traps, sidekicks
  // and figures without a player leave the overview open for the next choice.
  const bool players_figure = group.kind == PortalGroupKind::Figure && group.player;
  const bool vehicle = group.kind == PortalGroupKind::Extra && CompanionKind() == 2;
  if (players_figure || vehicle) {
    Close();
  }
}

void PortalOverviewDialog::HandleInput() {
  const MenuEvents events = input_.Gather(!ImGuiCompat::IsKeyDown(ImGuiNamedKey_F5));
  // F5 opened the overview, so only a fresh press closes it again.
  const bool f5 = input_.ready() && ImGuiCompat::IsKeyPressed(ImGuiNamedKey_F5, false);
  const std::size_t count = groups.size();
  // Guards the modulo below against a division by zero.
  if (count > 0) {
    // The cards form one row, so up and down act as left and right. The selection wraps: with four
    // cards, left from 0 leads to 3.
    if (events.left || events.up) {
      selected = (selected + count - 1) % count;
    }
    if (events.right || events.down) {
      selected = (selected + 1) % count;
    }
  }
  // Closing goes first, so a frame that brings both events takes nothing off.
  if (events.back || events.y || f5) {
    REXLOG_INFO("core", "Portal overview: closed");
    Close();
  } else if (events.accept && count > 0) {
    TakeOff(selected);
  }
}

void PortalOverviewDialog::Draw(ImGuiIO& io) {
  const float width = io.DisplaySize.x;
  const float height = io.DisplaySize.y;
  ImDrawList* list = BeginWindow(io, "##portal_overview");
  // The panel keeps a margin to the screen's edges and stops growing at a fixed scaled size on
  // large screens.
  const float panel_width = std::min(width - Scaled(80), Scaled(1400));
  const float panel_height = std::min(height - Scaled(60), Scaled(860));
  const float left = (width - panel_width) / 2;
  const float top = (height - panel_height) / 2;
  DrawPanel(list, ImVec2(left, top), ImVec2(left + panel_width, top + panel_height));
  DrawOutlinedText(list, TitleFont(), Scaled(38), ImVec2(left + Scaled(36), top + Scaled(26)),
                   kGoldText, kTitle(), Scaled(2));
  DrawMenuText(list, BodyFont(), Scaled(21), ImVec2(left + Scaled(36), top + Scaled(88)), kBodyText,
               kSubtitle(), panel_width - Scaled(72));
  const std::size_t count = groups.size();
  // After the last card is gone selected is 0 and no longer below count; the pedestal then glows
  // in the colour of element 0.
  const int element = selected < count ? GroupElement(groups[selected]) : 0;
  const float portal_width = std::min(0.55f * panel_width, Scaled(620));
  const float portal_y = top + panel_height - Scaled(150);
  // Raised so that the pedestal's lower edge stays above the hint bar.
  DrawPortalPedestal(list, ImVec2(width / 2, portal_y - 0.075f * portal_width), portal_width,
                     ColoursOfElement(element).glow);
  if (count == 0) {
    const ImVec2 text = TextSize(BodyFont(), Scaled(28), kEmpty());
    DrawMenuText(list, BodyFont(), Scaled(28), ImVec2((width - text.x) / 2, top + Scaled(260)),
                 IM_COL32_WHITE, kEmpty());
  }

  const float gap = Scaled(22);
  float card_width = Scaled(210);
  const float card_height = Scaled(270);
  const float room = panel_width - Scaled(72);
  const float n = static_cast<float>(count);
  // Total width of the cards and the gaps between them. At scale 1 and a panel of 1400, room is
  // 1328: five cards need 5 * 210 + 4 * 22 = 1138 and fit, six need 1370, so each shrinks to (1328
  // - 110) / 6 = 203. The height stays the same.
  float total = n * card_width + (n - 1) * gap;
  if (total > room) {
    card_width = (room - (n - 1) * gap) / std::max(n, 1.0f);
    total = n * card_width + (n - 1) * gap;
  }
  // The cards stand just above the pedestal but never reach up into the subtitle. At scale 1 with
  // a portal 620 wide, a panel 860 high puts them 357 below its top; one 600 high would give 97,
  // so 140 is used.
  const float card_top =
      std::max(portal_y - 0.15f * portal_width - card_height + Scaled(10), top + Scaled(140));
  // TakeOff shortens groups while count keeps the old size, so the loop has to end after it; a
  // further pass could read beyond the list.
  bool taken = false;
  for (std::size_t i = 0; i < count && !taken; ++i) {
    const float card_left = width / 2 - total / 2 + static_cast<float>(i) * (card_width + gap);
    const ImVec2 card_min(card_left, card_top);
    const ImVec2 card_max(card_left + card_width, card_top + card_height);
    if (ImGui::IsMouseHoveringRect(card_min, card_max, false)) {
      // Hovering selects only while the mouse moves; a pointer resting on a card would otherwise
      // undo each move made by pad or keys.
      if (io.MouseDelta.x != 0 || io.MouseDelta.y != 0) {
        selected = i;
      }
      if (ImGui::IsMouseClicked(ImGuiMouseButton_Left, false)) {
        selected = i;
        TakeOff(i);
        taken = true;
        continue;
      }
    }
    const PortalGroup& group = groups[i];
    const ElementColours colours = ColoursOfElement(GroupElement(group));
    const bool is_selected = i == selected;
    list->AddRectFilled(card_min, card_max,
                        is_selected ? colours.selected_card : colours.other_card, Scaled(16));
    list->AddRect(card_min, card_max, is_selected ? kGoldText : 0x32FFFFFF, Scaled(16), 0,
                  is_selected ? Scaled(3) : Scaled(1.5f));
    // The picture is square and shrinks once the card is narrower than 178 at scale 1, which is
    // 150 plus the side margins of 28.
    const float picture = std::min(Scaled(150), card_width - Scaled(28));
    const ImVec2 picture_min(card_left + (card_width - picture) / 2, card_top + Scaled(16));
    // The first figure stands for the whole group; a group without figures passes null.
    DrawFigurePicture(list, picture_min, ImVec2(picture_min.x + picture, picture_min.y + picture),
                      group.figures.empty() ? nullptr : group.figures.front(), Scaled(12));
    DrawMenuText(list, BodyFont(), Scaled(20),
                 ImVec2(card_left + Scaled(12), card_top + Scaled(28) + picture), IM_COL32_WHITE,
                 PortalGroupName(group.figures), card_width - Scaled(24));
    DrawMenuText(list, BodyFont(), Scaled(16),
                 ImVec2(card_left + Scaled(12), card_max.y - Scaled(30)), kBodyText,
                 KindLine(group), card_width - Scaled(24));
  }
  // Left out for the frame of a click, because count is outdated by then and the dialog may just
  // have been closed.
  if (!taken) {
    ImVec2 hint(left + Scaled(36), top + panel_height - Scaled(56));
    if (count > 0) {
      // The first hint returns its width, which puts the second one right behind it; without cards
      // the second starts at the left edge.
      hint.x += DrawButtonHint(list, hint, "A", 0xFF50AF4C, kHintTakeOff(), true, "Enter");
    }
    DrawButtonHint(list, hint, "B", 0xFF2B49E8, kHintClose(), true, "Esc");
  }
  // Reached after a click as well, so each BeginWindow gets its EndWindow.
  EndWindow(list);
}

void ShowPortalOverview() {
  OpenOverview();
}

void CloseOverviewForMenu() {
  PortalOverviewDialog* overview = OverviewSlot();
  // A closed overview stays in the slot until its posted deletion runs; testing closed keeps it
  // from being closed and logged twice.
  if (overview != nullptr && !overview->closed) {
    REXLOG_INFO("core", "Portal overview: closed for the portal menu");
    overview->Close();
  }
}

// Null when there is none; otherwise possibly one that is closed already and waits for its
// deletion.
PortalOverviewDialog* CurrentPortalOverview() {
  return OverviewSlot();
}

void DeleteCurrentPortalOverview() {
  // Deletes at once instead of posting. The slot is empty before the destructor runs, so a
  // deletion posted earlier finds null.
  delete std::exchange(OverviewSlot(), nullptr);
}

}  // namespace brightkins
