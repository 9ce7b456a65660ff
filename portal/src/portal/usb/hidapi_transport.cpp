#include <hidapi/hidapi.h>

#include <atomic>
#include <cwchar>

#include "portal/usb/hid_transport.h"

namespace brightkins::portal {
namespace {

// hidapi's texts are wide (UTF-32 on this platform).
std::string WideToUtf8(const wchar_t* text) {
  std::string utf8;
  for (; text != nullptr && *text != L'\0'; ++text) {
    auto code = static_cast<std::uint32_t>(*text);
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      code = 0xFFFD;
    }
    if (code < 0x80) {
      utf8 += static_cast<char>(code);
    } else if (code < 0x800) {
      utf8 += static_cast<char>(0xC0 | (code >> 6));
      utf8 += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      utf8 += static_cast<char>(0xE0 | (code >> 12));
      utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      utf8 += static_cast<char>(0xF0 | (code >> 18));
      utf8 += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return utf8;
}

class HidapiDevice : public HidDevice {
 public:
  explicit HidapiDevice(hid_device* device) : device_(device) {}
  ~HidapiDevice() override { hid_close(device_); }
  HidapiDevice(const HidapiDevice&) = delete;
  HidapiDevice& operator=(const HidapiDevice&) = delete;

  // hidapi 0.13 has no hid_send_output_report; on hidraw a hid_write of the
  // same bytes (report id 0 first) sends the very same output report.
  int SendOutputReport(std::span<const std::uint8_t> report) override { return Write(report); }
  int ReadTimeout(std::span<std::uint8_t> buffer, int timeout_ms) override {
    return hid_read_timeout(device_, buffer.data(), buffer.size(), timeout_ms);
  }
  int Write(std::span<const std::uint8_t> report) override {
    return hid_write(device_, report.data(), report.size());
  }
  std::string LastError() override { return WideToUtf8(hid_error(device_)); }

 private:
  hid_device* device_;
};

class Hidapi : public HidTransport {
 public:
  bool Init() override {
    // Once for the process, whichever thread comes first; never shut down.
    static const bool ready = hid_init() == 0;
    return ready;
  }
  std::unique_ptr<HidDevice> Open(std::uint16_t vendor_id, std::uint16_t product_id) override {
    hid_device* device = hid_open(vendor_id, product_id, nullptr);
    if (device == nullptr) {
      return nullptr;
    }
    return std::make_unique<HidapiDevice>(device);
  }
};

std::atomic<HidTransport*> g_transport{nullptr};

}  // namespace

HidTransport& HidapiTransport() {
  static Hidapi transport;
  return transport;
}

HidTransport& CurrentHidTransport() {
  HidTransport* transport = g_transport.load();
  return transport != nullptr ? *transport : HidapiTransport();
}

void SetHidTransport(HidTransport* transport) {
  g_transport.store(transport);
}

}  // namespace brightkins::portal
