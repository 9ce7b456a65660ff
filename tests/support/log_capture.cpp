#include "log_capture.h"

#include <spdlog/sinks/dist_sink.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "rex/logging.h"

namespace dawn::test {

// Keeps the lines of one category, formatted as "<level> <text>".
class LogCapture::Sink : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit Sink(std::string category) : category_(std::move(category)) { set_pattern_("%l %v"); }

  std::string Text() {
    std::lock_guard lock(mutex_);
    return text_;
  }

 protected:
  void sink_it_(const spdlog::details::log_msg& message) override {
    if (message.logger_name != category_) {
      return;
    }
    spdlog::memory_buf_t formatted;
    formatter_->format(message, formatted);
    text_.append(formatted.data(), formatted.size());
  }
  void flush_() override {}

 private:
  const std::string category_;
  std::string text_;
};

namespace {

// Every category logger writes to one shared distributing sink; captures are
// added to it and taken off it, never to a logger's own list, which a thread
// that logs reads without a lock.
std::shared_ptr<spdlog::sinks::dist_sink_mt> SharedSink(std::string_view category) {
  const auto logger = rex::GetLoggerRaw(category);
  for (const auto& sink : logger->sinks()) {
    if (auto shared = std::dynamic_pointer_cast<spdlog::sinks::dist_sink_mt>(sink)) {
      return shared;
    }
  }
  throw std::logic_error("the category's logger has no shared sink to capture from");
}

}  // namespace

LogCapture::LogCapture(std::string_view category)
    : category_(category), sink_(std::make_shared<Sink>(category_)) {
  auto logger = rex::GetLoggerRaw(category_);
  previous_level_ = logger->level();
  logger->set_level(spdlog::level::debug);
  SharedSink(category_)->add_sink(sink_);
}

LogCapture::~LogCapture() {
  SharedSink(category_)->remove_sink(sink_);
  rex::GetLoggerRaw(category_)->set_level(previous_level_);
}

std::string LogCapture::Text() const {
  return sink_->Text();
}

int LogCapture::Lines(std::string_view text) const {
  const std::vector<std::string> all = AllLines();
  return static_cast<int>(std::count_if(all.begin(), all.end(), [text](const std::string& line) {
    return line.find(text) != std::string::npos;
  }));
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
