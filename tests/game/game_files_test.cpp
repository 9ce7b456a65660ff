// Whole-file reads of game files: only regular files, never more than asked.
#include "game/game_files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "temp_dir.h"

namespace dawnrecomp {
namespace {

using dawn::test::TempDir;

TEST(ReadWholeFile, ReadsRegularFilesUpToTheLimit) {
  TempDir dir;
  dawn::test::WriteFileBytes(dir / "file.bin", "0123456789");
  const auto whole = ReadWholeFile(dir / "file.bin");
  ASSERT_TRUE(whole);
  EXPECT_EQ(std::string(whole->begin(), whole->end()), "0123456789");
  // A limit below the file's size cuts the content short and is no failure: the first 4 of 10
  // bytes come back.
  const auto head = ReadWholeFile(dir / "file.bin", 4);
  ASSERT_TRUE(head);
  EXPECT_EQ(std::string(head->begin(), head->end()), "0123");
  dawn::test::WriteFileBytes(dir / "empty.bin", "");
  // An empty file gives an empty vector, which differs from the missing value that stands for a
  // file that can't be read.
  EXPECT_EQ(ReadWholeFile(dir / "empty.bin"), std::vector<std::uint8_t>{});
}

TEST(ReadWholeFile, WhatIsNoRegularFileGivesNothing) {
  TempDir dir;
  std::filesystem::create_directories(dir / "folder.lxb");
  // The link itself exists but its target doesn't, so a check of the folder entry alone would not
  // be enough.
  std::filesystem::create_symlink(dir / "nowhere", dir / "dangling.lxb");
  EXPECT_FALSE(ReadWholeFile(dir / "folder.lxb"));
  EXPECT_FALSE(ReadWholeFile(dir / "dangling.lxb"));
  EXPECT_FALSE(ReadWholeFile(dir / "missing.lxb"));
}

}  // namespace
}  // namespace dawnrecomp
