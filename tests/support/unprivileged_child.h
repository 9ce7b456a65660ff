#pragma once

// Checks that need an ordinary user (file permissions, process limits), also
// when the tests run as the superuser, as they do in CI.

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace dawn::test {

// Runs body in a forked child and gives its exit code (128 + the signal when
// it was killed). As the superuser the child first hands the paths (and what
// is inside them) over to the user "nobody" and becomes that user; nothing
// when there is no such user or the child cannot become it. body must not use
// the test framework's checks: it reports through its result.
std::optional<int> RunUnprivileged(const std::function<int()>& body,
                                   const std::vector<std::filesystem::path>& handed_over = {});

}  // namespace dawn::test
