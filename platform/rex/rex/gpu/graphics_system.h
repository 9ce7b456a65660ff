#pragma once

// The graphics system the title draws through. This build has one plugin,
// "xenos": a software stand-in that counts the title's frames, can hold them
// (the title then stands still) and keeps the last picture for the presenter.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace rex::system {

// One finished picture of the title, 8-bit RGBA rows, top row first.
struct GuestPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

class IGraphicsSystem {
 public:
  virtual ~IGraphicsSystem() = default;
  // Guest frames presented so far; never decreases.
  virtual std::uint64_t frame_count() const = 0;
  // The title's swap, on its thread: waits while frames are held, then takes the
  // picture and counts one frame. Returns false, without counting, once the
  // graphics system is shutting down.
  virtual bool Swap(GuestPicture picture) = 0;
  // A copy of the last picture swapped (empty before the first), for the presenter.
  virtual GuestPicture LatestPicture() const = 0;
  // Ends every wait in Swap, now and later.
  virtual void Shutdown() = 0;
};

// plugin "xenos" with backend "any", "d3d12" or "vulkan"; empty for anything else.
std::unique_ptr<IGraphicsSystem> LoadGpuPlugin(std::string_view plugin, std::string_view backend);

// true: the title's frames are held, so the game stands still; false: they run
// again. Applies to every graphics system. Safe from any thread.
void SetGuestFramesHeld(bool held);
bool GuestFramesHeld();

}  // namespace rex::system
