/*
 * Builds strm archives and texture packages in memory, damages chosen bytes of them and checks
 * what the reader makes of the result. The path under test has three steps: InflateArchive unpacks
 * a file's bytes, ScanArchivePackages finds the packages in the unpacked data and keeps those
 * whose names a filter accepts, and DecodeXboxTexture turns a kept texture into pixels. Most tests
 * enter at the second step through Scan, with contents that were never packed. A refusal shows in
 * the result and, where the reader warns, in the text a LogCapture collected.
 */
#include "game/ui_image_archive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo_pictures.h"
#include "game/xbox_texture.h"
#include "log_capture.h"
#include "pictures_test_support.h"
#include "strm_archive_writer.h"
#include "xbox_texture_encoder.h"

namespace dawnrecomp {
namespace {

using dawn::demo::ArchiveContents;
using dawn::demo::StrmArchive;
using dawn::demo::TexturePackage;
using dawn::demo::TexturePackageSpec;
using dawn::demo::ZlibStream;
using dawn::test::LogCapture;

std::vector<std::uint8_t> Bytes(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

bool AcceptAll(std::string_view) {
  return true;
}

// The data is encoded from a blank picture with the same size, format and layout, so an unchanged
// spec agrees with itself. Tests that need a mismatch alter the spec or the package bytes
// afterwards.
TexturePackageSpec Spec(std::string name, std::int32_t width = 8, std::int32_t height = 8,
                        std::int32_t format = kXboxDxt1, bool tiled = true) {
  TexturePackageSpec spec;
  spec.name = std::move(name);
  spec.width = width;
  spec.height = height;
  spec.format = format;
  spec.tiled = tiled;
  spec.data = dawn::demo::EncodeXboxTexture(dawn::test::BlankPicture(width, height), format, tiled);
  return spec;
}

// Takes contents that are already unpacked, so no strm header or zlib stream is involved. The name
// test.str is the one that warnings quote.
ArchivePictures Scan(const std::string& contents, const PictureNameFilter& filter = AcceptAll) {
  return ScanArchivePackages(Bytes(contents), filter, "test.str");
}

// Overwrites four bytes in place, so the string must already reach to at + 4. The shifts run 24,
// 16, 8, 0: the value 0x1000 is stored as 00 00 10 00.
void PutBigEndian32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
  }
}

// Offsets inside a package written by TexturePackage, from its size field.
std::size_t DataTagAt(const std::string& package) {
  return package.find("SYHP");
}
std::size_t FetchConstantAt(const std::string& package) {
  // The explicit length keeps the zero bytes of the marker; a plain C string would end after its
  // first two bytes. Adding 8 steps over the marker to the fetch constant behind it.
  return package.find(std::string("\xFF\xFF\x00\x00\xFF\xFF\x00\x00", 8)) + 8;
}

TEST(UiImageArchive, DemoArchivesReadBackAndDecode) {
  for (const std::string& file :
       {dawn::demo::DemoGameImageArchive(), dawn::demo::DemoHudMenuArchive(),
        dawn::demo::DemoStartMenuArchive(), dawn::demo::DemoCharacterArchive(0)}) {
    const auto inflated = InflateArchive(Bytes(file), "demo", kMaxInflatedArchiveBytes);
    ASSERT_TRUE(inflated);
    const ArchivePictures found = ScanArchivePackages(*inflated, AcceptAll, "demo");
    // With no pictures the loop below would check nothing and still pass.
    ASSERT_FALSE(found.pictures.empty());
    // The count goes up per package and the map holds one entry per name, so the two agree only
    // while no name repeats.
    EXPECT_EQ(found.count, static_cast<int>(found.pictures.size()));
    for (const auto& [name, texture] : found.pictures) {
      EXPECT_TRUE(DecodeXboxTexture(texture.data.data(), texture.data.size(), texture.width,
                                    texture.height, texture.format, texture.tiled))
          << name;
    }
  }
}

TEST(UiImageArchive, PackageFieldsAreRead) {
  // Width, height, format and layout all differ from the defaults of Spec, and neither 130 nor 9
  // is a multiple of the four-pixel block, so a size rounded to blocks would show up.
  const TexturePackageSpec spec = Spec("toy_demo_hud", 130, 9, kXboxDxt45, false);
  const ArchivePictures found = Scan(ArchiveContents({TexturePackage(spec)}));
  ASSERT_EQ(found.pictures.count("toy_demo_hud"), 1u);
  const PackedTexture& texture = found.pictures.at("toy_demo_hud");
  EXPECT_EQ(texture.width, 130);
  EXPECT_EQ(texture.height, 9);
  EXPECT_EQ(texture.format, kXboxDxt45);
  EXPECT_FALSE(texture.tiled);
  EXPECT_EQ(texture.data, spec.data);
}

TEST(UiImageArchive, DamagedFilesAreRefusedWithAWarning) {
  const std::string good = dawn::demo::DemoHudMenuArchive();
  std::string bad_magic = good;
  bad_magic[0] = 'S';
  std::string bad_zlib = good;
  // The zlib stream starts at offset 20. The low four bits of its first byte name the method, 8
  // for deflate; 0x7F gives 15.
  bad_zlib[20] = 0x7F;  // no deflate method
  std::string bad_blocks = good;
  // The two zlib header bytes end at 21, so deflate data starts here. The bits of 0x07 are 111:
  // the lowest marks the last block and the next two give type 3. For the same reason the 22-byte
  // prefix below passes as an archive but has nothing to unpack.
  bad_blocks[22] = 0x07;  // a last block of the reserved type
  struct Case {
    const char* what;
    std::string file;
    const char* warning;
  };
  const Case cases[] = {
      {"empty", "", "is missing or not a strm archive"},
      {"21 bytes", good.substr(0, 21), "is missing or not a strm archive"},
      {"bad magic", bad_magic, "is missing or not a strm archive"},
      {"bad zlib header", bad_zlib, "could not unpack"},
      {"bad deflate blocks", bad_blocks, "could not unpack"},
      {"truncated", good.substr(0, good.size() / 2), "could not unpack"},
      {"no stream", good.substr(0, 22), "could not unpack"},
  };
  for (const Case& c : cases) {
    // A new capture per case, so that a warning from an earlier case cannot satisfy this one.
    LogCapture logs;
    EXPECT_FALSE(InflateArchive(Bytes(c.file), "damaged.str", kMaxInflatedArchiveBytes)) << c.what;
    // The two kinds of warning put the file name in different places: before "is missing or not a
    // strm archive", but after "could not unpack".
    EXPECT_TRUE(logs.Has(std::string("UI images: damaged.str ") + c.warning) ||
                logs.Has(std::string("UI images: ") + c.warning + " damaged.str"))
        << c.what;
  }
}

TEST(UiImageArchive, InflationIsLimited) {
  // 1 MiB of zeros packs into a few kilobytes: the buffer of four times the
  // file's size has to grow many times.
  const std::string zeros(1 << 20, '\0');
  const std::vector<std::uint8_t> file = Bytes(StrmArchive(ZlibStream(zeros)));
  // Guards the premise of the test: if the zeros packed less tightly, the first buffer would
  // already be large enough and growing would go untested.
  ASSERT_LT(file.size() * 4, zeros.size());

  // The limit is inclusive: output of exactly the limit is accepted, and a limit one byte lower
  // refuses the same file.
  const auto within = InflateArchive(file, "bomb.str", zeros.size());
  ASSERT_TRUE(within);
  EXPECT_EQ(within->size(), zeros.size());

  LogCapture logs;
  EXPECT_FALSE(InflateArchive(file, "bomb.str", zeros.size() - 1));
  EXPECT_TRUE(logs.Has("UI images: could not unpack bomb.str: it unpacks to more than"));

  // The payload is no zlib stream at all, yet the expected warning is about size: a file longer
  // than the limit is turned away for that, not for failing to unpack.
  const std::vector<std::uint8_t> large = Bytes(StrmArchive(std::string(4096, 'x')));
  EXPECT_FALSE(InflateArchive(large, "large.str", 1024));
  EXPECT_TRUE(logs.Has("UI images: large.str is larger than"));
}

TEST(UiImageArchive, PackagesThatFailATestAreNotUsed) {
  const std::string good = TexturePackage(Spec("good"));
  std::string size_zero = TexturePackage(Spec("size_zero"));
  PutBigEndian32(size_zero, 0, 0);
  std::string size_past_end = TexturePackage(Spec("size_past_end"));
  PutBigEndian32(size_past_end, 0, 0xFFFFFFFFu);
  std::string format_21 = TexturePackage(Spec("format_21"));
  // The fetch constant's words are big-endian, so byte 7 is the lowest byte of its second word,
  // where the format is kept.
  format_21[FetchConstantAt(format_21) + 7] = 21;
  std::string data_past_package = TexturePackage(Spec("data_past_package"));
  // In the data chunk header the data offset lies 8 bytes after the start of the tag and the data
  // size 16 bytes after it.
  PutBigEndian32(data_past_package, DataTagAt(data_past_package) + 16, 0x1000);
  std::string offset_wraps = TexturePackage(Spec("offset_wraps"));
  // 0xFFFFFFF0 + 0x20 is 0x100000010, which 32 bits cut to 0x10. A bounds check on the 32-bit sum
  // would see an end near the package's start and accept it.
  PutBigEndian32(offset_wraps, DataTagAt(offset_wraps) + 8, 0xFFFFFFF0u);
  PutBigEndian32(offset_wraps, DataTagAt(offset_wraps) + 16, 0x20);
  std::string no_header = TexturePackage(Spec("no_header"));
  // Eight bytes before the fetch constant is the first byte of the marker, so the scan no longer
  // recognises a texture header.
  no_header[FetchConstantAt(no_header) - 8] = 0;
  std::string no_data_tag = TexturePackage(Spec("no_data_tag"));
  no_data_tag[DataTagAt(no_data_tag)] = 's';

  struct Case {
    const char* what;
    std::string package;
  };
  const Case cases[] = {{"size 0", size_zero},
                        {"size past the data", size_past_end},
                        {"format 21", format_21},
                        {"data chunk past the package", data_past_package},
                        {"data offset that wraps in 32 bits", offset_wraps},
                        {"no texture header", no_header},
                        {"no data tag", no_data_tag}};
  for (const Case& c : cases) {
    // The scan goes on behind a refused package and finds the next one.
    const ArchivePictures found = Scan(ArchiveContents({c.package, good}));
    EXPECT_EQ(found.count, 1) << c.what;
    EXPECT_EQ(found.pictures.count("good"), 1u) << c.what;
  }
}

// A package whose texture header comes first and whose data chunk header
// ends it, the 8x8 linear DXT1 data in between: `cut` bytes of the chunk
// header lie past the package's size, though still in the data after it.
std::string ChunkHeaderLastPackage(std::size_t cut) {
  // The body starts at the magic, and both the package size and the data offset count from there;
  // the four size bytes in front are not included.
  std::string body = "APKF";
  body += std::string("\0chunk_last\0GMI\0", 16);
  body += std::string("\xFF\xFF\x00\x00\xFF\xFF\x00\x00", 8);
  std::string fetch(24, '\0');
  PutBigEndian32(fetch, 0, 0x00000002u);
  PutBigEndian32(fetch, 4, 0x00000040u | 18u);
  // Width and height are stored less one, in 13 bits each: 7 stands for 8, and the largest size is
  // 8192.
  PutBigEndian32(fetch, 8, 7u | (7u << 13));
  body += fetch;
  // Here 4 bytes of magic, 16 of name field, 8 of marker and 24 of fetch constant make the offset
  // 52.
  const std::size_t data_offset = body.size();
  const std::vector<std::uint8_t> data = Spec("", 8, 8, kXboxDxt1, false).data;
  body.append(data.begin(), data.end());
  body += "SYHP";
  body.append(16, '\0');
  PutBigEndian32(body, body.size() - 12, static_cast<std::uint32_t>(data_offset));
  PutBigEndian32(body, body.size() - 4, static_cast<std::uint32_t>(data.size()));
  std::string package(4, '\0');
  PutBigEndian32(package, 0, static_cast<std::uint32_t>(body.size() - cut));
  return package + body;
}

TEST(UiImageArchive, APackageCutInsideItsDataChunkHeaderIsNotUsed) {
  // The control case: uncut, the same package is accepted, so the refusal below comes from the one
  // missing byte alone.
  EXPECT_EQ(Scan(ArchiveContents({ChunkHeaderLastPackage(0)})).count, 1);
  // The last byte of the data size lies one past the package.
  EXPECT_EQ(Scan(ArchiveContents({ChunkHeaderLastPackage(1)})).count, 0);
}

TEST(UiImageArchive, OverlappingCandidatesAreEachPassedOver) {
  // Every candidate's size reaches into the one whole package behind them,
  // whose markers it finds, and ends one byte inside that package's fetch
  // constant: each is refused, and the whole package is still found.
  const TexturePackageSpec spec = Spec("good");
  const std::string good = TexturePackage(spec);
  std::string contents = ArchiveContents({});
  const std::size_t candidates = 2000;
  const std::size_t first = contents.size();
  for (std::size_t i = 0; i < candidates; ++i) {
    // The size stays zero for now, because the end of the fetch constant is known only after all
    // candidates are in place.
    contents += std::string(4, '\0') + "APKF";
  }
  const std::size_t fetch_end = contents.size() + FetchConstantAt(good) + 24;
  contents += good;
  for (std::size_t i = 0; i < candidates; ++i) {
    const std::size_t magic = first + i * 8 + 4;
    // Each candidate takes 8 bytes, its size in the first four and its magic in the last four. If
    // the scan skipped a refused candidate by its declared size, it would land inside the whole
    // package, past that package's magic, and miss it.
    PutBigEndian32(contents, magic - 4, static_cast<std::uint32_t>(fetch_end - 1 - magic));
  }
  const ArchivePictures found = Scan(contents);
  EXPECT_EQ(found.count, 1);
  ASSERT_EQ(found.pictures.count("good"), 1u);
  EXPECT_EQ(found.pictures.at("good").data, spec.data);
}

TEST(UiImageArchive, DimensionsPastTheDataAreRefusedWithAWarning) {
  TexturePackageSpec spec = Spec("toy_big_hud", 64, 64, kXboxDxt23, true);
  // Changed after Spec has encoded the data, which therefore still covers just 64x64.
  spec.height = 8192;  // the fetch constant's largest size, far past the data
  LogCapture logs;
  const ArchivePictures found = Scan(ArchiveContents({TexturePackage(spec)}));
  EXPECT_EQ(found.count, 0);
  EXPECT_TRUE(logs.Has("UI images: picture toy_big_hud in test.str is 64x8192"));
}

TEST(UiImageArchive, LaterPackageOfANameWinsAndBothCount) {
  const ArchivePictures found = Scan(
      ArchiveContents({TexturePackage(Spec("twice", 8, 8)), TexturePackage(Spec("twice", 16, 4))}));
  // Both packages count although the map keeps one entry; its width of 16 shows that the second
  // replaced the first.
  EXPECT_EQ(found.count, 2);
  ASSERT_EQ(found.pictures.size(), 1u);
  EXPECT_EQ(found.pictures.at("twice").width, 16);
}

TEST(UiImageArchive, NameIsTheLastRunBeforeTheEndMark) {
  struct Case {
    std::string name_field;
    std::string name;
  };
  const Case cases[] = {{"plain", "plain"},
                        {std::string("first\0second", 12), "second"},
                        {std::string("\0\0\0", 3), ""}};
  for (const Case& c : cases) {
    const ArchivePictures found = Scan(ArchiveContents({TexturePackage(Spec(c.name_field))}));
    EXPECT_EQ(found.pictures.count(c.name), 1u) << c.name;
  }
}

TEST(UiImageArchive, FilterDecidesWhichPackagesAreKept) {
  const ArchivePictures found =
      Scan(ArchiveContents({TexturePackage(Spec("keep_me")), TexturePackage(Spec("drop_me"))}),
           [](std::string_view name) { return name == "keep_me"; });
  // The count leaves out packages that the filter rejects, not just the map.
  EXPECT_EQ(found.count, 1);
  EXPECT_EQ(found.pictures.count("keep_me"), 1u);
}

}  // namespace
}  // namespace dawnrecomp
