#pragma once

#include <spdlog/sinks/ostream_sink.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "demo_content.h"

namespace dawn::test {

// Sets the game's language number (the flag user_language), registering a
// stand-in for the flag when the platform has none.
void SetGameLanguage(int number);

// Installs a string table of these entries as the game's English text, from a
// fresh folder under root.
void InstallTextFixture(const std::filesystem::path& root,
                        const std::vector<dawn::demo::TextEntry>& entries);

// Collects the lines of the "core" log while it lives.
class CoreLogCapture {
 public:
  CoreLogCapture();
  ~CoreLogCapture();
  CoreLogCapture(const CoreLogCapture&) = delete;
  CoreLogCapture& operator=(const CoreLogCapture&) = delete;
  std::string Text() const { return stream_.str(); }

 private:
  std::ostringstream stream_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

}  // namespace dawn::test
