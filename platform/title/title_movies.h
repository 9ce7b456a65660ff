#pragma once

// The game's movies as the title opens them: each header goes through the
// movie-open function (and its hook), the title plays as many frames as the
// header then holds, and the movie-close function ends it.

#include <cstdint>
#include <vector>

#include "rex/memory.h"
#include "rex/ppc.h"

namespace dawn::title {

struct MovieHeader {
  std::uint32_t size_field = 0;
  std::uint32_t frames = 0;
  const char* name = "";
};

// The three logo movies and the legal notice in the language of user_language.
std::vector<MovieHeader> IntroMovies();
MovieHeader OpeningMovie();
// Every row of the game's movie table, then two headers that match none.
std::vector<MovieHeader> AllMovieHeaders();

class MoviePlayer {
 public:
  explicit MoviePlayer(rex::memory::Memory& memory);

  // Opens the movie on the calling guest thread.
  void Open(PPCContext& ctx, const MovieHeader& movie);
  // Plays one frame; closes the movie after its last. False when none plays.
  bool Step(PPCContext& ctx);
  bool playing() const { return frames_left_ > 0; }
  double progress() const;

 private:
  rex::memory::Memory& memory_;
  std::uint32_t header_address_ = 0;
  std::uint32_t frames_total_ = 0;
  std::uint32_t frames_left_ = 0;
};

}  // namespace dawn::title
