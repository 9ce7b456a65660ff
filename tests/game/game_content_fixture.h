#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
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

}  // namespace dawn::test
