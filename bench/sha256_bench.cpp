// SHA-256 of a 16 MiB buffer and a 16 MiB file, ours beside OpenSSL's on the same
// bytes; the end of the run prints our throughput as a share of OpenSSL's.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "sha256.h"
#include "sha256_compress.h"
#include "throughput_reporter.h"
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

const std::filesystem::path& File() {
  static const std::filesystem::path path = [] {
    auto file = std::filesystem::temp_directory_path() /
                ("dawn-sha256-bench-" + std::to_string(getpid()) + ".bin");
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(Buffer().data()), kSize);
    std::atexit([] { std::filesystem::remove(File()); });
    return file;
  }();
  return path;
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
  benchmark::Initialize(&argc, argv);
  dawn::bench::ThroughputReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("SHA extensions in use: %s\n",
              dawnrecomp::sha256_compress::HasShaExtensions() ? "yes" : "no");
  reporter.PrintRatio("16 MiB buffer", "BM_Sha256Buffer", "BM_OpenSslBuffer", "OpenSSL");
  reporter.PrintRatio("16 MiB buffer, portable code", "BM_Sha256BufferPortable", "BM_OpenSslBuffer",
                      "OpenSSL");
  reporter.PrintRatio("16 MiB file", "BM_HashFile", "BM_OpenSslFile", "OpenSSL");
  benchmark::Shutdown();
  return 0;
}
