#include "hooks/bloom_hook.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>

#include "hooks/hook_guest_memory.h"
#include "rex/cvar.h"
#include "rex/logging.h"

REX_DEFINE_FLAG(double, bloom_strength, 0.0, "Graphics",
                "Glow around bright areas with the game's unused bloom pass: 0 = off, as in the "
                "game, up to 2");

namespace dawnrecomp {
namespace {

constexpr double kMaxStrength = 2.0;

std::atomic<bool> not_a_number_warned{false};

// bloom_strength within 0 to 2; a value that is no number (the flag's reader
// takes "nan") counts as off, so it never reaches the game's parameters.
float Strength() {
  const double strength = FLAGS_bloom_strength.Get();
  if (std::isnan(strength)) {
    if (!not_a_number_warned.exchange(true)) {
      REXLOG_WARN("core", "Bloom: bloom_strength is not a number; bloom stays off");
    }
    return 0.0f;
  }
  return static_cast<float>(std::clamp(strength, 0.0, kMaxStrength));
}

}  // namespace

void BloomHook(std::uint64_t& r3) {
  const float strength = Strength();
  const std::uint32_t parameters = Low32(r3);
  if (strength == 0.0f || parameters == 0) {
    return;
  }
  const float values[] = {0.7f, 0.25f * strength, 1.0f, 0.85f, 0.86f, 0.86f};
  for (std::uint32_t i = 0; i < std::size(values); ++i) {
    GuestMemory().Store<float>(parameters + i * 4, values[i]);
  }
}

}  // namespace dawnrecomp
