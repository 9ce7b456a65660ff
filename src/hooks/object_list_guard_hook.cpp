#include "hooks/object_list_guard_hook.h"

#include <atomic>

#include "hooks/hook_guest_memory.h"
#include "rex/logging.h"

namespace dawnrecomp {
namespace {

constexpr std::uint32_t kObjectTreeRootAddress = 0x82BB4F4C;
constexpr std::uint32_t kObjectListAddress = 0x82BB4F50;
constexpr std::uint32_t kEmptyObjectList = 0x82B5FAAC;

// A missing list repeats every frame: only the first few are worth a line.
constexpr std::uint32_t kWarnedSkips = 3;

std::atomic<std::uint32_t> object_list_skips{0};
std::atomic<std::uint32_t> tree_node_skips{0};

bool ShouldWarn(std::atomic<std::uint32_t>& skips) {
  return skips.fetch_add(1) < kWarnedSkips;
}

}  // namespace

bool NullObjectListHook(std::uint64_t& r3) {
  if (Low32(r3) != 0) {
    return false;
  }
  GuestMemory().Store<std::uint32_t>(kObjectListAddress, kEmptyObjectList);
  if (ShouldWarn(object_list_skips)) {
    REXLOG_WARN("core",
                "Object list: sub_822895E0 was given no list (r3 = 0); skipped this frame "
                "(DAWNRecomp #32)");
  }
  return true;
}

bool NullTreeNodeHook() {
  if (GuestMemory().Load<std::uint32_t>(kObjectTreeRootAddress) != 0) {
    return false;
  }
  if (ShouldWarn(tree_node_skips)) {
    REXLOG_WARN("core",
                "Object tree: sub_82631098 found no node at 0x82BB4F4C; skipped this frame "
                "(DAWNRecomp #32)");
  }
  return true;
}

}  // namespace dawnrecomp
