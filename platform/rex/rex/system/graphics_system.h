#pragma once

#include <cstdint>

namespace rex::system {

// The graphics system a GPU plugin supplies; the runtime configuration holds it.
class IGraphicsSystem {
 public:
  virtual ~IGraphicsSystem() = default;
  // Guest frames presented so far; never decreases.
  virtual std::uint64_t frame_count() const = 0;
};

}  // namespace rex::system
