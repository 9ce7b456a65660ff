#pragma once

#include <string>

namespace rex::ui {

// An error message box with no owner window. Skipped where no display can show
// it (headless video drivers, no display server), so tests and scripted runs
// never block on it.
void ShowErrorMessageBox(const std::string& title, const std::string& message);

}  // namespace rex::ui
