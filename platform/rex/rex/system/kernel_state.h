#pragma once

// The kernel's view of the running title: its guest memory, id and game data,
// achievements, and the input and graphics systems its kernel calls reach.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "rex/kernel/xdbf.h"
#include "rex/system/achievement_manager.h"

namespace rex::memory {
class Memory;
}

namespace rex::system {

class IInputSystem;
class IGraphicsSystem;

class KernelState {
 public:
  // The systems are not owned and may be null; they must outlive the kernel state.
  KernelState(memory::Memory* memory, IInputSystem* input_system, IGraphicsSystem* graphics_system);
  KernelState(const KernelState&) = delete;
  KernelState& operator=(const KernelState&) = delete;

  memory::Memory* memory() const { return memory_; }
  IInputSystem* input_system() const { return input_system_; }
  IGraphicsSystem* graphics_system() const { return graphics_system_; }
  AchievementManager* achievement_manager() { return &achievement_manager_; }

  // Set by the title when it starts; 0 before.
  std::uint32_t title_id() const { return title_id_.load(); }
  void set_title_id(std::uint32_t title_id) { title_id_.store(title_id); }
  // Empty (not valid) while the title has none.
  util::XdbfGameData title_xdbf() const;
  void set_title_xdbf(util::XdbfGameData game_data);

  // Asks the title to end; its frame loop checks this every frame.
  void TerminateTitle() { terminating_.store(true); }
  bool is_title_terminating() const { return terminating_.load(); }

 private:
  memory::Memory* memory_;
  IInputSystem* input_system_;
  IGraphicsSystem* graphics_system_;
  AchievementManager achievement_manager_;
  std::atomic<std::uint32_t> title_id_{0};
  mutable std::mutex xdbf_mutex_;
  util::XdbfGameData title_xdbf_;
  std::atomic<bool> terminating_{false};
};

// The running runtime's kernel state, or null while there is none.
KernelState* kernel_state();
void SetKernelState(KernelState* state);

}  // namespace rex::system
