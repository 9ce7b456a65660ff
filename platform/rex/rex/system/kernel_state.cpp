/*
 * Keeps the process-wide pointer to the running kernel state and guards the title's game data with
 * a mutex. SetKernelState stores the bare pointer without owning it, so it has to be set back to
 * null before the object is destroyed.
 */
#include "rex/system/kernel_state.h"

#include "rex/cvar.h"

// The console's language setting, as an Xbox language id: 1 English, 3 German,
// 4 French, 5 Spanish, 6 Italian.
REX_DEFINE_FLAG(std::uint32_t, user_language, 1, "Kernel",
                "Console language the title asks for (1 English, 3 German, 4 French, 5 Spanish, "
                "6 Italian)");

namespace rex::system {
namespace {

std::atomic<KernelState*> g_kernel_state{nullptr};

}  // namespace

KernelState::KernelState(memory::Memory* memory, IInputSystem* input_system,
                         IGraphicsSystem* graphics_system)
    : memory_(memory), input_system_(input_system), graphics_system_(graphics_system) {}

// Copies under the lock, so the caller's value stays usable while another thread sets new game
// data.
util::XdbfGameData KernelState::title_xdbf() const {
  std::lock_guard lock(xdbf_mutex_);
  return title_xdbf_;
}

void KernelState::set_title_xdbf(util::XdbfGameData game_data) {
  std::lock_guard lock(xdbf_mutex_);
  title_xdbf_ = std::move(game_data);
}

KernelState* kernel_state() {
  return g_kernel_state.load();
}

void SetKernelState(KernelState* state) {
  g_kernel_state.store(state);
}

}  // namespace rex::system
