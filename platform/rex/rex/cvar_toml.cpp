// The flags' settings file in TOML: reading it into the flags, and a flag's
// value as the TOML the file keeps it in.

#include <toml++/toml.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

#include "rex/cvar.h"
#include "rex/cvar_registry.h"

namespace rex::cvar {
namespace {

// A string that is not UTF-8 is stored as the array of its byte values.
std::optional<std::string> ByteArrayText(const toml::array& bytes) {
  // One element that is not an integer from 0 to 255 refuses the whole array; an empty array gives
  // an empty string. For example, [255, 65] becomes the byte 0xFF followed by 'A'.
  std::string text;
  for (const toml::node& element : bytes) {
    const auto* byte = element.as_integer();
    if (byte == nullptr || byte->get() < 0 || byte->get() > 0xFF) {
      return std::nullopt;
    }
    text.push_back(static_cast<char>(byte->get()));
  }
  return text;
}

// Well-formed UTF-8 as TOML takes it: no overlong forms, no surrogates, nothing
// above U+10FFFF.
bool IsUtf8(std::string_view text) {
  // Each pass takes one whole character: the lead byte gives the length and the top bits, and each
  // following byte adds six bits. Empty text counts as UTF-8.
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    std::uint32_t point = 0;
    if (lead < 0x80) {
      ++at;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      point = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      point = lead & 0x07;
    } else {
      // Reached by a continuation byte without a lead (0x80 to 0xBF), by 0xC0 and 0xC1, which
      // could only start overlong forms, and by 0xF5 upwards, which would pass U+10FFFF.
      return false;
    }
    // A character cut off at the end of the text is refused here, before the loop below would read
    // past it.
    if (at + length > text.size()) {
      return false;
    }
    for (std::size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[at + i]);
      if ((next & 0xC0) != 0x80) {
        return false;
      }
      // E2 82 AC starts with 0x2, becomes 0x82 and ends as 0x20AC.
      point = (point << 6) | (next & 0x3F);
    }
    // The lead byte alone does not rule out every bad form: E0 80 80 decodes to 0, below 0x800,
    // and ED A0 80 decodes to the surrogate 0xD800.
    const std::uint32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (point < smallest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
      return false;
    }
    at += length;
  }
  return true;
}

// Writes a TOML basic string. The value must already be UTF-8, since bytes from 0x80 up are copied
// unchanged; StringToml checks that first.
std::string QuotedTomlString(std::string_view value) {
  std::string out = "\"";
  for (const char c : value) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(c));
          out += escape;
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
  return out;
}

// Chooses between a quoted string and the byte array that ByteArrayText reads back, so any byte
// sequence survives the file. The bytes FF 41 become [255, 65]. An empty value is UTF-8 and is
// written as an empty quoted string.
std::string StringToml(std::string_view value) {
  if (IsUtf8(value)) {
    return QuotedTomlString(value);
  }
  std::string out = "[";
  const char* separator = "";
  for (const char c : value) {
    out += separator + std::to_string(static_cast<unsigned char>(c));
    separator = ", ";
  }
  out.push_back(']');
  return out;
}

// A value that does not parse within the bounds is written as a string instead of being dropped.
std::string IntegerToml(std::string_view value, long long min, long long max) {
  const std::optional<long long> number = ParseIntegerText(value, min, max);
  return number ? std::to_string(*number) : StringToml(value);
}

std::string DoubleToml(std::string_view value) {
  const std::optional<double> number = ParseDoubleText(value);
  if (!number) {
    return StringToml(value);
  }
  // "-0" would read back as the integer 0.
  return *number == 0 && std::signbit(*number) ? "-0.0" : ExactDoubleText(*number);
}

// A TOML value as the flag text it stands for.
std::optional<std::string> TomlValueText(const toml::node& node) {
  // Each as_ call gives null unless the node has exactly that type, so one branch at most applies.
  // Dates and times match none of them and give no text.
  if (const auto* text = node.as_string()) {
    return text->get();
  }
  if (const auto* flag = node.as_boolean()) {
    return flag->get() ? "true" : "false";
  }
  if (const auto* integer = node.as_integer()) {
    return std::to_string(integer->get());
  }
  if (const auto* number = node.as_floating_point()) {
    return ExactDoubleText(number->get());
  }
  if (const auto* bytes = node.as_array()) {
    return ByteArrayText(*bytes);
  }
  return std::nullopt;
}

// Section names play no part in finding a flag: a key inside a section and the same key at the top
// level reach the same flag. Nested sections are handled by recursion.
void ApplyTable(const toml::table& table, const std::string& file, LoadReport& report) {
  for (const auto& [key, node] : table) {
    if (const auto* section = node.as_table()) {
      ApplyTable(*section, file, report);
      continue;
    }
    const std::string name(key.str());
    const std::optional<std::string> text = TomlValueText(node);
    // An unknown name is no problem to report, because its flag may register later and claim the
    // value. A value without a text form is dropped here.
    if (!IsKnown(name)) {
      if (text) {
        KeepUnclaimed(name, *text, Source::kSettingsFile);
      }
      continue;
    }
    // kOutranked is not reported: the file's value was fine, but a source of higher precedence had
    // already set the flag. A known flag whose value has no text form counts as refused without
    // calling Apply.
    if (!text || Apply(name, *text, Source::kSettingsFile) == Outcome::kRefused) {
      report.problems.push_back(file + ":" + std::to_string(node.source().begin.line) +
                                ": the value of " + name + " was refused");
    }
  }
}

// The file's text; none for a missing file (no problem) and for anything that
// is not a readable regular file, with the problem. Only regular files are
// opened, so a pipe named like the settings file cannot stall the start.
std::optional<std::string> ReadSettingsFile(const std::filesystem::path& path,
                                            std::string& problem) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  // Tested before error, because status may set error for a missing file as well, and a missing
  // file must leave problem empty.
  if (status.type() == std::filesystem::file_type::not_found) {
    return std::nullopt;
  }
  if (error) {
    problem = "cannot be read (" + error.message() + ")";
    return std::nullopt;
  }
  if (std::filesystem::is_directory(status)) {
    problem = "is a folder, not a settings file";
    return std::nullopt;
  }
  if (!std::filesystem::is_regular_file(status)) {
    problem = "is not a regular file";
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    problem = "cannot be read (" + std::string(std::strerror(errno)) + ")";
    return std::nullopt;
  }
  std::ostringstream text;
  // An empty file makes this insertion set the fail state of text, not of in, so the result is an
  // empty string and not none.
  text << in.rdbuf();
  if (in.bad()) {
    problem = "cannot be read (" + std::string(std::strerror(errno)) + ")";
    return std::nullopt;
  }
  return text.str();
}

}  // namespace

LoadReport LoadConfig(const std::filesystem::path& path) {
  LoadReport report;
  std::string problem;
  const std::optional<std::string> text = ReadSettingsFile(path, problem);
  if (!text) {
    // An empty problem means the file does not exist, which is normal and gives an empty report.
    if (!problem.empty()) {
      report.problems.push_back("Settings: " + path.string() + " " + problem +
                                "; the settings are the defaults");
    }
    return report;
  }
  const std::string file = path.string();
  try {
    // The whole text is parsed before any value is applied, so a syntax error leaves the flags
    // untouched. The file name is passed along for source positions.
    const toml::table table = toml::parse(*text, file);
    ApplyTable(table, file, report);
  } catch (const toml::parse_error& error) {
    report.problems.push_back("Settings: " + file + ":" +
                              std::to_string(error.source().begin.line) +
                              " does not parse: " + std::string(error.description()));
  }
  return report;
}

std::string SettingValueToml(FlagType type, std::string_view value) {
  switch (type) {
    case FlagType::kBool:
      return ParseBoolText(value) ? "true" : "false";
    case FlagType::kInt32:
      return IntegerToml(value, std::numeric_limits<std::int32_t>::min(),
                         std::numeric_limits<std::int32_t>::max());
    case FlagType::kUInt32:
      return IntegerToml(value, 0, std::numeric_limits<std::uint32_t>::max());
    case FlagType::kInt64:
      return IntegerToml(value, std::numeric_limits<long long>::min(),
                         std::numeric_limits<long long>::max());
    case FlagType::kUInt64:
      // TOML integers are signed 64-bit, so the bound is the signed maximum, as in ParseAs.
      return IntegerToml(value, 0, std::numeric_limits<long long>::max());
    case FlagType::kDouble:
      return DoubleToml(value);
    case FlagType::kString:
      break;
  }
  return StringToml(value);
}

}  // namespace rex::cvar
