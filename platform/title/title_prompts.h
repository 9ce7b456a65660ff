#pragma once

// The game's portal-prompt screens as guest words: the screen number at
// 0x82C569E8 and, on screen 2, the dialog pointer at 0x82C5792C whose object
// holds its identifier at +0x1B0.

#include <cstdint>
#include <map>

#include "rex/memory.h"

namespace dawn::title {

enum class PromptDialog {
  kNone,
  kAsksPlayer1,
  kAsksPlayer2,
  kTired,
  kTooManyBrightkins,
  kTooManyToys,
  kTooManyToysSecond,
  kTooManyToysThird,
  kTooManyToysFourth,
  kNullPointer,
  kUnalignedPointer,
  kUnmappedPointer,
  kOutsideHeaps,
};

class PromptScreens {
 public:
  explicit PromptScreens(rex::memory::Memory& memory);

  // Writes the screen number and, for a dialog, the pointer.
  void Show(std::uint32_t screen, PromptDialog dialog);
  // The play scene asks player 1 for a figure whenever the portal reports none
  // standing on it, as the game does: figures lifted off bring the prompt back.
  // A figure placed before the start is not asked for while it is being read.
  void ShowPlayPrompt(bool asks);
  // The fixed timeline of the "prompts" scene, frame by frame (60 per second).
  void ShowTimeline(std::uint64_t scene_frame);

 private:
  std::uint32_t DialogPointer(PromptDialog dialog);

  rex::memory::Memory& memory_;
  std::map<PromptDialog, std::uint32_t> objects_;
};

}  // namespace dawn::title
