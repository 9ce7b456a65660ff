/*
 * Draws a small frame-rate window that takes no input. Whether it is shown is not stored here:
 * Toggle adds it to or removes it from the drawer, and the drawer calls OnDraw while it is
 * registered.
 */
#include "rex/ui/frame_rate_overlay.h"

namespace rex::ui {

FrameRateOverlay::FrameRateOverlay(ImGuiDrawer* drawer, FrameStatsProvider provider)
    : ImGuiDialog(drawer), provider_(std::move(provider)) {
  // The base constructor has already added the dialog, so it is taken out again to start hidden.
  drawer->RemoveDialog(this);
}

void FrameRateOverlay::Toggle() {
  if (shown()) {
    imgui_drawer()->RemoveDialog(this);
  } else {
    imgui_drawer()->AddDialog(this);
  }
}

bool FrameRateOverlay::shown() const {
  return imgui_drawer()->HasDialog(this);
}

void FrameRateOverlay::OnDraw(ImGuiIO& /*io*/) {
  const FrameStats stats = provider_ ? provider_() : FrameStats{};
  ImGui::SetNextWindowPos(ImVec2(8, 8));
  ImGui::SetNextWindowBgAlpha(0.5f);
  constexpr ImGuiWindowFlags kFlags =
      ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
      ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoInputs;
  if (ImGui::Begin("##frame_rate", nullptr, kFlags)) {
    ImGui::SetWindowFontScale(imgui_drawer()->style().overlay_font_scale);
    ImGui::Text("%.1f FPS (%.2f ms)", stats.frames_per_second, stats.milliseconds_per_frame);
  }
  // ImGui needs End after Begin even when Begin returns false.
  ImGui::End();
}

}  // namespace rex::ui
