#pragma once

// The input script's player: the script pad, an emulated Xbox 360 pad whose
// buttons, triggers and left stick follow the script's pad steps by the clock,
// and the player thread, which plays every other step at its time, in script
// order. Both read the program's clock (rex/clock.h), so a long step of the
// player never delays a pad step. The language is in input_script_language.h.

#include <atomic>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <thread>
#include <vector>

#include "dev/input_script_language.h"
#include "rex/clock.h"
#include "rex/input/input_driver.h"

namespace rex::memory {
class Memory;
}
namespace rex::system {
class IInputSystem;
}

namespace dawnrecomp {

inline constexpr rex::input::DeviceId kScriptPadId = 0x53435200;

using PostToUiThread = std::function<void(std::function<void()>)>;

// When input_script names a file that parses, adds the script pad to the input
// system and starts the player; logs why not otherwise (nothing for an empty
// flag). Called once, before the game's main thread starts. An empty
// post_to_ui_thread makes key, place and remove steps do nothing.
void InstallInputScript(rex::system::IInputSystem* input_system, rex::memory::Memory* memory,
                        std::function<std::uint64_t()> guest_frames,
                        PostToUiThread post_to_ui_thread);

// What the player needs to play a step.
struct ScriptPlayerServices {
  rex::memory::Memory* memory = nullptr;
  std::function<std::uint64_t()> guest_frames;
  PostToUiThread post_to_ui_thread;
  // Asked for when the player is to end: waits and long steps (scan, save,
  // fps, renderdoc) give up.
  std::stop_token stop{};
};

// Plays one step that is not a pad step on the calling thread, at once, as the
// player thread does when its time comes. quit ends the process.
void PlayScriptStep(const ScriptStep& step, const ScriptPlayerServices& services);

class ScriptInputDriver final : public rex::input::InputDriver {
 public:
  // Nanoseconds of the pad's clock; script time 0 is its reading at creation.
  // The player thread waits on the program's clock.
  using Clock = std::function<std::int64_t()>;

  ScriptInputDriver(std::vector<ScriptStep> steps, ScriptPlayerServices services,
                    Clock clock = rex::clock::NowNs);

  // Starts the player thread; 0. The driver's end stops the player and waits
  // for it, so the player never outlives the guest memory the runtime tears
  // down after its input system.
  std::uint32_t Setup() override;
  void ListDevices(std::vector<rex::input::DeviceEntry>& devices) override;
  // The pad as the pad steps active at this moment make it.
  std::uint32_t GetState(rex::input::DeviceId device, rex::input::PadState* state) override;
  std::uint32_t GetCapabilities(rex::input::DeviceId device,
                                rex::input::PadCapabilities* capabilities) override;
  std::uint32_t SetState(rex::input::DeviceId device, rex::input::PadVibration* vibration) override;
  std::uint32_t GetKeystroke(rex::input::DeviceId device,
                             rex::input::Keystroke* keystroke) override;

 private:
  const std::vector<ScriptStep> steps_;
  const ScriptPlayerServices services_;
  const Clock clock_;
  const std::int64_t start_;
  // The game's polling thread and the menus' reads both count.
  std::atomic<std::uint32_t> packet_number_{0};
  // Last: stopped and joined first when the driver goes.
  std::jthread player_;
};

}  // namespace dawnrecomp
