#include "portal_rex/portal_rex.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <memory>
#include <mutex>
#include <vector>

#include "portal/figure_file.h"
#include "portal/xam_portal_protocol.h"
#include "portal_rex/sdl_audio_sink.h"
#include "portal_rex/settings_actions.h"
#include "rex/kernel/xam/non_controller.h"
#include "rex/logging.h"

REX_DEFINE_FLAG(std::string, portal_mode, "software", "Portal",
                "Portal backend: 'software', 'usb' (a real, physical Glimmerstand over USB -- no "
                "driver changes needed), 'hybrid' (the portal menu and a real portal together), "
                "or 'none'",
                {.allowed_values = {"software", "usb", "hybrid", "none"},
                 .lifecycle = rex::cvar::Lifecycle::kImmediate,
                 .range = std::nullopt,
                 .on_change = nullptr});
REX_DEFINE_FLAG(std::string, portal_audio, "auto", "Portal",
                "Portal speaker audio: 'auto' (the real portal's speaker in usb mode, PC speakers "
                "in software mode) or 'off'",
                {.allowed_values = {"auto", "off"},
                 .lifecycle = rex::cvar::Lifecycle::kImmediate,
                 .range = std::nullopt,
                 .on_change = nullptr});
REX_DEFINE_FLAG(double, portal_speaker_volume, 1.0, "Portal",
                "Volume of portal speaker audio played on the PC (software mode), 0.0 to 1.0");
REX_DEFINE_FLAG(bool, portal_test_figure, false, "Portal",
                "Development: put an all-zero figure on the portal (the game reports it as a "
                "problem toy)");
REX_DEFINE_FLAG(std::string, portal_figure, "", "Portal",
                "Path to a raw 1024-byte figure dump to put on the portal (slot 0) at startup. "
                "Changes the game makes to it are saved back to this file.");
REX_DEFINE_FLAG(std::string, portal_figures_dir, "", "Portal",
                "Folder to search for .dump figure files for the in-game figure picker (F6). "
                "Searched recursively; only used by the overlay.");

namespace brightkins {
namespace {

using portal::FigureDump;
using portal::PortalDevice;
using portal::PortalReport;
using portal::SoftwarePortal;

// Readers load these once per use and may go on using an object after it was
// replaced: replaced objects are kept (see Keep), never freed.
std::atomic<PortalDevice*> g_active_device{nullptr};
std::atomic<SoftwarePortal*> g_active_software_portal{nullptr};
// The sink last attached to a software portal; never cleared.
std::atomic<SdlPortalAudioSink*> g_active_speaker_sink{nullptr};
// Set for good once a caller feeds speaker samples itself; the game's own
// speaker packets are then dropped while a software portal is active.
std::atomic<bool> g_direct_audio{false};

// Every portal object ever built, kept reachable for the rest of the process: a
// guest thread may still be inside one that a mode switch replaced.
template <typename T>
T* Keep(std::unique_ptr<T> object) {
  static std::mutex mutex;
  static auto* kept = new std::vector<std::unique_ptr<PortalDevice>>();
  T* raw = object.get();
  std::lock_guard lock(mutex);
  kept->push_back(std::move(object));
  return raw;
}

// The first status report through a new decorator shows an empty portal, the
// next eight every present figure as arriving, later ones pass unchanged: a
// portal that has just appeared looks as if every figure was just put down.
enum class Transition : int { kShowEmpty = 0, kShowArriving = 1, kPassThrough = 2 };
constexpr int kArrivingReports = 8;

void TransitionFilter(PortalReport& report, Transition& state, int& counter) {
  if (report[0] != portal::kStatusLetter || state == Transition::kPassThrough) {
    return;
  }
  if (state == Transition::kShowEmpty) {
    std::fill(report.begin() + 1, report.begin() + 5, 0);
    state = Transition::kShowArriving;
    return;
  }
  for (int byte = 1; byte <= 4; ++byte) {
    for (int field = 0; field < 4; ++field) {
      const int shift = 2 * field;
      if (((report[byte] >> shift) & 3) == static_cast<int>(portal::SlotStatus::kPresent)) {
        report[byte] |= static_cast<std::uint8_t>(3 << shift);
      }
    }
  }
  if (counter++ >= kArrivingReports - 1) {
    state = Transition::kPassThrough;
  }
}

class TransitioningPortal : public PortalDevice {
 public:
  explicit TransitioningPortal(SoftwarePortal* software) : software_(software) {}

  void Write(const PortalReport& command) override { software_->Write(command); }
  PortalReport Read() override {
    PortalReport report = software_->Read();
    TransitionFilter(report, state_, counter_);
    return report;
  }
  void WriteAudio(std::span<const std::int16_t> samples) override {
    software_->WriteAudio(samples);
  }

 private:
  SoftwarePortal* software_;
  // Only the portal handler calls a decorator, under its mutex: no lock here.
  Transition state_ = Transition::kShowEmpty;
  int counter_ = 0;
};

std::string HexBytes(const std::uint8_t* bytes, std::uint64_t count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (i > 0) {
      text += ' ';
    }
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

void SaveBack(int slot, const FigureDump& image, const std::optional<std::filesystem::path>& file) {
  if (!file) {
    return;
  }
  if (portal::SaveFigureFile(*file, image)) {
    REXLOG_INFO("core", "Portal: saved changes back to slot {}'s figure file", slot);
  } else {
    REXLOG_WARN("core", "Portal: could not save changes back to slot {}'s figure file", slot);
  }
}

void LogResearch(const char* operation, int slot, int block, const std::uint8_t* bytes,
                 std::uint64_t count) {
  if (rex::ShouldLog("core", spdlog::level::trace)) {
    REXLOG_TRACE("core", "Portal figure research: software slot {} block {} {} -> {}", slot, block,
                 operation, HexBytes(bytes, count));
  }
}

SoftwarePortal* SetUpSoftwarePortal() {
  auto software = std::make_unique<SoftwarePortal>();
  software->SetWriteCallback(SaveBack);
  software->SetResearchCallback(LogResearch);
  if (SdlPortalAudioSink* sink = SpeakerSinkForSoftwarePortal(
          FLAGS_portal_audio_storage_().Get(), FLAGS_portal_speaker_volume_storage_().Get())) {
    software->SetAudioSink(sink);
    g_active_speaker_sink.exchange(sink);
  }
  return Keep(std::move(software));
}

void PublishSoftwareMode() {
  SoftwarePortal* software = SetUpSoftwarePortal();
  // The software portal first: a reader that sees the new device also finds it.
  g_active_software_portal.exchange(software);
  g_active_device.exchange(Keep(std::make_unique<TransitioningPortal>(software)));
  REXLOG_INFO("core", "Portal: software");
}

void PublishNoPortal() {
  g_active_device.exchange(nullptr);
  g_active_software_portal.exchange(nullptr);
  REXLOG_INFO("core", "Portal: none");
}

// Switches may come from several threads at once (the start-up thread, the
// settings menu, a script setting the flag): one at a time, so the active
// device and the active software portal always belong to the same switch.
// Readers take no lock.
void SwitchPortalMode(std::string_view text) {
  const std::optional<PortalMode> mode = ParsePortalMode(text);
  if (!mode) {
    REXLOG_WARN("core",
                "Unknown portal_mode '{}'; leaving the current portal active (use 'software', "
                "'usb', or 'none')",
                text);
    return;
  }
  static std::mutex switch_mutex;
  std::lock_guard lock(switch_mutex);
  switch (*mode) {
    case PortalMode::kNone:
      PublishNoPortal();
      break;
    case PortalMode::kSoftware:
      PublishSoftwareMode();
      break;
    case PortalMode::kUsb:
    case PortalMode::kHybrid:
      REXLOG_WARN("core",
                  "Portal: portal_mode '{}' needs the USB portal, which this build lacks; "
                  "leaving the current portal active",
                  text);
      break;
  }
}

std::optional<std::filesystem::path> FiguresDir() {
  const std::string dir = FLAGS_portal_figures_dir_storage_().Get();
  if (dir.empty()) {
    return std::nullopt;
  }
  return std::filesystem::path(dir);
}

// The folder with its missing parents; false when it cannot be made.
bool MakeFolder(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  return !error;
}

std::optional<std::filesystem::path> SaveNewFigure(const std::filesystem::path& folder,
                                                   std::string_view name, const FigureDump& image) {
  if (!MakeFolder(folder)) {
    return std::nullopt;
  }
  const std::filesystem::path file = portal::UniqueDumpPath(folder, name);
  if (file.empty() || !portal::SaveFigureFile(file, image)) {
    return std::nullopt;
  }
  return file;
}

void PlaceStartFigure() {
  const std::string figure = FLAGS_portal_figure_storage_().Get();
  if (!figure.empty()) {
    if (!PlaceFigureFile(0, std::filesystem::path(figure))) {
      REXLOG_WARN("core",
                  "Portal: cannot load '{}' (it must be a regular file of exactly {} bytes); "
                  "running with an empty portal",
                  figure, portal::kFigureDumpSize);
    }
  } else if (FLAGS_portal_test_figure_storage_().Get()) {
    ActiveSoftwarePortal()->PlaceFigure(0, FigureDump{}, std::nullopt);
    REXLOG_INFO("core", "Portal: placed an all-zero test figure in slot 0");
  }
}

// The runtime may call from any of the game's threads; one call at a time, so
// the active device sees the calls in order (its decorators keep no lock).
struct PortalHandlerState {
  std::mutex mutex;
  portal::XamPortalProtocol protocol;
};

PortalHandlerState& HandlerState() {
  static PortalHandlerState state;
  return state;
}

class XamPortalHandler : public rex::kernel::xam::NonControllerHandler {
 public:
  std::uint32_t Read(std::uint32_t, std::span<std::uint8_t> buffer, std::uint32_t* count,
                     std::uint16_t* delivered) override {
    return ReadPortalPacket(buffer, count, delivered);
  }
  std::uint32_t Write(std::uint32_t, std::span<const std::uint8_t> packet) override {
    return WritePortalPacket(packet);
  }
};

XamPortalHandler g_xam_portal_handler;

}  // namespace

std::optional<PortalMode> ParsePortalMode(std::string_view text) {
  const auto is_space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && is_space(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && is_space(text.back())) {
    text.remove_suffix(1);
  }
  std::string lower(text);
  for (char& c : lower) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  static constexpr std::pair<std::string_view, PortalMode> kModes[] = {
      {"none", PortalMode::kNone},
      {"software", PortalMode::kSoftware},
      {"usb", PortalMode::kUsb},
      {"hybrid", PortalMode::kHybrid},
  };
  for (const auto& [name, mode] : kModes) {
    if (lower == name) {
      return mode;
    }
  }
  return std::nullopt;
}

void InstallPortal(const std::filesystem::path& figures_dir) {
  WaitForRestartedInstance();
  if (FLAGS_portal_figures_dir_storage_().Get().empty()) {
    MakeFolder(figures_dir);
    FLAGS_portal_figures_dir_storage_().Set(figures_dir.string());
  }
  SwitchPortalMode(FLAGS_portal_mode_storage_().Get());
  if (ActiveSoftwarePortal() != nullptr) {
    PlaceStartFigure();
  }
  rex::cvar::RegisterChangeCallback(
      "portal_mode", [](std::string_view, std::string_view value) { SwitchPortalMode(value); });
  rex::kernel::xam::RegisterNonControllerHandler(&g_xam_portal_handler);
}

std::uint32_t ReadPortalPacket(std::span<std::uint8_t> buffer, std::uint32_t* delivered_count,
                               std::uint16_t* delivered_flag) {
  PortalHandlerState& state = HandlerState();
  std::lock_guard lock(state.mutex);
  return state.protocol.Read(g_active_device.load(), buffer, delivered_count, delivered_flag);
}

std::uint32_t WritePortalPacket(std::span<const std::uint8_t> packet) {
  PortalHandlerState& state = HandlerState();
  std::lock_guard lock(state.mutex);
  if (packet.size() >= 3 && packet[1] == 0x14 && packet[2] != 'C' &&
      rex::ShouldLog("core", spdlog::level::debug)) {
    REXLOG_DEBUG("core", "Portal write: {:02x} {:02x} {:02x}", packet[2],
                 packet.size() >= 4 ? packet[3] : 0, packet.size() >= 5 ? packet[4] : 0);
  }
  if (portal::IsXamSpeakerPacket(packet) && g_direct_audio.load() &&
      ActiveSoftwarePortal() != nullptr) {
    return portal::kXamSuccess;
  }
  return state.protocol.Write(g_active_device.load(), packet);
}

portal::SoftwarePortal* ActiveSoftwarePortal() {
  return g_active_software_portal.load();
}

float PortalSpeakerLevel() {
  SdlPortalAudioSink* sink = g_active_speaker_sink.load();
  return sink != nullptr && ActiveSoftwarePortal() != nullptr ? sink->Level() : 0.0F;
}

void SubmitSpeakerAudio(std::span<const std::int16_t> samples) {
  g_direct_audio.store(true);
  if (SoftwarePortal* software = ActiveSoftwarePortal()) {
    software->WriteAudio(samples);
  }
}

bool PlaceFigureFile(int slot, const std::filesystem::path& file) {
  SoftwarePortal* software = ActiveSoftwarePortal();
  if (software == nullptr || slot < 0) {
    return false;
  }
  const std::optional<FigureDump> image = portal::LoadFigureFile(file);
  if (!image) {
    return false;
  }
  return software->PlaceFigure(static_cast<unsigned>(slot), *image, file);
}

bool ClearPortalSlot(int slot) {
  SoftwarePortal* software = ActiveSoftwarePortal();
  return software != nullptr && slot >= 0 && software->RemoveFigure(static_cast<unsigned>(slot));
}

std::optional<std::filesystem::path> CreateFigureFile(const portal::BrightkinInfo& figure) {
  const std::optional<std::filesystem::path> dir = FiguresDir();
  if (!dir) {
    return std::nullopt;
  }
  return SaveNewFigure(*dir / std::filesystem::path(figure.series), figure.name,
                       portal::MakeBlankFigure(figure.toy_id, figure.variant));
}

bool PlaceNewFigure(int slot, const portal::BrightkinInfo& figure) {
  if (ActiveSoftwarePortal() == nullptr) {
    return false;
  }
  const std::optional<std::filesystem::path> file = CreateFigureFile(figure);
  return file && PlaceFigureFile(slot, *file);
}

bool PlaceNewTrap(int slot, const portal::TrapVillain& villain) {
  const std::optional<std::filesystem::path> dir = FiguresDir();
  if (ActiveSoftwarePortal() == nullptr || !dir) {
    return false;
  }
  const std::uint16_t variant = portal::TrapVariant(villain.trap_toy_id);
  if (variant == 0) {
    return false;
  }
  const std::optional<FigureDump> image =
      portal::MakeTrapFigure(villain.trap_toy_id, variant, villain, 0);
  if (!image) {
    return false;
  }
  const std::optional<std::filesystem::path> file =
      SaveNewFigure(*dir / "Cagewarden", villain.name, *image);
  return file && PlaceFigureFile(slot, *file);
}

}  // namespace brightkins
