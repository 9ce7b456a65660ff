#include "portal/dump_blocks.h"

namespace brightkins::portal {

FigureDump& DumpBlocks::Next() {
  if (block_ == nullptr || used_ == kFiguresPerBlock) {
    // Not zeroed: every place is filled by a read before it is kept.
    block_ = std::make_shared_for_overwrite<Block>();
    used_ = 0;
  }
  return (*block_)[used_];
}

std::shared_ptr<const FigureDump> DumpBlocks::KeepNext() {
  FigureDump& kept = Next();
  ++used_;
  return std::shared_ptr<const FigureDump>(block_, &kept);
}

}  // namespace brightkins::portal
