/*
 * Links the rest of the program to the portal menu: opening and closing it on request, naming
 * figures and portal contents, caching textures and capturing the screen. The requests to open,
 * close, reveal or mark a figure tired do not touch the dialog themselves but post a task to the
 * menu's UI, which works on the shared MenuState. Closing also raises AutoOpenGeneration, so that
 * an auto-open still on its way is outdated. RegisterPortalMenu supplies the drawers and app
 * context these tasks and textures need, and ShutdownPortalMenu takes them away again.
 */
#include "portal_rex/portal_menu/services.h"

#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

#include "portal/data_folder.h"
#include "portal/path_names.h"
#include "portal_rex/front/portal_rex.h"
#include "portal_rex/menu_input/portal_menu_input.h"
#include "portal_rex/portal_menu/auto_open.h"
#include "portal_rex/portal_menu/binds.h"
#include "portal_rex/portal_menu/check_dialog.h"
#include "portal_rex/portal_menu/dialog.h"
#include "portal_rex/portal_menu/figure_cards.h"
#include "portal_rex/portal_menu/figure_kinds.h"
#include "portal_rex/portal_menu/item_worker.h"
#include "portal_rex/portal_menu/menu_state.h"
#include "portal_rex/portal_menu/overview_dialog.h"
#include "portal_rex/portal_menu/toast.h"
#include "portal_rex/providers/portal_menu_providers.h"
#include "rex/logging.h"
#include "rex/ui/immediate_drawer.h"
#include "rex/ui/presenter.h"

namespace brightkins {
namespace {

// 600 milliseconds, in the nanoseconds that MenuNowNs is added to.
constexpr std::int64_t kPortalScreenRevealNs = 600'000'000;

// Owns the textures; callers get raw pointers, which last until the entry is replaced or the cache
// cleared at shutdown.
struct ServiceState {
  std::filesystem::path settings_file;
  std::unordered_map<std::string, std::unique_ptr<rex::ui::ImmediateTexture>> named_textures;
};

// Created at the first call, so it does not depend on the order in which static objects of other
// files are set up.
ServiceState& Services() {
  static ServiceState state;
  return state;
}

// The range check for the callers that pass a player number: one out of range posts nothing. The
// task keeps its own copy of the number.
void PostForPlayer(std::uint32_t player, void (*task)(std::uint32_t)) {
  if (player < kMenuPlayers) {
    PostToMenuUi([player, task] { task(player); });
  }
}

// Marks every figure in the player's slots, so both halves of a split figure are covered if each
// has a slot.
void MarkPlayerTired(std::uint32_t player) {
  PortalMenuState& state = MenuState();
  portal::SoftwarePortal* software = ActiveSoftwarePortal();
  if (software == nullptr) {
    return;
  }
  for (std::int32_t slot : state.player_slots[player]) {
    const portal::BrightkinInfo* figure = FigureInSlot(*software, slot);
    if (figure == nullptr) {
      continue;
    }
    const std::uint32_t key = FigureKey(figure->toy_id, figure->variant);
    // Dropped from back_in_play before it is marked, so that a figure is not listed as both tired
    // and back.
    std::erase_if(state.back_in_play, [key](const BackInPlay& entry) { return entry.key == key; });
    // insert reports true only for a new key, so repeated reports for the same figure are logged
    // once.
    if (state.tired_figures.insert(key).second) {
      REXLOG_INFO("core", "Portal menu: {} is out of health for this level (marked)",
                  FigureMenuName(*figure));
    }
  }
}

// A menu that was not opened automatically stays open.
void CancelAutoOpenedMenu() {
  PortalMenuDialog* menu = MenuState().current_menu;
  if (menu != nullptr && menu->auto_opened) {
    menu->Cancel();
  }
}

bool PlayerHasFigureOnPortal(std::uint32_t player, const portal::SoftwarePortal& software) {
  for (std::int32_t slot : MenuState().player_slots[player]) {
    if (software.IsOccupied(static_cast<unsigned>(slot))) {
      return true;
    }
  }
  return false;
}

// Posts the auto-open as a task of its own, so that it runs after this one.
void AutoOpenForPlayerWithoutFigure() {
  const portal::SoftwarePortal* software = ActiveSoftwarePortal();
  if (software == nullptr) {
    return;
  }
  std::uint32_t player = 0;
  // Stops at the first player without a figure, or at the last player without looking at their
  // slots. With three players of whom the first alone has a figure, player index 1 is chosen.
  while (player < kMenuPlayers - 1 && PlayerHasFigureOnPortal(player, *software)) {
    ++player;
  }
  PostForPlayer(player, AutoOpenTask);
}

void ArmRevealDeadline(std::uint32_t player) {
  PortalMenuDialog* menu = MenuState().current_menu;
  // Ignored when the open menu belongs to another player or is already revealed. A repeated call
  // before that moves the deadline back.
  if (menu != nullptr && menu->player == player && !menu->revealed) {
    menu->reveal_at = MenuNowNs() + kPortalScreenRevealNs;
    menu->reveal_at_set = true;
  }
}

std::string SlotOwnerTag(int slot) {
  const PortalMenuState& state = MenuState();
  // The item slot is tested first, so it is tagged as the item's whatever the player slots hold. A
  // slot nobody owns gets an empty tag.
  if (slot == state.item_slot) {
    return " (item)";
  }
  std::string tag;
  for (int player = 0; player < kMenuPlayers; ++player) {
    const auto& slots = state.player_slots[player];
    if (std::find(slots.begin(), slots.end(), slot) != slots.end()) {
      tag = " (player " + std::to_string(player + 1) + ")";
    }
  }
  return tag;
}

}  // namespace

void RegisterPortalMenu(rex::ui::ImGuiDrawer* drawer, rex::ui::WindowedAppContext* context,
                        rex::ui::ImmediateDrawer* immediate_drawer) {
  MenuState().imgui_drawer = drawer;
  MenuState().immediate_drawer = immediate_drawer;
  SetMenuAppContext(context);
  // Last, so that a handler finds the drawers and the context already set.
  RegisterPortalMenuHandlers();
}

// The order matters: the flag and the missing context keep new work out, then the delays and the
// worker stop, then the dialogs go, and after them the textures they draw with. The drawer
// pointers are cleared last; from then on TextureByName returns null.
void ShutdownPortalMenu() {
  PortalMenuShuttingDown() = true;
  // A late delay or poster now finds no context and an outdated generation.
  SetMenuAppContext(nullptr);
  ++AutoOpenGeneration();
  StopAutoOpenDelays();
  StopItemWorker();
  DeleteCurrentMenu();
  DeleteCurrentPortalCheck();
  DeleteCurrentPortalOverview();
  DeleteCurrentToast();
  Services().named_textures.clear();
  ClearFigureCardTextures();
  MenuState().immediate_drawer = nullptr;
  MenuState().imgui_drawer = nullptr;
}

void SetPortalMenuSettingsFile(std::filesystem::path&& settings_file) {
  Services().settings_file = std::move(settings_file);
}

const std::filesystem::path& PortalMenuSettingsFile() {
  return Services().settings_file;
}

void AutoOpenPortalMenu(std::uint32_t player) {
  PostForPlayer(player, AutoOpenTask);
}

void AutoOpenPortalMenuForCompanion(std::uint32_t player, std::int32_t element) {
  // Recorded before the task is posted, so that the task finds the request in place.
  RecordPortalRequest(PortalRequest{element, true}, "");
  PostForPlayer(player, AutoOpenTask);
}

void AutoOpenPortalMenuForVehicle(std::uint32_t player, int terrain, std::int32_t element) {
  static constexpr const char* kKinds[] = {"", "vehicle:land", "vehicle:sky", "vehicle:sea"};
  // Terrain is used as an index only from 1 to 3: 2 gives "vehicle:sky", while 0 or 4 gives the
  // empty kind.
  RecordPortalRequest(PortalRequest{element, true},
                      terrain >= 1 && terrain <= 3 ? kKinds[terrain] : "");
  PostForPlayer(player, AutoOpenTask);
}

void PlayerBrightkinTired(std::uint32_t player) {
  PostForPlayer(player, MarkPlayerTired);
}

void ClearPortalMenuRequest() {
  // Without a request to end, neither the generation nor an open menu is touched.
  if (!EndPortalRequest()) {
    return;
  }
  // Raised before the cancel is posted: the generation deals with an auto-open still waiting, the
  // task with a menu already on screen.
  ++AutoOpenGeneration();
  PostToMenuUi(CancelAutoOpenedMenu);
}

// Like ClearPortalMenuRequest, but it leaves the recorded request alone and acts whether or not
// there is one.
void CloseAutoOpenedPortalMenu() {
  ++AutoOpenGeneration();
  PostToMenuUi(CancelAutoOpenedMenu);
}

void AutoOpenPortalMenuForPlayerWithoutFigure() {
  PostToMenuUi(AutoOpenForPlayerWithoutFigure);
}

void PortalScreenComing(std::uint32_t player) {
  PostToMenuUi([player] { ArmRevealDeadline(player); });
}

// Loads a named picture at its first use and returns the cached texture afterwards. A failure is
// not cached, so the next call for that name asks the provider again.
rex::ui::ImmediateTexture* TextureByName(const std::string& name) {
  rex::ui::ImmediateDrawer* immediate = MenuState().immediate_drawer;
  if (name.empty() || immediate == nullptr) {
    return nullptr;
  }
  auto& cache = Services().named_textures;
  if (const auto cached = cache.find(name); cached != cache.end()) {
    return cached->second.get();
  }
  // The pixels must hold four bytes each: a 64 by 64 picture needs at least 16384 bytes, and a
  // shorter buffer is refused because CreateTexture would read past its end.
  const std::shared_ptr<const FigureImage> picture = ProvidedNamedImage(name);
  // 64-bit: a crafted picture size must not wrap the byte count.
  if (picture == nullptr || picture->width < 1 || picture->height < 1 ||
      picture->pixels.size() < static_cast<std::uint64_t>(picture->width) * picture->height * 4) {
    return nullptr;
  }
  std::unique_ptr<rex::ui::ImmediateTexture> texture = immediate->CreateTexture(
      picture->width, picture->height, rex::ui::ImmediateTextureFilter::kLinear, false,
      picture->pixels.data());
  if (texture == nullptr) {
    return nullptr;
  }
  // The map may move its entries as it grows, but the texture is held by unique_ptr and stays put,
  // so the returned pointer remains good.
  return cache.emplace(name, std::move(texture)).first->second.get();
}

// Only looks; unlike TextureByName it never loads, so null can simply mean not loaded yet.
rex::ui::ImmediateTexture* CachedTexture(const std::string& name) {
  const auto& cache = Services().named_textures;
  const auto cached = cache.find(name);
  return cached != cache.end() ? cached->second.get() : nullptr;
}

// Takes ownership. A texture already kept under the name is destroyed, so pointers to it handed
// out earlier must no longer be used.
rex::ui::ImmediateTexture* KeepTexture(const std::string& name,
                                       std::unique_ptr<rex::ui::ImmediateTexture> texture) {
  return Services().named_textures.insert_or_assign(name, std::move(texture)).first->second.get();
}

// A name from the provider wins over the figure's own, which is normalised first.
std::string FigureMenuName(const portal::BrightkinInfo& figure) {
  std::optional<std::string> provided = ProvidedFigureName(figure.toy_id, figure.variant);
  return provided ? std::move(*provided) : portal::NormaliseName(figure.name);
}

// Lists the recognised figures in slot order, for example "A (player 1), B (item)". Empty when
// there is no software portal or no figure on it.
std::string DescribePortalContents() {
  portal::SoftwarePortal* software = ActiveSoftwarePortal();
  if (software == nullptr) {
    return {};
  }
  std::string text;
  for (int slot = 0; slot < kMenuSlots; ++slot) {
    const portal::BrightkinInfo* figure = FigureInSlot(*software, slot);
    if (figure == nullptr) {
      continue;
    }
    if (!text.empty()) {
      text += ", ";
    }
    text += FigureMenuName(*figure) + SlotOwnerTag(slot);
  }
  return text;
}

bool CaptureScreenRgba(std::uint32_t& width, std::uint32_t& height,
                       std::vector<std::uint8_t>& rgba) {
  rex::ui::ImmediateDrawer* immediate = MenuState().immediate_drawer;
  if (immediate == nullptr || immediate->presenter() == nullptr) {
    return false;
  }
  rex::ui::RawImage image;
  // The outputs are written only after this test, so a failed capture leaves the caller's values
  // as they were.
  if (!immediate->presenter()->CaptureGuestOutputRgba(image) || image.width == 0 ||
      image.height == 0) {
    return false;
  }
  width = image.width;
  height = image.height;
  rgba.resize(static_cast<std::size_t>(width) * height * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    // Source rows are stride bytes apart, which may be more than width * 4, while the target is
    // packed. Copying the image as one block would slant it whenever the two differ.
    const std::uint8_t* source = image.data.data() + y * image.stride;
    std::uint8_t* target = rgba.data() + static_cast<std::size_t>(y) * width * 4;
    for (std::uint32_t x = 0; x < width; ++x) {
      target[x * 4 + 0] = source[x * 4 + 0];
      target[x * 4 + 1] = source[x * 4 + 1];
      target[x * 4 + 2] = source[x * 4 + 2];
      // Alpha is not taken from the capture but set to opaque.
      target[x * 4 + 3] = 255;
    }
  }
  return true;
}

void PostToast(std::string message) {
  ShowToast(std::move(message));
}

std::filesystem::path PicturesFolder(const std::filesystem::path& game_data_folder,
                                     std::string_view title) {
  // The title is UTF-8 and is converted explicitly, since on Windows a path made from a plain
  // narrow string is read in the local code page.
  return RootFromGameFolder(game_data_folder, portal::SeriesNames()) / "Pictures" /
         PathFromUtf8(title);
}

// Replaces one character by one, so the length stays the same and "\r\n" becomes two spaces. The
// result fits on one line and in one tab-separated field.
std::string SanitizeLine(std::string text) {
  for (char& c : text) {
    if (c == '\t' || c == '\n' || c == '\r') {
      c = ' ';
    }
  }
  return text;
}

}  // namespace brightkins
