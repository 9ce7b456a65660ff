/*
 * Counts the title's frames, keeps the latest picture and can block the title inside Swap. Swap
 * first waits while frames are held, then stores the picture and raises the count; after Shutdown
 * it returns false and stores nothing. The hold state is shared by all graphics systems in the
 * process, and its mutex also guards each system's shutdown flag, so one condition variable serves
 * both reasons to wake.
 */
#include "rex/gpu/graphics_system.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "rex/clock.h"
#include "rex/logging.h"

namespace rex::system {
namespace {

// Held frames are process-wide, like the switch that sets them.
struct HoldState {
  std::mutex mutex;
  std::condition_variable changed;
  bool held = false;
};

HoldState& Hold() {
  static HoldState state;
  return state;
}

class XenosGraphicsSystem final : public IGraphicsSystem {
 public:
  std::uint64_t frame_count() const override { return frame_count_.load(); }

  bool Swap(GuestPicture picture) override {
    HoldState& hold = Hold();
    {
      std::unique_lock lock(hold.mutex);
      if (hold.held && !shutting_down_) {
        // The held title moves no simulated clock: time goes on meanwhile.
        const clock::OffTheClock held;
        // The wait releases the mutex, so SetGuestFramesHeld and Shutdown can get in. The
        // condition is tested again after each wake, since a notification may be meant for another
        // system.
        hold.changed.wait(lock, [&] { return !hold.held || shutting_down_; });
      }
      if (shutting_down_) {
        return false;
      }
    }
    {
      std::lock_guard lock(picture_mutex_);
      picture_ = std::move(picture);
    }
    // Raised after the picture is stored, so whoever sees the new count finds that picture or a
    // later one.
    frame_count_.fetch_add(1);
    return true;
  }

  GuestPicture LatestPicture() const override {
    std::lock_guard lock(picture_mutex_);
    return picture_;
  }

  void Shutdown() override {
    HoldState& hold = Hold();
    {
      std::lock_guard lock(hold.mutex);
      // Set under the mutex so that a Swap between its test and its sleep cannot miss the
      // notification.
      shutting_down_ = true;
    }
    hold.changed.notify_all();
  }

 private:
  std::atomic<std::uint64_t> frame_count_{0};
  bool shutting_down_ = false;  // guarded by the hold mutex
  mutable std::mutex picture_mutex_;
  GuestPicture picture_;
};

}  // namespace

std::unique_ptr<IGraphicsSystem> LoadGpuPlugin(std::string_view plugin, std::string_view backend) {
  if (plugin != "xenos") {
    REXLOG_ERROR("core", "GPU: no plugin named '{}'", std::string(plugin));
    return nullptr;
  }
  if (backend != "any" && backend != "d3d12" && backend != "vulkan") {
    REXLOG_ERROR("core", "GPU: unknown backend '{}'", std::string(backend));
    return nullptr;
  }
  REXLOG_INFO("core", "GPU: xenos (software stand-in) for backend {}", std::string(backend));
  return std::make_unique<XenosGraphicsSystem>();
}

void SetGuestFramesHeld(bool held) {
  HoldState& hold = Hold();
  {
    std::lock_guard lock(hold.mutex);
    hold.held = held;
  }
  hold.changed.notify_all();
}

bool GuestFramesHeld() {
  HoldState& hold = Hold();
  std::lock_guard lock(hold.mutex);
  return hold.held;
}

}  // namespace rex::system
