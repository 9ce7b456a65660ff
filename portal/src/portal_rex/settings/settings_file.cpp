/*
 * Changes one setting in a TOML file by editing its lines rather than printing a parsed table, so
 * comments and order survive. StoreSetting checks the value against its flag, then has the new
 * text prepared: the file is read and parsed, UpdateSettingsText edits it, and the result is
 * parsed again to see that the value is found. Only then is the flag set and the file replaced.
 * WriteSetting takes the same path through the file without touching a flag. The line scanner
 * knows little TOML, so the parses before and after the edit guard its result.
 */
#include "portal_rex/settings/settings_file.h"

#include <toml++/toml.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "portal/file_replace.h"
#include "portal/path_names.h"
#include "rex/logging.h"

namespace brightkins {
namespace {

namespace fs = std::filesystem;
using rex::cvar::FlagType;

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view TrimLeft(std::string_view text) {
  const std::size_t start = text.find_first_not_of(kBlanks);
  return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

std::string_view TrimRight(std::string_view text) {
  const std::size_t end = text.find_last_not_of(kBlanks);
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

// A name in a header or before the equals sign: quoted ("..." with backslash
// escapes, or '...') or bare up to one of the stop characters. Leaves text after it.
std::optional<std::string> ReadName(std::string_view& text, std::string_view stops) {
  text = TrimLeft(text);
  if (!text.empty() && (text[0] == '"' || text[0] == '\'')) {
    const char quote = text[0];
    std::string name;
    // The character after a backslash is taken as it stands, so "a\"b" gives a"b. A name whose
    // quote never closes gives no value, and the callers then pass over the line.
    for (std::size_t at = 1; at < text.size(); ++at) {
      if (text[at] == quote) {
        text = TrimLeft(text.substr(at + 1));
        return name;
      }
      if (quote == '"' && text[at] == '\\' && at + 1 < text.size()) {
        ++at;
      }
      name.push_back(text[at]);
    }
    return std::nullopt;
  }
  // Without a stop character the whole rest becomes the name and text ends up empty, so the
  // callers' check for the bracket or equals sign fails.
  const std::size_t end = std::min(text.find_first_of(stops), text.size());
  std::string name(TrimRight(text.substr(0, end)));
  text.remove_prefix(end);
  return name;
}

// The line without indentation (and without a byte-order mark on the first line).
std::string_view Content(std::string_view line, bool first_line) {
  if (first_line && line.starts_with(kByteOrderMark)) {
    line.remove_prefix(kByteOrderMark.size());
  }
  return TrimLeft(line);
}

// The name of a [section] header, or no value. A double bracket opens an array of tables and is
// passed over; after the closing bracket only blanks or a comment may follow.
std::optional<std::string> SectionOf(std::string_view content) {
  if (!content.starts_with('[') || content.starts_with("[[")) {
    return std::nullopt;
  }
  std::string_view rest = content.substr(1);
  std::optional<std::string> name = ReadName(rest, "]");
  if (!name || !rest.starts_with(']')) {
    return std::nullopt;
  }
  rest = TrimLeft(rest.substr(1));
  if (!rest.empty() && !rest.starts_with('#')) {
    return std::nullopt;
  }
  return name;
}

struct SettingLine {
  std::string key;
  std::size_t equals = 0;  // column of the equals sign after the key
};

std::optional<SettingLine> SettingOf(std::string_view line, std::string_view content) {
  if (content.empty() || content[0] == '[' || content[0] == '#') {
    return std::nullopt;
  }
  std::string_view rest = content;
  std::optional<std::string> key = ReadName(rest, "=");
  if (!key || !rest.starts_with('=')) {
    return std::nullopt;
  }
  // rest is a tail of line, so the difference in length is the column: "key = 1" has 7 characters,
  // the rest "= 1" has 3, and the equals sign stands in column 4. This holds with indentation or a
  // byte-order mark in front too.
  return SettingLine{std::move(*key), line.size() - rest.size()};
}

// Column of a comment after the value, or npos.
std::size_t CommentColumn(std::string_view line, std::size_t equals) {
  bool in_quotes = false;
  for (std::size_t at = equals + 1; at < line.size(); ++at) {
    // A # between double quotes belongs to the value. A backslash there skips the next character,
    // so an escaped quote does not end the string.
    if (line[at] == '"') {
      in_quotes = !in_quotes;
    } else if (in_quotes && line[at] == '\\') {
      ++at;
    } else if (!in_quotes && line[at] == '#') {
      return at;
    }
  }
  return std::string_view::npos;
}

// Carries the old line's comment over to the new line. It keeps its column if at least two blanks
// fit before it, otherwise it follows after two blanks. With the comment in column 12, a new line
// of 7 characters gets 5 blanks; one of 11 gets 2, and the comment moves to column 13.
std::string ReplacedLine(std::string_view old_line, std::size_t equals, std::string new_line) {
  const std::size_t comment = CommentColumn(old_line, equals);
  if (comment == std::string_view::npos) {
    return new_line;
  }
  const std::size_t length = new_line.size();
  new_line.append(comment >= length + 2 ? comment - length : 2, ' ');
  new_line.append(old_line.substr(comment));
  return new_line;
}

// Call it right after the failure, before another library call can change errno.
std::string ErrnoText() {
  return std::strerror(errno);
}

// Logs why a setting was not stored and hands the same reason to the caller.
void Refuse(std::string* why, const std::string& reason) {
  REXLOG_WARN("core", "Settings: {}", reason);
  if (why != nullptr) {
    *why = reason;
  }
}

// No value means that the text parses; otherwise the error with its line number.
std::optional<std::string> ParseProblem(std::string_view text) {
  try {
    (void)toml::parse(text);
    return std::nullopt;
  } catch (const toml::parse_error& error) {
    return "line " + std::to_string(error.source().begin.line) + ": " +
           std::string(error.description());
  }
}

// Prints a value by its concrete type, so that two parsed values can be compared as text.
std::string NodeText(const toml::node& node) {
  std::ostringstream text;
  node.visit([&text](const auto& value) { text << value; });
  return text.str();
}

// Gathers the values of this name at any depth of nested tables, whatever section they are in.
// Arrays are not searched.
void CollectKey(const toml::table& table, std::string_view key, std::vector<std::string>& found) {
  for (const auto& [name, node] : table) {
    if (const auto* section = node.as_table()) {
      CollectKey(*section, key, found);
    } else if (name.str() == key) {
      found.push_back(NodeText(node));
    }
  }
}

// Whether a reader of text finds key with the value value_text.
bool ReadsBack(std::string_view text, std::string_view key, std::string_view value_text) {
  try {
    const toml::table written = toml::parse(text);
    // The wanted value is parsed as well and printed by the same function, so both sides have gone
    // through the same parser and printer. A value that is no valid TOML throws here and counts as
    // not reading back.
    const toml::table expected = toml::parse("v = " + std::string(value_text));
    const std::string wanted = NodeText(*expected.get("v"));
    std::vector<std::string> found;
    CollectKey(written, key, found);
    return std::find(found.begin(), found.end(), wanted) != found.end();
  } catch (const toml::parse_error&) {
    return false;
  }
}

// The file's text; empty for a missing file; no value (logged) when it exists
// but cannot be read.
std::optional<std::string> ReadSettingsText(const fs::path& file, std::string_view name,
                                            std::string* why) {
  std::error_code error;
  const fs::file_status status = fs::status(file, error);
  // Tested before the error code, which may be set for a missing file too. A missing file is no
  // failure: the first setting stored creates it.
  if (status.type() == fs::file_type::not_found) {
    return std::string();
  }
  std::string reason = error ? error.message() : "not a file";
  if (!error && fs::is_regular_file(status)) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    // Copying an empty file inserts nothing and sets the failbit of text, so the test looks at the
    // input's bad() instead. An empty file thus reads as empty text.
    if (in && (text << in.rdbuf(), !in.bad())) {
      return text.str();
    }
    reason = ErrnoText();
  }
  Refuse(why, fmt::format("cannot read {} ({}); {} not stored", PathToUtf8(file), reason, name));
  return std::nullopt;
}

// The new text of the file, checked to read back; no value (logged) otherwise.
std::optional<std::string> PrepareSettingsText(const fs::path& file, std::string_view section,
                                               std::string_view key, const std::string& value_text,
                                               std::string* why) {
  const std::optional<std::string> old_text = ReadSettingsText(file, key, why);
  if (!old_text) {
    return std::nullopt;
  }
  // Checked before the edit, so that a file already broken is reported as such, with its line, and
  // not blamed on the new value.
  if (const std::optional<std::string> problem = ParseProblem(*old_text)) {
    Refuse(why,
           fmt::format("{} does not parse ({}); {} not stored", PathToUtf8(file), *problem, key));
    return std::nullopt;
  }
  std::optional<std::string> new_text = UpdateSettingsText(*old_text, section, key, value_text);
  if (!new_text) {
    Refuse(why, fmt::format("a line break in {} or its value; not stored", key));
    return std::nullopt;
  }
  // The edit worked on single lines; this parse catches a result that is invalid as a whole or in
  // which the value is not found.
  if (!ReadsBack(*new_text, key, value_text)) {
    Refuse(why, fmt::format("{} = {} would not read back from {}; not stored", key, value_text,
                            PathToUtf8(file)));
    return std::nullopt;
  }
  return new_text;
}

// Through the one file-replace helper, so the settings file is either the old
// one or the new one, never a torn one, and a link keeps pointing at it.
bool WriteSettingsFile(const fs::path& file, const std::string& text, std::string* why) {
  std::string reason;
  if (!portal::ReplaceFileAtomically(file, text, &reason)) {
    Refuse(why, fmt::format("cannot write {} ({})", PathToUtf8(file), reason));
    return false;
  }
  return true;
}

// Text that is no number at all gives false here; the flag system decides about it later.
bool IsNaN(std::string_view value) {
  const std::optional<double> number = rex::cvar::ParseDoubleText(value);
  return number && std::isnan(*number);
}

bool HoldsLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

}  // namespace

std::string SettingValueText(FlagType type, std::string_view value) {
  return rex::cvar::SettingValueToml(type, value);
}

std::optional<std::string> UpdateSettingsText(std::string_view text, std::string_view section,
                                              std::string_view key, std::string_view value_text) {
  // A break would split the setting into two lines, and the second could be taken for another key
  // or header.
  if (HoldsLineBreak(section) || HoldsLineBreak(key) || HoldsLineBreak(value_text)) {
    return std::nullopt;
  }
  std::vector<std::string> lines;
  // A final line break adds no empty line: "a\nb" and "a\nb\n" both give two lines, and both are
  // written back with a break at the end.
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  // The first line decides the ending for the whole result. The carriage returns taken off below
  // come back, or not, when the lines are joined.
  const bool crlf = !lines.empty() && lines.front().ends_with('\r');
  for (std::string& line : lines) {
    if (line.ends_with('\r')) {
      line.pop_back();
    }
  }

  const std::string new_line = std::string(key) + " = " + std::string(value_text);
  bool placed = false;
  // A line that already has the key wins wherever it stands; the section matters only when there
  // is none. Just the first such line is changed.
  for (std::size_t i = 0; i < lines.size() && !placed; ++i) {
    const std::optional<SettingLine> setting = SettingOf(lines[i], Content(lines[i], i == 0));
    if (setting && setting->key == key) {
      lines[i] = ReplacedLine(lines[i], setting->equals, new_line);
      placed = true;
    }
  }
  for (std::size_t i = 0; i < lines.size() && !placed; ++i) {
    if (SectionOf(Content(lines[i], i == 0)) == section) {
      // Directly below the header the line surely belongs to this section; further down another
      // header might have begun.
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(i) + 1, new_line);
      placed = true;
    }
  }
  if (!placed) {
    // A blank line sets the new section apart, unless the text is empty or already ends in one.
    if (!lines.empty() && !lines.back().empty()) {
      lines.emplace_back();
    }
    // Written in the TOML form of a string; ReadName takes quotes off again when the section is
    // looked up next time.
    lines.push_back("[" + rex::cvar::SettingValueToml(FlagType::kString, section) + "]");
    lines.push_back(new_line);
  }

  std::string result;
  for (const std::string& line : lines) {
    result += line;
    result += crlf ? "\r\n" : "\n";
  }
  return result;
}

// Passes no place for a reason, so a refusal shows only in the log and as false.
bool WriteSetting(const fs::path& settings_file, std::string_view section, std::string_view key,
                  const std::string& value_text) {
  const std::optional<std::string> text =
      PrepareSettingsText(settings_file, section, key, value_text, nullptr);
  return text && WriteSettingsFile(settings_file, *text, nullptr);
}

bool StoreSetting(const fs::path& settings_file, std::string_view name, const std::string& value,
                  std::string* why) {
  const std::optional<rex::cvar::FlagEntry> flag = rex::cvar::GetFlagInfo(name);
  if (!flag) {
    Refuse(why, fmt::format("no setting {}", name));
    return false;
  }
  const std::vector<std::string>& allowed = flag->allowed_values;
  // An empty list means that the flag names no restricted set of values.
  if (!allowed.empty() && std::find(allowed.begin(), allowed.end(), value) == allowed.end()) {
    Refuse(why, fmt::format("{} does not take '{}'", name, value));
    return false;
  }
  // NaN equals no value, not even itself: it is no setting to keep.
  if (flag->type == FlagType::kDouble && IsNaN(value)) {
    Refuse(why, fmt::format("{} does not take '{}' (not a number)", name, value));
    return false;
  }
  // The file is checked before the flag changes, so a refusal leaves both alone.
  std::optional<std::string> text;
  // Without a path text stays without a value, and the last line then returns true with no file
  // written.
  if (!settings_file.empty()) {
    text = PrepareSettingsText(settings_file, flag->category, name,
                               SettingValueText(flag->type, value), why);
    if (!text) {
      return false;
    }
  }
  // A flag stored for restart may turn down the change while the program runs; its value still
  // goes to the file for the next start.
  if (!rex::cvar::SetFlagByName(name, value) &&
      flag->lifecycle != rex::cvar::Lifecycle::kStoredForRestart) {
    Refuse(why, fmt::format("{} rejected '{}'", name, value));
    return false;
  }
  REXLOG_INFO("core", "Settings: {} = {}", name, value);
  return !text || WriteSettingsFile(settings_file, *text, why);
}

}  // namespace brightkins
