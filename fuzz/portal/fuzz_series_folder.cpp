// Folder names under the figures folder come from the user: the series order of
// any name is one of the known places.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "portal/brightkin_catalog.h"
#include "portal/figure_lists.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const int order = brightkins::portal::SeriesOrder(text);
  if (!(order == 999 || (order >= 0 && order <= 6)) || (order == 0) != text.empty()) {
    std::abort();
  }
  const std::string normalised = brightkins::portal::NormaliseName(text);
  const std::string key = brightkins::portal::NameMatchKey(text);
  if (key.size() > text.size() || normalised.size() > 2 * text.size()) {
    std::abort();
  }
  return 0;
}
