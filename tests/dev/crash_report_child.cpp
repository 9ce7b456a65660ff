// crash_report_child MODE [own]: installs the crash report, then faults as MODE
// says. With "own", a handler of the child's own is installed first: it prints
// "previous handler: <signal>" and ends the process with exit code 7 (in mode
// "twice" it first jumps back once, so that a second fault follows).
//   null-read      reads host address 0
//   guest-write    writes to a guest page that is reserved, not committed
//   divide         divides an integer by zero
//   guest-context  faults while rdi points to a guest thread's register record
//   bad-pointers   faults while every register the report looks at holds an
//                  aligned pointer to memory that is not mapped
//   twice          faults, and faults again after the previous handler
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "dev/crash_report.h"
#include "guest_memory_fixture.h"
#include "rex/ppc.h"

namespace {

constexpr int kPreviousHandlerExit = 7;
constexpr std::uint64_t kGuestStack = 0x70001000;

sigjmp_buf g_back;
bool g_jump_back = false;

void OwnHandler(int signal_number, siginfo_t* /*info*/, void* /*context*/) {
  char line[64];
  const int length = std::snprintf(line, sizeof(line), "previous handler: %d\n", signal_number);
  (void)!write(STDERR_FILENO, line, static_cast<std::size_t>(length));
  if (g_jump_back) {
    g_jump_back = false;
    siglongjmp(g_back, 1);
  }
  _exit(kPreviousHandlerExit);
}

void InstallOwnHandler() {
  struct sigaction action = {};
  action.sa_sigaction = OwnHandler;
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSEGV, &action, nullptr);
  sigaction(SIGFPE, &action, nullptr);
}

// The faults, in machine code out of reach of the sanitizers' checks. Every
// register the report may take for a guest record (rdi, rsi, rbx, rbp,
// r12-r15) holds what the mode gives it, so that nothing left over by the
// compiler is found there. The faulting code is never resumed, so rbp need not
// be kept.
#define DAWN_FILL_CANDIDATES                                              \
  "movq %[fill], %%rsi\n\tmovq %[fill], %%rbx\n\tmovq %[fill], %%rbp\n\t" \
  "movq %[fill], %%r12\n\tmovq %[fill], %%r13\n\tmovq %[fill], %%r14\n\t" \
  "movq %[fill], %%r15\n\t"
#define DAWN_CANDIDATE_CLOBBERS "rsi", "rbx", "r12", "r13", "r14", "r15", "memory"

void ReadAt(std::uintptr_t address, std::uintptr_t fill = 0, std::uintptr_t rdi = 0) {
  asm volatile(DAWN_FILL_CANDIDATES "movl (%%rcx), %%eax"
               :
               : [fill] "a"(fill), "D"(rdi), "c"(address)
               : DAWN_CANDIDATE_CLOBBERS);
}

void WriteAt(std::uintptr_t address) {
  asm volatile(DAWN_FILL_CANDIDATES "movl $1, (%%rcx)"
               :
               : [fill] "a"(std::uintptr_t{0}), "D"(std::uintptr_t{0}), "c"(address)
               : DAWN_CANDIDATE_CLOBBERS);
}

void DivideByZero() {
  asm volatile(DAWN_FILL_CANDIDATES "xorl %%edx, %%edx\n\tidivl %%ecx"
               :
               : [fill] "a"(std::uintptr_t{0}), "D"(std::uintptr_t{0}), "c"(std::uintptr_t{0})
               : "rdx", DAWN_CANDIDATE_CLOBBERS);
}

std::uintptr_t UnmappedAlignedAddress() {
  void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  munmap(page, 4096);
  return reinterpret_cast<std::uintptr_t>(page);
}

alignas(64) PPCContext g_record;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    return 2;
  }
  const std::string_view mode = argv[1];
  if (argc > 2 && std::string_view(argv[2]) == "own") {
    InstallOwnHandler();
  }
  dawn::test::GuestMemory guest;
  dawnrecomp::InstallCrashFilter(&guest.memory());
  dawnrecomp::InstallCrashFilter(&guest.memory());  // a second call changes nothing
  const auto base = reinterpret_cast<std::uintptr_t>(guest.memory().virtual_membase());
  if (mode == "null-read") {
    ReadAt(0);
  } else if (mode == "guest-write") {
    WriteAt(base + guest.Uncommitted());
  } else if (mode == "divide") {
    DivideByZero();
  } else if (mode == "guest-context") {
    std::uint64_t* registers = &g_record.r3;
    for (int i = 0; i < 32; ++i) {
      registers[i] = 0xABCD0000u + static_cast<std::uint32_t>(i);
    }
    g_record.r1 = kGuestStack;
    ReadAt(0, 0, reinterpret_cast<std::uintptr_t>(&g_record));
  } else if (mode == "bad-pointers") {
    const std::uintptr_t bad = UnmappedAlignedAddress();
    ReadAt(0, bad, bad);
  } else if (mode == "twice") {
    g_jump_back = true;
    if (sigsetjmp(g_back, 1) == 0) {
      ReadAt(0);
    }
    WriteAt(0);
  }
  return 3;
}
