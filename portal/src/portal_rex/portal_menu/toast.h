#pragma once

// The portal toast: one line at the top centre for 2.4 s, fading in over the
// first 0.15 s and out over the last 0.4 s. At most one exists; a new one
// replaces the old at once. UI thread.

#include <cstdint>
#include <functional>
#include <string>

#include "rex/ui/imgui_drawer.h"

namespace brightkins {

class Toast final : public rex::ui::ImGuiDialog {
 public:
  Toast(rex::ui::ImGuiDrawer* drawer, std::string message, std::uint64_t serial);
  ~Toast() override;

  void OnDraw(ImGuiIO& io) override;

  // Tells this toast from a later one made at the same address.
  std::uint64_t serial() const { return serial_; }
  const std::string& message() const { return message_; }

 private:
  std::string message_;
  std::function<void()> on_done_;
  std::int64_t created_at_;
  std::uint64_t serial_;
};

// The toast's opacity t seconds after it was made, 0 to 1 (0 past 2.4 s).
float ToastAlpha(float seconds);

// Needs the drawer and the context of the registration; drops the message
// without them.
void ShowToast(std::string message);
// The shutdown's step: deletes the open toast.
void DeleteCurrentToast();

}  // namespace brightkins
