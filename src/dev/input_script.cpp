/*
 * Plays a parsed script against the running game from two sides that share one list of steps and
 * one start time. InstallInputScript reads the script, builds the driver, starts its player thread
 * through Setup and hands the driver to the input system. Buttons and sticks are not played by
 * that thread: GetState works out from the clock which of them are active whenever the pad is
 * read. The other steps run on the player thread in script order, and those for keys and figures
 * are passed on to the UI thread. A stop request wakes the thread's timed waits and cuts scans,
 * saves and frame waits short.
 */
#include "dev/input_script.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <stop_token>
#include <string>
#include <thread>

#include "dev/guest_range.h"
#include "dev/thread_stacks.h"
#include "dev/write_watch.h"
#include "portal/file_replace.h"
#include "portal/path_names.h"
#include "portal_rex/front/portal_rex.h"
#include "portal_rex/menu_input/portal_menu_input.h"
#include "rex/clock.h"
#include "rex/input/input_system.h"
#include "rex/logging.h"
#include "rex/memory.h"
#include "rex/ui/binds.h"
#include "rex/ui/keys.h"

namespace dawnrecomp {
namespace {

using brightkins::PathFromUtf8;
using rex::input::kResultDeviceNotConnected;
using rex::input::kResultEmpty;
using rex::input::kResultSuccess;

// Caps one whole scan step, over all ranges and regions together.
constexpr std::uint32_t kMaxScanHits = 512;
constexpr std::uint32_t kUnmappedScanStep = 0x10000;
// The least a scan moves on after a region, so it gets ahead even when the region ends at or
// before the address asked about.
constexpr std::uint32_t kMappedScanStep = 0x1000;
constexpr std::uint32_t kDumpWordsPerLine = 8;
constexpr std::uint32_t kSaveChunk = 4096;
// How many words a scan compares between two looks at the player's stop.
constexpr std::uint32_t kScanWordsPerStopCheck = 0x10000;
constexpr int kStackSampleIntervalMs = 250;
// Short against a frame, because a capture starts and ends on the poll that sees the counter move.
constexpr auto kFramePoll = std::chrono::microseconds(200);
constexpr int kRenderDocApi100 = 10000;

struct ScanRange {
  std::uint32_t start;
  std::uint32_t end;  // excluded, as written
};
// A range bounds the addresses at which regions are looked up. A region found there is scanned
// whole, even where it reaches outside the range.
constexpr ScanRange kScanRanges[] = {
    {0x40000000, 0x7FFFFFFF}, {0x80000000, 0x9FFFFFFF}, {0xA0000000, 0xBFFFFFFF}};

// Reads a big-endian guest word into host order. It does not ask whether the address is readable,
// so callers check the region or range first.
std::uint32_t LoadWord(const rex::memory::Memory& memory, std::uint32_t address) {
  return rex::memory::LoadBE<std::uint32_t>(GuestHostAddress(memory, address));
}

// Rounds toward zero: 0.5 gives 16383 and -1.0 gives -32767. The clamp comes before the cast
// because converting an out-of-range double to an integer is undefined.
std::int16_t StickAxis(double position) {
  const double scaled = std::trunc(position * 32767.0);
  return static_cast<std::int16_t>(std::clamp(scaled, -32768.0, 32767.0));
}

// Sleeps until the program clock reaches the deadline (a deadline already past
// means no wait); false when the player is stopped first.
bool SleepUntil(std::int64_t deadline_ns, const std::stop_token& stop) {
  std::mutex mutex;
  rex::clock::Condition stopped;
  // The callback takes the mutex so that a stop cannot slip in between the waiter's look at the
  // token and its sleep, where the wake-up would be lost.
  std::stop_callback wake(stop, [&mutex, &stopped] {
    std::lock_guard lock(mutex);
    stopped.notify_all();
  });
  // Taken only after the callback is registered: if a stop was already requested, the callback
  // runs inside that constructor on this thread and needs the mutex. Declared last, the lock is
  // also released before the callback's destructor, which waits for a callback still running on
  // another thread.
  std::unique_lock lock(mutex);
  return !stopped.wait_until(lock, deadline_ns, [&stop] { return stop.stop_requested(); });
}

// Blocks the player thread for the step's duration, so later steps wait for it. A stop drops the
// measurement without a log line.
void MeasureFrameRate(const ScriptStep& step, const ScriptPlayerServices& services) {
  const std::uint64_t first_frame = services.guest_frames();
  const std::int64_t first_time = rex::clock::NowNs();
  if (!SleepUntil(first_time + static_cast<std::int64_t>(step.duration * 1e9), services.stop)) {
    return;
  }
  const std::uint64_t frames = services.guest_frames() - first_frame;
  // Divides by the time that really passed, as the sleep may overrun: 121 frames in 2.02 s are
  // logged as 59.9 FPS.
  const double seconds = static_cast<double>(rex::clock::NowNs() - first_time) / 1e9;
  REXLOG_INFO("core", "Input script: {:.1f} guest FPS ({} frames in {:.2f} s)",
              static_cast<double>(frames) / seconds, frames, seconds);
}

// The hit's neighbourhood: the words from 4 before to 7 after that lie in the
// region, the hit word in brackets.
std::string ScanContext(const rex::memory::Memory& memory, std::uint32_t base, std::uint32_t words,
                        std::uint32_t hit) {
  std::string context;
  // These are word indices in the region, not addresses. Near the start the window is cut, so the
  // subtraction cannot wrap: hit 2 shows words 0 to 9, hit 10 shows words 6 to 17, if the region
  // is that long.
  const std::uint32_t first = hit >= 4 ? hit - 4 : 0;
  const std::uint32_t last = std::min(words, hit + 8);
  for (std::uint32_t k = first; k < last; ++k) {
    const std::uint32_t word = LoadWord(memory, base + 4 * k);
    context += k == hit ? fmt::format(" [{:08X}]", word) : fmt::format(" {:08X}", word);
  }
  return context;
}

// Tries the pattern at each word of the region, so overlapping matches count separately: two zero
// words are found twice in a run of three. The region must be committed and readable throughout,
// and hit_count carries on from the regions before.
void ScanRegion(const rex::memory::Memory& memory, const std::vector<std::uint32_t>& pattern,
                std::uint32_t base, std::uint32_t size, std::uint32_t& hit_count,
                const std::stop_token& stop) {
  const std::uint32_t words = size / 4;
  // The whole pattern must fit in what is left of the region, so a match that runs on into the
  // next region is not found.
  for (std::uint32_t k = 0; k + pattern.size() <= words && hit_count < kMaxScanHits; ++k) {
    if (k % kScanWordsPerStopCheck == 0 && stop.stop_requested()) {
      return;
    }
    bool match = true;
    for (std::size_t i = 0; i < pattern.size() && match; ++i) {
      match = LoadWord(memory, base + 4 * (k + static_cast<std::uint32_t>(i))) == pattern[i];
    }
    if (!match) {
      continue;
    }
    const std::uint32_t address = base + 4 * k;
    // The number logged is also the hit's index in ScanHits(), since both start from nothing when
    // the scan begins.
    REXLOG_INFO("core", "Input script: scan hit {} at {:08X}:{}", hit_count, address,
                ScanContext(memory, base, words, k));
    ScanHits().push_back(address);
    ++hit_count;
  }
}

// Stopped, it ends where it is, without its closing line.
void ScanGuestMemory(const ScriptStep& step, const rex::memory::Memory& memory,
                     const std::stop_token& stop) {
  // Hits of an earlier scan are dropped at once, even if this scan is stopped before it finds
  // anything.
  ScanHits().clear();
  std::uint32_t hit_count = 0;
  for (const ScanRange& range : kScanRanges) {
    // Kept in 64 bits because the end of a region may not fit in 32.
    std::uint64_t address = range.start;
    while (address < range.end && hit_count < kMaxScanHits) {
      if (stop.stop_requested()) {
        return;
      }
      const auto guest = static_cast<std::uint32_t>(address);
      const rex::memory::BaseHeap* heap = memory.LookupHeap(guest);
      rex::memory::HeapAllocationInfo info;
      // An empty region is treated like an unmapped address, as it offers nothing to scan.
      if (heap == nullptr || !heap->QueryRegionInfo(guest, &info) || info.region_size == 0) {
        address += kUnmappedScanStep;
        continue;
      }
      if ((info.state & rex::memory::kMemoryAllocationCommit) != 0 &&
          (info.protect & rex::memory::kMemoryProtectRead) != 0) {
        ScanRegion(memory, step.values, info.base_address, info.region_size, hit_count, stop);
      }
      // A region at 40010000 of size 30000 continues at 40040000. The minimum step matters when
      // base_address lies so far below the address that the region's end brings no progress.
      address =
          std::max(address + kMappedScanStep, std::uint64_t{info.base_address} + info.region_size);
    }
  }
  REXLOG_INFO("core", "Input script: scan done, {} hit(s)", hit_count);
}

void Poke(const ScriptStep& step, const rex::memory::Memory& memory) {
  const std::uint32_t address = step.values[0];
  const std::uint32_t value = step.values[1];
  // All four bytes must be committed, readable and writable, since a store into a protected page
  // would fault in the running game.
  if (!IsGuestRangeCommitted(memory, address, 4,
                             rex::memory::kMemoryProtectRead | rex::memory::kMemoryProtectWrite)) {
    REXLOG_WARN("core", "Input script: poke {:08X}: not writable", address);
    return;
  }
  std::uint8_t* host = GuestHostAddress(memory, address);
  if (address % 4 == 0) {
    // In one piece, as the game's own threads may read the word meanwhile.
    std::atomic_ref<std::uint32_t>(*reinterpret_cast<std::uint32_t*>(host))
        .store(rex::memory::ByteSwap(value), std::memory_order_relaxed);
  } else {
    // An atomic_ref needs an aligned object, so an unaligned word is stored without the promise of
    // arriving in one piece.
    rex::memory::StoreBE<std::uint32_t>(host, value);
  }
  REXLOG_INFO("core", "Input script: poke {:08X} = {:08X}", address, value);
}

void Dump(const ScriptStep& step, rex::memory::Memory* memory) {
  std::uint32_t address = 0;
  if (!ResolveAddress(memory, step, address)) {
    return;
  }
  // Widened before the multiplication: in 32 bits, 0x40000000 words would come out as 0 bytes, and
  // an empty range counts as readable.
  if (!IsGuestRangeReadable(*memory, address, std::uint64_t{step.number} * 4)) {
    REXLOG_WARN("core", "Input script: dump {:08X}: not mapped", address);
    return;
  }
  // Ten words give one line of eight and one of two, each line headed by the address of its first
  // word.
  for (std::uint32_t first = 0; first < step.number; first += kDumpWordsPerLine) {
    std::string words;
    const std::uint32_t end = std::min(step.number, first + kDumpWordsPerLine);
    for (std::uint32_t i = first; i < end; ++i) {
      words += fmt::format(" {:08X}", LoadWord(*memory, address + 4 * i));
    }
    REXLOG_INFO("core", "Input script: dump {:08X}:{}", address + 4 * first, words);
  }
}

// watch ADDR [VALUE [TEXT_ADDRESS TEXT_WORDS]], reads included for watchread.
void Watch(const ScriptStep& step, rex::memory::Memory* memory) {
  std::uint32_t address = 0;
  if (!ResolveAddress(memory, step, address)) {
    return;
  }
  // The first value belongs to the address, so VALUE is there from two values on. Without it the
  // watch is started with no value.
  const std::optional<std::uint32_t> value =
      step.values.size() >= 2 ? std::optional(step.values[1]) : std::nullopt;
  // The text address and its length count only as a pair: with three values the third is ignored
  // and zeros are passed for both.
  const bool with_text = step.values.size() == 4;
  StartWriteWatch(memory, address, value, step.text == "watchread", with_text ? step.values[2] : 0,
                  with_text ? step.values[3] : 0);
}

// The raw image of the range, zeros where it is not committed and readable,
// made and written one chunk at a time through the file-replace helper; a
// stopped player gives the file up.
void Save(const ScriptStep& step, const rex::memory::Memory& memory, const std::stop_token& stop) {
  const std::uint32_t start = step.values[0];
  const std::uint32_t length = step.values[1];
  // Lives outside the lambda because each returned view points into it. A view is good only until
  // the next call refills the buffer.
  std::string chunk;
  std::uint64_t offset = 0;
  // Gives an empty view once the whole length has been handed out, and nullopt to abandon the
  // file.
  const auto next_chunk = [&]() -> std::optional<std::string_view> {
    if (offset >= length) {
      return std::string_view();
    }
    if (stop.stop_requested()) {
      return std::nullopt;
    }
    // The last chunk takes what is left: 10000 bytes go out as 4096, 4096 and 1808.
    const auto size =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(kSaveChunk, length - offset));
    // The sum is 64 bits wide, so a range running past the top of guest memory yields zeros there
    // instead of wrapping to low addresses.
    const std::uint64_t guest = start + offset;
    chunk.assign(size, '\0');
    // Asked for the chunk as a whole: one unreadable byte in it leaves all its bytes zero.
    if (guest + size <= rex::memory::kGuestAddressSpaceSize &&
        IsGuestRangeReadable(memory, static_cast<std::uint32_t>(guest), size)) {
      std::copy_n(GuestHostAddress(memory, static_cast<std::uint32_t>(guest)), size, chunk.begin());
    }
    offset += size;
    return std::string_view(chunk);
  };
  std::string why;
  const bool saved =
      brightkins::portal::ReplaceFileAtomicallyInChunks(PathFromUtf8(step.text), next_chunk, &why);
  REXLOG_INFO("core", "Input script: saved {:08X}+{:X} to {}{}", start, length, step.text,
              saved ? "" : " (failed)");
  if (!saved) {
    REXLOG_WARN("core", "Input script: cannot write {}: {}", step.text, why);
  }
}

// RenderDoc's in-application API 1.0.0: a table of function pointers, of which
// the capture needs StartFrameCapture and EndFrameCapture.
struct RenderDocApi100 {
  // Holds the place of the table's first 19 entries. The layout must match RenderDoc's exactly, or
  // the calls below would go to the wrong functions.
  void* unused_before_start[19];
  void (*StartFrameCapture)(void* device, void* window);
  // Not called, but it keeps EndFrameCapture at its place in the table.
  std::uint32_t (*IsFrameCapturing)();
  std::uint32_t (*EndFrameCapture)(void* device, void* window);
};
using RenderDocGetApi = int (*)(int version, void** api);

// The first reading of the guest frame counter above frame; the last reading
// when the player is stopped first.
std::uint64_t WaitForFrameAfter(const ScriptPlayerServices& services, std::uint64_t frame) {
  std::uint64_t now = services.guest_frames();
  while (now <= frame && !services.stop.stop_requested()) {
    rex::clock::SleepFor(kFramePoll);
    now = services.guest_frames();
  }
  return now;
}

// RenderDoc's entry when it is attached to the process; the program never
// loads it.
RenderDocGetApi AttachedRenderDoc() {
#ifdef _WIN32
  HMODULE library = GetModuleHandleW(L"renderdoc.dll");
  return library == nullptr ? nullptr
                            : reinterpret_cast<RenderDocGetApi>(reinterpret_cast<void*>(
                                  GetProcAddress(library, "RENDERDOC_GetAPI")));
#else
  // The process's own reference is dropped at once: RTLD_NOLOAD found it loaded.
  void* library = dlopen("librenderdoc.so", RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr) {
    return nullptr;
  }
  // Looked up while the reference is still held. Afterwards the pointer is good only as long as
  // RenderDoc itself stays loaded.
  const auto get_api = reinterpret_cast<RenderDocGetApi>(dlsym(library, "RENDERDOC_GetAPI"));
  dlclose(library);
  return get_api;
#endif
}

void CaptureGuestFrames(const ScriptStep& step, const ScriptPlayerServices& services) {
  const RenderDocGetApi get_api = AttachedRenderDoc();
  if (get_api == nullptr) {
    REXLOG_WARN("core", "Input script: renderdoc requested, but RenderDoc is not attached");
    return;
  }
  void* table = nullptr;
  // RenderDoc returns 1 for success and 0 when it does not offer the version asked for.
  if (get_api(kRenderDocApi100, &table) == 0 || table == nullptr) {
    REXLOG_WARN("core", "Input script: RenderDoc API 1.0.0 not available");
    return;
  }
  auto* api = static_cast<RenderDocApi100*>(table);
  // Waits for the counter to move first, so the capture begins near a frame boundary and not in
  // the middle of a frame.
  const std::uint64_t first = WaitForFrameAfter(services, services.guest_frames());
  api->StartFrameCapture(nullptr, nullptr);
  // With first at 100 and three frames asked for, this waits until the counter passes 102, and the
  // log names 100-103. A stop ends the wait early, but the capture is still closed below.
  const std::uint64_t last = WaitForFrameAfter(services, first + step.number - 1);
  const bool saved = api->EndFrameCapture(nullptr, nullptr) != 0;
  REXLOG_INFO("core", "Input script: RenderDoc capture of guest frames {}-{} {}", first, last,
              saved ? "saved" : "failed");
}

// Logged before the key is posted, so the bind's own line comes after it.
void PressKey(const ScriptStep& step, const ScriptPlayerServices& services) {
  REXLOG_INFO("core", "Input script: key {}", step.text);
  // Without a UI thread to post to, the step does no more than log its line.
  if (services.post_to_ui_thread) {
    // Parsed here so that the task carries just the key and does not depend on the step still
    // existing when the UI thread runs it.
    const rex::ui::VirtualKey key = rex::ui::ParseVirtualKey(step.text);
    services.post_to_ui_thread([key] {
      rex::ui::KeyEvent event;
      event.virtual_key = key;
      event.repeat_count = 1;
      rex::ui::ProcessKeyEvent(event);
    });
  }
}

void PlaceFigure(const ScriptStep& step, const ScriptPlayerServices& services) {
  if (!services.post_to_ui_thread) {
    return;
  }
  // The slot and path are copied into the task, which may run after the step is gone. The player
  // does not wait for it, so the result may be logged after the lines of later steps.
  services.post_to_ui_thread(
      [slot = static_cast<int>(step.number), file = PathFromUtf8(step.text)] {
        if (brightkins::PlaceFigureFile(slot, file)) {
          REXLOG_INFO("core", "Input script: placed in slot {}", slot);
        } else {
          REXLOG_WARN("core", "Input script: could not place in slot {}", slot);
        }
      });
}

void RemoveFigure(const ScriptStep& step, const ScriptPlayerServices& services) {
  if (!services.post_to_ui_thread) {
    return;
  }
  // Clearing an empty slot is not treated as a failure; the log just says that nothing was there.
  services.post_to_ui_thread([slot = static_cast<int>(step.number)] {
    REXLOG_INFO("core", "Input script: {} slot {}",
                brightkins::ClearPortalSlot(slot) ? "removed from" : "nothing in", slot);
  });
}

// Ends the process at once: nothing else runs, and tasks posted to the UI
// thread that have not run by then never do. The game's last figure writes
// reach their files and the log is flushed first, since the automated runs
// read both.
[[noreturn]] void Quit() {
  REXLOG_INFO("core", "Input script: quit");
  // Comes before the flush, so that log lines written while the figures are finished would still
  // get out.
  brightkins::FinishFigureWrites();
  rex::FlushLogging();
  // _Exit runs no destructors and no atexit handlers, so whatever must reach the disk has to be
  // done above.
  std::_Exit(0);
}

// A time already past means no wait; false when the player is stopped first.
bool WaitUntil(std::int64_t start, double seconds, const std::stop_token& stop) {
  // Counts from the script's start, not from the step before, so delays do not add up: 2.5 seconds
  // means start plus 2,500,000,000 ns.
  return SleepUntil(start + static_cast<std::int64_t>(seconds * 1e9), stop);
}

// Divides the script between its two sides: PlaySteps skips the steps this accepts, and GetState
// uses no others.
bool IsPadStep(const ScriptStep& step) {
  return step.kind == StepKind::Buttons || step.kind == StepKind::Stick;
}

// In script order: a step that comes late (after a long one, or after a
// negative wait) plays as soon as its turn comes. The pad steps are the pad's
// own, by the clock.
void PlaySteps(const std::vector<ScriptStep>& steps, std::int64_t start,
               const ScriptPlayerServices& services) {
  for (const ScriptStep& step : steps) {
    if (IsPadStep(step)) {
      continue;
    }
    if (!WaitUntil(start, step.time, services.stop)) {
      return;
    }
    PlayScriptStep(step, services);
  }
}

// Only a regular file is opened: opening a FIFO would wait for a writer.
std::optional<std::vector<ScriptStep>> ReadScript(const std::filesystem::path& path,
                                                  const std::string& name) {
  std::error_code error;
  // With an error code this does not throw. A missing file passes the test below and fails at the
  // open instead.
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    REXLOG_ERROR("core", "Input script: '{}' is not a regular file", name);
    return std::nullopt;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return std::nullopt;
  }
  std::ostringstream text;
  text << file.rdbuf();
  return ParseScript(text.str());
}

// Reports the full range of what GetState can set: the buttons, both triggers and one stick. The
// last two fields stay 0.
rex::input::PadCapabilities ScriptPadCapabilities() {
  rex::input::PadCapabilities capabilities;
  capabilities.gamepad = rex::input::Gamepad{0xFFFF, 255, 255, 0x7FFF, 0x7FFF, 0, 0};
  return capabilities;
}

}  // namespace

// Runs one step on the calling thread and returns when the step is done or handed to the UI
// thread. Steps that touch guest memory need services.memory to be set.
void PlayScriptStep(const ScriptStep& step, const ScriptPlayerServices& services) {
  switch (step.kind) {
    // These have no moment of playing; GetState applies them for as long as they last.
    case StepKind::Buttons:
    case StepKind::Stick:
      return;
    case StepKind::Log:
      REXLOG_INFO("core", "Input script: {}", step.text);
      return;
    case StepKind::Fps:
      MeasureFrameRate(step, services);
      return;
    case StepKind::Scan:
      ScanGuestMemory(step, *services.memory, services.stop);
      return;
    case StepKind::Poke:
      Poke(step, *services.memory);
      return;
    case StepKind::RenderDoc:
      CaptureGuestFrames(step, services);
      return;
    case StepKind::Player:
      // Scripts count players from 1 and this call gets the number less one, so player 2 is passed
      // as 1.
      brightkins::SetDevicePlayer(kScriptPadId, step.number - 1);
      REXLOG_INFO("core", "Input script: now playing as player {}", step.number);
      return;
    case StepKind::Key:
      PressKey(step, services);
      return;
    case StepKind::Place:
      PlaceFigure(step, services);
      return;
    case StepKind::Remove:
      RemoveFigure(step, services);
      return;
    case StepKind::Watch:
      Watch(step, services.memory);
      return;
    case StepKind::Unwatch:
      StopWriteWatch();
      return;
    case StepKind::Stacks:
      // Gets no stop token, so a stop request takes effect only after the sampling has returned.
      LogThreadStacks(static_cast<int>(step.number), kStackSampleIntervalMs);
      return;
    case StepKind::Dump:
      Dump(step, services.memory);
      return;
    case StepKind::Save:
      Save(step, *services.memory, services.stop);
      return;
    case StepKind::Quit:
      Quit();
  }
}

// Time zero of the script is the construction, not Setup. The start is read through clock_, so the
// class must declare clock_ before start_. An injected clock has to run on the program clock's
// scale if Setup is used, because the player thread waits for times counted from start_ on the
// program clock.
ScriptInputDriver::ScriptInputDriver(std::vector<ScriptStep> steps, ScriptPlayerServices services,
                                     Clock clock)
    : rex::input::InputDriver(nullptr, 0),
      steps_(std::move(steps)),
      services_(std::move(services)),
      clock_(std::move(clock)),
      start_(clock_()) {}

std::uint32_t ScriptInputDriver::Setup() {
  // The thread works on its own copies, so it shares no step list with GetState and needs no lock.
  // The stop token is filled in on the thread because it exists only once the thread does.
  player_ = rex::clock::StartCountedJThread(
      [steps = steps_, start = start_, services = services_](std::stop_token stop) mutable {
        services.stop = std::move(stop);
        PlaySteps(steps, start, services);
      });
  return kResultSuccess;
}

void ScriptInputDriver::ListDevices(std::vector<rex::input::DeviceEntry>& devices) {
  devices.push_back({.id = kScriptPadId,
                     .index = 0,
                     .name = "Input script (Xbox 360 pad)",
                     .detail = "",
                     .pinned = true});
}

std::uint32_t ScriptInputDriver::GetState(rex::input::DeviceId device,
                                          rex::input::PadState* state) {
  if (device != kScriptPadId) {
    return kResultDeviceNotConnected;
  }
  // A null state only asks whether the pad is connected.
  if (state == nullptr) {
    return kResultSuccess;
  }
  const double now = static_cast<double>(clock_() - start_) / 1e9;
  rex::input::Gamepad pad;
  double stick_x = 0;
  double stick_y = 0;
  // Overlapping steps combine: buttons and triggers add up, while for the stick the last active
  // step in script order wins.
  for (const ScriptStep& step : steps_) {
    // A step at 2.0 lasting 0.5 is active from 2.0 up to but not including 2.5, so a step with no
    // duration never shows.
    if (!IsPadStep(step) || now < step.time || now >= step.time + step.duration) {
      continue;
    }
    if (step.kind == StepKind::Buttons) {
      pad.buttons = static_cast<std::uint16_t>(pad.buttons | step.buttons);
      pad.left_trigger = step.left_trigger ? 255 : pad.left_trigger;
      pad.right_trigger = step.right_trigger ? 255 : pad.right_trigger;
    } else {
      stick_x = step.stick_x;
      stick_y = step.stick_y;
    }
  }
  pad.thumb_lx = StickAxis(stick_x);
  pad.thumb_ly = StickAxis(stick_y);
  // Goes up with each reading even if the pad has not changed, so a reader comparing packet
  // numbers takes each state as new. It is atomic so that concurrent readings get different
  // numbers.
  state->packet_number = packet_number_.fetch_add(1, std::memory_order_relaxed) + 1;
  state->gamepad = pad;
  return kResultSuccess;
}

std::uint32_t ScriptInputDriver::GetCapabilities(rex::input::DeviceId device,
                                                 rex::input::PadCapabilities* capabilities) {
  if (device != kScriptPadId) {
    return kResultDeviceNotConnected;
  }
  if (capabilities != nullptr) {
    *capabilities = ScriptPadCapabilities();
  }
  return kResultSuccess;
}

// Vibration is accepted and dropped, as there is no motor to drive.
std::uint32_t ScriptInputDriver::SetState(rex::input::DeviceId device,
                                          rex::input::PadVibration* /*vibration*/) {
  return device == kScriptPadId ? kResultSuccess : kResultDeviceNotConnected;
}

// The pad counts as connected but never has a keystroke to give; its buttons are seen through
// GetState alone.
std::uint32_t ScriptInputDriver::GetKeystroke(rex::input::DeviceId device,
                                              rex::input::Keystroke* /*keystroke*/) {
  return device == kScriptPadId ? kResultEmpty : kResultDeviceNotConnected;
}

void InstallInputScript(rex::system::IInputSystem* input_system, rex::memory::Memory* memory,
                        std::function<std::uint64_t()> guest_frames,
                        PostToUiThread post_to_ui_thread) {
  const std::string script = FLAGS_input_script.Get();
  if (script.empty()) {
    return;
  }
  // Read and parsed before anything is installed, so a bad script leaves the game running without
  // the script pad.
  const std::optional<std::vector<ScriptStep>> steps = ReadScript(PathFromUtf8(script), script);
  if (!steps) {
    REXLOG_ERROR("core", "Input script: cannot use '{}'", script);
    return;
  }
  // AddDriver is called on the concrete class. A cast of a null pointer gives null too, so one
  // test covers both a missing and a different input system.
  auto* input = dynamic_cast<rex::input::InputSystem*>(input_system);
  if (input == nullptr) {
    REXLOG_ERROR("core", "Input script: no input system");
    return;
  }
  // The services go in without a stop token, which Setup supplies on the player thread.
  auto driver = std::make_unique<ScriptInputDriver>(
      *steps, ScriptPlayerServices{.memory = memory,
                                   .guest_frames = std::move(guest_frames),
                                   .post_to_ui_thread = std::move(post_to_ui_thread)});
  // Starts the player thread, so early steps may already play before the pad is added below.
  driver->Setup();
  // Through the menu input layer, as the controllers are: the menus own its
  // input too, and its player can be chosen.
  input->AddDriver(brightkins::MakeMenuInputDriver(std::move(driver), true));
  REXLOG_INFO("core", "Input script: playing '{}'", script);
}

}  // namespace dawnrecomp
