/*
 * Wraps one SDL window and turns SDL's event queue into listener calls. ProcessEvents drains the
 * queue: the observer gets an event first, then close requests go to the window listeners and keys
 * go through HandleKey to the input listeners. The held-key state lives outside the window, so it
 * is cleared on focus loss and on destruction. Create and the destructor pair SDL's counted
 * subsystem start and stop.
 */
#include "rex/ui/window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "rex/logging.h"

namespace rex::ui {
namespace {

template <typename T>
void Remove(std::vector<T*>& list, T* item) {
  // Drops every registration of the pointer; one that is not in the list changes nothing.
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

// Each mask covers the left and right key: 0x0042 (right shift 0x0002, left control 0x0040) gives
// shift and control but not alt. Lock keys are ignored.
ModifierKeys ModifiersOf(Uint16 mod) {
  ModifierKeys modifiers;
  modifiers.shift = (mod & KMOD_SHIFT) != 0;
  modifiers.control = (mod & KMOD_CTRL) != 0;
  modifiers.alt = (mod & KMOD_ALT) != 0;
  return modifiers;
}

// SDL's headless video drivers never give a window the input focus.
bool IsHeadlessVideo() {
  // Null while SDL video is not running, which counts as not headless.
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver != nullptr &&
         (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0);
}

// A variable set to an empty string counts as unset.
bool IsSet(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0';
}

// A headless driver shows nothing; where a display was named and no driver
// asked for, SDL fell back to it because that display could not be opened (a
// stale DISPLAY).
void LogWhenNotShown() {
  if (!IsHeadlessVideo()) {
    return;
  }
  if (IsSet("DISPLAY") && !IsSet("SDL_VIDEODRIVER")) {
    REXLOG_WARN(
        "core",
        "Window: the display {} could not be opened; nothing is shown (SDL video driver {})",
        std::getenv("DISPLAY"), SDL_GetCurrentVideoDriver());
  } else {
    REXLOG_INFO("core", "Window: no display; nothing is shown (SDL video driver {})",
                SDL_GetCurrentVideoDriver());
  }
}

}  // namespace

std::unique_ptr<Window> Window::Create(WindowedAppContext& context, const std::string& title,
                                       int width, int height) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    REXLOG_ERROR("core", "Window: SDL video does not start: {}", SDL_GetError());
    return nullptr;
  }
  // With high DPI allowed, width and height are screen units; the drawable area may have more
  // pixels.
  SDL_Window* window =
      SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                       SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window == nullptr) {
    REXLOG_ERROR("core", "Window: cannot create the window: {}", SDL_GetError());
    // No Window exists yet to undo the start in its destructor, so it is undone here.
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    return nullptr;
  }
  REXLOG_INFO("core", "Window: created \"{}\" at {}x{}", title, width, height);
  LogWhenNotShown();
  return std::unique_ptr<Window>(new Window(context, window, title));
}

Window::Window(WindowedAppContext& context, SDL_Window* window, std::string title)
    : context_(context), window_(window), title_(std::move(title)) {}

Window::~Window() {
  SDL_DestroyWindow(window_);
  ReleaseAllVirtualKeys();
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

bool Window::shown() const {
  return !IsHeadlessVideo();
}

bool Window::has_focus() const {
  if (IsHeadlessVideo()) {
    return true;
  }
  return (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

void Window::AddListener(WindowListener* listener) {
  listeners_.push_back(listener);
}

void Window::RemoveListener(WindowListener* listener) {
  Remove(listeners_, listener);
}

void Window::AddInputListener(WindowInputListener* listener) {
  input_listeners_.push_back(listener);
}

void Window::RemoveInputListener(WindowInputListener* listener) {
  Remove(input_listeners_, listener);
}

void Window::SetEventObserver(std::function<void(const SDL_Event&)> observer) {
  observer_ = std::move(observer);
}

void Window::HandleKey(const SDL_Event& event) {
  KeyEvent key;
  key.target = this;
  key.virtual_key = VirtualKeyFromSdlKeycode(event.key.keysym.sym);
  // True for the repeats SDL sends while a key stays down, false for the first press.
  key.prev_state = event.key.repeat != 0;
  key.modifiers = ModifiersOf(event.key.keysym.mod);
  // Keys without a virtual key change no held state and reach no input listener; the observer has
  // already seen them.
  if (key.virtual_key == kVirtualKeyNone) {
    return;
  }
  const bool down = event.type == SDL_KEYDOWN;
  // Set before the listeners run, so one that asks for the held state sees this event included.
  SetVirtualKeyDown(key.virtual_key, down);
  // A copy: a listener may remove itself.
  const std::vector<WindowInputListener*> listeners = input_listeners_;
  // All listeners get the same KeyEvent by reference, so a change made by one is seen by the next.
  for (WindowInputListener* listener : listeners) {
    if (down) {
      listener->OnKeyDown(key);
    } else {
      listener->OnKeyUp(key);
    }
  }
}

void Window::ProcessEvents() {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    if (observer_) {
      observer_(event);
    }
    // SDL_QUIT names no window, while a close event must carry this window's id. Closing the last
    // window can bring both, so OnClosing may run twice for one click.
    const bool close_requested =
        event.type == SDL_QUIT ||
        (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE &&
         event.window.windowID == SDL_GetWindowID(window_));
    if (close_requested) {
      const std::vector<WindowListener*> listeners = listeners_;
      for (WindowListener* listener : listeners) {
        listener->OnClosing(*this);
      }
    } else if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
      HandleKey(event);
    } else if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
      ReleaseAllVirtualKeys();  // releases happen elsewhere now
    }
  }
}

// Only queues the event: OnClosing runs when ProcessEvents reaches it, not inside this call. The
// id must be filled in or the check there would ignore it.
void Window::RequestClose() {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = SDL_WINDOWEVENT_CLOSE;
  event.window.windowID = SDL_GetWindowID(window_);
  SDL_PushEvent(&event);
}

}  // namespace rex::ui
