#pragma once

// Test doubles of the portal speaker's tests: the log lines and the chunks a
// PC sink plays.

#include <spdlog/sinks/ringbuffer_sink.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "portal_rex/sdl_audio_sink.h"
#include "rex/logging.h"

namespace brightkins::test {

// Collects the text of the lines logged on "core" while it lives.
class CapturedLog {
 public:
  CapturedLog() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(1024)) {
    sink_->set_pattern("%v");
    rex::GetLoggerRaw("core")->sinks().push_back(sink_);
  }
  ~CapturedLog() {
    auto& sinks = rex::GetLoggerRaw("core")->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
  }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;

  std::vector<std::string> Lines() const {
    std::vector<std::string> lines = sink_->last_formatted();
    for (std::string& line : lines) {
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
      }
    }
    return lines;
  }

 private:
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

// Records every chunk a sink puts out.
class RecordingOutput : public SpeakerOutput {
 public:
  explicit RecordingOutput(std::vector<std::vector<std::int16_t>>& chunks) : chunks_(chunks) {}
  void Put(std::span<const std::int16_t> chunk) override {
    chunks_.emplace_back(chunk.begin(), chunk.end());
  }

 private:
  std::vector<std::vector<std::int16_t>>& chunks_;
};

}  // namespace brightkins::test
