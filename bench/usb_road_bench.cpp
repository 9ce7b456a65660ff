// The USB road against the fake HID portal, every transfer taking 1 ms as on a
// real portal: the game's reads while a figure is dumped (64 block reads) on
// another thread. The game should never wait for a whole dump, only for one
// transfer at a time. A read is measured in milliseconds and in the transfers
// other threads made while it ran, which a loaded machine's slow sleeps do not
// change. Only a read that went to sleep (a voluntary context switch: a lock,
// or its own transfers) can have waited for the dump; one that never slept
// was merely slow to run when other threads' transfers went by. The most
// transfers a read that slept saw should be one (before, a read could wait
// for a whole dump: 10-75 ms).
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "../tests/portal/fake_real_portal.h"
#include "portal/steady_clock.h"
#include "portal/usb/usb_portal.h"
#include "rex/logging.h"
#include "verdict.h"

namespace dawn::bench {
namespace {

using brightkins::portal::HidDevice;
using brightkins::portal::HidTransport;
using Clock = std::chrono::steady_clock;

constexpr auto kTransfer = std::chrono::milliseconds(1);
constexpr int kDumps = 10;

// Reads of a report by every thread, and by this one.
std::atomic<std::int64_t> g_transfers{0};
thread_local std::int64_t t_own_transfers = 0;

std::int64_t TransfersOfOthers() {
  return g_transfers.load() - t_own_transfers;
}

long VoluntarySwitches() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw;
}

// Every read of a report takes one transfer's time, whatever it brings.
class OneMillisecondDevice : public HidDevice {
 public:
  explicit OneMillisecondDevice(std::unique_ptr<HidDevice> inner) : inner_(std::move(inner)) {}
  int SendOutputReport(std::span<const std::uint8_t> report) override {
    return inner_->SendOutputReport(report);
  }
  int ReadTimeout(std::span<std::uint8_t> buffer, int timeout_ms) override {
    ++g_transfers;
    ++t_own_transfers;
    std::this_thread::sleep_for(kTransfer);
    return inner_->ReadTimeout(buffer, timeout_ms);
  }
  int Write(std::span<const std::uint8_t> report) override { return inner_->Write(report); }
  std::string LastError() override { return inner_->LastError(); }

 private:
  std::unique_ptr<HidDevice> inner_;
};

class OneMillisecondTransport : public HidTransport {
 public:
  explicit OneMillisecondTransport(HidTransport& inner) : inner_(inner) {}
  bool Init() override { return inner_.Init(); }
  std::unique_ptr<HidDevice> Open(std::uint16_t vendor_id, std::uint16_t product_id) override {
    std::unique_ptr<HidDevice> device = inner_.Open(vendor_id, product_id);
    return device ? std::make_unique<OneMillisecondDevice>(std::move(device)) : nullptr;
  }

 private:
  HidTransport& inner_;
};

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

double Percentile(std::vector<double> values, double share) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1))];
}

int Run() {
  rex::SetLogLevel(spdlog::level::warn);
  test::FakeRealPortal fake;
  fake.Plug();
  fake.PlaceFigure(2, test::CataloguedFigure(0, 0x01020304));
  OneMillisecondTransport transport(fake);
  brightkins::portal::UsbPortal usb(transport, brightkins::portal::SteadyNowNs);
  // The portal dumps only a figure its status reports have shown.
  for (int read = 0; read < 100 && !usb.AnyFigurePresent(); ++read) {
    usb.Read();
  }
  std::atomic<bool> dumping{true};
  std::atomic<bool> in_dump{false};
  std::vector<double> dumps;
  std::thread dumper([&] {
    for (int i = 0; i < kDumps; ++i) {
      // The game's reads bring the status report that shows the figure again.
      while (!usb.AnyFigurePresent()) {
        std::this_thread::sleep_for(kTransfer);
      }
      const Clock::time_point start = Clock::now();
      in_dump = true;
      std::string error;
      if (!usb.DumpFigure(2, &error)) {
        std::printf("The dump failed: %s\n", error.c_str());
      }
      in_dump = false;
      dumps.push_back(Milliseconds(Clock::now() - start));
    }
    dumping = false;
  });
  // Reads that began while a dump ran, and the others.
  std::vector<double> reads;
  std::vector<double> other_reads;
  std::int64_t most_waited = 0;
  std::int64_t most_seen_awake = 0;
  int slept = 0;
  while (dumping) {
    const bool during_dump = in_dump;
    const long switches_before = VoluntarySwitches();
    const std::int64_t others_before = TransfersOfOthers();
    const Clock::time_point start = Clock::now();
    usb.Read();
    (during_dump ? reads : other_reads).push_back(Milliseconds(Clock::now() - start));
    if (!during_dump) {
      continue;
    }
    const std::int64_t waited = TransfersOfOthers() - others_before;
    if (VoluntarySwitches() != switches_before) {
      ++slept;
      most_waited = std::max(most_waited, waited);
    } else {
      most_seen_awake = std::max(most_seen_awake, waited);
    }
  }
  dumper.join();
  const double transfer = Milliseconds(kTransfer);
  const double slowest = Percentile(reads, 1.0);
  std::printf("Figure dump: p50 %.1f ms (%d dumps)\n", Percentile(dumps, 0.5), kDumps);
  const auto long_reads =
      std::count_if(reads.begin(), reads.end(), [&](double read) { return read > 3 * transfer; });
  std::printf(
      "Game reads begun during a dump: %zu, p50 %.2f ms, p99 %.2f ms, max %.2f ms (%.2fx a "
      "dump), %zd longer than three transfers\n",
      reads.size(), Percentile(reads, 0.5), Percentile(reads, 0.99), slowest,
      slowest / Percentile(dumps, 0.5), long_reads);
  std::printf("Game reads between dumps: %zu, p50 %.2f ms, max %.2f ms\n", other_reads.size(),
              Percentile(other_reads, 0.5), Percentile(other_reads, 1.0));
  std::printf(
      "Transfers of other threads during a game read begun during a dump: at most %lld in the "
      "%d reads that slept, at most %lld in those that did not (%lld transfers in the run)\n",
      static_cast<long long>(most_waited), slept, static_cast<long long>(most_seen_awake),
      static_cast<long long>(g_transfers.load()));
  PrintVerdict("usb_road", "most transfers a game read waited for", "none",
               static_cast<double>(most_waited), "transfers", Goal::kAtMost, 1.0);
  return 0;
}

}  // namespace
}  // namespace dawn::bench

int main() {
  return dawn::bench::Run();
}
