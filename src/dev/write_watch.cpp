/*
 * Arms a breakpoint on one word of guest memory, collects what the trapped threads were doing, and
 * logs a report when the watch stops. StartWriteWatch fills the shared WatchState, publishes the
 * host address in armed, sets the breakpoint on the other threads and starts a refresher thread
 * that repeats this. A trap enters RecordWatchTrap, which counts it and claims a slot through an
 * atomic index, so several threads can record at once without a lock. StopWriteWatch clears armed,
 * joins the refresher, asks for the breakpoint to be cleared, and then groups the finished records
 * by call chain.
 */
#include "dev/write_watch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "dev/guest_range.h"
#include "dev/thread_stacks.h"
#include "dev/write_watch_host.h"
#include "rex/clock.h"
#include "rex/kernel/guest_thread.h"
#include "rex/logging.h"
#include "rex/memory.h"

namespace dawnrecomp {
namespace {

constexpr std::size_t kMaxRecords = 2048;
constexpr int kHitFrames = 6;
constexpr std::size_t kGuestStackBytes = 1024;
constexpr std::size_t kTextLineBytes = 96;
constexpr std::uint32_t kReportedHits = 4;
constexpr auto kRefreshPeriod = std::chrono::milliseconds(250);
// The context register of a guest thread found as the current one, when no
// host register points to its record.
constexpr int kContextOfCurrentThread = kHostRegisterCount;

// LogHit uses one index for a register's value and its name, so the order must be that of
// HostRegisters. The extra last entry is the name for kContextOfCurrentThread.
constexpr const char* kRegisterNames[kHostRegisterCount + 1] = {
    "rax", "rcx", "rdx", "rbx", "rsp", "rbp", "rsi", "rdi",   "r8",
    "r9",  "r10", "r11", "r12", "r13", "r14", "r15", "thread"};

// One slot of the record table, filled by the single thread that drew its index. The other fields
// may be read only after ready was loaded as true with acquire order.
struct WatchHit {
  std::uint64_t frames[kHitFrames];
  HostRegisters host_registers;
  GuestRegisters guest_registers;
  int context_register;
  std::uint8_t guest_stack[kGuestStackBytes];
  std::size_t guest_stack_bytes;  // how much of it could be read
  std::atomic<bool> ready;        // filled in; the stop reports only these
};

// One watch, process-wide. Never destroyed: a watch still armed when the
// process ends keeps its refresher thread, which nothing joins then.
struct WatchState {
  // Host address of the watched word, null while no watch is armed. The plain fields below are
  // written while it is null and published by the exchange in StartWriteWatch; the refresher also
  // ends when it changes.
  std::atomic<std::uint8_t*> armed{nullptr};
  std::uint32_t guest_address = 0;
  bool include_reads = false;
  std::atomic<bool> filter{false};
  std::atomic<std::uint32_t> expected{0};  // as the bytes lie in guest memory
  std::atomic<std::uint64_t> total{0};
  std::atomic<std::uint64_t> counted{0};
  std::uint32_t text_address = 0;
  const std::uint8_t* text_host = nullptr;  // null when the text is not to be kept
  std::vector<std::uint8_t> text;
  std::atomic<bool> text_taken{false};
  std::thread refresher;
  // Part of the state, so that a trap finds its slot already allocated.
  WatchHit hits[kMaxRecords];
};

// StartWriteWatch calls this before it installs the trap handler, so the handler finds the state
// built and does not allocate it.
WatchState& State() {
  static auto* state = new WatchState();
  return *state;
}

// Sets the breakpoint on every other thread (armed for a non-zero address,
// cleared for 0).
void SetBreakpointOnAllThreads(std::uint64_t host_address, bool quiet) {
  const std::optional<int> changed =
      SetBreakpointOnOtherThreads(host_address, State().include_reads);
  if (!changed) {
    return;  // tried again at the next refresh
  }
  // The refresher passes quiet, otherwise this line would be logged about four times a second.
  if (!quiet) {
    REXLOG_INFO("core", "Write watch: debug register {} on {} threads",
                host_address != 0 ? "set" : "cleared", *changed);
  }
}

void RefreshWatch(std::uint8_t* host_address) {
  WatchState& state = State();
  while (state.armed.load() == host_address) {
    rex::clock::SleepFor(kRefreshPeriod);
    // Checked again because the watch may have been stopped during the sleep; without this the
    // breakpoint would be set once more for a stopped watch.
    if (state.armed.load() == host_address) {
      SetBreakpointOnAllThreads(reinterpret_cast<std::uint64_t>(host_address), true);
    }
  }
}

// The trapped thread's guest registers: from the guest thread it runs, else
// from a host register that points to a guest register record.
int FindTrappedGuestContext(const HostRegisters& registers, GuestRegisters& guest) {
  // The current guest thread is preferred because its context is known directly; the search
  // through the host registers is the fallback for a thread without one.
  rex::kernel::GuestThread* thread = rex::kernel::GuestThread::Current();
  if (thread == nullptr) {
    return FindGuestContext(registers, guest);
  }
  const PPCContext& context = thread->context();
  GuestRegisterRecord record;
  // Copies only as many bytes as the register record holds from the start of the context, so the
  // guest registers must come first in PPCContext.
  std::memcpy(record, &context, sizeof(record));
  CopyGuestRegisters(record, guest);
  const auto address = reinterpret_cast<std::uint64_t>(&context);
  // The result is the index of the first host register that holds the context's address. If none
  // does, the registers are still valid and the index after the last host register says where they
  // came from.
  const std::uint64_t* holder = std::find(registers, registers + kHostRegisterCount, address);
  return holder != registers + kHostRegisterCount ? static_cast<int>(holder - registers)
                                                  : kContextOfCurrentThread;
}

void RecordHit(WatchHit& hit, const HostContext& context) {
  WalkInterruptedStack(context, hit.frames, kHitFrames);
  RegistersOf(context, hit.host_registers);
  hit.context_register = FindTrappedGuestContext(hit.host_registers, hit.guest_registers);
  hit.guest_stack_bytes = 0;
  // A negative value means that no guest registers were found, so there is no stack pointer to
  // follow. Otherwise r1, the guest stack pointer, is added to the memory base to get a host
  // address.
  if (hit.context_register >= 0) {
    const std::uint64_t stack = GuestMemoryBase() + hit.guest_registers[1];
    hit.guest_stack_bytes =
        ReadHostMemory(reinterpret_cast<const void*>(stack), hit.guest_stack, kGuestStackBytes);
  }
  // Must stay the last store: it pairs with the acquire load in StopWriteWatch, which would
  // otherwise report a half-filled slot.
  hit.ready.store(true, std::memory_order_release);
}

// Joins the frames up to the first zero, for example "sub_82001000+0x1C <- sub_82000400+0x8". The
// text is also the key by which StopWriteWatch groups hits, so two hits count as one chain only if
// functions and offsets all agree.
std::string ChainText(const WatchHit& hit) {
  std::string chain;
  for (int i = 0; i < kHitFrames && hit.frames[i] != 0; ++i) {
    const GuestFunctionHit function = FindGuestFunction(hit.frames[i]).value_or(GuestFunctionHit{});
    chain += fmt::format("{}sub_{:08X}+0x{:X}", i == 0 ? "" : " <- ", function.guest_address,
                         function.offset);
  }
  return chain;
}

void LogText(const WatchState& state) {
  // 200 bytes of text give lines of 96, 96 and 8 bytes, each with the guest address of its first
  // byte.
  for (std::size_t offset = 0; offset < state.text.size(); offset += kTextLineBytes) {
    std::string line;
    const std::size_t end = std::min(state.text.size(), offset + kTextLineBytes);
    for (std::size_t i = offset; i < end; ++i) {
      const std::uint8_t byte = state.text[i];
      line += byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : '.';
    }
    REXLOG_INFO("core", "Write watch:   text {:08X}: {}",
                static_cast<std::uint32_t>(state.text_address + offset), line);
  }
}

void LogHit(std::uint32_t j, const WatchHit& hit) {
  const std::uint64_t base = GuestMemoryBase();
  std::string registers;
  for (int r = 0; r < kHostRegisterCount; ++r) {
    const std::uint64_t value = hit.host_registers[r];
    // A value that falls inside the guest address space is printed as a guest address: with the
    // base at 0x100000000, 0x182000000 becomes g:82000000. Other values are printed as they are.
    registers += value >= base && value - base < rex::memory::kGuestAddressSpaceSize
                     ? fmt::format(" {}=g:{:08X}", kRegisterNames[r], value - base)
                     : fmt::format(" {}={:X}", kRegisterNames[r], value);
  }
  REXLOG_INFO("core", "Write watch:   hit {}:{}", j, registers);
  if (hit.context_register < 0) {
    return;
  }
  std::string guest;
  for (int r = 0; r < 32; ++r) {
    guest += fmt::format(" r{}={:08X}", r, hit.guest_registers[r]);
  }
  REXLOG_INFO("core", "Write watch:   hit {} guest (context in {}):{}", j,
              kRegisterNames[hit.context_register], guest);
  // The stack is long, up to 32 lines of 8 words, so it is printed for the first hit only.
  if (j != 0) {
    return;
  }
  // Only the part of the guest stack that could be read.
  const std::size_t words = hit.guest_stack_bytes / 4;
  for (std::size_t first = 0; first < words; first += 8) {
    std::string line;
    for (std::size_t w = first; w < std::min(words, first + 8); ++w) {
      line += fmt::format(" {:08X}", rex::memory::LoadBE<std::uint32_t>(hit.guest_stack + 4 * w));
    }
    REXLOG_INFO("core", "Write watch:   stack {:08X}:{}",
                static_cast<std::uint32_t>(hit.guest_registers[1] + 4 * first), line);
  }
}

}  // namespace

void RecordWatchTrap(const HostContext& context) {
  WatchState& state = State();
  // Acquire makes the fields that StartWriteWatch wrote before arming visible here. A trap that
  // arrives when no watch is armed is dropped before it is counted.
  std::uint8_t* armed = state.armed.load(std::memory_order_acquire);
  if (armed == nullptr) {
    return;
  }
  state.total.fetch_add(1, std::memory_order_relaxed);
  if (state.filter.load(std::memory_order_relaxed)) {
    // Read by the kernel: a read of our own would trap again when reads are watched.
    std::uint32_t word = 0;
    ReadHostMemory(armed, &word, sizeof(word));
    // Both sides are in guest byte order, so the word is compared as read. A hit that fails the
    // test stays in total but takes no slot.
    if (word != state.expected.load(std::memory_order_relaxed)) {
      return;
    }
  }
  // Each counted hit gets its own index, which gives its thread sole use of that slot. Counting
  // goes on after the slots run out: hit 5000 is counted but not recorded.
  const std::uint64_t index = state.counted.fetch_add(1, std::memory_order_acq_rel);
  // Only the first counted hit copies the text, into a buffer that was sized before arming. Bytes
  // that could not be read become zero and are printed as dots.
  if (index == 0 && state.text_host != nullptr) {
    const std::size_t read = ReadHostMemory(state.text_host, state.text.data(), state.text.size());
    std::fill(state.text.begin() + static_cast<std::ptrdiff_t>(read), state.text.end(), 0);
    state.text_taken.store(true, std::memory_order_release);
  }
  if (index < kMaxRecords) {
    RecordHit(state.hits[index], context);
  }
}

void StartWriteWatch(rex::memory::Memory* memory, std::uint32_t guest_address,
                     std::optional<std::uint32_t> value, bool include_reads,
                     std::uint32_t text_address, std::uint32_t text_words) {
  WatchState& state = State();
  if (memory == nullptr || state.armed.load() != nullptr) {
    return;
  }
  std::uint8_t* host = GuestHostAddress(*memory, guest_address);
  // Tried before any state is changed, so a refusal leaves the result of an earlier watch as it
  // was.
  if (!SystemAllowsBreakpoints(reinterpret_cast<std::uint64_t>(host), include_reads)) {
    return;
  }
  state.guest_address = guest_address;
  SetGuestMemoryBase(memory->virtual_membase());
  state.total = 0;
  state.counted = 0;
  state.filter = value.has_value();
  state.include_reads = include_reads;
  state.text_address = text_address;
  state.text_taken = false;
  // Sized now because the trap handler must not allocate. The size_t factor keeps the byte count
  // from wrapping at 32 bits.
  state.text.assign(std::size_t{4} * text_words, 0);
  // The text is kept only from committed memory, found through its heap.
  const bool text_readable = IsGuestRangeReadable(*memory, text_address, state.text.size());
  state.text_host =
      text_words != 0 && text_readable ? GuestHostAddress(*memory, text_address) : nullptr;
  if (text_words != 0 && !text_readable) {
    REXLOG_WARN("core", "Write watch: the text at {:08X} isn't mapped; no text is kept",
                text_address);
  }
  if (value) {
    // Guest memory is big-endian: the value 0x12345678 lies there as 12 34 56 78, which the host
    // loads as 0x78563412.
    state.expected = rex::memory::ByteSwap(*value);
  }
  for (WatchHit& hit : state.hits) {
    hit.ready.store(false, std::memory_order_relaxed);
  }
  // Built here: the trap handler names nothing, the report does.
  GuestFunctionsByHost();
  // The handler has to be in place before the first breakpoint, since a trap that nothing handles
  // ends the process.
  InstallWatchTrapHandler();
  // Published after all the fields above and before the breakpoint is set, because RecordWatchTrap
  // drops traps while this is null.
  state.armed.exchange(host);
  SetBreakpointOnAllThreads(reinterpret_cast<std::uint64_t>(host), false);
  // The call above leaves out the calling thread. The refresher runs on a thread of its own, so
  // its first round, after about 250 ms, covers the caller too.
  state.refresher = std::thread(RefreshWatch, host);
  REXLOG_INFO("core", "Write watch: watching {} guest {:08X} (host {:X})",
              include_reads ? "reads and writes of" : "writes to", guest_address,
              reinterpret_cast<std::uint64_t>(host));
}

void StopWriteWatch() {
  WatchState& state = State();
  // The exchange lets only one of two simultaneous stops go on to the report.
  if (state.armed.exchange(nullptr) == nullptr) {
    return;
  }
  if (state.refresher.joinable()) {
    // Joined before the breakpoint is cleared, since a refresh still under way could set it again
    // afterwards. The wait can last a whole refresh period.
    state.refresher.join();
  }
  SetBreakpointOnAllThreads(0, false);
  const std::uint64_t counted = state.counted.load();
  const std::size_t records = std::min<std::uint64_t>(counted, kMaxRecords);
  std::map<std::string, std::uint64_t> chains;
  for (std::size_t i = 0; i < records; ++i) {
    // A trap that began before the stop may still be filling its slot; such a slot is left out.
    if (state.hits[i].ready.load(std::memory_order_acquire)) {
      ++chains[ChainText(state.hits[i])];
    }
  }
  REXLOG_INFO("core", "Write watch: {} writes to {:08X}, {} counted, {} call chains",
              state.total.load(), state.guest_address, counted, chains.size());
  // The map orders the chains by their text, not by how often they occurred.
  for (const auto& [chain, count] : chains) {
    REXLOG_INFO("core", "Write watch:   {} x {}", count, chain);
  }
  if (state.text_taken.load(std::memory_order_acquire)) {
    LogText(state);
  }
  for (std::uint32_t j = 0; j < std::min<std::uint64_t>(counted, kReportedHits); ++j) {
    if (state.hits[j].ready.load(std::memory_order_acquire)) {
      LogHit(j, state.hits[j]);
    }
  }
}

}  // namespace dawnrecomp
