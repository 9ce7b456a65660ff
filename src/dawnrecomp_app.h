#pragma once

// The application on the SDK frame. It owns almost no state: each slot is a
// fixed sequence of calls into the other modules, and that order is the design.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "frame_rate_sampler.h"
#include "rex/rex_app.h"

namespace dawnrecomp {

class DawnrecompApp final : public rex::ReXApp {
 public:
  static std::unique_ptr<rex::ReXApp> Create(rex::ui::WindowedAppContext& context);

  explicit DawnrecompApp(rex::ui::WindowedAppContext& context);

  // Sets a flag only while it has its default value.
  static void SetDefault(std::string_view name, std::string_view value);
  // Sets a flag only while no source (command line, environment, settings
  // file) gave it, even with its default value.
  static void SetDefaultIfUnset(std::string_view name, std::string_view value);
  // Logs the message, shows it in a message box and ends the process with 2.
  [[noreturn]] static void Fatal(const std::string& message);

  // The overlay scale as ImGui may use it: ui_scale when it is a sane number.
  static float OverlayScale();

 protected:
  void OnPreSetup(rex::RuntimeConfig& config) override;
  void OnPostSetup() override;
  void OnCreateDialogs(rex::ui::ImGuiDrawer* drawer) override;
  void OnShutdown() override;
  void OnClosing(rex::ui::Window& window) override;
  void OnConfigurePaths(rex::PathConfig& paths) override;
  void OnConfigureFonts(ImFontAtlas* atlas) override;
  void OnConfigureStyle(ImGuiStyle& style, rex::ui::Style& sdk_style) override;
  void OnPostInitLogging() override;
  // The game's main thread, or the fatal-error path when it cannot start.
  std::function<void()> StartGameMainThread() override;
  // Every press of the achievements key toggles the program's own list; the
  // SDK is never handed a dialog of its own.
  std::unique_ptr<rex::ui::ImGuiDialog> CreateAchievementsOverlayDialog() override;
  std::unique_ptr<rex::ui::AchievementNotificationDialog> CreateAchievementToastDialog() override;

 private:
  rex::ui::FrameStats SampleFrameStats();
  std::uint64_t GuestFrameCount() const;
  rex::system::AchievementManager* AchievementManager() const;

  std::filesystem::path game_folder_;
  std::filesystem::path settings_file_;
  FrameRateSampler frame_rate_sampler_;
  bool game_fonts_read_ = false;
};

}  // namespace dawnrecomp
