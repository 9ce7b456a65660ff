#pragma once

// The runtime of one title: guest memory, the kernel state, the loaded image and
// the title's main thread, with the input and graphics systems handed to it.
//
// Use, in this order (all on one thread, except WaitForMainThread):
//   rex::Runtime runtime(game_folder, image_info);
//   runtime.Setup(std::move(graphics), std::move(input));  // false: the start fails
//   runtime.LoadXexImage("game:\\default.xex");            // false: the start fails
//   runtime.LaunchModule();                                // the main thread runs
//   runtime.WaitForMainThread();                           // from a host thread
// Destroying the runtime asks the title to end and waits for its main thread.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>

#include "rex/gpu/graphics_system.h"
#include "rex/kernel/guest_thread.h"
#include "rex/memory.h"
#include "rex/ppc.h"
#include "rex/system/input_system.h"
#include "rex/system/kernel_state.h"

namespace rex {

class Runtime {
 public:
  // game_data_root is the folder "game:" names.
  Runtime(std::filesystem::path game_data_root, PPCImageInfo image_info);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Reserves guest memory, builds the kernel state (published through
  // rex::system::kernel_state) and takes both systems (either may be null), then
  // calls the image's kernel-state callback. False, with a log line, on failure.
  bool Setup(std::unique_ptr<system::IGraphicsSystem> graphics_system,
             std::unique_ptr<system::IInputSystem> input_system);

  // Loads the executable named by a guest path ("game:\default.xex") from the game
  // folder and maps the image range read/write. The stand-in loader checks the
  // file's XEX2 mark but decodes nothing: the recompiled code is linked in.
  // False, with a log line, when the file is missing or not an executable.
  bool LoadXexImage(std::string_view guest_path);

  // Starts the title's main thread at the image's entry point: the function the
  // table maps at the guest code base. False when there is none or it is running.
  bool LaunchModule();

  // Blocks until the main thread has ended (or the runtime was torn down without
  // one). Safe from any host thread, any number of times.
  void WaitForMainThread();

  // Asks the title to end and releases held frames; returns at once.
  void TerminateTitle();

  memory::Memory* memory() const { return memory_.get(); }
  system::KernelState* kernel_state() const { return kernel_state_.get(); }
  system::IInputSystem* input_system() const { return input_system_.get(); }
  system::IGraphicsSystem* graphics_system() const { return graphics_system_.get(); }
  const PPCImageInfo& image_info() const { return image_info_; }
  const std::filesystem::path& game_data_root() const { return game_data_root_; }

  // The guest code base, where the main thread starts.
  std::uint32_t entry_point() const { return image_info_.code_base; }

 private:
  void MarkMainThreadDone();

  std::filesystem::path game_data_root_;
  PPCImageInfo image_info_;
  std::unique_ptr<memory::Memory> memory_;
  std::unique_ptr<system::IGraphicsSystem> graphics_system_;
  std::unique_ptr<system::IInputSystem> input_system_;
  std::unique_ptr<system::KernelState> kernel_state_;
  std::unique_ptr<kernel::GuestThread> main_thread_;
  std::mutex done_mutex_;
  std::condition_variable done_changed_;
  bool main_thread_done_ = false;
};

}  // namespace rex
