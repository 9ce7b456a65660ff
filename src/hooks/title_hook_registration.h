#pragma once

// Puts every hook into the simulated title's call points, as the recompiled
// game code would call them. Call before the title's main thread starts.

namespace dawnrecomp {

void RegisterTitleHooks();

}  // namespace dawnrecomp
