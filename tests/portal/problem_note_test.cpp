// The problem note in-process: a drawer without a window (the test moves the
// mouse, types and presses keys), a headless window's presenter holding the
// title's picture, fake controllers and the note's clock moved by hand.
#include "portal_rex/dev_overlays/problem_note.h"

#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "log_capture.h"
#include "menu_input_fixture.h"
#include "portal/picture_files.h"
#include "portal_rex/menu_input/portal_menu_input.h"
#include "portal_rex/portal_menu/services.h"
#include "rex/cvar.h"
#include "rex/ui/imgui_compat.h"
#include "rex/ui/imgui_drawer.h"
#include "rex/ui/immediate_drawer.h"
#include "rex/ui/presenter.h"
#include "rex/ui/window.h"
#include "rex/ui/windowed_app_context.h"
#include "screenshot.h"
#include "temp_dir.h"

namespace dawn::test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kPictureWidth = 64;
constexpr std::uint32_t kPictureHeight = 36;
// Left half red, right half blue, alpha 0 as a title may hand it in.
std::vector<std::uint8_t> TitlePicture() {
  // Rows lie top to bottom with no padding, 64 * 4 = 256 bytes each; columns 0 to 31 are red and
  // 32 to 63 blue.
  std::vector<std::uint8_t> rgba(kPictureWidth * kPictureHeight * 4);
  for (std::uint32_t y = 0; y < kPictureHeight; ++y) {
    for (std::uint32_t x = 0; x < kPictureWidth; ++x) {
      std::uint8_t* pixel = &rgba[(y * kPictureWidth + x) * 4];
      const bool left = x < kPictureWidth / 2;
      pixel[0] = left ? 200 : 30;
      pixel[1] = 30;
      pixel[2] = left ? 30 : 200;
      pixel[3] = 0;
    }
  }
  return rgba;
}

// Splits at each line feed and leaves it out. Text after the last line feed is not returned but
// fails the check: "a\nb" gives only "a", with start 2 against size 3. An empty text gives no
// lines and passes.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos;
       start = end + 1, end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "the last line ends in a line feed";
  return lines;
}

class ProblemNoteTest : public ::testing::Test {
 protected:
  // The working directory moves into the temporary folder first, since the note writes to the
  // relative path logs/. Window, presenter, immediate drawer and drawer then follow in that order,
  // because each is built from the ones before it.
  ProblemNoteTest() {
    previous_folder_ = fs::current_path();
    fs::current_path(dir_.path());
    window_ = rex::ui::Window::Create(context_, "note", 1280, 720);
    presenter_ = rex::ui::Presenter::Create(*window_);
    immediate_ = std::make_unique<rex::ui::ImmediateDrawer>(presenter_->renderer());
    immediate_->SetPresenter(presenter_.get());
    drawer_ = std::make_unique<rex::ui::ImGuiDrawer>(nullptr, presenter_.get(), immediate_.get());
    brightkins::InitProblemNote(drawer_.get(), &context_);
    // The note's picture comes through the portal menu's capture.
    brightkins::RegisterPortalMenu(drawer_.get(), &context_, immediate_.get());
    brightkins::SetProblemNoteServices(
        {.portal_contents = [this] { return portal_text_; },
         .show_toast = [this](std::string text) { toasts_.push_back(std::move(text)); }});
    // The clock captures nothing, which is why now_ is static: the function stays valid even when
    // no fixture exists.
    brightkins::SetProblemNoteClock([] { return now_.load(); });
    // As the window's SDL backend maps it: the text field's Enter.
    Io().KeyMap[ImGuiKey_Enter] = SDL_SCANCODE_RETURN;
  }

  // Runs before the members are destroyed, so the note and the menu let go of the drawer and
  // context while both still exist. Services, clock and language are process-wide and would
  // otherwise leak into the next test; the services' lambdas also hold this fixture's address. The
  // working directory is restored before dir_ goes.
  ~ProblemNoteTest() override {
    brightkins::ShutdownProblemNote();
    brightkins::InitProblemNote(nullptr, nullptr);
    brightkins::ShutdownPortalMenu();
    brightkins::SetProblemNoteServices({});
    brightkins::SetProblemNoteClock({});
    rex::cvar::SetFlagByName("user_language", "1");
    ResetMenuInput();
    fs::current_path(previous_folder_);
  }

  // Opens the note and gives its text field the keyboard, as two frames do.
  void OpenAndFocus() {
    brightkins::OpenProblemNote();
    Turn();
    Turn();
  }

  void ShowTitlePicture() {
    const std::vector<std::uint8_t> picture = TitlePicture();
    presenter_->SetGuestOutput(kPictureWidth, kPictureHeight, picture.data());
  }

  // One turn of the UI thread: posted tasks, one frame, deferred tasks.
  void Turn() {
    // The deferred tasks come last, so a note that closes during the frame is already gone when
    // Turn returns.
    context_.ExecutePendingFunctions();
    drawer_->BuildFrame();
    context_.ExecuteDeferredFunctions();
  }
  // The clock counts nanoseconds: 380 ms adds 380,000,000. Widening to 64 bits before multiplying
  // matters, as a 32-bit product would overflow from 2148 ms on.
  void Advance(int milliseconds) { now_ += std::int64_t{milliseconds} * 1'000'000; }

  // ImGui's IO belongs to the current context, so this drawer's context is selected on every call;
  // another drawer may have made its own current.
  ImGuiIO& Io() {
    ImGui::SetCurrentContext(drawer_->context());
    return ImGui::GetIO();
  }
  // Press and release each get a frame of their own; both within one frame could be missed or
  // merged. The release is sent even when the press has closed the note, so no key stays down for
  // the next one.
  void TapKey(ImGuiNamedKey key) {
    ImGuiCompat::AddKeyEvent(Io(), key, true);
    Turn();
    ImGuiCompat::AddKeyEvent(Io(), key, false);
    Turn();
  }
  void Type(const char* text) {
    Io().AddInputCharactersUTF8(text);
    Turn();
  }
  // The middle of a kind row on the 1280 x 720 display.
  static ImVec2 RowCentre(int row) {
    // Repeats the note's own layout, so a change of measures there must be made here too. At scale
    // 2/3 the panel is 653.3 wide and 465.3 high, with its top at 127.3. Row 1 is then at x =
    // 446.7 and y = 127.3 + (176 + 64 + 28) * 2/3 = 306. Rows count from 0.
    const float scale = 720.0f / 1080.0f;
    const float width = 980 * scale;
    const float height = 7 * (8 + 56) * scale + 250 * scale;
    const float top = (720 - height) / 2;
    return ImVec2(640 - width / 2 + 200 * scale,
                  top + (176 + static_cast<float>(row) * 64 + 28) * scale);
  }
  // The pointer rests on the row for one frame before the button goes down, so the row is already
  // hovered when the press arrives; the release is a third frame.
  void ClickRow(int row) {
    Io().MousePos = RowCentre(row);
    Turn();
    Io().MouseDown[0] = true;
    Turn();
    Io().MouseDown[0] = false;
    Turn();
  }
  // The state is built afresh each time, so whatever is not passed is let go: Pad(pad, 0) releases
  // the buttons and centres the stick.
  void Pad(rex::input::DeviceId pad, std::uint16_t buttons, std::int16_t stick_y = 0) {
    rex::input::Gamepad state;
    state.buttons = buttons;
    state.thumb_ly = stick_y;
    rig_.pads().SetPad(pad, state);
    Turn();
  }

  // Gives bare names, which callers join to the logs folder again. A missing folder, or a plain
  // file in its place, counts as no notes; the error_code overload keeps that from throwing.
  std::vector<fs::path> Notes() const {
    std::error_code error;
    return fs::is_directory(dir_ / "logs", error) ? FolderContents(dir_ / "logs")
                                                  : std::vector<fs::path>{};
  }
  // Returns the first text file found and does not check that it is the only one; tests that care
  // count Notes() themselves. With none it records a failure and returns an empty text, so the
  // caller's own checks still run.
  std::string OnlyNoteText() const {
    for (const fs::path& name : Notes()) {
      if (name.extension() == ".txt") {
        return ReadFileBytes(dir_ / "logs" / name);
      }
    }
    ADD_FAILURE() << "no note written";
    return {};
  }

  // The order of these members matters: they are destroyed from the bottom up, so the drawer goes
  // before the immediate drawer, presenter and window it was built on, and the temporary folder
  // outlives them all.
  TempDir dir_;
  fs::path previous_folder_;
  LogCapture log_;
  MenuInputRig rig_;
  rex::ui::WindowedAppContext context_;
  std::unique_ptr<rex::ui::Window> window_;
  std::unique_ptr<rex::ui::Presenter> presenter_;
  std::unique_ptr<rex::ui::ImmediateDrawer> immediate_;
  std::unique_ptr<rex::ui::ImGuiDrawer> drawer_;
  std::string portal_text_;
  std::vector<std::string> toasts_;
  // Shared by all tests of the fixture and not reset between them, so a test may rely only on the
  // time it adds itself.
  static std::atomic<std::int64_t> now_;
};

std::atomic<std::int64_t> ProblemNoteTest::now_{1'000'000'000};

TEST_F(ProblemNoteTest, ClickingARowAfterTypingSavesTheTextAndTheTitlesPicture) {
  // Picture first, then the note: the log line checked below shows that the picture is already
  // kept at opening.
  ShowTitlePicture();
  portal_text_ = "Sprocket (player 1), Ember Gate";
  OpenAndFocus();
  ASSERT_TRUE(brightkins::IsProblemNoteOpen());
  EXPECT_TRUE(brightkins::IsMenuOpen()) << "the game gets no input while the note is open";
  EXPECT_TRUE(log_.Has("info Problem note: opened (picture kept)"));
  Type("the water wobbles");
  // Row 1 is the second kind, "Sound". The click both chooses the kind and saves.
  ClickRow(1);

  EXPECT_FALSE(brightkins::IsMenuOpen());
  EXPECT_FALSE(brightkins::IsProblemNoteOpen()) << "removed on the turn it closed";
  const std::vector<fs::path> notes = Notes();
  ASSERT_EQ(notes.size(), 2u);
  // The names come in order, so the .png precedes the .txt and notes[1] is the text.
  const std::string name = notes[1].stem().string();
  EXPECT_EQ(notes[0], name + ".png");
  EXPECT_EQ(notes[1], name + ".txt");
  // The name holds the wall clock's time, so only its length is compared; a suffix such as "-2"
  // would make it longer.
  ASSERT_EQ(name.size(), std::string("problem-2026-12-27-031500").size()) << name;

  const std::vector<std::string> lines = Lines(OnlyNoteText());
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "Problem noted in the game");
  EXPECT_EQ(lines[1], "Game: " + fs::read_symlink("/proc/self/exe").stem().string());
  EXPECT_TRUE(lines[2].starts_with("When: ")) << lines[2];
  // The last digit of the minutes and the seconds are left open, so any running time up to 0:09:59
  // matches.
  EXPECT_TRUE(lines[2].find(" (running for 0:0") != std::string::npos) << lines[2];
  EXPECT_EQ(lines[3], "Kind: Sound");
  EXPECT_EQ(lines[4], "Note: the water wobbles");
  EXPECT_EQ(lines[5], "On the portal: Sprocket (player 1), Ember Gate");
  EXPECT_EQ(lines[6], "Picture: " + name + ".png");
  EXPECT_TRUE(
      log_.Has("warning Problem noted by the player: Sound: the water wobbles (" + name + ".txt)"));
  EXPECT_EQ(toasts_,
            std::vector<std::string>{"Noted. Report a problem in Lanternhall sends it along."});

  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
  ASSERT_TRUE(brightkins::LoadImageRgba(dir_ / "logs" / notes[0], width, height, rgba));
  ASSERT_EQ(width, kPictureWidth);
  ASSERT_EQ(height, kPictureHeight);
  // The first pixel is red and now opaque, though the title's alpha was 0.
  EXPECT_EQ(std::vector<int>(rgba.begin(), rgba.begin() + 4), (std::vector<int>{200, 30, 30, 255}));
  // Byte 252, the last pixel of the first row. Checking both ends would catch a mirrored picture
  // as well as swapped colour channels.
  const std::size_t right = (kPictureWidth - 1) * 4;
  EXPECT_EQ(std::vector<int>(rgba.begin() + right, rgba.begin() + right + 4),
            (std::vector<int>{30, 30, 200, 255}));
}

TEST_F(ProblemNoteTest, EscapeBOrTheSettingsMenuCloseTheNoteWithoutWriting) {
  const rex::input::DeviceId pad = rig_.Plug();
  rig_.Poll(pad);
  const std::vector<std::pair<const char*, std::function<void()>>> ways = {
      {"Escape", [this] { TapKey(ImGuiNamedKey_Escape); }},
      {"B", [&] { Pad(pad, kB); }},
      {"the settings menu opening", [this] { EXPECT_TRUE(brightkins::CloseOpenMenu()); }},
  };
  // The same fixture goes through all three ways, so each must leave things fit for the next
  // opening.
  for (const auto& [way, close] : ways) {
    brightkins::OpenProblemNote();
    ASSERT_TRUE(brightkins::IsProblemNoteOpen()) << way;
    Turn();
    close();
    // Does two jobs: it releases B before the next round, and its turn runs the deferred tasks,
    // which CloseOpenMenu alone does not.
    Pad(pad, 0);
    EXPECT_FALSE(brightkins::IsProblemNoteOpen()) << way;
    EXPECT_FALSE(brightkins::IsMenuOpen()) << way;
  }
  EXPECT_TRUE(Notes().empty());
  EXPECT_FALSE(log_.Has("Problem noted by the player"));
  EXPECT_TRUE(toasts_.empty());
}

TEST_F(ProblemNoteTest, OpensOnlyOnceAndNotOverAnotherMenu) {
  // A second Init replaces the stored drawer, here with none, and opening then does nothing.
  brightkins::InitProblemNote(nullptr, &context_);
  brightkins::OpenProblemNote();
  EXPECT_FALSE(brightkins::IsProblemNoteOpen()) << "no drawer";
  brightkins::InitProblemNote(drawer_.get(), &context_);

  brightkins::SetMenuOpen(true);
  brightkins::OpenProblemNote();
  EXPECT_FALSE(brightkins::IsProblemNoteOpen()) << "another menu holds the input";
  brightkins::SetMenuOpen(false);

  brightkins::OpenProblemNote();
  brightkins::OpenProblemNote();
  // One line in all: neither the two refused openings above nor the repeated one logs "opened".
  EXPECT_EQ(log_.Lines("Problem note: opened"), 1);
  EXPECT_TRUE(log_.Has("Problem note: opened (no picture)")) << "the title showed nothing yet";
  // Here the note goes without a turn of the UI thread. The fixture's destructor calls this again,
  // so it must also work with no note left.
  brightkins::ShutdownProblemNote();
  EXPECT_FALSE(brightkins::IsProblemNoteOpen());
  EXPECT_FALSE(brightkins::IsMenuOpen()) << "destroying the note lets the input go";
}

TEST_F(ProblemNoteTest, AHeldAWaitsForItsReleaseAndTheStickRepeatsThenStops) {
  const rex::input::DeviceId pad = rig_.Plug();
  // A is down before the first poll, as when the player has just pressed it on the row that opens
  // the note.
  rig_.pads().SetButtons(pad, kA);
  rig_.Poll(pad);
  brightkins::OpenProblemNote();
  Turn();
  Turn();
  EXPECT_TRUE(brightkins::IsProblemNoteOpen()) << "the A that chose the row does not save";

  Pad(pad, 0);
  Pad(pad, 0, -30000);  // kind 1
  Advance(379);
  Pad(pad, 0, -30000);
  Advance(2);
  Pad(pad, 0, -30000);  // kind 2 after 380 ms
  // Six steps from kind 2 reach the last kind, 6, after four; the other two must change nothing.
  // If the choice wrapped round its seven rows it would end on (2 + 6) % 7 = 1, "Sound", and the
  // check below would fail.
  for (int i = 0; i < 6; ++i) {
    Advance(110);
    Pad(pad, 0, -30000);  // then every 110 ms: 3, 4, 5, 6 and no further
  }
  Pad(pad, 0);
  Pad(pad, kA);
  EXPECT_FALSE(brightkins::IsProblemNoteOpen());
  EXPECT_NE(OnlyNoteText().find("\nKind: Something else\n"), std::string::npos);
  EXPECT_TRUE(log_.Has("Problem noted by the player: Something else (problem-"))
      << "an empty note leaves the label and the name";
}

TEST_F(ProblemNoteTest, WithoutAPictureTheTextSaysNoneAndEnterSaves) {
  OpenAndFocus();
  // Down, down, up ends on row 1. Row 0 is chosen at opening, and each tap moves one row although
  // it lasts two frames.
  TapKey(ImGuiNamedKey_DownArrow);
  TapKey(ImGuiNamedKey_DownArrow);
  TapKey(ImGuiNamedKey_UpArrow);
  TapKey(ImGuiNamedKey_Enter);
  const std::vector<fs::path> notes = Notes();
  ASSERT_EQ(notes.size(), 1u) << "no picture file";
  const std::string text = OnlyNoteText();
  EXPECT_NE(text.find("\nKind: Sound\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nOn the portal: nothing\n"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("\nPicture: none\n")) << text;
  EXPECT_EQ(toasts_.size(), 1u);
}

TEST_F(ProblemNoteTest, ANoteThatCannotBeWrittenSaysSoInsteadOfNoted) {
  // A plain file named logs keeps the folder from being created, so both the picture and the text
  // fail to save.
  WriteFileBytes(dir_ / "logs", "a file where the folder should be");
  ShowTitlePicture();
  OpenAndFocus();
  TapKey(ImGuiNamedKey_Enter);
  EXPECT_FALSE(brightkins::IsProblemNoteOpen());
  EXPECT_EQ(toasts_, std::vector<std::string>{"The note could not be saved. See the log for why."});
  // Each failed write names its file and the system's reason; nothing is
  // reported as noted in a file that does not exist.
  for (const char* part : {"warning Problem note: could not save the picture logs/problem-",
                           ".png: cannot create a temporary file", "(Not a directory)",
                           "warning Problem note: could not save logs/problem-",
                           "Problem noted by the player: Picture or graphics (not saved)"}) {
    EXPECT_TRUE(log_.Has(part)) << part << "\n" << log_.Text();
  }
  // A saved note's log line ends in its file name and a bracket, so this text must not appear.
  EXPECT_FALSE(log_.Has(".txt)")) << log_.Text();
}

TEST_F(ProblemNoteTest, NotesOfTheSameSecondKeepEachOther) {
  ShowTitlePicture();
  for (int note = 0; note < 3; ++note) {
    OpenAndFocus();
    TapKey(ImGuiNamedKey_Enter);
    ASSERT_FALSE(brightkins::IsProblemNoteOpen());
  }
  const std::vector<fs::path> notes = Notes();
  // Three texts and three pictures: no note overwrote another's file.
  EXPECT_EQ(notes.size(), 6u);
  EXPECT_EQ(std::count_if(notes.begin(), notes.end(),
                          [](const fs::path& name) { return name.extension() == ".txt"; }),
            3);
  EXPECT_EQ(toasts_.size(), 3u);
  EXPECT_EQ(toasts_.back(), "Noted. Report a problem in Lanternhall sends it along.");

  // The names come from the wall clock's second, which may tick between two
  // notes: within each second they run plain, "-2", "-3", each picture named
  // as its note.
  const std::size_t plain_size = std::string("problem-2026-12-27-031500").size();
  std::map<std::string, std::vector<std::string>> suffixes_by_second;
  for (const fs::path& name : notes) {
    const std::string stem = name.stem().string();
    ASSERT_GE(stem.size(), plain_size) << stem;
    if (name.extension() == ".txt") {
      // The first plain_size characters name the second and the rest is the suffix, empty for that
      // second's first note.
      suffixes_by_second[stem.substr(0, plain_size)].push_back(stem.substr(plain_size));
      EXPECT_TRUE(std::find(notes.begin(), notes.end(), stem + ".png") != notes.end()) << stem;
    }
  }
  const std::vector<std::string> in_order = {"", "-2", "-3"};
  // If the clock ticks after the second note, the groups are {"", "-2"} and {""}; each must match
  // the start of in_order.
  for (auto& [second, suffixes] : suffixes_by_second) {
    // Sorted again because file names order differently: "-" comes before ".", so the "-2.txt"
    // name stands ahead of the plain one.
    std::sort(suffixes.begin(), suffixes.end());
    EXPECT_EQ(suffixes, std::vector<std::string>(
                            in_order.begin(),
                            in_order.begin() + static_cast<std::ptrdiff_t>(suffixes.size())))
        << second;
  }
}

TEST(RunningTimeText, WholeHoursThenMinutesAndSeconds) {
  constexpr std::int64_t kSecond = 1'000'000'000;
  EXPECT_EQ(brightkins::RunningTimeText(0), "0:00:00");
  // 59.5 s shows as 59: fractions are cut off, not rounded.
  EXPECT_EQ(brightkins::RunningTimeText(59 * kSecond + kSecond / 2), "0:00:59");
  // Hours run on past a day and are not padded, while minutes and seconds always take two digits.
  EXPECT_EQ(brightkins::RunningTimeText((27 * 3600 + 3 * 60 + 5) * kSecond), "27:03:05");
}

// The note drawn over the game on a real (headless) window, in both languages;
// the file keeps the English kind in German too.
TEST_F(ProblemNoteTest, ScreenshotsInEnglishAndGerman) {
  // This drawer has the window, unlike the fixture's, and the note is pointed at it. It is
  // destroyed at the end of the test body, before the fixture's destructor runs, so each note must
  // be gone by then.
  rex::ui::ImGuiDrawer drawer(window_.get(), presenter_.get(), immediate_.get());
  brightkins::InitProblemNote(&drawer, &context_);
  ShowTitlePicture();
  for (const char* language : {"en", "de"}) {
    rex::cvar::SetFlagByName("user_language", language == std::string("de") ? "3" : "1");
    brightkins::OpenProblemNote();
    Advance(200);  // past the fade-in
    for (int frame = 0; frame < 2; ++frame) {
      window_->ProcessEvents();
      drawer.BuildFrame();
      presenter_->Paint([&] { drawer.RenderFrame(); });
    }
    rex::ui::RawImage frame;
    ASSERT_TRUE(presenter_->CaptureFrameRgba(frame));
    SaveScreenshot("problem_note_tests", std::string("note-") + language, frame);
    ASSERT_TRUE(brightkins::CloseOpenMenu());
    // Removes the closed note before the next language opens one. Turn would not do here, as it
    // draws the fixture's drawer.
    context_.ExecuteDeferredFunctions();
  }
}

TEST_F(ProblemNoteTest, TheGermanNoteWritesTheEnglishKind) {
  // "3" selects German; the fixture's destructor sets the flag back to "1".
  rex::cvar::SetFlagByName("user_language", "3");
  OpenAndFocus();
  TapKey(ImGuiNamedKey_DownArrow);
  TapKey(ImGuiNamedKey_Enter);
  EXPECT_NE(OnlyNoteText().find("\nKind: Sound\n"), std::string::npos);
  EXPECT_EQ(toasts_, std::vector<std::string>{"Notiert. Problem melden im Hub schickt es mit."});
}

}  // namespace
}  // namespace dawn::test
