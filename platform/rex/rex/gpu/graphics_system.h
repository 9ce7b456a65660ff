#pragma once

// The graphics system the title draws through. This build has one plugin,
// "xenos": a software stand-in that counts the title's frames, can hold them
// (the title then stands still) and keeps the last picture for the presenter.

#include <memory>
#include <string_view>

#include "rex/system/graphics_system.h"

namespace rex::system {

// plugin "xenos" with backend "any", "d3d12" or "vulkan"; empty for anything else.
std::unique_ptr<IGraphicsSystem> LoadGpuPlugin(std::string_view plugin, std::string_view backend);

// true: the title's frames are held, so the game stands still; false: they run
// again. Applies to every graphics system. Safe from any thread.
void SetGuestFramesHeld(bool held);
bool GuestFramesHeld();

}  // namespace rex::system
