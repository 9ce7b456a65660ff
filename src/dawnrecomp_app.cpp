/*
 * Connects the game to the SDK's application class by overriding its startup, dialog, font and
 * shutdown steps. OnConfigurePaths settles the game folder and settings file, which the later
 * steps read from members, so it has to come first. The executable is then checked, OnPreSetup
 * picks flags and the GPU plugin, and OnPostSetup starts the services that need a running runtime.
 * Flag defaults go through SetDefault or SetDefaultIfUnset, which leave the player's own choices
 * in place. Both shutdown and window closing finish pending figure writes.
 */
#include "dawnrecomp_app.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "dev/crash_report.h"
#include "dev/gpu_diagnostics.h"
#include "dev/input_script.h"
#include "game/game_fonts.h"
#include "game/game_text.h"
#include "game/hat_data.h"
#include "game/picture_providers.h"
#include "game/portal_prompt_watch.h"
#include "game/ui_images.h"
#include "game/upgrade_data.h"
#include "hooks/title_hook_registration.h"
#include "hooks/ultrawide_hook.h"
#include "localization/language.h"
#include "localization/settings_pages.h"
#include "pinned_digest.h"
#include "portal/brightkin_catalog.h"
#include "portal/data_folder.h"
#include "portal/file_replace.h"
#include "portal/path_names.h"
#include "portal/shared_figures_dir.h"
#include "portal_rex/achievements/achievement_toast.h"
#include "portal_rex/achievements/achievements_ui.h"
#include "portal_rex/dev_overlays/portal_overlay_dialog.h"
#include "portal_rex/front/portal_rex.h"
#include "portal_rex/launcher_exports/export_steps.h"
#include "portal_rex/launcher_exports/picture_export.h"
#include "portal_rex/menu_input/portal_menu_input.h"
#include "portal_rex/menu_look/menu_language.h"
#include "portal_rex/menu_look/menu_look.h"
#include "portal_rex/player_menu/player_menu.h"
#include "portal_rex/portal_menu/check_dialog.h"
#include "portal_rex/portal_menu/figure_picture_cache.h"
#include "portal_rex/portal_menu/services.h"
#include "portal_rex/providers/portal_menu_providers.h"
#include "portal_rex/settings/settings_schema.h"
#include "portal_rex/settings_menu/menu_values.h"
#include "portal_rex/settings_menu/settings_actions.h"
#include "portal_rex/settings_menu/settings_menu.h"
#include "portal_rex/title_music/title_music.h"
#include "rex/cvar.h"
#include "rex/gpu/graphics_system.h"
#include "rex/logging.h"
#include "rex/ui/message_box.h"
#include "rex/ui/settings_overlay.h"
#include "title.h"
#include "xex_check.h"

REX_DEFINE_FLAG(std::string, gpu_backend, "any", "GPU",
                "Graphics backend: any (D3D12 where available), d3d12 or vulkan (only in builds "
                "with Vulkan compiled in)",
                {.allowed_values = {"any", "d3d12", "vulkan"},
                 .lifecycle = rex::cvar::Lifecycle::kStartOnly});
REX_DEFINE_FLAG(std::string, config_file, "", "Paths",
                "Developer option: read and write this settings file instead of dawnrecomp.toml "
                "next to the executable, so test runs leave the real one alone",
                {.lifecycle = rex::cvar::Lifecycle::kStoredForRestart});
// The range keeps absurd scales (and NaN) from reaching ImGui's sizes.
REX_DEFINE_FLAG(double, ui_scale, 1.0, "UI",
                "Scales the ImGui overlay's font size and widget sizing. Increase for large "
                "screens where the default looks small.",
                {.lifecycle = rex::cvar::Lifecycle::kStoredForRestart,
                 .range = rex::cvar::Range{0.25, 8.0}});

REX_DECLARE_FLAG(std::string, scene_size);
REX_DECLARE_FLAG(std::uint32_t, title_export_pause_ms);

namespace dawnrecomp {
namespace {

constexpr const char* kAppName = "dawnrecomp";
constexpr const char* kGameTitle = "Dawnrise";
constexpr int kFatalExitCode = 2;
constexpr float kBaseFontSize = 18.0f;

// The overlay's text font, in order of preference; the first that exists wins.
constexpr const char* kOverlayFonts[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/TTF/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
};

// The overlay's text font: the first of the candidates that exists; without any,
// ImGui's built-in font stays the default.
void AddOverlayFont(ImFontAtlas* atlas) {
  for (const char* font : kOverlayFonts) {
    if (std::filesystem::exists(font)) {
      // The size is scaled here, so a scale of 2.0 loads the font at 36 pixels. The search ends at
      // the first file that exists, even if it fails to load; the default font then stays as it
      // was.
      ImFont* added =
          atlas->AddFontFromFileTTF(font, kBaseFontSize * DawnrecompApp::OverlayScale());
      if (added != nullptr) {
        ImGui::GetIO().FontDefault = added;
      }
      return;
    }
  }
}

// Presses the key of the SDK's own list of every setting, as the player would.
void OpenSdkSettingsOverlay() {
  brightkins::settings_menu::PressKeyOfBind("bind_settings", "");
}

// A refused value is only logged: startup goes on with whatever the flag held before.
void WarnIfRefused(std::string_view name, std::string_view value) {
  if (!rex::cvar::SetFlagByName(name, value)) {
    REXLOG_WARN("core", "Could not set {} to {}", name, value);
  }
}

// Called from OnPreSetup before the settings schema is requested. Entries set with
// SetDefaultIfUnset also respect a player who deliberately chose the built-in value.
void SetStartupFlagDefaults() {
  DawnrecompApp::SetDefault("guide_button", "true");
  DawnrecompApp::SetDefault("frame_rate_limit", "60");
  DawnrecompApp::SetDefault("guest_vblank_rate", "240");
  DawnrecompApp::SetDefaultIfUnset("present_effect", "cas");
  DawnrecompApp::SetDefaultIfUnset("present_dither", "true");
  DawnrecompApp::SetDefault("portal_menu_games", kGameTitle);
  DawnrecompApp::SetDefault("portal_menu_hidden_categories", "Sidekicks");
  DawnrecompApp::SetDefault("portal_menu_leave_button", "rs");
}

// The .pck ending makes this a package lookup, so the track is a file id in decimal text, not a
// sample name. The export in OnPreSetup and the cache in OnPostSetup both take their sources from
// here and so agree on the track.
std::vector<brightkins::TitleMusicSource> TitleMusicSources() {
  return {{.package = "audio/streaming.pck", .track = "205913188", .volume = 1.0f}};
}

// The GPU plugin for a chosen backend; with "any" the SDK loads it itself.
void LoadGpuPluginForBackend(rex::RuntimeConfig& config) {
  // With "any" the graphics system stays unset here, and one that is already set is never
  // replaced.
  const std::string backend = FLAGS_gpu_backend.Get();
  if (backend != "any" && !config.graphics_system) {
    config.graphics_system = rex::system::LoadGpuPlugin(config.gpu_plugin, backend);
  }
}

// The schema lists the graphics options of the plugin the game would run with.
void LoadGpuPluginForSchema(rex::RuntimeConfig& config) {
  // Does nothing when LoadGpuPluginForBackend has already loaded a plugin for a chosen backend, so
  // the schema then describes that one. The plugin name must be filled in beforehand, or there is
  // nothing to load.
  if (!config.graphics_system && !config.gpu_plugin.empty()) {
    config.graphics_system = rex::system::LoadGpuPlugin(config.gpu_plugin, "any");
  }
}

void SetGpuReadbackDefaults() {
  DawnrecompApp::SetDefaultIfUnset("readback_resolve", "fast");
  DawnrecompApp::SetDefaultIfUnset("readback_resolve_addresses", "0x19bc0000,0x19a80000");
  // This flag is tested by value rather than by source, unlike the two above, and so carries its
  // own warning instead of going through SetDefaultIfUnset.
  if (!rex::cvar::HasNonDefaultValue("execute_unclipped_draw_vs_on_cpu") &&
      !rex::cvar::SetFlagByName("execute_unclipped_draw_vs_on_cpu", "true")) {
    REXLOG_WARN("core", "Could not enable execute_unclipped_draw_vs_on_cpu");
  }
}

// The watch reports on its own thread; every one of these only posts to the
// UI thread. The watch gives players from 0 and reasons 1 or 2; a player the
// menu does not know would turn into one above 3, which it ignores.
PortalMenuServices PortalMenuPromptServices() {
  // A player of -1 becomes 4294967295 in the cast, which is one of those values above 3.
  return {
      .auto_open_portal_menu =
          [](int player) { brightkins::AutoOpenPortalMenu(static_cast<std::uint32_t>(player)); },
      .close_auto_opened_portal_menu = brightkins::CloseAutoOpenedPortalMenu,
      .show_portal_check =
          [](int kind) { brightkins::ShowPortalCheck(static_cast<std::uint32_t>(kind)); },
      .close_portal_check = brightkins::ClosePortalCheck,
      .player_brightkin_tired =
          [](int player) { brightkins::PlayerBrightkinTired(static_cast<std::uint32_t>(player)); },
  };
}

}  // namespace

std::unique_ptr<rex::ReXApp> DawnrecompApp::Create(rex::ui::WindowedAppContext& context) {
  // The recompiled code calls its hooks directly; the simulated title finds them
  // in its registry.
  RegisterTitleHooks();
  return std::make_unique<DawnrecompApp>(context);
}

DawnrecompApp::DawnrecompApp(rex::ui::WindowedAppContext& context)
    : rex::ReXApp(context, kAppName, dawn::title::TitleImageInfo(), ""),
      frame_rate_sampler_(FrameRateSampler::SteadyCounter()) {}

// Goes by the flag's value, not by where it came from: a flag explicitly set to its built-in value
// still counts as default and is overwritten. Use SetDefaultIfUnset where such a choice has to
// survive.
void DawnrecompApp::SetDefault(std::string_view name, std::string_view value) {
  if (!rex::cvar::HasNonDefaultValue(name)) {
    WarnIfRefused(name, value);
  }
}

// Goes by the flag's source, so any value that was set from somewhere is kept, even one equal to
// the built-in default.
void DawnrecompApp::SetDefaultIfUnset(std::string_view name, std::string_view value) {
  if (rex::cvar::GetFlagSource(name) == rex::cvar::Source::kDefault) {
    WarnIfRefused(name, value);
  }
}

// Does not return. _Exit skips destructors and exit handlers, so whatever must reach the disk is
// finished by hand. The figure writes come before the message box, so they do not depend on the
// player dismissing it, and the log is flushed last.
void DawnrecompApp::Fatal(const std::string& message) {
  REXLOG_ERROR("core", "{}", message);
  brightkins::FinishFigureWrites();
  rex::ui::ShowErrorMessageBox("DAWNRecomp", message);
  rex::FlushLogging();
  std::_Exit(kFatalExitCode);
}

std::function<void()> DawnrecompApp::StartGameMainThread() {
  std::function<void()> wait = rex::ReXApp::StartGameMainThread();
  if (!wait) {
    // Without it nothing would ever end the run (the runtime has logged why).
    Fatal("The game could not be started: its main thread cannot be created.");
  }
  // Never empty at this point, since Fatal ends the process.
  return wait;
}

// The fallback of 1.0 covers infinity and NaN. Fonts and style both take their scale from here,
// which keeps text and widgets in proportion.
float DawnrecompApp::OverlayScale() {
  const double scale = FLAGS_ui_scale.Get();
  return std::isfinite(scale) ? static_cast<float>(scale) : 1.0f;
}

void DawnrecompApp::OnConfigurePaths(rex::PathConfig& paths) {
  rex::ui::SetSettingsFileWriter(brightkins::portal::ReplaceFileAtomically);
  brightkins::UseSharedDataFolder(paths.user_data_root, paths.cache_root, kGameTitle,
                                  brightkins::IsSettingsSchemaRequested());
  // A relative default, resolved against the working directory. It is filled in before
  // game_folder_ is copied, so the later steps see the same folder as the SDK.
  if (paths.game_data_root.empty()) {
    paths.game_data_root = "rom";
  }
  game_folder_ = paths.game_data_root;
  const std::string config_file = FLAGS_config_file.Get();
  // Applied after the shared data folder has been set up, so the developer's file has the last
  // word. settings_file_ is copied only after that, and the menus therefore use the same file.
  if (!config_file.empty()) {
    paths.settings_file = brightkins::PathFromUtf8(config_file);
  }
  settings_file_ = paths.settings_file;
}

// Compares default.xex with the pinned digest before the game is set up. A run that only writes
// the settings schema skips this, so it can work without the game's files.
void DawnrecompApp::OnPostInitLogging() {
  if (brightkins::IsSettingsSchemaRequested() || game_folder_.empty()) {
    return;
  }
  const std::filesystem::path xex = game_folder_ / "default.xex";
  REXLOG_INFO("core", "Checking {} against the pinned SHA-256", PathToUtf8(xex));
  const XexCheckResult result = CheckXex(xex, kPinnedXexSha256);
  const std::string message = FormatCheckMessage(xex, result, kPinnedXexSha256);
  // An empty message stands for a match; any other text is shown to the player and ends the
  // process.
  if (!message.empty()) {
    Fatal(message);
  }
  REXLOG_INFO("core", "default.xex verified");
}

void DawnrecompApp::OnPreSetup(rex::RuntimeConfig& config) {
  brightkins::ResolutionFromScreenIfAutomatic();
  EnableGpuCrashDiagnostics();
  // Neither of these two reports a failure.
  if (UltrawideActive() && !rex::cvar::HasNonDefaultValue("present_letterbox")) {
    rex::cvar::SetFlagByName("present_letterbox", "false");
  }
  // Only a chosen scene size raises the tile count, and a count the player changed is left alone.
  if (!FLAGS_scene_size.Get().empty() && !rex::cvar::HasNonDefaultValue("edram_tile_count")) {
    rex::cvar::SetFlagByName("edram_tile_count", "4096");
  }
  // Must come before both plugin loaders, as they pass this name on.
  if (config.gpu_plugin.empty()) {
    config.gpu_plugin = "xenos";
  }
  LoadGpuPluginForBackend(config);
  ApplyLanguageSetting();
  // Only stored here; the input system is created when the SDK calls the factory, with its own
  // decision about devices.
  config.input_system_factory = [](bool no_devices) -> std::unique_ptr<rex::system::IInputSystem> {
    return brightkins::CreateInputSystem(no_devices);
  };
  SetStartupFlagDefaults();
  // The first callback holds config by reference, so it is valid only while OnPreSetup runs. The
  // pages built for the schema get an action that does nothing, because there is no overlay to
  // open yet; OnCreateDialogs builds them again with the real one.
  brightkins::WriteSettingsSchemaIfRequested([&config] { LoadGpuPluginForSchema(config); },
                                             [] { return BuildSettingsPages([] {}); },
                                             settings_file_);
  brightkins::ExportTitleMusicIfRequested(game_folder_, TitleMusicSources());
}

void DawnrecompApp::OnCreateDialogs(rex::ui::ImGuiDrawer* drawer) {
  drawer->SetFontRebuildCheck(brightkins::MenuFontsOutdated);
  brightkins::RegisterPortalMenu(drawer, &app_context(), immediate_drawer());
  brightkins::SetPortalMenuSettingsFile(std::filesystem::path(settings_file_));
  brightkins::RegisterPlayerMenu(drawer, &app_context());
  // Set before the settings menu is registered, because OpenSdkSettingsOverlay works by pressing
  // the key of this bind.
  SetDefault("bind_settings", "F10");
  brightkins::RegisterSettingsMenu(drawer, &app_context(),
                                   BuildSettingsPages(OpenSdkSettingsOverlay), settings_file_);
  brightkins::SetControllerPicture(ControllerPictureLayout());
  brightkins::RegisterPortalOverlay(drawer);
  // The handler asks the window to close rather than ending the process itself, so quitting passes
  // through OnClosing and its figure writes. The window is looked up at the time of the call and
  // may be gone by then.
  brightkins::SetQuitHandler([this] {
    if (window() != nullptr) {
      window()->RequestClose();
    }
  });
}

void DawnrecompApp::OnPostSetup() {
  // A restarted game takes the real portal only once the old one has let go.
  brightkins::WaitForRestartedInstance();
  brightkins::InstallPortal(
      brightkins::SharedFiguresDir(paths().user_data_root, brightkins::portal::SeriesNames()));
  brightkins::SetExportTimings(
      {.pause_step = std::chrono::milliseconds(FLAGS_title_export_pause_ms.Get())});
  // The portal's figures folder (the shared one unless portal_figures_dir names
  // another) is where the user's figures are, whatever folder the export goes to.
  brightkins::StartFigurePictureCache(
      brightkins::PicturesFolder(paths().user_data_root, kGameTitle),
      brightkins::PathFromUtf8(FLAGS_portal_figures_dir.Get()));
  brightkins::StartTitleMusicCache(game_folder_, TitleMusicSources(),
                                   brightkins::PicturesFolder(paths().user_data_root, kGameTitle));
  // From here on the runtime is dereferenced without a check, so this step may only run once setup
  // has created it.
  InstallCrashFilter(runtime()->memory());
  // The manager is passed as a function because it is looked up at each use; AchievementManager
  // returns null while there is no runtime or kernel state.
  brightkins::InitAchievementsUi(imgui_drawer(), immediate_drawer(), &app_context(), runtime(),
                                 [this] { return AchievementManager(); });
  // The frame counter is likewise read at each call, and tasks are handed to the UI thread instead
  // of running on the caller's.
  InstallInputScript(
      input_system(), runtime()->memory(), [this] { return GuestFrameCount(); },
      [this](std::function<void()> task) { app_context().CallInUIThread(std::move(task)); });
  SetFrameStatsProvider([this] { return SampleFrameStats(); });
  StartPortalPromptWatch(runtime()->memory(), PortalMenuPromptServices());
  brightkins::SetPromptOnScreenProvider(PortalPromptOnScreen);
  InstallUiImages(game_folder_ / "uigameimage.str",
                  {.hat_key = HatKey, .figure_picture = brightkins::LoadFigurePicture});
  InstallGameText(game_folder_ / "text");
  InstallHats();
  InstallUpgrades(brightkins::IsGerman);
  brightkins::ApplyGraphicsDefaults();
  brightkins::UseTexturePack(paths().user_data_root, kGameTitle);
  SetGpuReadbackDefaults();
}

// The prompt watch stops first, since its thread posts to the menus that are shut down after it.
// The figure writes are finished last, once the menus can no longer add to them.
void DawnrecompApp::OnShutdown() {
  StopPortalPromptWatch();
  brightkins::StopAchievementsUi();
  brightkins::ShutdownPortalMenu();
  brightkins::ShutdownPlayerMenu();
  brightkins::ShutdownSettingsMenu();
  brightkins::FinishFigureWrites();
}

// The window's close (also the quit and restart actions) ends the process at
// once: the game's last figure writes reach their files first.
void DawnrecompApp::OnClosing(rex::ui::Window& window) {
  brightkins::FinishFigureWrites();
  ReXApp::OnClosing(window);
}

// May run more than once in a session. The overlay font has to be added again for each atlas,
// while the game fonts are kept after the first read.
void DawnrecompApp::OnConfigureFonts(ImFontAtlas* atlas) {
  AddOverlayFont(atlas);
  // The atlas is built again when the menus' scale changes; the files are read once.
  if (!game_fonts_read_) {
    brightkins::SetGameFonts(LoadGameFonts(game_folder_));
    game_fonts_read_ = true;
  }
  // Last: the game fonts' glyphs are painted into the atlas once it is built.
  brightkins::AddPortalMenuFonts(atlas);
}

void DawnrecompApp::OnConfigureStyle(ImGuiStyle& style, rex::ui::Style& /*sdk_style*/) {
  // Replaces the whole palette, so it has to come before the individual colours below or they
  // would be lost.
  ImGui::StyleColorsDark(&style);
  style.WindowRounding = 4.0f;
  style.FrameRounding = 3.0f;
  style.Colors[ImGuiCol_Button] = ImVec4(0.20f, 0.45f, 0.80f, 0.75f);
  style.Colors[ImGuiCol_ButtonHovered] = ImVec4(0.26f, 0.55f, 0.90f, 0.90f);
  style.Colors[ImGuiCol_ButtonActive] = ImVec4(0.16f, 0.38f, 0.70f, 1.00f);
  style.Colors[ImGuiCol_Header] = ImVec4(0.20f, 0.45f, 0.80f, 0.55f);
  style.Colors[ImGuiCol_HeaderHovered] = ImVec4(0.26f, 0.55f, 0.90f, 0.70f);
  style.Colors[ImGuiCol_HeaderActive] = ImVec4(0.16f, 0.38f, 0.70f, 0.85f);
  style.Colors[ImGuiCol_TitleBgActive] = ImVec4(0.16f, 0.38f, 0.70f, 1.00f);
  // Last, so that the roundings set above are scaled too: at a scale of 2.0 they become 8 and 6.
  style.ScaleAllSizes(OverlayScale());
}

// The SDK's request for its overlay toggles the game's own achievements menu instead. The null
// result means there is no dialog for the SDK to own.
std::unique_ptr<rex::ui::ImGuiDialog> DawnrecompApp::CreateAchievementsOverlayDialog() {
  brightkins::ToggleAchievementsMenu();
  return nullptr;
}

std::unique_ptr<rex::ui::AchievementNotificationDialog>
DawnrecompApp::CreateAchievementToastDialog() {
  return brightkins::CreateAchievementToast(imgui_drawer(), immediate_drawer(), runtime());
}

rex::system::AchievementManager* DawnrecompApp::AchievementManager() const {
  rex::Runtime* running = runtime();
  if (running == nullptr || running->kernel_state() == nullptr) {
    return nullptr;
  }
  return running->kernel_state()->achievement_manager();
}

// Gives 0 while there is no graphics system, so callers that poll early need no check of their
// own.
std::uint64_t DawnrecompApp::GuestFrameCount() const {
  const rex::system::IGraphicsSystem* graphics = graphics_system();
  return graphics == nullptr ? 0 : graphics->frame_count();
}

// The sampler is a member because it keeps its state from one call to the next. The result is
// filled by position: milliseconds per frame, frames per second, then the frame count.
rex::ui::FrameStats DawnrecompApp::SampleFrameStats() {
  const FrameRateSampler::Rates rates = frame_rate_sampler_.Sample(GuestFrameCount());
  return {rates.milliseconds_per_frame, rates.frames_per_second, rates.frame_count};
}

}  // namespace dawnrecomp
