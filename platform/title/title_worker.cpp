// The title's second guest thread: it counts a guest word up now and then, as
// the game's worker threads write their state while the main thread plays.

#include <chrono>
#include <thread>

#include "rex/clock.h"
#include "rex/memory.h"
#include "rex/system/kernel_state.h"
#include "title_guest.h"

namespace dawn::title {
namespace {

constexpr auto kWorkerPeriod = std::chrono::milliseconds(100);

}  // namespace

void sub_82118000(PPCContext& ctx, std::uint8_t* /*base*/) {
  const rex::system::KernelState* kernel_state = rex::system::kernel_state();
  if (kernel_state == nullptr || kernel_state->memory() == nullptr) {
    return;
  }
  const rex::memory::Memory& memory = *kernel_state->memory();
  while (!kernel_state->is_title_terminating() &&
         memory.LoadAtomic<std::uint32_t>(kWorkerStopAddress) == 0) {
    rex::clock::SleepFor(kWorkerPeriod);
    ctx.r4 = kWorkerCountAddress;
    ctx.r3 = memory.LoadAtomic<std::uint32_t>(kWorkerCountAddress) + 1;
    memory.StoreAtomic(kWorkerCountAddress, static_cast<std::uint32_t>(ctx.r3));
  }
}

}  // namespace dawn::title
