#include "portal_rex/portal_menu/figure_kinds.h"

#include <algorithm>

#include "portal_rex/portal_menu/menu_state.h"
#include "portal_rex/portal_menu/portal_menu_flags.h"
#include "rex/logging.h"

namespace brightkins {
namespace {

constexpr std::int64_t kBackInPlayNs = 10'000'000'000;

void ForgetFiguresBackInPlay() {
  PortalMenuState& state = MenuState();
  const std::int64_t now = MenuNowNs();
  std::erase_if(state.back_in_play, [&state, now](const BackInPlay& entry) {
    if (now - entry.placed_at < kBackInPlayNs) {
      return false;
    }
    if (state.tired_figures.erase(entry.key) > 0) {
      REXLOG_INFO("core", "Portal menu: a Brightkin marked as tired is back in play");
    }
    return true;
  });
}

}  // namespace

std::vector<std::string> SplitList(const std::string& list) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (start <= list.size()) {
    const std::size_t end = std::min(list.find(';', start), list.size());
    if (end > start) {
      items.push_back(list.substr(start, end - start));
    }
    start = end + 1;
  }
  return items;
}

int CompanionKind() {
  const std::vector<std::string> games = SplitList(FLAGS_portal_menu_games.Get());
  const auto names = [&games](std::string_view game) {
    return std::find(games.begin(), games.end(), game) != games.end();
  };
  if (names("Wheelborn") || names("Dreamforge")) {
    return 2;
  }
  return names("Cagewarden") ? 1 : 0;
}

bool IsCompanionFigure(const portal::BrightkinInfo* figure) {
  if (figure == nullptr) {
    return false;
  }
  switch (CompanionKind()) {
    case 2:
      return figure->category == "Vehicles" || figure->category == "Vehicle Variants";
    case 1:
      return figure->category == "Traps";
    default:
      return figure->category == "Sidekicks";
  }
}

const portal::BrightkinInfo* FigureInSlot(const portal::SoftwarePortal& software, int slot) {
  const std::optional<portal::FigureDump> dump =
      software.GetFigureData(static_cast<unsigned>(slot));
  return dump ? portal::FindBrightkinInfo(portal::FigureToyId(*dump), portal::FigureVariant(*dump))
              : nullptr;
}

bool IsTired(const portal::BrightkinInfo* figure) {
  if (figure == nullptr || MenuState().tired_figures.empty()) {
    return false;
  }
  ForgetFiguresBackInPlay();
  return MenuState().tired_figures.contains(FigureKey(figure->toy_id, figure->variant));
}

}  // namespace brightkins
