#include "dev/input_script_language.h"

#include <cctype>
#include <charconv>
#include <limits>
#include <utility>

#include "dev/guest_range.h"
#include "rex/logging.h"
#include "rex/memory.h"
#include "rex/ui/keys.h"

REX_DEFINE_FLAG(std::string, input_script, "", "Input",
                "Developer option: play controller input from this script file (see "
                "src/dev/input_script), for automated test runs");

namespace dawnrecomp {
namespace {

constexpr double kTapSeconds = 0.12;
constexpr std::uint32_t kPortalSlots = 16;
constexpr std::uint32_t kMaxDumpWords = 4096;
// The text a watch keeps is held in memory: as many words as a dump shows.
constexpr std::uint32_t kMaxWatchTextWords = 4096;
constexpr std::uint32_t kMaxStackSamples = 50;
constexpr std::uint32_t kDefaultStackSamples = 3;
constexpr std::uint32_t kDefaultCaptureFrames = 1;
// Every time on the script's time line stays this close to 0 (about 11 days),
// so the player's clock arithmetic in nanoseconds never overflows.
constexpr double kMaxScriptSeconds = 1e6;

// What each command takes, as a refused line explains it.
struct CommandUsage {
  std::string_view command;
  std::string_view usage;
};

constexpr CommandUsage kUsages[] = {
    {"wait", "wait SECONDS"},
    {"tap", "tap BUTTONS (a, a+b, lt+rt+start, ...)"},
    {"hold", "hold BUTTONS MILLISECONDS"},
    {"stick", "stick X Y MILLISECONDS"},
    {"log", "log TEXT"},
    {"fps", "fps SECONDS (above 0)"},
    {"key", "key NAME"},
    {"player", "player NUMBER (1-4)"},
    {"place", "place SLOT PATH (slot 0-15)"},
    {"remove", "remove SLOT (0-15)"},
    {"scan", "scan WORD..."},
    {"poke", "poke ADDRESS VALUE"},
    {"dump", "dump ADDRESS COUNT (count 1-4096)"},
    {"save", "save START LENGTH PATH"},
    {"watch", "watch ADDRESS [VALUE [TEXT_ADDRESS TEXT_WORDS]]"},
    {"watchread", "watchread ADDRESS [VALUE [TEXT_ADDRESS TEXT_WORDS]]"},
    {"unwatch", "unwatch"},
    {"stacks", "stacks [SAMPLES] (1-50)"},
    {"renderdoc", "renderdoc [FRAMES] (at least 1)"},
    {"quit", "quit"},
};

std::optional<std::string_view> UsageOf(std::string_view command) {
  for (const CommandUsage& usage : kUsages) {
    if (usage.command == command) {
      return usage.usage;
    }
  }
  return std::nullopt;
}

struct ButtonName {
  std::string_view name;
  std::uint16_t bit;  // 0 for the triggers
};

constexpr ButtonName kButtonNames[] = {
    {"up", 0x0001},    {"down", 0x0002}, {"left", 0x0004}, {"right", 0x0008}, {"start", 0x0010},
    {"back", 0x0020},  {"ls", 0x0040},   {"rs", 0x0080},   {"lb", 0x0100},    {"rb", 0x0200},
    {"guide", 0x0400}, {"a", 0x1000},    {"b", 0x2000},    {"x", 0x4000},     {"y", 0x8000},
    {"lt", 0},         {"rt", 0},
};

bool IsBlank(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsHexDigit(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// The value of a decimal or hexadecimal digit.
std::uint64_t HexDigitValue(char c) {
  if (IsDigit(c)) {
    return static_cast<std::uint64_t>(c - '0');
  }
  return static_cast<std::uint64_t>(std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
}

// Digits of the base (10 or 16) at the start of text, at least one, as a
// 32-bit value; count is how many characters were read.
std::optional<std::uint32_t> LeadingNumber(std::string_view text, std::uint64_t base,
                                           std::size_t& count) {
  const auto is_digit = base == 16 ? IsHexDigit : IsDigit;
  std::uint64_t value = 0;
  count = 0;
  while (count < text.size() && is_digit(text[count])) {
    value = value * base + HexDigitValue(text[count]);
    if (value > std::numeric_limits<std::uint32_t>::max()) {
      return std::nullopt;
    }
    ++count;
  }
  if (count == 0) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::optional<std::uint32_t> LeadingDecimal(std::string_view text, std::size_t& count) {
  return LeadingNumber(text, 10, count);
}

// The length of a "0x" or "0X" that hexadecimal digits follow; 0 without.
std::size_t HexPrefixLength(std::string_view text) {
  return text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
                 IsHexDigit(text[2])
             ? 2
             : 0;
}

// An optional sign, for base 16 an optional "0x" or "0X", then digits, at the
// start of the text; count is how many characters it took. A minus sign gives
// the two's complement in 32 bits.
std::optional<std::uint32_t> LeadingSignedNumber(std::string_view text, std::uint64_t base,
                                                 std::size_t& count) {
  const bool negative = text.starts_with('-');
  const std::size_t sign = negative || text.starts_with('+') ? 1 : 0;
  const std::size_t prefix = base == 16 ? HexPrefixLength(text.substr(sign)) : 0;
  std::size_t digits = 0;
  const std::optional<std::uint32_t> value =
      LeadingNumber(text.substr(sign + prefix), base, digits);
  if (!value) {
    return std::nullopt;
  }
  count = sign + prefix + digits;
  return negative ? static_cast<std::uint32_t>(0u - *value) : *value;
}

// A word that is one signed number of the base and nothing more.
std::optional<std::uint32_t> WholeNumber(std::string_view word, std::uint64_t base) {
  std::size_t count = 0;
  const std::optional<std::uint32_t> value = LeadingSignedNumber(word, base, count);
  return value && count == word.size() ? value : std::nullopt;
}

std::optional<std::uint32_t> HexWord(std::string_view word) {
  return WholeNumber(word, 16);
}

// A word that is one decimal floating-point number with optional sign,
// fraction and exponent; no "inf", "nan" or hexadecimal, nothing after it.
std::optional<double> RealNumber(std::string_view word) {
  // from_chars takes a minus sign but no plus sign.
  const bool plus = word.starts_with('+');
  if (plus) {
    word.remove_prefix(1);
  }
  const std::size_t first = !plus && word.starts_with('-') ? 1 : 0;
  if (word.size() <= first || !(IsDigit(word[first]) || word[first] == '.')) {
    return std::nullopt;
  }
  double value = 0;
  const auto [end, error] =
      std::from_chars(word.data(), word.data() + word.size(), value, std::chars_format::general);
  if (error != std::errc() || end != word.data() + word.size()) {
    return std::nullopt;
  }
  return value;
}

// The arguments of one command line, read from left to right.
class Arguments {
 public:
  explicit Arguments(std::string_view rest) : rest_(rest) {}

  // The next run of non-blank characters; empty at the end.
  std::string_view Word() {
    SkipBlanks();
    std::size_t end = 0;
    while (end < rest_.size() && !IsBlank(rest_[end])) {
      ++end;
    }
    const std::string_view word = rest_.substr(0, end);
    rest_.remove_prefix(end);
    return word;
  }

  // Every word left.
  std::vector<std::string_view> Words() {
    std::vector<std::string_view> words;
    for (std::string_view word = Word(); !word.empty(); word = Word()) {
      words.push_back(word);
    }
    return words;
  }

  // Everything after the blanks to the end of the line, blanks included.
  std::string_view Rest() {
    SkipBlanks();
    return std::exchange(rest_, {});
  }

  // The next word as a real number (see RealNumber).
  std::optional<double> Real() { return RealNumber(Word()); }

  // The next word as optional sign and decimal digits, an unsigned 32-bit
  // value; a minus sign wraps it around.
  std::optional<std::uint32_t> Count() { return WholeNumber(Word(), 10); }

  bool AtEnd() {
    SkipBlanks();
    return rest_.empty();
  }

 private:
  void SkipBlanks() {
    while (!rest_.empty() && IsBlank(rest_.front())) {
      rest_.remove_prefix(1);
    }
  }

  std::string_view rest_;
};

bool ParseButtons(std::string_view word, ScriptStep& step) {
  if (word.empty()) {
    return false;
  }
  while (true) {
    const std::size_t plus = word.find('+');
    const std::string_view name = word.substr(0, plus);
    bool known = false;
    for (const ButtonName& button : kButtonNames) {
      if (button.name == name) {
        known = true;
        step.buttons = static_cast<std::uint16_t>(step.buttons | button.bit);
        step.left_trigger = step.left_trigger || name == "lt";
        step.right_trigger = step.right_trigger || name == "rt";
      }
    }
    if (!known) {
      return false;
    }
    if (plus == std::string_view::npos) {
      return true;
    }
    word.remove_prefix(plus + 1);
  }
}

// The offset after a hit or pointer form: nothing, or "+" and a hexadecimal
// number that ends the word.
std::optional<std::uint32_t> AddressOffset(std::string_view after) {
  if (after.empty()) {
    return 0;
  }
  if (after[0] != '+') {
    return std::nullopt;
  }
  return HexWord(after.substr(1));
}

// An address form: "hitN[+OFFSET]", "*POINTER[+OFFSET]" or a hexadecimal word.
// Sets the step's hit index or pointer address; returns the first value.
std::optional<std::uint32_t> ParseAddress(std::string_view word, ScriptStep& step) {
  if (word.starts_with("hit")) {
    std::size_t count = 0;
    const std::optional<std::uint32_t> hit = LeadingDecimal(word.substr(3), count);
    if (!hit || *hit > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
      return std::nullopt;
    }
    step.hit_index = static_cast<std::int32_t>(*hit);
    return AddressOffset(word.substr(3 + count));
  }
  if (word.starts_with("*")) {
    std::size_t count = 0;
    const std::optional<std::uint32_t> address = LeadingSignedNumber(word.substr(1), 16, count);
    if (!address) {
      return std::nullopt;
    }
    step.pointer_address = *address;
    return AddressOffset(word.substr(1 + count));
  }
  return HexWord(word);
}

bool ParseHexWords(const std::vector<std::string_view>& words, std::vector<std::uint32_t>& out) {
  for (const std::string_view word : words) {
    const std::optional<std::uint32_t> value = HexWord(word);
    if (!value) {
      return false;
    }
    out.push_back(*value);
  }
  return true;
}

bool WithinScriptTime(double seconds) {
  return seconds >= -kMaxScriptSeconds && seconds <= kMaxScriptSeconds;
}

// The step of one command line, or the reason it cannot be parsed. wait yields
// no step and moves time.
class LineParser {
 public:
  LineParser(std::string_view command, std::string_view rest, double& time)
      : command_(command), args_(rest), time_(time) {
    step_.time = time;
  }

  // False when the line cannot be parsed; why() then says what is wrong.
  bool Parse() {
    const std::optional<std::string_view> usage = UsageOf(command_);
    if (!usage) {
      return Refuse("no such command");
    }
    const bool wait = command_ == "wait";
    const std::optional<double> moved = wait ? args_.Real() : std::nullopt;
    if (wait ? !moved : !ParseStep()) {
      return why_.empty() ? Refuse(fmt::format("usage: {}", *usage)) : false;
    }
    if (!args_.AtEnd()) {
      return Refuse(fmt::format("'{}' left over; usage: {}", args_.Rest(), *usage));
    }
    const double end = time_ + (wait ? *moved : step_.duration);
    if (!WithinScriptTime(end)) {
      return Refuse(fmt::format("the script's time would reach {} s; it stays within -{} to {} s",
                                end, kMaxScriptSeconds, kMaxScriptSeconds));
    }
    time_ = end;
    has_step_ = !wait;
    return true;
  }

  const std::string& why() const { return why_; }
  bool has_step() const { return has_step_; }
  ScriptStep& step() { return step_; }

 private:
  bool Refuse(std::string why) {
    why_ = std::move(why);
    return false;
  }

  bool ParseStep() {
    if (command_ == "tap") {
      step_.duration = kTapSeconds;
      return ParseButtons(args_.Word(), step_);
    }
    if (command_ == "hold") {
      if (!ParseButtons(args_.Word(), step_)) {
        return false;
      }
      return Milliseconds();
    }
    if (command_ == "stick") {
      return Stick();
    }
    if (command_ == "log") {
      step_.kind = StepKind::Log;
      step_.text = std::string(args_.Rest());
      return true;
    }
    if (command_ == "fps") {
      step_.kind = StepKind::Fps;
      const std::optional<double> seconds = args_.Real();
      step_.duration = seconds.value_or(0.0);
      return seconds && *seconds > 0;
    }
    if (command_ == "key") {
      step_.kind = StepKind::Key;
      step_.text = std::string(args_.Word());
      if (step_.text.empty()) {
        return false;
      }
      return rex::ui::ParseVirtualKey(step_.text) != rex::ui::kVirtualKeyNone ||
             Refuse(fmt::format("no key is named '{}'", step_.text));
    }
    if (command_ == "player") {
      step_.kind = StepKind::Player;
      return CountIn(1, 4);
    }
    if (command_ == "place") {
      step_.kind = StepKind::Place;
      if (!CountIn(0, kPortalSlots - 1)) {
        return false;
      }
      step_.text = std::string(args_.Rest());
      return !step_.text.empty();
    }
    if (command_ == "remove") {
      step_.kind = StepKind::Remove;
      return CountIn(0, kPortalSlots - 1);
    }
    if (command_ == "scan") {
      step_.kind = StepKind::Scan;
      return ParseHexWords(args_.Words(), step_.values) && !step_.values.empty();
    }
    if (command_ == "poke") {
      step_.kind = StepKind::Poke;
      return ParseHexWords(args_.Words(), step_.values) && step_.values.size() == 2;
    }
    if (command_ == "dump") {
      return Dump();
    }
    if (command_ == "save") {
      return Save();
    }
    if (command_ == "watch" || command_ == "watchread") {
      return Watch();
    }
    if (command_ == "unwatch") {
      step_.kind = StepKind::Unwatch;
      return true;
    }
    if (command_ == "stacks") {
      step_.kind = StepKind::Stacks;
      return OptionalCountIn(kDefaultStackSamples, 1, kMaxStackSamples);
    }
    if (command_ == "renderdoc") {
      step_.kind = StepKind::RenderDoc;
      return OptionalCountIn(kDefaultCaptureFrames, 1, std::numeric_limits<std::uint32_t>::max());
    }
    if (command_ == "quit") {
      step_.kind = StepKind::Quit;
      return true;
    }
    return false;
  }

  bool Milliseconds() {
    const std::optional<double> milliseconds = args_.Real();
    if (!milliseconds) {
      return false;
    }
    step_.duration = *milliseconds / 1000;
    return true;
  }

  bool Stick() {
    step_.kind = StepKind::Stick;
    const std::optional<double> x = args_.Real();
    const std::optional<double> y = x ? args_.Real() : std::nullopt;
    if (!y) {
      return false;
    }
    step_.stick_x = *x;
    step_.stick_y = *y;
    return Milliseconds();
  }

  bool CountIn(std::uint32_t low, std::uint32_t high) {
    const std::optional<std::uint32_t> count = args_.Count();
    step_.number = count.value_or(0);
    return count && *count >= low && *count <= high;
  }

  // An absent count takes the default.
  bool OptionalCountIn(std::uint32_t fallback, std::uint32_t low, std::uint32_t high) {
    if (args_.AtEnd()) {
      step_.number = fallback;
      return true;
    }
    return CountIn(low, high);
  }

  bool Dump() {
    step_.kind = StepKind::Dump;
    step_.text = "dump";
    const std::optional<std::uint32_t> address = ParseAddress(args_.Word(), step_);
    if (!address) {
      return false;
    }
    step_.values.push_back(*address);
    return CountIn(1, kMaxDumpWords);
  }

  bool Save() {
    step_.kind = StepKind::Save;
    const std::optional<std::uint32_t> start = HexWord(args_.Word());
    const std::optional<std::uint32_t> length = start ? HexWord(args_.Word()) : std::nullopt;
    if (!length) {
      return false;
    }
    step_.values = {*start, *length};
    step_.text = std::string(args_.Rest());
    return !step_.text.empty();
  }

  bool Watch() {
    step_.kind = StepKind::Watch;
    step_.text = std::string(command_);
    const std::optional<std::uint32_t> address = ParseAddress(args_.Word(), step_);
    if (!address) {
      return false;
    }
    step_.values.push_back(*address);
    if (!ParseHexWords(args_.Words(), step_.values)) {
      return false;
    }
    const std::size_t count = step_.values.size();
    if (count == 4 && step_.values[3] > kMaxWatchTextWords) {
      return Refuse(fmt::format("a watch keeps at most {} words of text", kMaxWatchTextWords));
    }
    return count == 1 || count == 2 || count == 4;
  }

  std::string_view command_;
  Arguments args_;
  double& time_;
  ScriptStep step_;
  bool has_step_ = false;
  std::string why_;
};

// The parts of the text between the separator, the last one also when empty.
std::vector<std::string_view> SplitAt(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t end = text.find(separator); end != std::string_view::npos;
       end = text.find(separator)) {
    parts.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  parts.push_back(text);
  return parts;
}

// One command line: the step it makes, if any, and the moved time; false,
// after logging the line, its line number and why, when it cannot be parsed.
bool ParseCommandLine(std::string_view line, std::size_t line_number, double& time,
                      std::vector<ScriptStep>& steps) {
  line = line.substr(0, line.find('#'));
  Arguments words(line);
  const std::string_view command = words.Word();
  if (command.empty()) {
    return true;
  }
  const std::string_view rest =
      line.substr(static_cast<std::size_t>(command.data() + command.size() - line.data()));
  LineParser parser(command, rest, time);
  if (!parser.Parse()) {
    REXLOG_ERROR("core", "Input script: cannot parse '{}' (line {}: {})", line, line_number,
                 parser.why());
    return false;
  }
  if (parser.has_step()) {
    steps.push_back(std::move(parser.step()));
  }
  return true;
}

}  // namespace

std::optional<std::vector<ScriptStep>> ParseScript(std::string_view text) {
  std::vector<ScriptStep> steps;
  double time = 0;
  std::size_t line_number = 0;
  for (std::string_view line : SplitAt(text, '\n')) {
    ++line_number;
    // A CR LF pair is one line break.
    if (line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    // A ";" separates commands everywhere, also in a comment or a log text.
    for (const std::string_view command_line : SplitAt(line, ';')) {
      if (!ParseCommandLine(command_line, line_number, time, steps)) {
        return std::nullopt;
      }
    }
  }
  return steps;
}

std::vector<std::uint32_t>& ScanHits() {
  static auto* hits = new std::vector<std::uint32_t>();
  return *hits;
}

bool ResolveAddress(rex::memory::Memory* memory, const ScriptStep& step, std::uint32_t& address) {
  address = step.values.empty() ? 0 : step.values[0];
  if (step.pointer_address == 0) {
    if (step.hit_index >= 0) {
      const std::vector<std::uint32_t>& hits = ScanHits();
      if (static_cast<std::size_t>(step.hit_index) >= hits.size()) {
        REXLOG_WARN("core", "Input script: {} needs scan hit {}, the last scan had {}", step.text,
                    step.hit_index, hits.size());
        return false;
      }
      address += hits[static_cast<std::size_t>(step.hit_index)];
    }
    return true;
  }
  if (memory == nullptr || !IsGuestRangeReadable(*memory, step.pointer_address, 4)) {
    REXLOG_WARN("core", "Input script: {} through {:08X}, which isn't mapped", step.text,
                step.pointer_address);
    return false;
  }
  address += rex::memory::LoadBE<std::uint32_t>(GuestHostAddress(*memory, step.pointer_address));
  return true;
}

}  // namespace dawnrecomp
