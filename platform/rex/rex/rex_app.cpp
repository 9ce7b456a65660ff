/*
 * Takes an application from its flags to a running title and back down again. The start phases
 * hand results on through members: paths_ feeds the settings file, the log and the runtime, while
 * config_ holds the graphics system until SetupRuntime moves it into runtime_. After that the UI
 * thread runs RunFrame, which fetches the latest guest picture, builds the ImGui frame and paints,
 * while host_thread_ sleeps until the game's main thread ends and then quits the loop. OnDestroy
 * releases it all in dependency order and also copes with a start that stopped partway.
 */
#include "rex/rex_app.h"

#include <cstdio>
#include <system_error>

#include "rex/clock.h"
#include "rex/cvar.h"
#include "rex/gpu/graphics_system.h"
#include "rex/host_os.h"
#include "rex/input/input_system.h"
#include "rex/logging.h"
#include "rex/ui/binds.h"

REX_DEFINE_FLAG(std::string, game_data_root, "", "Paths", "Folder of the game's files");
REX_DEFINE_FLAG(std::string, user_data_root, "", "Paths",
                "Folder of the user's data (empty: the user folder + the application name)");
REX_DEFINE_FLAG(std::string, update_data_root, "", "Paths", "Folder of title updates");
REX_DEFINE_FLAG(std::string, cache_root, "", "Paths",
                "Folder of caches (empty: the user data folder + cache)");
REX_DEFINE_FLAG(std::string, metadata_root, "", "Paths", "Folder of title metadata");
REX_DEFINE_FLAG(std::string, gpu_plugin, "xenos", "GPU", "GPU plugin the runtime loads");

namespace rex {
namespace {

constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 720;
constexpr int kFramesPerUnseenPaint = 60;

// Going through u8string makes the path read the flag's bytes as UTF-8; a plain std::string would
// be taken in the platform's narrow encoding, which on Windows need not be UTF-8.
std::filesystem::path PathFromFlag(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::filesystem::path ExecutableFolder() {
  const std::filesystem::path executable = host::ExecutablePath();
  // An unknown executable path falls back to the working directory, so the settings file still
  // gets a folder.
  return executable.empty() ? std::filesystem::current_path() : executable.parent_path();
}

// Paths left empty (no update data, no metadata) are not listed.
void LogPaths(const PathConfig& paths) {
  const std::pair<const char*, const std::filesystem::path*> listed[] = {
      {"game data", &paths.game_data_root},     {"user data", &paths.user_data_root},
      {"update data", &paths.update_data_root}, {"cache", &paths.cache_root},
      {"metadata", &paths.metadata_root},       {"settings file", &paths.settings_file}};
  for (const auto& [what, path] : listed) {
    if (!path->empty()) {
      REXLOG_INFO("core", "Paths: {} {}", what, path->string());
    }
  }
}

}  // namespace

ReXApp::ReXApp(ui::WindowedAppContext& context, std::string name, PPCImageInfo image_info,
               std::string usage)
    : WindowedApp(context, std::move(name), std::move(usage)), image_info_(image_info) {}

ReXApp::~ReXApp() = default;

// The && chain stops at the first phase that returns false, so a later phase may rely on what the
// earlier ones built.
bool ReXApp::OnInitialize() {
  return SetupEnvironment() && SetupPresentation() && ConstructRuntime() && LaunchModule();
}

bool ReXApp::SetupEnvironment() {
  PathConfig paths;
  paths.game_data_root = PathFromFlag(FLAGS_game_data_root.Get());
  paths.user_data_root = PathFromFlag(FLAGS_user_data_root.Get());
  if (paths.user_data_root.empty()) {
    paths.user_data_root = host::UserDataFolder() / name();
  }
  paths.update_data_root = PathFromFlag(FLAGS_update_data_root.Get());
  paths.cache_root = PathFromFlag(FLAGS_cache_root.Get());
  // Derived from the user root settled above: for an application named "demo" with both flags
  // empty, the cache is <user folder>/demo/cache. This happens before OnConfigurePaths, so an
  // override that moves user_data_root must move cache_root as well.
  if (paths.cache_root.empty()) {
    paths.cache_root = paths.user_data_root / "cache";
  }
  paths.metadata_root = PathFromFlag(FLAGS_metadata_root.Get());
  paths.settings_file = ExecutableFolder() / (name() + ".toml");
  OnConfigurePaths(paths);
  paths_ = paths;

  // Logging does not run yet, so the problems found while loading are kept in the report and
  // written once InitLogging is done. The path flags were read above, so values this load gives
  // them no longer reach paths_; gpu_plugin is read in the next phase and does see them.
  cvar::LoadReport settings_report;
  if (!paths_.settings_file.empty()) {
    settings_report = cvar::LoadConfig(paths_.settings_file);
  }
  InitLogging(paths_.user_data_root / (name() + ".log"));
  OnPostInitLogging();
  for (const std::string& problem : settings_report.problems) {
    REXLOG_ERROR("core", "{}", problem);
  }
  LogPaths(paths_);
  return true;
}

bool ReXApp::SetupPresentation() {
  // The defaults go in before OnPreSetup so that the application can replace them, including the
  // plugin name. If it supplies a graphics system of its own, no plugin is loaded.
  config_.gpu_plugin = FLAGS_gpu_plugin.Get();
  config_.input_system_factory = [](bool no_devices) -> std::unique_ptr<system::IInputSystem> {
    return input::CreateDefaultInputSystem(no_devices);
  };
  OnPreSetup(config_);
  if (!config_.graphics_system) {
    config_.graphics_system = system::LoadGpuPlugin(config_.gpu_plugin, "any");
    if (!config_.graphics_system) {
      REXLOG_ERROR("core", "Start: the GPU plugin '{}' cannot be loaded", config_.gpu_plugin);
      return false;
    }
  }

  window_ =
      ui::Window::Create(app_context(), name() + " " + REX_BUILD_TAG, kWindowWidth, kWindowHeight);
  if (!window_) {
    return false;
  }
  window_->AddListener(this);
  window_->AddInputListener(this);
  presenter_ = ui::Presenter::Create(*window_);
  if (!presenter_) {
    return false;
  }
  // From here each object is built on raw pointers or references to the earlier ones (window,
  // presenter, immediate drawer, ImGui drawer), which is why OnDestroy releases them in the
  // opposite order.
  immediate_drawer_ = std::make_unique<ui::ImmediateDrawer>(presenter_->renderer());
  immediate_drawer_->SetPresenter(presenter_.get());
  imgui_drawer_ = std::make_unique<ui::ImGuiDrawer>(
      window_.get(), presenter_.get(), immediate_drawer_.get(),
      ui::ImGuiDrawerCallbacks{
          [this](ImFontAtlas* atlas) { OnConfigureFonts(atlas); },
          [this](ImGuiStyle& style, ui::Style& sdk_style) { OnConfigureStyle(style, sdk_style); }});
  // Set only after the window, presenter and ImGui drawer exist, because RunFrame uses all three
  // without checking them.
  app_context().SetFrameFunction([this] { RunFrame(); });

  SetupOverlays();
  OnCreateDialogs(imgui_drawer_.get());
  // Every flag and bind exists now; what is still unclaimed names nothing.
  for (const std::string& flag : cvar::ListUnclaimedCommandLineFlags()) {
    REXLOG_WARN("core", "Flags: unknown flag --{}", flag);
  }
  return true;
}

// The bind handlers capture this and use the overlays without a null check, so both overlays are
// created before the binds, and OnDestroy releases the binds before the overlays.
void ReXApp::SetupOverlays() {
  frame_rate_overlay_ =
      std::make_unique<ui::FrameRateOverlay>(imgui_drawer_.get(), frame_stats_provider_);
  settings_overlay_ =
      std::make_unique<ui::SettingsOverlay>(imgui_drawer_.get(), paths_.settings_file);
  ui::RegisterBind("bind_debug_overlay", "F3", "Toggle the frame-rate display",
                   [this] { frame_rate_overlay_->Toggle(); });
  ui::RegisterBind("bind_console", "Backtick", "Toggle the console",
                   [] { REXLOG_INFO("core", "Console: this build has no console"); });
  ui::RegisterBind("bind_settings", "F4", "Toggle settings overlay",
                   [this] { settings_overlay_->Toggle(); });
  ui::RegisterBind("bind_achievements", "F7", "Toggle the achievements overlay",
                   [this] { ToggleAchievementsOverlay(); });
}

// Whether the dialog exists is the toggle's whole state: one press creates it, the next destroys
// it. When the application's slot returns null nothing is held, so the following press asks the
// slot again.
void ReXApp::ToggleAchievementsOverlay() {
  if (achievements_dialog_) {
    achievements_dialog_.reset();
  } else {
    achievements_dialog_ = CreateAchievementsOverlayDialog();
  }
}

bool ReXApp::ConstructRuntime() {
  std::error_code ec;
  // The overload with an error code reports an unreadable path as "not a directory" instead of
  // throwing; an empty path is refused before the file system is asked.
  if (paths_.game_data_root.empty() || !std::filesystem::is_directory(paths_.game_data_root, ec)) {
    REXLOG_ERROR("core", "Start: the game folder {} does not exist",
                 paths_.game_data_root.string());
    return false;
  }
  if (!SetupRuntime(config_)) {
    return false;
  }
  OnPostSetup();
  return true;
}

bool ReXApp::SetupRuntime(RuntimeConfig& config) {
  std::unique_ptr<system::IInputSystem> input;
  if (config.input_system_factory) {
    input = config.input_system_factory(false);
  }
  // A factory set by the application may return another implementation, or null; the cast then
  // gives null and no window is attached.
  if (auto* sdk_input = dynamic_cast<input::InputSystem*>(input.get())) {
    sdk_input->AttachWindow(window_.get());
  }
  runtime_ = std::make_unique<Runtime>(paths_.game_data_root, image_info_);
  // Setup takes ownership of the graphics system, so config_ no longer holds it afterwards. The
  // image is loaded only if Setup succeeded, since loading needs the guest memory that Setup
  // reserves.
  return runtime_->Setup(std::move(config.graphics_system), std::move(input)) &&
         runtime_->LoadXexImage("game:\\default.xex");
}

std::function<void()> ReXApp::StartGameMainThread() {
  if (!runtime_ || !runtime_->LaunchModule()) {
    return {};
  }
  // The closure holds a plain pointer to the runtime. It stays valid because OnDestroy joins the
  // host thread before it resets runtime_.
  return [runtime = runtime_.get()] { runtime->WaitForMainThread(); };
}

system::IInputSystem* ReXApp::input_system() const {
  return runtime_ ? runtime_->input_system() : input_system_.get();
}

// Ownership moves from config_ to the runtime during SetupRuntime, so the answer comes from
// whichever of the two is the current owner.
system::IGraphicsSystem* ReXApp::graphics_system() const {
  return runtime_ ? runtime_->graphics_system() : config_.graphics_system.get();
}

bool ReXApp::LaunchModule() {
  return app_context().CallInUIThread([this] {
    achievement_toast_ = CreateAchievementToastDialog();
    // Routing is set up before the game's main thread starts, so an unlock made right after the
    // launch still reaches the toast.
    if (achievement_toast_ && runtime_ && runtime_->kernel_state()) {
      ui::RouteAchievementNotifications(*runtime_->kernel_state()->achievement_manager(),
                                        *achievement_toast_, app_context());
    }
    std::function<void()> wait_for_main_thread = StartGameMainThread();
    if (wait_for_main_thread) {
      // The wait blocks, so it gets its own thread and the UI thread stays free to run frames.
      host_thread_ = std::thread([this, wait = std::move(wait_for_main_thread)] {
        wait();
        REXLOG_INFO("core", "The game's main thread has ended");
        app_context().QuitFromAnyThread();
      });
    }
  });
}

void ReXApp::RunFrame() {
  window_->ProcessEvents();
  if (const system::IGraphicsSystem* graphics = graphics_system()) {
    const system::GuestPicture picture = graphics->LatestPicture();
    // An empty picture means there is nothing to hand over; the presenter keeps the guest output
    // it was given before.
    if (!picture.rgba.empty()) {
      presenter_->SetGuestOutput(picture.width, picture.height, picture.rgba.data());
    }
  }
  imgui_drawer_->BuildFrame();
  // On simulated time (tests), and where no display shows the window, it is
  // painted once every 60 frames: painting is a frame's largest cost in the
  // software renderer by far (a tenth of a second and more with a menu open),
  // and nothing there looks at the window, while the title waits for every
  // frame, a menu reads its input once a frame (also while it holds the title
  // paused and the clock follows real time) and work posted to the UI thread
  // waits for the frame's end.
  if ((clock::IsSimulatedRun() || !window_->shown()) &&
      ++unpainted_frames_ < kFramesPerUnseenPaint) {
    return;
  }
  // Unseen frames 1 to 59 return above; the 60th raises the counter to 60, fails the comparison
  // and is painted. A shown window on real time does not reach the increment, so it paints every
  // frame and the count starts from 0 when the window is hidden.
  unpainted_frames_ = 0;
  presenter_->Paint([this] { imgui_drawer_->RenderFrame(); });
}

void ReXApp::SetFrameStatsProvider(ui::FrameStatsProvider provider) {
  // Kept as well as passed on: a provider set before the overlay exists is picked up by
  // SetupOverlays, a later one goes straight to the overlay.
  frame_stats_provider_ = provider;
  if (frame_rate_overlay_) {
    frame_rate_overlay_->SetProvider(std::move(provider));
  }
}

void ReXApp::OnClosing(ui::Window& /*window*/) {
  REXLOG_INFO("core", "Window closed: the process ends");
  if (runtime_) {
    runtime_->TerminateTitle();
  }
  // _Exit runs no destructors or atexit handlers and need not flush C streams, so the log and all
  // open output streams are flushed by hand first.
  FlushLogging();
  std::fflush(nullptr);
  std::_Exit(0);
}

void ReXApp::OnKeyDown(ui::KeyEvent& event) {
  ui::ProcessKeyEvent(event);
}

void ReXApp::OnKeyUp(ui::KeyEvent& /*event*/) {}

void ReXApp::OnDestroy() {
  OnShutdown();
  if (runtime_) {
    // A start that failed after the launch leaves the title running.
    runtime_->TerminateTitle();
  }
  // The host thread waits for the game's main thread, so the title must be told to end before this
  // join, or the join could block forever. The runtime goes only afterwards, because that thread
  // still uses it.
  if (host_thread_.joinable()) {
    host_thread_.join();
  }
  runtime_.reset();
  ui::ReleaseBinds();
  achievements_dialog_.reset();
  achievement_toast_.reset();
  settings_overlay_.reset();
  frame_rate_overlay_.reset();
  // The frame function calls into the drawer, presenter and window, so it is cleared before they
  // are released.
  app_context().SetFrameFunction(nullptr);
  imgui_drawer_.reset();
  immediate_drawer_.reset();
  presenter_.reset();
  if (window_) {
    window_->RemoveListener(this);
    window_->RemoveInputListener(this);
  }
  window_.reset();
  input_system_.reset();
  // Still set only when the start ended before SetupRuntime passed the graphics system on.
  config_.graphics_system.reset();
  FlushLogging();
}

}  // namespace rex
