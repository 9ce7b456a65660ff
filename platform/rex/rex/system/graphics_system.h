#pragma once

#include <cstdint>
#include <vector>

namespace rex::system {

// One finished picture of the title, 8-bit RGBA rows, top row first.
struct GuestPicture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// The graphics system a GPU plugin supplies; the runtime configuration holds it.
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

}  // namespace rex::system
