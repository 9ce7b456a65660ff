// SHA-256 of a 16 MiB buffer and a 16 MiB file, ours beside OpenSSL's on the same
// bytes; the end of the run prints our throughput as a share of OpenSSL's. Our
// portable code is also set beside OpenSSL with its SHA-extension path masked
// (OPENSSL_ia32cap, read when the library loads, so measured in a child run of
// this program): the fair peer for code without those instructions. The child
// builds its buffer before any clock starts and times both sides in turns, in
// the same window.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "scratch_path.h"
#include "sha256.h"
#include "sha256_compress.h"
#include "throughput_reporter.h"
#include "verdict.h"
#include "xex_check.h"

namespace {

constexpr std::size_t kSize = 16 * 1024 * 1024;

const std::vector<unsigned char>& Buffer() {
  static const std::vector<unsigned char> bytes = [] {
    std::vector<unsigned char> data(kSize);
    std::mt19937 engine(7);
    for (auto& byte : data) {
      byte = static_cast<unsigned char>(engine());
    }
    return data;
  }();
  return bytes;
}

const std::filesystem::path* g_file = nullptr;

const std::filesystem::path& File() {
  return *g_file;
}

constexpr const char* kMaskedPeerArgument = "--masked-openssl-peer";

struct PortableAndPeer {
  double portable = 0.0;  // bytes per second
  double openssl = 0.0;
};

// Our portable code and OpenSSL on the buffer in turns, until each has had
// about a second of processor time (as the benchmark library counts).
PortableAndPeer TakingTurns();

// The same in a child run with OpenSSL's SHA-extension path masked (bit 29 of
// CPUID leaf 7's EBX, the second word of OPENSSL_ia32cap); zeros when the child
// cannot be run.
PortableAndPeer BesideMaskedOpenSsl() {
  char self[4096];
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) {
    return {};
  }
  self[length] = '\0';
  const std::string command =
      std::string("OPENSSL_ia32cap=':~0x20000000' '") + self + "' " + kMaskedPeerArgument;
  FILE* child = popen(command.c_str(), "r");
  if (child == nullptr) {
    return {};
  }
  PortableAndPeer measured;
  if (std::fscanf(child, "%lf %lf", &measured.portable, &measured.openssl) != 2) {
    measured = {};
  }
  pclose(child);
  return measured;
}

std::string OpenSslDigestOf(const unsigned char* data, std::size_t size) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr);
  return std::string(reinterpret_cast<char*>(digest), length);
}

std::string OpenSslHashFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> chunk(65536);
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
  while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
    EVP_DigestUpdate(context, chunk.data(), static_cast<std::size_t>(in.gcount()));
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context, digest, &length);
  EVP_MD_CTX_free(context);
  return std::string(reinterpret_cast<char*>(digest), length);
}

template <typename Work>
double ProcessorSecondsOf(Work work) {
  const std::clock_t start = std::clock();
  work();
  return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

PortableAndPeer TakingTurns() {
  const unsigned char* bytes = Buffer().data();
  double portable_seconds = 0.0;
  double openssl_seconds = 0.0;
  int rounds = 0;
  for (; portable_seconds < 1.0 || openssl_seconds < 1.0; ++rounds) {
    portable_seconds += ProcessorSecondsOf([bytes] {
      std::uint32_t words[8] = {};
      dawnrecomp::sha256_compress::CompressPortable(words, bytes, kSize / 64);
      benchmark::DoNotOptimize(words);
    });
    openssl_seconds +=
        ProcessorSecondsOf([bytes] { benchmark::DoNotOptimize(OpenSslDigestOf(bytes, kSize)); });
  }
  const double processed = static_cast<double>(rounds) * kSize;
  return {.portable = processed / portable_seconds, .openssl = processed / openssl_seconds};
}

void BM_OpenSslBuffer(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(OpenSslDigestOf(Buffer().data(), kSize));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

void BM_OpenSslFile(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(OpenSslHashFile(File()));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

void BM_Sha256Buffer(benchmark::State& state) {
  for (auto _ : state) {
    dawnrecomp::Sha256 hasher;
    hasher.Add(Buffer().data(), kSize);
    benchmark::DoNotOptimize(hasher.GetHash());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

void BM_Sha256BufferPortable(benchmark::State& state) {
  for (auto _ : state) {
    std::uint32_t words[8] = {};
    dawnrecomp::sha256_compress::CompressPortable(words, Buffer().data(), kSize / 64);
    benchmark::DoNotOptimize(words);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

void BM_HashFile(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(dawnrecomp::HashFile(File()));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kSize));
}

}  // namespace

BENCHMARK(BM_OpenSslBuffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sha256Buffer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sha256BufferPortable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSslFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashFile)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]) == kMaskedPeerArgument) {
    const PortableAndPeer measured = TakingTurns();
    std::printf("%.0f %.0f\n", measured.portable, measured.openssl);
    return 0;
  }
  using dawn::bench::Goal;
  using dawn::bench::PrintVerdict;
  dawn::bench::InitializeRepeated(&argc, &argv);
  const dawn::bench::ScratchPath file("dawn-sha256-bench");
  {
    std::ofstream out(file.path(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(Buffer().data()), kSize);
  }
  g_file = &file.path();
  dawn::bench::ThroughputReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("SHA extensions in use: %s\n",
              dawnrecomp::sha256_compress::HasShaExtensions() ? "yes" : "no");
  const double buffer =
      reporter.PrintRatio("16 MiB buffer", "BM_Sha256Buffer", "BM_OpenSslBuffer", "OpenSSL");
  reporter.PrintRatio("16 MiB buffer, portable code", "BM_Sha256BufferPortable", "BM_OpenSslBuffer",
                      "OpenSSL");
  const PortableAndPeer masked = BesideMaskedOpenSsl();
  const double portable =
      dawn::bench::PrintThroughputRatio("16 MiB buffer, portable code, in turns", masked.portable,
                                        masked.openssl, "OpenSSL without SHA extensions");
  const double hashed_file =
      reporter.PrintRatio("16 MiB file", "BM_HashFile", "BM_OpenSslFile", "OpenSSL");
  // With the SHA extensions ours should keep up with OpenSSL, within 3 % for
  // noise. Without them OpenSSL still has its vector assembly for the message
  // schedule; plain C++ should stay within half of it.
  PrintVerdict("sha256", "16 MiB buffer", "OpenSSL", buffer, "x", Goal::kAtLeast, 0.97);
  PrintVerdict("sha256", "16 MiB buffer, portable code", "OpenSSL without SHA extensions", portable,
               "x", Goal::kAtLeast, 0.5);
  PrintVerdict("sha256", "16 MiB file", "OpenSSL", hashed_file, "x", Goal::kAtLeast, 0.97);
  benchmark::Shutdown();
  return 0;
}
