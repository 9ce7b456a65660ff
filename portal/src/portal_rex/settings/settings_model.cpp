/*
 * Builds setting rows by copying the given texts and options into a Setting whose other fields
 * keep their defaults.
 */
#include "portal_rex/settings/settings_model.h"

namespace brightkins {

Setting FlagSetting(const char* cvar, const char* en, const char* de, const char* help_en,
                    const char* help_de, std::vector<SettingOption> options) {
  Setting row;
  // Pass "" for a row without a flag: a std::string cannot be assigned from a null pointer.
  row.cvar = cvar;
  row.en = en;
  row.de = de;
  row.help_en = help_en;
  row.help_de = help_de;
  row.options = std::move(options);
  return row;
}

Setting ButtonSetting(const char* cvar, const char* en, const char* de, const char* help_en,
                      const char* help_de, std::vector<SettingOption> options) {
  Setting row = FlagSetting(cvar, en, de, help_en, help_de, std::move(options));
  row.buttons = true;
  return row;
}

}  // namespace brightkins
