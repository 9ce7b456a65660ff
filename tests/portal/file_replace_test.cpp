/*
 * Checks that a file is replaced either whole or not at all, by way of a temporary file beside it.
 * Most tests write through the functions, then compare both the bytes of the target and the full
 * list of names in its folder, so a temporary left behind fails them too. Failures must give a
 * reason and keep the old content. On POSIX systems, further tests cover permission bits, symbolic
 * links, and child processes that are killed or limited while they write.
 */
#include "portal/file_replace.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include "files_test_support.h"
#else
#include <process.h>
#endif

#include <algorithm>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace brightkins::portal {
namespace {

namespace fs = std::filesystem;
using dawn::test::FolderContents;
using dawn::test::ReadFileBytes;
using dawn::test::TempDir;
using dawn::test::WriteFileBytes;

// No process has this id: above the systems' process ids in use, a multiple
// of four as Windows ids are.
constexpr std::uint64_t kGoneProcess = 2147483644;

// Goes through char8_t so that the text is taken as UTF-8 on Windows too, where a path made from a
// plain string uses the system's code page.
fs::path Utf8(const std::string& text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

std::uint64_t OwnProcessId() {
#ifdef _WIN32
  return static_cast<std::uint64_t>(_getpid());
#else
  return static_cast<std::uint64_t>(getpid());
#endif
}

// Counts in the system's own units, bytes on POSIX and UTF-16 units on Windows, because the limit
// of 255 on a name is counted that way.
std::size_t NameUnits(const fs::path& name) {
  return name.native().size();
}

// The last write is empty, which shows both that old bytes do not remain behind shorter content
// and that empty content is a valid file.
TEST(ReplaceFileAtomically, CreatesAndReplacesLeavingOnlyTheTarget) {
  TempDir dir;
  const fs::path target = dir / "settings.toml";
  ASSERT_TRUE(ReplaceFileAtomically(target, "first"));
  ASSERT_TRUE(ReplaceFileAtomically(target, "second, longer"));
  ASSERT_TRUE(ReplaceFileAtomically(target, ""));
  EXPECT_EQ(ReadFileBytes(target), "");
  EXPECT_EQ(FolderContents(dir.path()), std::vector<fs::path>{"settings.toml"});
}

// Content made piece by piece reaches the file in order; content given up
// half-way leaves the old file and no temporary.
TEST(ReplaceFileAtomicallyInChunks, WritesEveryChunkOrNothing) {
  TempDir dir;
  const fs::path target = dir / "image.bin";
  WriteFileBytes(target, "old");
  // Makes a source that hands out its pieces one by one and then gives an empty view for the end,
  // or nullopt to give up. For {"half", "way"} given up, the answers are "half", "way", nullopt.
  // The views point into the strings the lambda holds, so they stay valid between calls.
  const auto chunks = [](std::vector<std::string> pieces, bool given_up) {
    return [pieces = std::move(pieces), given_up,
            next = std::size_t{0}]() mutable -> std::optional<std::string_view> {
      if (next < pieces.size()) {
        return pieces[next++];
      }
      return given_up ? std::nullopt : std::optional<std::string_view>(std::string_view());
    };
  };
  std::string why;
  EXPECT_FALSE(ReplaceFileAtomicallyInChunks(target, chunks({"half", "way"}, true), &why));
  EXPECT_EQ(why, "its content could not be made");
  EXPECT_EQ(ReadFileBytes(target), "old");
  EXPECT_EQ(FolderContents(dir.path()), std::vector<fs::path>{"image.bin"});

  ASSERT_TRUE(ReplaceFileAtomicallyInChunks(target, chunks({"one ", "two ", "three"}, false)));
  EXPECT_EQ(ReadFileBytes(target), "one two three");
  // With no pieces the very first answer is the end, which makes an empty file and not a failure.
  ASSERT_TRUE(ReplaceFileAtomicallyInChunks(target, chunks({}, false)));
  EXPECT_EQ(ReadFileBytes(target), "");
  EXPECT_EQ(FolderContents(dir.path()), std::vector<fs::path>{"image.bin"});
}

// Names up to the file systems' limit: each is written and replaced, and its
// temporaries stay within the limit too, with the longest ids there are.
class LongNames : public testing::TestWithParam<std::size_t> {};

TEST_P(LongNames, AreWrittenAndReplaced) {
  TempDir dir;
  // ".dump" takes five of the characters, so the name is exactly as long as the parameter: 6 gives
  // "n.dump". A parameter below 5 would wrap around, as the type is unsigned.
  const std::string name = std::string(GetParam() - 5, 'n') + ".dump";
  const fs::path target = dir / name;
  ASSERT_TRUE(ReplaceFileAtomically(target, "one")) << GetParam();
  ASSERT_TRUE(ReplaceFileAtomically(target, "two")) << GetParam();
  EXPECT_EQ(ReadFileBytes(target), "two");
  EXPECT_EQ(FolderContents(dir.path()), std::vector<fs::path>{name});
  // Both ids take 20 digits at their largest, which leaves the least room for the name itself.
  EXPECT_LE(NameUnits(TemporaryFileName(name, UINT64_MAX, UINT64_MAX)), 255u);
}

// 255 is the limit itself. There the target's name fits but has no room for anything added, so its
// temporaries need a shortened name.
INSTANTIATE_TEST_SUITE_P(Lengths, LongNames, testing::Values(6, 190, 200, 245, 255));

TEST(TemporaryFileName, CutsNoCharacterAndTellsTargetsApart) {
  // 100 three-byte characters: the cut must fall between two of them.
  std::string name;
  for (int i = 0; i < 100; ++i) {
    name += "\u2019";
  }
  const fs::path temporary = TemporaryFileName(Utf8(name), 1, 1);
  const std::u8string text = temporary.u8string();
  EXPECT_LE(NameUnits(temporary), 255u);
  EXPECT_NO_THROW((void)temporary.string()) << "still whole UTF-8";
  // The first dot must come straight after a complete character, three bytes long. A cut inside
  // one would leave only part of it before the dot.
  EXPECT_EQ(text.find(u8"\u2019."), text.find(u8'.') - 3);

  // The two names differ in their 241st character alone, which the cut removes, so something else
  // in the temporary's name has to tell them apart.
  const std::string shared(240, 's');
  EXPECT_NE(TemporaryFileName(shared + "a", 1, 1), TemporaryFileName(shared + "b", 1, 1))
      << "names alike up to the cut still get temporaries of their own";
}

// A temporary may be removed only if it belongs to this target and its process is gone. The one
// with our own id could be in use by another thread, and notes.tmp merely looks similar.
TEST(ReplaceFileAtomically, RemovesStaleTemporariesOfItsTargetOnly) {
  TempDir dir;
  const fs::path target = dir / "figure.dump";
  const fs::path stale_a = TemporaryFileName("figure.dump", kGoneProcess, 1);
  const fs::path stale_b = TemporaryFileName("figure.dump", kGoneProcess, 2);
  const fs::path ours = TemporaryFileName("figure.dump", OwnProcessId(), 9);
  const fs::path other_target = TemporaryFileName("other.dump", kGoneProcess, 1);
  std::vector<fs::path> expected = {"figure.dump", ours, other_target, "notes.tmp"};
#ifndef _WIN32
  // Process 1 runs as long as the system does, so its temporary must be kept although another
  // process made it.
  const fs::path init = TemporaryFileName("figure.dump", 1, 7);
  expected.push_back(init);
#endif
  for (const fs::path& name : expected) {
    WriteFileBytes(dir / name, "left over");
  }
  WriteFileBytes(dir / stale_a, "left over");
  WriteFileBytes(dir / stale_b, "left over");
  ASSERT_TRUE(ReplaceFileAtomically(target, "saved"));
  // The comparison is by position, so the expected names are put in order first.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FolderContents(dir.path()), expected)
      << "only the temporaries of processes that are gone go";
}

// The second call must refuse without touching the existing bytes and without leaving a temporary.
TEST(CreateNewFile, NeverOverwrites) {
  TempDir dir;
  const fs::path target = dir / "copy.dump";
  ASSERT_TRUE(CreateNewFile(target, "new"));
  std::string why;
  EXPECT_FALSE(CreateNewFile(target, "other", &why));
  EXPECT_EQ(why, "it already exists");
  EXPECT_EQ(ReadFileBytes(target), "new");
  EXPECT_EQ(FolderContents(dir.path()), std::vector<fs::path>{"copy.dump"});
}

// The cases fail at different stages. A missing folder stops the temporary from being made. A
// folder in the target's place, or a name of 256 characters, lets the temporary be made and fails
// only at the replacement, so it also has to be removed again.
TEST(ReplaceFileAtomically, FailsWithAReasonAndLeavesNothing) {
  TempDir dir;
  WriteFileBytes(dir / "folder.dump" / "inside", "kept");
  struct Case {
    fs::path target;
    const char* reason_part;
  };
  const std::vector<Case> cases = {
      {dir / "absent" / "x.dump", "cannot create a temporary file beside it"},
      {dir / "folder.dump", "cannot replace it"},
      {dir / (std::string(256, 'n')), "cannot replace it"},
      {fs::path(), "it names no file"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_FALSE(ReplaceFileAtomically(c.target, "bytes", &why)) << c.target.string();
    EXPECT_NE(why.find(c.reason_part), std::string::npos) << c.target.string() << ": " << why;
  }
  EXPECT_EQ(ReadFileBytes(dir / "folder.dump" / "inside"), "kept");
  EXPECT_EQ(FolderContents(dir.path()), std::vector<fs::path>{"folder.dump"});
}

#ifndef _WIN32
// The mask drops the file type, which st_mode holds in its higher bits, and leaves the permission
// bits for comparison.
mode_t ModeOf(const fs::path& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

// The replacement is a new file, so the old file's bits have to be carried over to it. The mode is
// set with chmod because the mode given when a file is created is narrowed by the umask.
TEST(ReplaceFileAtomically, KeepsThePermissionBits) {
  TempDir dir;
  for (const mode_t mode : {0600, 0640, 0755}) {
    const fs::path target = dir / ("mode" + std::to_string(mode));
    WriteFileBytes(target, "old");
    ASSERT_EQ(chmod(target.c_str(), mode), 0);
    ASSERT_TRUE(ReplaceFileAtomically(target, "new"));
    EXPECT_EQ(ModeOf(target), mode);
  }
}

TEST(ReplaceFileAtomically, ReplacesTheFileALinkPointsTo) {
  TempDir dir;
  fs::create_directories(dir / "real");
  WriteFileBytes(dir / "real" / "figure.dump", "old");
  // The text of a relative link counts from the folder the link is in, not from the working
  // directory. The chain adds an absolute link in front of it, and the dangling one names a file
  // that does not exist yet.
  fs::create_symlink("real/figure.dump", dir / "relative.dump");
  fs::create_symlink(dir / "relative.dump", dir / "chain.dump");
  fs::create_symlink("real/created.dump", dir / "dangling.dump");

  ASSERT_TRUE(ReplaceFileAtomically(dir / "relative.dump", "through the link"));
  EXPECT_EQ(ReadFileBytes(dir / "real" / "figure.dump"), "through the link");
  ASSERT_TRUE(ReplaceFileAtomically(dir / "chain.dump", "through two links"));
  EXPECT_EQ(ReadFileBytes(dir / "real" / "figure.dump"), "through two links");
  ASSERT_TRUE(ReplaceFileAtomically(dir / "dangling.dump", "created"));
  EXPECT_EQ(ReadFileBytes(dir / "real" / "created.dump"), "created");
  // Renaming a temporary onto the link itself would have put a plain file in its place and left
  // the real one unchanged.
  for (const char* link : {"relative.dump", "chain.dump", "dangling.dump"}) {
    EXPECT_TRUE(fs::is_symlink(dir / link)) << link << " is still a link";
  }
  EXPECT_EQ(FolderContents(dir / "real"), (std::vector<fs::path>{"created.dump", "figure.dump"}));

  // Two links that point at each other have no end, so following them has to stop with a reason.
  fs::create_symlink("loop_b", dir / "loop_a");
  fs::create_symlink("loop_a", dir / "loop_b");
  std::string why;
  EXPECT_FALSE(ReplaceFileAtomically(dir / "loop_a", "x", &why));
  EXPECT_EQ(why, "it is a chain of too many links");
}

// A child that replaces one big file again and again is killed while its
// temporary exists; the next write of that file clears what the kills left.
TEST(ReplaceFileAtomically, ClearsWhatKilledWritersLeft) {
  TempDir dir;
  const fs::path target = dir / "figure.dump";
  // Four megabytes make a write last long enough for the parent to catch its temporary.
  const std::string big(4 << 20, 'b');
  for (int kill_number = 0; kill_number < 5; ++kill_number) {
    // The child inherits a copy of the output buffers, so they are emptied before the fork.
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      for (;;) {
        ReplaceFileAtomically(target, big);
      }
    }
    ASSERT_GT(child, 0);
    // In the first round one name can be a temporary or the finished target. Two names mean that
    // the target is there and a further write has begun.
    while (FolderContents(dir.path()).size() < 2) {
      sched_yield();
    }
    kill(child, SIGKILL);
    // A killed child keeps its process id until it is waited for. Without this its temporaries
    // would still seem to belong to a running process.
    waitpid(child, nullptr, 0);
  }
  ASSERT_TRUE(ReplaceFileAtomically(target, "after the kills"));
  EXPECT_EQ(FolderContents(dir.path()), std::vector<fs::path>{"figure.dump"});
  EXPECT_EQ(ReadFileBytes(target), "after the kills");
}

// The limit is set in a child because a lowered hard limit cannot be raised again without
// privileges, and it would hamper the tests that follow.
TEST(ReplaceFileAtomically, AFileSizeLimitFailsTheWriteInsteadOfKilling) {
  TempDir dir;
  const fs::path target = dir / "figure.dump";
  WriteFileBytes(target, "old");
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    // By default this signal ends the process. Restoring that action ensures the child survives
    // through the function's own handling and not through an ignored signal it inherited.
    std::signal(SIGXFSZ, SIG_DFL);
    const rlimit limit{16, 16};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string why;
    const bool written = ReplaceFileAtomically(target, std::string(1024, 'x'), &why);
    // The child reports by its exit status, 0 when the write of 1024 bytes failed at the limit of
    // 16 with the expected reason. _exit skips the test program's own cleanup, which belongs to
    // the parent.
    _exit(!written && why.find("File too large") != std::string::npos ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFileBytes(target), "old");
  EXPECT_EQ(FolderContents(dir.path()), std::vector<fs::path>{"figure.dump"});
}

TEST(ReplaceFileAtomically, AReadOnlyFolderSaysSo) {
  TempDir dir;
  const fs::path folder = dir / "locked";
  WriteFileBytes(folder / "figure.dump", "old");
  // Without write permission on the folder no temporary can be made in it, even though the file
  // itself could be read.
  ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  // The permission bits do not hold back a privileged user, so the write runs without privileges
  // and hands its verdict back as a number.
  const int result = dawn::test::RunUnprivileged(dir.path(), [&] {
    std::string why;
    const bool written = ReplaceFileAtomically(folder / "figure.dump", "new", &why);
    return !written && why.find("Permission denied") != std::string::npos ? 0 : 1;
  });
  // The folder is made writable again before the checks, so that its content can be deleted when
  // the test ends.
  chmod(folder.c_str(), 0755);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(ReadFileBytes(folder / "figure.dump"), "old");
}
#endif

}  // namespace
}  // namespace brightkins::portal
