#pragma once

// Checks that need a fresh process (state kept for the whole run, such as a
// cache's first folder) run in a child of the test binary, which runs only
// the current test up to them; their failures fail the test.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace dawn::test {

inline void ExpectPassesInAProcessOfItsOwn(const std::function<void()>& checks) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        checks();
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace dawn::test
