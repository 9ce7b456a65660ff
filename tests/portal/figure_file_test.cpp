/*
 * Tests figure files on a real file system: the checksum and layout of a blank figure, loading,
 * saving and the choice of a free file name. Saves are judged by what remains on disk, so most
 * save tests compare both the file's bytes and the listing of its folder, where a leftover
 * temporary would show. Patterned images tell an old file from a new one, and the failure tests
 * provoke errors through the system itself, with a file-size limit, a folder in the way or a name
 * that is too long.
 */
#include "portal/figure_file.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#endif

#include <atomic>
#include <fstream>
#include <string>
#include <thread>

#include "figure_fixtures.h"
#include "portal/figure_dump.h"
#include "temp_dir.h"

namespace brightkins::portal {
namespace {

namespace fs = std::filesystem;
using dawn::test::FileBytes;
using dawn::test::FolderContents;
using dawn::test::ReadFileBytes;
using dawn::test::TempDir;
using dawn::test::WriteFileBytes;

// wine (8.0) refuses to rename over a file while any handle to it is open and
// lacks the by-handle rename that replaces open files (FileRenameInfoEx with
// POSIX semantics), which Windows 10 has on NTFS.
bool RunsUnderWine() {
#ifdef _WIN32
  // Wine's ntdll exports this function and the one of Windows does not, so finding it is enough to
  // tell them apart.
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
  return false;
#endif
}

// A reader that holds the file open from its construction on, sharing it as
// the figure reader does, and reads it whole when asked.
class HeldOpenFile {
 public:
  explicit HeldOpenFile(const fs::path& path) {
#ifdef _WIN32
    handle_ = CreateFileW(path.c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
#else
    stream_.open(path, std::ios::binary);
#endif
  }
  ~HeldOpenFile() {
#ifdef _WIN32
    if (is_open()) {
      CloseHandle(handle_);
    }
#endif
  }
  // A copy would close the same Windows handle a second time.
  HeldOpenFile(const HeldOpenFile&) = delete;
  HeldOpenFile& operator=(const HeldOpenFile&) = delete;

  bool is_open() const {
#ifdef _WIN32
    return handle_ != INVALID_HANDLE_VALUE;
#else
    return stream_.is_open();
#endif
  }

  std::string ReadAll() {
    std::string bytes;
    char chunk[256];
#ifdef _WIN32
    DWORD got = 0;
    while (ReadFile(handle_, chunk, sizeof chunk, &got, nullptr) && got > 0) {
      bytes.append(chunk, got);
    }
#else
    // The last read may come up short, which sets the stream's fail state although bytes arrived,
    // so the count is asked as well. A file of 1024 bytes takes four full chunks, and the fifth
    // read gets nothing and ends the loop.
    while (stream_.read(chunk, sizeof chunk) || stream_.gcount() > 0) {
      bytes.append(chunk, static_cast<std::size_t>(stream_.gcount()));
    }
#endif
    return bytes;
  }

 private:
#ifdef _WIN32
  HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
  std::ifstream stream_;
#endif
};

// Two seeds give images that differ in each byte by the same amount, so a file mixed from two
// images equals neither. The bytes wrap at 256: seed 10 puts 10 + 280 - 256 = 34 at index 40. No
// valid figure header comes out of this, so the tests that load such images also show that loading
// does not depend on one.
FigureDump Patterned(std::uint8_t seed) {
  FigureDump dump{};
  for (std::size_t i = 0; i < dump.size(); ++i) {
    dump[i] = static_cast<std::uint8_t>(seed + i * 7);
  }
  return dump;
}

TEST(Crc16Ccitt, MatchesTheStandardCheckValues) {
  const std::string check = "123456789";
  EXPECT_EQ(Crc16Ccitt(reinterpret_cast<const std::uint8_t*>(check.data()), check.size()), 0x29B1);
  // No bytes leave the starting value as it is, and the null pointer must not be read.
  EXPECT_EQ(Crc16Ccitt(nullptr, 0), 0xFFFF);
  const std::uint8_t one_byte = 0x00;
  EXPECT_EQ(Crc16Ccitt(&one_byte, 1), 0xE1F0);
}

TEST(MakeBlankFigure, LaysOutTheChipAsAFreshFigure) {
  const FigureDump dump = MakeBlankFigure(0x1234, 0x5678, 0x04030201);
  const std::vector<std::uint8_t> head(dump.begin(), dump.begin() + 8);
  // The UID is stored low byte first, and the fifth byte is the XOR of those four: 1 ^ 2 ^ 3 ^ 4 =
  // 4.
  const std::vector<std::uint8_t> expected_head = {0x01, 0x02, 0x03, 0x04, 0x04, 0x81, 0x01, 0x0F};
  EXPECT_EQ(head, expected_head);
  EXPECT_EQ(dump[16], 0x34);
  EXPECT_EQ(dump[17], 0x12);
  EXPECT_EQ(dump[28], 0x78);
  EXPECT_EQ(dump[29], 0x56);
  // The checksum covers bytes 0 to 29 and is stored right behind them, low byte first, so it never
  // includes itself.
  const std::uint16_t crc = Crc16Ccitt(dump.data(), 30);
  EXPECT_EQ(dump[30], crc & 0xFF);
  EXPECT_EQ(dump[31], crc >> 8);
  EXPECT_EQ(FigureToyId(dump), 0x1234);
  EXPECT_EQ(FigureVariant(dump), 0x5678);

  for (std::size_t sector = 0; sector < 16; ++sector) {
    // The trailer is the last of a sector's four 16-byte blocks. For sector 1 it starts at 112,
    // with key A in 112 to 117, the access bytes in 118 to 121 and key B in 122 to 127.
    const std::size_t trailer = 64 * sector + 48;
    const std::vector<std::uint8_t> access(dump.begin() + trailer + 6, dump.begin() + trailer + 10);
    const std::vector<std::uint8_t> expected =
        sector == 0 ? std::vector<std::uint8_t>{0x0F, 0x0F, 0x0F, 0x69}
                    : std::vector<std::uint8_t>{0x7F, 0x0F, 0x08, 0x69};
    EXPECT_EQ(access, expected) << "sector " << sector;
    for (std::size_t key = 0; key < 6; ++key) {
      EXPECT_EQ(dump[trailer + key], 0) << "key A of sector " << sector;
      EXPECT_EQ(dump[trailer + 10 + key], 0) << "key B of sector " << sector;
    }
  }
  std::size_t set_bytes = 0;
  for (const auto byte : dump) {
    set_bytes += byte != 0;
  }
  // Eight bytes of the head, four of toy id and variant, two of the checksum and four access bytes
  // in each of 16 sectors make 78. The sum holds because the ids chosen above have no zero byte
  // and neither has their checksum; other ids could change it.
  EXPECT_EQ(set_bytes, 8u + 4u + 2u + 16u * 4u) << "nothing but the listed fields is set";
}

TEST(MakeBlankFigure, RandomUidsCarryTheirCheckByte) {
  // Without a UID argument each call draws its own.
  const FigureDump first = MakeBlankFigure(5, 0);
  const FigureDump second = MakeBlankFigure(5, 0);
  for (const auto& dump : {first, second}) {
    EXPECT_EQ(dump[4], dump[0] ^ dump[1] ^ dump[2] ^ dump[3]);
    EXPECT_EQ(FigureToyId(dump), 5);
  }
  EXPECT_FALSE(std::equal(first.begin(), first.begin() + 4, second.begin()))
      << "two random UIDs should differ (a 1 in 2^32 chance of a false alarm)";
}

struct LoadCase {
  // Becomes the end of the test's name, where GoogleTest accepts letters, digits and underscores.
  const char* label;
  std::size_t size;
  bool loads;
};

class LoadFigureFileSizes : public testing::TestWithParam<LoadCase> {};

TEST_P(LoadFigureFileSizes, OnlyExactly1024BytesLoad) {
  TempDir dir;
  const auto path = dir / "figure.dump";
  // The filler is no real figure; the size alone decides whether it loads.
  WriteFileBytes(path, std::string(GetParam().size, '\x5A'));
  std::string why;
  const auto dump = LoadFigureFile(path, &why);
  EXPECT_EQ(dump.has_value(), GetParam().loads);
  if (!GetParam().loads) {
    // The reason must name the size found, such as "1023 bytes", and not merely say that it is
    // wrong.
    EXPECT_NE(why.find(std::to_string(GetParam().size) + " bytes"), std::string::npos) << why;
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, LoadFigureFileSizes,
                         testing::Values(LoadCase{"Empty", 0, false},
                                         LoadCase{"OneShort", 1023, false},
                                         LoadCase{"Exact", 1024, true},
                                         LoadCase{"OneOver", 1025, false}),
                         [](const auto& param) { return std::string(param.param.label); });

TEST(LoadFigureFile, RefusesWhatIsNoRegularFigureFile) {
  TempDir dir;
  fs::create_directory(dir / "folder.dump");
  std::vector<std::string> names = {"folder.dump", "absent.dump"};
#ifndef _WIN32
  fs::create_symlink(dir / "missing.dump", dir / "dangling.dump");
  // Opening a pipe for reading normally blocks until a writer comes, and none comes here, so a
  // loader that opened it that way would hang the test instead of failing it.
  ASSERT_EQ(mkfifo((dir / "pipe.dump").c_str(), 0600), 0);
  names.insert(names.end(), {"dangling.dump", "pipe.dump"});
#endif
  for (const std::string& name : names) {
    std::string why;
    EXPECT_FALSE(LoadFigureFile(dir / name, &why)) << name;
    EXPECT_FALSE(why.empty()) << name;
  }
}

TEST(LoadFigureFile, LoadsAnyName) {
  TempDir dir;
  const FigureDump dump = Patterned(3);
  // Neither the extension nor the name takes part in the decision to load.
  WriteFileBytes(dir / "stored.bin", FileBytes(dump));
  EXPECT_EQ(LoadFigureFile(dir / "stored.bin"), dump);
#ifndef _WIN32
  fs::create_symlink(dir / "stored.bin", dir / "linked.dump");
  EXPECT_EQ(LoadFigureFile(dir / "linked.dump"), dump) << "links are followed";
#endif
}

TEST(SaveFigureFile, CreatesAndReplacesByteForByte) {
  TempDir dir;
  const auto path = dir / "Emberfang.dump";
  ASSERT_TRUE(SaveFigureFile(path, Patterned(1)));
  EXPECT_EQ(ReadFileBytes(path), FileBytes(Patterned(1)));
  ASSERT_TRUE(SaveFigureFile(path, Patterned(2)));
  EXPECT_EQ(LoadFigureFile(path), Patterned(2));
  // The listing covers both saves, the one that created the file and the one that replaced it.
  EXPECT_EQ(FolderContents(dir.path()), std::vector<fs::path>{"Emberfang.dump"})
      << "no temporary file is left beside it";
}

TEST(SaveFigureFile, IntoAMissingFolderFailsAndCreatesNothing) {
  TempDir dir;
  EXPECT_FALSE(SaveFigureFile(dir / "absent" / "x.dump", Patterned(1)));
  // The missing parent folder must not be made on the way to the failure.
  EXPECT_TRUE(FolderContents(dir.path()).empty());
}

// Windows has no file-size limit for a process; its failed writes are tested
// with the Windows calls' own tests.
#ifndef _WIN32
// The file-size limit makes the write of the temporary file fail after the given
// number of bytes, as a full disk or a write error would.
class InterruptedSave : public testing::TestWithParam<rlim_t> {};

TEST_P(InterruptedSave, LeavesTheOldFileWhole) {
  TempDir dir;
  const auto path = dir / "figure.dump";
  ASSERT_TRUE(SaveFigureFile(path, Patterned(1)));

  // Writing past the limit raises SIGXFSZ, which ends the process by default; ignored, it lets the
  // write return an error that the save can handle.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  rlimit limit = old_limit;
  // Only the soft limit is lowered. The hard one stays, so the old value can be restored without
  // privileges.
  limit.rlim_cur = GetParam();
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  // The result is kept and judged after the limit is lifted, because the limit holds for any file
  // this process writes, the test's own output included.
  const bool saved = SaveFigureFile(path, Patterned(2));
  setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_FALSE(saved);
  EXPECT_EQ(LoadFigureFile(path), Patterned(1));
  EXPECT_EQ(FolderContents(dir.path()), std::vector<fs::path>{"figure.dump"});
}

// From a write that cannot store its first byte to one that lacks just the last of the 1024.
INSTANTIATE_TEST_SUITE_P(AfterBytes, InterruptedSave, testing::Values(0, 1, 16, 512, 1023));
#endif

TEST(SaveFigureFile, AFailedRenameLeavesTheTargetAndNoTemporary) {
  TempDir dir;
  const auto target = dir / "taken.dump";
  // A file cannot be renamed over a folder, so the save fails at its last step, when the new image
  // would take its place.
  WriteFileBytes(target / "inside.txt", "kept");
  EXPECT_FALSE(SaveFigureFile(target, Patterned(1)));
  EXPECT_EQ(ReadFileBytes(target / "inside.txt"), "kept");
  EXPECT_EQ(FolderContents(dir.path()), std::vector<fs::path>{"taken.dump"});
}

// Two writers of one figure file and a reader: every read sees one whole image.
TEST(SaveFigureFile, ConcurrentSavesNeverTearTheFile) {
  if (RunsUnderWine()) {
    GTEST_SKIP() << "under wine a save can replace the file only between two of the reader's "
                    "reads, so the run takes its time from luck: about 25 s on an idle machine, "
                    "minutes and saves past their 5 s patience on a loaded one";
  }
  TempDir dir;
  const auto path = dir / "shared.dump";
  const FigureDump first = Patterned(10);
  const FigureDump second = Patterned(200);
  // The file must exist before the reader starts, or its first load could fail for want of a file
  // and be counted.
  ASSERT_TRUE(SaveFigureFile(path, first));
  std::atomic<bool> stop{false};
  std::atomic<int> failures{0};
  // Failures are added up in an atomic and checked once by the main thread after all threads have
  // been joined.
  auto writer = [&](const FigureDump& dump) {
    for (int i = 0; i < 200; ++i) {
      failures += SaveFigureFile(path, dump) ? 0 : 1;
    }
  };
  std::thread reader([&] {
    while (!stop) {
      const auto loaded = LoadFigureFile(path);
      // A file that is missing for a moment counts as a failure too: a save may not delete the old
      // image before the new one is in place.
      if (!loaded || (*loaded != first && *loaded != second)) {
        ++failures;
      }
    }
  });
  std::thread a(writer, first);
  std::thread b(writer, second);
  a.join();
  b.join();
  // Set after both writers are done, so that the reader keeps loading for as long as saves go on.
  stop = true;
  reader.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(FolderContents(dir.path()), std::vector<fs::path>{"shared.dump"});
}

// A save does not wait for a reader that holds the file open; the reader goes on
// reading the image it opened.
TEST(SaveFigureFile, ReplacesAFileAReaderHoldsOpen) {
  if (RunsUnderWine()) {
    GTEST_SKIP() << "wine cannot replace a file while a handle to it is open";
  }
  TempDir dir;
  const auto path = dir / "held.dump";
  ASSERT_TRUE(SaveFigureFile(path, Patterned(1)));
  // Opened before the second save and not read until after it, so the old bytes at the end come
  // from the replaced file itself and not from a buffer. A save that wrote into the existing file
  // would show its new bytes here.
  HeldOpenFile reader(path);
  ASSERT_TRUE(reader.is_open());
  std::string why;
  EXPECT_TRUE(SaveFigureFile(path, Patterned(2), &why)) << why;
  EXPECT_EQ(LoadFigureFile(path), Patterned(2));
  EXPECT_EQ(reader.ReadAll(), FileBytes(Patterned(1)));
  EXPECT_EQ(FolderContents(dir.path()), std::vector<fs::path>{"held.dump"});
}

TEST(UniqueDumpPath, TakesTheFirstFreeNumberedName) {
  TempDir dir;
  // The call only looks for a name and creates nothing, so the test writes the files itself to
  // take names away. Numbering starts at (2).
  EXPECT_EQ(UniqueDumpPath(dir.path(), "Name"), dir / "Name.dump");
  WriteFileBytes(dir / "Name.dump", "x");
  WriteFileBytes(dir / "Name (2).dump", "x");
  EXPECT_EQ(UniqueDumpPath(dir.path(), "Name"), dir / "Name (3).dump");
  // A folder of that name takes it as much as a file does.
  fs::create_directory(dir / "Folder.dump");
  EXPECT_EQ(UniqueDumpPath(dir.path(), "Folder"), dir / "Folder (2).dump");
#ifndef _WIN32
  // A check that follows links would find nothing behind this one and call the name free.
  fs::create_symlink(dir / "nowhere", dir / "Link.dump");
  EXPECT_EQ(UniqueDumpPath(dir.path(), "Link"), dir / "Link (2).dump")
      << "a dangling link is not overwritten";
#endif
}

TEST(UniqueDumpPath, IsEmptyWhenANameCannotBeChecked) {
  TempDir dir;
  // Windows reports an overlong name as absent; the save to it fails instead.
#ifdef _WIN32
  EXPECT_FALSE(SaveFigureFile(UniqueDumpPath(dir.path(), std::string(300, 'n')), FigureDump{}));
#else
  // With its extension the name has 305 bytes, more than the 255 that common file systems allow.
  // The lookup then fails with an error other than "not found", so no name can be called free and
  // the path comes back empty.
  EXPECT_EQ(UniqueDumpPath(dir.path(), std::string(300, 'n')), fs::path());
#endif
  // A caller that passes the empty path straight on gets a failed save, not a stray file.
  EXPECT_FALSE(SaveFigureFile(fs::path(), FigureDump{}));
}

TEST(UniqueDumpPath, KeepsUtf8NamesAsTheyAre) {
  TempDir dir;
  const std::string name = "Keeper\u2019s Lockbox";
  const auto path = UniqueDumpPath(dir.path(), name);
  // The u8 literal fixes the expected name as UTF-8, where a narrow string turned into a path
  // would follow the system's code page on Windows.
  EXPECT_EQ(path.filename(), fs::path(u8"Keeper\u2019s Lockbox.dump"));
  ASSERT_TRUE(SaveFigureFile(path, Patterned(4)));
  EXPECT_EQ(LoadFigureFile(path), Patterned(4));
  // The number goes behind the whole name, after its non-ASCII character has survived a save and a
  // load.
  EXPECT_EQ(UniqueDumpPath(dir.path(), name).filename(),
            fs::path(u8"Keeper\u2019s Lockbox (2).dump"));
}

}  // namespace
}  // namespace brightkins::portal
