#pragma once

// The problem note: "Report a problem" keeps a picture of the moment, asks what
// kind of problem it is and for a few optional words, and saves a text file and
// a PNG picture named "problem-<local time>" in "logs" under the current
// folder, for the launcher to send along with the logs. UI thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "portal/steady_clock.h"

namespace rex::ui {
class ImGuiDrawer;
class WindowedAppContext;
}  // namespace rex::ui

namespace brightkins {

// What the note takes from the portal menu: what stands on the portal, and the
// toast that tells the player the outcome. Empty members use the portal menu's
// DescribePortalContents and PostToast (tests put their own in).
struct ProblemNoteServices {
  std::function<std::string()> portal_contents;
  std::function<void(std::string)> show_toast;
};
void SetProblemNoteServices(ProblemNoteServices services);

// Stores the drawer the note draws with and the context the note's removal is
// posted to. The picture comes from the portal menu's CaptureScreenRgba.
void InitProblemNote(rex::ui::ImGuiDrawer* drawer, rex::ui::WindowedAppContext* context);
// Opens the note unless InitProblemNote was not called, a note is open or
// another menu holds the input. The picture is taken before the note draws.
void OpenProblemNote();
// Destroys an open note at once (shutdown).
void ShutdownProblemNote();
bool IsProblemNoteOpen();

// The clock of the controller repeats and the fade; the steady clock unless set.
void SetProblemNoteClock(portal::SteadyClock clock);

// The running time as the note writes it: whole hours, then minutes and
// seconds ("27:03:05").
std::string RunningTimeText(std::int64_t nanoseconds);

}  // namespace brightkins
