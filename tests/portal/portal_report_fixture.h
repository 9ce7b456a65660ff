#pragma once

// Figures and status reports for the tests of the portal devices.

#include "portal/figure_dump.h"
#include "portal/portal_device.h"

namespace dawn::test {

// A catalogued figure whose every byte past its header differs from its
// neighbours so a block read from the wrong place shows.
brightkins::portal::FigureDump NumberedFigure();

// Slot n's two status bits of a status report.
int SlotStatusOf(const brightkins::portal::PortalReport& report, int slot);

}  // namespace dawn::test
