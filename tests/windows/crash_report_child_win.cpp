// crash_report_windows_child MODE: installs the crash report, then ends in an
// exception nothing handles, raised from an export of this program.
//   execute   an access violation whose access is 8 (data executed) at 0x10
#include <windows.h>

#include <string_view>

#include "dev/crash_report.h"
#include "guest_memory_fixture.h"

extern "C" __declspec(dllexport) __attribute__((noinline)) void DawnCrashProbe() {
  const ULONG_PTR access[] = {8, 0x10};
  RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 2, access);
}

int wmain(int argc, wchar_t** argv) {
  if (argc < 2 || std::wstring_view(argv[1]) != L"execute") {
    return 2;
  }
  dawn::test::GuestMemory guest;
  dawnrecomp::InstallCrashFilter(&guest.memory());
  DawnCrashProbe();
  return 3;
}
