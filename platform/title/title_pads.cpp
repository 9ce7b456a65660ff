/*
 * Keeps one process-wide history of pad polls behind a mutex. RecordPolledPad appends to it and
 * drops the oldest entries, while PolledPads hands out a copy, so callers can walk the result
 * without the lock. The last poll of each player is held apart from the history to decide whether
 * a new one is worth logging.
 */
#include "title_pads.h"

#include <array>
#include <deque>
#include <mutex>
#include <optional>

#include "rex/logging.h"

namespace dawn::title {
namespace {

constexpr std::size_t kPlayers = 4;

struct PadRecord {
  std::mutex mutex;
  std::deque<PolledPad> pads;
  std::array<std::optional<PolledPad>, kPlayers> last;
};

PadRecord& Record() {
  static PadRecord record;
  return record;
}

// Leaves the frame number out of the comparison, as it would make each poll look like a change.
bool SamePad(const PolledPad& a, const PolledPad& b) {
  const rex::input::Gamepad& x = a.state.gamepad;
  const rex::input::Gamepad& y = b.state.gamepad;
  return a.connected == b.connected && x.buttons == y.buttons && x.left_trigger == y.left_trigger &&
         x.right_trigger == y.right_trigger && x.thumb_lx == y.thumb_lx &&
         x.thumb_ly == y.thumb_ly && x.thumb_rx == y.thumb_rx && x.thumb_ry == y.thumb_ry;
}

void LogPad(const PolledPad& pad) {
  if (!pad.connected) {
    REXLOG_DEBUG("core", "Title: frame {} player {} pad not connected", pad.frame, pad.player + 1);
    return;
  }
  const rex::input::Gamepad& g = pad.state.gamepad;
  REXLOG_DEBUG("core",
               "Title: frame {} player {} pad buttons {:04x} triggers {} {} sticks {} {} {} {}",
               pad.frame, pad.player + 1, g.buttons, g.left_trigger, g.right_trigger, g.thumb_lx,
               g.thumb_ly, g.thumb_rx, g.thumb_ry);
}

}  // namespace

std::vector<PolledPad> PolledPads() {
  PadRecord& record = Record();
  std::lock_guard lock(record.mutex);
  return {record.pads.begin(), record.pads.end()};
}

void ClearPolledPads() {
  PadRecord& record = Record();
  std::lock_guard lock(record.mutex);
  record.pads.clear();
  // With no last poll, the next one of each player is logged even if the pad has not changed.
  record.last.fill(std::nullopt);
}

void RecordPolledPad(const PolledPad& pad) {
  // The player number indexes the array of last polls, so 4 and above are dropped.
  if (pad.player >= kPlayers) {
    return;
  }
  PadRecord& record = Record();
  std::lock_guard lock(record.mutex);
  std::optional<PolledPad>& last = record.last[pad.player];
  if (!last || !SamePad(*last, pad)) {
    LogPad(pad);
  }
  last = pad;
  record.pads.push_back(pad);
  // The limit counts polls, not frames: 2048 * 4 = 8192 entries.
  while (record.pads.size() > kPolledFramesKept * kPlayers) {
    record.pads.pop_front();
  }
}

}  // namespace dawn::title
