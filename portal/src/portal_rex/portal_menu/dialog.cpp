/*
 * Runs the portal menu from opening to closing. OpenMenu creates the one dialog, takes the
 * player's figures off the portal unless the game has an active request, and prepares the pages
 * and the starting selection. OnDraw then drives each frame: it gathers input, decides when a
 * hidden menu appears, and draws. Cancel and the confirm methods only record the outcome and
 * switch to the closing screen. CloseStep later applies that outcome once the portal has stood
 * without the lifted figures long enough, and on_close queues the deletion. Slot ownership lives
 * in the shared MenuState lists, which lifting empties and placing fills again.
 */
#include "portal_rex/portal_menu/dialog.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "portal/figure_file.h"
#include "portal/path_names.h"
#include "portal/portal_bridge.h"
#include "portal_rex/front/portal_rex.h"
#include "portal_rex/menu_input/portal_menu_input.h"
#include "portal_rex/menu_look/menu_language.h"
#include "portal_rex/menu_look/menu_look.h"
#include "portal_rex/portal_menu/actions.h"
#include "portal_rex/portal_menu/figure_kinds.h"
#include "portal_rex/portal_menu/item_worker.h"
#include "portal_rex/portal_menu/overview_dialog.h"
#include "portal_rex/portal_menu/portal_menu_flags.h"
#include "portal_rex/portal_menu/recent_lists.h"
#include "portal_rex/portal_menu/services.h"
#include "portal_rex/portal_menu/toast.h"
#include "portal_rex/providers/portal_menu_providers.h"
#include "rex/logging.h"
#include "rex/ui/imgui_compat.h"

namespace brightkins {
namespace {

using portal::BrightkinInfo;
using portal::CharacterNameOf;
using portal::ElementOf;
using portal::NormaliseName;
using portal::OtherHalf;
using portal::StripHalfSuffix;
using portal::TrapElement;

constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kPlaceAfterNs = 350 * kMs;
constexpr std::int64_t kPromptSettleNs = 700 * kMs;
// One nanosecond short of a second. The comparison in OnDraw is inclusive, so an accept at
// 999,999,999 ns is still dropped and one at 1,000,000,000 ns counts.
constexpr std::int64_t kAcceptGuardNs = 999'999'999;
// A trigger reading up to and including 29 counts as let go, so a trigger that rests slightly
// above zero does not hold up the release wait.
constexpr std::uint8_t kReleasedTrigger = 29;
constexpr std::uint16_t kLeaveFallbackButton = 0x2000;  // B

const BrightkinInfo* InfoOf(const std::optional<portal::FigureDump>& dump) {
  return dump ? portal::FindBrightkinInfo(portal::FigureToyId(*dump), portal::FigureVariant(*dump))
              : nullptr;
}

// The first player whose list holds the slot; a slot nobody lists is player 0's.
std::uint32_t OwnerOfSlot(int slot) {
  for (std::uint32_t player = 0; player < kMenuPlayers; ++player) {
    if (Holds(MenuState().player_slots[player], slot)) {
      return player;
    }
  }
  return 0;
}

// A player's own figure: neither an item nor a companion.
bool IsPlayerFigure(const BrightkinInfo* figure) {
  return (figure == nullptr || figure->category != "Items") && !IsCompanionFigure(figure);
}

// The figure in the slot, or null with the slot forgotten when it is empty.
const BrightkinInfo* ExtraOnPortal(const portal::SoftwarePortal& software, std::int32_t& slot) {
  if (slot >= 0 && software.IsOccupied(static_cast<unsigned>(slot))) {
    return FigureInSlot(software, slot);
  }
  slot = -1;
  return nullptr;
}

std::string FirstWord(std::string_view name) {
  // Without a blank, find gives npos and substr returns the whole name.
  return std::string(name.substr(0, name.find(' ')));
}

std::string LastWord(std::string_view name) {
  const std::size_t blank = name.rfind(' ');
  return std::string(blank == std::string_view::npos ? name : name.substr(blank + 1));
}

// Picks the first selection from three cases. With recent entries, the row index skips the marked
// rows, which come first: with two marked rows, row 2 is the first recent entry. With marked rows
// alone, or no second tab, the defaults stay. Otherwise the menu starts on tab 1, moved to the
// first lifted figure that the pages can locate, so the player begins at the figure just taken
// off.
void ChooseStartRow(PortalMenuDialog& menu) {
  if (!menu.pages.recent.empty()) {
    menu.row = menu.marked_rows.size();
    return;
  }
  if (!menu.marked_rows.empty() || menu.pages.tabs.size() <= 1) {
    return;
  }
  menu.tab = 1;
  for (const LiftedFigure& figure : menu.lifted) {
    if (figure.info == nullptr) {
      continue;
    }
    if (const std::optional<FigureLocation> at = menu.pages.LocateFigure(figure.info)) {
      menu.tab = at->tab;
      menu.category = at->category;
      menu.row = at->position;
      return;
    }
  }
}

// Narrows the companion tab to what the game asked for. A requested kind chooses the category and
// the element then chooses a row inside it; without a kind the element chooses the category
// itself. When nothing matches, the selection set by the caller stays.
void SelectRequestedCompanion(PortalMenuDialog& menu, const MenuTab& tab) {
  const std::string kind = RequestedKind();
  const std::int32_t element = menu.request.element;
  const auto row_element = [&menu](std::size_t row) {
    const MenuRow& menu_row = menu.pages.rows[row];
    const BrightkinInfo& first = *menu_row.figures.front().figure;
    // The row's own element wins, then the first figure's element, then its trap element. Zero
    // means none at each stage.
    if (menu_row.element != 0) {
      return menu_row.element;
    }
    return ElementOf(first) != 0 ? ElementOf(first) : TrapElement(first);
  };
  for (std::size_t category = 0; category < tab.categories.size(); ++category) {
    const std::vector<std::size_t>& rows = tab.categories[category];
    if (!kind.empty()) {
      // The first figure of the category's first row stands for the whole category, so the
      // categories here must not be empty and must not mix kinds.
      const std::optional<FigureBadge> badge =
          LookupFigureBadge(menu.pages.rows[rows.front()].figures.front().figure, nullptr);
      if (!badge || badge->key != kind) {
        continue;
      }
      menu.category = category;
      for (std::size_t position = 0; element != 0 && position < rows.size(); ++position) {
        if (row_element(rows[position]) == element) {
          menu.row = position;
          break;
        }
      }
      return;
    }
    if (element != 0 && tab.elements[category] == element) {
      menu.category = category;
      return;
    }
  }
}

void SetUpOnPortal(PortalMenuDialog& menu, portal::SoftwarePortal& software) {
  PortalMenuState& state = MenuState();
  // The pages have to exist before the steps below, which look up row names, marked rows and
  // figure locations in them.
  menu.pages.RebuildPages(menu.player);
  // With an active request the player's figures stay on the portal for now; ConfirmFiles lifts
  // them only if a choice is confirmed. Cancelling such a menu therefore has nothing to put back.
  if (!menu.request.active) {
    menu.lifted = LiftPlayerFigures(menu.player);
  }
  // Set after the lift because CloseStep measures its waiting time from here.
  menu.opened_at = MenuNowNs();
  for (int slot = 0; slot < kMenuSlots; ++slot) {
    if (!software.IsOccupied(static_cast<unsigned>(slot)) || IsExtraSlot(slot)) {
      continue;
    }
    const BrightkinInfo* figure = FigureInSlot(software, slot);
    const std::uint32_t owner = OwnerOfSlot(slot);
    // Unrecognised figures, items, companions and the player's own figures do not block a row. The
    // last test matters for a request, when the player's own figures are still standing.
    if (figure == nullptr || !IsPlayerFigure(figure) || owner == menu.player) {
      continue;
    }
    const std::string name = RowNameOf(menu.pages, figure);
    if (!name.empty()) {
      // try_emplace keeps the first owner found, so when two slots hold figures of the same row
      // name the lower slot decides.
      menu.taken_by_others.try_emplace(name, owner);
    }
  }
  menu.item_on_portal = ExtraOnPortal(software, state.item_slot);
  menu.companion_on_portal = ExtraOnPortal(software, PlayerCompanionSlot(menu.player));
  menu.marked_rows = MarkedRows(menu.pages, menu.item_on_portal, menu.companion_on_portal);
  ChooseStartRow(menu);
  const int kind = CompanionKind();
  if (menu.request.active && (kind == 1 || kind == 2)) {
    // The companion tab is appended last and selected at once, replacing the start row chosen
    // above. SelectRequestedCompanion then refines the selection from category 0, row 0.
    if (std::optional<MenuTab> companions = menu.pages.CompanionTab(kind, state.german)) {
      menu.pages.tabs.push_back(std::move(*companions));
      menu.tab = menu.pages.tabs.size() - 1;
      menu.category = 0;
      menu.row = 0;
      menu.kept_row = static_cast<std::size_t>(-1);
      SelectRequestedCompanion(menu, menu.pages.tabs.back());
    }
  }
}

}  // namespace

PortalMenuDialog::PortalMenuDialog(rex::ui::ImGuiDrawer* drawer) : rex::ui::ImGuiDialog(drawer) {}

PortalMenuDialog::~PortalMenuDialog() {
  // CloseStep has already reported the menu as closed when the screen is kScreenClosed. This
  // covers a menu deleted before it got that far.
  if (screen != kScreenClosed) {
    SetMenuOpen(false);
  }
}

void PortalMenuDialog::Reveal() {
  if (revealed || screen == kScreenClosing || screen == kScreenClosed) {
    return;
  }
  revealed = true;
  shown_at = MenuNowNs();
  REXLOG_INFO("core", "Portal menu: shown {} ms after the open button",
              (shown_at - opened_at) / kMs);
}

void PortalMenuDialog::Cancel() {
  if (screen != kScreenClosing && screen != kScreenClosed) {
    restore = true;
    screen = kScreenClosing;
  }
}

// Null figures and figures without an obtainable file are left out, and the rest go on together.
// If none remains, ConfirmFiles gets an empty list and the menu stays open.
void PortalMenuDialog::Confirm(std::span<const BrightkinInfo* const> figures,
                               const RecentEntry* recent) {
  std::vector<std::filesystem::path> files;
  std::vector<const BrightkinInfo*> named;
  for (const BrightkinInfo* figure : figures) {
    if (figure == nullptr) {
      continue;
    }
    // A recent entry's files serve only its own figures: a half swapped in
    // the halves builder gets its file as any other figure does.
    std::optional<std::filesystem::path> file;
    if (recent != nullptr) {
      for (std::size_t i = 0; i < recent->figures.size(); ++i) {
        if (recent->figures[i] == figure) {
          // The entry's figures and files are parallel lists, so the same index must name a figure
          // and its file.
          file = recent->files[i];
        }
      }
    }
    if (!file) {
      file = FileOf(*figure);
    }
    if (!file) {
      REXLOG_WARN("core", "Portal menu: could not create a figure file for {}", figure->name);
      continue;
    }
    files.push_back(std::move(*file));
    named.push_back(figure);
  }
  ConfirmFiles(files, named);
}

void PortalMenuDialog::ConfirmFiles(const std::vector<std::filesystem::path>& files,
                                    const std::vector<const BrightkinInfo*>& figures) {
  if (files.empty()) {
    return;
  }
  // All files are checked before anything is recorded. One file in use on a real portal refuses
  // the whole choice and leaves the menu open with its state unchanged.
  for (const std::filesystem::path& file : files) {
    if (IsOnRealPortal(file)) {
      ToastOnRealPortal();
      return;
    }
  }
  RememberRecentChoice(player, files);
  chosen_files = files;
  restore = false;
  // Logged before any lift, as the opening is.
  REXLOG_INFO("core", "Portal menu: player {} places {}", player + 1,
              figures.empty() ? std::string("?") : FigureSetName(figures));
  // A request left the figures standing at opening, so they are lifted now. Resetting opened_at
  // restarts the wait in CloseStep; without it, a menu open for longer than 350 ms would place the
  // new figures directly after the lift.
  if (request.active && lifted.empty()) {
    lifted = LiftPlayerFigures(player);
    opened_at = MenuNowNs();
  }
  screen = kScreenClosing;
}

MenuEvents PortalMenuDialog::GatherEvents() {
  std::vector<rex::input::DeviceId> devices = ControllersOfPlayer(player);
  // The controller that opened the menu is read even if it is no longer listed for the player, so
  // it can still operate the menu.
  if (!keyboard_opened && std::find(devices.begin(), devices.end(), device) == devices.end()) {
    devices.push_back(device);
  }
  MenuEvents events;
  bool released = true;
  for (rex::input::DeviceId id : devices) {
    const std::optional<rex::input::Gamepad> pad = ReadDeviceState(id);
    if (!pad) {
      continue;
    }
    MenuEvents pad_events;
    // Called during the release wait as well, with this pad's own navigation state; only the
    // resulting events are dropped then.
    ReadPadEvents(pad_states[id], pad_events, *pad);
    released &= pad->buttons == 0 && pad->left_trigger <= kReleasedTrigger &&
                pad->right_trigger <= kReleasedTrigger;
    if (!wait_release) {
      if (pad_events.Any()) {
        SetKeyLabelsShown(false, false);
      }
      events |= pad_events;
    }
  }
  // Every readable pad must be idle and both F6 and Enter up before input counts. The frame that
  // ends the wait still returns no events, so input starts on the next one.
  if (wait_release) {
    if (!ImGuiCompat::IsKeyDown(ImGuiNamedKey_F6) && !ImGuiCompat::IsKeyDown(ImGuiNamedKey_Enter) &&
        released) {
      wait_release = false;
    }
    return {};
  }
  if (keyboard_plays) {
    MenuEvents key_events;
    ReadKeyEvents(key_events);
    if (key_events.Any()) {
      SetKeyLabelsShown(true, false);
    }
    events |= key_events;
  }
  return events;
}

// A hidden menu appears at a set time, when the configured delay has passed, or earlier if the
// game's prompt is known to be off the screen. With a delay of 3000 ms the prompt can decide from
// 700 ms on; with 500 ms the delay always comes first. A negative delay counts as zero.
bool PortalMenuDialog::RevealRuleSaysShow() {
  const std::int64_t now = MenuNowNs();
  if (reveal_at_set && now >= reveal_at) {
    return true;
  }
  const std::int64_t elapsed = now - opened_at;
  if (elapsed >= std::max<std::int64_t>(0, FLAGS_portal_menu_open_delay_ms.Get()) * kMs) {
    return true;
  }
  if (elapsed < kPromptSettleNs) {
    return false;
  }
  const std::optional<bool> prompt = PromptOnScreenAnswer();
  // An unknown answer is not taken as an absent prompt: the menu then stays hidden until the delay
  // ends.
  return prompt.has_value() && !*prompt;
}

// Each figure returns to the slot it came from, by its file when it had one and otherwise from the
// data copied before the lift. The slot is listed for the player again only on success, since
// LiftPlayerFigures emptied that list.
void PortalMenuDialog::RestoreLifted() {
  for (const LiftedFigure& figure : lifted) {
    bool placed = false;
    if (figure.file) {
      placed = PlaceFigureFile(figure.slot, *figure.file);
    } else if (figure.data) {
      portal::SoftwarePortal* software = ActiveSoftwarePortal();
      placed = software != nullptr && software->PlaceFigure(static_cast<unsigned>(figure.slot),
                                                            *figure.data, std::nullopt);
    }
    if (placed) {
      MenuState().player_slots[player].push_back(figure.slot);
    }
  }
}

void PortalMenuDialog::PlaceChosenFiles() {
  PortalMenuState& state = MenuState();
  // The lifted slots are tried first, so a new figure tends to take the place of an old one. With
  // slots 2 and 5 lifted, the first file goes to 2 and the second to 5 if both are still free.
  std::vector<std::int32_t> preferred;
  for (const LiftedFigure& figure : lifted) {
    preferred.push_back(figure.slot);
  }
  for (const std::filesystem::path& file : chosen_files) {
    // The player's list grows with each placement and serves as the exclusion list, so two chosen
    // files never share a slot.
    const int slot = FindFreeSlot(player, preferred, state.player_slots[player]);
    if (slot < 0) {
      REXLOG_WARN("core", "Portal menu: no free portal slot for player {}", player + 1);
      return;
    }
    if (!PlaceFigureFile(slot, file)) {
      continue;
    }
    state.player_slots[player].push_back(slot);
    const BrightkinInfo* placed = FigureInSlot(*ActiveSoftwarePortal(), slot);
    if (placed != nullptr) {
      const std::uint32_t key = FigureKey(placed->toy_id, placed->variant);
      // A figure recorded as tired is noted with the time at which it came back into play.
      if (state.tired_figures.contains(key)) {
        state.back_in_play.push_back({key, MenuNowNs()});
      }
    }
  }
}

// Runs after both a cancel and a confirm, because item, companion and leave choices are
// independent of whether the lifted figures return.
void PortalMenuDialog::ApplyExtraChanges() {
  if (item_change) {
    RequestItemChange(player, item_file);
  }
  if (companion_change) {
    // Under a request the companion goes straight into the player's companion slot and the player
    // is recorded as its owner; otherwise the change is passed on as a request.
    if (request.active) {
      SetExtraFigure(PlayerCompanionSlot(player), player, companion_file);
      MenuState().companion_player = static_cast<std::int32_t>(player);
    } else {
      RequestCompanionChange(player, companion_file);
    }
  }
  if (leave) {
    const std::uint16_t mask = ButtonMaskFromName(FLAGS_portal_menu_leave_button.Get());
    // A mask of 0 means the configured name gave no button, and the fallback is pressed instead.
    PressButtonsForPlayer(player, mask != 0 ? mask : kLeaveFallbackButton);
  }
}

// Called every frame while closing, and returns at once until 350 ms have passed since opened_at,
// so the wait never blocks a frame. The screen becomes kScreenClosed before on_close runs, which
// keeps later frames from applying the outcome twice.
void PortalMenuDialog::CloseStep() {
  if (MenuNowNs() - opened_at < kPlaceAfterNs) {
    return;
  }
  if (ActiveSoftwarePortal() != nullptr) {
    if (restore) {
      RestoreLifted();
    } else {
      PlaceChosenFiles();
    }
  }
  ApplyExtraChanges();
  screen = kScreenClosed;
  SetMenuOpen(false);
  if (on_close) {
    on_close();
  }
}

void PortalMenuDialog::OnDraw(ImGuiIO& io) {
  // The scale is relative to a display 1080 pixels high: a height of 2160 gives 2.0 and 720 gives
  // about 0.67.
  SetUiScale(io.DisplaySize.y / 1080.0f);
  TrackMouse(io);
  if (screen == kScreenClosed) {
    return;
  }
  if (screen == kScreenClosing) {
    CloseStep();
    return;
  }
  MenuEvents events = GatherEvents();
  // A menu the game opened by itself ignores accept at first, so a press meant for the game does
  // not choose a figure. The other events still work.
  if (auto_opened && MenuNowNs() - shown_at <= kAcceptGuardNs) {
    events.accept = false;
  }
  if (!revealed) {
    // Back closes the menu even while it is hidden, and the lifted figures return without the menu
    // having been seen.
    if (events.back) {
      Cancel();
      return;
    }
    if (!RevealRuleSaysShow()) {
      return;
    }
    Reveal();
    // Input made while the menu was invisible must not act on the screen that now appears.
    events = {};
  }
  if (!has_portal) {
    screen = kScreenNoPortal;
  }
  DrawFrame(io, events);
}

// Compares with the first position seen, not with the previous frame, so slow movement adds up and
// small jitter does not count. Once set, mouse_moved stays set. Squared distances avoid a square
// root.
void PortalMenuDialog::TrackMouse(const ImGuiIO& io) {
  if (!mouse_seen) {
    last_mouse = io.MousePos;
    mouse_seen = true;
    return;
  }
  if (mouse_moved || !ImGui::IsMousePosValid(&io.MousePos) ||
      !ImGui::IsMousePosValid(&last_mouse)) {
    return;
  }
  const float dx = io.MousePos.x - last_mouse.x;
  const float dy = io.MousePos.y - last_mouse.y;
  mouse_moved = dx * dx + dy * dy > Scaled(12) * Scaled(12);
}

void OpenMenu(rex::input::DeviceId device, std::uint32_t player, bool keyboard_opened,
              bool auto_opened) {
  PortalMenuState& state = MenuState();
  if (state.current_menu != nullptr || state.imgui_drawer == nullptr) {
    return;
  }
  CloseOverviewForMenu();
  auto* menu = new PortalMenuDialog(state.imgui_drawer);
  menu->on_close = [menu] {
    // on_close is called from inside the dialog's own OnDraw, so deleting it there would destroy
    // an object still in use. The deferred step compares the pointer first, because
    // DeleteCurrentMenu may have deleted the menu in the meantime.
    PostToMenuUiDeferred([menu] {
      if (MenuState().current_menu == menu) {
        MenuState().current_menu = nullptr;
        delete menu;
      }
    });
  };
  menu->device = device;
  menu->player = player;
  menu->keyboard_opened = keyboard_opened;
  menu->auto_opened = auto_opened;
  menu->shown_at = menu->opened_at = MenuNowNs();
  state.german = IsGerman();
  SetMenuOpen(true);
  SetMenuCloseHandler([menu] { menu->Cancel(); });
  const std::optional<rex::input::DeviceId> keyboard = KeyboardDevice();
  menu->keyboard_plays = keyboard_opened || (keyboard && PlayerOfDevice(*keyboard) == player);
  SetKeyLabelsShown(keyboard_opened, true);
  portal::SoftwarePortal* software = ActiveSoftwarePortal();
  menu->has_portal = software != nullptr;
  // Must be read before SetUpOnPortal, which decides by the request whether to lift the figures.
  menu->request = CurrentPortalRequest();
  // Logged before the lift, so the title's "figure left" never comes first.
  const char* why = menu->request.active ? " (the game asks for a trap or a vehicle)"
                    : auto_opened        ? " (the game asks for a Brightkin)"
                                         : "";
  REXLOG_INFO("core", "Portal menu: opened for player {}{}", player + 1, why);
  if (software != nullptr) {
    SetUpOnPortal(*menu, *software);
  }
  // Hiding serves only to wait for the game after a lift. A menu the game opened, one without a
  // portal, or one that lifted nothing is shown from the first frame.
  menu->revealed = auto_opened || !menu->has_portal || menu->lifted.empty();
  if (menu->revealed) {
    menu->shown_at = MenuNowNs();
  }
  state.current_menu = menu;
}

// Returns what is needed to undo the lift, in slot order of the player's list, and leaves that
// list empty. Slots that were emptied elsewhere are dropped first, so no entry is made for a
// figure that is gone.
std::vector<LiftedFigure> LiftPlayerFigures(std::uint32_t player) {
  portal::SoftwarePortal* software = ActiveSoftwarePortal();
  if (software == nullptr) {
    return {};
  }
  std::vector<std::int32_t>& slots = MenuState().player_slots[player];
  std::erase_if(slots, [software](std::int32_t slot) {
    return !software->IsOccupied(static_cast<unsigned>(slot));
  });
  // Adoption happens only when player 0 has no occupied slot left, and passes over other players'
  // slots, item and companion slots, and figures that are items or companions.
  if (player == 0 && slots.empty()) {
    for (int slot = 0; slot < kMenuSlots; ++slot) {
      if (software->IsOccupied(static_cast<unsigned>(slot)) && !ListedForPlayers1To3(slot) &&
          !IsExtraSlot(slot) && IsPlayerFigure(FigureInSlot(*software, slot))) {
        slots.push_back(slot);
      }
    }
  }
  std::vector<LiftedFigure> lifted;
  for (std::int32_t slot : slots) {
    LiftedFigure figure;
    figure.slot = slot;
    // File, data and info must be read before ClearPortalSlot empties the slot.
    figure.file = software->GetFigurePath(static_cast<unsigned>(slot));
    figure.data = software->GetFigureData(static_cast<unsigned>(slot));
    figure.info = InfoOf(figure.data);
    lifted.push_back(std::move(figure));
    ClearPortalSlot(slot);
  }
  slots.clear();
  return lifted;
}

// Needs an active software portal, which CloseStep checks before placing. Preferred slots go
// through the same test as the others, so an out-of-range or newly taken one is passed over.
int FindFreeSlot(std::uint32_t player, const std::vector<std::int32_t>& preferred,
                 const std::vector<std::int32_t>& excluded) {
  portal::SoftwarePortal* software = ActiveSoftwarePortal();
  const auto is_free = [&](std::int32_t slot) {
    if (slot < 0 || slot >= kMenuSlots || software->IsOccupied(static_cast<unsigned>(slot)) ||
        Holds(excluded, slot)) {
      return false;
    }
    for (std::uint32_t other = 0; other < kMenuPlayers; ++other) {
      if (other != player && Holds(MenuState().player_slots[other], slot)) {
        return false;
      }
    }
    return true;
  };
  for (std::int32_t slot : preferred) {
    if (is_free(slot)) {
      return slot;
    }
  }
  for (int slot = 0; slot < kMenuSlots; ++slot) {
    if (is_free(slot)) {
      return slot;
    }
  }
  return -1;
}

// Two halves of one figure give its name without the half suffix. Two different halves join the
// first word of the first and the last word of the second: "Red Fox" and "Blue Owl" become "Red
// Owl". If a character name is missing, both figure names are joined by a slash. Sets of another
// size are named after their first figure.
std::string FigureSetName(const std::vector<const BrightkinInfo*>& figures) {
  if (figures.empty()) {
    return {};
  }
  if (figures.size() != 2) {
    return FigureMenuName(*figures[0]);
  }
  const BrightkinInfo& first = *figures[0];
  const BrightkinInfo& second = *figures[1];
  if (OtherHalf(first) == &second) {
    return NormaliseName(StripHalfSuffix(first));
  }
  const std::string_view a = CharacterNameOf(first);
  const std::string_view b = CharacterNameOf(second);
  if (!a.empty() && !b.empty()) {
    return FirstWord(a) + " " + LastWord(b);
  }
  return NormaliseName(StripHalfSuffix(first)) + " / " + NormaliseName(StripHalfSuffix(second));
}

// The results are indices into pages.rows, and only the first matching row counts for each figure.
// A figure also matches as the other half of a row's entry. Null or unlisted figures add nothing,
// so the first index may belong to the companion.
std::vector<std::size_t> MarkedRows(const MenuPages& pages, const BrightkinInfo* item,
                                    const BrightkinInfo* companion) {
  std::vector<std::size_t> marked_rows;
  for (const BrightkinInfo* marked : {item, companion}) {
    if (marked == nullptr) {
      continue;
    }
    const auto holds = [marked](const MenuRow& row) {
      return std::any_of(row.figures.begin(), row.figures.end(), [marked](const RowFigure& f) {
        return f.figure == marked || f.other_half == marked;
      });
    };
    const auto found = std::find_if(pages.rows.begin(), pages.rows.end(), holds);
    if (found != pages.rows.end()) {
      marked_rows.push_back(static_cast<std::size_t>(found - pages.rows.begin()));
    }
  }
  return marked_rows;
}

void DeleteCurrentMenu() {
  // The shared pointer is cleared before the destructor runs, so a deferred deletion still queued
  // by on_close finds no match and does not delete the menu again.
  delete std::exchange(MenuState().current_menu, nullptr);
}

}  // namespace brightkins
