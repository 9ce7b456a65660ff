#pragma once

// Helpers of the picture tests: captured log lines and drawn test pictures.

#include <spdlog/sinks/base_sink.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "portal/figure_image.h"
#include "rex/logging.h"

namespace dawn::test {

// Collects the text of every line the "core" logger writes while it lives.
class CoreLogCapture {
 public:
  CoreLogCapture() : sink_(std::make_shared<Sink>()) {
    rex::GetLoggerRaw("core")->sinks().push_back(sink_);
  }
  ~CoreLogCapture() {
    auto& sinks = rex::GetLoggerRaw("core")->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
  }
  CoreLogCapture(const CoreLogCapture&) = delete;
  CoreLogCapture& operator=(const CoreLogCapture&) = delete;

  std::vector<std::string> Lines() const {
    std::lock_guard lock(sink_->lines_mutex);
    return sink_->lines;
  }
  bool Contains(const std::string& text) const {
    const std::vector<std::string> lines = Lines();
    return std::any_of(lines.begin(), lines.end(), [&text](const std::string& line) {
      return line.find(text) != std::string::npos;
    });
  }

 private:
  struct Sink : spdlog::sinks::base_sink<std::mutex> {
    void sink_it_(const spdlog::details::log_msg& message) override {
      std::lock_guard lock(lines_mutex);
      lines.emplace_back(message.payload.data(), message.payload.size());
    }
    void flush_() override {}
    mutable std::mutex lines_mutex;
    std::vector<std::string> lines;
  };
  std::shared_ptr<Sink> sink_;
};

inline brightkins::FigureImage BlankPicture(std::uint32_t width, std::uint32_t height) {
  return brightkins::FigureImage{width, height,
                                 std::vector<std::uint8_t>(std::size_t{width} * height * 4, 0)};
}

inline std::uint8_t* PixelAt(brightkins::FigureImage& picture, std::uint32_t x, std::uint32_t y) {
  return picture.pixels.data() + (std::size_t{y} * picture.width + x) * 4;
}

inline const std::uint8_t* PixelAt(const brightkins::FigureImage& picture, std::uint32_t x,
                                   std::uint32_t y) {
  return picture.pixels.data() + (std::size_t{y} * picture.width + x) * 4;
}

}  // namespace dawn::test
