#pragma once

#include <spdlog/sinks/ostream_sink.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "demo_content.h"

namespace dawn::test {

// A byte string as the readers take it.
std::span<const std::uint8_t> Bytes(const std::string& bytes);

// Overwrites four bytes at `at` with a big-endian number, to damage a fixture.
void PutBigEndian32(std::string& bytes, std::size_t at, std::uint32_t value);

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
