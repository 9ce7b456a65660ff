#include "log_capture.h"

#include <spdlog/sinks/base_sink.h>

#include <algorithm>
#include <mutex>
#include <sstream>

#include "rex/logging.h"

namespace dawn::test {

// Keeps the lines as text, read under the sink's own lock, so a test may look
// at them while another thread logs.
class LogCapture::Sink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  std::string Text() {
    std::lock_guard lock(mutex_);
    return text_;
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& message) override {
    spdlog::memory_buf_t formatted;
    formatter_->format(message, formatted);
    text_.append(formatted.data(), formatted.size());
  }
  void flush_() override {}

 private:
  std::string text_;
};

LogCapture::LogCapture(std::string_view category)
    : category_(category), sink_(std::make_shared<Sink>()) {
  sink_->set_pattern("%l %v");
  auto logger = rex::GetLoggerRaw(category_);
  previous_level_ = logger->level();
  logger->set_level(spdlog::level::debug);
  logger->sinks().push_back(sink_);
}

LogCapture::~LogCapture() {
  auto logger = rex::GetLoggerRaw(category_);
  std::erase(logger->sinks(), sink_);
  logger->set_level(previous_level_);
}

std::string LogCapture::Text() const {
  return sink_->Text();
}

int LogCapture::Lines(std::string_view text) const {
  std::istringstream lines(Text());
  int count = 0;
  for (std::string line; std::getline(lines, line);) {
    count += line.find(text) != std::string::npos ? 1 : 0;
  }
  return count;
}

std::vector<std::string> LogCapture::AllLines() const {
  std::istringstream lines(Text());
  std::vector<std::string> all;
  for (std::string line; std::getline(lines, line);) {
    all.push_back(line);
  }
  return all;
}

}  // namespace dawn::test
