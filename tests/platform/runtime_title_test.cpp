// Headless runs of the simulated title on the runtime: a scripted portal behind
// the XAM handler, a scripted pad, and a message loop that ends when the
// title's main thread does.

#include <gtest/gtest.h>

#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "demo_game.h"
#include "rex/cvar.h"
#include "rex/gpu/graphics_system.h"
#include "rex/kernel/xam/non_controller.h"
#include "rex/runtime.h"
#include "rex/system/input_system.h"
#include "temp_dir.h"
#include "title.h"
#include "title_data.h"
#include "title_guest.h"
#include "title_hooks.h"

namespace {

using Packet = std::vector<std::uint8_t>;
using Report = std::array<std::uint8_t, 32>;

// Each slot takes two bits of the status report, so slot 2 sits in bits 4 and 5.
constexpr int kFigureSlot = 2;

// A portal with one figure in kFigureSlot: answers the commands, reports the
// figure arrived for 8 status reports once activated, and delivers nothing on a
// read that follows a delivered one.
class ScriptedPortal : public rex::kernel::xam::NonControllerHandler {
 public:
  ScriptedPortal() {
    for (std::size_t i = 0; i < figure.size(); ++i) {
      // The value wraps at 256: byte 0 is 1, byte 1 is 8, byte 37 is 260 - 256 = 4. Neighbouring
      // 16-byte blocks therefore differ, and a block taken from the wrong place next door would
      // show.
      figure[i] = static_cast<std::uint8_t>(i * 7 + 1);
    }
  }

  std::uint32_t Read(std::uint32_t, std::span<std::uint8_t> buffer, std::uint32_t* count,
                     std::uint16_t* delivered) override {
    std::lock_guard lock(mutex);
    // There is always a status report to give, so a caller that reads until nothing is delivered
    // would never finish without this empty read in between.
    if (last_read_delivered_) {
      last_read_delivered_ = false;
      *count = 0;
      *delivered = 0;
      return 0;
    }
    Report report{};
    // Replies go out before any status report, one per delivering read and in the order of their
    // commands.
    if (!replies_.empty()) {
      report = replies_.front();
      replies_.pop_front();
    } else {
      report[0] = 'S';
      if (active_) {
        // The first eight status reports after activation carry 3, the later ones 1.
        const std::uint8_t status = arrivals_left_ > 0 ? 3 : 1;
        arrivals_left_ = std::max(arrivals_left_ - 1, 0);
        // For slot 2, status 3 becomes 3 << 4 = 0x30 and status 1 becomes 0x10. Both land in
        // report[1]; report[2] would hold the slots from 4 upwards.
        const std::uint32_t bits = static_cast<std::uint32_t>(status) << (2 * kFigureSlot);
        report[1] = bits & 0xFF;
        report[2] = (bits >> 8) & 0xFF;
        report[6] = 1;
      }
      // Counts status reports only, not replies, and wraps from 255 to 0.
      report[5] = counter_++;
    }
    buffer[0] = 0x0B;
    buffer[1] = 0x14;
    // Two header bytes and 30 report bytes make the 32 of the packet, so buffer must have room for
    // at least 32. The two report bytes left out are never set.
    std::copy(report.begin(), report.begin() + 30, buffer.begin() + 2);
    *count = 32;
    *delivered = 1;
    last_read_delivered_ = true;
    return 0;
  }

  std::uint32_t Write(std::uint32_t, std::span<const std::uint8_t> packet) override {
    std::lock_guard lock(mutex);
    // Recorded before any check, so the tests also see packets that the portal does not answer.
    written.emplace_back(packet.begin(), packet.end());
    if (packet.size() < 3 || packet[0] != 0x0B || packet[1] != 0x14) {
      return 0;
    }
    Report command{};
    // Drops the two header bytes: a 32-byte packet gives 30 command bytes, and a shorter one
    // leaves the rest of command zero.
    std::copy(packet.begin() + 2, packet.begin() + std::min<std::size_t>(packet.size(), 32),
              command.begin());
    Report reply{};
    reply[0] = command[0];
    const int slot = command[1] & 0x0F;
    const int block = command[2];
    switch (command[0]) {
      case 'R':
        reply[1] = 0x02;
        reply[2] = 0x1B;
        break;
      case 'A':
        reply[1] = command[1];
        reply[2] = 0xFF;
        reply[3] = 0x77;
        // Only the change from inactive to active starts the arrival; activating again does not
        // restart the eight reports.
        if (command[1] != 0 && !active_) {
          arrivals_left_ = 8;
        }
        active_ = command[1] != 0;
        break;
      case 'J':
        break;
      case 'M':
        reply[1] = command[1];
        reply[3] = 0x19;
        break;
      case 'Q':
        // 0x10 is added only for the slot that holds the figure: slot 2 answers 0x12, slot 1
        // answers plain 0x01 with no data.
        reply[1] = static_cast<std::uint8_t>(slot == kFigureSlot ? slot + 0x10 : slot);
        reply[2] = command[2];
        // 1024 bytes are 64 blocks of 16, so 63 is the last block that can be copied.
        if (slot == kFigureSlot && block < 64) {
          std::copy_n(figure.begin() + 16 * block, 16, reply.begin() + 3);
        }
        break;
      case 'W':
        reply[1] = static_cast<std::uint8_t>(slot + 0x10);
        reply[2] = command[2];
        std::copy_n(command.begin() + 3, 16, figure.begin() + 16 * block);
        break;
      default:
        // No reply is queued for other letters, such as the 'C' that the title sends; the next
        // delivering read goes on with what is already waiting or with a status report.
        return 0;
    }
    replies_.push_back(reply);
    return 0;
  }

  // The written packets whose command letter is letter.
  std::vector<Packet> Commands(char letter) {
    // Returns copies, so the caller can look at them without the lock. They still have the two
    // header bytes: the letter is at index 2, and command byte n is at index n + 2.
    std::lock_guard lock(mutex);
    std::vector<Packet> found;
    for (const Packet& packet : written) {
      if (packet.size() >= 3 && packet[1] == 0x14 && packet[2] == letter) {
        found.push_back(packet);
      }
    }
    return found;
  }

  // Guards the packets, the figure and the private state while the title calls Read and Write. The
  // tests touch written and figure directly only before the launch or after the title's main
  // thread has ended.
  std::mutex mutex;
  std::vector<Packet> written;
  // 64 blocks of 16 bytes. A 'W' command changes them, so a test that needs the original bytes
  // must copy them before the run.
  std::array<std::uint8_t, 1024> figure{};

 private:
  std::deque<Report> replies_;
  bool active_ = false;
  int arrivals_left_ = 0;
  std::uint8_t counter_ = 0;
  bool last_read_delivered_ = false;
};

// Player 1 holds A; the other pads are missing.
class ScriptedPads : public rex::system::IInputSystem {
 public:
  std::uint32_t GetState(std::uint32_t player, rex::input::PadState* state) override {
    std::lock_guard lock(mutex);
    // Noted before the check for player 0, so a missing pad counts as polled too.
    polled.insert(player);
    if (memory != nullptr) {
      // The set keeps each distinct value once; a result of {0} means that no poll saw another
      // prompt screen.
      prompt_screens.insert(memory->Load<std::uint32_t>(dawn::title::kPromptScreenAddress));
    }
    if (player != 0) {
      return rex::input::kResultDeviceNotConnected;
    }
    state->gamepad.buttons = rex::input::kButtonA;
    return rex::input::kResultSuccess;
  }
  std::uint32_t SetState(std::uint32_t player, rex::input::PadVibration* vibration) override {
    std::lock_guard lock(mutex);
    // Kept in call order with the player, so front() is the first vibration of the run.
    vibrations.emplace_back(player, vibration->left_motor_speed);
    return rex::input::kResultSuccess;
  }
  std::uint32_t GetCapabilities(std::uint32_t, rex::input::PadCapabilities*) override {
    return rex::input::kResultSuccess;
  }
  std::uint32_t GetKeystroke(std::uint32_t, rex::input::Keystroke*) override {
    return rex::input::kResultEmpty;
  }

  std::mutex mutex;
  std::set<std::uint32_t> polled;
  // When set, the prompt screen the title shows as it polls, frame by frame.
  rex::memory::Memory* memory = nullptr;
  std::set<std::uint32_t> prompt_screens;
  std::vector<std::pair<std::uint32_t, std::uint16_t>> vibrations;
};

// The application side: runtime set up on the demo game folder, the title
// launched, a message loop that a host thread ends when the main thread ends.
class TitleRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(dawn::demo::WriteDemoGame(game_.path(), error)) << error;
  }
  void TearDown() override {
    // The handler and the held flag below outlive a single test and would carry over into the next
    // one. In the tests with a portal the runtime is declared after it and so destroyed first,
    // while the portal still exists.
    rex::kernel::xam::RegisterNonControllerHandler(nullptr);
    rex::system::SetGuestFramesHeld(false);
  }

  // Prepares everything but does not launch, so a test can still set up its pads before the title
  // polls them. The flags are set before the runtime is built. A frames value of 0 means that the
  // title runs without a limit.
  std::unique_ptr<rex::Runtime> StartRuntime(std::string_view scene, std::uint32_t frames) {
    EXPECT_TRUE(rex::cvar::SetFlagByName("title_scene", scene));
    EXPECT_TRUE(rex::cvar::SetFlagByName("title_frames", std::to_string(frames)));
    EXPECT_TRUE(rex::cvar::SetFlagByName("title_paced", "false"));
    auto runtime = std::make_unique<rex::Runtime>(game_.path(), dawn::title::TitleImageInfo());
    auto pads = std::make_unique<ScriptedPads>();
    // The runtime takes over the pads below, so this plain pointer is kept for the test to look at
    // them. It may be used only while the runtime lives.
    pads_ = pads.get();
    EXPECT_TRUE(runtime->Setup(rex::system::LoadGpuPlugin("xenos", "any"), std::move(pads)));
    EXPECT_TRUE(runtime->LoadXexImage("game:\\default.xex"));
    return runtime;
  }

  // Launches the title and runs the message loop until the host thread ends it.
  static void RunUntilTitleEnds(rex::Runtime& runtime) {
    std::mutex mutex;
    std::condition_variable quit_changed;
    bool quit = false;
    // A failed launch returns here, before the host thread exists, so no thread is left unjoined.
    ASSERT_TRUE(runtime.LaunchModule());
    std::thread host([&] {
      runtime.WaitForMainThread();
      std::lock_guard lock(mutex);
      quit = true;
      quit_changed.notify_all();
    });
    {
      std::unique_lock lock(mutex);
      // The condition also covers a title that ends before this wait begins: quit is then already
      // true and the wait returns at once.
      quit_changed.wait(lock, [&] { return quit; });
    }
    // The host thread uses the mutex, the condition variable and quit by reference, so it has to
    // finish before they go out of scope.
    host.join();
  }

  dawn::test::TempDir game_;
  ScriptedPads* pads_ = nullptr;
};

TEST_F(TitleRunTest, ReadsAFigureWritesProgressBackAndEndsAfterItsFrames) {
  ScriptedPortal portal;
  // Copied before the run because the title's save-back changes portal.figure.
  const std::array<std::uint8_t, 1024> placed = portal.figure;
  rex::kernel::xam::RegisterNonControllerHandler(&portal);
  std::unique_ptr<rex::Runtime> runtime = StartRuntime("play", 90);
  RunUntilTitleEnds(*runtime);

  EXPECT_EQ(runtime->graphics_system()->frame_count(), 90u);

  // Ready, then activate, byte for byte.
  ASSERT_FALSE(portal.written.empty());
  // The whole packet is compared, so the 29 bytes after the letter must be zero.
  Packet ready(32, 0);
  ready[0] = 0x0B;
  ready[1] = 0x14;
  ready[2] = 'R';
  EXPECT_EQ(portal.written.front(), ready);
  const std::vector<Packet> activations = portal.Commands('A');
  // One activation and one deactivation are the least that the two checks below need; index 3 is
  // the command's on or off byte.
  ASSERT_GE(activations.size(), 2u);
  EXPECT_EQ(activations.front()[3], 0x01);
  EXPECT_EQ(activations.back()[3], 0x00) << "the title deactivates when it ends";

  // Every block of the figure, in order, once.
  const std::vector<Packet> queries = portal.Commands('Q');
  // 64 blocks of 16 bytes are the full 1024; an exact count also rules out a block read twice.
  ASSERT_EQ(queries.size(), 64u);
  for (int block = 0; block < 64; ++block) {
    EXPECT_EQ(queries[block].size(), 32u);
    EXPECT_EQ(queries[block][3] & 0x0F, kFigureSlot);
    EXPECT_EQ(queries[block][4], block);
  }

  // One save-back of a data block: the block as read, its counter one up.
  const std::vector<Packet> writes = portal.Commands('W');
  ASSERT_EQ(writes.size(), 1u);
  // Index 4 holds the block number, as in the queries above; the data follows from index 5.
  const int block = writes[0][4];
  EXPECT_NE(block, 0);
  EXPECT_NE(block, 1);
  // Blocks 3, 7, 11 and so on leave 3: a write to block 7 would fail, one to block 8 passes.
  EXPECT_NE(block % 4, 3) << "not a sector trailer";
  std::array<std::uint8_t, 16> expected{};
  std::copy_n(placed.begin() + 16 * block, 16, expected.begin());
  // Built from the copy taken before the run. For block 8 the first byte was 128 * 7 + 1 = 897,
  // which is 129 after wrapping, so 130 is expected and the other 15 bytes stay the same.
  ++expected[0];
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), writes[0].begin() + 5));

  // Speaker and colour traffic in the frame.
  EXPECT_FALSE(portal.Commands('M').empty());
  // The portal gives no reply to this command, but the packet is recorded all the same.
  EXPECT_FALSE(portal.Commands('C').empty());

  // Pads polled for every player, vibration while A is held.
  EXPECT_EQ(pads_->polled, (std::set<std::uint32_t>{0, 1, 2, 3}));
  ASSERT_FALSE(pads_->vibrations.empty());
  EXPECT_EQ(pads_->vibrations.front(), std::make_pair(0u, std::uint16_t{0x8000}));

  // Title data and the figure's achievement.
  rex::system::KernelState* kernel = runtime->kernel_state();
  EXPECT_EQ(kernel->title_id(), dawn::title::kTitleId);
  // Looks up one image that must exist and one that must not; the absent one gives a null buffer.
  EXPECT_NE(kernel->title_xdbf().GetEntry(rex::system::util::XdbfSection::kImage, 101).buffer,
            nullptr);
  EXPECT_EQ(kernel->title_xdbf().GetEntry(rex::system::util::XdbfSection::kImage, 103).buffer,
            nullptr);

  // The picture shows the figure's slot filled.
  const rex::system::GuestPicture picture = runtime->graphics_system()->LatestPicture();
  // Four bytes per pixel. A picture of size zero would pass this check as well, which is why the
  // width is tested next.
  ASSERT_EQ(picture.rgba.size(), static_cast<std::size_t>(picture.width) * picture.height * 4);
  EXPECT_GT(picture.width, 0u);
}

TEST_F(TitleRunTest, WithoutAPortalTheTitleCarriesOnToItsEnd) {
  // No handler is registered in this test. Reaching exactly 30 frames shows that the title does
  // not wait for a portal.
  std::unique_ptr<rex::Runtime> runtime = StartRuntime("portal", 30);
  RunUntilTitleEnds(*runtime);
  EXPECT_EQ(runtime->graphics_system()->frame_count(), 30u);
}

TEST_F(TitleRunTest, TheTitleStopsAskingWhenItHasReadAFigureAndUnlocks) {
  ScriptedPortal portal;
  rex::kernel::xam::RegisterNonControllerHandler(&portal);
  // The achievement list appears only after 120 frames, so the run has to be longer than that.
  std::unique_ptr<rex::Runtime> runtime = StartRuntime("play", 150);
  RunUntilTitleEnds(*runtime);
  // Guest memory and the kernel state belong to the runtime and can still be read after the
  // title's main thread has ended, as long as runtime lives.
  rex::memory::Memory& memory = *runtime->memory();
  EXPECT_EQ(memory.Load<std::uint32_t>(dawn::title::kPromptScreenAddress), 0u);
  rex::system::AchievementManager* achievements = runtime->kernel_state()->achievement_manager();
  EXPECT_FALSE(achievements->ListAchievements().empty()) << "the list appears after 120 frames";
  EXPECT_TRUE(achievements->IsUnlocked(dawn::title::kAchievementFirstFigure));
  EXPECT_TRUE(achievements->IsUnlocked(dawn::title::kAchievementProgressSaved));
  // Compared with a constant, so the result does not depend on when the test is run.
  EXPECT_EQ(achievements->GetUnlockTime(dawn::title::kAchievementEarlyRiser),
            dawn::title::kEarlyRiserUnlockTime);
}

// A figure that stands on the portal from the start is read, never asked for:
// a prompt in between would open the portal menu, which lifts the figure.
TEST_F(TitleRunTest, AFigureOnThePortalFromTheStartIsNeverAskedFor) {
  ScriptedPortal portal;
  rex::kernel::xam::RegisterNonControllerHandler(&portal);
  std::unique_ptr<rex::Runtime> runtime = StartRuntime("play", 150);
  // Set between setup and launch, before the title starts to poll, so it needs no lock.
  pads_->memory = runtime->memory();
  RunUntilTitleEnds(*runtime);
  EXPECT_EQ(portal.Commands('Q').size(), 64u);
  EXPECT_EQ(pads_->prompt_screens, (std::set<std::uint32_t>{0}));
}

TEST_F(TitleRunTest, HeldFramesStopTheTitleAndTeardownReleasesIt) {
  // Held before the launch; otherwise the title could finish a frame before the hold takes effect.
  rex::system::SetGuestFramesHeld(true);
  std::unique_ptr<rex::Runtime> runtime = StartRuntime("play", 0);
  ASSERT_TRUE(runtime->LaunchModule());
  // Gives a title that ignores the hold time to finish a frame, which the count below would show.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(runtime->graphics_system()->frame_count(), 0u);
  runtime.reset();  // ends a title without a frame limit that stands still
}

// The hook call points hand the game's register values to the slots.
struct SeenRegisters {
  std::mutex mutex;
  // A set, because only the distinct size pairs matter; the vectors below keep call order, so
  // their first element is the first call.
  std::set<std::pair<std::uint64_t, std::uint64_t>> textures;
  std::vector<std::array<std::uint64_t, 3>> grids;
  std::vector<std::uint64_t> tile_rows;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> texture_headers;
  std::vector<double> aspects;
  // One value for each call of bink_header_loaded, read before the hook overwrites it in guest
  // memory.
  std::vector<std::uint32_t> movie_frames;
  int movies_closed = 0;

  // What an earlier run of the test saw (under --gtest_repeat) is forgotten.
  void Clear() {
    std::lock_guard lock(mutex);
    textures.clear();
    grids.clear();
    tile_rows.clear();
    texture_headers.clear();
    aspects.clear();
    movie_frames.clear();
    movies_closed = 0;
  }
};

SeenRegisters& Seen() {
  // The hooks capture nothing, so they and the test reach the results through this one object,
  // which is built on first use.
  static SeenRegisters seen;
  return seen;
}

TEST_F(TitleRunTest, HookCallPointsPassTheGamesRegisterValues) {
  Seen().Clear();
  dawn::title::HookSlots& hooks = dawn::title::Hooks();
  // The registers come by reference, so a hook could change them. The register hooks here only
  // copy, and the title goes on with its own values.
  hooks.scene_size_texture = [](std::uint64_t& r5, std::uint64_t& r6) {
    std::lock_guard lock(Seen().mutex);
    Seen().textures.insert({r5, r6});
  };
  hooks.scene_size_grid = [](std::uint64_t& r9, std::uint64_t& r10, std::uint64_t& r11) {
    std::lock_guard lock(Seen().mutex);
    Seen().grids.push_back({r9, r10, r11});
  };
  hooks.scene_size_tile_rows = [](std::uint64_t& r8, std::uint64_t&) {
    std::lock_guard lock(Seen().mutex);
    Seen().tile_rows.push_back(r8);
  };
  hooks.scene_size_texture_header = [](std::uint64_t& r3, std::uint64_t& r4) {
    std::lock_guard lock(Seen().mutex);
    Seen().texture_headers.emplace_back(r3, r4);
  };
  hooks.ultrawide_aspect = [](double& f13) {
    std::lock_guard lock(Seen().mutex);
    Seen().aspects.push_back(f13);
  };
  hooks.bink_header_loaded = [](std::uint64_t& r1) {
    rex::memory::Memory* memory = rex::system::kernel_state()->memory();
    // r1 holds a guest address, which is 32 bits wide, so only the low half of the register is
    // used.
    const auto frame = static_cast<std::uint32_t>(r1);
    std::lock_guard lock(Seen().mutex);
    // Must come before the store at the end of this hook, or the recorded value would be that 1.
    Seen().movie_frames.push_back(memory->Load<std::uint32_t>(frame + 120));
    EXPECT_GE(frame, 0x40000000u);
    EXPECT_LT(frame, 0x80000000u);
    memory->Store<std::uint32_t>(frame + 120, 1);  // as the intro skip does
  };
  hooks.movie_closed = [] {
    std::lock_guard lock(Seen().mutex);
    ++Seen().movies_closed;
  };
  std::unique_ptr<rex::Runtime> runtime = StartRuntime("hooks", 8);
  RunUntilTitleEnds(*runtime);
  // The slots are shared by the whole process and would still be called in later tests. They are
  // cleared only after the title's main thread has ended.
  hooks.scene_size_texture = nullptr;
  hooks.scene_size_grid = nullptr;
  hooks.scene_size_tile_rows = nullptr;
  hooks.scene_size_texture_header = nullptr;
  hooks.ultrawide_aspect = nullptr;
  hooks.bink_header_loaded = nullptr;
  hooks.movie_closed = nullptr;

  using Sizes = std::set<std::pair<std::uint64_t, std::uint64_t>>;
  // The first three pairs are one size halved twice: 1120 x 704, 560 x 352, 280 x 176. Any further
  // pair would fail the comparison.
  EXPECT_EQ(Seen().textures, (Sizes{{1120, 704}, {560, 352}, {280, 176}, {640, 480}}));
  ASSERT_FALSE(Seen().grids.empty());
  // The numbers belong together: 1120 / 32 = 35 here, and 704 / 32 = 22 for the tile rows below.
  EXPECT_EQ(Seen().grids.front(), (std::array<std::uint64_t, 3>{35, 704, 1120}));
  EXPECT_EQ(Seen().tile_rows.front(), 22u);
  EXPECT_EQ(Seen().texture_headers.front(),
            std::make_pair(std::uint64_t{1120}, std::uint64_t{704}));
  EXPECT_DOUBLE_EQ(Seen().aspects.front(), 16.0 / 9.0);
  // Eight frames give eight movies, one opened and one closed per frame. The assertion also
  // protects the index below.
  ASSERT_EQ(Seen().movie_frames.size(), 8u);
  EXPECT_EQ(Seen().movie_frames[0], 311u);  // the first logo movie
  EXPECT_EQ(Seen().movies_closed, 8);
}

TEST(RuntimeTest, LoadingFailsWithoutTheExecutable) {
  dawn::test::TempDir empty;
  rex::Runtime runtime(empty.path(), dawn::title::TitleImageInfo());
  // Set up without graphics or input, since the checks here stop at loading the image.
  ASSERT_TRUE(runtime.Setup(nullptr, nullptr));
  EXPECT_FALSE(runtime.LoadXexImage("game:\\default.xex"));
  // Now the file exists but does not begin with XEX2, so its content and no longer its absence
  // makes the load fail.
  dawn::test::WriteFileBytes(empty / "default.xex", "MZ not an image");
  EXPECT_FALSE(runtime.LoadXexImage("game:\\default.xex"));
  EXPECT_FALSE(runtime.LoadXexImage("dvd:\\default.xex"));
}

TEST(RuntimeTest, TheEntryPointIsTheFunctionAtTheCodeBase) {
  const rex::PPCImageInfo info = dawn::title::TitleImageInfo();
  EXPECT_EQ(info.code_base, 0x82110000u);
  EXPECT_EQ(info.image_size, 0x00D40000u);
  EXPECT_EQ(rex::LookupGuestFunction(info.function_mappings, info.code_base),
            &dawn::title::TitleMain);
  EXPECT_EQ(rex::LookupGuestFunction(info.function_mappings, 0x829EBEF8),
            &dawn::title::sub_829EBEF8);
  // Only the exact start address matches: four bytes further on, one PowerPC instruction, the
  // lookup finds nothing.
  EXPECT_EQ(rex::LookupGuestFunction(info.function_mappings, 0x829EBEFC), nullptr);
  std::uint64_t previous = 0;
  const rex::GuestFunctionMapping* entry = info.function_mappings;
  for (; entry->host_function != nullptr; ++entry) {
    // Strictly greater, so a repeated address fails as well as a wrong order; previous starts at
    // 0, so the first address cannot be 0.
    EXPECT_GT(entry->guest_address, previous) << "sorted";
    previous = entry->guest_address;
  }
  // The table ends with an entry whose host function is null, and its guest address must be 0 too.
  EXPECT_EQ(entry->guest_address, 0u);
}

}  // namespace
