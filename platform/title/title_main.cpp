// The title's main thread: scene choice, the 60 Hz frame loop and what each
// scene does per frame.

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "rex/clock.h"
#include "rex/cvar.h"
#include "rex/gpu/graphics_system.h"
#include "rex/kernel/guest_thread.h"
#include "rex/logging.h"
#include "rex/system/input_system.h"
#include "rex/system/kernel_state.h"
#include "title.h"
#include "title_data.h"
#include "title_guest.h"
#include "title_movies.h"
#include "title_pads.h"
#include "title_picture.h"
#include "title_portal.h"
#include "title_prompts.h"

// A new scene needs its name in allowed_values and a branch in SceneFromFlag; without the branch
// the name would play boot.
REX_DEFINE_FLAG(
    std::string, title_scene, "boot", "Title",
    "Scene the simulated title plays: boot, play, movies, prompts, hooks, portal or crash",
    {.allowed_values = {"boot", "play", "movies", "prompts", "hooks", "portal", "crash"},
     .lifecycle = rex::cvar::Lifecycle::kStartOnly});
REX_DEFINE_FLAG(std::uint32_t, title_frames, 0, "Title",
                "The simulated title ends after this many frames; 0: no limit");
REX_DEFINE_FLAG(std::string, title_unlock_together, "", "Title",
                "Achievement ids, comma-separated, that the play scene unlocks in one frame, in "
                "this order, when its achievement list appears");
REX_DEFINE_FLAG(std::uint32_t, title_export_pause_ms, 500, "Title",
                "One step of the launcher export's pauses, in ms, which wait for the game's "
                "content to load; the simulated title's is there at once (tests)");
REX_DEFINE_FLAG(bool, title_paced, true, "Title",
                "The simulated title's frames follow the 60 Hz clock; false: each frame follows "
                "the last at once (tests)");
REX_DEFINE_FLAG(bool, title_simulated_clock, false, "Title",
                "The program runs on a simulated clock that moves 1/60 s with each title frame; "
                "the title is unpaced and each frame waits for the UI thread and the timers "
                "(tests)");

namespace dawn::title {
namespace {

enum class Scene { kBoot, kPlay, kMovies, kPrompts, kHooks, kPortal, kCrash };

// Whole nanoseconds: 16,666,666, so 60 frames come 40 ns short of a second.
constexpr auto kFramePeriod = std::chrono::nanoseconds(1'000'000'000 / 60);
constexpr int kPlayers = 4;
// Counted from the first play frame, not from the title's start; 120 frames are two seconds at
// full pace.
constexpr std::uint64_t kAchievementsAppearFrame = 120;
constexpr std::uint64_t kFirstSaveDelay = 30;
constexpr std::uint64_t kSaveEveryFrames = 600;
constexpr std::uint32_t kBloomBlockSize = 24;
constexpr std::uint32_t kTreeNodeSize = 0x40;
constexpr std::uint32_t kObjectListSize = 0x40;
constexpr std::uint32_t kObjectListCount = 12;
// Compared with frame_ itself, so this one counts from the title's start.
constexpr std::uint64_t kFaultFrame = 30;

// Text that matches no branch, "boot" included, gives the boot scene.
Scene SceneFromFlag(const std::string& text) {
  if (text == "play") {
    return Scene::kPlay;
  }
  if (text == "movies") {
    return Scene::kMovies;
  }
  if (text == "prompts") {
    return Scene::kPrompts;
  }
  if (text == "hooks") {
    return Scene::kHooks;
  }
  if (text == "portal") {
    return Scene::kPortal;
  }
  if (text == "crash") {
    return Scene::kCrash;
  }
  return Scene::kBoot;
}

// The caller owns the thread. If creation fails the result is null and the title goes on without
// that thread.
std::unique_ptr<rex::kernel::GuestThread> StartGuestThread(rex::memory::Memory& memory,
                                                           PPCFunc* entry, std::string name) {
  std::unique_ptr<rex::kernel::GuestThread> thread =
      rex::kernel::GuestThread::Create(memory, entry, 0, std::move(name));
  if (thread != nullptr) {
    thread->Resume();
  }
  return thread;
}

TitlePortal::Options PortalOptions(Scene scene) {
  return {.speaker = true, .odd_packets = scene == Scene::kPortal};
}

// Holds the state of one run, on the title's main thread. Guest functions are called directly with
// ctx_, so arguments and results pass through its registers, and each call may overwrite what the
// last one left there.
class Title {
 public:
  Title(PPCContext& ctx, rex::system::KernelState& kernel_state)
      : ctx_(ctx),
        kernel_(kernel_state),
        memory_(*kernel_state.memory()),
        scene_(SceneFromFlag(FLAGS_title_scene.Get())),
        frame_limit_(FLAGS_title_frames.Get()),
        portal_(memory_, PortalOptions(scene_)),
        movies_(memory_),
        prompts_(memory_) {}

  void Run();

 private:
  void StartWorker();
  void StopWorker();
  void StartFaultThread();
  bool RunFrame();
  void SetUpGuestWords();
  void PollPads();
  void StepScene();
  void StepPlay();
  void StepHooks();
  void StepPortalScene();
  bool StepMovieQueue();
  void SetUpRenderTargets();
  void CallDisplayAspect();
  void CallObjectGuards(bool list_missing, bool root_missing);
  void CallBloom(bool with_parameters);
  void CallTexture(std::uint32_t width, std::uint32_t height);
  void SaveFiguresWhenDue();
  void UnlockEarned();
  void UnlockTogether();
  bool Present();
  PictureState Picture() const;
  std::uint8_t* base() const { return memory_.virtual_membase(); }

  PPCContext& ctx_;
  rex::system::KernelState& kernel_;
  rex::memory::Memory& memory_;
  // Stays declared before portal_: members are initialized in declaration order, and the portal's
  // options are worked out from the scene.
  Scene scene_;
  std::uint32_t frame_limit_;
  TitlePortal portal_;
  MoviePlayer movies_;
  PromptScreens prompts_;
  // Movies still to be opened, first one at the front. Run fills it for the boot and movies
  // scenes; in the others it stays empty.
  std::vector<MovieHeader> movie_queue_;
  bool opening_movie_started_ = false;
  std::unique_ptr<rex::kernel::GuestThread> worker_;
  std::unique_ptr<rex::kernel::GuestThread> fault_thread_;

  // Frames presented so far, which is also the zero-based number of the frame being made.
  std::uint64_t frame_ = 0;
  std::array<std::uint16_t, kPlayers> pad_buttons_{};
  std::array<bool, kPlayers> pad_connected_{};
  // The last motor speeds sent to each pad, kept so that SetState is called only on a change.
  std::array<rex::input::PadVibration, kPlayers> vibration_{};
  float glow_ = 0;
  std::uint32_t bloom_block_ = 0;
  std::uint32_t tree_node_ = 0;
  std::uint32_t object_list_ = 0;
  // The frame on which StepPlay did its one-time setup; empty before that, for example during the
  // intro movies.
  std::optional<std::uint64_t> play_start_;
  // The frame on which a read figure was first noticed. It starts the save schedule and, in the
  // boot scene, the opening movie.
  std::optional<std::uint64_t> first_read_frame_;
};

void Title::Run() {
  if (frame_limit_ == 0) {
    REXLOG_INFO("core", "Title: scene {}, no frame limit: it runs until the program is stopped",
                FLAGS_title_scene.Get());
  } else {
    REXLOG_INFO("core", "Title: scene {}, {} frames", FLAGS_title_scene.Get(), frame_limit_);
  }
  PublishTitleData(kernel_);
  SetUpGuestWords();
  StartWorker();
  if (scene_ == Scene::kBoot) {
    movie_queue_ = IntroMovies();
  } else if (scene_ == Scene::kMovies) {
    movie_queue_ = AllMovieHeaders();
  }
  // UseClockOfTheFlag has chosen the clock before this thread runs, so one look is enough for the
  // whole loop.
  const bool simulated = rex::clock::IsSimulated();
  const bool paced = FLAGS_title_paced.Get() && !simulated;
  std::int64_t next = rex::clock::NowNs();
  while (RunFrame()) {
    if (simulated) {
      // On the simulated clock this call is what moves time on, so sleeping until a later time
      // here would wait for a step that only this loop makes.
      rex::clock::AdvanceFrame(kFramePeriod);
      continue;
    }
    if (!paced) {
      continue;
    }
    next += kFramePeriod.count();
    const std::int64_t now = rex::clock::NowNs();
    // Example: a first frame that takes 50 ms ends well after its 16.7 ms mark. next becomes 50
    // and the following frame is due at 66.7 ms, instead of several frames running without a wait
    // to catch up.
    if (next < now) {
      next = now;  // fell behind: keep the pace from here rather than rush
    }
    rex::clock::SleepUntilNs(next);
  }
  // No frame moves the clock from here on.
  rex::clock::ResumeRealTime();
  portal_.Deactivate();
  StopWorker();
  REXLOG_INFO("core", "Title: ends after {} frames", frame_);
}

void Title::StartWorker() {
  worker_ = StartGuestThread(memory_, &sub_82118000, "Title worker");
}

void Title::StartFaultThread() {
  fault_thread_ = StartGuestThread(memory_, &sub_82119000, "Title fault");
}

// The worker reads the stop word on its own thread, hence the atomic store. It is written before
// the handle is released, so the worker has been told to end by then.
void Title::StopWorker() {
  memory_.StoreAtomic<std::uint32_t>(kWorkerStopAddress, 1);
  worker_.reset();
}

// Returns false to end the run. frame_ rises only after a successful Present, so a limit of 3 lets
// frames 0, 1 and 2 through and stops at the next call.
bool Title::RunFrame() {
  if (kernel_.is_title_terminating() || (frame_limit_ != 0 && frame_ >= frame_limit_)) {
    return false;
  }
  // Pads come before the scene and the picture, so a frame shows the buttons read in that same
  // frame.
  PollPads();
  StepScene();
  // Checked after the step, so the movies scene ends as soon as its last movie is over, without
  // presenting a picture that has no movie.
  if (scene_ == Scene::kMovies && !movies_.playing() && movie_queue_.empty()) {
    return false;
  }
  if (!Present()) {
    return false;
  }
  ++frame_;
  return true;
}

void Title::SetUpGuestWords() {
  rex::memory::BaseHeap* heap = memory_.LookupHeap(0);
  const std::uint32_t read_write =
      rex::memory::kMemoryProtectRead | rex::memory::kMemoryProtectWrite;
  bloom_block_ = heap->Alloc(kBloomBlockSize, 0, read_write);
  tree_node_ = heap->Alloc(kTreeNodeSize, 0, read_write);
  object_list_ = heap->Alloc(kObjectListSize, 0, read_write);
  memory_.Store<std::uint32_t>(object_list_, kObjectListCount);
  // The root's first word is its first child. It points 0x20 bytes into the same 0x40-byte block,
  // so sub_82631098 finds a non-zero child without a second allocation.
  memory_.Store<std::uint32_t>(tree_node_, tree_node_ + 0x20);
  memory_.Store<std::uint32_t>(kObjectTreeRootAddress, tree_node_);
  memory_.Store<std::uint32_t>(kObjectListAddress, object_list_);
  memory_.Store<float>(kUiScreenWidthAddress, 1280.0f);
  memory_.Store<float>(kUiScreenHeightAddress, 720.0f);
  memory_.Store<float>(kUiScreenHalfWidthAddress, 640.0f);
  prompts_.Show(0, PromptDialog::kNone);
}

void Title::PollPads() {
  rex::system::IInputSystem* input = kernel_.input_system();
  if (input == nullptr) {
    return;
  }
  for (int player = 0; player < kPlayers; ++player) {
    rex::input::PadState state;
    pad_connected_[player] = input->GetState(player, &state) == rex::input::kResultSuccess;
    if (!pad_connected_[player]) {
      // A pad that could not be read counts as idle, whatever the failed call left in state.
      state = rex::input::PadState{};
    }
    RecordPolledPad({.frame = frame_,
                     .player = static_cast<std::uint32_t>(player),
                     .connected = pad_connected_[player],
                     .state = state});
    pad_buttons_[player] = state.gamepad.buttons;
    rex::input::PadVibration wanted;
    // Button A runs the left motor at about half speed. The right motor follows the trigger: times
    // 257 stretches 0-255 over the full 16 bits, as 255 * 257 = 65535.
    wanted.left_motor_speed = (pad_buttons_[player] & rex::input::kButtonA) ? 0x8000 : 0;
    wanted.right_motor_speed = static_cast<std::uint16_t>(state.gamepad.right_trigger * 257);
    // An unplugged pad gets no call and keeps its old entry in vibration_, so a different wish
    // after it returns is still seen as a change.
    if (pad_connected_[player] &&
        (wanted.left_motor_speed != vibration_[player].left_motor_speed ||
         wanted.right_motor_speed != vibration_[player].right_motor_speed)) {
      input->SetState(player, &wanted);
      vibration_[player] = wanted;
    }
  }
  rex::input::Keystroke keystroke;
  input->GetKeystroke(0, &keystroke);
}

void Title::StepScene() {
  switch (scene_) {
    case Scene::kBoot:
      // While a movie runs, only the portal is stepped beside it, so figures can still be read
      // during the intro.
      if (StepMovieQueue()) {
        portal_.Step(frame_);
        return;
      }
      // StepPlay sets first_read_frame_, so the opening movie opens on a later frame than the
      // read. The flag keeps it to one showing, and its frames are then stepped by StepMovieQueue
      // above.
      if (first_read_frame_ && !opening_movie_started_) {
        opening_movie_started_ = true;
        movies_.Open(ctx_, OpeningMovie());
        return;
      }
      StepPlay();
      return;
    case Scene::kPlay:
      StepPlay();
      return;
    case Scene::kMovies:
      StepMovieQueue();
      return;
    case Scene::kPrompts:
      prompts_.ShowTimeline(frame_);
      portal_.Step(frame_);
      return;
    case Scene::kHooks:
      StepHooks();
      return;
    case Scene::kPortal:
      StepPortalScene();
      return;
    case Scene::kCrash:
      StepPlay();
      // Equality starts the thread once. The main thread goes on with its own frames after that.
      if (frame_ == kFaultFrame) {
        StartFaultThread();
      }
      return;
  }
}

// True while a movie plays (this frame was one of its frames).
bool Title::StepMovieQueue() {
  if (movies_.Step(ctx_)) {
    return true;
  }
  // A movie that is not playing after Open is dropped and the next one is tried in the same frame,
  // so the queue cannot stall on it.
  while (!movie_queue_.empty()) {
    const MovieHeader movie = movie_queue_.front();
    movie_queue_.erase(movie_queue_.begin());
    movies_.Open(ctx_, movie);
    if (movies_.playing()) {
      return true;
    }
  }
  return false;
}

void Title::StepPlay() {
  if (movies_.Step(ctx_)) {
    portal_.Step(frame_);
    return;
  }
  // One-time setup on the first frame without a movie. CallBloom(false) takes the path with a
  // parameter address of 0 and leaves glow_ alone.
  if (!play_start_) {
    play_start_ = frame_;
    SetUpRenderTargets();
    CallDisplayAspect();
    CallBloom(false);
  }
  const std::uint64_t play_frame = frame_ - *play_start_;
  portal_.Step(frame_);
  if (!first_read_frame_ && portal_.figures_read() > 0) {
    first_read_frame_ = frame_;
  }
  // Both conditions count: before the contents are known, a count of 0 does not yet mean an empty
  // portal.
  prompts_.ShowPlayPrompt(portal_.contents_known() && portal_.figures_present() == 0);
  // The guards see whole lists here; the hooks scene gives them the missing ones.
  CallObjectGuards(false, false);
  CallBloom(true);
  if (play_frame == kAchievementsAppearFrame) {
    LoadTitleAchievements(*kernel_.achievement_manager());
    // Follows the load directly, so the ids are unlocked in a list that has just appeared.
    UnlockTogether();
  }
  SaveFiguresWhenDue();
  UnlockEarned();
}

// Drives the hook call points in every frame, changing the inputs by frame number: four texture
// sizes in turn, and missing objects on odd frames against bloom parameters on even ones.
void Title::StepHooks() {
  static constexpr std::uint32_t kTextureSizes[][2] = {
      {1120, 704}, {560, 352}, {280, 176}, {640, 480}};
  const auto& size = kTextureSizes[frame_ % std::size(kTextureSizes)];
  CallTexture(size[0], size[1]);
  ctx_.r3 = 0;
  sub_82929EE8(ctx_, base());
  sub_828924B8(ctx_, base());
  // A hook may have changed these floats in the last frame. Writing them again gives it the same
  // 1280, 720 and 640 each time, not its own earlier result.
  memory_.Store<float>(kUiScreenWidthAddress, 1280.0f);
  memory_.Store<float>(kUiScreenHeightAddress, 720.0f);
  memory_.Store<float>(kUiScreenHalfWidthAddress, 640.0f);
  CallDisplayAspect();
  CallObjectGuards(frame_ % 2 == 1, frame_ % 2 == 1);
  CallBloom(frame_ % 2 == 0);
  const std::vector<MovieHeader> movies = AllMovieHeaders();
  // The movie is opened and stepped to its end within this one frame, so none of it reaches the
  // picture. The list must not be empty, as its size is the divisor.
  movies_.Open(ctx_, movies[frame_ % movies.size()]);
  while (movies_.Step(ctx_)) {
  }
  portal_.Step(frame_);
}

// Reads and saves figures only; achievements, prompts and render targets are left to the play
// steps.
void Title::StepPortalScene() {
  portal_.Step(frame_);
  if (!first_read_frame_ && portal_.figures_read() > 0) {
    first_read_frame_ = frame_;
  }
  SaveFiguresWhenDue();
}

void Title::SetUpRenderTargets() {
  CallTexture(1120, 704);
  CallTexture(560, 352);
  CallTexture(280, 176);
  CallTexture(640, 480);
  sub_82929EE8(ctx_, base());
  sub_828924B8(ctx_, base());
  // Reads the registers sub_828924B8 has just filled, so no guest call may come between. Unhooked
  // it logs 35 x 22 for 1120 x 704, which is tiles of 32 x 32.
  REXLOG_DEBUG("core", "Title: tile grid {} x {} for {} x {}", ctx_.r3, ctx_.r4, ctx_.r6, ctx_.r5);
}

void Title::CallTexture(std::uint32_t width, std::uint32_t height) {
  ctx_.r5 = width;
  ctx_.r6 = height;
  sub_829611D8(ctx_, base());
}

void Title::CallDisplayAspect() {
  sub_827F56A0(ctx_, base());
}

// The root word is written on every call, so a root taken away on one frame is back on the next
// call that wants it. The list travels in r3 alone and its guest word is not touched.
void Title::CallObjectGuards(bool list_missing, bool root_missing) {
  ctx_.r3 = list_missing ? 0 : object_list_;
  sub_822895E0(ctx_, base());
  memory_.Store<std::uint32_t>(kObjectTreeRootAddress, root_missing ? 0 : tree_node_);
  sub_82631098(ctx_, base());
}

void Title::CallBloom(bool with_parameters) {
  // The game's own parameters leave the pass off: a glow of 0.
  static constexpr float kGameParameters[] = {0.7f, 0.0f, 1.0f, 0.85f, 0.86f, 0.86f};
  // All six floats are written again before each call, because a hook may edit the block in place
  // and would otherwise meet its own values.
  for (std::uint32_t i = 0; i < std::size(kGameParameters); ++i) {
    memory_.Store<float>(bloom_block_ + 4 * i, kGameParameters[i]);
  }
  ctx_.r3 = with_parameters ? bloom_block_ : 0;
  // Other guest functions also leave results in f1, such as the 16/9 of the display aspect.
  // Cleared here, it reads as a glow of 0 if the hook sets r3 to 0 and no parameter is loaded.
  ctx_.f1 = 0;
  sub_8289A428(ctx_, base());
  if (with_parameters) {
    glow_ = static_cast<float>(ctx_.f1);
  }
}

void Title::SaveFiguresWhenDue() {
  if (!first_read_frame_) {
    return;
  }
  const std::uint64_t since = frame_ - *first_read_frame_;
  // Due 30, 630, 1230 and so on frames after the first read. The comparison with kFirstSaveDelay
  // stands before the subtraction, which is unsigned: 10 - 30 would wrap to a huge number.
  if (since != kFirstSaveDelay &&
      (since < kFirstSaveDelay || (since - kFirstSaveDelay) % kSaveEveryFrames != 0)) {
    return;
  }
  for (int slot = 0; slot < kPortalSlots; ++slot) {
    portal_.SaveProgress(slot);
  }
}

// Runs on every play frame and repeats the unlock for as long as the count is above 0, so
// UnlockAchievement has to accept an id that is already unlocked.
void Title::UnlockEarned() {
  rex::system::AchievementManager* achievements = kernel_.achievement_manager();
  if (portal_.figures_read() > 0) {
    achievements->UnlockAchievement(kAchievementFirstFigure);
  }
  if (portal_.saves_acknowledged() > 0) {
    achievements->UnlockAchievement(kAchievementProgressSaved);
  }
}

void Title::UnlockTogether() {
  // A local copy that must outlive the loop, since each id below is a view into its characters.
  const std::string ids = FLAGS_title_unlock_together.Get();
  std::size_t start = 0;
  while (start < ids.size()) {
    // Without a further comma find gives npos, and min turns that into the end of the text. For
    // "3,4" the items are [0, 1) and [2, 3); start then becomes 4 and the loop ends.
    const std::size_t comma = std::min(ids.find(',', start), ids.size());
    const std::string_view id(ids.data() + start, comma - start);
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), value);
    // The whole item must be a number that fits 32 bits. "4x", " 4" or an empty item between two
    // commas is logged and skipped, and the rest of the list still counts.
    if (error != std::errc() || end != id.data() + id.size()) {
      REXLOG_WARN("core", "Title: '{}' is no achievement id", id);
    } else {
      kernel_.achievement_manager()->UnlockAchievement(value);
    }
    start = comma + 1;
  }
}

bool Title::Present() {
  rex::system::IGraphicsSystem* graphics = kernel_.graphics_system();
  // Without a graphics system the frame counts as presented, so the title can run with no display.
  // A false from Swap ends the run.
  return graphics == nullptr || graphics->Swap(DrawTitlePicture(Picture()));
}

PictureState Title::Picture() const {
  PictureState state;
  state.frame = frame_;
  state.glow = glow_;
  state.pad_buttons = pad_buttons_;
  state.pad_connected = pad_connected_;
  // A playing movie takes precedence over the prompt word, which may still hold a prompt from
  // before it.
  if (movies_.playing()) {
    state.screen = PictureScreen::kMovie;
    state.movie_progress = movies_.progress();
  } else {
    state.screen = memory_.Load<std::uint32_t>(kPromptScreenAddress) != 0 ? PictureScreen::kPrompt
                                                                          : PictureScreen::kPlay;
  }
  for (int slot = 0; slot < kPortalSlots; ++slot) {
    const PortalFigure& figure = portal_.figures()[slot];
    state.slots[slot] = {figure.reading, figure.read, figure.toy_id(), figure.blocks_read};
  }
  return state;
}

}  // namespace

void UseClockOfTheFlag(rex::system::KernelState* /*kernel_state*/) {
  if (FLAGS_title_simulated_clock.Get()) {
    rex::clock::UseSimulatedTime();
  }
}

void TitleMain(PPCContext& ctx, std::uint8_t* /*base*/) {
  rex::system::KernelState* kernel_state = rex::system::kernel_state();
  if (kernel_state == nullptr || kernel_state->memory() == nullptr) {
    return;
  }
  // The temporary lives until Run returns, so its threads and players are released here, on the
  // title's own thread.
  Title(ctx, *kernel_state).Run();
}

}  // namespace dawn::title
