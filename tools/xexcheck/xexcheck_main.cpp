// dawnrecomp_xexcheck: tells whether one default.xex is the supported build.
#include <cstdio>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "pinned_digest.h"
#include "xex_check.h"

namespace {

constexpr int kExitCodeByStatus[] = {0, 2, 3, 4};
constexpr int kUsageExitCode = 4;

int ExitCodeFor(int status) {
  if (status < 0 || status > 3) {
    return 4;
  }
  return kExitCodeByStatus[status];
}

int CheckOnePath(const std::filesystem::path& path) {
  const dawnrecomp::XexCheckResult result =
      dawnrecomp::CheckXex(path, dawnrecomp::kPinnedXexSha256);
  const std::string message =
      dawnrecomp::FormatCheckMessage(path, result, dawnrecomp::kPinnedXexSha256);
  if (message.empty()) {
    std::fputs("OK\n", stdout);
    return 0;
  }
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  return ExitCodeFor(result.status);
}

// The program's name for the usage line. Linux hands a program started with no
// arguments at all an empty first argument, which names nothing either.
template <typename Char>
const Char* ProgramName(int argc, Char** argv, const Char* fallback) {
  if (argc <= 0 || argv[0] == nullptr || argv[0][0] == Char{}) {
    return fallback;
  }
  return argv[0];
}

int PrintUsage(const std::string& program_name) {
  std::fprintf(stderr, "usage: %s <path-to-default.xex>\n", program_name.c_str());
  return kUsageExitCode;
}

}  // namespace

#ifdef _WIN32
// Both streams carry the UTF-8 bytes unchanged: in the C runtime's text mode
// every line break would become CR LF, and its wide printing would drop
// characters outside the C locale from the program's name.
int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  if (argc != 2) {
    return PrintUsage(dawnrecomp::PathToUtf8(ProgramName(argc, argv, L"dawnrecomp_xexcheck")));
  }
  return CheckOnePath(std::filesystem::path(argv[1]));
}
#else
// Linux hands the arguments over as the bytes the user typed (UTF-8), which is
// the native form of a path here, so no wide conversion is needed.
int main(int argc, char** argv) {
  if (argc != 2) {
    return PrintUsage(ProgramName(argc, argv, "dawnrecomp_xexcheck"));
  }
  return CheckOnePath(std::filesystem::path(argv[1]));
}
#endif
