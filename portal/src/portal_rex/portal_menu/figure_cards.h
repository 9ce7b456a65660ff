#pragma once

// The pieces the portal menu and its dialogs draw figures with: the picture
// (or an element-coloured placeholder), the card with name and subtitle, the
// veil of a figure another player holds, pills, the popup frame, icon badges,
// the level block, the hat line and the upgrade tiles; and the texts and rules
// behind them. Drawing runs on the UI thread; the helpers without a draw list
// are plain functions of their arguments and the menu's language.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "imgui.h"
#include "portal/brightkin_catalog.h"
#include "portal/figure_stats.h"
#include "portal/game_content.h"

namespace brightkins {

class PortalMenuDialog;

// One upgrade tile drawn on the details screen, for moving the choice.
struct UpgradeHitArea {
  const UpgradeInfo* upgrade = nullptr;
  bool owned = false;
  float min_x = 0;
  float min_y = 0;
  float max_x = 0;
  float max_y = 0;
};

struct PictureRect {
  ImVec2 min;
  ImVec2 max;
};

void DrawFigurePicture(ImDrawList* list, ImVec2 min, ImVec2 max,
                       const portal::BrightkinInfo* figure, float rounding);
// Returns where the picture went.
PictureRect DrawFigureCard(ImDrawList* list, ImVec2 min, ImVec2 max, int element, bool selected,
                           const portal::BrightkinInfo* figure, const std::string& name,
                           const std::string& subtitle);
void DrawCardFrame(ImDrawList* list, ImVec2 min, ImVec2 max, int element, bool selected);
// Player counted from 0.
void DrawTakenBadge(ImDrawList* list, ImVec2 min, ImVec2 max, std::uint32_t player);
// The pill's width for text at font_size before scaling.
float PillWidth(std::string_view text, float font_size);
void DrawPill(ImDrawList* list, ImVec2 pos, std::string_view text, ImU32 fill, ImU32 text_colour,
              float font_size);
// Centres a panel of size in the area; returns its corners.
void DrawPopupFrame(ImDrawList* list, ImVec2 area_min, ImVec2 area_max, ImVec2 size,
                    ImVec2& panel_min, ImVec2& panel_max);
// Nothing when the named picture does not exist.
void DrawIconBadge(ImDrawList* list, ImVec2 centre, float radius, const std::string& image_name);
void DrawGoldIcon(ImDrawList* list, ImVec2 centre, float radius);
// Returns the y below the block.
float DrawLevelBlock(ImDrawList* list, ImVec2 pos, float width, const portal::FigureStats& stats,
                     float scale);
// Returns the y below the line.
float DrawHatLine(ImDrawList* list, ImVec2 pos, float width, std::uint16_t hat_id, bool compact);
void DrawUpgradeTile(ImDrawList* list, ImVec2 min, float size, const UpgradeInfo& upgrade,
                     bool owned, bool selected);
// A tile of the details screen: draws it, its price when not owned, and
// records its hit area in the dialog.
void DrawUpgradeSlot(PortalMenuDialog& dialog, const portal::FigureStats* stats, ImDrawList* list,
                     float size, std::uint32_t group_kind, int path_column,
                     const UpgradeInfo& upgrade, ImVec2 pos);

// Whether the figure owns the upgrade of a group of that kind, in path
// column 0 or 1; without stats only the upgrades every figure has.
bool UpgradeOwned(const portal::FigureStats* stats, std::uint32_t group_kind, int path_column,
                  const UpgradeInfo& upgrade);
// The experience bar's fill, 0 to 1.
float XpProgress(const portal::FigureStats& stats);
std::string XpBarText(const portal::FigureStats& stats);
// "+5 Speed" for whole values, "+2.5 Speed" otherwise.
std::string HatBonusText(const HatBonus& bonus);
// The hat's name, or "hat no. <id>" when it has none.
std::string HatNameText(const HatInfo* hat, std::uint16_t hat_id);
// The kind label in the menu's language.
std::string GermanKindLabel(const std::string& label);

std::shared_ptr<const FigureUpgrades> UpgradesOf(const portal::BrightkinInfo& figure);
std::shared_ptr<const HatInfo> HatInfoOf(std::uint16_t hat_id);

// Forgets the figures' and other games' hats' textures (the shutdown's step).
void ClearFigureCardTextures();

}  // namespace brightkins
