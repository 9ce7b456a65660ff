// The Windows form of RunChild: CreateProcessW with both output streams on pipes.
#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <stdexcept>
#include <thread>

#include "child_process.h"
#include "rex/windows_text.h"

namespace dawn::test {
namespace {

std::wstring Upper(std::wstring text) {
  for (wchar_t& c : text) {
    c = static_cast<wchar_t>(std::towupper(c));
  }
  return text;
}

// The test's environment with the given entries added or replaced, as the
// sorted block of NUL-ended lines CreateProcessW takes. Names compare without
// case, as Windows does.
std::wstring EnvironmentBlock(const std::map<std::string, std::string>& extra) {
  std::map<std::wstring, std::wstring> merged;
  wchar_t* const strings = GetEnvironmentStringsW();
  // The strings lie one after another, each ended by a NUL, and an empty one ends the list.
  for (const wchar_t* entry = strings; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    const std::wstring text = entry;
    // The search starts at the second character because Windows keeps entries whose names begin
    // with "=", such as the current folder of a drive.
    const auto equals = text.find(L'=', 1);
    if (equals != std::wstring::npos) {
      // The upper-case name is only the key; the line keeps its own spelling. An extra "Path"
      // therefore replaces an inherited "PATH" instead of standing beside it.
      merged[Upper(text.substr(0, equals))] = text;
    }
  }
  FreeEnvironmentStringsW(strings);
  for (const auto& [name, value] : extra) {
    merged[Upper(rex::windows::WideFromUtf8(name))] =
        rex::windows::WideFromUtf8(name) + L"=" + rex::windows::WideFromUtf8(value);
  }
  std::wstring block;
  for (const auto& [name, line] : merged) {
    block += line;
    block += L'\0';
  }
  // A second NUL after the last line ends the whole block.
  block += L'\0';
  return block;
}

// A plain pair of handles without a destructor; RunChild closes both ends itself.
struct Pipe {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
};

// CreatePipe makes both ends inheritable, so the read end has the flag taken away again and the
// child receives only the write end.
Pipe InheritedWritePipe() {
  SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, TRUE};
  Pipe pipe;
  if (!CreatePipe(&pipe.read, &pipe.write, &attributes, 0) ||
      !SetHandleInformation(pipe.read, HANDLE_FLAG_INHERIT, 0)) {
    throw std::runtime_error("CreatePipe failed");
  }
  return pipe;
}

// Reads until the child has ended and what it wrote is drained. Not until the
// pipe closes: a process the child started (wine starts its desktop from the
// first program that opens a window) may hold the pipe open long after.
void ReadUntilEnded(HANDLE pipe, HANDLE process, std::string& into) {
  char buffer[4096];
  for (;;) {
    // Asked before looking into the pipe. If the child has ended and the pipe is then empty,
    // nothing more of its output can come; in the other order, text written between the two steps
    // would be lost.
    const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    DWORD available = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) {
      return;  // every writer has closed it
    }
    if (available == 0) {
      if (ended) {
        return;
      }
      // Pauses for at most 10 ms and wakes at once when the child ends.
      WaitForSingleObject(process, 10);
      continue;
    }
    DWORD got = 0;
    // Asks for no more than is already there, so the read does not block on a pipe that another
    // process keeps open.
    if (!ReadFile(pipe, buffer, std::min<DWORD>(available, sizeof buffer), &got, nullptr)) {
      return;
    }
    into.append(buffer, got);
  }
}

}  // namespace

ChildResult RunChild(const std::filesystem::path& program, const std::vector<std::string>& argv,
                     const ChildOptions& options) {
  const std::wstring application = program.wstring();
  // Not const, because CreateProcessW may write into the command line buffer it is given.
  std::wstring command_line = rex::windows::CommandLineFromArguments(argv);
  std::wstring environment;
  // Without extra entries the block stays empty and a null pointer is passed below, which gives
  // the child the test's environment as it is.
  if (!options.env.empty()) {
    environment = EnvironmentBlock(options.env);
  }
  const std::wstring working_dir = options.working_dir.wstring();

  Pipe out = InheritedWritePipe();
  Pipe err = InheritedWritePipe();
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  // The child's input is the null device, so a program that reads it gets the end of the file
  // instead of waiting for a console.
  HANDLE input = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // With this flag the child takes its three streams from the fields below; the handles must be
  // inheritable, and CreateProcessW must be called with inheritance on.
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = out.write;
  startup.hStdError = err.write;
  PROCESS_INFORMATION process{};
  const BOOL started =
      CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                     CREATE_UNICODE_ENVIRONMENT, environment.empty() ? nullptr : environment.data(),
                     working_dir.empty() ? nullptr : working_dir.c_str(), &startup, &process);
  // The child has its own copies now. If the parent kept its write ends, the pipes would not break
  // when the last other writer closes them.
  CloseHandle(out.write);
  CloseHandle(err.write);
  CloseHandle(input);
  if (!started) {
    CloseHandle(out.read);
    CloseHandle(err.read);
    throw std::runtime_error("CreateProcessW failed with error " + std::to_string(GetLastError()));
  }
  CloseHandle(process.hThread);

  ChildResult result;
  // Each stream has its own thread, so a child blocked on one full pipe is not left waiting while
  // the other is read. std::ref is needed because std::thread copies its arguments.
  std::thread out_reader(ReadUntilEnded, out.read, process.hProcess, std::ref(result.out));
  std::thread err_reader(ReadUntilEnded, err.read, process.hProcess, std::ref(result.err));
  const DWORD timeout_ms = static_cast<DWORD>(options.timeout_seconds) * 1000;
  if (WaitForSingleObject(process.hProcess, timeout_ms) == WAIT_TIMEOUT) {
    // The same 137 that the POSIX form reports for a child killed at its deadline.
    TerminateProcess(process.hProcess, 128 + 9);
    // TerminateProcess returns before the process is gone, so this waits until the exit code is
    // final.
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  // The readers use the pipe and process handles and write into result, so both must finish before
  // the handles are closed and result is returned.
  out_reader.join();
  err_reader.join();
  DWORD exit_code = 0;
  GetExitCodeProcess(process.hProcess, &exit_code);
  // Codes above the int range turn negative: an access violation, 0xC0000005, is returned as
  // -1073741819.
  result.exit_code = static_cast<int>(exit_code);
  CloseHandle(process.hProcess);
  CloseHandle(out.read);
  CloseHandle(err.read);
  return result;
}

}  // namespace dawn::test
