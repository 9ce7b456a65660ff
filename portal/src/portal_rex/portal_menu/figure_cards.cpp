/*
 * Draws the menu's figure cards, badges, pills, popup frames, level block, hat line and upgrade
 * tiles into a draw list, and looks up the upgrades and hats behind them. Figure pictures become
 * textures when first drawn and stay in one static store until ClearFigureCardTextures; a figure
 * without a picture gets its element's glyph on a coloured panel. DrawLevelBlock and DrawHatLine
 * return the y below what they drew, so that blocks can be stacked. DrawUpgradeSlot also records
 * each tile in the dialog's detail_targets, so the order of its calls decides which tile is the
 * selected one.
 */
#include "portal_rex/portal_menu/figure_cards.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <unordered_map>
#include <utility>

#include "portal_rex/menu_look/menu_look.h"
#include "portal_rex/portal_menu/dialog.h"
#include "portal_rex/portal_menu/element_symbols.h"
#include "portal_rex/portal_menu/figure_list.h"
#include "portal_rex/portal_menu/figure_picture_cache.h"
#include "portal_rex/portal_menu/menu_state.h"
#include "portal_rex/portal_menu/services.h"
#include "portal_rex/providers/portal_menu_providers.h"
#include "rex/ui/imgui_compat.h"
#include "rex/ui/immediate_drawer.h"

namespace brightkins {
namespace {

using portal::BrightkinInfo;

// Colours are packed as 0xAABBGGRR: this gold is red 0xf4, green 0xc4, blue 0x54 at full alpha.
constexpr ImU32 kSelectedGold = 0xff54c4f4;
constexpr ImU32 kCoinFill = 0xff46cdfa;

// figures owns finished textures. other_game_hats holds loaded images instead, and a null entry
// there records that no file was found; the hats' textures themselves go to KeepTexture.
struct CardTextures {
  std::unordered_map<std::uint32_t, std::unique_ptr<rex::ui::ImmediateTexture>> figures;
  std::map<std::uint16_t, std::shared_ptr<const FigureImage>> other_game_hats;
};

CardTextures& Textures() {
  static CardTextures textures;
  return textures;
}

// Four bytes per pixel: a picture of 2 by 3 needs at least 24, and a null one simply fails.
// MakeTexture hands over a bare pointer with the sizes, so a picture has to pass here first.
bool Usable(const FigureImage* picture) {
  // 64-bit: a crafted picture size must not wrap the byte count.
  return picture != nullptr && picture->width >= 1 && picture->height >= 1 &&
         picture->pixels.size() >= static_cast<std::uint64_t>(picture->width) * picture->height * 4;
}

std::unique_ptr<rex::ui::ImmediateTexture> MakeTexture(const FigureImage& picture) {
  rex::ui::ImmediateDrawer* immediate = MenuState().immediate_drawer;
  if (immediate == nullptr) {
    return nullptr;
  }
  return immediate->CreateTexture(picture.width, picture.height,
                                  rex::ui::ImmediateTextureFilter::kLinear, false,
                                  picture.pixels.data());
}

rex::ui::ImmediateTexture* FigureTexture(const BrightkinInfo& figure) {
  const std::uint32_t key = FigureKey(figure.toy_id, figure.variant);
  auto& cache = Textures().figures;
  // The returned pointer stays good while the store grows, because the map owns the texture
  // through a unique_ptr and a rehash does not move the texture itself.
  if (const auto found = cache.find(key); found != cache.end()) {
    return found->second.get();
  }
  // The provider's image is preferred to the loaded picture. A failure from here on leaves no
  // entry in the store, so the next draw of this figure tries again.
  std::shared_ptr<const FigureImage> picture = ProvidedFigureImage(figure.toy_id, figure.variant);
  if (picture == nullptr) {
    picture = LoadFigurePicture(figure.toy_id, figure.variant);
  }
  if (!Usable(picture.get())) {
    return nullptr;
  }
  std::unique_ptr<rex::ui::ImmediateTexture> texture = MakeTexture(*picture);
  if (texture == nullptr) {
    return nullptr;
  }
  return cache.emplace(key, std::move(texture)).first->second.get();
}

// Gives 0 for no figure, which DrawElementShapes draws as the gem. A figure without an element of
// its own falls back on the trap element.
int PlaceholderElement(const BrightkinInfo* figure) {
  if (figure == nullptr) {
    return 0;
  }
  const int element = portal::ElementOf(*figure);
  return element != 0 ? element : portal::TrapElement(*figure);
}

rex::ui::ImmediateTexture* HatTexture(const HatInfo* hat, std::uint16_t hat_id) {
  // The hat's own picture wins; the numbered files of other games are a fallback, and they serve
  // hats without any HatInfo too.
  if (hat != nullptr) {
    if (rex::ui::ImmediateTexture* own = TextureByName(hat->picture_key)) {
      return own;
    }
  }
  if (MenuState().immediate_drawer == nullptr) {
    return nullptr;
  }
  const std::string name = "other-game-hat:" + std::to_string(hat_id);
  if (rex::ui::ImmediateTexture* cached = CachedTexture(name)) {
    return cached;
  }
  // Leaving before the entry is made means that a hat is not recorded as missing just because
  // there was no folder yet.
  const std::filesystem::path folder = FigurePicturesFolder();
  if (folder.empty()) {
    return nullptr;
  }
  // The entry is made before the search, so the files are looked for once per hat: a null result
  // stays in the map, and later frames stop at the check below instead of reading the disk.
  auto [entry, inserted] = Textures().other_game_hats.try_emplace(hat_id);
  if (inserted) {
    // Hats of other games: the later games first.
    static constexpr std::string_view kSeries[] = {"Wheelborn", "Dreamforge", "Cagewarden",
                                                   "Mixmorph",  "Tallhold",   "Dawnrise"};
    entry->second = LoadSiblingPicture(folder, kSeries, "hat-" + std::to_string(hat_id) + ".png");
  }
  if (!Usable(entry->second.get())) {
    return nullptr;
  }
  std::unique_ptr<rex::ui::ImmediateTexture> texture = MakeTexture(*entry->second);
  // KeepTexture takes over the texture under the same name that CachedTexture asks for above, so
  // the next frame returns early.
  return texture != nullptr ? KeepTexture(name, std::move(texture)) : nullptr;
}

// Crown and brim meet at 0.64 of the side without overlapping; both are half transparent, and an
// overlap would show as a brighter strip.
void DrawHatShape(ImDrawList* list, ImVec2 pos, float side) {
  const float c = pos.x + side / 2;
  constexpr ImU32 kHatShape = 0x6effffff;
  list->AddRectFilled(ImVec2(c - 0.18f * side, pos.y + 0.24f * side),
                      ImVec2(c + 0.18f * side, pos.y + 0.64f * side), kHatShape, 0.04f * side);
  list->AddRectFilled(ImVec2(c - 0.32f * side, pos.y + 0.64f * side),
                      ImVec2(c + 0.32f * side, pos.y + 0.74f * side), kHatShape, 0.05f * side);
}

void DrawArrowGlyph(ImDrawList* list, ImVec2 centre, float size, ImU32 colour) {
  const float g = 0.22f * size;
  list->AddTriangleFilled(ImVec2(centre.x, centre.y - 1.3f * g),
                          ImVec2(centre.x - 1.1f * g, centre.y),
                          ImVec2(centre.x + 1.1f * g, centre.y), colour);
  // The shaft starts one scaled pixel above the base of the arrowhead, so that no gap opens
  // between the two.
  list->AddRectFilled(ImVec2(centre.x - 0.45f * g, centre.y - Scaled(1)),
                      ImVec2(centre.x + 0.45f * g, centre.y + 1.2f * g), colour);
}

void DrawTickBadge(ImDrawList* list, ImVec2 max, float size) {
  const float r = 0.15f * size;
  // The centre lies 0.6 r inside the tile's corner, so the badge sticks out by 0.4 r: on a tile of
  // 60, r is 9 and it reaches 3.6 beyond.
  const ImVec2 c(max.x - 0.6f * r, max.y - 0.6f * r);
  list->AddCircleFilled(c, r, 0xff50aa3c);
  list->AddCircle(c, r, IM_COL32_WHITE, 0, Scaled(1.5f));
  const ImVec2 tick[] = {ImVec2(c.x - 0.5f * r, c.y), ImVec2(c.x - 0.1f * r, c.y + 0.42f * r),
                         ImVec2(c.x + 0.55f * r, c.y - 0.40f * r)};
  list->AddPolyline(tick, 3, IM_COL32_WHITE, 0, std::max(0.28f * r, 1.5f));
}

void DrawPrice(ImDrawList* list, ImVec2 tile_min, float size, std::uint32_t price) {
  const std::string text = std::to_string(price);
  const float font = Scaled(14);
  const float coin = Scaled(6);
  const float text_width = TextSize(BodyFont(), font, text).x;
  // Coin, gap and text are centred as one unit: a text 21 wide makes an unscaled 3 + 12 + 21 = 36,
  // which starts 12 into a tile of 60. The line lies below the tile, so the layout has to leave
  // room there.
  const float unit = Scaled(3) + 2 * coin + text_width;
  const float left = tile_min.x + (size - unit) / 2;
  const float top = tile_min.y + size + Scaled(2);
  DrawGoldIcon(list, ImVec2(left + coin, top + font / 2 + Scaled(1)), coin);
  DrawMenuText(list, BodyFont(), font, ImVec2(left + 2 * coin + Scaled(3), top), kCoinFill, text);
}

}  // namespace

void DrawFigurePicture(ImDrawList* list, ImVec2 min, ImVec2 max, const BrightkinInfo* figure,
                       float rounding) {
  // Without a drawer no texture can be made, so the store is not even asked and the placeholder is
  // drawn.
  rex::ui::ImmediateTexture* texture = figure != nullptr && MenuState().immediate_drawer != nullptr
                                           ? FigureTexture(*figure)
                                           : nullptr;
  if (texture != nullptr) {
    ImGuiCompat::AddImageRounded(list, texture, min, max, ImVec2(0, 0), ImVec2(1, 1),
                                 IM_COL32_WHITE, rounding);
    return;
  }
  // The placeholder is a dark panel in the element's colour with its glyph in the middle. The
  // glyph's size comes from the width, which suits the square pictures of the cards.
  const int element = PlaceholderElement(figure);
  list->AddRectFilled(min, max, ElementShade(element, 0.38f, 255), rounding);
  DrawElementShapes(list, ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2), 0.32f * (max.x - min.x),
                    element, ElementShade(element, 1.2f, 150, true), 0x6414080a, 0x3cffffff);
}

PictureRect DrawFigureCard(ImDrawList* list, ImVec2 min, ImVec2 max, int element, bool selected,
                           const BrightkinInfo* figure, const std::string& name,
                           const std::string& subtitle) {
  DrawCardFrame(list, min, max, element, selected);
  const float inset = Scaled(9);
  // The picture is a square taken from the card's width alone: an unscaled width of 200 leaves 200
  // - 18 = 182. The card's height has to allow for the texts below it.
  const float side = max.x - min.x - 2 * inset;
  const PictureRect picture{ImVec2(min.x + inset, min.y + inset),
                            ImVec2(min.x + inset + side, min.y + inset + side)};
  DrawFigurePicture(list, picture.min, picture.max, figure, Scaled(12));
  // Keeps long names inside the card; the last argument intersects with the clip already in force,
  // so a scrolled list still cuts the card. The pop below has to match it.
  list->PushClipRect(min, max, true);
  const float name_size = Scaled(19);
  const float wrap = max.x - min.x - Scaled(14);
  const ImVec2 name_extent = TextSize(BodyFont(), name_size, name, wrap);
  // A name narrower than the wrap width is centred, while one that fills it starts at the margin
  // of 7, half of the 14 taken off. On a card 200 wide, a name of 100 starts 50 from the left.
  const float name_left =
      name_extent.x < wrap ? (min.x + max.x - name_extent.x) / 2 : min.x + Scaled(7);
  DrawMenuText(list, BodyFont(), name_size, ImVec2(name_left, picture.max.y + Scaled(5)),
               IM_COL32_WHITE, name, wrap);
  if (!subtitle.empty()) {
    const float size = Scaled(15);
    const float width = TextSize(BodyFont(), size, subtitle).x;
    // The subtitle's place uses the measured height of the name, so it moves down when the name
    // wraps onto more lines.
    DrawMenuText(list, BodyFont(), size,
                 ImVec2((min.x + max.x - width) / 2, picture.max.y + Scaled(8) + name_extent.y),
                 kSelectedGold, subtitle);
  }
  list->PopClipRect();
  // The picture's rectangle goes back to the caller so that marks can be laid over it without
  // repeating the layout.
  return picture;
}

void DrawCardFrame(ImDrawList* list, ImVec2 min, ImVec2 max, int element, bool selected) {
  // The halo reaches beyond the card on all sides and goes first, because the gradient then covers
  // its middle and leaves just the rim.
  if (selected) {
    const float grow = Scaled(6);
    list->AddRectFilled(ImVec2(min.x - grow, min.y - grow), ImVec2(max.x + grow, max.y + grow),
                        0x5054c4f4, Scaled(18));
  }
  FillGradientRect(list, min, max, ElementShade(element, 0.62f, 255),
                   ElementShade(element, 0.3f, 255), Scaled(14), 0);
  if (selected) {
    list->AddRect(min, max, kSelectedGold, Scaled(14), 0, Scaled(4));
  } else {
    list->AddRect(min, max, 0x2effffff, Scaled(14), 0, Scaled(1.5f));
  }
}

void DrawTakenBadge(ImDrawList* list, ImVec2 min, ImVec2 max, std::uint32_t player) {
  // A dark veil over the whole rectangle dims what is already there, so this has to be called
  // after the picture is drawn.
  list->AddRectFilled(min, max, 0xa51a0a08, Scaled(12));
  char text[40];
  // Players count from 0 inside and from 1 on screen: player 0 reads "P1", or "SP1" in German.
  std::snprintf(text, sizeof(text), MenuText("Taken · P%u", "Belegt · SP%u"), player + 1);
  const float size = Scaled(19);
  const float width = TextSize(BodyFont(), size, text).x;
  const ImVec2 centre((min.x + max.x) / 2, (min.y + max.y) / 2);
  // The box is 30 high in scaled pixels and its corners have radius 15, so the ends are half
  // circles.
  const ImVec2 box_min(centre.x - width / 2 - Scaled(14), centre.y - Scaled(15));
  const ImVec2 box_max(centre.x + width / 2 + Scaled(14), centre.y + Scaled(15));
  list->AddRectFilled(box_min, box_max, PlayerColor(player), Scaled(15));
  list->AddRect(box_min, box_max, 0x8cffffff, Scaled(15), 0, Scaled(1.5f));
  DrawCentredText(list, BodyFont(), size, centre, IM_COL32_WHITE, text);
}

// Has to stay in step with DrawPill, which adds the same 14 to the text: rows of pills laid out
// with this width would otherwise overlap or drift apart.
float PillWidth(std::string_view text, float font_size) {
  return TextSize(BodyFont(), Scaled(font_size), text).x + Scaled(14);
}

void DrawPill(ImDrawList* list, ImVec2 pos, std::string_view text, ImU32 fill, ImU32 text_colour,
              float font_size) {
  const float size = Scaled(font_size);
  const ImVec2 extent = TextSize(BodyFont(), size, text);
  const ImVec2 max(pos.x + extent.x + Scaled(14), pos.y + extent.y + Scaled(4));
  list->AddRectFilled(pos, max, fill, Scaled(8));
  DrawMenuText(list, BodyFont(), size,
               ImVec2(pos.x + Scaled(7), CenteredTextTop((pos.y + max.y) / 2, size)), text_colour,
               text);
}

void DrawPopupFrame(ImDrawList* list, ImVec2 area_min, ImVec2 area_max, ImVec2 size,
                    ImVec2& panel_min, ImVec2& panel_max) {
  // The panel is centred and keeps its size even when the area is smaller, in which case it
  // reaches over on both sides equally. The corners go back to the caller through panel_min and
  // panel_max.
  const ImVec2 centre((area_min.x + area_max.x) / 2, (area_min.y + area_max.y) / 2);
  panel_min = ImVec2(centre.x - size.x / 2, centre.y - size.y / 2);
  panel_max = ImVec2(centre.x + size.x / 2, centre.y + size.y / 2);
  const float shadow = Scaled(12);
  list->AddRectFilled(ImVec2(panel_min.x - shadow, panel_min.y - shadow),
                      ImVec2(panel_max.x + shadow, panel_max.y + shadow), 0xa01e0a06, Scaled(18));
  list->AddRectFilled(panel_min, panel_max, 0xfa4c1e16, Scaled(20));
  list->AddRect(panel_min, panel_max, kSelectedGold, Scaled(20), 0, Scaled(3));
}

void DrawIconBadge(ImDrawList* list, ImVec2 centre, float radius, const std::string& image_name) {
  rex::ui::ImmediateTexture* picture = TextureByName(image_name);
  // Without a picture nothing is drawn at all, so no empty disc is left behind.
  if (picture == nullptr) {
    return;
  }
  list->AddCircleFilled(centre, radius, 0xd71e0c0a);
  list->AddCircle(centre, radius, 0xc854c4f4, 0, Scaled(1.5f));
  // The picture's half side is 0.82 of the radius, so the corners of its square lie 1.16 radii
  // out, beyond the disc.
  const float half = 0.82f * radius;
  ImGuiCompat::AddImage(list, picture, ImVec2(centre.x - half, centre.y - half),
                        ImVec2(centre.x + half, centre.y + half));
}

void DrawGoldIcon(ImDrawList* list, ImVec2 centre, float radius) {
  if (rex::ui::ImmediateTexture* picture = TextureByName("ui:gold")) {
    const float half = 1.2f * radius;
    ImGuiCompat::AddImage(list, picture, ImVec2(centre.x - half, centre.y - half),
                          ImVec2(centre.x + half, centre.y + half));
    return;
  }
  // The drawn coin stands in for a missing picture. Its rings are at least one pixel thick, so
  // they still show at the small size used for prices.
  list->AddCircleFilled(centre, radius, kCoinFill);
  list->AddCircle(centre, 0.72f * radius, 0xff1e8cc4, 0, std::max(0.18f * radius, 1.0f));
  list->AddCircle(centre, radius, 0xff0a5482, 0, std::max(0.14f * radius, 1.0f));
}

float XpProgress(const portal::FigureStats& stats) {
  // No span to the next level means a full bar; this covers the top level, where xp_next_level is
  // 0, and keeps the division below from dividing by zero.
  if (stats.xp_level_start >= stats.xp_next_level) {
    return 1;
  }
  // Subtracting as doubles lets xp below the level's start come out negative instead of wrapping
  // round; DrawLevelBlock then leaves the bar empty. With start 1000, next 2000 and xp 1250 the
  // result is 0.25.
  const double gained = static_cast<double>(stats.xp) - stats.xp_level_start;
  const double span = static_cast<double>(stats.xp_next_level) - stats.xp_level_start;
  return static_cast<float>(std::min(gained / span, 1.0));
}

std::string XpBarText(const portal::FigureStats& stats) {
  char text[64];
  const char* unit = MenuText("XP", "EP");
  // An xp_next_level of 0 marks the top level, the same case in which XpProgress reports a full
  // bar.
  if (stats.xp_next_level != 0) {
    std::snprintf(text, sizeof(text), "%u / %u %s", stats.xp, stats.xp_next_level, unit);
  } else {
    std::snprintf(text, sizeof(text), "%u %s · %s", stats.xp, unit, "MAX");
  }
  return text;
}

// k enlarges or shrinks texts, coin and bar together on top of the menu's scale, while outlines
// and the bar's inset keep their width.
float DrawLevelBlock(ImDrawList* list, ImVec2 pos, float width, const portal::FigureStats& stats,
                     float k) {
  char level[32];
  std::snprintf(level, sizeof(level), "Level %u", static_cast<unsigned>(stats.level));
  DrawOutlinedText(list, TitleFont(), Scaled(30) * k, pos, kSelectedGold, level, Scaled(1.5f));
  const std::string gold = std::to_string(stats.gold);
  const float gold_size = Scaled(22) * k;
  const float gold_width = TextSize(BodyFont(), gold_size, gold).x;
  const float coin = Scaled(11) * k;
  // Placed from the right: the amount ends 4 scaled pixels before the block's edge, and a longer
  // number pushes the coin to the left.
  const ImVec2 coin_centre(pos.x + width - gold_width - coin - Scaled(10), pos.y + Scaled(18) * k);
  DrawGoldIcon(list, coin_centre, coin);
  DrawMenuText(list, BodyFont(), gold_size,
               ImVec2(coin_centre.x + coin + Scaled(6), pos.y + Scaled(6) * k), IM_COL32_WHITE,
               gold);
  const ImVec2 bar_min(pos.x, pos.y + Scaled(42) * k);
  const float bar_height = Scaled(24) * k;
  const ImVec2 bar_max(pos.x + width, bar_min.y + bar_height);
  list->AddRectFilled(bar_min, bar_max, 0xd21c0a08, bar_height / 2);
  const float p = XpProgress(stats);
  if (p > 0) {
    const float inset = Scaled(3);
    const float inner_height = bar_height - 2 * inset;
    // The fill is at least as wide as it is high, so its round ends stay whole: at 1 percent of an
    // unscaled 294 it would be 2.9 wide, and 18 is used instead.
    const float inner_width = std::max(p * (width - 2 * inset), inner_height);
    FillGradientRect(list, ImVec2(bar_min.x + inset, bar_min.y + inset),
                     ImVec2(bar_min.x + inset + inner_width, bar_max.y - inset), 0xffffe496,
                     0xffe48428, inner_height / 2, 0);
  }
  list->AddRect(bar_min, bar_max, 0x5affffff, bar_height / 2, 0, Scaled(1.5f));
  const std::string bar_text = XpBarText(stats);
  const float text_size = Scaled(15) * k;
  const ImVec2 extent = TextSize(BodyFont(), text_size, bar_text);
  DrawOutlinedText(list, BodyFont(), text_size,
                   ImVec2((bar_min.x + bar_max.x - extent.x) / 2,
                          CenteredTextTop((bar_min.y + bar_max.y) / 2, text_size)),
                   IM_COL32_WHITE, bar_text, Scaled(1));
  // With k = 1 this lies 42 + 24 + 12 = 78 scaled pixels below pos.
  return bar_max.y + Scaled(12) * k;
}

std::string HatBonusText(const HatBonus& bonus) {
  // A label too long for the buffer is cut off by snprintf. The sign is printed for gains too: 5
  // reads "+5" and -2.5 reads "-2.5". Infinity and NaN fail the test below and so do not reach the
  // conversion to int.
  char text[128];
  // The game's data may hold any float; only whole values within int print as such.
  if (bonus.value == std::trunc(bonus.value) && std::abs(bonus.value) < 1e9f) {
    std::snprintf(text, sizeof(text), "%+d %s", static_cast<int>(bonus.value), bonus.label.c_str());
  } else {
    std::snprintf(text, sizeof(text), "%+.1f %s", static_cast<double>(bonus.value),
                  bonus.label.c_str());
  }
  return text;
}

// Falls back on the number both for a hat without data and for one whose name is empty.
std::string HatNameText(const HatInfo* hat, std::uint16_t hat_id) {
  if (hat != nullptr && !hat->name.empty()) {
    return hat->name;
  }
  char text[32];
  std::snprintf(text, sizeof(text), MenuText("hat no. %u", "Hut Nr. %u"),
                static_cast<unsigned>(hat_id));
  return text;
}

float DrawHatLine(ImDrawList* list, ImVec2 pos, float width, std::uint16_t hat_id, bool compact) {
  const float side = Scaled(compact ? 52 : 70);
  const float name_size = Scaled(compact ? 19 : 22);
  const float bonus_size = Scaled(compact ? 15 : 17);
  const float bonus_step = Scaled(compact ? 20 : 24);
  // Holding the shared pointer to the end of the function keeps the bonuses alive while the loop
  // walks them.
  const std::shared_ptr<const HatInfo> hat = HatInfoOf(hat_id);
  list->AddRectFilled(pos, ImVec2(pos.x + side, pos.y + side), 0x1affffff, Scaled(10));
  if (rex::ui::ImmediateTexture* texture = HatTexture(hat.get(), hat_id)) {
    const float inset = Scaled(3);
    ImGuiCompat::AddImageRounded(list, texture, ImVec2(pos.x + inset, pos.y + inset),
                                 ImVec2(pos.x + side - inset, pos.y + side - inset), ImVec2(0, 0),
                                 ImVec2(1, 1), IM_COL32_WHITE, Scaled(8));
  } else {
    DrawHatShape(list, pos, side);
  }
  const float text_left = pos.x + side + Scaled(12);
  const float text_wrap = width - side - Scaled(12);
  DrawMenuText(list, BodyFont(), name_size, ImVec2(text_left, pos.y + Scaled(2)), IM_COL32_WHITE,
               HatNameText(hat.get(), hat_id), text_wrap);
  float y = pos.y + Scaled(compact ? 26 : 32);
  if (hat != nullptr) {
    for (const HatBonus& bonus : hat->bonuses) {
      float x = text_left;
      if (rex::ui::ImmediateTexture* icon = TextureByName(bonus.stat_key)) {
        ImGuiCompat::AddImage(list, icon, ImVec2(x, y), ImVec2(x + Scaled(20), y + Scaled(20)));
        // The text moves over just when there is an icon, and the wrap width below shrinks by the
        // same amount, so the right edge is the same for both kinds of line.
        x += Scaled(24);
      }
      DrawMenuText(list, BodyFont(), bonus_size, ImVec2(x, y + Scaled(1)), 0xff96e696,
                   HatBonusText(bonus), pos.x + width - x);
      y += bonus_step;
    }
  }
  // The taller of picture and bonus list decides. In the large form one bonus ends at 56, so the
  // picture's 70 counts and the result is pos.y + 80; three end at 104 and give 114.
  return std::max(pos.y + side, y) + Scaled(10);
}

void DrawUpgradeTile(ImDrawList* list, ImVec2 min, float z, const UpgradeInfo& upgrade, bool owned,
                     bool selected) {
  const ImVec2 max(min.x + z, min.y + z);
  if (selected) {
    const float grow = Scaled(5);
    list->AddRectFilled(ImVec2(min.x - grow, min.y - grow), ImVec2(max.x + grow, max.y + grow),
                        0x5a54c4f4, Scaled(14));
  }
  list->AddRectFilled(min, max, owned ? 0xeb803824 : 0xe6241210, Scaled(10));
  // Three cases: a picture that is found, a picture that is named but not found, shown as a
  // question mark, and an upgrade without a picture name, which gets the arrow.
  if (rex::ui::ImmediateTexture* icon = TextureByName(upgrade.picture)) {
    const float inset = 0.06f * z;
    ImGuiCompat::AddImageRounded(list, icon, ImVec2(min.x + inset, min.y + inset),
                                 ImVec2(max.x - inset, max.y - inset), ImVec2(0, 0), ImVec2(1, 1),
                                 owned ? IM_COL32_WHITE : 0x78aa9696, Scaled(8));
  } else if (!upgrade.picture.empty()) {
    DrawCentredText(list, TitleFont(), 0.45f * z, ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2),
                    0x5affffff, "?");
  } else {
    DrawArrowGlyph(list, ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2), z,
                   owned ? kSelectedGold : 0x96be9c96);
  }
  if (selected) {
    list->AddRect(min, max, kSelectedGold, Scaled(10), 0, Scaled(3));
  } else {
    list->AddRect(min, max, owned ? 0xc8ffcd82 : 0x28ffffff, Scaled(10), 0, Scaled(1.5f));
  }
  // A negative flag bit counts as owned for every figure, see UpgradeOwned, so a tick would say
  // nothing there.
  if (owned && upgrade.flag_bit >= 0) {
    DrawTickBadge(list, max, z);
  }
}

bool UpgradeOwned(const portal::FigureStats* stats, std::uint32_t group_kind, int path_column,
                  const UpgradeInfo& upgrade) {
  // Without a flag bit there is nothing to look up, so the upgrade counts as owned; this comes
  // before the check for stats and holds without any.
  if (upgrade.flag_bit < 0) {
    return true;
  }
  if (stats == nullptr) {
    return false;
  }
  // Bits outside 0 to 15 count as not set, which also covers an upgrade whose other_path_flag_bit
  // is negative. With flags 0b1010, bit 3 is owned and bit 2 is not.
  const auto bit_set = [stats](std::int32_t bit) {
    return bit >= 0 && bit < 16 && (stats->upgrade_flags >> bit & 1) != 0;
  };
  if (group_kind != kUpgradeKindPath) {
    return bit_set(upgrade.flag_bit);
  }
  const int path = portal::UpgradePath(*stats);
  // Paths count from 1 and columns from 0. On path 2, column 1 is the chosen one and uses
  // flag_bit, while column 0 uses other_path_flag_bit. With path 0 no path is chosen, and neither
  // column counts as owned.
  const std::int32_t bit = path == path_column + 1 ? upgrade.flag_bit : upgrade.other_path_flag_bit;
  return path != 0 && bit_set(bit);
}

void DrawUpgradeSlot(PortalMenuDialog& dialog, const portal::FigureStats* stats, ImDrawList* list,
                     float size, std::uint32_t group_kind, int path_column,
                     const UpgradeInfo& upgrade, ImVec2 pos) {
  const bool owned = UpgradeOwned(stats, group_kind, path_column, upgrade);
  // The number of targets recorded so far is this tile's own index, so the comparison has to come
  // before the push_back below, and the list has to be empty before the first tile of a frame.
  const bool selected = dialog.detail_targets.size() == dialog.detail_choice;
  DrawUpgradeTile(list, pos, size, upgrade, owned, selected);
  // The price goes below the tile, and just for an upgrade that is still to be had and costs
  // something.
  if (!owned && upgrade.cost != 0) {
    DrawPrice(list, pos, size, static_cast<std::uint32_t>(upgrade.cost));
  }
  // The entry stores the address of the upgrade, not a copy, so the FigureUpgrades it belongs to
  // has to outlive the use of detail_targets.
  dialog.detail_targets.push_back({&upgrade, owned, pos.x, pos.y, pos.x + size, pos.y + size});
}

std::string GermanKindLabel(const std::string& label) {
  if (!MenuState().german) {
    return label;
  }
  // The rest after the seven characters is kept as it is: "Series 3" becomes "Serie 3".
  if (label.size() >= 7 && label.starts_with("Series ")) {
    return "Serie " + label.substr(7);
  }
  static const std::pair<std::string_view, std::string_view> kLabels[] = {
      {"Chase", "Chase-Variante"},
      {"Tallhold", "Turmhold"},
      {"Sidekick", "Mini-Brightkin"},
      {"Variant", "Variante"},
      {"Mini", "Mini-Brightkin"},
      {"Trap", "Falle"},
      {"Vehicle", "Fahrzeug"},
      {"Vehicle Variant", "Fahrzeug-Variante"},
      {"Paragor Variant", "Paragor-Variante"},
      {"Villain Paragor", "Schurken-Paragor"},
      {"Villain Variant", "Schurken-Variante"},
      {"Shapestone", "Formfels"},
      {"Unreleased", "Unveröffentlicht"},
  };
  // Whole labels are compared, so "Vehicle Variant" is not caught by "Vehicle" and the order of
  // the table does not matter. A label not in it comes back unchanged.
  for (const auto& [english, german] : kLabels) {
    if (label == english) {
      return std::string(german);
    }
  }
  return label;
}

std::shared_ptr<const FigureUpgrades> UpgradesOf(const BrightkinInfo& figure) {
  return ProvidedUpgrades(figure.toy_id, figure.variant);
}

std::shared_ptr<const HatInfo> HatInfoOf(std::uint16_t hat_id) {
  return ProvidedHat(hat_id);
}

// Pointers handed out by FigureTexture end here, so this must not run between drawing a card and
// rendering that frame. Forgetting the hat images also lets files that were missing be looked for
// again; hat textures given to KeepTexture are not touched.
void ClearFigureCardTextures() {
  Textures().figures.clear();
  Textures().other_game_hats.clear();
}

}  // namespace brightkins
