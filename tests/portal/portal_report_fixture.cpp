/*
 * Builds a figure image with recognisable bytes and reads one slot's status out of a report.
 */
#include "portal_report_fixture.h"

#include "figure_fixtures.h"

namespace dawn::test {

brightkins::portal::FigureDump NumberedFigure() {
  brightkins::portal::FigureDump image = FixtureFigure(0x0123, 0x0000);
  for (std::size_t i = 32; i < image.size(); ++i) {
    // Neighbours differ by 13 modulo 256; byte 32 is 161, from 417.
    image[i] = static_cast<std::uint8_t>(i * 13 + 1);
  }
  return image;
}

int SlotStatusOf(const brightkins::portal::PortalReport& report, int slot) {
  return static_cast<int>(brightkins::portal::StatusOfSlot(
      brightkins::portal::SlotStatusWord(report), static_cast<unsigned>(slot)));
}

}  // namespace dawn::test
