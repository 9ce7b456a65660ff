/*
 * Writes a drawn frame as a PNG under the artifacts folder. SaveScreenshot checks the frame's
 * size, packs its rows and passes them to SavePng; a bad frame or a failed write becomes a failure
 * of the running test.
 */
#include "screenshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "portal/picture_files.h"

namespace dawn::test {

std::filesystem::path ArtifactsFolder() {
  return DAWN_TEST_ARTIFACTS_DIR;
}

std::filesystem::path SaveScreenshot(std::string_view suite, std::string_view name,
                                     const rex::ui::RawImage& frame) {
  const std::size_t row = static_cast<std::size_t>(frame.width) * 4;
  // The last row needs no padding after it: 10 by 3 pixels at stride 64 need 64 * 2 + 40 = 168
  // bytes. Height 0 is ruled out first, as height - 1 would wrap around.
  if (frame.width == 0 || frame.height == 0 || frame.stride < row ||
      frame.data.size() < frame.stride * (frame.height - 1) + row) {
    ADD_FAILURE() << "screenshot " << name << ": no frame to save";
    return {};
  }
  std::vector<std::uint8_t> rows(row * frame.height);
  for (std::uint32_t y = 0; y < frame.height; ++y) {
    std::copy_n(frame.data.begin() + static_cast<std::ptrdiff_t>(y * frame.stride), row,
                rows.begin() + static_cast<std::ptrdiff_t>(y * row));
  }
  const std::filesystem::path folder = ArtifactsFolder() / std::string(suite);
  std::error_code error;
  // The error is not checked here, since a missing folder makes the write below fail.
  std::filesystem::create_directories(folder, error);
  const std::filesystem::path file = folder / (std::string(name) + ".png");
  if (!brightkins::portal::SavePng(file, static_cast<std::int32_t>(frame.width),
                                   static_cast<std::int32_t>(frame.height), rows.data())) {
    ADD_FAILURE() << "screenshot " << name << ": cannot write " << file;
    return {};
  }
  return file;
}

}  // namespace dawn::test
