#pragma once

#include <cstdint>

#include "rex/input/input_types.h"

namespace rex::system {

// The input system as the game's kernel calls reach it: one pad per player 0-3.
// Each operation answers a result code (rex::input::kResultSuccess, ...).
// Polymorphic with RTTI, so callers may cast to the concrete input system.
class IInputSystem {
 public:
  virtual ~IInputSystem() = default;
  virtual std::uint32_t GetState(std::uint32_t player, input::PadState* state) = 0;
  virtual std::uint32_t SetState(std::uint32_t player, input::PadVibration* vibration) = 0;
  virtual std::uint32_t GetCapabilities(std::uint32_t player,
                                        input::PadCapabilities* capabilities) = 0;
  virtual std::uint32_t GetKeystroke(std::uint32_t player, input::Keystroke* keystroke) = 0;
};

}  // namespace rex::system
