/*
 * Checks the SHA-256 code against digests from outside and against itself. Known messages pin the
 * results, random data cut into pieces tests the buffering between Add calls, and the two
 * compression routines are run side by side on the same blocks. HashFile is compared with the
 * sha256sum tool, which runs as a child process on files written to a temporary folder.
 */
#include "sha256.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "child_process.h"
#include "sha256_compress.h"
#include "temp_dir.h"
#include "xex_check.h"

namespace dawnrecomp {
namespace {

std::string HashOf(const std::string& text) {
  Sha256 hasher;
  hasher.Add(text.data(), text.size());
  return hasher.GetHash();
}

// The C++ standard fixes the output of mt19937, so a seed gives the same bytes on each run and a
// failure can be repeated. The cast keeps the low eight bits of each number.
std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 engine(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) {
    c = static_cast<char>(engine());
  }
  return bytes;
}

struct Vector {
  std::string message;
  const char* digest;
};

TEST(Sha256, MatchesTheNistVectors) {
  // Besides the empty and the short message, these are 56 and 112 bytes long, where the padding
  // spills into a further block, and a million bytes for a long run of blocks.
  const Vector vectors[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqr"
       "lmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Vector& vector : vectors) {
    // Prints the length instead of the message, which may be a million characters long.
    EXPECT_EQ(HashOf(vector.message), vector.digest) << "length " << vector.message.size();
  }
}

// Messages of 'a' at the lengths where the padding's length field just fits
// into the last block or needs another one, one block and two blocks in.
TEST(Sha256, PaddingAtTheBlockLimits) {
  // Padding adds one marker byte and an eight-byte length. 55 + 9 = 64 just fills one block, while
  // 56 + 9 = 65 needs a second; 119 and 120 repeat this at 128 bytes.
  const Vector vectors[] = {
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {std::string(119, 'a'), "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
      {std::string(120, 'a'), "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"},
  };
  for (const Vector& vector : vectors) {
    EXPECT_EQ(HashOf(vector.message), vector.digest) << "length " << vector.message.size();
  }
}

// Every way of cutting the input into Add calls gives the one-shot digest.
TEST(Sha256, IncrementalAddMatchesOneShotAcrossBlockBoundaries) {
  for (const std::size_t length : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000}) {
    const std::string data = RandomBytes(length, static_cast<unsigned>(length));
    const std::string expected = HashOf(data);
    // Small pieces fill a block bit by bit, 64 hands over whole blocks, and 65 or 200 cross a
    // boundary inside one call: 200 is three blocks and 8 bytes.
    for (const std::size_t piece : {1, 3, 7, 55, 56, 63, 64, 65, 200}) {
      Sha256 hasher;
      // For length 0 the loop does not run, so a hasher without any Add must give the same digest
      // as one given zero bytes. The last piece is cut to what remains.
      for (std::size_t at = 0; at < length; at += piece) {
        hasher.Add(data.data() + at, std::min(piece, length - at));
      }
      EXPECT_EQ(hasher.GetHash(), expected) << "length " << length << ", pieces of " << piece;
    }
  }
}

TEST(Sha256, GetHashLeavesTheHasherUsableAndResetStartsOver) {
  Sha256 hasher;
  hasher.Add("ab", 2);
  // Taking the hash must not leave the padding in the running state, or adding "c" afterwards
  // would not give the digest of "abc".
  EXPECT_EQ(hasher.GetHash(), HashOf("ab"));
  hasher.Add("c", 1);
  EXPECT_EQ(hasher.GetHash(), HashOf("abc"));
  hasher.Reset();
  EXPECT_EQ(hasher.GetHash(), HashOf(""));
}

TEST(Sha256Compress, ShaExtensionsMatchPortableCode) {
  // Running the SHA instructions on a processor without them would end the process with an illegal
  // instruction.
  if (!sha256_compress::HasShaExtensions()) {
    GTEST_SKIP() << "this CPU has no SHA extensions";
  }
  // More than one block also checks that the state is carried from one block into the next.
  for (const std::size_t blocks : {1, 2, 5, 64}) {
    const std::string data = RandomBytes(64 * blocks, static_cast<unsigned>(blocks) + 99);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
    // Any state will do as long as both routines start from the same one. The last word is all
    // ones, so additions to it wrap around 32 bits.
    std::uint32_t portable[8] = {1, 2, 3, 4, 5, 6, 7, 0xFFFFFFFF};
    std::uint32_t extensions[8];
    std::memcpy(extensions, portable, sizeof portable);
    sha256_compress::CompressPortable(portable, bytes, blocks);
    sha256_compress::CompressWithShaExtensions(extensions, bytes, blocks);
    EXPECT_EQ(std::memcmp(portable, extensions, sizeof portable), 0) << blocks << " blocks";
  }
}

// sha256sum is the Linux host's tool.
#ifndef _WIN32
TEST(HashFile, AgreesWithSha256sum) {
  dawn::test::TempDir dir;
  // Covers an empty file, one byte either side of 64 KiB, and a large file whose size is not a
  // multiple of the 64-byte block.
  for (const std::size_t size : {0, 1, 64, 65535, 65536, 65537, 3 * 1024 * 1024 + 17}) {
    const auto path = dir / ("file-" + std::to_string(size));
    dawn::test::WriteFileBytes(path, RandomBytes(size, static_cast<unsigned>(size)));
    const auto tool = dawn::test::RunChild("/usr/bin/sha256sum", {"sha256sum", path.string()});
    // Stops here if the tool failed, since its output would then hold no digest to compare.
    ASSERT_EQ(tool.exit_code, 0) << tool.err;
    // The tool prints 64 hex digits followed by the file name, so only the digits are compared.
    EXPECT_EQ(HashFile(path), tool.out.substr(0, 64)) << "size " << size;
  }
}
#endif

}  // namespace
}  // namespace dawnrecomp
