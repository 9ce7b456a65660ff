#include "hooks/hook_guest_memory.h"

#include "rex/system/kernel_state.h"

namespace dawnrecomp {

const rex::memory::Memory& GuestMemory() {
  return *rex::system::kernel_state()->memory();
}

}  // namespace dawnrecomp
