/*
 * Helpers that build and damage game content for tests and install it as the game's text.
 * InstallTextFixture sets the language before it writes and installs the table, because the
 * language number chooses the folder that is read.
 */
#include "game_content_fixture.h"

#include <gtest/gtest.h>

#include <string>

#include "game/game_text.h"
#include "rex/cvar.h"
#include "temp_dir.h"

namespace dawn::test {

// The span doesn't own the bytes: the string must outlive it and stay unchanged.
std::span<const std::uint8_t> Bytes(const std::string& bytes) {
  return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// The string must already hold at + 4 bytes, as nothing here grows it.
void PutBigEndian32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
  }
}

void SetGameLanguage(int number) {
  // Runs once per process, so a second call doesn't register the flag again.
  static const bool registered = [] {
    if (rex::cvar::GetFlagInfo("user_language")) {
      return true;
    }
    static rex::cvar::FlagStorage<std::int32_t> storage{1};
    return rex::cvar::RegisterFlag(rex::cvar::MakeFlagEntry<std::int32_t>(
        "user_language", "Kernel", "The game's language number", storage, 1));
  }();
  // A failed assertion leaves this function but not its caller.
  ASSERT_TRUE(registered);
  ASSERT_TRUE(rex::cvar::SetFlagByName("user_language", std::to_string(number)));
}

void InstallTextFixture(const std::filesystem::path& root,
                        const std::vector<dawn::demo::TextEntry>& entries) {
  SetGameLanguage(1);
  WriteFileBytes(root / "eng" / "global.lxb", dawn::demo::GameTextFileBytes(entries));
  dawnrecomp::InstallGameText(root);
}

}  // namespace dawn::test
