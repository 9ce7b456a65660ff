#pragma once

// The entry of every test binary: GoogleTest with a listener that puts every
// flag back as it was before each test, so that a test's flag values never reach
// the tests after it, in any order.

#include <gtest/gtest.h>

#include <optional>

#include "rex/cvar.h"

namespace dawn::test {

class FlagRestoringListener : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo& test) override;
  void OnTestEnd(const ::testing::TestInfo& test) override;

 private:
  std::optional<rex::cvar::FlagSnapshot> before_;
};

}  // namespace dawn::test
