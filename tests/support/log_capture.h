#pragma once

// Collects the lines one log category writes while the object lives, at every
// level from debug up. Safe while other threads log: the capture joins the
// loggers' shared sink, whose own lock guards its list, and its lines are read
// under the lock they are written under.

#include <spdlog/sinks/base_sink.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace dawn::test {

class LogCapture {
 public:
  explicit LogCapture(std::string_view category = "core");
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Every line so far, each as "<level> <text>\n".
  std::string Text() const;
  bool Has(std::string_view text) const { return Text().find(text) != std::string::npos; }
  // Lines that contain the text.
  int Lines(std::string_view text) const;
  // Every line so far, each as "<level> <text>" without its line break.
  std::vector<std::string> AllLines() const;

 private:
  class Sink;

  std::string category_;
  std::shared_ptr<Sink> sink_;
  spdlog::level::level_enum previous_level_;
};

}  // namespace dawn::test
