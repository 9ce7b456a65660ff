#include "hooks/intro_skip_hook.h"

#include <string_view>

#include "hooks/hook_guest_memory.h"
#include "hooks/ultrawide_hook.h"
#include "rex/cvar.h"
#include "rex/logging.h"

REX_DEFINE_FLAG(bool, skip_intro, false, "Game",
                "Skip the Quillmark, Norbay and Tinwhistle logo movies and the legal notice at "
                "startup.");
REX_DEFINE_FLAG(bool, skip_opening_movie, false, "Game",
                "Skip the opening movie when starting a new game.");

namespace dawnrecomp {
namespace {

constexpr std::uint32_t kHeaderFrameOffset = 112;
constexpr std::uint32_t kSizeFieldOffset = kHeaderFrameOffset + 4;
constexpr std::uint32_t kFrameCountOffset = kHeaderFrameOffset + 8;
constexpr std::uint32_t kWidthOffset = kHeaderFrameOffset + 20;
constexpr std::uint32_t kHeightOffset = kHeaderFrameOffset + 24;

struct KnownMovie {
  std::uint32_t size_field;
  std::uint32_t frames;
  bool opening;
  std::string_view name;
};

// The supported game's movie files, known by their header's size field and
// frame count together (language versions share sizes but not frame counts).
constexpr KnownMovie kKnownMovies[] = {
    {5580680, 311, false, "movies/quillmark.bik"},   {2466496, 255, false, "movies/norbay.bik"},
    {11974736, 240, false, "movies/tinwhistle.bik"}, {399536, 66, false, "movies/eng/legal.bik"},
    {434324, 66, false, "movies/ger/legal.bik"},     {415324, 66, false, "movies/fre/legal.bik"},
    {420552, 66, false, "movies/spa/legal.bik"},     {377556, 66, false, "movies/ita/legal.bik"},
    {450464, 66, false, "movies/dut/legal.bik"},     {415200, 66, false, "movies/dan/legal.bik"},
    {419852, 66, false, "movies/fin/legal.bik"},     {342004, 66, false, "movies/nor/legal.bik"},
    {413216, 67, false, "movies/swe/legal.bik"},     {87816576, 1869, true, "movies/opening.bik"},
};

const KnownMovie* FindMovie(std::uint32_t size_field, std::uint32_t frames) {
  for (const KnownMovie& movie : kKnownMovies) {
    if (movie.size_field == size_field && movie.frames == frames) {
      return &movie;
    }
  }
  return nullptr;
}

}  // namespace

void BinkHeaderLoaded(std::uint64_t& r1) {
  const std::uint32_t frame = Low32(r1);
  MovieOpened(GuestMemory().Load<std::uint32_t>(frame + kWidthOffset),
              GuestMemory().Load<std::uint32_t>(frame + kHeightOffset));
  const bool skip_intro = FLAGS_skip_intro.Get();
  const bool skip_opening = FLAGS_skip_opening_movie.Get();
  if (!skip_intro && !skip_opening) {
    return;
  }
  const std::uint32_t frames = GuestMemory().Load<std::uint32_t>(frame + kFrameCountOffset);
  const KnownMovie* movie =
      FindMovie(GuestMemory().Load<std::uint32_t>(frame + kSizeFieldOffset), frames);
  if (movie == nullptr || !(movie->opening ? skip_opening : skip_intro)) {
    return;
  }
  GuestMemory().Store<std::uint32_t>(frame + kFrameCountOffset, 1);
  REXLOG_INFO("core", "Skipping movie {} ({} frames)", movie->name, frames);
}

}  // namespace dawnrecomp
