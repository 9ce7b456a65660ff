/*
 * Builds the Graphics page of the settings menu as a list of rows with English and German texts,
 * most of them tied to a flag by its name. The preset row on top has no flag of its own:
 * CurrentPreset turns the values of two flags into a preset name, and PresetValues turns a name
 * into values for the same two flags. Both functions must therefore list the same pairs, or a
 * preset just taken would not be recognised when the flags are read back. The rows stand in the
 * page in the order they are pushed.
 */
#include "graphics_page.h"

#include <string>

#include "portal_rex/settings/settings_schema.h"
#include "rex/cvar.h"
#include "setting_rows.h"

namespace dawnrecomp {
namespace {

using brightkins::PresetPairs;
using brightkins::Setting;

// The GPU and presenter flags are defined in the executable's entry object
// (rexruntime_main), which no library links: they are read by name.
std::string CurrentPreset() {
  // Both values are compared as text, so the literals below must be spelled the way the flags read
  // back.
  const std::string scale = rex::cvar::GetFlagByName("resolution_scale");
  const std::string effect = rex::cvar::GetFlagByName("present_effect");
  if (scale == "1" && effect == "fsr") {
    return "performance";
  }
  if (scale == "2" && effect == "cas") {
    return "quality";
  }
  if (scale == "3" && effect == "cas") {
    return "best";
  }
  // Every other pair fits no preset, for example scale 2 with "fsr", or scale 4 with anything, as
  // the separate rows of the page allow.
  return "";
}

// The inverse of CurrentPreset: "best" gives 3 and "cas", which CurrentPreset reads back as
// "best".
PresetPairs PresetValues(const std::string& preset) {
  if (preset == "best") {
    return {{"resolution_scale", "3"}, {"present_effect", "cas"}};
  }
  if (preset == "performance") {
    return {{"resolution_scale", "1"}, {"present_effect", "fsr"}};
  }
  // "quality" has no test of its own, so an unknown name ends here too and gets scale 2 with
  // "cas".
  return {{"resolution_scale", "2"}, {"present_effect", "cas"}};
}

}  // namespace

// Filled in by hand and not through FlagRow, because the row stands for two flags and FlagRow
// takes a single flag name.
Setting PresetSetting() {
  Setting row;
  row.en = "Preset";
  row.de = "Voreinstellung";
  row.help_en =
      "Sets the internal resolution and sharpening together.\nPerformance: the game's own 720p "
      "picture, upscaled with FSR. For weaker PCs.\nQuality (recommended): twice the resolution, "
      "sharpened. Sharp on a 1440p screen.\nBest: three times the resolution, for 4K screens. "
      "Needs a strong graphics card.\n\nEach step up roughly halves the frame rate.";
  row.help_de =
      "Stellt Auflösung und Schärfe zusammen ein.\nLeistung: das 720p-Bild des Spiels, mit FSR "
      "hochgerechnet. Für schwächere PCs.\nQualität (empfohlen): doppelte Auflösung, "
      "nachgeschärft. Scharf auf einem 1440p-Bildschirm.\nBeste: dreifache Auflösung, für "
      "4K-Bildschirme. Braucht eine starke Grafikkarte.\n\nJede Stufe höher halbiert ungefähr die "
      "Bildrate.";
  // The first text of each option is the key that CurrentPreset returns and PresetValues receives.
  // Rename it in all three places or the row loses its link to the flags.
  row.options = {{"performance", "Performance", "Leistung"},
                 {"quality", "Quality", "Qualität"},
                 {"best", "Best", "Beste"}};
  row.restart = true;
  // The function itself is stored, not its result, so the preset can be worked out again after one
  // of the two flags has changed.
  row.current = CurrentPreset;
  row.preset = PresetValues;
  return row;
}

brightkins::SettingsPage GraphicsPage() {
  brightkins::SettingsPage page{"Graphics", "Grafik", {}};
  // A reference to the page's own list; with a copy the returned page would stay empty.
  auto& rows = page.settings;
  rows.push_back(PresetSetting());
  // The labels follow from the game's 1280x720: times 2 is 2560x1440, times 3 is 3840x2160. The
  // values 1 to 3 are the ones the presets use; 4 can only be chosen here and matches no preset.
  rows.push_back(FlagRow(
      "resolution_scale", "Internal resolution", "Interne Auflösung",
      "How finely the game draws its 3D scenes, as a multiple of its own 1280x720.\n2x: right for "
      "a 1440p screen.\n3x: right for a 4K screen.\n\nHigher is sharper but costs a lot: each "
      "step roughly halves the frame rate.",
      "Wie fein das Spiel seine 3D-Szenen zeichnet, als Vielfaches seiner eigenen 1280x720.\n2x: "
      "passt zu einem 1440p-Bildschirm.\n3x: passt zu einem 4K-Bildschirm.\n\nHöher ist schärfer, "
      "kostet aber viel: Jede Stufe halbiert ungefähr die Bildrate.",
      {{"1", "1x (720p)", "1x (720p)"},
       {"2", "2x (1440p)", "2x (1440p)"},
       {"3", "3x (4K)", "3x (4K)"},
       {"4", "4x", "4x"}}));
  // "1280x720" is in the form ParseSceneSize reads, and the scene drawn for it is 1264x704, which
  // is why label and help text name different sizes. Against the game's 1120 columns that is about
  // 13 % more, at the same height. The restart mark is needed because ConfiguredSize keeps the
  // value of its first call until the process ends.
  rows.push_back(FlagRow(
      "scene_size", "Native 3D picture (experimental)", "Natives 3D-Bild (experimentell)",
      "Draws the 3D scene at the screen's size instead of a smaller one.\nOff: as on the Xbox "
      "360, the scene at 1120x704 stretched to 720p, a bit soft.\nNative: the scene at 1264x704, "
      "just under the 1280x720 screen. Sharper at every internal resolution.\n\nCosts some frame "
      "rate. Needs D3D12.",
      "Zeichnet die 3D-Szene in Bildschirmgröße statt kleiner.\nAus: wie auf der Xbox 360, die "
      "Szene in 1120x704 auf 720p gestreckt, etwas weich.\nNativ: die Szene in 1264x704, knapp "
      "unter den 1280x720 des Bildschirms. Schärfer bei jeder internen Auflösung.\n\nKostet etwas "
      "Bildrate. Braucht D3D12.",
      {{"", "Off (1120x704)", "Aus (1120x704)"}, {"1280x720", "Native (720p)", "Nativ (720p)"}},
      kRestart));
  // "cas" and "fsr" are also the texts CurrentPreset and PresetValues use, so a change to them has
  // to be made there as well. "bilinear" belongs to no preset; choosing it leaves the preset row
  // without a match.
  rows.push_back(FlagRow(
      "present_effect", "Sharpening", "Schärfe",
      "How the finished picture is scaled to your window.\nSoft: plain scaling, no "
      "sharpening.\nSharpened (CAS): best when the internal resolution fits your screen.\nFSR 1: "
      "enlarges a smaller picture and sharpens it, good with 1x.\n\nCosts almost nothing.",
      "Wie das fertige Bild auf dein Fenster skaliert wird.\nWeich: einfaches Skalieren ohne "
      "Schärfen.\nGeschärft (CAS): am besten, wenn die interne Auflösung zum Bildschirm "
      "passt.\nFSR 1: vergrößert ein kleineres Bild und schärft es nach, gut bei 1x.\n\nKostet "
      "fast nichts.",
      {{"bilinear", "Soft", "Weich"},
       {"cas", "Sharpened (CAS)", "Geschärft (CAS)"},
       {"fsr", "FSR 1 upscaling", "FSR 1 (hochskaliert)"}}));
  rows.push_back(FlagRow(
      "present_cas_additional_sharpness", "Sharpening strength", "Schärfe-Stärke",
      "How strongly Sharpened (CAS) sharpens.\nNormal: gentle.\nMore: brings out texture detail "
      "and edges.\nMaximum: can look grainy.",
      "Wie stark „Geschärft (CAS)“ schärft.\nNormal: sanft.\nMehr: holt Details und Kanten "
      "heraus.\nMaximal: kann körnig wirken.",
      {{"0", "Normal", "Normal"}, {"0.5", "More", "Mehr"}, {"1", "Maximum", "Maximal"}}, kRestart));
  // The empty braces make this an on/off row; they are written out because the restart mark comes
  // after the options in FlagRow's parameters. The banding comes from the step count: 10 bits have
  // 1024 levels and 8 bits have 256, so four levels of the game fall on one of the window.
  rows.push_back(FlagRow(
      "present_dither", "Smooth gradients (dithering)", "Farbverläufe glätten (Dithering)",
      "Hides colour bands in skies and fog.\nOn: noise too fine to see smooths them out.\nOff: "
      "skies and fog can fall into visible bands.\n\nThe game draws in 10 bits per colour, the "
      "window shows 8.",
      "Verdeckt Farbstreifen in Himmel und Nebel.\nAn: unsichtbar feines Rauschen glättet "
      "sie.\nAus: Himmel und Nebel können in sichtbare Streifen zerfallen.\n\nDas Spiel rechnet "
      "mit 10 Bit pro Farbe, das Fenster zeigt 8.",
      {}, kRestart));
  // The flag does not hold the factor itself: 3, 4 and 5 stand for 4x, 8x and 16x, each step
  // doubling it. Writing "16" for 16x would break that numbering.
  rows.push_back(FlagRow(
      "anisotropic_override", "Texture filtering", "Texturfilter",
      "Keeps floors and walls sharp when you look at them at a shallow angle.\nOff: they blur in "
      "the distance.\n16x (recommended): sharp into the distance.\n\nCosts about 1 % of the frame "
      "rate.",
      "Hält Böden und Wände scharf, wenn man flach darauf schaut.\nAus: Sie verschwimmen in der "
      "Ferne.\n16x (empfohlen): scharf bis in die Ferne.\n\nKostet etwa 1 % Bildrate.",
      {{"0", "Off", "Aus"}, {"3", "4x", "4x"}, {"4", "8x", "8x"}, {"5", "16x", "16x"}}));
  // This row comes complete from the settings library, so its texts are not found in this page.
  rows.push_back(brightkins::HdTexturesSetting());
  rows.push_back(
      FlagRow("swap_post_effect", "Extra edge smoothing", "Zusätzliche Kantenglättung",
              "A second edge smoothing over the whole picture, on top of the game's own.\nOff "
              "(recommended).\nFXAA, FXAA strong: smoother edges, but for now also a darker, paler "
              "picture (a known bug).",
              "Eine zweite Kantenglättung über das ganze Bild, zusätzlich zu der des Spiels.\nAus "
              "(empfohlen).\nFXAA, FXAA stark: glattere Kanten, aber zurzeit auch ein dunkleres, "
              "blasseres Bild (bekannter Fehler).",
              {{"none", "Off", "Aus"},
               {"fxaa", "FXAA", "FXAA"},
               {"fxaa_extreme", "FXAA strong", "FXAA stark"}}));
  // One number serves as switch and strength: 0 is off, and the others rise in steps of 0.5 up to
  // 1.5. No second flag is needed to turn the glow on.
  rows.push_back(FlagRow(
      "bloom_strength", "Glow (bloom)", "Leuchten (Bloom)",
      "A soft glow around bright areas and lights.\nOff: the original look (Dawnrise has the "
      "effect but leaves it off).\nWeak to Strong: the game's own glow switched on, a look it was "
      "never tuned for.\n\nCosts nothing.",
      "Ein weicher Schein um helle Stellen und Lichter.\nAus: der Original-Look (Dawnrise hat den "
      "Effekt, lässt ihn aber aus).\nSchwach bis Stark: der Schein des Spiels eingeschaltet, ein "
      "Look, auf den es nie abgestimmt wurde.\n\nKostet nichts.",
      {{"0", "Off (as in the game)", "Aus (wie im Spiel)"},
       {"0.5", "Weak", "Schwach"},
       {"1", "Medium", "Mittel"},
       {"1.5", "Strong", "Stark"}}));
  rows.push_back(FlagRow("fullscreen", "Fullscreen", "Vollbild",
                         "Starts the game in fullscreen or in a window.",
                         "Startet das Spiel im Vollbild oder im Fenster.", {}, kRestart));
  // These sizes are read by ParseResolution, so a new one needs the same form of width, "x" and
  // height. The ratio decides whether the ultrawide view applies: 3440x1440 is about 2.39 and
  // 5120x1440 about 3.56, both above the threshold of about 1.796, while 2560x1440 is about 1.78
  // and stays below it.
  rows.push_back(FlagRow(
      "resolution", "Window size", "Fenstergröße",
      "The window's size outside fullscreen, and the picture size the game works with.\nWider "
      "than 16:9 (ultrawide): shows more to the sides.",
      "Die Größe des Fensters außerhalb des Vollbilds, zugleich die Bildgröße, mit der das Spiel "
      "arbeitet.\nBreiter als 16:9 (Ultrawide): zeigt an den Seiten mehr.",
      {{"", "Automatic", "Automatisch"},
       {"1280x720", "1280x720", "1280x720"},
       {"1920x1080", "1920x1080", "1920x1080"},
       {"2560x1080", "2560x1080 (21:9)", "2560x1080 (21:9)"},
       {"2560x1440", "2560x1440", "2560x1440"},
       {"3440x1440", "3440x1440 (21:9)", "3440x1440 (21:9)"},
       {"3840x1600", "3840x1600 (24:10)", "3840x1600 (24:10)"},
       {"3840x2160", "3840x2160", "3840x2160"},
       {"5120x1440", "5120x1440 (32:9)", "5120x1440 (32:9)"}}));
  // Works only together with ultrawide_fov, which has no row on this page: UltrawideAspectHook
  // leaves early without it and never gets to the HUD. The hook reads this flag again at each
  // widening, so the row can do without a restart mark.
  rows.push_back(FlagRow(
      "ultrawide_hud", "HUD on ultrawide (experimental)", "HUD bei Ultrawide (experimentell)",
      "For windows wider than 16:9 (ultrawide).\nOn: the HUD, the dialogue box and the menus in "
      "their own proportions instead of stretched.\nOff: stretched to the window's width.\n\nWith "
      "it on, two notices the game keeps off-screen show at the left edge, and the pause menu's "
      "dimming leaves the sides light.",
      "Für Fenster breiter als 16:9 (Ultrawide).\nAn: HUD, Dialogfenster und Menüs in ihren "
      "eigenen Proportionen statt gestreckt.\nAus: auf die Fensterbreite gestreckt.\n\nMit An "
      "erscheinen zwei Hinweise, die das Spiel außerhalb des Bildes hält, am linken Rand, und die "
      "Abdunklung im Pausenmenü lässt die Seiten hell."));
  return page;
}

}  // namespace dawnrecomp
