#include "portal_rex/portal_menu/toast.h"

#include <algorithm>
#include <utility>

#include "portal_rex/menu_look/menu_look.h"
#include "portal_rex/portal_menu/menu_state.h"
#include "rex/ui/imgui_compat.h"

#include <imgui_internal.h>

namespace brightkins {
namespace {

constexpr float kShownSeconds = 2.4f;
constexpr float kFadeInSeconds = 0.15f;
constexpr float kFadeOutSeconds = 0.4f;
constexpr ImU32 kBoxColour = 0xE63C1610;
constexpr ImU32 kRimColour = 0xFF54C4F4;

constexpr ImGuiWindowFlags kWindowFlags =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBackground |
    ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMouseInputs |
    ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNavInputs |
    ImGuiWindowFlags_NoNavFocus;

std::uint64_t next_serial = 1;

// Deletes the toast only while it is still the current one: a toast made in
// the frame in which the old one ran out must survive the old one's task,
// which also never deletes a toast that was replaced (and deleted) meanwhile.
void DeleteToastOfSerial(std::uint64_t serial) {
  Toast* toast = MenuState().current_toast;
  if (toast != nullptr && toast->serial() == serial) {
    MenuState().current_toast = nullptr;
    delete toast;
  }
}

}  // namespace

Toast::Toast(rex::ui::ImGuiDrawer* drawer, std::string message, std::uint64_t serial)
    : rex::ui::ImGuiDialog(drawer),
      message_(std::move(message)),
      on_done_([serial] { PostToMenuUiDeferred([serial] { DeleteToastOfSerial(serial); }); }),
      created_at_(MenuNowNs()),
      serial_(serial) {}

Toast::~Toast() = default;

float ToastAlpha(float seconds) {
  if (seconds > kShownSeconds) {
    return 0.0f;
  }
  return std::clamp(std::min((kShownSeconds - seconds) / kFadeOutSeconds, seconds / kFadeInSeconds),
                    0.0f, 1.0f);
}

void Toast::OnDraw(ImGuiIO& io) {
  const float seconds = static_cast<float>(MenuNowNs() - created_at_) / 1e9f;
  if (seconds > kShownSeconds) {
    if (on_done_) {
      std::exchange(on_done_, nullptr)();
    }
    return;
  }
  SetUiScale(io.DisplaySize.y / 1080.0f);
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(io.DisplaySize);
  ImGui::Begin("##portal_toast", nullptr, kWindowFlags);
  // The window lives on between toasts, so a menu focused meanwhile would sit
  // above the next toast: it is brought up each frame.
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
  ImDrawList* list = ImGui::GetWindowDrawList();
  const int first_vertex = list->VtxBuffer.Size;
  const float size = Scaled(26);
  const ImVec2 text = TextSize(BodyFont(), size, message_);
  const ImVec2 min((io.DisplaySize.x - text.x) * 0.5f - Scaled(30), Scaled(60));
  const ImVec2 max(min.x + text.x + Scaled(60), min.y + text.y + Scaled(24));
  list->AddRectFilled(min, max, kBoxColour, Scaled(22));
  list->AddRect(min, max, kRimColour, Scaled(22), 0, Scaled(3));
  DrawMenuText(list, BodyFont(), size, ImVec2(min.x + Scaled(30), min.y + Scaled(12)),
               IM_COL32_WHITE, message_);
  FadeVertices(list, first_vertex, ToastAlpha(seconds));
  ImGui::End();
}

void ShowToast(std::string message) {
  PortalMenuState& state = MenuState();
  if (state.imgui_drawer == nullptr || !HasMenuAppContext()) {
    return;
  }
  Toast* previous = std::exchange(state.current_toast,
                                  new Toast(state.imgui_drawer, std::move(message), next_serial++));
  delete previous;
}

void DeleteCurrentToast() {
  delete std::exchange(MenuState().current_toast, nullptr);
}

}  // namespace brightkins
