#pragma once

// The portal front: the portal modes and the one active device the game talks
// to, the game's portal I/O, and the services the menus and the developer tools
// call on whatever portal is active. Every function is safe from any thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "portal/brightkin_catalog.h"
#include "portal/software_portal.h"
#include "portal/steady_clock.h"
#include "portal/trap_contents.h"
#include "rex/cvar.h"

REX_DECLARE_FLAG(std::string, portal_mode);
REX_DECLARE_FLAG(std::string, portal_figures_dir);

namespace brightkins {

namespace portal {
class UsbPortal;
}

enum class PortalMode : int { kNone = 0, kSoftware = 1, kUsb = 2, kHybrid = 3 };

// Blanks around it are dropped and case is ignored: "none", "software", "usb",
// "hybrid"; no value for any other text.
std::optional<PortalMode> ParsePortalMode(std::string_view text);

// The clock the portal's spacings and time-outs are measured on (reconnect
// attempts, the hybrid bridge, figure dumps): the steady clock unless set.
// Set it before InstallPortal.
void SetPortalClock(portal::SteadyClock clock);

// Once, after the game executable is loaded: builds the portal of portal_mode
// (figures_dir becomes portal_figures_dir when that is empty), puts
// portal_figure or the test figure into slot 0, follows later changes of
// portal_mode, and registers the handler of the game's portal I/O with XAM.
void InstallPortal(const std::filesystem::path& figures_dir);
// Back to before InstallPortal: no portal, every bridge thread ended, the
// game's own speaker audio, the steady clock, no real-figure callback, a fresh
// XAM protocol state (a test's start; replaced portals are kept, so readers
// still holding one are safe).
void ResetPortal();

// The game's portal I/O: what the registered XAM handler does with each of the
// runtime's calls, one call at a time. Results: 0, or 0x8007048F while no portal is active.
std::uint32_t ReadPortalPacket(std::span<std::uint8_t> buffer, std::uint32_t* delivered_count,
                               std::uint16_t* delivered_flag);
std::uint32_t WritePortalPacket(std::span<const std::uint8_t> packet);

// The game's block writes are saved back to their figure files by a thread of
// their own, which has each file's newest image on disk within a few
// milliseconds. Returns once every image handed to it so far is written (or
// has failed); the mode switch and every placing and lifting of a figure wait
// for it on their own.
void FlushFigureWrites();
// Flushes and ends that thread: later block writes are saved on the game's
// thread. Called when the process is about to end.
void FinishFigureWrites();

// The software portal of the active mode; null in modes none and usb. Portals
// are never destroyed, so the pointer stays usable after a mode switch.
portal::SoftwarePortal* ActiveSoftwarePortal();

// The level of the software-mode speaker, 0 to 1; 0 without a speaker sink.
float PortalSpeakerLevel();
// Plays samples (8,000 Hz mono) on the software portal's speaker; from then on
// the game's own speaker packets are dropped while a software portal is active.
void SubmitSpeakerAudio(std::span<const std::int16_t> samples);

// Loads the figure file into the slot (0 to 15) of the active software portal;
// the game's writes are saved back to the file.
bool PlaceFigureFile(int slot, const std::filesystem::path& file);
// True when a figure was taken off; its file stays as it is.
bool ClearPortalSlot(int slot);
// A new blank figure file in the figures folder's series sub-folder; needs no
// active portal.
std::optional<std::filesystem::path> CreateFigureFile(const portal::BrightkinInfo& figure);
bool PlaceNewFigure(int slot, const portal::BrightkinInfo& figure);
// A new trap figure holding the villain, saved under "Cagewarden" and placed.
bool PlaceNewTrap(int slot, const portal::TrapVillain& villain);

// The real portal of modes usb and hybrid; null while none is open. Portals
// are never destroyed.
portal::UsbPortal* ActiveUsbPortal();
// The real slot's figure as far as the game has read it (see
// UsbPortal::GetCachedFigure); nothing without a real portal.
std::optional<portal::FigureDump> CachedUsbFigure(int slot);
// Reads the whole figure in the real slot (the caller waits for it) and saves
// it in the figures folder: in its series' sub-folder under its catalogue name,
// or as "Unknown id<toy id> variant<variant>" in the folder itself. The file
// saved and the reason of a failure go where the pointers given point.
bool DumpUsbFigureToFile(int slot, std::filesystem::path* saved_file, std::string* error);

// Hybrid mode: the UIDs of the real figures mirrored into emulated slots, and
// whether an emulated slot holds one.
std::vector<std::uint32_t> MirroredFigureUids();
bool IsMirroredSlot(int emulated_slot);
// Called on the bridge's thread with the emulated slot a real figure was just
// put into; replaces the callback set before.
void SetRealFigureCallback(std::function<void(int)> callback);

}  // namespace brightkins
