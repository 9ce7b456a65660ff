/*
 * Shows a full-screen menu with three columns, player 1, player 2 and not playing, and moves input
 * devices between them. The bind, the controller combination and the settings row lead to
 * OpenPlayerMenu, which creates the one dialog held in the static MenuState. On each draw the
 * dialog fetches the device list, turns pad edges and key presses into device moves, then renders
 * that same list, so a move becomes visible on the next frame. Closing first marks the dialog
 * closed and releases the menu-open state; the deletion is deferred, because closing can happen
 * inside the dialog's own draw call.
 */
#include "portal_rex/player_menu/player_menu.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "portal_rex/menu_input/portal_menu_input.h"
#include "portal_rex/menu_look/menu_look.h"
#include "rex/clock.h"
#include "rex/input/input_types.h"
#include "rex/logging.h"
#include "rex/ui/binds.h"
#include "rex/ui/imgui_compat.h"
#include "rex/ui/imgui_drawer.h"
#include "rex/ui/windowed_app_context.h"

namespace brightkins {
namespace {

using rex::input::DeviceId;

constexpr std::uint32_t kNotPlayingColumn = 2;
// Share of full stick deflection: 0.55 of 32767 means thumb_lx has to reach 18022 either way to
// count as a direction.
constexpr float kStickThreshold = 0.55f;
constexpr float kFadeSeconds = 0.15f;
constexpr ImU32 kWhite = 0xffffffff;

std::int64_t Now() {
  return rex::clock::NowNs();
}

std::uint32_t ColumnOf(const InputDeviceInfo& device) {
  return std::min(device.player, kNotPlayingColumn);
}

// A pad's state in the frame before, kept so that HandleInput reacts to changes and not to held
// input. A pad without an entry starts with nothing held.
struct PadMemory {
  std::uint16_t buttons = 0;
  bool left = false;
  bool right = false;
};

struct Move {
  InputDeviceInfo device;
  int step;
};

class PlayerMenuDialog final : public rex::ui::ImGuiDialog {
 public:
  PlayerMenuDialog(rex::ui::ImGuiDrawer* drawer, std::function<void()> on_close)
      : ImGuiDialog(drawer), on_close_(std::move(on_close)) {}
  // A dialog deleted without Close, as ShutdownPlayerMenu may do, still has to release the
  // menu-open state. After Close this is skipped, because the deletion comes later and another
  // menu could have opened by then.
  ~PlayerMenuDialog() override {
    if (!closed_) {
      SetMenuOpen(false);
    }
  }

  // Takes effect once; later calls return at once, which matters because pads, keyboard, bind and
  // close handler can all ask for it. The callback comes last and only schedules the deletion, so
  // the object outlives this call.
  void Close() {
    if (closed_) {
      return;
    }
    closed_ = true;
    SetMenuOpen(false);
    REXLOG_INFO("core", "Player menu: closed");
    on_close_();
  }

  void OnDraw(ImGuiIO& io) override {
    // The dialog can still be drawn between Close and its deferred deletion; it then takes no
    // input and draws nothing.
    if (closed_) {
      return;
    }
    SetUiScale(io.DisplaySize.y / 1080);
    const std::vector<InputDeviceInfo> devices = ListInputDevices();
    HandleInput(devices);
    if (!closed_) {
      Draw(io, devices);
    }
  }

 private:
  void HandleInput(const std::vector<InputDeviceInfo>& devices);
  void Draw(const ImGuiIO& io, const std::vector<InputDeviceInfo>& devices);

  std::function<void()> on_close_;
  bool closed_ = false;
  bool focus_pending_ = true;
  // Holds input back after opening until HandleInput reports everything released, so the press
  // that opened the menu does not also act in it.
  ReleaseWait release_wait_{ReleaseFrame::kHeldBack};
  std::int64_t opened_at_ = Now();
  std::unordered_map<DeviceId, PadMemory> last_pad_;
};

struct MenuState {
  rex::ui::ImGuiDrawer* drawer = nullptr;
  rex::ui::WindowedAppContext* context = nullptr;
  std::unique_ptr<PlayerMenuDialog> open;
  bool german = false;
};

MenuState& State() {
  static MenuState state;
  return state;
}

const char* Text(const char* en, const char* de) {
  return State().german ? de : en;
}

void MoveDevice(const InputDeviceInfo& device, int step) {
  // Adding 3 keeps the sum from going negative, and the remainder wraps around: column 0 with step
  // -1 gives 2 % 3 = 2, column 2 with step 1 gives 6 % 3 = 0.
  const std::uint32_t column = (ColumnOf(device) + static_cast<std::uint32_t>(step + 3)) % 3;
  std::uint32_t player = column;
  if (column == kNotPlayingColumn) {
    // A device whose automatic number is 3 or more keeps that number, so the comparison below sees
    // its automatic place and clears the choice. With automatic player 0 the value is 2 and is
    // stored as an explicit choice.
    player = device.automatic_player >= 3 ? device.automatic_player : kNotPlayingColumn;
  }
  SetDevicePlayer(device.id, player == device.automatic_player
                                 ? std::nullopt
                                 : std::optional<std::uint32_t>(player));
  REXLOG_INFO("core", "Player menu: {} plays as player {}",
              device.keyboard ? std::string("keyboard") : device.name, player + 1);
}

void OpenPlayerMenu() {
  MenuState& state = State();
  if (state.open || state.drawer == nullptr || IsMenuOpen()) {
    return;
  }
  rex::ui::WindowedAppContext* context = state.context;
  state.open = std::make_unique<PlayerMenuDialog>(state.drawer, [context] {
    const auto remove = [] { State().open.reset(); };
    if (context != nullptr) {
      // Deferred because this callback is a member of the dialog it removes: an immediate reset
      // would destroy both while Close is still running.
      context->CallInUIThreadDeferred(remove);
    }
  });
  state.german = IsGerman();
  SetMenuOpen(true);
  PlayerMenuDialog* dialog = state.open.get();
  SetMenuCloseHandler([dialog] { dialog->Close(); });
  REXLOG_INFO("core", "Player menu: opened");
}

bool KeyPressed(ImGuiNamedKey key) {
  // Without key repeat, so a held arrow moves the device by one column only.
  return ImGuiCompat::IsKeyPressed(key, false);
}

// Works in a fixed order: pads are read and remembered, the release wait may end the frame's
// handling, the keyboard is added, then moves, reset and close are applied. A reset therefore
// overrides moves of the same frame, and a move made together with the closing press still counts.
void PlayerMenuDialog::HandleInput(const std::vector<InputDeviceInfo>& devices) {
  bool all_idle = true;
  bool close = false;
  bool reset = false;
  std::vector<Move> moves;
  for (const InputDeviceInfo& device : devices) {
    if (!device.controller) {
      continue;
    }
    const std::optional<rex::input::Gamepad> pad = ReadDeviceState(device.id);
    if (!pad) {
      continue;
    }
    all_idle = all_idle && PadIsReleased(*pad);
    PadMemory& memory = last_pad_[device.id];
    // Bits that are down now and were up before: 0110 now after 0010 leaves 0100.
    const std::uint16_t pressed = pad->buttons & ~memory.buttons;
    const float x = static_cast<float>(pad->thumb_lx) / 32767;
    // Stick and d-pad merge into one direction, so switching from one to the other without a
    // release makes no second step.
    const bool left = x < -kStickThreshold || (pad->buttons & rex::input::kButtonDpadLeft) != 0;
    const bool right = x > kStickThreshold || (pad->buttons & rex::input::kButtonDpadRight) != 0;
    const bool close_now =
        (pressed & (rex::input::kButtonA | rex::input::kButtonB | rex::input::kButtonStart)) != 0 ||
        (IsComboHeld(kPlayerMenu, pad->buttons) && !IsComboHeld(kPlayerMenu, memory.buttons));
    const bool y_now = (pressed & rex::input::kButtonY) != 0;
    const PadMemory before = memory;
    memory = {pad->buttons, left, right};
    // The memory above is updated even while waiting, so a button held during the wait does not
    // look newly pressed afterwards.
    if (release_wait_.waiting()) {
      continue;
    }
    const bool left_edge = left && !before.left;
    const bool right_edge = right && !before.right;
    if (left_edge || right_edge || close_now || y_now) {
      SetKeyLabelsShown(device.keyboard, false);
    }
    if (left_edge) {
      moves.push_back({device, -1});
    }
    if (right_edge) {
      moves.push_back({device, 1});
    }
    close = close || close_now;
    reset = reset || y_now;
  }
  // Every pad that could be read has to be idle and F9 up, since F9 can be the key that opened the
  // menu.
  if (!release_wait_.TakesInput(all_idle && !ImGuiCompat::IsKeyDown(ImGuiNamedKey_F9))) {
    return;
  }
  for (const InputDeviceInfo& device : devices) {
    if (!device.keyboard) {
      continue;
    }
    if (KeyPressed(ImGuiNamedKey_LeftArrow)) {
      moves.push_back({device, -1});
    }
    if (KeyPressed(ImGuiNamedKey_RightArrow)) {
      moves.push_back({device, 1});
    }
  }
  close = close || KeyPressed(ImGuiNamedKey_Enter) || KeyPressed(ImGuiNamedKey_Escape) ||
          KeyPressed(ImGuiNamedKey_F9);
  reset = reset || KeyPressed(ImGuiNamedKey_R);
  for (const Move& move : moves) {
    MoveDevice(move.device, move.step);
  }
  if (reset) {
    for (const InputDeviceInfo& device : devices) {
      SetDevicePlayer(device.id, std::nullopt);
    }
    REXLOG_INFO("core", "Player menu: every controller back in connection order");
  }
  if (close) {
    Close();
  }
}

void DrawKeyboardIcon(ImDrawList* list, ImVec2 c, float u) {
  const ImVec2 min(c.x - 0.5f * u, c.y - 0.28f * u);
  list->AddRectFilled(min, ImVec2(c.x + 0.5f * u, c.y + 0.28f * u), 0xfff5e6e1, 0.1f * u);
  for (int j = 0; j < 3; ++j) {
    for (int k = 0; k < 6; ++k) {
      const ImVec2 key(min.x + 0.08f * u + 0.145f * u * static_cast<float>(k),
                       min.y + 0.08f * u + 0.15f * u * static_cast<float>(j));
      list->AddRectFilled(key, ImVec2(key.x + 0.11f * u, key.y + 0.1f * u), 0xc8321814, 0.02f * u);
    }
  }
}

void DrawControllerIcon(ImDrawList* list, ImVec2 c, float u) {
  const float g = 0.55f * u;
  constexpr ImU32 kBody = 0xfff5e6e1;
  list->AddRectFilled(ImVec2(c.x - 0.36f * u, c.y - 0.5f * g),
                      ImVec2(c.x + 0.36f * u, c.y + 0.18f * g), kBody, 0.3f * g);
  list->AddCircleFilled(ImVec2(c.x - 0.32f * u, c.y + 0.12f * g), 0.36f * g, kBody);
  list->AddCircleFilled(ImVec2(c.x + 0.32f * u, c.y + 0.12f * g), 0.36f * g, kBody);
  list->AddCircleFilled(ImVec2(c.x - 0.22f * u, c.y - 0.1f * g), 0.15f * g, 0xdc321814);
  list->AddCircleFilled(ImVec2(c.x + 0.1f * u, c.y + 0.16f * g), 0.13f * g, 0xdc321814);
  const ImVec2 face(c.x + 0.26f * u, c.y - 0.12f * g);
  const float d = 0.13f * g;
  const float r = 0.55f * 0.13f * g;
  // Face buttons in the order top, left, right, bottom. ImU32 has red in its lowest byte, so
  // 0xff28b4e6 is yellow; the hints for Y and A use the same colours.
  list->AddCircleFilled(ImVec2(face.x, face.y - d), r, 0xff28b4e6);
  list->AddCircleFilled(ImVec2(face.x - d, face.y), r, 0xffde862e);
  list->AddCircleFilled(ImVec2(face.x + d, face.y), r, 0xff2b49e8);
  list->AddCircleFilled(ImVec2(face.x, face.y + d), r, 0xff50af4c);
}

void DrawCard(ImDrawList* list, const InputDeviceInfo& device, ImVec2 min, ImVec2 max) {
  const float s = Scaled(1);
  FillGradientRect(list, min, max, 0xff783e34, 0xff4c221c, 14 * s, 0);
  // A gold frame marks a player chosen by hand, a faint one the automatic place.
  if (device.explicit_choice) {
    list->AddRect(min, max, kGoldText, 14 * s, 0, 2.5f * s);
  } else {
    list->AddRect(min, max, 0x32ffffff, 14 * s, 0, 1.5f * s);
  }
  const ImVec2 icon((min.x + max.x) / 2, min.y + 44 * s);
  if (device.keyboard) {
    DrawKeyboardIcon(list, icon, 92 * s);
  } else {
    DrawControllerIcon(list, icon, 92 * s);
  }
  const std::string name = device.keyboard       ? Text("Keyboard", "Tastatur")
                           : device.name.empty() ? std::string("Controller")
                                                 : device.name;
  const float wrap = (max.x - min.x) - 20 * s;
  const float width = TextSize(BodyFont(), 18 * s, name, wrap).x;
  const float x = width < wrap ? (min.x + max.x - width) / 2 : min.x + 10 * s;
  list->PushClipRect(min, max, true);
  DrawMenuText(list, BodyFont(), 18 * s, ImVec2(x, min.y + 84 * s), kWhite, name, wrap);
  list->PopClipRect();
  DrawMenuText(list, BodyFont(), 26 * s, ImVec2(min.x + 8 * s, min.y + 30 * s), 0x6effffff, "<");
  DrawMenuText(list, BodyFont(), 26 * s, ImVec2(max.x - 22 * s, min.y + 30 * s), 0x6effffff, ">");
}

void DrawColumn(ImDrawList* list, std::uint32_t column, ImVec2 min, ImVec2 max,
                const std::vector<InputDeviceInfo>& devices) {
  const float s = Scaled(1);
  const bool not_playing = column == kNotPlayingColumn;
  list->AddRectFilled(min, max, not_playing ? 0x08ffffff : 0x0effffff, 18 * s);
  list->AddRectFilled(min, ImVec2(max.x, min.y + 56 * s),
                      not_playing ? 0xff704e46 : PlayerColor(column), 18 * s,
                      ImDrawFlags_RoundCornersTop);
  char header[64];
  if (not_playing) {
    std::snprintf(header, sizeof(header), "%s", Text("Not playing", "Spielt nicht mit"));
  } else {
    std::snprintf(header, sizeof(header), Text("Player %u", "Spieler %u"), column + 1);
  }
  const float header_width = TextSize(BodyFont(), 26 * s, header).x;
  DrawMenuText(list, BodyFont(), 26 * s, ImVec2((min.x + max.x - header_width) / 2, min.y + 12 * s),
               kWhite, header);
  float y = min.y + 56 * s + 16 * s;
  bool any = false;
  for (const InputDeviceInfo& device : devices) {
    if (ColumnOf(device) != column) {
      continue;
    }
    // Set before the height check, so a column whose cards do not fit is not labelled as empty.
    any = true;
    if (y > max.y - 140 * s) {
      continue;
    }
    DrawCard(list, device, ImVec2(min.x + 14 * s, y), ImVec2(max.x - 14 * s, y + 132 * s));
    y += 132 * s + 12 * s;
  }
  if (!any) {
    const char* none = Text("No controller", "Kein Controller");
    const float width = TextSize(BodyFont(), 19 * s, none).x;
    DrawMenuText(list, BodyFont(), 19 * s,
                 ImVec2((min.x + max.x - width) / 2, min.y + 56 * s + 28 * s), 0x8ceed6cd, none);
  }
}

void DrawHints(ImDrawList* list, float x, float y) {
  x += DrawButtonHint(list, ImVec2(x, y), "< / >", 0xff78564e,
                      Text("Change player", "Spieler wechseln"), false, "");
  x += DrawButtonHint(list, ImVec2(x, y), "Y", 0xff28b4e6,
                      Text("Connection order", "Verbindungsreihenfolge"), true, "R");
  DrawButtonHint(list, ImVec2(x, y), "A", 0xff50af4c, Text("Done", "Fertig"), true, "Enter");
}

void PlayerMenuDialog::Draw(const ImGuiIO& io, const std::vector<InputDeviceInfo>& devices) {
  const ImVec2 d = io.DisplaySize;
  const float s = Scaled(1);
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(d);
  if (focus_pending_) {
    ImGui::SetNextWindowFocus();
    focus_pending_ = false;
  }
  ImGui::Begin("##player_menu", nullptr, kMenuWindowFlags);
  ImDrawList* list = ImGui::GetWindowDrawList();
  // Taken before the first shape, so that the fade at the end covers everything drawn in between.
  const int first_vertex = list->VtxBuffer.Size;
  list->AddRectFilled(ImVec2(0, 0), d, 0x781e0a06);
  const float w = std::min(1500 * s, 0.84f * d.x);
  const float x0 = (d.x - w) / 2;
  const float x1 = (d.x + w) / 2;
  const float y0 = 0.14f * d.y;
  const float y1 = 0.86f * d.y;
  DrawPanel(list, ImVec2(x0, y0), ImVec2(x1, y1));
  DrawOutlinedText(list, TitleFont(), 46 * s, ImVec2(x0 + 38 * s, y0 + 20 * s), kGoldText,
                   Text("PLAYERS", "SPIELER"), 2.5f * s);
  DrawMenuText(list, BodyFont(), 21 * s, ImVec2(x0 + 40 * s, y0 + 84 * s), kBodyText,
               Text("Each controller picks its player with left / right.",
                    "Jeder Controller wählt mit links / rechts seinen Spieler."));
  const float left = x0 + 38 * s;
  const float top = y0 + 130 * s;
  const float bottom = y1 - 86 * s;
  // Three columns share the space left by the margins and two gaps of 18: at 1920 x 1080 the panel
  // runs from 210 to 1710, which leaves 1388 / 3, about 463 each.
  const float cw = (x1 - 38 * s - left - 36 * s) / 3;
  for (std::uint32_t i = 0; i < 3; ++i) {
    const float cx = left + static_cast<float>(i) * (cw + 18 * s);
    DrawColumn(list, i, ImVec2(cx, top), ImVec2(cx + cw, bottom), devices);
  }
  DrawHints(list, x0 + 38 * s, y1 - 54 * s);
  // Elapsed nanoseconds as a share of the fade: 75 ms gives 0.5, and the value passes 1 after 150
  // ms.
  FadeVertices(list, first_vertex,
               static_cast<float>(static_cast<double>(Now() - opened_at_) / 1e9 / kFadeSeconds));
  ImGui::End();
}

}  // namespace

void RegisterPlayerMenu(rex::ui::ImGuiDrawer* drawer, rex::ui::WindowedAppContext* context) {
  MenuState& state = State();
  state.drawer = drawer;
  state.context = context;
  SetComboHandler(kPlayerMenu, [context](DeviceId, std::uint32_t) {
    if (context != nullptr) {
      context->CallInUIThread(OpenPlayerMenu);
    }
  });
  rex::ui::RegisterBind("bind_player_menu", "F9",
                        "Open or close the player menu (which controller plays as which player)",
                        [] {
                          // The pointer stays set until the deferred deletion, so a second press
                          // in that gap ends in Close, which ignores it, and opens nothing.
                          if (State().open) {
                            State().open->Close();
                          } else {
                            OpenPlayerMenu();
                          }
                        });
}

// Deletes at once; the destructor releases the menu-open state if the dialog was not closed
// before. A deferred removal that runs later resets an empty pointer, which does nothing.
void ShutdownPlayerMenu() {
  State().open.reset();
}

Setting PlayerMenuSetting() {
  Setting row;
  row.en = "Open the player menu";
  row.de = "Spieler-Menü öffnen";
  row.help_en =
      "Which controller plays as which player (also with its button combination, F9 on the "
      "keyboard).";
  row.help_de =
      "Welcher Controller welcher Spieler ist (auch mit seiner Tastenkombination, F9 auf der "
      "Tastatur).";
  row.action = OpenPlayerMenu;
  return row;
}

}  // namespace brightkins
