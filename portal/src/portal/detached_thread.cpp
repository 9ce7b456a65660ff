#include "portal/detached_thread.h"

#include <system_error>
#include <thread>

namespace brightkins::portal {

bool StartDetached(std::function<void()> task, std::string* why) {
  try {
    std::thread(std::move(task)).detach();
    return true;
  } catch (const std::system_error& error) {
    if (why != nullptr) {
      *why = error.what();
    }
    return false;
  }
}

}  // namespace brightkins::portal
