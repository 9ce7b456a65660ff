#pragma once

// Test doubles of the portal speaker's tests: the log lines and the chunks a
// PC sink plays.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "portal_rex/front/sdl_audio_sink.h"
#include "rex/logging.h"

namespace dawn::test {

// Records every chunk a sink puts out.
class RecordingOutput : public brightkins::SpeakerOutput {
 public:
  explicit RecordingOutput(std::vector<std::vector<std::int16_t>>& chunks) : chunks_(chunks) {}
  void Put(std::span<const std::int16_t> chunk) override {
    chunks_.emplace_back(chunk.begin(), chunk.end());
  }

 private:
  std::vector<std::vector<std::int16_t>>& chunks_;
};

}  // namespace dawn::test
