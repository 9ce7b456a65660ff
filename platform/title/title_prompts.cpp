/*
 * Turns a screen number and a dialog into the two guest words that stand for a prompt.
 * ShowPlayPrompt and ShowTimeline choose what to show, Show writes the words, and DialogPointer
 * supplies the address, building a guest object the first time a real dialog is needed. Those
 * objects are kept in objects_ and reused for as long as the PromptScreens lives.
 */
#include "title_prompts.h"

#include <iterator>

#include "title_guest.h"

namespace dawn::title {
namespace {

constexpr std::uint32_t kDialogObjectSize = 0x200;
constexpr std::uint32_t kUnmappedAddress = 0x30000000;  // a free page of the low heap
constexpr std::uint32_t kOutsideHeapsAddress = 0xFFFFF100;

std::uint32_t DialogIdentifier(PromptDialog dialog) {
  switch (dialog) {
    case PromptDialog::kAsksPlayer1:
      return 0x049B83C4;
    case PromptDialog::kAsksPlayer2:
      return 0x9D92D27E;
    case PromptDialog::kTired:
      return 0x8F980361;
    case PromptDialog::kTooManyBrightkins:
      return 0xCE3BDD24;
    case PromptDialog::kTooManyToys:
      return 0x4F826D46;
    case PromptDialog::kTooManyToysSecond:
      return 0xF568FF72;
    case PromptDialog::kTooManyToysThird:
      return 0xA66A468E;
    case PromptDialog::kTooManyToysFourth:
      return 0xC23393BE;
    // DialogPointer handles kNone and the four bad pointer cases itself, so they do not get this
    // far.
    default:
      return 0;
  }
}

struct TimelineStep {
  std::uint32_t frames;
  std::uint32_t screen;
  PromptDialog dialog;
};

// Rows play in order and then repeat. They add up to 1953 frames, about 32.5 seconds at 60 per
// second.
constexpr TimelineStep kTimeline[] = {
    {3, 2, PromptDialog::kAsksPlayer2},  // 50 ms: too short to open the menu
    {30, 0, PromptDialog::kNone},
    {60, 2, PromptDialog::kAsksPlayer1},
    {60, 2, PromptDialog::kAsksPlayer2},  // straight from player 1 to player 2
    {30, 0, PromptDialog::kNone},
    {60, 2, PromptDialog::kTired},
    {30, 2, PromptDialog::kAsksPlayer1},
    {60, 2, PromptDialog::kTired},
    {30, 0, PromptDialog::kNone},
    {1200, 2, PromptDialog::kTooManyToys},  // 20 s
    {60, 2, PromptDialog::kTooManyBrightkins},
    {30, 2, PromptDialog::kTooManyToysSecond},
    {30, 2, PromptDialog::kTooManyToysThird},
    {30, 2, PromptDialog::kTooManyToysFourth},
    {60, 5, PromptDialog::kNone},
    {30, 2, PromptDialog::kNullPointer},
    {30, 2, PromptDialog::kUnalignedPointer},
    {30, 2, PromptDialog::kUnmappedPointer},
    {30, 2, PromptDialog::kOutsideHeaps},
    {60, 0, PromptDialog::kNone},
};

std::uint64_t TimelineLength() {
  std::uint64_t total = 0;
  for (const TimelineStep& step : kTimeline) {
    total += step.frames;
  }
  return total;
}

}  // namespace

PromptScreens::PromptScreens(rex::memory::Memory& memory) : memory_(memory) {}

std::uint32_t PromptScreens::DialogPointer(PromptDialog dialog) {
  switch (dialog) {
    case PromptDialog::kNone:
    case PromptDialog::kNullPointer:
      return 0;
    case PromptDialog::kUnalignedPointer:
      // Starts from a real object, so the address is mapped and only its alignment is off.
      return DialogPointer(PromptDialog::kAsksPlayer1) + 2;
    case PromptDialog::kUnmappedPointer:
      return kUnmappedAddress;
    case PromptDialog::kOutsideHeaps:
      return kOutsideHeapsAddress;
    default:
      break;
  }
  // Show may run every frame, so without this lookup each call would allocate another 0x200 bytes.
  auto it = objects_.find(dialog);
  if (it != objects_.end()) {
    return it->second;
  }
  const std::uint32_t object = memory_.LookupHeap(0)->Alloc(
      kDialogObjectSize, 0, rex::memory::kMemoryProtectRead | rex::memory::kMemoryProtectWrite);
  // The identifier is in place before the address is handed out, so the pointer is not published
  // to an object without one.
  memory_.StoreAtomic<std::uint32_t>(object + kDialogIdOffset, DialogIdentifier(dialog));
  objects_[dialog] = object;
  return object;
}

void PromptScreens::Show(std::uint32_t screen, PromptDialog dialog) {
  // Written ahead of the screen number, so that screen 2 is announced with its pointer already
  // stored. Other screens get 0 whatever dialog is passed.
  memory_.StoreAtomic<std::uint32_t>(kPromptDialogAddress, screen == 2 ? DialogPointer(dialog) : 0);
  memory_.StoreAtomic<std::uint32_t>(kPromptScreenAddress, screen);
}

void PromptScreens::ShowPlayPrompt(bool asks) {
  Show(asks ? 2 : 0, PromptDialog::kAsksPlayer1);
}

void PromptScreens::ShowTimeline(std::uint64_t scene_frame) {
  // The remainder is below the total length, so the loop always finds a step. Frame 40 passes the
  // 3 and 30 frame rows and is frame 7 of the first player 1 prompt.
  std::uint64_t at = scene_frame % TimelineLength();
  for (const TimelineStep& step : kTimeline) {
    if (at < step.frames) {
      Show(step.screen, step.dialog);
      return;
    }
    at -= step.frames;
  }
}

}  // namespace dawn::title
