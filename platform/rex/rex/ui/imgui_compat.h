#pragma once

// What the menus use of newer Dear ImGui, over the 1.86 this platform ships:
// ellipses and elliptical arcs, concave polygon fill, ImTextureRef as the
// texture argument of images, and the named keyboard keys (with the numbers
// newer versions give them, 512 = Tab up to 631) read through the one key table.
//
// Choices: the draw-list additions are free functions taking the draw list
// first (1.86's ImDrawList cannot gain members); only keyboard keys are named
// here, since the menus read controllers through the input system.

#include <imgui.h>

#include <cstddef>

namespace rex::ui {
class ImmediateTexture;
}

// A texture as images take it: an ImGui texture id or an immediate-drawer texture.
struct ImTextureRef {
  ImTextureRef() = default;
  ImTextureRef(ImTextureID id) : id_(id) {}          // NOLINT: converts like the newer type
  ImTextureRef(rex::ui::ImmediateTexture* texture);  // NOLINT
  ImTextureID GetTexID() const { return id_; }

 private:
  ImTextureID id_ = nullptr;
};

// Named keyboard keys, numbered as newer Dear ImGui numbers them.
enum ImGuiNamedKey : int {
  ImGuiNamedKey_None = 0,
  ImGuiNamedKey_Tab = 512,
  ImGuiNamedKey_LeftArrow,
  ImGuiNamedKey_RightArrow,
  ImGuiNamedKey_UpArrow,
  ImGuiNamedKey_DownArrow,
  ImGuiNamedKey_PageUp,
  ImGuiNamedKey_PageDown,
  ImGuiNamedKey_Home,
  ImGuiNamedKey_End,
  ImGuiNamedKey_Insert,
  ImGuiNamedKey_Delete,
  ImGuiNamedKey_Backspace,
  ImGuiNamedKey_Space,
  ImGuiNamedKey_Enter,
  ImGuiNamedKey_Escape,
  ImGuiNamedKey_LeftCtrl,
  ImGuiNamedKey_LeftShift,
  ImGuiNamedKey_LeftAlt,
  ImGuiNamedKey_LeftSuper,
  ImGuiNamedKey_RightCtrl,
  ImGuiNamedKey_RightShift,
  ImGuiNamedKey_RightAlt,
  ImGuiNamedKey_RightSuper,
  ImGuiNamedKey_Menu,
  ImGuiNamedKey_0,
  ImGuiNamedKey_1,
  ImGuiNamedKey_2,
  ImGuiNamedKey_3,
  ImGuiNamedKey_4,
  ImGuiNamedKey_5,
  ImGuiNamedKey_6,
  ImGuiNamedKey_7,
  ImGuiNamedKey_8,
  ImGuiNamedKey_9,
  ImGuiNamedKey_A,
  ImGuiNamedKey_B,
  ImGuiNamedKey_C,
  ImGuiNamedKey_D,
  ImGuiNamedKey_E,
  ImGuiNamedKey_F,
  ImGuiNamedKey_G,
  ImGuiNamedKey_H,
  ImGuiNamedKey_I,
  ImGuiNamedKey_J,
  ImGuiNamedKey_K,
  ImGuiNamedKey_L,
  ImGuiNamedKey_M,
  ImGuiNamedKey_N,
  ImGuiNamedKey_O,
  ImGuiNamedKey_P,
  ImGuiNamedKey_Q,
  ImGuiNamedKey_R,
  ImGuiNamedKey_S,
  ImGuiNamedKey_T,
  ImGuiNamedKey_U,
  ImGuiNamedKey_V,
  ImGuiNamedKey_W,
  ImGuiNamedKey_X,
  ImGuiNamedKey_Y,
  ImGuiNamedKey_Z,
  ImGuiNamedKey_F1,
  ImGuiNamedKey_F2,
  ImGuiNamedKey_F3,
  ImGuiNamedKey_F4,
  ImGuiNamedKey_F5,
  ImGuiNamedKey_F6,
  ImGuiNamedKey_F7,
  ImGuiNamedKey_F8,
  ImGuiNamedKey_F9,
  ImGuiNamedKey_F10,
  ImGuiNamedKey_F11,
  ImGuiNamedKey_F12,
  ImGuiNamedKey_F13,
  ImGuiNamedKey_F14,
  ImGuiNamedKey_F15,
  ImGuiNamedKey_F16,
  ImGuiNamedKey_F17,
  ImGuiNamedKey_F18,
  ImGuiNamedKey_F19,
  ImGuiNamedKey_F20,
  ImGuiNamedKey_F21,
  ImGuiNamedKey_F22,
  ImGuiNamedKey_F23,
  ImGuiNamedKey_F24,
  ImGuiNamedKey_Apostrophe,
  ImGuiNamedKey_Comma,
  ImGuiNamedKey_Minus,
  ImGuiNamedKey_Period,
  ImGuiNamedKey_Slash,
  ImGuiNamedKey_Semicolon,
  ImGuiNamedKey_Equal,
  ImGuiNamedKey_LeftBracket,
  ImGuiNamedKey_Backslash,
  ImGuiNamedKey_RightBracket,
  ImGuiNamedKey_GraveAccent,
  ImGuiNamedKey_CapsLock,
  ImGuiNamedKey_ScrollLock,
  ImGuiNamedKey_NumLock,
  ImGuiNamedKey_PrintScreen,
  ImGuiNamedKey_Pause,
  ImGuiNamedKey_Keypad0,
  ImGuiNamedKey_Keypad1,
  ImGuiNamedKey_Keypad2,
  ImGuiNamedKey_Keypad3,
  ImGuiNamedKey_Keypad4,
  ImGuiNamedKey_Keypad5,
  ImGuiNamedKey_Keypad6,
  ImGuiNamedKey_Keypad7,
  ImGuiNamedKey_Keypad8,
  ImGuiNamedKey_Keypad9,
  ImGuiNamedKey_KeypadDecimal,
  ImGuiNamedKey_KeypadDivide,
  ImGuiNamedKey_KeypadMultiply,
  ImGuiNamedKey_KeypadSubtract,
  ImGuiNamedKey_KeypadAdd,
  ImGuiNamedKey_KeypadEnter,
  ImGuiNamedKey_KeypadEqual,
  ImGuiNamedKey_AppBack,
  ImGuiNamedKey_AppForward,
  ImGuiNamedKey_Oem102,
  ImGuiNamedKey_KeyboardEnd,  // one past the last keyboard key
};

namespace ImGuiCompat {

// Key state of the current frame, as newer ImGui::IsKeyDown/IsKeyPressed give it.
// A key this platform cannot reach (AppBack, ...) is never down.
bool IsKeyDown(ImGuiNamedKey key);
bool IsKeyPressed(ImGuiNamedKey key, bool repeat = true);
bool IsKeyReleased(ImGuiNamedKey key);
// Feeds a key into ImGui's input as a key event of newer versions would.
void AddKeyEvent(ImGuiIO& io, ImGuiNamedKey key, bool down);

void AddEllipse(ImDrawList* draw_list, const ImVec2& center, const ImVec2& radius, ImU32 col,
                float rot = 0.0f, int num_segments = 0, float thickness = 1.0f);
void AddEllipseFilled(ImDrawList* draw_list, const ImVec2& center, const ImVec2& radius, ImU32 col,
                      float rot = 0.0f, int num_segments = 0);
// Appends an arc of the ellipse to the current path, from angle a_min to a_max.
void PathEllipticalArcTo(ImDrawList* draw_list, const ImVec2& center, const ImVec2& radius,
                         float rot, float a_min, float a_max, int num_segments = 0);
// Fills any simple polygon, convex or not (ear clipping).
void AddConcavePolyFilled(ImDrawList* draw_list, const ImVec2* points, int num_points, ImU32 col);

void AddImage(ImDrawList* draw_list, ImTextureRef texture, const ImVec2& p_min, const ImVec2& p_max,
              const ImVec2& uv_min = ImVec2(0, 0), const ImVec2& uv_max = ImVec2(1, 1),
              ImU32 col = IM_COL32_WHITE);
void AddImageRounded(ImDrawList* draw_list, ImTextureRef texture, const ImVec2& p_min,
                     const ImVec2& p_max, const ImVec2& uv_min, const ImVec2& uv_max, ImU32 col,
                     float rounding, ImDrawFlags flags = 0);

}  // namespace ImGuiCompat
