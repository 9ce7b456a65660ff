/*
 * Runs one ImGui context for a set of dialogs and draws it through SDL. BuildFrame refreshes
 * outdated fonts, starts an ImGui frame, calls OnDraw on the registered dialogs and closes the
 * frame; RenderFrame then sends the finished lists to the presenter's renderer. Without a window
 * or presenter, frames are still built at a fixed size and pace but not rendered. Dialogs add
 * themselves on construction and remove themselves on destruction, so the drawer must outlive
 * them.
 */
#include "rex/ui/imgui_drawer.h"

#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "rex/clock.h"
#include "rex/logging.h"
#include "rex/ui/imgui_lists_drawer.h"
#include "rex/ui/immediate_drawer.h"
#include "rex/ui/presenter.h"
#include "rex/ui/window.h"

namespace rex::ui {
namespace {

// ImGui keeps one current context per thread; every entry point selects ours.
class ContextScope {
 public:
  explicit ContextScope(ImGuiContext* context) : previous_(ImGui::GetCurrentContext()) {
    ImGui::SetCurrentContext(context);
  }
  ~ContextScope() { ImGui::SetCurrentContext(previous_); }
  ContextScope(const ContextScope&) = delete;
  ContextScope& operator=(const ContextScope&) = delete;

 private:
  ImGuiContext* previous_;
};

}  // namespace

ImGuiDrawer::ImGuiDrawer(Window* window, Presenter* presenter, ImmediateDrawer* immediate_drawer,
                         ImGuiDrawerCallbacks callbacks)
    : window_(window),
      presenter_(presenter),
      immediate_drawer_(immediate_drawer),
      context_(nullptr),
      configure_fonts_(std::move(callbacks.configure_fonts)) {
  // CreateContext makes the new context current when there was none. Restoring the old value first
  // lets the scope below remember the caller's context, not ours.
  ImGuiContext* previous = ImGui::GetCurrentContext();
  context_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(previous);
  ContextScope scope(context_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // window placement is not kept between runs
  io.LogFilename = nullptr;
  AddFonts();
  ImGui::StyleColorsDark();
  if (callbacks.configure_style) {
    callbacks.configure_style(ImGui::GetStyle(), style_);
  }
  if (window_ != nullptr && presenter_ != nullptr) {
    ImGui_ImplSDL2_InitForSDLRenderer(window_->sdl_window());
    ImGui_ImplSDLRenderer_Init(presenter_->renderer());
    // Captures the context pointer rather than the drawer. The destructor clears the observer
    // before that context is destroyed.
    window_->SetEventObserver([context = context_](const SDL_Event& event) {
      ContextScope event_scope(context);
      ImGui_ImplSDL2_ProcessEvent(&event);
    });
  } else {
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    // No backend builds the atlas here, and NewFrame requires a built one; asking for the pixels
    // builds it.
    io.Fonts->GetTexDataAsAlpha8(&pixels, &width, &height);
  }
}

ImGuiDrawer::~ImGuiDrawer() {
  {
    ContextScope scope(context_);
    if (window_ != nullptr && presenter_ != nullptr) {
      window_->SetEventObserver(nullptr);
      // Both backends keep their data in the current context, so they shut down inside the scope
      // and before DestroyContext.
      ImGui_ImplSDLRenderer_Shutdown();
      ImGui_ImplSDL2_Shutdown();
    }
  }
  ImGui::DestroyContext(context_);
}

// Works on the current context, which the caller must have selected. The default font is added
// when the callback is empty or adds none.
void ImGuiDrawer::AddFonts() {
  ImGuiIO& io = ImGui::GetIO();
  if (configure_fonts_) {
    configure_fonts_(io.Fonts);
  }
  if (io.Fonts->Fonts.empty()) {
    io.Fonts->AddFontDefault();
  }
}

void ImGuiDrawer::SetFontRebuildCheck(std::function<bool()> fonts_outdated) {
  fonts_outdated_ = std::move(fonts_outdated);
}

void ImGuiDrawer::RebuildFonts() {
  ContextScope scope(context_);
  const auto started = std::chrono::steady_clock::now();
  ImGuiIO& io = ImGui::GetIO();
  const bool rendered = window_ != nullptr && presenter_ != nullptr;
  if (rendered) {
    // The backend uploads the new atlas at the start of the next frame.
    ImGui_ImplSDLRenderer_DestroyFontsTexture();
  }
  // Clear deletes the fonts, so a default font set earlier would be left dangling.
  io.FontDefault = nullptr;
  io.Fonts->Clear();
  AddFonts();
  if (!rendered) {
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsAlpha8(&pixels, &width, &height);
  }
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
  REXLOG_DEBUG("core", "ImGui: font atlas rebuilt in {:.1f} ms", took.count());
}

void ImGuiDrawer::AddDialog(ImGuiDialog* dialog) {
  if (dialog == nullptr || HasDialog(dialog)) {
    return;
  }
  // Registered before OnShow, so the dialog already counts as shown inside that call. The serial
  // tells this registration from a later one of the same pointer.
  dialogs_.push_back({dialog, next_serial_++});
  dialog->OnShow();
}

void ImGuiDrawer::RemoveDialog(ImGuiDialog* dialog) {
  const auto found = std::find_if(dialogs_.begin(), dialogs_.end(),
                                  [dialog](const Entry& entry) { return entry.dialog == dialog; });
  if (found == dialogs_.end()) {
    return;
  }
  // Erased before OnHide, and the iterator is not used afterwards, so OnHide may change the list.
  dialogs_.erase(found);
  dialog->OnHide();
}

bool ImGuiDrawer::HasDialog(const ImGuiDialog* dialog) const {
  return std::any_of(dialogs_.begin(), dialogs_.end(),
                     [dialog](const Entry& entry) { return entry.dialog == dialog; });
}

// Compares the serial too: a dialog removed and added again during a frame, or a new one at the
// same address, does not match the old entry and waits for the next frame.
bool ImGuiDrawer::IsRegistered(const Entry& entry) const {
  return std::any_of(dialogs_.begin(), dialogs_.end(), [&entry](const Entry& other) {
    return other.dialog == entry.dialog && other.serial == entry.serial;
  });
}

void ImGuiDrawer::BuildFrame() {
  // Has to happen before NewFrame, because ImGui locks the atlas while a frame is open.
  if (fonts_outdated_ && fonts_outdated_()) {
    RebuildFonts();
  }
  ContextScope scope(context_);
  ImGuiIO& io = ImGui::GetIO();
  if (window_ != nullptr && presenter_ != nullptr) {
    // The renderer backend goes first because it creates a missing font texture, which the next
    // call needs.
    ImGui_ImplSDLRenderer_NewFrame();
    // The menus draw text smaller than the atlas holds it; sampled unfiltered
    // (the backend's default), upright strokes fall between two samples.
    SDL_SetTextureScaleMode(static_cast<SDL_Texture*>(io.Fonts->TexID), SDL_ScaleModeLinear);
    ImGui_ImplSDL2_NewFrame();
    // Set after the SDL backend, which writes its own measured DeltaTime.
    if (clock::IsSimulated()) {
      io.DeltaTime = 1.0f / 60.0f;  // one title frame per frame, not the machine's pace
    }
  } else {
    io.DisplaySize = ImVec2(1280, 720);
    io.DeltaTime = 1.0f / 60.0f;
  }
  ImGui::NewFrame();
  // OnDraw may add or remove dialogs, so the loop walks a copy. IsRegistered skips those removed
  // by an earlier dialog in the same frame.
  const std::vector<Entry> frame_dialogs = dialogs_;
  for (const Entry& entry : frame_dialogs) {
    if (IsRegistered(entry)) {
      entry.dialog->OnDraw(io);
    }
  }
  ImGui::Render();
  frame_built_ = true;
}

void ImGuiDrawer::RenderFrame() {
  if (!frame_built_ || window_ == nullptr || presenter_ == nullptr) {
    return;
  }
  ContextScope scope(context_);
  ImDrawData* draw_data = ImGui::GetDrawData();
  if (immediate_drawer_ != nullptr) {
    // Dialogs draw immediate-drawer textures by their own pointer.
    for (int i = 0; i < draw_data->CmdListsCount; ++i) {
      for (ImDrawCmd& command : draw_data->CmdLists[i]->CmdBuffer) {
        // Replaced in place in the draw data, so rendering the same built frame again passes the
        // resolved ids through once more.
        command.TextureId = immediate_drawer_->ResolveTextureId(command.TextureId);
      }
    }
  }
  DrawImGuiLists(presenter_->renderer(), *draw_data);
}

ImGuiDialog::ImGuiDialog(ImGuiDrawer* drawer) : drawer_(drawer) {
  // The derived part does not exist yet, so an OnShow override in a subclass is not reached from
  // here.
  drawer_->AddDialog(this);
}

ImGuiDialog::~ImGuiDialog() {
  // Does nothing if the dialog was already removed. The derived part is gone by now, so a
  // subclass's OnHide override does not run.
  drawer_->RemoveDialog(this);
}

}  // namespace rex::ui
