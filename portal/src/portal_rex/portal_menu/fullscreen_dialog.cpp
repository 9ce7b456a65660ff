#include "portal_rex/portal_menu/fullscreen_dialog.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "portal_rex/menu_input/portal_menu_input.h"
#include "portal_rex/menu_look/menu_look.h"
#include "portal_rex/portal_menu/menu_state.h"
#include "rex/ui/imgui_compat.h"

namespace brightkins {
namespace {

constexpr std::uint8_t kReleasedTrigger = 29;

constexpr std::array<ElementColours, 11> kElementColours{{
    {0xFF3D99CC, 0xF5215470, 0xE1112A39},
    {0xFFDB519E, 0xF5782C56, 0xE13D162C},
    {0xFF3F7FB7, 0xF5234664, 0xE1112333},
    {0xFFEA8C2D, 0xF5814D19, 0xE141270C},
    {0xFF2854F2, 0xF5162E85, 0xE10B1743},
    {0xFF1EA8F9, 0xF5105C89, 0xE1082F45},
    {0xFFB2848C, 0xF562484D, 0xE1312527},
    {0xFF4CBC51, 0xF52A672C, 0xE1153416},
    {0xFFF9D172, 0xF589733F, 0xE1453A20},
    {0xFF7FE5F9, 0xF5467E89, 0xE1234045},
    {0xFF843F54, 0xF548232E, 0xE1251117},
}};

}  // namespace

MenuEvents FullScreenInput::Gather(bool extra_key_up) {
  MenuEvents events;
  bool released = true;
  for (const InputDeviceInfo& device : ListInputDevices()) {
    const std::optional<rex::input::Gamepad> pad = ReadDeviceState(device.id);
    if (!pad) {
      continue;
    }
    MenuEvents pad_events;
    ReadPadEvents(pad_states_[device.id], pad_events, *pad);
    released &= pad->buttons == 0 && pad->left_trigger <= kReleasedTrigger &&
                pad->right_trigger <= kReleasedTrigger;
    events |= pad_events;
  }
  if (!wait_for_release_ && events.Any()) {
    // A controller in use: the hints show its glyphs, not the key names.
    SetKeyLabelsShown(false, false);
  }
  if (wait_for_release_) {
    if (released && extra_key_up) {
      wait_for_release_ = false;
    }
    return {};
  }
  MenuEvents key_events;
  ReadKeyEvents(key_events);
  events |= key_events;
  return events;
}

FullScreenDialog::FullScreenDialog(rex::ui::ImGuiDrawer* drawer, std::function<void()> on_close)
    : rex::ui::ImGuiDialog(drawer), on_close_(std::move(on_close)), opened_at_(MenuNowNs()) {}

FullScreenDialog::~FullScreenDialog() {
  if (!closed) {
    SetMenuOpen(false);
  }
}

void FullScreenDialog::OnDraw(ImGuiIO& io) {
  if (closed) {
    return;
  }
  SetUiScale(io.DisplaySize.y / 1080.0f);
  HandleInput();
  if (!closed) {
    Draw(io);
  }
}

void FullScreenDialog::Close() {
  if (closed) {
    return;
  }
  closed = true;
  OnClosing();
  SetMenuOpen(false);
  if (on_close_) {
    on_close_();
  }
}

ImDrawList* FullScreenDialog::BeginWindow(ImGuiIO& io, const char* name) {
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  if (focus_pending_) {
    ImGui::SetNextWindowFocus();
    focus_pending_ = false;
  }
  ImGui::Begin(name, nullptr, kFullScreenDialogFlags);
  ImDrawList* list = ImGui::GetWindowDrawList();
  first_vertex_ = list->VtxBuffer.Size;
  list->AddRectFilled(ImVec2(0, 0), io.DisplaySize, kDimColour);
  return list;
}

void FullScreenDialog::EndWindow(ImDrawList* list) {
  const float seconds = static_cast<float>(MenuNowNs() - opened_at_) / 1e9f;
  FadeVertices(list, first_vertex_, std::clamp(seconds / 0.15f, 0.0f, 1.0f));
  ImGui::End();
}

ElementColours ColoursOfElement(int element) {
  return kElementColours[element >= 1 && element <= 10 ? element : 0];
}

ImVec2 DrawTag(ImDrawList* list, ImVec2 pos, std::string_view text, ImU32 fill, ImU32 text_colour,
               float font_size) {
  const ImVec2 text_size = TextSize(BodyFont(), Scaled(font_size), text);
  const ImVec2 size(text_size.x + Scaled(14), text_size.y + Scaled(4));
  list->AddRectFilled(pos, ImVec2(pos.x + size.x, pos.y + size.y), fill, Scaled(8));
  DrawMenuText(list, BodyFont(), Scaled(font_size),
               ImVec2(pos.x + Scaled(7), pos.y + (size.y - text_size.y) * 0.5f), text_colour, text);
  return size;
}

}  // namespace brightkins
