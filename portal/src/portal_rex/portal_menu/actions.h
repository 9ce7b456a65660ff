#pragma once

// Questions the menu's actions ask before they change anything: whether a
// figure stands on the real portal of the hybrid mode. The actions themselves
// are members of PortalMenuDialog.

#include <filesystem>
#include <functional>

#include "portal/brightkin_catalog.h"

namespace brightkins {

// The file's figure stands on the real portal; false outside the hybrid mode,
// without reading the file.
bool IsOnRealPortal(const std::filesystem::path& file);
// Says so to the player.
void ToastOnRealPortal();
// The predicate holds for the catalogue entry (null when unknown) of a figure
// in a slot mirrored from the real portal.
bool AnyMirroredFigure(const std::function<bool(const portal::BrightkinInfo*)>& predicate);

}  // namespace brightkins
