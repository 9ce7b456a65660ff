/*
 * Shows a full-screen dialog in which the player picks a kind of problem and types a few words,
 * then writes a text file and, when a picture was kept, a PNG. One note at a time lives in the
 * shared State(): opening it captures the picture and the portal's contents before it draws. Each
 * frame then reads the controllers, draws the window, reads the keys and, as its last step, saves
 * if asked to. Saving and cancelling both end in Close(), which posts the dialog's destruction to
 * a later turn of the UI thread. InitProblemNote must run first, or opening does nothing.
 */
#include "portal_rex/dev_overlays/problem_note.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "portal/file_replace.h"
#include "portal/path_names.h"
#include "portal/picture_files.h"
#include "portal_rex/menu_input/portal_menu_input.h"
#include "portal_rex/menu_look/menu_language.h"
#include "portal_rex/menu_look/menu_look.h"
#include "portal_rex/portal_menu/services.h"
#include "rex/input/input_types.h"
#include "rex/logging.h"
#include "rex/ui/imgui_compat.h"
#include "rex/ui/imgui_drawer.h"
#include "rex/ui/immediate_drawer.h"
#include "rex/ui/presenter.h"
#include "rex/ui/windowed_app_context.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace brightkins {
namespace {

namespace fs = std::filesystem;

// One text in both menu languages. The note file and the log use the English one of a kind
// whatever the menu shows.
struct Texts {
  const char* en;
  const char* de;
};

const char* Pick(const Texts& texts) {
  return IsGerman() ? texts.de : texts.en;
}

// The order is the row order on screen, and kind_ is an index into it. DrawWindow counts 7 rows
// for the panel's height on its own, so a change in the number of kinds needs that figure changed
// too.
constexpr std::array<Texts, 7> kKinds = {{
    {"Picture or graphics", "Grafikfehler"},
    {"Sound", "Ton"},
    {"Controls", "Steuerung"},
    {"Portal or figures", "Portal oder Figuren"},
    {"Freezes or crashes", "Hängt oder stürzt ab"},
    {"Saves", "Spielstand"},
    {"Something else", "Etwas anderes"},
}};
constexpr int kLastKind = static_cast<int>(kKinds.size()) - 1;

constexpr Texts kTitle{"REPORT A PROBLEM", "PROBLEM MELDEN"};
constexpr Texts kPromptWithPicture{"The picture of this moment is kept. What's wrong?",
                                   "Das Bild von gerade eben wird gespeichert. Was passt nicht?"};
constexpr Texts kPrompt{"What's wrong?", "Was passt nicht?"};
constexpr Texts kHint{"A few words (keyboard, optional)",
                      "Kurz beschreiben (Tastatur, freiwillig)"};
constexpr Texts kConfirm{"Save", "Speichern"};
constexpr Texts kCancel{"Cancel", "Abbrechen"};
constexpr Texts kNoted{"Noted. Report a problem in Lanternhall sends it along.",
                       "Notiert. Problem melden im Hub schickt es mit."};
// Also shown when the text file was saved but a kept picture was not.
constexpr Texts kNotSaved{"The note could not be saved. See the log for why.",
                          "Die Notiz konnte nicht gespeichert werden. Warum, steht im Log."};

// Includes the closing zero, so the field holds 199 bytes of UTF-8. An umlaut takes two of them.
constexpr std::size_t kNoteBytes = 200;
// In nanoseconds like the clock: 380 ms and 110 ms.
constexpr RepeatDelays kRepeat{380'000'000, 110'000'000};
constexpr std::int64_t kFadeNs = 150'000'000;
// A share of the stick's full travel: up counts from a raw value of about 18,022 of 32,767.
constexpr float kStickThreshold = 0.55f;
// Names tried after the plain one when notes of the same second already exist.
constexpr int kMaxNameSuffix = 99;

// ImGui packs colours by default as alpha, blue, green, red from the top byte down: kButtonA,
// 0xff50af4c, is opaque with red 0x4c, green 0xaf and blue 0x50.
constexpr ImU32 kDim = 0x8c1e0a06;
constexpr ImU32 kRowSelected = 0xf08c463c;
constexpr ImU32 kRow = 0xdc461e18;
constexpr ImU32 kWhite = 0xffffffff;
constexpr ImU32 kButtonA = 0xff50af4c;
constexpr ImU32 kButtonB = 0xff2b49e8;

// Set while the program's statics are initialised, so the running time counts from about program
// start and not from the first note.
const std::int64_t kStartTime = portal::SteadyNowNs();

// Returns a reference so that SetProblemNoteClock can replace the clock in place.
portal::SteadyClock& Clock() {
  static portal::SteadyClock clock = portal::SteadyNowNs;
  return clock;
}

// What one controller held at its last reading, needed to tell a new press from a held button.
struct ProblemNotePadState {
  bool seen = false;
  std::uint16_t previous_buttons = 0;
  DirectionRepeat up;
  DirectionRepeat down;
};

// What one frame asks for. Controllers and keyboard both fill one, so Move() treats them alike.
struct NoteActions {
  bool up = false;
  bool down = false;
  bool confirm = false;
  bool cancel = false;
};

// The result must fit 64 bytes with its closing zero; the two formats in use need 17 and 19
// characters.
std::string LocalTimeText(const std::tm& time, const char* format) {
  char text[64] = {};
  std::strftime(text, sizeof text, format, &time);
  return text;
}

std::tm LocalTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  // The two platforms take the same arguments in opposite order.
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  return local;
}

std::string ExecutableStem() {
#ifdef _WIN32
  wchar_t buffer[260] = {};
  const DWORD length = GetModuleFileNameW(nullptr, buffer, 260);
  // Zero means failure, and a length equal to the buffer's size means the path was cut off, so
  // neither gives a usable name.
  if (length == 0 || length >= 260) {
    return "game";
  }
  const fs::path executable(std::wstring(buffer, length));
#else
  std::error_code error;
  const fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (error) {
    return "game";
  }
#endif
  const std::string stem = PathToUtf8(executable.stem());
  return stem.empty() ? "game" : stem;
}

// The note's name: the plain one, or with "-2", "-3", ... when a note of the
// same second is already there, so no note replaces another.
std::string FreeNoteName(const fs::path& folder, const std::string& name) {
  // Suffix 1 stands for the plain name, so the names tried are the plain one and then "-2" to
  // "-99".
  for (int suffix = 1; suffix <= kMaxNameSuffix; ++suffix) {
    const std::string candidate = suffix == 1 ? name : name + "-" + std::to_string(suffix);
    std::error_code error;
    // Both files must be free because text and picture share one name: a lone "x.png" already
    // moves the note on to "x-2". A failed check counts as free, since exists() then returns
    // false.
    if (!fs::exists(folder / (candidate + ".txt"), error) &&
        !fs::exists(folder / (candidate + ".png"), error)) {
      return candidate;
    }
  }
  return name;
}

// The open note. It marks the menu as open in its constructor, and either Close() or the
// destructor takes that back, with closed_ making sure it happens once.
class ProblemNoteDialog final : public rex::ui::ImGuiDialog {
 public:
  ProblemNoteDialog(rex::ui::ImGuiDrawer* drawer, std::function<void()> on_close,
                    const ProblemNoteServices& services);
  ~ProblemNoteDialog() override;

  void OnDraw(ImGuiIO& io) override;
  void Close();
  void Save();

 private:
  void KeepPicture();
  NoteActions ReadControllers(std::int64_t now);
  void Move(const NoteActions& actions);
  bool DrawWindow(ImGuiIO& io, bool take_input);
  std::string NoteText(const std::tm& time, const std::string& picture_name) const;

  std::function<void()> on_close_;
  // Set by Close(). The object lives on until its posted removal runs, and OnDraw does nothing in
  // between.
  bool closed_ = false;
  bool focus_note_field_ = true;
  // Raised by A, a click or Enter and acted on at the end of OnDraw, when the ImGui window has
  // been ended.
  bool save_requested_ = false;
  std::int32_t kind_ = 0;
  char note_[kNoteBytes] = {};
  bool picture_kept_ = false;
  std::int32_t picture_width_ = 0;
  std::int32_t picture_height_ = 0;
  std::vector<std::uint8_t> picture_;
  // Read once at opening, so the note tells what stood there at that moment even if figures are
  // moved while the player types.
  std::string portal_text_;
  std::unordered_map<rex::input::DeviceId, ProblemNotePadState> controller_states_;
  std::function<void(std::string)> show_toast_;
  std::int64_t opened_at_ = 0;
  // Holds input back until the controllers have been released, so the press that opened the note
  // does not also confirm it.
  ReleaseWait release_wait_{ReleaseFrame::kTakesInput};
};

// The drawer and the context are borrowed; the note is owned. open_note stays set after Close()
// until the posted removal has run.
struct NoteState {
  rex::ui::ImGuiDrawer* drawer = nullptr;
  rex::ui::WindowedAppContext* context = nullptr;
  std::unique_ptr<ProblemNoteDialog> open_note;
  ProblemNoteServices services;
};

// Never destroyed: at exit the drawer a note is registered with may be gone.
NoteState& State() {
  static NoteState* state = new NoteState;
  return *state;
}

// The picture and the portal's contents are taken before the menu is marked as open. An empty
// service falls back to the portal menu's own function, and the toast function is copied, so
// services set later reach the next note but not this one.
ProblemNoteDialog::ProblemNoteDialog(rex::ui::ImGuiDrawer* drawer, std::function<void()> on_close,
                                     const ProblemNoteServices& services)
    : rex::ui::ImGuiDialog(drawer),
      on_close_(std::move(on_close)),
      show_toast_(services.show_toast ? services.show_toast : PostToast),
      opened_at_(Clock()()) {
  KeepPicture();
  portal_text_ = services.portal_contents ? services.portal_contents() : DescribePortalContents();
  SetMenuOpen(true);
  SetMenuCloseHandler([this] { Close(); });
  REXLOG_INFO("core", "Problem note: opened ({})", picture_kept_ ? "picture kept" : "no picture");
}

// For a note destroyed without Close(), as at shutdown: the menu must not stay marked as open.
// on_close_ is not called, as the removal it would post is already happening.
ProblemNoteDialog::~ProblemNoteDialog() {
  if (!closed_) {
    SetMenuOpen(false);
  }
}

// The game's newest picture through the portal menu's capture, before the
// note draws over it.
void ProblemNoteDialog::KeepPicture() {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // The width limit keeps a row of 4-byte pixels within 32 bits: 536,870,911 * 4 still fits.
  // Without a usable picture the note goes on, with the shorter prompt and "Picture: none".
  if (!CaptureScreenRgba(width, height, picture_) || width > INT32_MAX / 4 || height > INT32_MAX) {
    picture_.clear();
    return;
  }
  picture_width_ = static_cast<std::int32_t>(width);
  picture_height_ = static_cast<std::int32_t>(height);
  picture_kept_ = true;
}

// A second call does nothing, so the removal is posted once. The dialog still exists on return,
// and callers check closed_ before they go on.
void ProblemNoteDialog::Close() {
  if (closed_) {
    return;
  }
  closed_ = true;
  SetMenuOpen(false);
  if (on_close_) {
    on_close_();
  }
}

// Merges all controllers into one set of actions, so any of them can work the note.
NoteActions ProblemNoteDialog::ReadControllers(std::int64_t now) {
  NoteActions actions;
  bool all_released = true;
  for (const InputDeviceInfo& device : ListInputDevices()) {
    if (!device.controller) {
      continue;
    }
    const std::optional<rex::input::Gamepad> pad = ReadDeviceState(device.id);
    if (!pad) {
      continue;
    }
    all_released = all_released && PadIsReleased(*pad);
    const float stick_y = static_cast<float>(pad->thumb_ly) / 32767.0f;
    const bool up = (pad->buttons & rex::input::kButtonDpadUp) != 0 || stick_y > kStickThreshold;
    const bool down =
        (pad->buttons & rex::input::kButtonDpadDown) != 0 || stick_y < -kStickThreshold;
    ProblemNotePadState& state = controller_states_[device.id];
    // The first reading of a controller only records what is held. A button already down when the
    // note opens, or when a controller joins later, is thus not taken for a new press.
    if (!state.seen) {
      state.seen = true;
      state.previous_buttons = pad->buttons;
      state.up.held = up;
      state.down.held = down;
      continue;
    }
    // True in the frame a button goes down: not held before, held now. It compares with
    // previous_buttons, which must therefore be updated after the last use.
    const auto pressed = [&](std::uint16_t button) {
      return (pad->buttons & button) != 0 && (state.previous_buttons & button) == 0;
    };
    actions.up |= state.up.Fires(up, now, kRepeat);
    actions.down |= state.down.Fires(down, now, kRepeat);
    actions.confirm |= pressed(rex::input::kButtonA);
    actions.cancel |= pressed(rex::input::kButtonB);
    state.previous_buttons = pad->buttons;
  }
  // The states above were updated even while waiting, so a press made during the wait is dropped
  // and does not fire afterwards.
  return release_wait_.TakesInput(all_released) ? actions : NoteActions{};
}

// The selection stops at both ends: up from row 0 gives max(0, 1) - 1 = 0, down from row 6 gives
// min(6, 5) + 1 = 6. When cancel and confirm come together, cancel wins, because OnDraw does not
// save a closed note.
void ProblemNoteDialog::Move(const NoteActions& actions) {
  if (actions.up) {
    kind_ = std::max(kind_, 1) - 1;
  }
  if (actions.down) {
    kind_ = std::min(kind_, kLastKind - 1) + 1;
  }
  if (actions.cancel) {
    Close();
  }
  if (actions.confirm) {
    save_requested_ = true;
  }
}

// Draws the note; true when the text field reported Enter.
bool ProblemNoteDialog::DrawWindow(ImGuiIO& io, bool take_input) {
  const ImVec2 display = io.DisplaySize;
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(display);
  // The window is an invisible sheet over the whole screen. NoNav keeps ImGui's own navigation
  // from using the arrow keys that move the selection.
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                      ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                      ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBackground |
                                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav;
  ImGui::Begin("##problem_note", nullptr, kFlags);
  ImDrawList* list = ImGui::GetWindowDrawList();
  // Marks where this note's vertices begin, so the fade below reaches everything drawn from here
  // on.
  const int first_vertex = list->VtxBuffer.Size;
  list->AddRectFilled(ImVec2(0, 0), display, kDim);

  const float width = std::min(Scaled(980), 0.8f * display.x);
  const float row_height = Scaled(56);
  // At scale 1 this is 7 * 64 + 250 = 698. The rows start at 176 and the last ends at 616, which
  // leaves room for the button hints at 650.
  const float height = 7 * (Scaled(8) + row_height) + Scaled(250);
  const ImVec2 top_left((display.x - width) / 2, (display.y - height) / 2);
  const ImVec2 bottom_right(top_left.x + width, top_left.y + height);
  DrawPanel(list, top_left, bottom_right);
  DrawOutlinedText(list, TitleFont(), Scaled(40),
                   ImVec2(top_left.x + Scaled(36), top_left.y + Scaled(22)), kGoldText,
                   Pick(kTitle), Scaled(2));
  DrawMenuText(list, BodyFont(), Scaled(20),
               ImVec2(top_left.x + Scaled(38), top_left.y + Scaled(80)), kBodyText,
               Pick(picture_kept_ ? kPromptWithPicture : kPrompt), width - Scaled(76));

  ImGui::SetCursorScreenPos(ImVec2(top_left.x + Scaled(38), top_left.y + Scaled(118)));
  ImGui::SetNextItemWidth(width - Scaled(76));
  // Applies to the next widget, so it must come right before the text field. Doing it once lets
  // the player move the focus away afterwards.
  if (focus_note_field_) {
    ImGui::SetKeyboardFocusHere();
    focus_note_field_ = false;
  }
  const bool entered = ImGui::InputTextWithHint("##note", Pick(kHint), note_, kNoteBytes,
                                                ImGuiInputTextFlags_EnterReturnsTrue);

  // A resting pointer must not pull the selection back from the controller or the arrow keys, so
  // hovering selects only while the mouse moves. A click needs no movement and saves at once with
  // the clicked row's kind.
  const bool mouse_moved = io.MouseDelta.x != 0 || io.MouseDelta.y != 0;
  for (int row = 0; row <= kLastKind; ++row) {
    const float y = top_left.y + Scaled(176) + static_cast<float>(row) * (Scaled(8) + row_height);
    const ImVec2 min(top_left.x + Scaled(36), y);
    const ImVec2 max(bottom_right.x - Scaled(36), y + row_height);
    if (take_input && ImGui::IsMouseHoveringRect(min, max)) {
      if (mouse_moved) {
        kind_ = row;
      }
      if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        kind_ = row;
        save_requested_ = true;
      }
    }
    if (row == kind_) {
      list->AddRectFilled(min, max, kRowSelected, Scaled(14));
      list->AddRect(min, max, kGoldText, Scaled(14), 0, Scaled(3));
    } else {
      list->AddRectFilled(min, max, kRow, Scaled(14));
    }
    DrawMenuText(list, BodyFont(), Scaled(24),
                 ImVec2(min.x + Scaled(20), CenteredTextTop((min.y + max.y) / 2, Scaled(24))),
                 kWhite, Pick(kKinds[static_cast<std::size_t>(row)]));
  }

  const ImVec2 hints(top_left.x + Scaled(38), bottom_right.y - Scaled(48));
  const float confirm_width = DrawButtonHint(list, hints, "A", kButtonA, Pick(kConfirm), true, "");
  DrawButtonHint(list, ImVec2(hints.x + confirm_width, hints.y), "B", kButtonB, Pick(kCancel), true,
                 "Esc");

  // Runs from 0 to 1 in 150 ms, so 75 ms after opening everything is half visible. It must follow
  // the drawing, since it changes vertices already in the list.
  const float faded = static_cast<float>(Clock()() - opened_at_) / static_cast<float>(kFadeNs);
  FadeVertices(list, first_vertex, std::clamp(faded, 0.0f, 1.0f));
  ImGui::End();
  return entered;
}

// One frame in a fixed order: controllers, window, keys, saving. Each step that can close the note
// is followed by a check of closed_, so a cancelled note is neither drawn further nor saved.
void ProblemNoteDialog::OnDraw(ImGuiIO& io) {
  if (closed_) {
    return;
  }
  // Sizes are laid out for a height of 1080; at 1440 the scale is 1.33.
  SetUiScale(io.DisplaySize.y / 1080.0f);
  const NoteActions pad = ReadControllers(Clock()());
  Move(pad);
  if (closed_) {
    return;
  }
  // Read after ReadControllers, which moves the wait forward, so mouse and keys are accepted from
  // the same frame as the controllers.
  const bool released = !release_wait_.waiting();
  const bool entered = DrawWindow(io, released);
  if (released) {
    NoteActions keys;
    keys.up = ImGuiCompat::IsKeyPressed(ImGuiNamedKey_UpArrow, true);
    keys.down = ImGuiCompat::IsKeyPressed(ImGuiNamedKey_DownArrow, true);
    keys.cancel = ImGuiCompat::IsKeyPressed(ImGuiNamedKey_Escape, false);
    Move(keys);
  }
  if (released && entered) {
    save_requested_ = true;
  }
  // Escape may have closed the note just above, in which case a click or Enter of the same frame
  // is dropped.
  if (!save_requested_ || closed_) {
    return;
  }
  Save();
}

// An empty picture name means that no picture was kept or that it could not be written; both read
// "none".
std::string ProblemNoteDialog::NoteText(const std::tm& time,
                                        const std::string& picture_name) const {
  std::string text = "Problem noted in the game\n";
  text += "Game: " + ExecutableStem() + "\n";
  // Uses the real steady clock, as kStartTime does, and not the replaceable Clock().
  text += "When: " + LocalTimeText(time, "%Y-%m-%d %H:%M:%S") + " (running for " +
          RunningTimeText(portal::SteadyNowNs() - kStartTime) + ")\n";
  text += std::string("Kind: ") + kKinds[static_cast<std::size_t>(kind_)].en + "\n";
  text += std::string("Note: ") + note_ + "\n";
  text += "On the portal: " + (portal_text_.empty() ? std::string("nothing") : portal_text_) + "\n";
  text += "Picture: " + (picture_name.empty() ? std::string("none") : picture_name) + "\n";
  return text;
}

// The picture goes first, so that the text names it only once it has been written. A failure is
// logged and does not stop the rest: the text is still tried without a picture, and the note
// closes either way.
void ProblemNoteDialog::Save() {
  save_requested_ = false;
  const fs::path folder = "logs";
  std::error_code error;
  // The error is not looked at here, since a missing folder shows up when the files are written.
  fs::create_directories(folder, error);
  // Read once, so the file name and the "When" line carry the same second.
  const std::tm time = LocalTimeNow();
  const std::string name =
      FreeNoteName(folder, "problem-" + LocalTimeText(time, "%Y-%m-%d-%H%M%S"));

  std::string picture_name;
  if (picture_kept_) {
    const fs::path picture = folder / (name + ".png");
    std::string why;
    if (SavePng(picture, picture_width_, picture_height_, picture_.data(), &why)) {
      picture_name = name + ".png";
    } else {
      REXLOG_WARN("core", "Problem note: could not save the picture {}: {}", PathToUtf8(picture),
                  why);
    }
  }
  const fs::path text_file = folder / (name + ".txt");
  std::string why;
  const bool text_saved = portal::CreateNewFile(text_file, NoteText(time, picture_name), &why);
  if (!text_saved) {
    REXLOG_WARN("core", "Problem note: could not save {}: {}", PathToUtf8(text_file), why);
  }

  // The player's words stay in the log also when no note file holds them.
  const std::string_view note = note_;
  REXLOG_WARN("core", "Problem noted by the player: {}{}{} ({})",
              kKinds[static_cast<std::size_t>(kind_)].en, note.empty() ? "" : ": ", note,
              text_saved ? name + ".txt" : std::string("not saved"));
  const bool saved = text_saved && (!picture_kept_ || !picture_name.empty());
  show_toast_(Pick(saved ? kNoted : kNotSaved));
  Close();
}

}  // namespace

void SetProblemNoteServices(ProblemNoteServices services) {
  State().services = std::move(services);
}

void InitProblemNote(rex::ui::ImGuiDrawer* drawer, rex::ui::WindowedAppContext* context) {
  NoteState& state = State();
  state.drawer = drawer;
  state.context = context;
}

void OpenProblemNote() {
  NoteState& state = State();
  // A closed note that still waits for its removal counts as open here, so the posted reset cannot
  // hit a newer one.
  if (state.drawer == nullptr || state.context == nullptr || state.open_note || IsMenuOpen()) {
    return;
  }
  // The note goes on a later turn, never inside its own OnDraw.
  auto on_close = [] {
    State().context->CallInUIThreadDeferred([] { State().open_note.reset(); });
  };
  state.open_note = std::make_unique<ProblemNoteDialog>(state.drawer, on_close, state.services);
}

void ShutdownProblemNote() {
  // Moved out first, so State() already holds no note while the destructor runs at the end of this
  // scope.
  std::unique_ptr<ProblemNoteDialog> note = std::move(State().open_note);
}

bool IsProblemNoteOpen() {
  return State().open_note != nullptr;
}

// An empty clock brings the steady clock back.
void SetProblemNoteClock(portal::SteadyClock clock) {
  Clock() = clock ? std::move(clock) : portal::SteadyClock(portal::SteadyNowNs);
}

// Negative times count as zero and fractions of a second are cut off. 3,725 seconds give 3725 /
// 3600 = 1, 3725 / 60 % 60 = 2 and 3725 % 60 = 5, so "1:02:05". Hours go on past 24.
std::string RunningTimeText(std::int64_t nanoseconds) {
  const long long seconds = std::max<std::int64_t>(nanoseconds, 0) / 1'000'000'000;
  char text[32] = {};
  std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                seconds % 60);
  return text;
}

}  // namespace brightkins
