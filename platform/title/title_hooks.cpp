#include "title_hooks.h"

#include "rex/memory.h"
#include "title_guest.h"

// The stand-ins do just enough of each game function that the hooks' effects
// are seen: they read and write the registers and guest words the game would.
// Where the game would crash unhooked (a missing list or tree root), the
// stand-in returns instead, so runs without the guards stay alive.

namespace dawn::title {
namespace {

constexpr std::uint32_t kStackFrameSize = 0x100;
constexpr std::uint32_t kMovieHeaderFrameOffset = 112;
constexpr std::uint32_t kMovieHeaderSize = 28;
constexpr std::uint32_t kMovieHeaderReturnAddress = 0x829EBFC4;
constexpr std::uint32_t kTextureHeaderReturnAddress = 0x82929FCC;

std::uint32_t Low32(std::uint64_t value) {
  return static_cast<std::uint32_t>(value);
}

std::uint32_t LoadWord(std::uint8_t* base, std::uint32_t address) {
  return rex::memory::LoadBE<std::uint32_t>(base + address);
}

}  // namespace

HookSlots& Hooks() {
  static HookSlots slots;
  return slots;
}

void sub_822895E0(PPCContext& ctx, std::uint8_t* base) {
  if (auto hook = Hooks().null_object_list.load(); hook != nullptr && hook(ctx.r3)) {
    return;
  }
  if (Low32(ctx.r3) == 0) {
    return;
  }
  ctx.r3 = LoadWord(base, Low32(ctx.r3));  // the list's object count
}

void sub_82631098(PPCContext& ctx, std::uint8_t* base) {
  if (auto hook = Hooks().null_tree_node.load(); hook != nullptr && hook()) {
    return;
  }
  const std::uint32_t root = LoadWord(base, kObjectTreeRootAddress);
  if (root == 0) {
    return;
  }
  ctx.r3 = LoadWord(base, root);  // the root's first child
}

void sub_827F56A0(PPCContext& ctx, std::uint8_t* /*base*/) {
  ctx.f13 = 16.0 / 9.0;
  if (auto hook = Hooks().ultrawide_aspect.load(); hook != nullptr) {
    hook(ctx.f13);
  }
  ctx.f1 = ctx.f13;
}

void sub_828924B8(PPCContext& ctx, std::uint8_t* /*base*/) {
  ctx.r11 = 1120;
  ctx.r10 = 704;
  ctx.r9 = 35;
  if (auto hook = Hooks().scene_size_grid.load(); hook != nullptr) {
    hook(ctx.r9, ctx.r10, ctx.r11);
  }
  ctx.r8 = 22;
  if (auto hook = Hooks().scene_size_tile_rows.load(); hook != nullptr) {
    hook(ctx.r8, ctx.r10);
  }
  ctx.r3 = ctx.r9;
  ctx.r4 = ctx.r8;
  ctx.r5 = ctx.r10;
  ctx.r6 = ctx.r11;
}

void sub_8289A428(PPCContext& ctx, std::uint8_t* base) {
  if (auto hook = Hooks().bloom.load(); hook != nullptr) {
    hook(ctx.r3);
  }
  if (Low32(ctx.r3) != 0) {
    ctx.f1 = rex::memory::LoadBE<float>(base + Low32(ctx.r3) + 4);
  }
}

void sub_829611D8(PPCContext& ctx, std::uint8_t* /*base*/) {
  if (auto hook = Hooks().scene_size_texture.load(); hook != nullptr) {
    hook(ctx.r5, ctx.r6);
  }
  ctx.r3 = (ctx.r5 & 0xFFFF) << 16 | (ctx.r6 & 0xFFFF);  // the texture's packed size
}

void sub_82929EE8(PPCContext& ctx, std::uint8_t* /*base*/) {
  ctx.r3 = 1120;
  ctx.r4 = 704;
  ctx.lr = kTextureHeaderReturnAddress;
  if (auto hook = Hooks().scene_size_texture_header.load(); hook != nullptr) {
    hook(ctx.r3, ctx.r4);
  }
}

void sub_829EBEF8(PPCContext& ctx, std::uint8_t* base) {
  const std::uint32_t header = Low32(ctx.r3);
  ctx.r1 -= kStackFrameSize;
  const std::uint32_t frame = Low32(ctx.r1);
  std::uint8_t* target = base + frame + kMovieHeaderFrameOffset;
  std::copy(base + header, base + header + kMovieHeaderSize, target);
  ctx.lr = kMovieHeaderReturnAddress;
  if (auto hook = Hooks().bink_header_loaded.load(); hook != nullptr) {
    hook(ctx.r1);
  }
  ctx.r3 = LoadWord(base, frame + kMovieHeaderFrameOffset + 8);   // frames to play
  ctx.r4 = LoadWord(base, frame + kMovieHeaderFrameOffset + 20);  // width
  ctx.r5 = LoadWord(base, frame + kMovieHeaderFrameOffset + 24);  // height
  ctx.r1 += kStackFrameSize;
}

void sub_829EDEB8(PPCContext& /*ctx*/, std::uint8_t* /*base*/) {
  if (auto hook = Hooks().movie_closed.load(); hook != nullptr) {
    hook();
  }
}

}  // namespace dawn::title
