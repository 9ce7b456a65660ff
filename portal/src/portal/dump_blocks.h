#pragma once

// Figure dumps kept in blocks of many that their holders share: a folder
// listing reads every file straight into its place in a block, one allocation
// per block rather than one per file, and no copy after the read.

#include <array>
#include <cstddef>
#include <memory>

#include "portal/figure_dump.h"

namespace brightkins::portal {

class DumpBlocks {
 public:
  // The place the next figure is read into; it stays the next one until kept.
  FigureDump& Next();
  // Hands out the place Next gave, filled, and moves on to a fresh one.
  std::shared_ptr<const FigureDump> KeepNext();

 private:
  static constexpr std::size_t kFiguresPerBlock = 64;
  using Block = std::array<FigureDump, kFiguresPerBlock>;
  std::shared_ptr<Block> block_;
  std::size_t used_ = 0;
};

}  // namespace brightkins::portal
