#pragma once

// The few HID operations the USB portal needs, behind one small interface: the
// program uses hidapi on hidraw, tests a scripted portal of their own.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace brightkins::portal {

// One opened HID device; destroying it closes it.
class HidDevice {
 public:
  virtual ~HidDevice() = default;
  // One output report: report id first, then the report bytes. The count
  // sent, or a negative number on failure.
  virtual int SendOutputReport(std::span<const std::uint8_t> report) = 0;
  // One input report into the buffer, waiting up to timeout_ms: the count
  // read (0 when nothing came), or a negative number on failure.
  virtual int ReadTimeout(std::span<std::uint8_t> buffer, int timeout_ms) = 0;
  // A plain HID write (report id first); result as SendOutputReport.
  virtual int Write(std::span<const std::uint8_t> report) = 0;
  // The device's last error as UTF-8; empty when there is none.
  virtual std::string LastError() = 0;
};

class HidTransport {
 public:
  virtual ~HidTransport() = default;
  // Readies the library; false when it cannot work. Safe to call often and
  // from several threads.
  virtual bool Init() = 0;
  // The first device with these ids (no serial number); null when none opens.
  virtual std::unique_ptr<HidDevice> Open(std::uint16_t vendor_id, std::uint16_t product_id) = 0;
};

// hidapi on hidraw, for the whole process.
HidTransport& HidapiTransport();

// The transport new USB portals open their device through: hidapi unless one
// was set. The transport set must live as long as any portal opened through it.
HidTransport& CurrentHidTransport();
void SetHidTransport(HidTransport* transport);

}  // namespace brightkins::portal
