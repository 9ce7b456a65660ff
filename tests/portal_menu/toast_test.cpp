/*
 * Checks the fade curve of a toast and how long it lives. PostToast puts one toast in MenuState,
 * frames let it age, and a toast that has run out is deleted by deferred work rather than while it
 * is drawn. The tests move the clock by hand and step through frames to catch replacement and
 * deletion in each order.
 */
#include "portal_rex/portal_menu/toast.h"

#include <gtest/gtest.h>

#include "menu_fixture.h"
#include "portal_rex/portal_menu/services.h"

namespace dawn::test {
namespace {

using brightkins::MenuState;

TEST(ToastAlpha, FadesInOverAndOutAtTheEnds) {
  // 0.075 s is halfway through the 0.15 s rise. At 2.2 s the toast is half faded, and from 2.4 s
  // on alpha stays at 0 instead of going negative.
  struct Case {
    float seconds;
    float alpha;
  } cases[] = {{0.0f, 0.0f}, {0.075f, 0.5f}, {0.15f, 1.0f}, {1.0f, 1.0f},
               {2.2f, 0.5f}, {2.4f, 0.0f},   {2.41f, 0.0f}};
  for (const Case& c : cases) {
    EXPECT_NEAR(brightkins::ToastAlpha(c.seconds), c.alpha, 1e-4) << c.seconds;
  }
}

using PortalToast = PortalMenuFixture;

TEST_F(PortalToast, ANewToastReplacesTheOldAtOnceWithItsOwnTime) {
  brightkins::PostToast("first");
  Frame();
  Advance(2000);
  brightkins::PostToast("second");
  ASSERT_NE(MenuState().current_toast, nullptr);
  EXPECT_EQ(MenuState().current_toast->message(), "second");
  Advance(2000);
  Frame();
  EXPECT_EQ(MenuState().current_toast->message(), "second") << "2 s into its own 2.4 s";
  // The second toast is now 2.5 s old. One frame finds it run out and posts the deletion, and
  // another frame follows before the check.
  Advance(500);
  Frame();
  Frame();
  EXPECT_EQ(MenuState().current_toast, nullptr) << "deleted after it ran out";
}

TEST_F(PortalToast, AToastShownInTheFrameTheOldOneRunsOutSurvivesTheOldOnesDeletion) {
  brightkins::PostToast("old");
  Frame();
  Advance(2500);
  // The old toast runs out in this frame and posts its deletion; a dialog
  // drawn after it shows a new toast in the same frame.
  drawer_.BuildFrame();
  brightkins::PostToast("new");
  // The old toast's deletion runs when the new one is already current, so it must not clear the
  // pointer to the new one.
  context_.ExecuteDeferredFunctions();
  ASSERT_NE(MenuState().current_toast, nullptr);
  EXPECT_EQ(MenuState().current_toast->message(), "new");
  Frame();
  EXPECT_EQ(MenuState().current_toast->message(), "new");
}

TEST_F(PortalToast, WithoutARegistrationTheMessageIsDropped) {
  brightkins::ShutdownPortalMenu();
  brightkins::PostToast("lost");
  EXPECT_EQ(MenuState().current_toast, nullptr);
}

}  // namespace
}  // namespace dawn::test
