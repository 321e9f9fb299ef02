#include "Backend/Shared/Editing/ODSelectionRegion.h"

#include <gtest/gtest.h>

#include <string>

namespace od {
namespace {

/// The pixels of a region over a small grid as text, top row first.
std::string picture(const ODSelectionRegion& r, int w, int h) {
  std::string s;
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) s += r.containsPixel(x, y) ? '#' : '.';
    s += '\n';
  }
  return s;
}

TEST(SelectionRegion, SetOperationsBoundsAndShape) {
  auto r = ODSelectionRegion::initEmptyWithSize(CGSize{6, 4});
  EXPECT_TRUE(r->isEmpty());
  EXPECT_TRUE(CGRectIsEmpty(r->bounds()));
  r->addRect(CGRectMake(1, 1, 3, 2));
  EXPECT_TRUE(r->isRectangle());
  auto hole = ODSelectionRegion::initEmptyWithSize(CGSize{6, 4});
  hole->addRect(CGRectMake(2, 1, 1, 1));
  r->subtractSelection(*hole);
  EXPECT_FALSE(r->isRectangle());
  EXPECT_EQ(picture(*r, 6, 4),
            "......\n"
            ".###..\n"
            ".#.#..\n"
            "......\n");
  r->inset(-1, -1);  // grows by a pixel on every side (square neighbourhood)
  EXPECT_EQ(picture(*r, 6, 4),
            "#####.\n"
            "#####.\n"
            "#####.\n"
            "#####.\n");
  const CGRect b = r->bounds();
  EXPECT_EQ(b.origin.x, 0);
  EXPECT_EQ(b.size.width, 5);
  EXPECT_EQ(b.size.height, 4);
  r->intersectWithRect(CGRectMake(0, 0, 6, 4));
  r->offset(1, 0);
  EXPECT_EQ(r->bounds().origin.x, 1);
  auto other = ODSelectionRegion::initEmptyWithSize(CGSize{2, 2});
  other->addRect(CGRectMake(-3, 0, 1, 1));  // outside the grid: the grid grows
  r->unionWithSelection(*other);
  EXPECT_TRUE(r->containsPixel(-3, 0));
}

TEST(SelectionRegion, OutlineFillsExactlyTheSelectedPixels) {
  auto r = ODSelectionRegion::initEmptyWithSize(CGSize{8, 8});
  r->addRect(CGRectMake(1, 1, 3, 3));
  r->addRect(CGRectMake(4, 2, 2, 1));
  r->addRect(CGRectMake(6, 6, 1, 1));
  CGMutablePathRef path = r->newCGPath();
  ASSERT_NE(path, nullptr);
  auto back = ODSelectionRegion::initEmptyWithSize(CGSize{8, 8});
  back->addPath(path);
  CGPathRelease(path);
  EXPECT_EQ(picture(*back, 8, 8), picture(*r, 8, 8));
  EXPECT_EQ(ODSelectionRegion::initEmptyWithSize(CGSize{2, 2})->newCGPath(), nullptr);
}

}  // namespace
}  // namespace od
