#include "portal_rex/providers/program_services.h"

#include <mutex>
#include <utility>

namespace brightkins {
namespace {

struct ServicesSlot {
  std::mutex mutex;
  ProgramServices services;
};

ServicesSlot& Slot() {
  static ServicesSlot slot;
  return slot;
}

}  // namespace

void SetProgramServices(ProgramServices services) {
  ProgramServices previous;
  {
    std::lock_guard lock(Slot().mutex);
    previous = std::exchange(Slot().services, std::move(services));
  }
  // The previous window closer is destroyed outside the lock: its captures may take locks.
}

ProgramServices CurrentProgramServices() {
  std::lock_guard lock(Slot().mutex);
  return Slot().services;
}

}  // namespace brightkins
