/*
 * Translates host code addresses to guest functions, recovers guest registers through host
 * registers, and logs the call stacks of the process's other threads. The guest function table is
 * sorted by host address once, and lookups search that order. The register search uses the stored
 * guest memory base to rule out pointers into guest memory, so the base must be set first.
 * LogThreadStacks lists the threads, samples the others one by one, and only then describes the
 * addresses and writes the log.
 */
#include "dev/thread_stacks.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

#include "rex/clock.h"
#include "rex/logging.h"
#include "rex/memory.h"
#include "title.h"

namespace dawnrecomp {
namespace {

constexpr std::uint64_t kGuestSpace = rex::memory::kGuestAddressSpaceSize;
// Bounds one sample: once 512 threads are recorded, the rest of the list is left out.
constexpr std::size_t kMaxSampledThreads = 512;

std::atomic<std::uint64_t> g_guest_memory_base{0};

}  // namespace

void SetGuestMemoryBase(const std::uint8_t* base) {
  g_guest_memory_base.store(reinterpret_cast<std::uint64_t>(base), std::memory_order_relaxed);
}

std::uint64_t GuestMemoryBase() {
  return g_guest_memory_base.load(std::memory_order_relaxed);
}

std::vector<GuestFunctionEntry> SortGuestFunctionsByHost(const rex::GuestFunctionMapping* table) {
  std::vector<GuestFunctionEntry> functions;
  // A null table gives an empty list, as does one that starts with its end mark.
  for (const rex::GuestFunctionMapping* entry = table;
       entry != nullptr && entry->host_function != nullptr; ++entry) {
    functions.push_back({reinterpret_cast<std::uint64_t>(entry->host_function),
                         static_cast<std::uint32_t>(entry->guest_address)});
  }
  std::sort(functions.begin(), functions.end(), [](const auto& a, const auto& b) {
    return a.host_address != b.host_address ? a.host_address < b.host_address
                                            : a.guest_address < b.guest_address;
  });
  return functions;
}

// Built once, before any signal handler or crash path may need it.
const std::vector<GuestFunctionEntry>& GuestFunctionsByHost() {
  static const std::vector<GuestFunctionEntry> functions =
      SortGuestFunctionsByHost(dawn::title::TitleImageInfo().function_mappings);
  return functions;
}

std::optional<GuestFunctionHit> FindGuestFunction(const std::vector<GuestFunctionEntry>& functions,
                                                  std::uint64_t host_address) {
  // Finds the first entry that starts above the address; the one before it is the hit. With starts
  // 0x1000 and 0x2000, address 0x1FFF gives the first entry and offset 0xFFF. The offset has no
  // upper bound: an address far past the last start still hits the last entry, so the caller must
  // limit the range.
  const auto after = std::upper_bound(functions.begin(), functions.end(), host_address,
                                      [](std::uint64_t address, const GuestFunctionEntry& entry) {
                                        return address < entry.host_address;
                                      });
  if (after == functions.begin()) {
    return std::nullopt;
  }
  const GuestFunctionEntry& entry = *std::prev(after);
  return GuestFunctionHit{entry.guest_address, host_address - entry.host_address};
}

std::optional<GuestFunctionHit> FindGuestFunction(std::uint64_t host_address) {
  return FindGuestFunction(GuestFunctionsByHost(), host_address);
}

void CopyGuestRegisters(const GuestRegisterRecord& record, GuestRegisters& guest) {
  // The record holds r3, r0, r1, r2, r4 ... r31.
  guest[0] = static_cast<std::uint32_t>(record[1]);
  guest[1] = static_cast<std::uint32_t>(record[2]);
  guest[2] = static_cast<std::uint32_t>(record[3]);
  guest[3] = static_cast<std::uint32_t>(record[0]);
  for (int r = 4; r < 32; ++r) {
    guest[r] = static_cast<std::uint32_t>(record[r]);
  }
}

int FindGuestContext(const HostRegisters& registers, GuestRegisters& guest) {
  static constexpr int kCandidates[] = {7, 6, 3, 5, 12, 13, 14, 15};
  const std::uint64_t base = GuestMemoryBase();
  for (const int index : kCandidates) {
    const std::uint64_t value = registers[index];
    GuestRegisterRecord record;
    // The subtraction keeps the range test free of overflow at base + size. The register may hold
    // any number, so the record is copied without faulting and must arrive whole. The signed
    // comparison checks both ends of r1's range: 0x80000000 and above turn negative, so 0x7FFF0000
    // passes while 0x3FFFFFFF and 0x80000000 fail.
    if (value == 0 || value % 64 != 0 || (value >= base && value - base < kGuestSpace) ||
        ReadHostMemory(reinterpret_cast<const void*>(value), record, sizeof(record)) !=
            sizeof(record) ||
        static_cast<std::int32_t>(static_cast<std::uint32_t>(record[2])) < 0x40000000) {
      continue;
    }
    CopyGuestRegisters(record, guest);
    return index;
  }
  return -1;
}

std::string DescribeChain(const std::uint64_t* frames, int count) {
  std::string chain;
  for (int i = 0; i < count && frames[i] != 0; ++i) {
    chain += (i == 0 ? "" : " <- ") + DescribeHostAddress(frames[i]);
  }
  return chain;
}

void LogThreadStacks(int samples, int interval_ms) {
  // Sampling one thread uses shared state that serves one call at a time, so concurrent callers
  // wait here for the whole series.
  static std::mutex sampling;
  std::lock_guard lock(sampling);
  for (int i = 0; i < samples; ++i) {
    if (i > 0 && interval_ms > 0) {
      rex::clock::SleepFor(std::chrono::milliseconds(interval_ms));
    }
    // Listed anew for each sample, so threads started or ended during the wait are accounted for.
    // A failed listing ends the series.
    const std::optional<std::vector<int>> threads = ProcessThreads();
    if (!threads) {
      return;
    }
    // Filled completely before anything is logged, so naming and logging do not delay the walks of
    // later threads.
    std::vector<ThreadSample> sample;
    for (const int thread : *threads) {
      if (thread == CurrentThreadId()) {
        continue;
      }
      if (sample.size() == kMaxSampledThreads) {
        break;
      }
      ThreadSample record;
      record.id = thread;
      if (SampleThreadStack(thread, record)) {
        sample.push_back(std::move(record));
      }
    }
    REXLOG_INFO("core", "Stacks: sample {}/{}, {} threads", i + 1, samples, sample.size());
    for (const ThreadSample& record : sample) {
      REXLOG_INFO("core", "Stacks:   {} '{}': {}", record.id, record.name,
                  DescribeChain(record.frames, kSampleFrames));
    }
  }
}

std::string GuestRegistersText(const HostRegisters& registers) {
  GuestRegisters guest;
  if (FindGuestContext(registers, guest) < 0) {
    return {};
  }
  std::string text;
  for (int r = 0; r < 32; ++r) {
    text += fmt::format(" r{}={:08X}", r, guest[r]);
  }
  return text;
}

}  // namespace dawnrecomp
