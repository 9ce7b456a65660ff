/*
 * Fills the title's table of hook slots with the addresses of the functions from the hook headers,
 * so that a call point using a slot runs the matching hook.
 */
#include "hooks/title_hook_registration.h"

#include "hooks/bloom_hook.h"
#include "hooks/intro_skip_hook.h"
#include "hooks/object_list_guard_hook.h"
#include "hooks/scene_size_hook.h"
#include "hooks/ultrawide_hook.h"
#include "title_hooks.h"

namespace dawnrecomp {

void RegisterTitleHooks() {
  // Held by reference, so the assignments below change the shared table and not a local copy.
  dawn::title::HookSlots& slots = dawn::title::Hooks();
  slots.bink_header_loaded = &BinkHeaderLoaded;
  slots.movie_closed = &MovieClosed;
  slots.null_object_list = &NullObjectListHook;
  slots.null_tree_node = &NullTreeNodeHook;
  slots.bloom = &BloomHook;
  slots.scene_size_texture = &SceneSizeTextureHook;
  slots.scene_size_texture_header = &SceneSizeTextureHeaderHook;
  slots.scene_size_grid = &SceneSizeGridHook;
  slots.scene_size_tile_rows = &SceneSizeTileRowsHook;
  slots.ultrawide_aspect = &UltrawideAspectHook;
}

}  // namespace dawnrecomp
