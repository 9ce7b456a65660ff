#pragma once

// Captures what a log category writes while the object lives (header-only, for
// suites that link the platform layer).

#include <spdlog/sinks/ostream_sink.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "rex/logging.h"

namespace dawn::test {

class LogCapture {
 public:
  explicit LogCapture(std::string_view category = "core")
      : logger_(rex::GetLoggerRaw(category)),
        sink_(std::make_shared<spdlog::sinks::ostream_sink_mt>(text_)) {
    sink_->set_pattern("%l %v");
    logger_->sinks().push_back(sink_);
  }
  ~LogCapture() {
    auto& sinks = logger_->sinks();
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Every line so far, each as "<level> <text>\n".
  std::string Text() const { return text_.str(); }
  bool Has(std::string_view line) const { return Text().find(line) != std::string::npos; }

 private:
  std::ostringstream text_;
  std::shared_ptr<spdlog::logger> logger_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

}  // namespace dawn::test
