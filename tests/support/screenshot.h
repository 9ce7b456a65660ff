#pragma once

// Screenshots of what a test drew, kept for review by eye: each is a PNG file
// test-artifacts/<suite>/<name>.png in the build folder, replaced by the next
// run. scripts/test prints the folder at the end.

#include <filesystem>
#include <string_view>

#include "rex/ui/presenter.h"

namespace dawn::test {

// The build folder's test-artifacts folder.
std::filesystem::path ArtifactsFolder();

// Saves the frame (RGBA rows of any stride) and returns the file's path; adds a
// test failure and returns an empty path when it cannot be written.
std::filesystem::path SaveScreenshot(std::string_view suite, std::string_view name,
                                     const rex::ui::RawImage& frame);

}  // namespace dawn::test
