#include "log_capture.h"

#include <algorithm>

#include "rex/logging.h"

namespace dawn::test {

LogCapture::LogCapture(std::string_view category)
    : category_(category), sink_(std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_)) {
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

int LogCapture::Lines(std::string_view text) const {
  std::istringstream lines(stream_.str());
  int count = 0;
  for (std::string line; std::getline(lines, line);) {
    count += line.find(text) != std::string::npos ? 1 : 0;
  }
  return count;
}

std::vector<std::string> LogCapture::AllLines() const {
  std::istringstream lines(stream_.str());
  std::vector<std::string> all;
  for (std::string line; std::getline(lines, line);) {
    all.push_back(line);
  }
  return all;
}

}  // namespace dawn::test
