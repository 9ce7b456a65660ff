/*
 * Translates between key texts, virtual-key codes and SDL codes by searching KeyTable from its
 * start, and keeps one held flag per code. The first matching row wins, so the order of rows
 * decides the answer where several share a code. The flags are separate atomics and take no lock.
 */
#include "rex/ui/keys.h"

#include <SDL.h>

#include <array>
#include <atomic>
#include <cctype>

#include "rex/ui/imgui_compat.h"
#include "rex/ui/key_table.h"

namespace rex::ui {
namespace {

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    // std::tolower is undefined for negative values, which a plain char may hold, hence the casts.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

std::array<std::atomic<bool>, 256>& HeldKeys() {
  static std::array<std::atomic<bool>, 256> held{};
  return held;
}

}  // namespace

VirtualKey ParseVirtualKey(std::string_view text) {
  if (SameTextIgnoringCase(text, "Back")) {
    text = "Backspace";
  }
  for (const KeyRow& row : KeyTable()) {
    // Rows without a code are passed over, so a later row with the same text can still match.
    if (row.virtual_key != kVirtualKeyNone && SameTextIgnoringCase(text, row.name)) {
      return row.virtual_key;
    }
  }
  return kVirtualKeyNone;
}

std::string VirtualKeyToString(VirtualKey key) {
  if (key == kVirtualKeyNone) {
    return {};
  }
  for (const KeyRow& row : KeyTable()) {
    if (row.virtual_key == key) {
      return std::string(row.name);
    }
  }
  return {};
}

VirtualKey VirtualKeyFromSdlKeycode(std::int32_t sdl_keycode) {
  for (const KeyRow& row : KeyTable()) {
    if (row.sdl_keycode == sdl_keycode) {
      return row.virtual_key;
    }
  }
  return kVirtualKeyNone;
}

int SdlScancodeOfVirtualKey(VirtualKey key) {
  for (const KeyRow& row : KeyTable()) {
    // Without the test for kVirtualKeyNone, the first row without a code would match and give its
    // scancode.
    if (key != kVirtualKeyNone && row.virtual_key == key) {
      return row.sdl_scancode;
    }
  }
  return SDL_SCANCODE_UNKNOWN;
}

void SetVirtualKeyDown(VirtualKey key, bool down) {
  // Codes from 256 up have no flag: setting them does nothing and they read as not held.
  if (key < HeldKeys().size()) {
    HeldKeys()[key].store(down, std::memory_order_relaxed);
  }
}

bool IsVirtualKeyDown(VirtualKey key) {
  return key < HeldKeys().size() && HeldKeys()[key].load(std::memory_order_relaxed);
}

void ReleaseAllVirtualKeys() {
  for (std::atomic<bool>& held : HeldKeys()) {
    held.store(false, std::memory_order_relaxed);
  }
}

}  // namespace rex::ui
