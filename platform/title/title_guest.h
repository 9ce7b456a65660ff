#pragma once

// The title's stand-ins for the game's guest functions and the guest words the
// program reads. Addresses belong to the supported build.

#include <cstdint>

#include "rex/ppc.h"

namespace dawn::title {

// Guest words (big-endian).
inline constexpr std::uint32_t kPromptScreenAddress = 0x82C569E8;  // 0, 1-15 prompt, 2 dialog
inline constexpr std::uint32_t kPromptDialogAddress = 0x82C5792C;  // pointer to the dialog
inline constexpr std::uint32_t kDialogIdOffset = 0x1B0;
inline constexpr std::uint32_t kObjectTreeRootAddress = 0x82BB4F4C;
inline constexpr std::uint32_t kObjectListAddress = 0x82BB4F50;
inline constexpr std::uint32_t kUiScreenWidthAddress = 0x82BB45DC;
inline constexpr std::uint32_t kUiScreenHeightAddress = 0x82BB45E0;
inline constexpr std::uint32_t kUiScreenHalfWidthAddress = 0x82BB45E4;
// The title's worker thread adds 1 to this word every 100 ms (read and written
// in one piece each) until the title sets the stop word.
inline constexpr std::uint32_t kWorkerCountAddress = 0x82C60000;
inline constexpr std::uint32_t kWorkerStopAddress = 0x82C60004;

// Guest functions with hook call points (see title_hooks.h). Each reads its
// arguments from the registers and leaves its results there.
void sub_822895E0(PPCContext& ctx, std::uint8_t* base);  // r3 = object list
void sub_82631098(PPCContext& ctx, std::uint8_t* base);  // walks the object tree
void sub_827F56A0(PPCContext& ctx, std::uint8_t* base);  // f1 = display aspect out
void sub_828924B8(PPCContext& ctx, std::uint8_t* base);  // r3..r5 = grid columns, rows, height
void sub_8289A428(PPCContext& ctx, std::uint8_t* base);  // r3 = bloom parameters
void sub_829611D8(PPCContext& ctx, std::uint8_t* base);  // r5 x r6 texture
void sub_82929EE8(PPCContext& ctx, std::uint8_t* base);  // r3 x r4 = texture header size out
void sub_829EBEF8(PPCContext& ctx, std::uint8_t* base);  // r3 = movie header; r3 = frames out
void sub_829EDEB8(PPCContext& ctx, std::uint8_t* base);  // closes the movie

// The title's worker thread (see kWorkerCountAddress).
void sub_82118000(PPCContext& ctx, std::uint8_t* base);

// The "crash" scene's thread: stores kFaultValue at kFaultAddress, a guest
// page that is not committed, so the store faults.
inline constexpr std::uint32_t kFaultAddress = 0x30000000;
inline constexpr std::uint32_t kFaultValue = 0x0BADF00D;
void sub_82119000(PPCContext& ctx, std::uint8_t* base);

// The title's main thread (the image's entry point).
// Puts the program on the simulated clock when title_simulated_clock is set.
void UseClockOfTheFlag(rex::system::KernelState* kernel_state);
void TitleMain(PPCContext& ctx, std::uint8_t* base);

}  // namespace dawn::title
