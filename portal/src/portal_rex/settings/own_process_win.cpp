/*
 * Does the same work through Win32 process handles, with helpers from rex supplying the arguments,
 * the executable's path and the command line.
 */
#include <windows.h>

#include "portal_rex/settings/own_process.h"
#include "rex/host_os.h"
#include "rex/windows_text.h"

namespace brightkins {

std::vector<std::string> OwnArguments() {
  return rex::windows::ProcessArguments();
}

pid_t OwnProcessId() {
  return static_cast<pid_t>(GetCurrentProcessId());
}

bool StartProgramAgain(const std::vector<std::string>& arguments) {
  const std::wstring program = rex::host::ExecutablePath().wstring();
  if (program.empty()) {
    return false;
  }
  // CreateProcessW takes one command line instead of an argument array and may write into it, so
  // it needs a mutable string.
  std::wstring line = rex::windows::CommandLineFromArguments(arguments);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // Not inheriting handles: the new game gets no handle of this one.
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return false;
  }
  // Closing both handles only gives up this program's references; the new process runs on.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

ProcessWait WaitUntilProcessEnds(std::uint32_t pid, std::chrono::milliseconds limit) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (process == nullptr) {
    return ProcessWait::kAlreadyGone;
  }
  // The handle is signalled when the process ends. A timeout gives another result and so reports
  // kStillRunning.
  const DWORD result = WaitForSingleObject(process, static_cast<DWORD>(limit.count()));
  CloseHandle(process);
  return result == WAIT_OBJECT_0 ? ProcessWait::kEnded : ProcessWait::kStillRunning;
}

}  // namespace brightkins
