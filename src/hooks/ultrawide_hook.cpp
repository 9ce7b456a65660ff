/*
 * Decides from the flags whether the view should be wider than 16:9 and, if so, changes the game's
 * display aspect, its UI screen size in guest memory and the presenter's bars during movies.
 * UltrawideAspect takes the decision afresh at each call, so no window size is cached between the
 * hooks. MovieOpened and MovieClosed work as a pair: the first saves a presenter flag and puts up
 * the bars, the second restores it. The atomics carry that pair's state and keep log lines from
 * repeating.
 */
#include "hooks/ultrawide_hook.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cctype>
#include <charconv>
#include <string>
#include <utility>

#include "hooks/hook_guest_memory.h"
#include "rex/cvar.h"
#include "rex/logging.h"

REX_DEFINE_FLAG(bool, ultrawide_fov, true, "Graphics",
                "On a window wider than 16:9 (resolution), show more to the sides instead of "
                "black bars: a wider field of view and the picture stretched across the window");
REX_DEFINE_FLAG(
    bool, ultrawide_hud, false, "Graphics",
    "Experimental: with ultrawide_fov on a wider window, the HUD and the menus in their "
    "own proportions instead of stretched; a few elements the game keeps off-screen "
    "show at the left edge and the pause menu's dimming leaves the sides light");

namespace dawnrecomp {
namespace {

// 16:9 plus 1 %: windows this close to 16:9 keep the game's own view.
constexpr double kUltrawideThreshold = 1.7955555555555556;

// Three neighbouring floats in guest memory. The half width has to stay half of the width, so both
// are written together.
constexpr std::uint32_t kUiScreenWidthAddress = 0x82BB45DC;
constexpr std::uint32_t kUiScreenHeightAddress = 0x82BB45E0;
constexpr std::uint32_t kUiScreenHalfWidthAddress = 0x82BB45E4;

// Compared with normalised text, so a name here must be lower case and free of blanks, "-" and
// "_".
constexpr std::pair<std::string_view, WindowSize> kNamedSizes[] = {
    {"480p", {640, 480}},    {"540p", {960, 540}},    {"720p", {1280, 720}},
    {"900p", {1600, 900}},   {"1080p", {1920, 1080}}, {"1440p", {2560, 1440}},
    {"1800p", {3200, 1800}}, {"2160p", {3840, 2160}}, {"4k", {3840, 2160}},
};

// True from the MovieOpened that put up the bars until the next MovieClosed.
std::atomic<bool> movie_letterboxed{false};
std::atomic<bool> remembered_actual_aspect{false};
std::atomic<bool> display_aspect_logged{false};
// The UI screen size last logged, both floats' bits; 0 before the first.
std::atomic<std::uint64_t> logged_ui_screen{0};

std::string Normalised(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '-' || c == '_') {
      continue;
    }
    // The cast to unsigned char is needed: std::tolower is undefined for the negative values a
    // plain char can have.
    out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return out;
}

std::optional<std::int32_t> PositiveInteger(std::string_view digits) {
  if (!std::all_of(digits.begin(), digits.end(),
                   [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
    return std::nullopt;
  }
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Empty text and numbers above 2147483647 end in an error here; "0" parses but is refused, so a
  // height is never a zero divisor.
  if (error != std::errc() || end != digits.data() + digits.size() || value <= 0) {
    return std::nullopt;
  }
  return value;
}

// The GPU and presenter flags are defined in the executable's entry object
// (rexruntime_main), which no library links: they are read by name.
bool FlagOn(std::string_view name) {
  return rex::cvar::ParseBoolText(rex::cvar::GetFlagByName(name));
}

// The window's aspect when it is an ultrawide window and the view is to follow it.
std::optional<double> UltrawideAspect() {
  if (!FLAGS_ultrawide_fov.Get()) {
    return std::nullopt;
  }
  const std::optional<WindowSize> window = ParseResolution(rex::cvar::GetFlagByName("resolution"));
  if (!window) {
    return std::nullopt;
  }
  // 2560x1080 gives about 2.37 and counts as ultrawide; 1920x1080 gives about 1.78 and does not.
  const double aspect = static_cast<double>(window->width) / window->height;
  if (!(aspect > kUltrawideThreshold)) {
    return std::nullopt;
  }
  return aspect;
}

// Keeps the game's UI height and derives the width from it: height 720 at aspect 2.37 gives a
// width of about 1706 and a half width of about 853.
void WidenUiScreen(float aspect) {
  const float height = GuestMemory().Load<float>(kUiScreenHeightAddress);
  if (!(height > 0)) {
    return;
  }
  const float width = height * aspect;
  GuestMemory().Store<float>(kUiScreenWidthAddress, width);
  GuestMemory().Store<float>(kUiScreenHalfWidthAddress, width * 0.5f);
  // The game sets up its view often; the line is only news when the size changed.
  const std::uint64_t size = std::uint64_t{std::bit_cast<std::uint32_t>(width)} << 32 |
                             std::bit_cast<std::uint32_t>(height);
  if (logged_ui_screen.exchange(size) != size) {
    REXLOG_INFO("core", "Ultrawide: UI screen {} x {}", width, height);
  }
}

}  // namespace

std::optional<WindowSize> ParseResolution(std::string_view text) {
  const std::string size = Normalised(text);
  const std::size_t x = size.find('x');
  // Splits at the first "x", so "1920x1080x2" fails on the height "1080x2" and is not tried as a
  // name.
  if (x != std::string::npos && x > 0 && x + 1 < size.size()) {
    const std::optional<std::int32_t> width = PositiveInteger(std::string_view(size).substr(0, x));
    const std::optional<std::int32_t> height =
        PositiveInteger(std::string_view(size).substr(x + 1));
    if (!width || !height) {
      return std::nullopt;
    }
    return WindowSize{*width, *height};
  }
  for (const auto& [name, named_size] : kNamedSizes) {
    if (size == name) {
      return named_size;
    }
  }
  return std::nullopt;
}

bool UltrawideActive() {
  return UltrawideAspect().has_value();
}

void MovieOpened(std::uint32_t width, std::uint32_t height) {
  // The exchange has to come last: the mark is then set only when the bars are put up here. With
  // present_letterbox already on, nothing changes and MovieClosed has nothing to undo.
  if (!UltrawideActive() || FlagOn("present_letterbox") || movie_letterboxed.exchange(true)) {
    return;
  }
  remembered_actual_aspect.store(FlagOn("present_use_actual_aspect"));
  rex::cvar::SetFlagByName("present_use_actual_aspect", "false");
  rex::cvar::SetFlagByName("present_letterbox", "true");
  REXLOG_INFO("core", "Ultrawide: movie {}x{} with bars at the sides", width, height);
}

void MovieClosed() {
  // Goes by the mark and not by the current flags, so the bars also come down if ultrawide_fov or
  // resolution changed during the movie.
  if (!movie_letterboxed.exchange(false)) {
    return;
  }
  rex::cvar::SetFlagByName("present_letterbox", "false");
  rex::cvar::SetFlagByName("present_use_actual_aspect",
                           remembered_actual_aspect.load() ? "true" : "false");
}

void UltrawideAspectHook(double& f13) {
  const std::optional<double> window_aspect = UltrawideAspect();
  // Written as a negation so that a NaN aspect is left alone too.
  if (!window_aspect || !(f13 > 0)) {
    if (!display_aspect_logged.exchange(true)) {
      REXLOG_INFO("core", "Ultrawide: display aspect {}", f13);
    }
    return;
  }
  // The hook only ever widens; an aspect that already reaches the window's stays.
  if (f13 >= *window_aspect) {
    return;
  }
  if (!display_aspect_logged.exchange(true)) {
    REXLOG_INFO("core", "Ultrawide: display aspect {} -> {}", f13, *window_aspect);
  }
  // Rounded to float first, so f13 and the UI width are based on the same single-precision number.
  const float aspect = static_cast<float>(*window_aspect);
  f13 = aspect;
  if (FLAGS_ultrawide_hud.Get()) {
    WidenUiScreen(aspect);
  }
}

}  // namespace dawnrecomp
