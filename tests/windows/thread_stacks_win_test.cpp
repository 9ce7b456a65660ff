// Host addresses in the game's terms on Windows, named through the modules'
// exports, and the stack samples of the process's threads, walked over a copy
// of each held thread's stack.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <regex>
#include <string>

#include "dev/thread_stacks.h"
#include "log_capture.h"
#include "parked_thread.h"
#include "rex/windows_text.h"
#include "title_guest.h"

// The test program's own exports. This file is linked before the libraries,
// so their code lies below every recompiled function of the title, where
// addresses are named by module and export.
extern "C" __declspec(dllexport) __attribute__((noinline)) int DawnStacksProbeAdd(int a, int b) {
  asm volatile("" ::: "memory");
  return a + b;
}
extern "C" __declspec(dllexport) __attribute__((noinline)) int DawnStacksProbeTwice(int a) {
  asm volatile("" ::: "memory");
  return a * 2;
}

namespace dawn::test {
namespace {

std::uint64_t Address(const void* pointer) {
  return reinterpret_cast<std::uint64_t>(pointer);
}

// The file name of the module holding the address.
std::string ModuleFileName(std::uint64_t address) {
  HMODULE module = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(address), &module);
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
  const std::wstring_view name(path, length);
  return rex::windows::Utf8FromWide(name.substr(name.find_last_of(L"\\/") + 1));
}

TEST(DescribeHostAddressWindows, GuestCodeExportsAndBareAddresses) {
  const auto worker = Address(reinterpret_cast<const void*>(&dawn::title::sub_82118000));
  EXPECT_EQ(dawnrecomp::DescribeHostAddress(worker + 3), "sub_82118000+0x3");

  const std::string own =
      ModuleFileName(Address(reinterpret_cast<const void*>(&DawnStacksProbeAdd)));
  EXPECT_EQ(own, "thread_stacks_windows_tests.exe");
  for (const auto& [function, name] :
       {std::pair{reinterpret_cast<const void*>(&DawnStacksProbeAdd), "DawnStacksProbeAdd"},
        std::pair{reinterpret_cast<const void*>(&DawnStacksProbeTwice), "DawnStacksProbeTwice"}}) {
    EXPECT_EQ(dawnrecomp::DescribeHostAddress(Address(function)), own + "!" + name + "+0x0");
    EXPECT_EQ(dawnrecomp::DescribeHostAddress(Address(function) + 1), own + "!" + name + "+0x1");
  }

  // A system module's export: the nearest named export at or before it.
  const void* tick = reinterpret_cast<const void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetTickCount"));
  ASSERT_NE(tick, nullptr);
  const std::string system = dawnrecomp::DescribeHostAddress(Address(tick) + 2);
  EXPECT_TRUE(std::regex_match(
      system, std::regex(ModuleFileName(Address(tick)) + "![A-Za-z_][A-Za-z0-9_]*\\+0x2")))
      << system;

  EXPECT_EQ(dawnrecomp::DescribeHostAddress(0x10), "10");
}

// The parked thread's chain runs from the system's wait through the test
// program's own code: the walk went past the held thread's system frames.
TEST(ThreadStacksWindows, EachSampleWalksTheOtherThreadsStacks) {
  const std::vector<std::string> lines = SampledLinesOf("parked \xC3\xA9", "parked ?");
  for (const std::string& line : lines) {
    EXPECT_NE(line.find(" <- "), std::string::npos) << line;
    EXPECT_NE(line.find("thread_stacks_windows_tests.exe"), std::string::npos) << line;
  }
  EXPECT_EQ(lines.size(), 2u);
}

}  // namespace
}  // namespace dawn::test
