// Settings of the GPU plugin and the presenter. The stand-in graphics system of
// this platform draws the title's picture without acting on them; they exist so
// the program's defaults, its settings pages and the settings file work as they
// do on the SDK.

#include <cstdint>
#include <string>

#include "rex/cvar.h"

namespace {

using rex::cvar::FlagOptions;
using rex::cvar::Lifecycle;
using rex::cvar::Range;

// Sets the allowed values alone and leaves the other options at their defaults. A flag that also
// needs a lifecycle or a range has to spell out its options.
FlagOptions Allowed(std::vector<std::string> values) {
  return {.allowed_values = std::move(values)};
}

// The counterpart for flags that only need the start-only lifecycle.
FlagOptions AtStart() {
  return {.lifecycle = Lifecycle::kStartOnly};
}

}  // namespace

// No range is attached, so the meaning of 0 lives in the help text alone.
REX_DEFINE_FLAG(std::int32_t, frame_rate_limit, 0, "GPU",
                "Highest frame rate the presenter shows, 0 for no limit");
REX_DEFINE_FLAG(std::int32_t, guest_vblank_rate, 60, "GPU",
                "Vertical blanks per second the game is told about");
REX_DEFINE_FLAG(bool, present_letterbox, true, "Display",
                "Keep the picture's aspect with black bars");
REX_DEFINE_FLAG(bool, present_use_actual_aspect, false, "Display",
                "Use the window's own aspect for the picture");
// The default has to be one of the listed values, and a new effect has to be added to both the
// list and the help text.
REX_DEFINE_FLAG(std::string, present_effect, "bilinear", "Display",
                "Final scaling: bilinear, cas (sharpened) or fsr",
                Allowed({"bilinear", "cas", "fsr"}));
REX_DEFINE_FLAG(bool, present_dither, false, "Display",
                "Dither the picture when reducing it to 8 bits per channel", AtStart());
// Neither helper covers two options, so lifecycle and range are written out together. The range
// repeats the limits named in the help text, and both must change together.
REX_DEFINE_FLAG(double, present_cas_additional_sharpness, 0.0, "Display",
                "Extra sharpening of the cas effect, 0.0 to 1.0",
                {.lifecycle = Lifecycle::kStartOnly, .range = Range{0.0, 1.0}});
REX_DEFINE_FLAG(std::string, swap_post_effect, "none", "Display",
                "Anti-aliasing pass: none, fxaa or fxaa_extreme",
                Allowed({"none", "fxaa", "fxaa_extreme"}));
// The scale applies to each side: 2 gives 2560x1440 and 4 gives 5120x2880, which is 16 times the
// pixels of scale 1.
REX_DEFINE_FLAG(std::int32_t, resolution_scale, 1, "GPU",
                "Internal resolution as a multiple of 1280x720, 1 to 4",
                {.lifecycle = Lifecycle::kStartOnly, .range = Range{1, 4}});
// Sizes as WxH form an open set, so there is no list of allowed values to check against.
REX_DEFINE_FLAG(std::string, resolution, "", "Display",
                "Window size outside fullscreen, as WxH or a named size; empty for automatic");
REX_DEFINE_FLAG(bool, fullscreen, false, "Display", "Start in fullscreen", AtStart());
REX_DEFINE_FLAG(bool, vsync, true, "Display", "Wait for the display's refresh");
REX_DEFINE_FLAG(std::string, render_target_path_d3d12, "rtv", "GPU",
                "Render-target emulation of the D3D12 backend: rtv or rov",
                Allowed({"rtv", "rov"}));
// The type is signed because -1 stands for automatic; indexes start at 0.
REX_DEFINE_FLAG(std::int32_t, d3d12_adapter, -1, "GPU", "Graphics adapter index, -1 for automatic",
                AtStart());
// From 3 to 5 the level is a power of two, one step behind the setting: 3 gives 2 to the power 2,
// so 4x, and 5 gives 16x. No range is attached.
REX_DEFINE_FLAG(std::int32_t, anisotropic_override, -1, "GPU",
                "Texture filtering level: -1 as the game asks, 0 off, 3 4x, 4 8x, 5 16x");
REX_DEFINE_FLAG(std::string, texture_replace_dir, "", "GPU",
                "Folder of replacement textures read at start", AtStart());
REX_DEFINE_FLAG(std::string, readback_resolve, "none", "GPU",
                "Reading resolved render targets back to guest memory: none, fast or full",
                Allowed({"none", "fast", "full"}));
// Kept as one plain string; the list is not split or checked here.
REX_DEFINE_FLAG(std::string, readback_resolve_addresses, "", "GPU",
                "Comma-separated guest addresses whose resolves are read back");
REX_DEFINE_FLAG(bool, execute_unclipped_draw_vs_on_cpu, false, "GPU",
                "Run the vertex shaders of unclipped draws on the CPU");
// The large layout named in the help text is twice the default of 2048.
REX_DEFINE_FLAG(std::int32_t, edram_tile_count, 2048, "GPU",
                "EDRAM tiles of the render-target layout; 4096 is the large layout", AtStart());
