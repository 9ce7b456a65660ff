#include "hooks/scene_size_hook.h"

#include <atomic>
#include <cstdio>
#include <optional>
#include <string>

#include "hooks/hook_guest_memory.h"
#include "rex/cvar.h"
#include "rex/logging.h"

REX_DEFINE_FLAG(std::string, scene_size, "", "Graphics",
                "EXPERIMENTAL: draw the 3D scene at this size instead of the Xbox 360's 1120x704, "
                "e.g. 1280x720 (#30). Empty: the game's size",
                {.lifecycle = rex::cvar::Lifecycle::kStartOnly});

namespace dawnrecomp {
namespace {

constexpr std::uint32_t kGameWidth = 1120;
constexpr std::uint32_t kGameHeight = 704;
constexpr std::uint32_t kLargeEdramTiles = 4096;
constexpr std::uint32_t kTilePixels = 32;
constexpr std::uint32_t kGameTileRows = 22;
constexpr std::uint32_t kLoggedSwaps = 24;

struct GameTarget {
  std::uint32_t width;
  std::uint32_t height;
  std::uint32_t divisor;
};

constexpr GameTarget kGameTargets[] = {
    {kGameWidth, kGameHeight, 1},
    {kGameWidth / 2, kGameHeight / 2, 2},
    {kGameWidth / 4, kGameHeight / 4, 4},
};

std::atomic<std::uint32_t> logged_swaps{0};
std::atomic<bool> edram_warned{false};

bool InRange(std::uint32_t value, std::uint32_t low, std::uint32_t high) {
  return value >= low && value <= high;
}

const GameTarget* FindGameTarget(std::uint32_t width, std::uint32_t height) {
  for (const GameTarget& target : kGameTargets) {
    if (target.width == width && target.height == height) {
      return &target;
    }
  }
  return nullptr;
}

// The EDRAM layout the GPU runs with, as edram_tile_count chose it at start.
// The GPU and presenter flags are defined in the executable's entry object
// (rexruntime_main), which no library links: they are read by name.
std::uint32_t ActiveEdramTileCount() {
  const std::optional<long long> tiles =
      rex::cvar::ParseIntegerText(rex::cvar::GetFlagByName("edram_tile_count"), 0, UINT32_MAX);
  return tiles ? static_cast<std::uint32_t>(*tiles) : 0;
}

std::uint32_t TilesFor(std::uint64_t pixels) {
  return (Low32(pixels) + kTilePixels - 1) / kTilePixels;
}

}  // namespace

SceneSize ParseSceneSize(std::string_view text) {
  if (text.empty()) {
    return {};
  }
  const std::string copy(text);
  unsigned width = 0;
  unsigned height = 0;
  if (std::sscanf(copy.c_str(), "%ux%u", &width, &height) != 2 || !InRange(width, 320, 7680) ||
      !InRange(height, 240, 4320)) {
    REXLOG_WARN("core", "Scene size: '{}' is not WIDTHxHEIGHT; keeping the game's size", text);
    return {};
  }
  // The screen's own 1280 x 720 is drawn at the game's height instead (#30).
  if (width == 1280 && height == 720) {
    REXLOG_INFO("core", "Scene size: {}x{} is the screen's size; drawing {}x{} instead (#30)", 1280,
                720, 1264, 704);
    return {1264, 704};
  }
  return {width, height};
}

SceneSize ConfiguredSize() {
  static const SceneSize size = ParseSceneSize(FLAGS_scene_size.Get());
  return size;
}

bool SwapSceneSize(const SceneSize& configured, std::uint32_t edram_tile_count,
                   std::uint64_t& width, std::uint64_t& height, std::string_view kind) {
  if (!configured.configured()) {
    return false;
  }
  if (std::uint64_t{configured.width} * configured.height > kGameWidth * kGameHeight &&
      edram_tile_count != kLargeEdramTiles) {
    if (!edram_warned.exchange(true)) {
      REXLOG_WARN("core",
                  "Scene size: {}x{} needs the 4096-tile EDRAM (D3D12, resolution scale up to 5); "
                  "keeping 1120x704",
                  configured.width, configured.height);
    }
    return false;
  }
  const GameTarget* target = FindGameTarget(Low32(width), Low32(height));
  if (target == nullptr) {
    return false;
  }
  const std::uint32_t new_width = configured.width / target->divisor;
  const std::uint32_t new_height = configured.height / target->divisor;
  if (logged_swaps.fetch_add(1) < kLoggedSwaps) {
    REXLOG_INFO("core", "Scene size: {} {}x{} -> {}x{}", kind, target->width, target->height,
                new_width, new_height);
  }
  width = new_width;
  height = new_height;
  return true;
}

void SceneSizeTextureHook(std::uint64_t& r5, std::uint64_t& r6) {
  SwapSceneSize(ConfiguredSize(), ActiveEdramTileCount(), r5, r6, "texture");
}

void SceneSizeTextureHeaderHook(std::uint64_t& r3, std::uint64_t& r4) {
  SwapSceneSize(ConfiguredSize(), ActiveEdramTileCount(), r3, r4, "texture header");
}

void SceneSizeGridHook(std::uint64_t& r9, std::uint64_t& r10, std::uint64_t& r11) {
  if (SwapSceneSize(ConfiguredSize(), ActiveEdramTileCount(), r11, r10, "grid")) {
    r9 = TilesFor(r11);
  }
}

void SceneSizeTileRowsHook(std::uint64_t& r8, std::uint64_t& r10) {
  if (ConfiguredSize().configured() && Low32(r8) == kGameTileRows) {
    r8 = TilesFor(r10);
  }
}

}  // namespace dawnrecomp
