// A minimal application on the frame, run as a child process by rex_app_test.
// It prints every slot the frame calls, in order, so the test can check them.
// --test_mode: "main_thread_ends" (a fake game main thread runs a few frames
// and ends), "unlock" (the same, after unlocking two achievements at once,
// with a toast that prints what reaches it), "close_window" (the window is
// closed while the game runs), anything else: no game main thread.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

#include "rex/cvar.h"
#include "rex/rex_app.h"
#include "rex/system/achievement_manager.h"
#include "rex/ui/binds.h"

REX_DEFINE_FLAG(std::string, test_mode, "", "Test", "what the test application does");
REX_DEFINE_FLAG(std::string, test_settings_file, "", "Test", "the settings file to load");

namespace {

void Say(const char* text) {
  std::printf("%s\n", text);
  std::fflush(stdout);
}

// An image range with no code: the test app plays its own fake game.
rex::PPCImageInfo EmptyImage() {
  rex::PPCImageInfo image;
  image.code_base = 0x82010000;
  image.image_base = 0x82000000;
  image.image_size = 0x00100000;
  return image;
}

// Prints each unlock it is handed and its first frame, then hides.
class PrintingToast final : public rex::ui::AchievementNotificationDialog {
 public:
  using AchievementNotificationDialog::AchievementNotificationDialog;
  void Enqueue(const rex::system::AchievementEvent& event) override {
    std::printf("Enqueue %s\n", event.achievement.label.c_str());
    std::fflush(stdout);
  }
  void OnDraw(ImGuiIO& /*io*/) override {
    Say("toast drawn");
    imgui_drawer()->RemoveDialog(this);
  }
};

// The fake game: waits for a few frames to have run, then ends.
void RunFramesAndEnd(rex::ui::WindowedAppContext& context) {
  for (int frame = 0; frame < 3; ++frame) {
    std::promise<void> ran;
    context.CallInUIThreadDeferred([&ran] { ran.set_value(); });
    ran.get_future().wait();
  }
  Say("main thread ended");
}

class TestApp final : public rex::ReXApp {
 public:
  explicit TestApp(rex::ui::WindowedAppContext& context)
      : ReXApp(context, "rextestapp", EmptyImage()) {}

  void OnConfigurePaths(rex::PathConfig& paths) override {
    Say("OnConfigurePaths");
    paths.settings_file = FLAGS_test_settings_file.Get();
  }
  void OnPostInitLogging() override { Say("OnPostInitLogging"); }
  void OnPreSetup(rex::RuntimeConfig& config) override {
    Say(config.input_system_factory ? "OnPreSetup with an input factory" : "OnPreSetup");
  }
  void OnConfigureFonts(ImFontAtlas* /*atlas*/) override { Say("OnConfigureFonts"); }
  void OnConfigureStyle(ImGuiStyle& /*style*/, rex::ui::Style& /*sdk_style*/) override {
    Say("OnConfigureStyle");
  }
  void OnCreateDialogs(rex::ui::ImGuiDrawer* drawer) override {
    Say(drawer != nullptr ? "OnCreateDialogs" : "OnCreateDialogs without a drawer");
    std::printf("bind_settings=%s\n", rex::cvar::GetFlagByName("bind_settings").c_str());
  }
  void OnPostSetup() override { Say(input_system() ? "OnPostSetup with input" : "OnPostSetup"); }
  std::unique_ptr<rex::ui::AchievementNotificationDialog> CreateAchievementToastDialog() override {
    Say("CreateAchievementToastDialog");
    if (FLAGS_test_mode.Get() == "unlock") {
      auto toast = std::make_unique<PrintingToast>(imgui_drawer());
      imgui_drawer()->RemoveDialog(toast.get());
      return toast;
    }
    return nullptr;
  }
  void OnShutdown() override { Say("OnShutdown"); }

 protected:
  std::function<void()> StartGameMainThread() override {
    const std::string mode = FLAGS_test_mode.Get();
    if (mode == "main_thread_ends") {
      return [this] { RunFramesAndEnd(app_context()); };
    }
    if (mode == "unlock") {
      return [this] {
        rex::system::AchievementManager* achievements =
            runtime()->kernel_state()->achievement_manager();
        achievements->LoadAchievements(
            {{{1, "First", "", "", 0, 10}, 0}, {{2, "Second", "", "", 0, 20}, 0}});
        achievements->UnlockAchievement(1);
        achievements->UnlockAchievement(2);
        RunFramesAndEnd(app_context());
      };
    }
    if (mode == "close_window") {
      app_context().CallInUIThreadDeferred([this] { window()->RequestClose(); });
      return [] {
        while (true) {
          std::this_thread::sleep_for(std::chrono::seconds(1));
        }
      };
    }
    return {};
  }
};

}  // namespace

REX_DEFINE_WINDOWED_APP(std::make_unique<TestApp>)
