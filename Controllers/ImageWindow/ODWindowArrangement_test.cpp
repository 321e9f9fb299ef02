/*
 * Checks the frame calculations against rectangles worked out by hand, with no window or real
 * screen involved. The two screens differ in size and in origin, so a frame that ignored a
 * screen's offset or used the wrong screen's size would not match. Tiling, strips and the cascade
 * are covered in turn, including uneven shares and spare screens.
 */
#include <gtest/gtest.h>

#include "Controllers/ImageWindow/ODWindowArrangement.h"

namespace od {
namespace {

// The origin's y of 30 shows up in every expected frame on this screen; 1200 x 900 divides evenly
// by 2 and 3, so the expected values are exact.
const CGRect kFirst = CGRectMake(0, 30, 1200, 900);
const CGRect kSecond = CGRectMake(1200, 0, 800, 600);

TEST(WindowArrangement, TilingGridsAndFrames) {
  struct Case {
    const char* name;
    std::size_t windows;
    std::vector<CGRect> screens;
    std::vector<CGRect> frames;
  };
  const Case cases[] = {
      {"one fills the screen", 1, {kFirst}, {kFirst}},
      {"two columns", 2, {kFirst}, {CGRectMake(0, 30, 600, 900), CGRectMake(600, 30, 600, 900)}},
      {"three in a 2 x 2 grid",
       3,
       {kFirst},
       {CGRectMake(0, 30, 600, 450), CGRectMake(600, 30, 600, 450), CGRectMake(0, 480, 600, 450)}},
      {"seven in 3 x 3, the last two cells empty",
       7,
       {kFirst},
       {CGRectMake(0, 30, 400, 300), CGRectMake(400, 30, 400, 300), CGRectMake(800, 30, 400, 300),
        CGRectMake(0, 330, 400, 300), CGRectMake(400, 330, 400, 300), CGRectMake(800, 330, 400, 300),
        CGRectMake(0, 630, 400, 300)}},
      {"five on two screens: 2 x 2 and one filling the second",
       5,
       {kFirst, kSecond},
       {CGRectMake(0, 30, 600, 450), CGRectMake(600, 30, 600, 450), CGRectMake(0, 480, 600, 450),
        CGRectMake(600, 480, 600, 450), kSecond}},
      {"no screen", 2, {}, {}},
  };
  // Vector equality also checks the number of frames; without a screen the result is empty even
  // though two windows were asked for.
  for (const Case& c : cases) EXPECT_EQ(tileWindowFrames(c.windows, c.screens), c.frames) << c.name;

  // Covers both sides of the row rule: 5 fits in 3 x 2, while 7 is more than 6 and needs the third
  // row. 10 gives 4 columns and, being at most 12, 3 rows.
  const std::pair<std::size_t, std::pair<int, int>> grids[] = {{1, {1, 1}}, {2, {2, 1}}, {3, {2, 2}}, {4, {2, 2}},
                                                               {5, {3, 2}}, {7, {3, 3}}, {10, {4, 3}}};
  for (const auto& [n, grid] : grids) {
    EXPECT_EQ(tileGridForWindows(n).columns, grid.first) << n;
    EXPECT_EQ(tileGridForWindows(n).rows, grid.second) << n;
  }
}

TEST(WindowArrangement, Strips) {
  EXPECT_EQ(stripWindowFrames(3, {kFirst}, ODStripLayout::horizontal),
            (std::vector<CGRect>{CGRectMake(0, 30, 1200, 300), CGRectMake(0, 330, 1200, 300),
                                 CGRectMake(0, 630, 1200, 300)}));
  EXPECT_EQ(stripWindowFrames(2, {kFirst}, ODStripLayout::vertical),
            (std::vector<CGRect>{CGRectMake(0, 30, 600, 900), CGRectMake(600, 30, 600, 900)}));
  // More screens than windows: one window on each of the first screens.
  const CGRect third = CGRectMake(2000, 0, 640, 480);
  // The first share is ceil(2 / 3) = 1, the next ceil(1 / 2) = 1, and the loop ends before the
  // third screen.
  EXPECT_EQ(stripWindowFrames(2, {kFirst, kSecond, third}, ODStripLayout::vertical),
            (std::vector<CGRect>{kFirst, kSecond}));
  // Three windows on two screens: two strips on the first, one on the second.
  EXPECT_EQ(stripWindowFrames(3, {kFirst, kSecond}, ODStripLayout::horizontal),
            (std::vector<CGRect>{CGRectMake(0, 30, 1200, 450), CGRectMake(0, 480, 1200, 450), kSecond}));
}

TEST(WindowArrangement, CascadeCapsSizesAndSteps) {
  const std::vector<CGRect> windows{CGRectMake(500, 500, 300, 200), CGRectMake(10, 10, 1100, 400),
                                    CGRectMake(0, 0, 2000, 2000)};
  const std::vector<CGRect> frames = cascadeWindowFrames(windows, kFirst);
  ASSERT_EQ(frames.size(), 3u);
  // A window within 70 % keeps its size and only moves to the corner.
  EXPECT_EQ(frames[0], CGRectMake(0, 30, 300, 200));
  // The limits are 0.7 * 1200 = 840 and 0.7 * 900 = 630: the width of 1100 is cut, while the
  // height of 400 stays.
  EXPECT_EQ(frames[1], CGRectMake(kCascadeStep, 30 + kCascadeStep, 840, 400));
  EXPECT_EQ(frames[2], CGRectMake(2 * kCascadeStep, 30 + 2 * kCascadeStep, 840, 630));
  // A step that would push a window off the screen starts again at the corner.
  const std::vector<CGRect> many(20, CGRectMake(0, 0, 800, 600));
  // The height decides here: 13 steps reach 286 + 600 = 886 of 900, a 14th would reach 908, so the
  // fifteenth window is back at the corner.
  for (const CGRect& f : cascadeWindowFrames(many, kFirst)) {
    EXPECT_LE(f.origin.x + f.size.width, 1200);
    EXPECT_LE(f.origin.y + f.size.height, 930);
  }
}

}  // namespace
}  // namespace od
