// The live program in a real X window on a virtual display (Xvfb): the settings
// menu opened with its key, taken from the X server's own framebuffer, kept as
// a screenshot. What the headless runs draw through SDL's software renderer,
// this shows as a player's window shows it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "child_process.h"
#include "demo_game.h"
#include "screenshot.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// An Xvfb on the first free display, its screen kept as an XWD file in fb_dir.
class VirtualDisplay {
 public:
  explicit VirtualDisplay(const fs::path& fb_dir) {
    int ready[2];
    if (pipe(ready) != 0) {
      return;
    }
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      const std::string fd = std::to_string(ready[1]);
      const std::string screen = std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24";
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-fbdir",
             fb_dir.c_str(), "-nolisten", "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(ready[1]);
    // Xvfb writes the display's number once it takes connections.
    char number[16] = {};
    std::size_t got = 0;
    while (got + 1 < sizeof(number)) {
      const ssize_t n = read(ready[0], number + got, sizeof(number) - 1 - got);
      if (n <= 0) {
        break;
      }
      got += static_cast<std::size_t>(n);
      if (std::strchr(number, '\n') != nullptr) {
        break;
      }
    }
    close(ready[0]);
    if (got > 0) {
      display_ = ":" + std::string(number, std::strcspn(number, "\n"));
    }
  }
  ~VirtualDisplay() { Stop(); }

  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

std::uint32_t BigEndian32(const std::string& bytes, std::size_t at) {
  return (std::uint32_t(std::uint8_t(bytes[at])) << 24) |
         (std::uint32_t(std::uint8_t(bytes[at + 1])) << 16) |
         (std::uint32_t(std::uint8_t(bytes[at + 2])) << 8) | std::uint8_t(bytes[at + 3]);
}

// The screen of the XWD file (32-bit pixels, blue first) as RGBA rows.
std::optional<rex::ui::RawImage> ReadScreen(const fs::path& file) {
  const std::string bytes = dawn::test::ReadFileBytes(file);
  if (bytes.size() < 100) {
    return std::nullopt;
  }
  const std::uint32_t header = BigEndian32(bytes, 0);
  const std::uint32_t line_bytes = BigEndian32(bytes, 48);
  const std::uint32_t colours = BigEndian32(bytes, 76);
  const std::size_t pixels = header + std::size_t{colours} * 12;
  if (BigEndian32(bytes, 16) != kWidth || BigEndian32(bytes, 20) != kHeight ||
      bytes.size() < pixels + std::size_t{line_bytes} * kHeight) {
    return std::nullopt;
  }
  rex::ui::RawImage image{kWidth, kHeight, kWidth * 4, {}};
  image.data.resize(image.stride * kHeight);
  for (std::size_t y = 0; y < kHeight; ++y) {
    for (std::size_t x = 0; x < kWidth; ++x) {
      const char* from = bytes.data() + pixels + y * line_bytes + x * 4;
      std::uint8_t* to = image.data.data() + y * image.stride + x * 4;
      to[0] = std::uint8_t(from[2]);
      to[1] = std::uint8_t(from[1]);
      to[2] = std::uint8_t(from[0]);
      to[3] = 255;
    }
  }
  return image;
}

// The settings menu's gold frame: its left edge runs down most of the screen.
bool ShowsTheSettingsMenu(const rex::ui::RawImage& image) {
  int gold = 0;
  for (std::size_t y = 0; y < kHeight; ++y) {
    for (std::size_t x = 60; x < 100; ++x) {
      const std::uint8_t* p = image.data.data() + y * image.stride + x * 4;
      if (p[0] > 220 && p[1] > 170 && p[1] < 220 && p[2] < 120) {
        ++gold;
        break;
      }
    }
  }
  return gold > kHeight / 2;
}

TEST(LiveWindowTest, TheSettingsMenuInARealWindowIsKeptAsAScreenshot) {
  dawn::test::TempDir dir;
  std::string error;
  ASSERT_TRUE(dawn::demo::WriteDemoGame(dir / "game", error)) << error;
  fs::create_directories(dir / "fb");
  VirtualDisplay display(dir / "fb");
  ASSERT_FALSE(display.display().empty()) << "Xvfb did not start (scripts/install-deps has it)";
  dawn::test::WriteFileBytes(dir / "script.txt", "wait 1\nkey F4\nwait 600\nquit\n");

  const dawn::test::ChildOptions options{.working_dir = dir.path(),
                                         .env = {{"DISPLAY", display.display()},
                                                 {"SDL_VIDEODRIVER", "x11"},
                                                 {"SDL_AUDIODRIVER", "dummy"},
                                                 {"HOME", (dir / "home").string()},
                                                 {"XDG_DATA_HOME", (dir / "data").string()},
                                                 {"XDG_CONFIG_HOME", (dir / "config").string()}},
                                         .timeout_seconds = 600};
  std::atomic<bool> ended{false};
  dawn::test::ChildResult run;
  std::thread program([&] {
    run = dawn::test::RunChild(
        DAWNRECOMP_EXE,
        {"dawnrecomp", "--game_data_root=" + (dir / "game").string(), "--title_scene=boot",
         "--language=english", "--input_script=" + (dir / "script.txt").string(),
         "--config_file=" + (dir / "dawnrecomp.toml").string()},
        options);
    ended = true;
  });
  // The frame is taken once the menu is on the screen, however long that takes;
  // the display's end then ends the program.
  std::optional<rex::ui::RawImage> shown;
  while (!ended && !shown) {
    std::optional<rex::ui::RawImage> screen = ReadScreen(dir / "fb" / "Xvfb_screen0");
    if (screen && ShowsTheSettingsMenu(*screen)) {
      shown = std::move(screen);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  display.Stop();
  program.join();
  ASSERT_TRUE(shown) << "the settings menu never showed\n" << run.err;
  EXPECT_FALSE(dawn::test::SaveScreenshot("live_window", "settings_en", *shown).empty());
  EXPECT_NE(run.err.find("Settings menu: opened"), std::string::npos) << run.err;
}

}  // namespace
