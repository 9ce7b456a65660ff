// The villains a trap figure can hold, ordered by villain id. Each names the trap
// toy id that holds it; six villains also have a variant form, listed right after
// the villain itself.

#include "portal/trap_contents.h"

namespace brightkins::portal {
namespace {

constexpr TrapVillain kVillains[] = {
    {1, "Wortgrubber", 217, 0},
    {2, "Baron Rustcog", 214, 0},
    {3, "Widow Wailmoor", 213, 0},
    {4, "Scorchbeard", 215, 0},
    {5, "Nightgrizzle", 218, 0},
    {6, "Dazzlejack", 219, 0},
    {7, "Grumblestone", 216, 0},
    {8, "Squallbeak", 212, 0},
    {9, "Bilgebelch", 211, 0},
    {10, "Sovereign Umbrax", 220, 0},
    {11, "Nettlenag", 217, 0},
    {12, "Puffgrouch", 212, 0},
    {13, "Toadstool Tyrant", 217, 0},
    {13, "Bloated Toadstool Tyrant", 217, 1},
    {14, "Captain Brackwater", 211, 0},
    {15, "Marrowmonger", 213, 0},
    {16, "Eelgrin", 211, 0},
    {16, "Electric Eelgrin", 211, 1},
    {17, "Conjurax", 210, 0},
    {18, "Gravegnaw", 213, 0},
    {19, "Pufferspite", 211, 0},
    {20, "Thornwretch", 217, 0},
    {21, "Gadgetgrudge", 214, 0},
    {21, "Overclocked Gadgetgrudge", 214, 1},
    {22, "Slagfist", 216, 0},
    {23, "Mulchmaw", 217, 0},
    {23, "Rotten Mulchmaw", 217, 1},
    {24, "Riddlemask", 210, 0},
    {25, "Glintgoblin", 219, 0},
    {25, "Blinding Glintgoblin", 219, 1},
    {26, "Spudsnarl", 217, 0},
    {27, "Murkwidow", 218, 0},
    {28, "Ironjaw Ratchet", 214, 0},
    {29, "Cryptcrawler", 213, 0},
    {30, "Sparkgremlin", 214, 0},
    {31, "Turretta", 214, 0},
    {32, "Dustdevil Duke", 216, 0},
    {32, "Sandblasted Dustdevil Duke", 216, 1},
    {33, "Gustgoblin", 212, 0},
    {34, "Magmongrel", 215, 0},
    {35, "Snaggletide", 211, 0},
    {36, "Charbrute", 215, 0},
    {37, "Hailhag", 212, 0},
    {38, "Sunsnatcher", 219, 0},
    {39, "Voidwhisper", 218, 0},
    {40, "Mirrormage", 210, 0},
    {41, "Sizzlefiend", 215, 0},
    {42, "Gleamgrabber", 219, 0},
    {43, "Pebblepest", 216, 0},
    {44, "Squidgrift", 211, 0},
    {45, "Warlord Widgetron", 214, 0},
    {46, "Shadowsnatch", 218, 0},
};

}  // namespace

std::span<const TrapVillain> TrapVillains() {
  return kVillains;
}

}  // namespace brightkins::portal
