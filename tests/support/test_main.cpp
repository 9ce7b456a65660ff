/*
 * Runs the linked tests with a listener that calls Restore after each one on the state object it
 * made before that test.
 */
#include "test_main.h"

namespace dawn::test {

void FlagRestoringListener::OnTestStart(const ::testing::TestInfo&) {
  before_.emplace();
}

void FlagRestoringListener::OnTestEnd(const ::testing::TestInfo&) {
  if (before_) {
    before_->Restore();
    before_.reset();
  }
}

}  // namespace dawn::test

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new dawn::test::FlagRestoringListener());
  return RUN_ALL_TESTS();
}
