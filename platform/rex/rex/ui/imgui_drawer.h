#pragma once

// The ImGui overlay: owns a Dear ImGui context and draws its registered dialogs
// once per frame, on the UI thread.
//
// Dialogs may be added, removed and destroyed while dialogs draw, also a dialog
// removing itself inside its own OnDraw: each frame draws the dialogs that were
// registered when it began, in the order they were added, skipping one that
// was removed (or destroyed) before its turn; a dialog added during a frame
// first draws in the next. A dialog is never destroyed inside its own OnDraw
// (post the deletion with CallInUIThreadDeferred).
//
// Without a window (tests) the drawer runs ImGui alone: 1280x720, 60 frames a
// second, no rendering.

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace rex::ui {

class ImGuiDialog;
class ImmediateDrawer;
class Presenter;
class Window;

// The SDK's look of its own overlays, handed to the style callback.
struct Style {
  float overlay_font_scale = 1.0f;
};

struct ImGuiDrawerCallbacks {
  std::function<void(ImFontAtlas*)> configure_fonts;
  std::function<void(ImGuiStyle&, Style&)> configure_style;
};

class ImGuiDrawer {
 public:
  // Builds the ImGui context: the font atlas (configure_fonts, then ImGui's
  // default font when the atlas is still empty), then the dark style and
  // configure_style. window, presenter and immediate_drawer may be null.
  ImGuiDrawer(Window* window, Presenter* presenter, ImmediateDrawer* immediate_drawer,
              ImGuiDrawerCallbacks callbacks = {});
  ~ImGuiDrawer();
  ImGuiDrawer(const ImGuiDrawer&) = delete;
  ImGuiDrawer& operator=(const ImGuiDrawer&) = delete;

  // (Re)starts drawing a dialog; adding a registered dialog does nothing.
  void AddDialog(ImGuiDialog* dialog);
  // Stops drawing a dialog until it is added again.
  void RemoveDialog(ImGuiDialog* dialog);
  bool HasDialog(const ImGuiDialog* dialog) const;

  // One ImGui frame: input, every dialog's OnDraw, the draw lists. First, when
  // the font check answers true, the font atlas is rebuilt.
  void BuildFrame();
  // Asked before each frame whether the fonts must be built again (the menus
  // changed the size they draw at); answers quickly, since it runs every frame.
  void SetFontRebuildCheck(std::function<bool()> fonts_outdated);
  // Between frames: empties the atlas, runs configure_fonts again and uploads
  // the new font texture. Logs how long it took at debug level.
  void RebuildFonts();
  // Renders the last built frame through the presenter's renderer.
  void RenderFrame();

  ImGuiContext* context() const { return context_; }
  const Style& style() const { return style_; }
  ImmediateDrawer* immediate_drawer() const { return immediate_drawer_; }

 private:
  struct Entry {
    ImGuiDialog* dialog;
    std::uint64_t serial;  // tells a destroyed dialog from a new one at its address
  };
  bool IsRegistered(const Entry& entry) const;
  void AddFonts();

  Window* window_;
  Presenter* presenter_;
  ImmediateDrawer* immediate_drawer_;
  ImGuiContext* context_;
  std::function<void(ImFontAtlas*)> configure_fonts_;
  std::function<bool()> fonts_outdated_;
  Style style_;
  std::vector<Entry> dialogs_;
  std::uint64_t next_serial_ = 1;
  bool frame_built_ = false;
};

// Base of every dialog. The constructor registers the dialog with the drawer,
// the destructor unregisters it.
class ImGuiDialog {
 public:
  explicit ImGuiDialog(ImGuiDrawer* drawer);
  virtual ~ImGuiDialog();
  ImGuiDialog(const ImGuiDialog&) = delete;
  ImGuiDialog& operator=(const ImGuiDialog&) = delete;

  ImGuiDrawer* imgui_drawer() const { return drawer_; }

  // The drawer starts or stops drawing an existing dialog (AddDialog or
  // RemoveDialog called on it after construction).
  virtual void OnShow() {}
  virtual void OnHide() {}
  // Once per frame while registered.
  virtual void OnDraw(ImGuiIO& io) = 0;

 private:
  ImGuiDrawer* drawer_;
};

}  // namespace rex::ui
