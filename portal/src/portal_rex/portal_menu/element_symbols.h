#pragma once

// The marks of the ten elements and the portal under a figure, all drawn from
// draw-list shapes so that they need no picture files: the round element
// emblem (the game's element picture when the app offers one), the eleven
// glyphs, the category chips' texts and widths, and the animated portal
// pedestal. UI thread, inside a dialog's draw; sizes come already scaled.

#include <cstddef>
#include <cstdint>
#include <string>

#include "imgui.h"

namespace brightkins {

class PortalMenuDialog;
struct MenuTab;

// The element's picture name ("element:fire", ...); empty outside 1 to 10.
std::string ElementPictureKey(int element);
// The element's name in the menu's language; "-" for one without a name.
std::string MenuElementName(int element);

void DrawElementEmblem(ImDrawList* list, ImVec2 centre, float radius, int element,
                       std::uint32_t alpha);
// The glyph in colour, with a drop shadow and an outline when shadowed.
void DrawElementGlyph(ImDrawList* list, ImVec2 centre, float size, int element, ImU32 colour,
                      bool shadowed);
// The glyph's raw shapes in fill, dark and light; nothing outside 0 to 10.
void DrawElementShapes(ImDrawList* list, ImVec2 centre, float size, int element, ImU32 fill,
                       ImU32 dark, ImU32 light);

std::string CategoryLabel(const MenuTab& tab, const PortalMenuDialog& dialog, std::size_t category);
float CategoryChipWidth(const MenuTab& tab, const PortalMenuDialog& dialog, std::size_t category,
                        bool with_label);

// Draws the pedestal tinted by tint's colour; returns the y of its lower edge
// (centre.y + 0.27 * size).
float DrawPortalPedestal(ImDrawList* list, ImVec2 centre, float size, ImU32 tint);

}  // namespace brightkins
