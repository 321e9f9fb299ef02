#include "Controllers/ImageWindow/ODImageWindowEffectsPane.h"

#include <gtest/gtest.h>

#include <QTest>

#include "Extensions/Foundation/ODTestApplication.h"

namespace od {
namespace {

// The split view gives the canvas what the pane leaves, keeps the divider inside its
// limits, and runs exactly one follow-up for each slide: ended at its end, stopped when
// cut short.
TEST(EffectsSplitView, LayoutDividerAndSlides) {
  ensureTestApplication();
  ODEffectsSplitView split;
  auto* canvas = new QWidget;
  split.setCanvas(canvas);
  split.resize(900, 400);
  split.show();
  const int d = split.handleWidth();

  EXPECT_TRUE(split.isEffectControllerHidden());
  EXPECT_EQ(split.sizes().at(0), 900);

  split.showPane(300);
  EXPECT_EQ(split.sizes(), QList<int>({900 - d - 300, 300}));
  split.resize(400, 400);  // too narrow for both: the canvas keeps its 150
  EXPECT_EQ(split.sizes().at(0), 150);
  split.resize(900, 400);

  int ended = 0, stopped = 0;
  split.slide(1, 320, [&] { ++ended; }, [&] { ++stopped; });
  EXPECT_TRUE(split.isSliding());
  split.stopSlide();
  split.stopSlide();
  EXPECT_EQ(ended, 0);
  EXPECT_EQ(stopped, 1);

  split.slide(1, 320, [&] { ++ended; }, [&] { ++stopped; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return !split.isSliding(); }, 5000));
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(stopped, 1);
  EXPECT_EQ(split.paneWidth(), 320);
  EXPECT_EQ(split.sizes().at(1), 320);

  split.hidePane();
  EXPECT_EQ(split.sizes().at(0), 900);
}

}  // namespace
}  // namespace od
