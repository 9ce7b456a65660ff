#include "portal_rex/settings/restarted_instance.h"

#include <charconv>
#include <climits>
#include <cstdint>
#include <string>

#include "portal_rex/settings/own_process.h"
#include "rex/cvar.h"
#include "rex/logging.h"

namespace brightkins {
namespace {

// The flag belongs to the settings menu, a library above this one: read by name.
std::uint32_t RestartWaitPid() {
  const std::string text = rex::cvar::GetFlagByName("restart_wait_pid");
  std::uint32_t pid = 0;
  std::from_chars(text.data(), text.data() + text.size(), pid);
  return pid;
}

}  // namespace

void WaitForRestartedInstance(std::chrono::milliseconds limit) {
  const std::uint32_t pid = RestartWaitPid();
  if (pid == 0 || pid > INT_MAX) {
    return;  // no process has such an id
  }
  const ProcessWait wait = WaitUntilProcessEnds(pid, limit);
  if (wait == ProcessWait::kAlreadyGone) {
    return;
  }
  REXLOG_INFO("core", "Settings menu: restarted; the old game {}",
              wait == ProcessWait::kEnded ? "has ended" : "is still running");
}

}  // namespace brightkins
