#pragma once

// The main window, an SDL2 window. Headless runs (tests, CI) set
// SDL_VIDEODRIVER=offscreen or dummy; everything works the same without a screen.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rex/ui/keys.h"

struct SDL_Window;
union SDL_Event;

namespace rex::ui {

class Window;
class WindowedAppContext;

class WindowListener {
 public:
  virtual ~WindowListener() = default;
  // The user (or RequestClose) asked the window to close.
  virtual void OnClosing(Window& window) = 0;
};

class WindowInputListener {
 public:
  virtual ~WindowInputListener() = default;
  virtual void OnKeyDown(KeyEvent& event) = 0;
  virtual void OnKeyUp(KeyEvent& event) = 0;
};

class Window {
 public:
  // Null, with an error logged, when SDL cannot make the window.
  static std::unique_ptr<Window> Create(WindowedAppContext& context, const std::string& title,
                                        int width, int height);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  SDL_Window* sdl_window() const { return window_; }
  WindowedAppContext& app_context() const { return context_; }
  const std::string& title() const { return title_; }
  // A window of a headless video driver counts as focused, so headless runs
  // get their input (the input system withholds it from an unfocused window).
  bool has_focus() const;
  // False under a headless video driver, where nothing the window draws is seen.
  bool shown() const;

  // Listeners are not owned and must outlive their registration.
  void AddListener(WindowListener* listener);
  void RemoveListener(WindowListener* listener);
  void AddInputListener(WindowInputListener* listener);
  void RemoveInputListener(WindowInputListener* listener);
  // Sees every event first (the ImGui backend feeds its input from it).
  void SetEventObserver(std::function<void(const SDL_Event&)> observer);

  // Handles every waiting event; UI thread. Key events update the held-key state
  // and reach the input listeners; a close request reaches the listeners.
  void ProcessEvents();
  // Asks the window to close exactly as its close button does.
  void RequestClose();

 private:
  Window(WindowedAppContext& context, SDL_Window* window, std::string title);
  void HandleKey(const SDL_Event& event);

  WindowedAppContext& context_;
  SDL_Window* window_;
  std::string title_;
  std::vector<WindowListener*> listeners_;
  std::vector<WindowInputListener*> input_listeners_;
  std::function<void(const SDL_Event&)> observer_;
};

}  // namespace rex::ui
