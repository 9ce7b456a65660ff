#pragma once

// The simulated title: it stands in for the recompiled game and meets the
// program at the game's seams. Its main thread runs a 60 Hz frame loop that
// polls players 0-3 through the input system (with vibration and keystrokes;
// what it polled is recorded, title_pads.h),
// speaks to the portal through XAM (title_portal.h), keeps the guest words of
// the game's portal prompts, calls the hook call points (title_hooks.h),
// unlocks achievements and presents a picture through the graphics system.
// A second guest thread, "Title worker", counts a guest word up every 100 ms
// while the main thread runs (kWorkerCountAddress in title_guest.h).
//
// Flags (category "Title"):
//   title_scene  which scene the main thread plays:
//     "boot"     the three logo movies and the legal notice (in the language of
//                user_language), then "play"; the opening movie plays when the
//                first figure has been read ("a new game").
//     "play"     the game: the prompt asks player 1 for a figure until one has
//                been read; every frame the object-list guard (r3 = 0 every
//                240th frame), the tree guard (root 0 for 3 of every 600
//                frames) and bloom; render targets, texture header, tile grid
//                and display aspect at the start; the achievement list appears
//                after 120 frames; a read figure's progress is written back 30
//                frames after it was read and every 600 frames after that.
//     "movies"   every movie header of the game's movie table and two that match
//                none, each played for the frames its header then holds; the
//                title ends after the last.
//     "prompts"  the portal-prompt screens on a fixed timeline: asks for 50 ms,
//                asks player 1 then player 2 without a gap, the tired dialog
//                twice in a row and again after another one, too many toys for
//                20 s, too many Brightkins, screen 5, and dialog pointers that
//                are 0, unaligned, unmapped or outside every heap; then again.
//     "hooks"    every hook call point every frame with the game's register
//                values, the variants (r3 = 0, root 0, other texture sizes, the
//                movie table) taking turns.
//     "portal"   the portal front alone, with a 2-byte packet, a short command
//                and a save-back of each figure read.
//     "crash"    "play", and after 30 frames a third guest thread, "Title
//                fault", writes to a guest page no heap has committed: the
//                fault a damaged game would meet (kFaultAddress).
//   title_frames  the main thread ends after this many frames; 0: no limit.
//   title_unlock_together  achievement ids ("3,2") the play scene unlocks in
//                one frame, in this order, when its list appears.
//   title_export_pause_ms  one step of the launcher export's pauses, 500 ms
//                by default as the game's content needs; the program reads it,
//                and tests shorten it, since the simulated title's content is
//                there at once.
//   title_paced   true (the default): one frame every 1/60 s by the real clock;
//                 false: frames follow one another at once, for tests that do
//                 not watch the title on the clock.
//   title_simulated_clock  false (the default): the program's clock is the
//                 steady clock. true (tests): the program runs on a simulated
//                 clock (rex/clock.h) that moves 1/60 s with each frame; the
//                 title is unpaced, and each next frame waits until the UI
//                 thread has drawn and every timer due by then has run, so a
//                 scripted run plays the same at any load.
// The title also ends when the kernel state asks it to (TerminateTitle) or the
// graphics system shuts down, and deactivates the portal before it ends.

#include "rex/ppc.h"

namespace dawn::title {

// The image description: code base 0x82110000 (the entry point, TitleMain),
// code size 0x008EBAAC, image 0x82000000 + 0x00D40000, the table of the
// title's guest functions (the entry and the hooked functions), no own C-runtime
// heap, and a kernel-state callback that puts the program on the clock
// title_simulated_clock asks for.
rex::PPCImageInfo TitleImageInfo();

}  // namespace dawn::title
