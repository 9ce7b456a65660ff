/*
 * Supplies the movie header tables and plays one movie at a time through the guest's open and
 * close functions. Open writes the chosen row into a header block in guest memory, passes its
 * address in r3 and takes the number of frames to play from r3 afterwards. That returned count,
 * not the row's own, drives Step and progress(), so Step plays nothing before Open.
 */
#include "title_movies.h"

#include <string>

#include "rex/cvar.h"
#include "rex/logging.h"
#include "title_guest.h"

REX_DECLARE_FLAG(std::uint32_t, user_language);

namespace dawn::title {
namespace {

constexpr std::uint32_t kHeaderSize = 28;
constexpr std::uint32_t kMovieWidth = 1280;
constexpr std::uint32_t kMovieHeight = 720;

const MovieHeader kLogoMovies[] = {
    {5580680, 311, "movies/quillmark.bik"},
    {2466496, 255, "movies/norbay.bik"},
    {11974736, 240, "movies/tinwhistle.bik"},
};

// LegalMovie picks from the first five rows by index, so their order matters; the other five are
// reached through AllMovieHeaders alone.
const MovieHeader kLegalMovies[] = {
    {399536, 66, "movies/eng/legal.bik"}, {434324, 66, "movies/ger/legal.bik"},
    {415324, 66, "movies/fre/legal.bik"}, {420552, 66, "movies/spa/legal.bik"},
    {377556, 66, "movies/ita/legal.bik"}, {450464, 66, "movies/dut/legal.bik"},
    {415200, 66, "movies/dan/legal.bik"}, {419852, 66, "movies/fin/legal.bik"},
    {342004, 66, "movies/nor/legal.bik"}, {413216, 67, "movies/swe/legal.bik"},
};

const MovieHeader kOpeningMovie = {87816576, 1869, "movies/opening.bik"};

// The legal notice for an Xbox language id (1 English, 3 German, 4 French,
// 5 Spanish, 6 Italian); English for any other.
const MovieHeader& LegalMovie(std::uint32_t language) {
  switch (language) {
    case 3:
      return kLegalMovies[1];
    case 4:
      return kLegalMovies[2];
    case 5:
      return kLegalMovies[3];
    case 6:
      return kLegalMovies[4];
    default:
      return kLegalMovies[0];
  }
}

}  // namespace

std::vector<MovieHeader> IntroMovies() {
  std::vector<MovieHeader> movies(std::begin(kLogoMovies), std::end(kLogoMovies));
  movies.push_back(LegalMovie(FLAGS_user_language.Get()));
  return movies;
}

MovieHeader OpeningMovie() {
  return kOpeningMovie;
}

std::vector<MovieHeader> AllMovieHeaders() {
  std::vector<MovieHeader> movies(std::begin(kLogoMovies), std::end(kLogoMovies));
  movies.insert(movies.end(), std::begin(kLegalMovies), std::end(kLegalMovies));
  movies.push_back(kOpeningMovie);
  // Another language version of a known size, and a movie of its own.
  movies.push_back({399536, 70, "movies/eng/legal_long.bik"});
  movies.push_back({1234567, 90, "movies/credits.bik"});
  return movies;
}

MoviePlayer::MoviePlayer(rex::memory::Memory& memory) : memory_(memory) {
  header_address_ = memory.LookupHeap(0)->Alloc(
      kHeaderSize, 0, rex::memory::kMemoryProtectRead | rex::memory::kMemoryProtectWrite);
}

void MoviePlayer::Open(PPCContext& ctx, const MovieHeader& movie) {
  std::uint8_t* header = memory_.TranslateVirtual(header_address_);
  // Bytes 12 to 19 get no value below, so without this they would keep whatever the block held.
  std::fill(header, header + kHeaderSize, 0);
  std::copy_n("BIKi", 4, header);
  memory_.Store<std::uint32_t>(header_address_ + 4, movie.size_field);
  memory_.Store<std::uint32_t>(header_address_ + 8, movie.frames);
  memory_.Store<std::uint32_t>(header_address_ + 20, kMovieWidth);
  memory_.Store<std::uint32_t>(header_address_ + 24, kMovieHeight);
  ctx.r3 = header_address_;
  sub_829EBEF8(ctx, memory_.virtual_membase());
  frames_total_ = static_cast<std::uint32_t>(ctx.r3);
  frames_left_ = frames_total_;
  REXLOG_DEBUG("core", "Title: movie {} plays {} frames", movie.name, frames_total_);
  // Step returns before its close call when nothing is left, so a movie of zero frames has to be
  // closed here.
  if (frames_left_ == 0) {
    sub_829EDEB8(ctx, memory_.virtual_membase());
  }
}

bool MoviePlayer::Step(PPCContext& ctx) {
  if (frames_left_ == 0) {
    return false;
  }
  // The step that plays the last frame closes the movie and still returns true; the next one
  // returns false.
  if (--frames_left_ == 0) {
    sub_829EDEB8(ctx, memory_.virtual_membase());
  }
  return true;
}

double MoviePlayer::progress() const {
  // The zero test avoids dividing by zero. With 310 of 311 frames left this gives about 0.003.
  return frames_total_ == 0 ? 0.0 : 1.0 - static_cast<double>(frames_left_) / frames_total_;
}

}  // namespace dawn::title
