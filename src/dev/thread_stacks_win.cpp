// The Windows form of the host-thread calls. A sample of the other threads
// gives each one's current instruction (the thread held while it is read): a
// walk through a held thread's unwind data could wait for a lock that thread
// holds, so only the crash report, on its own thread, walks the callers.
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "dev/thread_stacks.h"
#include "rex/clock.h"
#include "rex/logging.h"
#include "rex/windows_text.h"

namespace dawnrecomp {
namespace {

constexpr std::uint64_t kGuestCodeSlack = 0x10000;

std::string ModuleName(HMODULE module) {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
  const std::wstring_view name(path, length);
  return rex::windows::Utf8FromWide(name.substr(name.find_last_of(L"\\/") + 1));
}

// Looked up: the toolchain's headers do not declare it, and Windows before 10
// has none.
std::string ThreadName(HANDLE thread) {
  using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
  static const auto get_description = reinterpret_cast<GetDescription>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
  PWSTR description = nullptr;
  std::string name;
  if (get_description != nullptr && SUCCEEDED(get_description(thread, &description)) &&
      description != nullptr) {
    name = rex::windows::Utf8FromWide(description);
  }
  LocalFree(description);
  return name;
}

std::string CurrentInstruction(DWORD thread_id, std::string& name) {
  HANDLE thread =
      OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_LIMITED_INFORMATION,
                 FALSE, thread_id);
  if (thread == nullptr) {
    return "gone";
  }
  name = ThreadName(thread);
  std::string text = "not sampled";
  if (SuspendThread(thread) != static_cast<DWORD>(-1)) {
    CONTEXT context{};
    context.ContextFlags = CONTEXT_CONTROL;
    if (GetThreadContext(thread, &context)) {
      text = DescribeHostAddress(context.Rip);
    }
    ResumeThread(thread);
  }
  CloseHandle(thread);
  return text;
}

}  // namespace

std::optional<std::vector<int>> ProcessThreads() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) {
    return std::nullopt;
  }
  std::vector<int> threads;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  const DWORD process = GetCurrentProcessId();
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == process) {
      threads.push_back(static_cast<int>(entry.th32ThreadID));
    }
  }
  CloseHandle(snapshot);
  return threads;
}

int CurrentThreadId() {
  return static_cast<int>(GetCurrentThreadId());
}

std::string DescribeHostAddress(std::uint64_t host_address) {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(host_address), &module)) {
    return fmt::format("{:X}", host_address);
  }
  const std::vector<GuestFunctionEntry>& functions = GuestFunctionsByHost();
  const bool in_guest_code =
      !functions.empty() && host_address < functions.back().host_address + kGuestCodeSlack;
  if (module == GetModuleHandleW(nullptr) && in_guest_code) {
    const std::optional<GuestFunctionHit> function = FindGuestFunction(host_address);
    if (function && function->guest_address != 0) {
      return fmt::format("sub_{:08X}+0x{:X}", function->guest_address, function->offset);
    }
  }
  return fmt::format("{}+0x{:X}", ModuleName(module),
                     host_address - reinterpret_cast<std::uint64_t>(module));
}

HostRegisters& RegistersOf(const CONTEXT& context, HostRegisters& registers) {
  const DWORD64 in_order[kHostRegisterCount] = {context.Rax, context.Rcx, context.Rdx, context.Rbx,
                                                context.Rsp, context.Rbp, context.Rsi, context.Rdi,
                                                context.R8,  context.R9,  context.R10, context.R11,
                                                context.R12, context.R13, context.R14, context.R15};
  for (int i = 0; i < kHostRegisterCount; ++i) {
    registers[i] = in_order[i];
  }
  return registers;
}

void WalkInterruptedStack(const CONTEXT& context, std::uint64_t* frames, int count) {
  std::fill(frames, frames + count, 0);
  CONTEXT walk = context;
  for (int i = 0; i < count && walk.Rip != 0; ++i) {
    frames[i] = walk.Rip;
    DWORD64 image_base = 0;
    PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(walk.Rip, &image_base, nullptr);
    if (function == nullptr) {
      // Code without unwind data is taken for a leaf: its caller's address
      // is on top of the stack.
      std::uint64_t caller = 0;
      if (ReadHostMemory(reinterpret_cast<const void*>(walk.Rsp), &caller, sizeof caller) !=
          sizeof caller) {
        return;
      }
      walk.Rip = caller;
      walk.Rsp += sizeof caller;
      continue;
    }
    void* handler_data = nullptr;
    DWORD64 establisher_frame = 0;
    RtlVirtualUnwind(UNW_FLAG_NHANDLER, image_base, walk.Rip, function, &walk, &handler_data,
                     &establisher_frame, nullptr);
  }
}

std::size_t ReadHostMemory(const void* from, void* to, std::size_t size) {
  SIZE_T read = 0;
  if (!ReadProcessMemory(GetCurrentProcess(), from, to, size, &read)) {
    return 0;
  }
  return static_cast<std::size_t>(read);
}

void LogThreadStacks(int samples, int interval_ms) {
  for (int i = 0; i < samples; ++i) {
    if (i > 0) {
      rex::clock::SleepFor(std::chrono::milliseconds(interval_ms));
    }
    std::vector<int> threads = ProcessThreads().value_or(std::vector<int>{});
    std::erase(threads, CurrentThreadId());
    REXLOG_INFO("core", "Stacks: sample {}/{}, {} threads", i + 1, samples, threads.size());
    for (const int thread : threads) {
      std::string name;
      const std::string where = CurrentInstruction(static_cast<DWORD>(thread), name);
      REXLOG_INFO("core", "Stacks:   {} '{}': {}", thread, name, where);
    }
  }
}

}  // namespace dawnrecomp
