#pragma once

// The portal menu's frame: the dim layer, the panel with its title and the
// player badge, the no-portal notice, the button-hint bar and the fade-in, and
// what each screen does with the frame's navigation events (members of
// PortalMenuDialog).

#include <string>

namespace brightkins {

class PortalMenuDialog;

// The label of the accept hint for the focused row of the figure list.
std::string AcceptLabel(const PortalMenuDialog& menu);

}  // namespace brightkins
