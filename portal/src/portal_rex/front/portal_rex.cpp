#include "portal_rex/front/portal_rex.h"

#include <atomic>
#include <cctype>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "portal/figure_file.h"
#include "portal/figure_writer.h"
#include "portal/hex_text.h"
#include "portal/path_names.h"
#include "portal/portal_bridge.h"
#include "portal/usb/usb_portal.h"
#include "portal/xam_portal_protocol.h"
#include "portal_rex/front/portal_decorators.h"
#include "portal_rex/front/sdl_audio_sink.h"
#include "portal_rex/settings/restarted_instance.h"
#include "rex/clock.h"
#include "rex/kernel/xam/non_controller.h"
#include "rex/logging.h"

REX_DEFINE_FLAG(std::string, portal_mode, "software", "Portal",
                "Portal backend: 'software', 'usb' (a real, physical Glimmerstand over USB -- no "
                "driver changes needed), 'hybrid' (the portal menu and a real portal together), "
                "or 'none'",
                {.allowed_values = {"software", "usb", "hybrid", "none"}});
REX_DEFINE_FLAG(std::string, portal_audio, "auto", "Portal",
                "Portal speaker audio: 'auto' (the real portal's speaker in usb mode, PC speakers "
                "in software mode) or 'off'",
                {.allowed_values = {"auto", "off"}});
// The range keeps what is no volume (NaN, infinities, huge gains) from the
// sink's conversion to 16-bit samples.
REX_DEFINE_FLAG(double, portal_speaker_volume, 1.0, "Portal",
                "Volume of portal speaker audio played on the PC (software mode), 0.0 to 1.0",
                {.range = rex::cvar::Range{0.0, 1.0}});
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
using portal::PathFromUtf8;
using portal::PathToUtf8;
using portal::PortalBridge;
using portal::PortalDevice;
using portal::PortalReport;
using portal::SafeFileName;
using portal::SoftwarePortal;
using portal::UsbPortal;

// The core answers a missing device with its own copy of XAM's code.
static_assert(portal::kXamDeviceNotConnected == rex::kernel::xam::kResultDeviceNotConnected);

// Readers load these once per use and may go on using an object after it was
// replaced: replaced objects are kept (see Keep), never freed.
std::atomic<PortalDevice*> g_active_device{nullptr};
std::atomic<SoftwarePortal*> g_active_software_portal{nullptr};
std::atomic<UsbPortal*> g_active_usb_portal{nullptr};
std::atomic<PortalBridge*> g_active_bridge{nullptr};
// Raised by every accepted switch, under the switch lock; a bridge thread runs
// while it still holds the value the thread was started with.
std::atomic<std::int32_t> g_mode_generation{0};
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
  static auto* kept = new std::vector<std::shared_ptr<void>>();
  T* raw = object.get();
  std::lock_guard lock(mutex);
  kept->push_back(std::shared_ptr<T>(std::move(object)));
  return raw;
}

constexpr std::int64_t kSecondNs = 1'000'000'000;
constexpr auto kBridgePollInterval = std::chrono::milliseconds(4);

// Switches may come from several threads at once (the start-up thread, the
// settings menu, a script setting the flag): one at a time, so the active
// device and the active software portal always belong to the same switch.
std::mutex& SwitchMutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}

// The real portal of a mode's owner (a hot-plug device, a bridge thread)
// becomes the active one only while that mode is still current: an owner left
// behind by a switch, still inside a guest call or a poll, must not bring its
// portal back. Not for use under the switch lock.
void PublishUsbPortal(UsbPortal* usb, std::int32_t generation) {
  std::lock_guard lock(SwitchMutex());
  if (g_mode_generation.load() == generation) {
    g_active_usb_portal.exchange(usb);
  }
}

// A real portal, or null when none opens; an open one is kept for good.
UsbPortal* OpenUsbPortal() {
  auto usb = std::make_unique<UsbPortal>(portal::CurrentHidTransport(), portal::SteadyNowNs);
  return usb->IsOpen() ? Keep(std::move(usb)) : nullptr;
}

// The bridge threads still running: counted before each starts and done when
// it has ended, so a reset can wait until none uses the portal any more.
struct RunningBridges {
  std::mutex mutex;
  std::condition_variable ended;
  int count = 0;
};

RunningBridges& Bridges() {
  static auto* bridges = new RunningBridges();
  return *bridges;
}

void NoteBridgeEnded() {
  RunningBridges& bridges = Bridges();
  {
    std::lock_guard lock(bridges.mutex);
    --bridges.count;
  }
  bridges.ended.notify_all();
}

// Keeps the bridge's real side alive every 4 ms until the mode changes; its
// last poll, without a portal, takes every mirrored figure off.
void BridgeThread(PortalBridge* bridge, std::int32_t generation) {
  std::int64_t last_attempt_ns = portal::SteadyNowNs() - 10 * kSecondNs;
  UsbPortal* usb = nullptr;
  bool told_missing = false;
  while (g_mode_generation.load() == generation) {
    if (usb != nullptr && usb->ErrorCount() >= kUnpluggedErrorCount) {
      REXLOG_WARN("core", "Hybrid portal: the USB portal seems unplugged; looking for it again");
      PublishUsbPortal(nullptr, generation);
      usb = nullptr;
    }
    const std::int64_t now = portal::SteadyNowNs();
    if (usb == nullptr && now - last_attempt_ns >= kSecondNs) {
      last_attempt_ns = now;
      usb = OpenUsbPortal();
      if (usb != nullptr) {
        usb->KeepDumpsOutOfReads();
      } else {
        TellNoRealPortal(told_missing);
      }
      PublishUsbPortal(usb, generation);
    }
    bridge->Poll(usb);
    rex::clock::SleepFor(kBridgePollInterval);
  }
  bridge->Poll(nullptr);
  NoteBridgeEnded();
}

struct RealFigureCallback {
  std::mutex mutex;
  std::function<void(int)> callback;
};

RealFigureCallback& RealFigureCallbackSlot() {
  static auto* slot = new RealFigureCallback();
  return *slot;
}

// Copied under its lock and called outside it, on the bridge's thread.
void TellRealFigurePlaced(int emulated_slot) {
  RealFigureCallback& slot = RealFigureCallbackSlot();
  std::function<void(int)> callback;
  {
    std::lock_guard lock(slot.mutex);
    callback = slot.callback;
  }
  if (callback) {
    callback(emulated_slot);
  }
}

void LogSaveBack(int slot, const std::filesystem::path& file, bool saved, const std::string& why) {
  if (saved) {
    REXLOG_INFO("core", "Portal: saved changes back to slot {}'s figure file", slot);
  } else {
    REXLOG_WARN("core", "Portal: could not save changes back to slot {}'s figure file ({}: {})",
                slot, PathToUtf8(file), why);
  }
}

// The game's block writes reach their figure files through one writer thread,
// so the game's thread never waits for the disk. It lives for the whole
// process: a guest thread may hand it an image while the process ends.
portal::FigureWriter& SaveBackWriter() {
  static auto* writer = new portal::FigureWriter(portal::SaveFigureFile, LogSaveBack);
  return *writer;
}

void SaveBack(int slot, const FigureDump& image, const std::optional<std::filesystem::path>& file) {
  if (PortalBridge* bridge = g_active_bridge.load()) {
    bridge->EmulatedSlotWritten(slot, image);
  }
  if (file) {
    SaveBackWriter().Submit(slot, *file, image);
  }
}

// The game's packets ask on every call whether a line would be logged; a
// category's logger lives for the whole process, so it is looked up once.
bool CoreLogs(spdlog::level::level_enum level) {
  static spdlog::logger& logger = rex::Logger("core");
  return logger.should_log(level);
}

void LogResearch(const char* operation, int slot, int block, const std::uint8_t* bytes,
                 std::uint64_t count) {
  if (CoreLogs(spdlog::level::trace)) {
    REXLOG_TRACE("core", "Portal figure research: software slot {} block {} {} -> {}", slot, block,
                 operation, portal::HexText(bytes, count));
  }
}

SoftwarePortal* SetUpSoftwarePortal() {
  auto software = std::make_unique<SoftwarePortal>();
  software->SetWriteCallback(SaveBack);
  software->SetResearchCallback(LogResearch);
  // A figure file placed again, or handed on once its figure is off, must hold
  // the game's last write.
  software->SetSlotChangeCallback(FlushFigureWrites);
  if (SdlPortalAudioSink* sink = SpeakerSinkForSoftwarePortal(FLAGS_portal_audio.Get(),
                                                              FLAGS_portal_speaker_volume.Get())) {
    software->SetAudioSink(sink);
    g_active_speaker_sink.exchange(sink);
  }
  return Keep(std::move(software));
}

// The software portal first: a reader that sees the new device also finds it.
SoftwarePortal* PublishSoftwarePortal() {
  SoftwarePortal* software = SetUpSoftwarePortal();
  g_active_usb_portal.exchange(nullptr);
  g_active_software_portal.exchange(software);
  return software;
}

void PublishSoftwareMode() {
  SoftwarePortal* software = PublishSoftwarePortal();
  g_active_device.exchange(Keep(std::make_unique<TransitioningPortal>(software)));
  REXLOG_INFO("core", "Portal: software");
}

void PublishUsbMode() {
  g_active_software_portal.exchange(nullptr);
  const std::int32_t generation = g_mode_generation.load();
  auto device = std::make_unique<UsbHotPlugPortal>(UsbHotPlugHooks{
      .open = OpenUsbPortal,
      .publish = [generation](UsbPortal* usb) { PublishUsbPortal(usb, generation); },
      .now = portal::SteadyNowNs});
  device->Connect();
  g_active_usb_portal.exchange(device->Usb());
  g_active_device.exchange(Keep(std::move(device)));
  REXLOG_INFO("core", "Portal: usb");
}

portal::BridgeOptions HybridBridgeOptions() {
  portal::BridgeOptions options;
  const std::string figures_dir = FLAGS_portal_figures_dir.Get();
  if (!figures_dir.empty()) {
    options.backup_folder = PathFromUtf8(figures_dir) / "real";
  }
  options.notice = [](const std::string& notice) { REXLOG_INFO("core", "{}", notice); };
  options.placed = TellRealFigurePlaced;
  return options;
}

void PublishHybridMode() {
  SoftwarePortal* software = PublishSoftwarePortal();
  PortalBridge* bridge =
      Keep(std::make_unique<PortalBridge>(software, HybridBridgeOptions(), portal::SteadyNowNs));
  g_active_bridge.exchange(bridge);
  g_active_device.exchange(Keep(std::make_unique<HybridPortal>(software, bridge)));
  {
    std::lock_guard lock(Bridges().mutex);
    ++Bridges().count;
  }
  try {
    std::thread(BridgeThread, bridge, g_mode_generation.load()).detach();
  } catch (const std::system_error& error) {
    NoteBridgeEnded();
    // The emulated side works on; real figures just do not appear.
    REXLOG_WARN("core", "Hybrid portal: cannot start the bridge thread: {}", error.what());
  }
  REXLOG_INFO("core", "Portal: hybrid (portal menu and real portal)");
}

void PublishNoPortal() {
  g_active_device.exchange(nullptr);
  g_active_software_portal.exchange(nullptr);
  g_active_usb_portal.exchange(nullptr);
  REXLOG_INFO("core", "Portal: none");
}

// One switch at a time (SwitchMutex); readers take no lock.
void SwitchPortalMode(std::string_view text) {
  const std::optional<PortalMode> mode = ParsePortalMode(text);
  if (!mode) {
    REXLOG_WARN("core",
                "Unknown portal_mode '{}'; leaving the current portal active (use 'software', "
                "'usb', or 'none')",
                text);
    return;
  }
  std::lock_guard lock(SwitchMutex());
  FlushFigureWrites();
  ++g_mode_generation;
  g_active_bridge.exchange(nullptr);
  switch (*mode) {
    case PortalMode::kNone:
      PublishNoPortal();
      break;
    case PortalMode::kSoftware:
      PublishSoftwareMode();
      break;
    case PortalMode::kUsb:
      PublishUsbMode();
      break;
    case PortalMode::kHybrid:
      PublishHybridMode();
      break;
  }
}

std::optional<std::filesystem::path> FiguresDir() {
  const std::string dir = FLAGS_portal_figures_dir.Get();
  if (dir.empty()) {
    return std::nullopt;
  }
  return PathFromUtf8(dir);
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
  const std::string figure = FLAGS_portal_figure.Get();
  if (!figure.empty()) {
    std::string why;
    const std::filesystem::path file = PathFromUtf8(figure);
    if (!portal::LoadFigureFile(file, &why) || !PlaceFigureFile(0, file)) {
      REXLOG_WARN("core",
                  "Portal: cannot load '{}': {} (a figure file is a regular file of exactly {} "
                  "bytes); running with an empty portal",
                  figure, why.empty() ? "the portal did not take it" : why,
                  portal::kFigureDumpSize);
    }
  } else if (FLAGS_portal_test_figure.Get()) {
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

void ResetPortal() {
  {
    std::lock_guard lock(SwitchMutex());
    FlushFigureWrites();
    // A bridge thread ends once the generation has moved on.
    ++g_mode_generation;
    g_active_bridge.exchange(nullptr);
    g_active_device.exchange(nullptr);
    g_active_software_portal.exchange(nullptr);
    g_active_usb_portal.exchange(nullptr);
    g_active_speaker_sink.exchange(nullptr);
    g_direct_audio.store(false);
  }
  {
    // Outside the switch lock, which a bridge thread may be waiting for.
    RunningBridges& bridges = Bridges();
    std::unique_lock lock(bridges.mutex);
    bridges.ended.wait(lock, [&bridges] { return bridges.count == 0; });
  }
  {
    PortalHandlerState& state = HandlerState();
    std::lock_guard lock(state.mutex);
    state.protocol = portal::XamPortalProtocol();
  }
  SetRealFigureCallback(nullptr);
}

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
  if (FLAGS_portal_figures_dir.Get().empty()) {
    MakeFolder(figures_dir);
    FLAGS_portal_figures_dir.Set(PathToUtf8(figures_dir));
  }
  SwitchPortalMode(FLAGS_portal_mode.Get());
  if (ActiveSoftwarePortal() != nullptr) {
    PlaceStartFigure();
  } else if (!FLAGS_portal_figure.Get().empty()) {
    REXLOG_WARN("core", "Portal: --portal_figure '{}' is not used with portal_mode={}",
                FLAGS_portal_figure.Get(), FLAGS_portal_mode.Get());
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
      CoreLogs(spdlog::level::debug)) {
    REXLOG_DEBUG("core", "Portal write: {:02x} {:02x} {:02x}", packet[2],
                 packet.size() >= 4 ? packet[3] : 0, packet.size() >= 5 ? packet[4] : 0);
  }
  if (portal::IsXamSpeakerPacket(packet) && g_direct_audio.load() &&
      ActiveSoftwarePortal() != nullptr) {
    return portal::kXamSuccess;
  }
  return state.protocol.Write(g_active_device.load(), packet);
}

void FlushFigureWrites() {
  SaveBackWriter().Flush();
}

void FinishFigureWrites() {
  SaveBackWriter().Finish();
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
  // The file may be one the game wrote to a moment ago.
  FlushFigureWrites();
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
  return SaveNewFigure(*dir / PathFromUtf8(figure.series), figure.name,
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

portal::UsbPortal* ActiveUsbPortal() {
  return g_active_usb_portal.load();
}

std::optional<FigureDump> CachedUsbFigure(int slot) {
  UsbPortal* usb = ActiveUsbPortal();
  if (usb == nullptr || slot < 0) {
    return std::nullopt;
  }
  return usb->GetCachedFigure(static_cast<unsigned>(slot));
}

bool DumpUsbFigureToFile(int slot, std::filesystem::path* saved_file, std::string* error) {
  const auto fail = [error](std::string text) {
    if (error != nullptr) {
      *error = std::move(text);
    }
    return false;
  };
  UsbPortal* usb = ActiveUsbPortal();
  if (usb == nullptr) {
    return fail("no active USB portal");
  }
  const std::optional<std::filesystem::path> dir = FiguresDir();
  if (!dir) {
    return fail("no figures folder set (portal_figures_dir)");
  }
  std::string why;
  const std::optional<FigureDump> image =
      slot < 0 ? std::nullopt : usb->DumpFigure(static_cast<unsigned>(slot), &why);
  if (!image) {
    return fail(slot < 0 ? "invalid slot" : why);
  }
  const std::uint16_t toy_id = portal::FigureToyId(*image);
  const std::uint16_t variant = portal::FigureVariant(*image);
  std::filesystem::path folder = *dir;
  std::string name = "Unknown id" + std::to_string(toy_id) + " variant" + std::to_string(variant);
  if (const portal::BrightkinInfo* info = portal::FindBrightkinInfo(toy_id, variant)) {
    folder /= PathFromUtf8(SafeFileName(info->series));
    name = SafeFileName(info->name);
  }
  if (!MakeFolder(folder)) {
    return fail("could not create the figures folder");
  }
  const std::filesystem::path file = portal::UniqueDumpPath(folder, name);
  if (file.empty() || !portal::SaveFigureFile(file, *image)) {
    return fail("could not save the dump file");
  }
  if (saved_file != nullptr) {
    *saved_file = file;
  }
  return true;
}

std::vector<std::uint32_t> MirroredFigureUids() {
  PortalBridge* bridge = g_active_bridge.load();
  return bridge != nullptr ? bridge->RealFigureUids() : std::vector<std::uint32_t>{};
}

bool IsMirroredSlot(int emulated_slot) {
  PortalBridge* bridge = g_active_bridge.load();
  return bridge != nullptr && bridge->IsMirrored(emulated_slot);
}

void SetRealFigureCallback(std::function<void(int)> callback) {
  RealFigureCallback& slot = RealFigureCallbackSlot();
  std::lock_guard lock(slot.mutex);
  slot.callback = std::move(callback);
}

}  // namespace brightkins
