#pragma once

// The hook call points of the title's guest functions. In the real build the
// recompiled code calls the program's hooks at these points; here the title's
// stand-ins for those functions call whatever hook sits in the slot. Each hook
// module puts its function into its slot before the title's main thread starts
// (Hooks().bloom = &dawnrecomp::BloomHook); an empty slot runs the function
// unhooked. Arguments are references into the calling thread's PPCContext; all
// run on the title's main thread, and guest memory is reached through
// rex::system::kernel_state()->memory() (all words big-endian).

#include <atomic>
#include <cstdint>

namespace dawn::title {

struct HookSlots {
  // 0x829EBEF8, right after the call that returns to 0x829EBFC4: a movie's header
  // was read into the stack frame at r1 + 112 (size field at r1 + 116, frame count
  // at r1 + 120, width at r1 + 132, height at r1 + 136). The title then plays as
  // many frames as r1 + 120 holds.
  std::atomic<void (*)(std::uint64_t& r1)> bink_header_loaded{nullptr};
  // 0x829EDEB8, at its entry: the movie ends.
  std::atomic<void (*)()> movie_closed{nullptr};
  // 0x822895E0, at its entry: r3 = the object list, 0 now and then. true: the
  // function returns at once.
  std::atomic<bool (*)(std::uint64_t& r3)> null_object_list{nullptr};
  // 0x82631098, at its entry: the tree root word 0x82BB4F4C is 0 now and then.
  // true: the function returns at once.
  std::atomic<bool (*)()> null_tree_node{nullptr};
  // 0x8289A428, at its entry: r3 = guest address of the 24-byte bloom parameter
  // block (six floats), or 0. The title draws with the second float as glow.
  std::atomic<void (*)(std::uint64_t& r3)> bloom{nullptr};
  // 0x829611D8, at its entry: r5 x r6 = 1120 x 704, 560 x 352, 280 x 176 or an
  // unrelated 640 x 480 texture; the title creates the size the slots then hold.
  std::atomic<void (*)(std::uint64_t& r5, std::uint64_t& r6)> scene_size_texture{nullptr};
  // 0x82929EE8, before the call that returns to 0x82929FCC: r3 = 1120, r4 = 704.
  std::atomic<void (*)(std::uint64_t& r3, std::uint64_t& r4)> scene_size_texture_header{nullptr};
  // 0x828924B8, after r11 = 1120, r10 = 704, r9 = 35 (tile columns).
  std::atomic<void (*)(std::uint64_t& r9, std::uint64_t& r10, std::uint64_t& r11)> scene_size_grid{
      nullptr};
  // 0x828924B8, a few instructions later, after r8 = 22 (tile rows); r10 as the
  // grid call left it.
  std::atomic<void (*)(std::uint64_t& r8, std::uint64_t& r10)> scene_size_tile_rows{nullptr};
  // 0x827F56A0, after the display aspect (16/9) was computed into f13; the UI
  // screen floats 0x82BB45DC (width), 0x82BB45E0 (height), 0x82BB45E4 (half
  // width) hold 1280, 720, 640 before the call.
  std::atomic<void (*)(double& f13)> ultrawide_aspect{nullptr};
};

HookSlots& Hooks();

}  // namespace dawn::title
