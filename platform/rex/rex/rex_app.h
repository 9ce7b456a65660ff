#pragma once

// The application frame. The program derives its application from ReXApp and
// overrides the slots below; the frame calls them at fixed points of its four
// phases, run in this order by OnInitialize:
//
// SetupEnvironment: the paths from their flags -> OnConfigurePaths -> the
//   settings file (cvar::LoadConfig) -> logging to the user data root
//   ("<name>.log") -> OnPostInitLogging -> settings-file problems and the paths
//   are logged.
// SetupPresentation: the runtime configuration's defaults (gpu_plugin flag,
//   input-system factory) -> OnPreSetup -> the GPU plugin when the
//   configuration has no graphics system yet (the configured plugin with the
//   backend "any"; failing ends the start) -> the 1280x720 window titled
//   "<name> <build tag>", the presenter, the immediate drawer, the ImGui drawer
//   (OnConfigureFonts, OnConfigureStyle) -> the SDK binds bind_debug_overlay
//   (F3), bind_console (Backtick), bind_settings (F4), bind_achievements (F7)
//   -> OnCreateDialogs.
// ConstructRuntime: the game data root must be a folder -> SetupRuntime (the
//   runtime from the image description and the configuration, with
//   "game:\default.xex" loaded) -> OnPostSetup.
// LaunchModule: posts the launch to the UI thread: CreateAchievementToastDialog
//   (with a runtime, the achievement manager's unlocks are routed to it), then
//   StartGameMainThread; a host thread waits for the game's main thread
//   and ends the message loop when it ends.
//
// A phase that fails ends the start: OnDestroy runs (OnShutdown first) and the
// process exits with 1. After the message loop OnDestroy runs the same way and
// the exit code is 0. Closing the window ends the process at once with exit
// code 0 after flushing the logs; nothing of the application runs after that.
//
// Choices of this platform: the SDK's user folder is $XDG_DATA_HOME (else
// ~/.local/share); the build tag is set by the build (REX_BUILD_TAG); the
// console bind logs that this build has no console; the destroy operation
// waits for the host thread, so the game's main thread has ended before the
// frame releases anything.

#include <imgui.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "rex/app_config.h"
#include "rex/ppc.h"
#include "rex/runtime.h"
#include "rex/ui/achievement_notification_dialog.h"
#include "rex/ui/frame_rate_overlay.h"
#include "rex/ui/imgui_drawer.h"
#include "rex/ui/immediate_drawer.h"
#include "rex/ui/presenter.h"
#include "rex/ui/settings_overlay.h"
#include "rex/ui/window.h"
#include "rex/ui/windowed_app.h"

namespace rex {

class ReXApp : public ui::WindowedApp, public ui::WindowListener, public ui::WindowInputListener {
 public:
  // name: the settings-file name, the default user folder and the window title.
  // image_info: the recompiled image the runtime runs.
  ReXApp(ui::WindowedAppContext& context, std::string name, PPCImageInfo image_info,
         std::string usage = {});
  ~ReXApp() override;

  // The application's slots, in the frame's order.
  virtual void OnPreSetup(RuntimeConfig& /*config*/) {}
  virtual void OnPostSetup() {}
  virtual void OnCreateDialogs(ui::ImGuiDrawer* /*drawer*/) {}
  virtual void OnShutdown() {}
  virtual void OnConfigurePaths(PathConfig& /*paths*/) {}
  virtual void OnConfigureFonts(ImFontAtlas* /*atlas*/) {}
  virtual void OnConfigureStyle(ImGuiStyle& /*style*/, ui::Style& /*sdk_style*/) {}
  virtual void OnPostInitLogging() {}
  // On each press of bind_achievements while the frame holds no such dialog.
  virtual std::unique_ptr<ui::ImGuiDialog> CreateAchievementsOverlayDialog() { return nullptr; }
  // Once, on the UI thread, when the launch is prepared; the frame owns it.
  virtual std::unique_ptr<ui::AchievementNotificationDialog> CreateAchievementToastDialog() {
    return nullptr;
  }

  bool OnInitialize() final;
  void OnDestroy() final;

  const PathConfig& paths() const { return paths_; }
  ui::Window* window() const { return window_.get(); }
  ui::Presenter* presenter() const { return presenter_.get(); }
  ui::ImGuiDrawer* imgui_drawer() const { return imgui_drawer_.get(); }
  ui::ImmediateDrawer* immediate_drawer() const { return immediate_drawer_.get(); }
  // Null before ConstructRuntime.
  Runtime* runtime() const { return runtime_.get(); }
  system::IInputSystem* input_system() const;
  system::IGraphicsSystem* graphics_system() const;
  // Read by the frame-rate display on the UI thread.
  void SetFrameStatsProvider(ui::FrameStatsProvider provider);

 protected:
  bool SetupEnvironment();
  bool SetupPresentation();
  bool ConstructRuntime();
  bool LaunchModule();

  // The runtime seam. SetupRuntime builds the runtime from the configuration
  // (the input system from the factory with no_devices false) and loads the
  // entry executable. StartGameMainThread starts the game's main thread and
  // returns a function that blocks until it has ended (called on the host
  // thread); an empty function means no game: the loop runs until the window
  // closes. Tests replace both to run without a title.
  virtual bool SetupRuntime(RuntimeConfig& config);
  virtual std::function<void()> StartGameMainThread();

  void OnClosing(ui::Window& window) override;
  void OnKeyDown(ui::KeyEvent& event) override;
  void OnKeyUp(ui::KeyEvent& event) override;

 private:
  void SetupOverlays();
  void RunFrame();
  void ToggleAchievementsOverlay();

  PathConfig paths_;
  RuntimeConfig config_;
  std::unique_ptr<ui::Window> window_;
  std::unique_ptr<ui::Presenter> presenter_;
  int unpainted_frames_ = 0;
  std::unique_ptr<ui::ImmediateDrawer> immediate_drawer_;
  std::unique_ptr<ui::ImGuiDrawer> imgui_drawer_;
  std::unique_ptr<ui::FrameRateOverlay> frame_rate_overlay_;
  std::unique_ptr<ui::SettingsOverlay> settings_overlay_;
  std::unique_ptr<ui::ImGuiDialog> achievements_dialog_;
  std::unique_ptr<ui::AchievementNotificationDialog> achievement_toast_;
  std::unique_ptr<system::IInputSystem> input_system_;
  PPCImageInfo image_info_;
  std::unique_ptr<Runtime> runtime_;
  ui::FrameStatsProvider frame_stats_provider_;
  std::thread host_thread_;
};

}  // namespace rex
