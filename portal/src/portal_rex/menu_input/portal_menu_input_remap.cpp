/*
 * Changes the pad state on its way to the game, scales vibration and sends short rumble pulses of
 * its own. RemapButtons first resolves every source's flag to a target and then rebuilds the pad
 * from an untouched original. A pulse starts the motors at once and queues a stop for each
 * controller, which a single worker thread sends when it is due. Pulses, worker and ForgetDriver
 * share the stops' mutex; where the state lock is needed too, it is taken second, and keeping that
 * order prevents a deadlock.
 */
#include "portal_rex/menu_input/portal_menu_input_remap.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "portal_rex/menu_input/portal_menu_input_state.h"
#include "rex/clock.h"
#include "rex/cvar.h"
#include "rex/logging.h"

REX_DECLARE_FLAG(std::string, pad_map_a);
REX_DECLARE_FLAG(std::string, pad_map_b);
REX_DECLARE_FLAG(std::string, pad_map_x);
REX_DECLARE_FLAG(std::string, pad_map_y);
REX_DECLARE_FLAG(std::string, pad_map_lb);
REX_DECLARE_FLAG(std::string, pad_map_rb);
REX_DECLARE_FLAG(std::string, pad_map_lt);
REX_DECLARE_FLAG(std::string, pad_map_rt);
REX_DECLARE_FLAG(std::string, pad_map_ls);
REX_DECLARE_FLAG(std::string, pad_map_rs);
REX_DECLARE_FLAG(std::int32_t, pad_rumble_p1);
REX_DECLARE_FLAG(std::int32_t, pad_rumble_p2);

namespace brightkins {
namespace menu_input {
namespace {

using rex::input::DeviceId;
using rex::input::Gamepad;
using rex::input::PadVibration;

enum class Control { kButton, kLeftTrigger, kRightTrigger };

// A row serves both as a source and as a possible target: its name is the suffix of its flag and
// also the word another flag uses to point at it.
struct RemapSource {
  std::string_view name;
  std::uint16_t mask;  // 0 for a trigger
  Control control;
  const rex::cvar::Flag<std::string>* flag;
};

// In the order the sources are applied.
const RemapSource kSources[] = {
    {"a", rex::input::kButtonA, Control::kButton, &FLAGS_pad_map_a},
    {"b", rex::input::kButtonB, Control::kButton, &FLAGS_pad_map_b},
    {"x", rex::input::kButtonX, Control::kButton, &FLAGS_pad_map_x},
    {"y", rex::input::kButtonY, Control::kButton, &FLAGS_pad_map_y},
    {"lb", rex::input::kButtonLeftShoulder, Control::kButton, &FLAGS_pad_map_lb},
    {"rb", rex::input::kButtonRightShoulder, Control::kButton, &FLAGS_pad_map_rb},
    {"lt", 0, Control::kLeftTrigger, &FLAGS_pad_map_lt},
    {"rt", 0, Control::kRightTrigger, &FLAGS_pad_map_rt},
    {"ls", rex::input::kButtonLeftThumb, Control::kButton, &FLAGS_pad_map_ls},
    {"rs", rex::input::kButtonRightThumb, Control::kButton, &FLAGS_pad_map_rs},
};
constexpr std::size_t kSourceCount = std::size(kSources);
constexpr int kNoTarget = -1;

// What a remap never touches: the directional pad, start and back. (Guide is
// gone before the remap; the bit above it is unused.)
constexpr std::uint16_t kFixedButtons = rex::input::kButtonDpadUp | rex::input::kButtonDpadDown |
                                        rex::input::kButtonDpadLeft | rex::input::kButtonDpadRight |
                                        rex::input::kButtonStart | rex::input::kButtonBack;
constexpr std::uint8_t kTriggerRest = 30;
constexpr std::uint8_t kFullTrigger = 255;

constexpr auto kPulseLength = std::chrono::milliseconds(250);

// Once for each text a flag takes, however often the pads are polled.
void WarnNamesNoButton(std::size_t source, const std::string& text) {
  static std::mutex mutex;
  static std::array<std::string, kSourceCount> warned;
  std::lock_guard lock(mutex);
  // Only the last bad text of each source is remembered, so changing from one bad name to another
  // and back warns again.
  if (warned[source] == text) {
    return;
  }
  warned[source] = text;
  REXLOG_WARN("core", "Input: pad_map_{} = '{}' names no button; the button keeps its own",
              kSources[source].name, text);
}

// Returns an index into kSources, or kNoTarget for "off". Letter case is ignored but spaces are
// not removed, so "a " counts as an unknown name.
int TargetOf(std::size_t source) {
  // Kept as typed, so that the warning quotes the player's own spelling.
  const std::string given = kSources[source].flag->Get();
  std::string text = given;
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (text.empty()) {
    return static_cast<int>(source);
  }
  if (text == "off") {
    return kNoTarget;
  }
  for (std::size_t target = 0; target < kSourceCount; ++target) {
    if (kSources[target].name == text) {
      return static_cast<int>(target);
    }
  }
  // A typing slip must not take a button away from the player.
  WarnNamesNoButton(source, given);
  return static_cast<int>(source);
}

// Several sources may share a target, so presses are combined rather than overwritten. With a
// mapped to rt, pressing a gives 255 even if rt itself is only at 120. A button target ignores the
// value: any press at all sets it fully.
void Press(Gamepad& pad, const RemapSource& target, std::uint8_t value) {
  switch (target.control) {
    case Control::kButton:
      pad.buttons = static_cast<std::uint16_t>(pad.buttons | target.mask);
      return;
    case Control::kLeftTrigger:
      pad.left_trigger = std::max(pad.left_trigger, value);
      return;
    case Control::kRightTrigger:
      pad.right_trigger = std::max(pad.right_trigger, value);
      return;
  }
}

// How far the source is pressed: 255 for a pressed button, a trigger's own
// value above its rest zone, else 0.
std::uint8_t PressOf(const Gamepad& pad, const RemapSource& source) {
  switch (source.control) {
    case Control::kButton:
      return (pad.buttons & source.mask) != 0 ? kFullTrigger : 0;
    case Control::kLeftTrigger:
      // Without the rest zone, a trigger mapped to a button would press it at the slightest touch.
      // Values above it are passed on as they are, so 31 stays 31.
      return pad.left_trigger > kTriggerRest ? pad.left_trigger : 0;
    case Control::kRightTrigger:
      return pad.right_trigger > kTriggerRest ? pad.right_trigger : 0;
  }
  return 0;
}

// Multiplies in 32 bits, since 65535 * 100 does not fit in 16; 65535 at 50 percent gives 32767.
// The strength must lie between 0 and 100 for the result to fit again.
std::uint16_t Scaled(std::uint16_t speed, int strength) {
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(speed) *
                                    static_cast<std::uint32_t>(strength) / 100);
}

struct RumbleTarget {
  const MenuInputDriver* owner;
  DeviceId device;
};

// Runs both motors at the same speed, 0 being the stop. The caller holds the stops' mutex, which
// makes ForgetDriver wait until the call is over.
void SendRumble(const RumbleTarget& target, std::uint16_t speed) {
  PadVibration vibration{speed, speed};
  target.owner->wrapped().SetState(target.device, &vibration);
}

// The pulses' stops, sent by one worker thread. Every call to a wrapped driver
// happens under its mutex, and a wrapper that goes away takes the mutex first,
// so no stop reaches a driver that has gone. Never destroyed: the worker may
// still wait on it while the process ends.
struct PulseStops {
  struct Stop {
    std::int64_t at_ns;
    RumbleTarget target;
  };
  std::mutex mutex;
  rex::clock::Condition wake;
  std::vector<Stop> pending;
  bool worker_started = false;
};

PulseStops& Stops() {
  static auto* stops = new PulseStops;
  return *stops;
}

// The worker's endless loop. It holds the mutex except while waiting, and deals with one stop per
// turn, searching for the earliest again each time because the list may have changed during a
// wait.
void RunPulseStops() {
  PulseStops& stops = Stops();
  std::unique_lock lock(stops.mutex);
  for (;;) {
    if (stops.pending.empty()) {
      stops.wake.wait(lock, [&stops] { return !stops.pending.empty(); });
      continue;
    }
    const auto first = std::min_element(
        stops.pending.begin(), stops.pending.end(),
        [](const PulseStops::Stop& a, const PulseStops::Stop& b) { return a.at_ns < b.at_ns; });
    if (rex::clock::NowNs() < first->at_ns) {
      // Wakes when the stop is due or when a new pulse arrives. The iterator may no longer be
      // valid after the wait, so the loop starts over instead of using it.
      stops.wake.wait_for(lock, std::chrono::nanoseconds(first->at_ns - rex::clock::NowNs()));
      continue;
    }
    // Copied first, because erase invalidates the iterator.
    const RumbleTarget target = first->target;
    stops.pending.erase(first);
    SendRumble(target, 0);
  }
}

// Caller holds the stops' mutex.
std::vector<RumbleTarget> ControllersToPulse(std::uint32_t player) {
  State& state = Shared();
  // Released on return, before any motor call, so polling devices does not have to wait for a
  // driver.
  std::lock_guard lock(state.mutex);
  std::vector<RumbleTarget> targets;
  for (const auto& [id, record] : state.devices) {
    // Records outlive their wrappers, so a null owner means there is currently no driver to send
    // to.
    if (record.owner != nullptr && !record.owner->keyboard() && PlayerOf(record) == player) {
      targets.push_back({record.owner, id});
    }
  }
  return targets;
}

}  // namespace

void RemapButtons(Gamepad& pad) {
  std::array<int, kSourceCount> targets{};
  bool identity = true;
  for (std::size_t source = 0; source < kSourceCount; ++source) {
    targets[source] = TargetOf(source);
    identity = identity && targets[source] == static_cast<int>(source);
  }
  // Leaving here also preserves trigger values inside the rest zone, which the rebuild would turn
  // into 0.
  if (identity) {
    return;
  }
  // The copy carries over whatever else the pad holds; only the buttons and triggers are built
  // anew.
  Gamepad remapped = pad;
  remapped.buttons = pad.buttons & kFixedButtons;
  remapped.left_trigger = 0;
  remapped.right_trigger = 0;
  // Reads from the original and writes to the copy, which makes swaps work: with a mapped to b and
  // b to a, pressing a yields b alone and is not mapped back again.
  for (std::size_t source = 0; source < kSourceCount; ++source) {
    const std::uint8_t press = PressOf(pad, kSources[source]);
    if (press != 0 && targets[source] != kNoTarget) {
      Press(remapped, kSources[targets[source]], press);
    }
  }
  pad = remapped;
}

PadVibration ScaledVibration(const PadVibration& vibration, std::uint32_t player) {
  // Scaled relies on these limits: a negative strength would become a huge unsigned factor, and
  // one above 100 could overflow the motor speed.
  const int strength = std::clamp(
      static_cast<int>(player == 0 ? FLAGS_pad_rumble_p1.Get() : FLAGS_pad_rumble_p2.Get()), 0,
      100);
  return {Scaled(vibration.left_motor_speed, strength),
          Scaled(vibration.right_motor_speed, strength)};
}

void ForgetDriver(const MenuInputDriver* owner) {
  PulseStops& stops = Stops();
  // Both locks are held to the end, so PulseRumble cannot pick this driver between the removal of
  // its stops and the clearing of the records.
  std::lock_guard stops_lock(stops.mutex);
  std::erase_if(stops.pending,
                [owner](const PulseStops::Stop& stop) { return stop.target.owner == owner; });
  State& state = Shared();
  std::lock_guard lock(state.mutex);
  for (auto& [id, record] : state.devices) {
    if (record.owner == owner) {
      // Only the pointer is cleared, so the device keeps its chosen player. DetectCombos sets the
      // owner again when a wrapper next polls the device.
      record.owner = nullptr;
    }
  }
}

}  // namespace menu_input

// The percent given is already the strength to feel: no scaling by the
// player's vibration strength.
void PulseRumble(std::uint32_t player, int percent) {
  menu_input::PulseStops& stops = menu_input::Stops();
  // Held from choosing the controllers until their stops are queued, so no driver can be forgotten
  // in between.
  std::lock_guard lock(stops.mutex);
  const std::vector<menu_input::RumbleTarget> targets = menu_input::ControllersToPulse(player);
  if (targets.empty()) {
    return;
  }
  // Maps 0-100 to the full motor range; 50 gives 32767, and the largest product, 6553500, fits in
  // an int.
  const auto speed = static_cast<std::uint16_t>(std::clamp(percent, 0, 100) * 65535 / 100);
  const std::int64_t stop_at =
      rex::clock::DeadlineAfter(std::chrono::nanoseconds(menu_input::kPulseLength));
  for (const menu_input::RumbleTarget& target : targets) {
    menu_input::SendRumble(target, speed);
    stops.pending.push_back({stop_at, target});
  }
  // Started by the first pulse that finds a controller. The new thread waits for the mutex held
  // here, so it sees the stops already queued.
  if (!stops.worker_started) {
    stops.worker_started = true;
    std::thread(menu_input::RunPulseStops).detach();
  }
  // The worker may be waiting on an empty list or for a later stop, so it has to look again.
  stops.wake.notify_one();
}

}  // namespace brightkins
