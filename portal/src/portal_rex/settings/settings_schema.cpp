/*
 * Describes the settings pages as one JSON document for a launcher, and gives values to graphics
 * flags that were left at their defaults. When a schema is requested, the graphics preparation and
 * defaults run first, because the rows report the flags' current values. SettingsSchemaJson then
 * turns the pages into rows, AppendJson prints them, and the process ends with an exit code that
 * tells whether the file was written. A row needs either a preset function or a flag known to the
 * flag system; others are left out.
 */
#include "portal_rex/settings/settings_schema.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "portal/brightkin_catalog.h"
#include "portal/data_folder.h"
#include "portal/file_replace.h"
#include "portal/path_names.h"
#include "rex/cvar.h"
#include "rex/logging.h"

REX_DEFINE_FLAG(std::string, settings_schema, "", "Launcher",
                "Write the settings menu's pages to this file (JSON) and quit; for the Lanternhall "
                "launcher");
REX_DEFINE_FLAG(bool, hd_textures, true, "Graphics",
                "Use the HD texture pack in Documents\\Brightkins\\Textures\\<game> when there is "
                "one (false: the game's own textures); read at start");

namespace brightkins {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Signed and unsigned integers of both widths share one word. Strings leave the switch and take
// the last return.
const char* TypeWord(rex::cvar::FlagType type) {
  switch (type) {
    case rex::cvar::FlagType::kBool:
      return "bool";
    case rex::cvar::FlagType::kInt32:
    case rex::cvar::FlagType::kUInt32:
    case rex::cvar::FlagType::kInt64:
    case rex::cvar::FlagType::kUInt64:
      return "int";
    case rex::cvar::FlagType::kDouble:
      return "float";
    case rex::cvar::FlagType::kString:
      break;
  }
  return "string";
}

Json OptionsJson(const std::vector<SettingOption>& options) {
  Json array = Json::array();
  for (const SettingOption& option : options) {
    // Pairs that each begin with a string become a JSON object here, not an array of arrays.
    array.push_back({{"value", option.value}, {"en", option.en}, {"de", option.de}});
  }
  return array;
}

void AddTexts(Json& row, const Setting& setting) {
  row["en"] = setting.en;
  row["de"] = setting.de;
  row["help_en"] = setting.help_en;
  row["help_de"] = setting.help_de;
}

Json PresetJson(const Setting& setting) {
  Json row = {{"preset", true}};
  AddTexts(row, setting);
  row["options"] = OptionsJson(setting.options);
  Json presets = Json::object();
  for (const SettingOption& option : setting.options) {
    Json pairs = Json::array();
    // The preset function is asked once per option, and its pairs are only listed; no flag is set
    // here.
    for (const auto& [name, value] : setting.preset(option.value)) {
      const std::optional<rex::cvar::FlagEntry> flag = rex::cvar::GetFlagInfo(name);
      // Four plain strings become an array: flag name, value, category, type. A name without a
      // flag gets an empty category and the type "string".
      pairs.push_back(
          {name, value, flag ? flag->category : "", flag ? TypeWord(flag->type) : "string"});
    }
    // Keyed by the option's value, so options of one preset need different values; a later equal
    // one would replace the earlier entry.
    presets[option.value] = std::move(pairs);
  }
  row["presets"] = std::move(presets);
  row["current"] = setting.current ? setting.current() : "";
  row["restart"] = setting.restart;
  return row;
}

// Presets come first, since they name no flag and would drop out at the check below. Information
// and action rows do drop out there, as does a row whose flag is not registered.
std::optional<Json> SettingJson(const Setting& setting) {
  if (setting.preset) {
    return PresetJson(setting);
  }
  const std::optional<rex::cvar::FlagEntry> flag =
      setting.cvar.empty() ? std::nullopt : rex::cvar::GetFlagInfo(setting.cvar);
  if (!flag) {
    return std::nullopt;
  }
  Json row = {{"cvar", setting.cvar}};
  AddTexts(row, setting);
  row["type"] = TypeWord(flag->type);
  row["category"] = flag->category;
  row["default"] = flag->default_value;
  row["value"] = rex::cvar::GetFlagByName(setting.cvar);
  // True if either the row or the flag asks for it; a row can add the mark but not take it away
  // from a flag that is not immediate.
  row["restart"] = setting.restart || flag->lifecycle != rex::cvar::Lifecycle::kImmediate;
  row["buttons"] = setting.buttons;
  row["enabled_by"] = setting.enabled_by;
  row["options"] = OptionsJson(setting.options);
  return row;
}

// The text with each invalid UTF-8 sequence as U+FFFD, so the launcher can
// read every document.
std::string ValidUtf8(const std::string& text) {
  // dump with the replace handler swaps the invalid bytes, where its default would throw; parse
  // then takes the added quotes and escapes off again.
  return Json::parse(Json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))
      .get<std::string>();
}

// Tab, LF, CR, the quote and the backslash by their short escapes, every other
// byte below 0x20 as \u00XX; every byte from 0x20 up as it is.
std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        // Without the cast, bytes from 0x80 up would be negative where char is signed, and the
        // parts of an umlaut would be escaped as control characters.
        if (static_cast<unsigned char>(c) < 0x20) {
          std::array<char, 7> escaped{};
          std::snprintf(escaped.data(), escaped.size(), "\\u%04x",
                        static_cast<unsigned>(static_cast<unsigned char>(c)));
          out += escaped.data();
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
  return out;
}

// One line, a comma and a space between members and elements, a colon and a
// space after each key.
void AppendJson(const Json& value, std::string& out) {
  if (value.is_object()) {
    out.push_back('{');
    // Empty before the first member and a comma from then on, so none trails at the end.
    const char* separator = "";
    for (const auto& [key, member] : value.items()) {
      out += separator;
      out += JsonString(ValidUtf8(key));
      out += ": ";
      AppendJson(member, out);
      separator = ", ";
    }
    out.push_back('}');
  } else if (value.is_array()) {
    out.push_back('[');
    const char* separator = "";
    for (const Json& element : value) {
      out += separator;
      AppendJson(element, out);
      separator = ", ";
    }
    out.push_back(']');
  } else if (value.is_string()) {
    out += JsonString(ValidUtf8(value.get<std::string>()));
  } else {
    // Numbers, booleans and null need no escaping and no spacing of their own.
    out += value.dump();
  }
}

}  // namespace

bool IsSettingsSchemaRequested() {
  return !FLAGS_settings_schema.Get().empty();
}

std::string SettingsSchemaJson(const std::vector<SettingsPage>& pages,
                               const fs::path& settings_file) {
  // The JSON type keeps the order of insertion, so the members appear in the file as they are
  // added here.
  Json document = {{"version", 1}, {"config_file", PathToUtf8(settings_file)}};
  Json page_list = Json::array();
  for (const SettingsPage& page : pages) {
    Json rows = Json::array();
    for (const Setting& setting : page.settings) {
      if (std::optional<Json> row = SettingJson(setting)) {
        rows.push_back(std::move(*row));
      }
    }
    // A page whose rows were all left out is left out too.
    if (!rows.empty()) {
      page_list.push_back({{"en", page.en}, {"de", page.de}, {"settings", std::move(rows)}});
    }
  }
  document["pages"] = std::move(page_list);
  std::string text;
  AppendJson(document, text);
  text.push_back('\n');
  return text;
}

// Returns only when no schema is requested; otherwise it ends the process, so call it before work
// that needs an orderly shutdown. prepare_graphics may be empty, pages may not.
void WriteSettingsSchemaIfRequested(const std::function<void()>& prepare_graphics,
                                    const SettingsPagesProvider& pages,
                                    const fs::path& settings_file) {
  const std::string schema = FLAGS_settings_schema.Get();
  if (schema.empty()) {
    return;
  }
  if (prepare_graphics) {
    prepare_graphics();
  }
  ApplyGraphicsDefaults();
  const std::string document = SettingsSchemaJson(pages(), settings_file);
  std::string reason;
  const bool written = portal::ReplaceFileAtomically(PathFromUtf8(schema), document, &reason);
  if (written) {
    REXLOG_INFO("core", "Settings schema written to {} ({} bytes)", schema, document.size());
  } else {
    REXLOG_ERROR("core", "Settings schema: cannot write {} ({})", schema, reason);
  }
  // _Exit runs no destructors or exit handlers, so the log has to be flushed before it.
  rex::FlushLogging();
  std::_Exit(written ? 0 : 1);
}

void ApplyGraphicsDefaults() {
  // A value from any other source stays, even if it equals the default.
  if (rex::cvar::GetFlagSource("anisotropic_override") != rex::cvar::Source::kDefault) {
    return;
  }
  if (!rex::cvar::SetFlagByName("anisotropic_override", "5")) {
    REXLOG_WARN("core", "Could not set anisotropic_override to 16x");
  }
}

void UseTexturePack(const fs::path& user_data_folder, std::string_view game_name) {
  // A texture folder that was set explicitly wins over the pack.
  if (rex::cvar::HasNonDefaultValue("texture_replace_dir")) {
    return;
  }
  const fs::path pack = RootFromGameFolder(user_data_folder, portal::SeriesNames()) / "Textures" /
                        PathFromUtf8(game_name);
  std::error_code error;
  // The pack is looked for before hd_textures is read, so the message about switched-off textures
  // appears only when there is a pack. A folder that cannot be examined counts as absent, without
  // an exception.
  if (!fs::is_directory(pack, error)) {
    return;
  }
  if (!FLAGS_hd_textures.Get()) {
    REXLOG_INFO("core", "HD textures off (hd_textures = false): the game's own, not {}",
                PathToUtf8(pack));
    return;
  }
  const std::string pack_text = PathToUtf8(pack);
  if (rex::cvar::SetFlagByName("texture_replace_dir", pack_text)) {
    REXLOG_INFO("core", "HD textures from {}", pack_text);
  }
}

// Has no options, which makes it an on/off row. It carries the restart mark because UseTexturePack
// reads the flag only when it is called; changing the flag later does not alter
// texture_replace_dir.
Setting HdTexturesSetting() {
  Setting row;
  row.cvar = "hd_textures";
  row.en = "HD textures";
  row.de = "HD-Texturen";
  row.help_en =
      "With an HD texture pack installed (Documents\\Brightkins\\Textures\\<game>): on, the game "
      "uses its sharper textures; off, the game's own, as on the console. Without a pack nothing "
      "changes. Takes effect when the game starts again.";
  row.help_de =
      "Mit einem installierten HD-Texturpaket (Dokumente\\Brightkins\\Textures\\<Spiel>): an, das "
      "Spiel nimmt die schärferen Texturen; aus, die eigenen wie auf der Konsole. Ohne Paket "
      "ändert sich nichts. Wirkt beim nächsten Spielstart.";
  row.restart = true;
  return row;
}

}  // namespace brightkins
