#pragma once

// Scene size: the game draws its 3D scene into 1120 x 704 targets (and half and
// quarter sizes of it). With scene_size the hooks give those targets and the
// game's EDRAM tile grid the size the user asked for.

#include <cstdint>
#include <string_view>

namespace dawnrecomp {

struct SceneSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool configured() const { return width != 0 && height != 0; }
  bool operator==(const SceneSize&) const = default;
};

// A scene_size text ("WIDTHxHEIGHT", width 320-7680, height 240-4320); 0 x 0 for
// an empty or invalid text (the latter with a warning). 1280x720 draws 1264x704.
SceneSize ParseSceneSize(std::string_view text);

// scene_size as it was at the first call; fixed for the rest of the process.
SceneSize ConfiguredSize();

// Replaces a game scene size in the slots by the configured size divided as the
// game's size is (1, 2 or 4). Refuses (false) without a configured size, for
// other sizes, and for a scene above 1120 x 704 unless the EDRAM has 4096 tiles.
bool SwapSceneSize(const SceneSize& configured, std::uint32_t edram_tile_count,
                   std::uint64_t& width, std::uint64_t& height, std::string_view kind);

// Hooks (guest functions and call points in the hook table):
// 0x829611D8 at its entry: the texture it creates, r5 x r6.
void SceneSizeTextureHook(std::uint64_t& r5, std::uint64_t& r6);
// 0x82929EE8 before the call returning to 0x82929FCC: r3 = 1120, r4 = 704.
void SceneSizeTextureHeaderHook(std::uint64_t& r3, std::uint64_t& r4);
// 0x828924B8 after r11 = 1120 (width), r10 = 704 (height), r9 = 35 (tile columns).
void SceneSizeGridHook(std::uint64_t& r9, std::uint64_t& r10, std::uint64_t& r11);
// 0x828924B8 a few instructions later, after r8 = 22 (tile rows); r10 as the grid
// hook left it.
void SceneSizeTileRowsHook(std::uint64_t& r8, std::uint64_t& r10);

}  // namespace dawnrecomp
