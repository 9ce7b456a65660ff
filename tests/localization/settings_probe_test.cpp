// Settings as separate processes see them: a setting stored by one run is read
// by the next, the schema run writes its file and ends, and a restarted game
// waits for the old one.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "settings_pages.h"
#include "temp_dir.h"

namespace {

using dawn::test::ReadFileBytes;
using dawn::test::RunChild;
using dawn::test::WriteFileBytes;

// Puts the program name in front, as the child's argv[0], so that the caller's first argument
// lands in argv[1], where the probe looks for its mode.
dawn::test::ChildResult Probe(std::vector<std::string> arguments,
                              const std::filesystem::path& working_dir = {}) {
  arguments.insert(arguments.begin(), "settings_probe");
  dawn::test::ChildOptions options;
  options.working_dir = working_dir;
  return RunChild(SETTINGS_PROBE, arguments, options);
}

// One stored setting: the file before, the store call, the file after and what a fresh process
// then reads from it.
struct RoundTrip {
  const char* name;
  std::optional<std::string> before;  // none: no file
  const char* setting;
  const char* value;
  // Decides the exit code of the store run and also whether the reading run must be silent on
  // stderr.
  bool stored;
  std::optional<std::string> after;  // none: as before
  std::vector<std::string> read;     // flags read back at the next start
  // The whole stdout of the reading run, one NAME=VALUE line for each flag in read, in that order.
  const char* read_back;
};

class StoreRoundTripTest : public ::testing::TestWithParam<RoundTrip> {};

// Runs the probe twice on the same file. The second process shares no memory with the first, so
// whatever it prints came from the file or from the flag's default.
TEST_P(StoreRoundTripTest, TheNextStartReadsWhatWasStored) {
  const RoundTrip& c = GetParam();
  dawn::test::TempDir dir;
  const auto file = dir / "dawnrecomp.toml";
  if (c.before) {
    WriteFileBytes(file, *c.before);
  }
  const auto stored = Probe({"store", file.string(), c.setting, c.value});
  // The probe returns 0 for "stored" and 3 for "refused".
  EXPECT_EQ(stored.exit_code, c.stored ? 0 : 3) << stored.err;
  // Compares the file byte for byte. Without an expected result the earlier text must be
  // untouched, so a refused store may not change the file.
  EXPECT_EQ(ReadFileBytes(file), c.after.value_or(c.before.value_or("")));
  std::vector<std::string> read = {"read", file.string()};
  read.insert(read.end(), c.read.begin(), c.read.end());
  const auto next_start = Probe(read);
  EXPECT_EQ(next_start.out, c.read_back);
  // The reading run prints each loading problem to stderr. In the one refused case the file itself
  // does not parse, so loading it must report a problem, while after a successful store it must
  // report none.
  EXPECT_EQ(next_start.err.empty(), c.stored) << next_start.err;
}

// Values are normalised on the way in: "250ms" for an integer flag is written as 250. In
// line_break_in_value the break is stored as an escape inside the quotes, so the text after it
// stays part of probe_text and probe_bool still reads true. In hand_edited only the changed line
// loses its indentation, and its trailing comment stays. In not_parsing the file says 9, but the
// flag reads back as its default, 7.
INSTANTIATE_TEST_SUITE_P(
    Files, StoreRoundTripTest,
    ::testing::Values(
        RoundTrip{"missing",
                  std::nullopt,
                  "probe_bool",
                  "false",
                  true,
                  "[\"Graphics\"]\nprobe_bool = false\n",
                  {"probe_bool"},
                  "probe_bool=false\n"},
        RoundTrip{"empty",
                  "",
                  "probe_text",
                  "C:\\a \"b\"",
                  true,
                  "[\"Game\"]\nprobe_text = \"C:\\\\a \\\"b\\\"\"\n",
                  {"probe_text"},
                  "probe_text=C:\\a \"b\"\n"},
        RoundTrip{"hand_edited",
                  "# my settings\n  [ Graphics ]   # display\n   probe_real=2.5    # sharper\n\n"
                  "[Portal]\nprobe_int = 3\n",
                  "probe_real",
                  "0.25",
                  true,
                  "# my settings\n  [ Graphics ]   # display\nprobe_real = 0.25    # sharper\n\n"
                  "[Portal]\nprobe_int = 3\n",
                  {"probe_real", "probe_int"},
                  "probe_real=0.250000\nprobe_int=3\n"},
        RoundTrip{"other_sections_and_unknown_keys",
                  "[Other]\nsomething = \"x\"\n[\"Game\"]\nunknown_key = 1\n",
                  "probe_text",
                  "new",
                  true,
                  "[Other]\nsomething = \"x\"\n[\"Game\"]\nprobe_text = \"new\"\nunknown_key = 1\n",
                  {"probe_text"},
                  "probe_text=new\n"},
        RoundTrip{"indented_section_not_duplicated",
                  "\t[Portal]\n",
                  "probe_int",
                  "250ms",
                  true,
                  "\t[Portal]\nprobe_int = 250\n",
                  {"probe_int"},
                  "probe_int=250\n"},
        RoundTrip{"line_break_in_value",
                  "[\"Graphics\"]\nprobe_bool = true\n",
                  "probe_text",
                  "a\nprobe_bool = false",
                  true,
                  "[\"Graphics\"]\nprobe_bool = true\n\n[\"Game\"]\n"
                  "probe_text = \"a\\nprobe_bool = false\"\n",
                  {"probe_bool", "probe_text"},
                  "probe_bool=true\nprobe_text=a\nprobe_bool = false\n"},
        RoundTrip{"not_parsing",
                  "[\"Game\"]\nprobe_text = \"open\nprobe_int = 9\n",
                  "probe_int",
                  "1",
                  false,
                  std::nullopt,
                  {"probe_int"},
                  "probe_int=7\n"}),
    [](const auto& test) { return std::string(test.param.name); });

// A path that exists but cannot be read as a file must be refused, not treated like a missing
// file, and the folder must still be there afterwards.
TEST(StoreRoundTrip, AFolderInPlaceOfTheFileIsRefused) {
  dawn::test::TempDir dir;
  std::filesystem::create_directory(dir / "dawnrecomp.toml");
  const auto stored = Probe({"store", (dir / "dawnrecomp.toml").string(), "probe_int", "1"});
  EXPECT_EQ(stored.exit_code, 3);
  EXPECT_NE(stored.err.find("Settings: cannot read"), std::string::npos) << stored.err;
  EXPECT_TRUE(std::filesystem::is_directory(dir / "dawnrecomp.toml"));
}

TEST(SettingsSchemaRun, DescribesEveryPageAndRowAndEnds) {
  dawn::test::TempDir dir;
  const auto path = dir / "schema.json";
  const auto run = Probe({"schema", "--settings_schema=" + path.string(), "--language=german"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // The exact match also proves that the run ended inside the schema call: had it returned, the
  // probe would have printed "no schema requested" as well.
  EXPECT_EQ(run.out, "graphics prepared\n");
  const std::string document = ReadFileBytes(path);
  EXPECT_NE(run.err.find("Settings schema written to " + path.string() + " (" +
                         std::to_string(document.size()) + " bytes)"),
            std::string::npos)
      << run.err;
  // Stops at a document that was cut short, before the parser, which throws on malformed input.
  ASSERT_TRUE(document.ends_with("]}\n"));
  const auto json = nlohmann::json::parse(document);
  EXPECT_EQ(json["version"], 1);
  EXPECT_EQ(json["config_file"], "dawnrecomp.toml");

  // Built in this process from the same page function the probe uses, so the comparison follows
  // the pages when rows are added or moved.
  std::vector<std::string> expected;
  for (const auto& page : dawnrecomp::BuildSettingsPages([] {})) {
    for (const auto& row : page.settings) {
      // The schema holds rows that set something, by a flag or a preset. Rows that only run an
      // action or show buttons, such as "Quit the game", are left out.
      if (!row.cvar.empty() || row.preset) {
        expected.push_back(page.en + "/" + page.de + ": " + row.en + "/" + row.de);
      }
    }
  }
  std::vector<std::string> written;
  for (const auto& page : json["pages"]) {
    for (const auto& row : page["settings"]) {
      written.push_back(page["en"].get<std::string>() + "/" + page["de"].get<std::string>() + ": " +
                        row["en"].get<std::string>() + "/" + row["de"].get<std::string>());
      EXPECT_FALSE(row["help_en"].get<std::string>().empty());
      EXPECT_FALSE(row["help_de"].get<std::string>().empty());
    }
  }
  // Compares order as well as content, and a row that is missing or written twice fails too.
  EXPECT_EQ(written, expected);
  // Page 2 is Game and its first row is the language. The value comes from the command line above,
  // while the default stays the declared one.
  const auto& language = json["pages"][2]["settings"][0];
  EXPECT_EQ(language["cvar"], "language");
  EXPECT_EQ(language["value"], "german");
  EXPECT_EQ(language["default"], "auto");
  // The first pair of "best" is the resolution scale, and index 1 of that pair is its value.
  EXPECT_EQ(json["pages"][0]["settings"][0]["presets"]["best"][0][1], "3");
}

// The parent folders do not exist, so opening the output fails. The run must still end there, with
// code 1, and must not claim success.
TEST(SettingsSchemaRun, AnUnwritablePathEndsWithOneAndSaysWhy) {
  dawn::test::TempDir dir;
  const auto run =
      Probe({"schema", "--settings_schema=" + (dir / "no" / "such" / "s.json").string()});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err.find("Settings schema written"), std::string::npos);
  EXPECT_NE(run.err.find("Settings schema: cannot write"), std::string::npos) << run.err;
}

TEST(SettingsSchemaRun, WithoutTheFlagStartUpGoesOn) {
  const auto run = Probe({"schema"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "no schema requested\n");
}

// The first run starts a second one, lingers for 300 ms, and only then leaves its old_ended file.
// The second run looks for that file after its wait and writes the verdict and its own arguments,
// which this test reads back.
TEST(Restart, TheNewGameWaitsAndCarriesExactlyOneMark) {
  dawn::test::TempDir dir;
  // Started itself by an earlier restart whose game has long gone.
  const auto run =
      Probe({"restart", dir.path().string(), "--probe_int=3", "--restart_wait_pid=4194304"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "window closed\n");
  EXPECT_NE(run.err.find("Settings menu: restarting"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Settings menu: restarted; the old game has ended"), std::string::npos)
      << run.err;
  // The first run wrote its process id here, which is the id the new mark has to carry.
  std::istringstream first(ReadFileBytes(dir / "first"));
  std::string old_pid;
  first >> old_pid;
  std::istringstream lines(ReadFileBytes(dir / "arguments"));
  std::vector<std::string> arguments;
  for (std::string line; std::getline(lines, line);) {
    arguments.push_back(line);
  }
  // One verdict line, the program name and four arguments.
  ASSERT_EQ(arguments.size(), 6u);
  EXPECT_EQ(arguments[0], "after the old game");
  // Skips the verdict and the program name. The wait argument given above must be replaced, not
  // joined by a second one, or each further restart would make the command line longer.
  EXPECT_EQ(std::vector(arguments.begin() + 2, arguments.end()),
            (std::vector<std::string>{"restart", dir.path().string(), "--probe_int=3",
                                      "--restart_wait_pid=" + old_pid}));
}

}  // namespace
