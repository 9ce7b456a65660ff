// The portal developer overlay in-process, on the software portal and a figures
// folder of test files. What a frame shows is read through ImGui's text log,
// which records every text the frame draws (closed headers draw nothing).
// Each test runs in a process of its own, so each installs the portal afresh.
#include "portal_rex/dev_overlays/portal_overlay_dialog.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fake_real_portal.h"
#include "figure_fixtures.h"
#include "log_capture.h"
#include "portal/usb/hid_transport.h"
#include "portal/usb/usb_portal.h"
#include "portal_rex/front/portal_rex.h"
#include "rex/cvar.h"
#include "rex/ui/binds.h"
#include "rex/ui/imgui_drawer.h"
#include "rex/ui/presenter.h"
#include "rex/ui/window.h"
#include "rex/ui/windowed_app_context.h"
#include "screenshot.h"
#include "temp_dir.h"

namespace dawn::test {
namespace {

namespace fs = std::filesystem;

// Starts ImGui's text log (into the windowless drawer's own clipboard) before
// the dialogs after it draw; it forces no header open.
class LogStart : public rex::ui::ImGuiDialog {
 public:
  using ImGuiDialog::ImGuiDialog;
  void OnDraw(ImGuiIO&) override { ImGui::LogToClipboard(0); }
};

// Opens the file list's headers as a click on each would, drawn before the
// overlay into its window.
class OpenFileListHeaders : public rex::ui::ImGuiDialog {
 public:
  OpenFileListHeaders(rex::ui::ImGuiDrawer* drawer, std::vector<std::string> headers)
      : ImGuiDialog(drawer), headers_(std::move(headers)) {}
  void OnDraw(ImGuiIO&) override {
    // Begin with a title already in use adds to that same window. The title and the child's name
    // have to match the overlay's, because ImGui builds its ids from them.
    ImGui::Begin("Glimmerstand");
    ImGui::BeginChild("figure_list", ImVec2(0, 0), true);
    for (const std::string& header : headers_) {
      // Must run inside the child: both the id and the storage belong to the current window. A 1
      // marks the header as open, and it stays open in later frames.
      ImGui::GetStateStorage()->SetInt(ImGui::GetID(header.c_str()), 1);
    }
    ImGui::EndChild();
    ImGui::End();
  }

 private:
  std::vector<std::string> headers_;
};

class LogEnd : public rex::ui::ImGuiDialog {
 public:
  // Keeps a reference, so the string has to outlive the dialog. It is filled during a draw, not
  // here.
  LogEnd(rex::ui::ImGuiDrawer* drawer, std::string& text) : ImGuiDialog(drawer), text_(text) {}
  void OnDraw(ImGuiIO&) override {
    // The text reaches the clipboard when the log is finished, so it is read after that.
    ImGui::LogFinish();
    text_ = ImGui::GetClipboardText();
  }

 private:
  std::string& text_;
};

// Fills save area A only, with fixed experience, so that gold and nickname are what a test can
// tell figures apart by.
FigureDump LevelledFigure(std::uint16_t toy_id, std::uint16_t gold, std::u16string nickname) {
  FigureDump dump = FixtureFigure(toy_id, 0);
  WriteCharacter(dump, SaveAreaId::kA,
                 {.experience = 2000, .gold = gold, .nickname = std::move(nickname)});
  return dump;
}

class PortalOverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    brightkins::portal::SetHidTransport(nullptr);  // the system's, as a player has
    // Flags and files are all set before InstallPortal at the end, so the portal comes up as
    // software, without audio and with its folder filled.
    ASSERT_TRUE(rex::cvar::SetFlagByName("portal_audio", "off"));
    ASSERT_TRUE(rex::cvar::SetFlagByName("portal_mode", "software"));
    ASSERT_TRUE(rex::cvar::SetFlagByName("portal_figures_dir", PathToUtf8(figures_)));
    // One figure directly in the folder, one in a game folder and, below, one file too short to be
    // a figure. They cover the group without a folder, a named group and an unreadable entry.
    WriteFileBytes(figures_ / "Loose.dump", FileBytes(FixtureFigure(1, 0)));
    WriteFileBytes(figures_ / "Dawnrise" / "Whistle.dump",
                   FileBytes(LevelledFigure(0, 345, u"Pip")));
    WriteFileBytes(figures_ / "Dawnrise" / "Broken.dump", "too short");
    brightkins::InstallPortal(dir_ / "shared");
  }

  static std::string PathToUtf8(const fs::path& path) {
    // In C++20 u8string holds char8_t, which does not convert to std::string, so the bytes are
    // copied over one by one.
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
  }

  // The texts one frame of the overlay draws, after a first frame (in which a
  // new window only measures itself).
  std::string Frame(brightkins::PortalOverlayDialog& overlay,
                    std::vector<std::string> open_headers = {}) {
    drawer_.BuildFrame();
    // Dialogs draw in the order they were added, and the overlay added itself when it was
    // constructed. Taking it out and adding it again below puts it between LogStart and LogEnd.
    drawer_.RemoveDialog(&overlay);
    std::string text;
    {
      // Added before LogStart, so what it draws is not in the log. The helpers leave the drawer at
      // the end of this block, while the overlay stays in it for the next call.
      OpenFileListHeaders open(&drawer_, std::move(open_headers));
      LogStart start(&drawer_);
      drawer_.AddDialog(&overlay);
      LogEnd end(&drawer_, text);
      drawer_.BuildFrame();
    }
    return text;
  }

  TempDir dir_;
  // The two escaped bytes are the UTF-8 form of a u with umlaut, so every test here also runs on a
  // path that is not plain ASCII.
  fs::path figures_ = dir_ / "Figures \xc3\xbc";
  // No window and no presenter: frames are built for their text but cannot be painted.
  rex::ui::ImGuiDrawer drawer_{nullptr, nullptr, nullptr};
};

void ExpectShown(const std::string& text, const std::vector<std::string>& parts) {
  for (const std::string& part : parts) {
    // On failure the whole frame's text is printed, so the log shows what was drawn instead.
    EXPECT_NE(text.find(part), std::string::npos) << "not shown: " << part << "\n" << text;
  }
}

TEST_F(PortalOverlayTest, ListsTheFilesByGameFolderWithTheirStatisticsAndTheSlot) {
  ASSERT_TRUE(brightkins::PlaceFigureFile(0, figures_ / "Dawnrise" / "Whistle.dump"));
  brightkins::PortalOverlayDialog overlay(&drawer_);
  // Nothing has opened a header yet, so this frame shows the group names alone. The next call
  // opens both and compares.
  const std::string closed = Frame(overlay);
  ExpectShown(closed, {"(no game folder)", "Dawnrise"});
  EXPECT_EQ(closed.find("Place"), std::string::npos) << "closed headers hide their files";
  const std::string text = Frame(overlay, {"(no game folder)", "Dawnrise"});
  // A readable file goes by its figure's name, so Loose.dump appears as Mirelock, while the broken
  // one goes by its file name. "(Lv " stops before the number, so the level itself is not fixed
  // here.
  ExpectShown(text,
              {"New Figure", "Slot 0: Runewhistle", "Remove", "Rescan", "(no game folder)",
               "Mirelock", "Dawnrise", "Runewhistle", "Broken", "(Lv ", "gold, \"Pip\")", "Place"});
  // Files outside a game folder come first. find gives the first place a text appears, which for
  // both is the header.
  EXPECT_LT(text.find("(no game folder)"), text.find("Dawnrise"));
  EXPECT_EQ(text.find("Slot 1:"), std::string::npos) << "the combo is closed";
}

TEST_F(PortalOverlayTest, SlotLabelsFallBackToTheFileThenSayEmpty) {
  const fs::path blank = figures_ / "Nameless.dump";
  // A toy id and variant without a catalogue name, so the label falls back to the file name
  // without its extension.
  WriteFileBytes(blank, FileBytes(FixtureFigure(0x7777, 0x0042)));
  ASSERT_TRUE(brightkins::PlaceFigureFile(2, blank));
  ASSERT_TRUE(brightkins::PlaceFigureFile(3, figures_ / "Loose.dump"));
  brightkins::portal::SoftwarePortal* software = brightkins::ActiveSoftwarePortal();
  ASSERT_NE(software, nullptr);
  // Deleted after placing: the label has to come from the figure data in the slot and cannot need
  // the file again.
  fs::remove(figures_ / "Loose.dump");
  EXPECT_EQ(brightkins::SlotLabel(*software, 3), "Slot 3: Mirelock") << "its file was deleted";
  EXPECT_EQ(brightkins::SlotLabel(*software, 2), "Slot 2: Nameless");
  EXPECT_EQ(brightkins::SlotLabel(*software, 15), "Slot 15: empty");
}

TEST_F(PortalOverlayTest, StatisticsFollowTheFileAndTheFolderChange) {
  const fs::path whistle = figures_ / "Dawnrise" / "Whistle.dump";
  brightkins::PortalOverlayDialog overlay(&drawer_);
  ExpectShown(Frame(overlay, {"(no game folder)", "Dawnrise"}), {"345 gold"});
  WriteFileBytes(whistle, FileBytes(LevelledFigure(0, 999, u"")));
  // Moves the file's time five seconds on. Two writes close together could otherwise carry the
  // same time, and the change would go unnoticed.
  fs::last_write_time(whistle, fs::last_write_time(whistle) + std::chrono::seconds(5));
  const std::string changed = Frame(overlay, {"(no game folder)", "Dawnrise"});
  // The bracket right after "gold" also shows that an empty nickname leaves out the comma and
  // quotes.
  ExpectShown(changed, {"999 gold)"});
  EXPECT_EQ(changed.find("345 gold"), std::string::npos);

  const fs::path empty = dir_ / "Empty";
  fs::create_directories(empty);
  // An empty folder, a missing one, a file in place of a folder and no setting at all: each has a
  // message of its own. The same overlay is used throughout, so it has to notice each change of
  // the flag.
  const std::vector<std::pair<std::string, std::string>> folders = {
      {PathToUtf8(empty), "No .dump files found under '" + PathToUtf8(empty) + "'."},
      {PathToUtf8(dir_ / "missing"),
       "The folder '" + PathToUtf8(dir_ / "missing") + "' does not exist."},
      {PathToUtf8(whistle), "'" + PathToUtf8(whistle) + "' is not a folder."},
      {"", "No figures folder is set."},
  };
  for (const auto& [folder, shown] : folders) {
    ASSERT_TRUE(rex::cvar::SetFlagByName("portal_figures_dir", folder));
    ExpectShown(Frame(overlay), {shown});
  }
}

TEST_F(PortalOverlayTest, WithoutASoftwarePortalItSaysHowToGetOne) {
  const std::vector<std::pair<const char*, const char*>> modes = {
      {"none", "No software portal is active"},
      {"usb", "portal_mode is 'usb' but no USB portal is currently connected."},
  };
  for (const auto& [mode, shown] : modes) {
    // The mode is changed after the portal was installed, so the active portal has to follow the
    // flag.
    ASSERT_TRUE(rex::cvar::SetFlagByName("portal_mode", mode));
    brightkins::PortalOverlayDialog overlay(&drawer_);
    const std::string text = Frame(overlay);
    ExpectShown(text, {shown});
    EXPECT_EQ(text.find("New Figure"), std::string::npos) << mode;
  }
}

// The player switches to the new-figure list and filters for a villain: only
// the Cagewarden header with its Villains node shows.
TEST_F(PortalOverlayTest, AVillainOnlyFilterShowsCagewardenWithItsVillains) {
  brightkins::PortalOverlayDialog overlay(&drawer_);
  ImGui::SetCurrentContext(drawer_.context());
  ImGuiIO& io = ImGui::GetIO();
  // Takes three frames: one to let the mouse hover, one for the press and one for the release.
  // ImGui acts on a click only when it has seen these states in separate frames.
  const auto click = [&](ImVec2 at) {
    io.MousePos = at;
    drawer_.BuildFrame();
    io.MouseDown[0] = true;
    drawer_.BuildFrame();
    io.MouseDown[0] = false;
    drawer_.BuildFrame();
  };
  drawer_.BuildFrame();
  // Both positions are pixels in the overlay's default layout. Moving the first rows or changing
  // the font size means adjusting them.
  click(ImVec2(100, 96));   // "New Figure" in the window's first row
  click(ImVec2(200, 124));  // the filter below it
  // Goes to the filter because the click before gave it the keyboard focus.
  io.AddInputCharactersUTF8("rustcog");
  drawer_.BuildFrame();
  // No headers are passed in to be opened, so the filter itself has to open Cagewarden and
  // Villains for their contents to appear in the text.
  const std::string text = Frame(overlay);
  ExpectShown(text, {"Browse", "Cagewarden", "Villains", "Baron Rustcog", "Create"});
  EXPECT_EQ(text.find("Dawnrise"), std::string::npos) << "no figure of that name";
}

// One failed transfer and good ones after it: the error line stays, although
// the good transfers reset the count of failures in a row.
TEST_F(PortalOverlayTest, TheUsbErrorLineStaysAfterGoodTransfers) {
  // Never freed: the portal opened through it keeps its device until the end.
  static auto* fake = new FakeRealPortal();
  fake->Plug();
  brightkins::portal::SetHidTransport(fake);
  ASSERT_TRUE(rex::cvar::SetFlagByName("portal_mode", "usb"));
  // SetUp has already installed a software portal; installing again after the switch to "usb"
  // brings up the one over the fake.
  brightkins::InstallPortal(dir_ / "shared");
  brightkins::portal::UsbPortal* usb = brightkins::ActiveUsbPortal();
  ASSERT_NE(usb, nullptr);
  brightkins::PortalOverlayDialog overlay(&drawer_);
  const std::string error = "A read or write error occurred -- see the log for details.";
  const std::string before = Frame(overlay);
  ExpectShown(before, {"Real USB portal connected."});
  EXPECT_EQ(before.find(error), std::string::npos);
  // Only the next transfer fails, which is the write below; the three pairs after it succeed. No
  // frame is drawn in between, so the overlay has no chance to see the failure count before it
  // returns to 0.
  fake->FailNext(1);
  usb->Write(brightkins::portal::PortalCommand('R'));
  for (int transfer = 0; transfer < 3; ++transfer) {
    usb->Write(brightkins::portal::PortalCommand('R'));
    usb->Read();
  }
  EXPECT_EQ(usb->ErrorCount(), 0);
  ExpectShown(Frame(overlay), {error});
  // Drawn again to show that the line is not just for one frame.
  ExpectShown(Frame(overlay), {error});
}

TEST(MatchesFilter, LowerCasesTheTextOnly) {
  // An empty filter matches everything, so the list is complete until something is typed.
  EXPECT_TRUE(brightkins::MatchesFilter("", "Anything"));
  EXPECT_TRUE(brightkins::MatchesFilter("whis", "RuneWhistle"));
  EXPECT_FALSE(brightkins::MatchesFilter("WHIS", "Runewhistle")) << "the filter comes lowered";
  EXPECT_FALSE(brightkins::MatchesFilter("ember", "Runewhistle"));
}

TEST_F(PortalOverlayTest, F8OpensAndClosesTheOverlay) {
  brightkins::RegisterPortalOverlay(&drawer_);
  // LogStart is added before the key press and LogEnd after the first frame, so an overlay opened
  // by the press draws between them. That first frame also lets a new window measure itself; the
  // text comes from the second.
  const auto press_f8_and_draw = [this] {
    std::string text;
    LogStart start(&drawer_);
    rex::ui::KeyEvent press;
    press.virtual_key = rex::ui::ParseVirtualKey("F8");
    press.repeat_count = 1;
    EXPECT_TRUE(rex::ui::ProcessKeyEvent(press));
    drawer_.BuildFrame();
    LogEnd end(&drawer_, text);
    drawer_.BuildFrame();
    return text;
  };
  ExpectShown(press_f8_and_draw(), {"Glimmerstand", "Slot 0: empty"});
  EXPECT_EQ(press_f8_and_draw().find("Glimmerstand"), std::string::npos);
  // The bind works on drawer_, so it is released before the fixture destroys the drawer.
  rex::ui::ReleaseBinds();
}

TEST_F(PortalOverlayTest, Screenshot) {
  ASSERT_TRUE(brightkins::PlaceFigureFile(0, figures_ / "Dawnrise" / "Whistle.dump"));
  rex::ui::WindowedAppContext context;
  std::unique_ptr<rex::ui::Window> window = rex::ui::Window::Create(context, "overlay", 1280, 720);
  ASSERT_TRUE(window);
  std::unique_ptr<rex::ui::Presenter> presenter = rex::ui::Presenter::Create(*window);
  ASSERT_TRUE(presenter);
  // A drawer of its own with a real window and presenter, as the fixture's cannot paint. The
  // locals are destroyed in reverse order, so the overlay goes before its drawer, and the drawer
  // before the presenter and window it uses.
  rex::ui::ImGuiDrawer drawer(window.get(), presenter.get(), nullptr);
  brightkins::PortalOverlayDialog overlay(&drawer);
  // More than one frame, because a new window only measures itself in the first. Each is built
  // before Paint, whose callback just renders it.
  for (int frame = 0; frame < 3; ++frame) {
    window->ProcessEvents();
    drawer.BuildFrame();
    presenter->Paint([&] { drawer.RenderFrame(); });
  }
  rex::ui::RawImage image;
  ASSERT_TRUE(presenter->CaptureFrameRgba(image));
  SaveScreenshot("portal_overlay_tests", "software-portal", image);
}

}  // namespace
}  // namespace dawn::test
