// The Windows form of the host-thread calls. A stack sample holds each other
// thread only while its context and the top of its stack are copied into a
// fixed buffer (plain reads: no lock, no allocation); the unwinding and the
// naming run after the thread goes on, over the copy. Unwinding the held
// thread itself could wait for a lock it holds: the loader's function-table
// lock that RtlLookupFunctionEntry takes, or the heap's.
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <string_view>

#include "dev/thread_stacks.h"
#include "rex/logging.h"
#include "rex/windows_text.h"

namespace dawnrecomp {
namespace {

constexpr std::uint64_t kGuestCodeSlack = 0x10000;
constexpr std::size_t kStackCopyBytes = 256 * 1024;
constexpr std::size_t kStackCopySlack = 64 * 1024;

// The named export of the module with the greatest address not above rva; the
// first in name order among exports at one address. Nothing for a module
// without named exports or with none at or before rva (one at 0 never counts).
struct NearestExport {
  std::string_view name;
  std::uint64_t distance = 0;
};

std::optional<NearestExport> FindNearestExport(HMODULE module, std::uint64_t rva) {
  const auto* base = reinterpret_cast<const std::uint8_t*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& directory =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  if (directory.Size == 0 || directory.VirtualAddress == 0) {
    return std::nullopt;
  }
  const auto* exports =
      reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + directory.VirtualAddress);
  const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
  const auto* ordinals = reinterpret_cast<const WORD*>(base + exports->AddressOfNameOrdinals);
  const auto* functions = reinterpret_cast<const DWORD*>(base + exports->AddressOfFunctions);
  DWORD best = 0;
  const char* best_name = nullptr;
  for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
    if (ordinals[i] >= exports->NumberOfFunctions) {
      continue;
    }
    const DWORD function = functions[ordinals[i]];
    if (function > best && function <= rva) {
      best = function;
      best_name = reinterpret_cast<const char*>(base + names[i]);
    }
  }
  if (best_name == nullptr) {
    return std::nullopt;
  }
  return NearestExport{best_name, rva - best};
}

std::string ModuleName(HMODULE module) {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
  const std::wstring_view name(path, length);
  return rex::windows::Utf8FromWide(name.substr(name.find_last_of(L"\\/") + 1));
}

// Looked up: the toolchain's headers do not declare it, and Windows before 10
// has none. Each UTF-16 unit from 0x80 up stands as "?".
std::string ThreadName(HANDLE thread) {
  using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
  static const auto get_description = reinterpret_cast<GetDescription>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
  PWSTR description = nullptr;
  std::string name;
  if (get_description != nullptr && SUCCEEDED(get_description(thread, &description)) &&
      description != nullptr) {
    for (const wchar_t* unit = description; *unit != 0; ++unit) {
      name += *unit >= 0x80 ? '?' : static_cast<char>(*unit);
    }
  }
  LocalFree(description);
  return name;
}

// The top of a held thread's stack with its context. The slack after the
// copied bytes stays zero: an unwind step that reads past the copy finds a
// return address of 0 there and ends the walk.
struct StackCopy {
  CONTEXT context;
  std::uint64_t original = 0;  // the thread's stack pointer when it was held
  std::size_t size = 0;
  alignas(16) std::uint8_t bytes[kStackCopyBytes + kStackCopySlack];
};

// Copies from the stack pointer up to the end of its committed region, at most
// kStackCopyBytes. Only system calls and plain copies: the thread is held.
void CopyHeldStack(StackCopy& copy) {
  std::fill(std::begin(copy.bytes), std::end(copy.bytes), 0);
  copy.original = copy.context.Rsp;
  MEMORY_BASIC_INFORMATION region{};
  std::size_t wanted = 0;
  if (VirtualQuery(reinterpret_cast<const void*>(copy.original), &region, sizeof region) != 0) {
    const auto end = reinterpret_cast<std::uint64_t>(region.BaseAddress) + region.RegionSize;
    wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(end - copy.original, kStackCopyBytes));
  }
  copy.size = ReadHostMemory(reinterpret_cast<const void*>(copy.original), copy.bytes, wanted);
}

// Points every register and stack word that pointed into the copied stack into
// the copy, so that the unwinder reads the copy wherever it follows a frame.
void MoveIntoCopy(StackCopy& copy) {
  const std::uint64_t from = copy.original;
  const std::uint64_t to = reinterpret_cast<std::uint64_t>(copy.bytes);
  const auto moved = [&](std::uint64_t value) {
    return value >= from && value < from + copy.size ? value - from + to : value;
  };
  for (DWORD64* reg : {&copy.context.Rsp, &copy.context.Rbp, &copy.context.Rbx, &copy.context.Rsi,
                       &copy.context.Rdi, &copy.context.R12, &copy.context.R13, &copy.context.R14,
                       &copy.context.R15}) {
    *reg = moved(*reg);
  }
  for (std::size_t at = 0; at + sizeof(std::uint64_t) <= copy.size; at += sizeof(std::uint64_t)) {
    std::uint64_t word = 0;
    std::memcpy(&word, copy.bytes + at, sizeof word);
    word = moved(word);
    std::memcpy(copy.bytes + at, &word, sizeof word);
  }
}

enum class Sampled { kLeftOut, kListed };

// Holds the thread while its context and stack are copied, then walks the copy.
Sampled SampleThread(DWORD thread_id, StackCopy& copy, ThreadSample& sample) {
  HANDLE thread =
      OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT | THREAD_QUERY_LIMITED_INFORMATION,
                 FALSE, thread_id);
  if (thread == nullptr) {
    return Sampled::kLeftOut;
  }
  std::fill(std::begin(sample.frames), std::end(sample.frames), 0);
  if (SuspendThread(thread) == static_cast<DWORD>(-1)) {
    CloseHandle(thread);
    return Sampled::kLeftOut;
  }
  copy.context = CONTEXT{};
  copy.context.ContextFlags = CONTEXT_FULL;
  const bool have_context = GetThreadContext(thread, &copy.context) != 0;
  if (have_context) {
    CopyHeldStack(copy);
  }
  ResumeThread(thread);
  if (have_context) {
    MoveIntoCopy(copy);
    WalkInterruptedStack(copy.context, sample.frames, kSampleFrames);
  }
  sample.name = ThreadName(thread);
  CloseHandle(thread);
  return Sampled::kListed;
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
  const std::uint64_t rva = host_address - reinterpret_cast<std::uint64_t>(module);
  if (const std::optional<NearestExport> named = FindNearestExport(module, rva)) {
    return fmt::format("{}!{}+0x{:X}", ModuleName(module), named->name, named->distance);
  }
  return fmt::format("{}+0x{:X}", ModuleName(module), rva);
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

bool SampleThreadStack(int thread, ThreadSample& sample) {
  // Static: the copy is large, and the sampler runs one call at a time.
  static StackCopy copy;
  return SampleThread(static_cast<DWORD>(thread), copy, sample) == Sampled::kListed;
}

}  // namespace dawnrecomp
