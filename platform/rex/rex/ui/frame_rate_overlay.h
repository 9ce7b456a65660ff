#pragma once

// The SDK's frame-rate display (bind_debug_overlay flips it): the title's frame
// rate in the top-left corner, from the frame-statistics provider.

#include <cstdint>
#include <functional>

#include "rex/ui/imgui_drawer.h"

namespace rex::ui {

struct FrameStats {
  double milliseconds_per_frame = 0;
  double frames_per_second = 0;
  std::uint64_t frame_count = 0;
};

using FrameStatsProvider = std::function<FrameStats()>;

class FrameRateOverlay final : public ImGuiDialog {
 public:
  // Not drawn until Toggle; provider may be empty (shows zeros).
  FrameRateOverlay(ImGuiDrawer* drawer, FrameStatsProvider provider);
  void SetProvider(FrameStatsProvider provider) { provider_ = std::move(provider); }
  void Toggle();
  bool shown() const;
  void OnDraw(ImGuiIO& io) override;

 private:
  FrameStatsProvider provider_;
};

}  // namespace rex::ui
