/*
 * Builds one title's runtime in steps, each checking that the step it needs has been done: Setup
 * creates memory and kernel state, LoadXexImage maps the image range, and LaunchModule starts the
 * main thread. The end of that thread travels through its exit callback to main_thread_done_,
 * which WaitForMainThread watches under done_mutex_. TerminateTitle only asks for the end; the
 * destructor then releases the thread and wakes remaining waiters.
 */
#include "rex/runtime.h"

#include <fstream>
#include <string>

#include "rex/clock.h"
#include "rex/logging.h"

namespace rex {
namespace {

constexpr std::string_view kGameDevice = "game:";
constexpr char kXexMagic[] = {'X', 'E', 'X', '2'};

// "game:\dir\file" -> root/dir/file; empty for another device.
std::filesystem::path ResolveGuestPath(const std::filesystem::path& root,
                                       std::string_view guest_path) {
  if (guest_path.substr(0, kGameDevice.size()) != kGameDevice) {
    return {};
  }
  std::filesystem::path path = root;
  std::string part;
  // Separators of either kind close a part, and empty parts are dropped. For "game:\default.xex"
  // the rest is "\default.xex": the first backslash finds no part, and "default.xex" is appended
  // after the loop, giving root/default.xex.
  for (char c : guest_path.substr(kGameDevice.size())) {
    if (c == '\\' || c == '/') {
      if (!part.empty()) {
        path /= part;
      }
      part.clear();
    } else {
      part.push_back(c);
    }
  }
  if (!part.empty()) {
    path /= part;
  }
  return path;
}

}  // namespace

Runtime::Runtime(std::filesystem::path game_data_root, PPCImageInfo image_info)
    : game_data_root_(std::move(game_data_root)), image_info_(image_info) {}

Runtime::~Runtime() {
  TerminateTitle();
  // Reset by hand because the exit callback uses done_mutex_ and done_changed_, which are declared
  // after main_thread_ and would otherwise be destroyed before it.
  main_thread_.reset();
  // Covers a runtime whose main thread was never launched, where no exit callback releases the
  // waiters.
  MarkMainThreadDone();
  // Withdraws the global pointer only if it still names this runtime's kernel state, so another
  // runtime's published state is left alone.
  if (system::kernel_state() == kernel_state_.get()) {
    system::SetKernelState(nullptr);
  }
}

bool Runtime::Setup(std::unique_ptr<system::IGraphicsSystem> graphics_system,
                    std::unique_ptr<system::IInputSystem> input_system) {
  if (kernel_state_ != nullptr) {
    REXLOG_ERROR("core", "Runtime: set up twice");
    return false;
  }
  memory_ = std::make_unique<memory::Memory>();
  if (!memory_->is_valid()) {
    return false;
  }
  // Both systems are stored first because the kernel state receives raw pointers to them. They are
  // also declared before it, so they outlive it on destruction.
  graphics_system_ = std::move(graphics_system);
  input_system_ = std::move(input_system);
  kernel_state_ = std::make_unique<system::KernelState>(memory_.get(), input_system_.get(),
                                                        graphics_system_.get());
  system::SetKernelState(kernel_state_.get());
  if (image_info_.kernel_state_callback != nullptr) {
    image_info_.kernel_state_callback(kernel_state_.get());
  }
  return true;
}

bool Runtime::LoadXexImage(std::string_view guest_path) {
  if (memory_ == nullptr) {
    REXLOG_ERROR("core", "Runtime: load before set-up");
    return false;
  }
  const std::filesystem::path path = ResolveGuestPath(game_data_root_, guest_path);
  std::ifstream in(path, std::ios::binary);
  char magic[sizeof(kXexMagic)] = {};
  // An empty path means the device was not "game:". A file shorter than the four-byte mark fails
  // the read and is reported the same way as a missing one.
  if (path.empty() || !in.read(magic, sizeof(magic))) {
    REXLOG_ERROR("core", "Runtime: cannot load {} ({})", std::string(guest_path), path.string());
    return false;
  }
  if (!std::equal(std::begin(magic), std::end(magic), std::begin(kXexMagic))) {
    REXLOG_ERROR("core", "Runtime: {} is not an executable image", path.string());
    return false;
  }
  memory::BaseHeap* heap = memory_->LookupHeap(image_info_.image_base);
  if (heap == nullptr ||
      !heap->AllocFixed(image_info_.image_base, image_info_.image_size,
                        memory::kMemoryProtectRead | memory::kMemoryProtectWrite)) {
    REXLOG_ERROR("core", "Runtime: cannot map the image at {:08X} ({:X} bytes)",
                 image_info_.image_base, image_info_.image_size);
    return false;
  }
  REXLOG_INFO("core", "Runtime: loaded {} at {:08X}", std::string(guest_path),
              image_info_.image_base);
  return true;
}

bool Runtime::LaunchModule() {
  // main_thread_ stays set after the thread has ended, so a runtime launches its title once; only
  // a failed Resume clears it and permits another try.
  if (memory_ == nullptr || main_thread_ != nullptr) {
    return false;
  }
  PPCFunc* entry = LookupGuestFunction(image_info_.function_mappings, entry_point());
  if (entry == nullptr) {
    REXLOG_ERROR("core", "Runtime: no function at the entry point {:08X}", entry_point());
    return false;
  }
  main_thread_ = kernel::GuestThread::Create(*memory_, entry, 0, "Main XThread");
  if (main_thread_ == nullptr) {
    return false;
  }
  // Installed before Resume, so even a thread that ends at once still marks itself done.
  main_thread_->SetExitCallback([this] {
    REXLOG_INFO("core", "Runtime: the title's main thread ended");
    MarkMainThreadDone();
  });
  if (!main_thread_->Resume()) {
    main_thread_.reset();
    return false;
  }
  return true;
}

void Runtime::WaitForMainThread() {
  std::unique_lock lock(done_mutex_);
  // The predicate lets a call made after the end return immediately and ignores spurious wake-ups.
  done_changed_.wait(lock, [this] { return main_thread_done_; });
}

void Runtime::TerminateTitle() {
  // The title's frames stop: waits on a simulated clock must still end.
  clock::ResumeRealTime();
  if (kernel_state_ != nullptr) {
    kernel_state_->TerminateTitle();
  }
  if (graphics_system_ != nullptr) {
    graphics_system_->Shutdown();
  }
}

void Runtime::MarkMainThreadDone() {
  {
    // The flag changes under the lock so that a waiter cannot check it, miss the notification and
    // then sleep forever. Repeated calls do no harm.
    std::lock_guard lock(done_mutex_);
    main_thread_done_ = true;
  }
  done_changed_.notify_all();
}

}  // namespace rex
