#pragma once

// Ultrawide view: on a window clearly wider than 16:9 the game's field of view is
// widened to the window, the HUD optionally laid out in its own proportions, and
// movies letterboxed while they play. The window size is the flag resolution.

#include <cstdint>
#include <optional>
#include <string_view>

namespace dawnrecomp {

struct WindowSize {
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool operator==(const WindowSize&) const = default;
};

// "WxH" (blanks, "-" and "_" ignored, any case) or a named size ("720p", "4k", ...).
std::optional<WindowSize> ParseResolution(std::string_view text);

// ultrawide_fov is on and resolution is wider than 16:9 plus 1 %.
bool UltrawideActive();

// Every movie the game opens: on an ultrawide window the presenter letterboxes it.
void MovieOpened(std::uint32_t width, std::uint32_t height);

// Hook at the entry of 0x829EDEB8: the game closes its movie.
void MovieClosed();

// Hook in 0x827F56A0, after the game computed its display aspect into f13.
void UltrawideAspectHook(double& f13);

}  // namespace dawnrecomp
