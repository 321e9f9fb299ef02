#include "Controllers/Dialogs/SaveOptions/ODJPEGPreviewGeometry.h"

#include <gtest/gtest.h>

#include <limits>

namespace od {
namespace {

TEST(JPEGPreviewGeometry, SquareStartsCentredAndStaysInside) {
  struct Case {
    double width, height, scale;
    CGRect expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const Case& c : {
           Case{6000, 4000, 1, CGRectMake(2905, 1905, 190, 190)},
           Case{6000, 4000, 2, CGRectMake(2810, 1810, 380, 380)},
           // A picture smaller than the square shows whole.
           Case{100, 80, 1, CGRectMake(0, 0, 100, 80)},
           // Half pixels go down to whole ones; a scale that is no factor counts as 1.
           Case{301, 195, nan, CGRectMake(55, 2, 190, 190)},
       }) {
    EXPECT_EQ(jpegPreviewInitialRect(c.width, c.height, jpegPreviewSideForScale(c.scale)), c.expected)
        << c.width << " x " << c.height;
  }
}

TEST(JPEGPreviewGeometry, DragMovesAgainstThePointerAndCannotLeave) {
  struct Case {
    CGPoint from, to;
    CGRect expected;
  };
  const CGRect start = CGRectMake(55, 30, 190, 190);  // in a 300 x 250 picture
  for (const Case& c : {
           // The hand pulls the picture left and up: the square moves right and down.
           Case{{100, 100}, {90, 95}, CGRectMake(65, 35, 190, 190)},
           Case{{100, 100}, {110.4, 100}, CGRectMake(45, 30, 190, 190)},
           Case{{0, 0}, {-1000, -1000}, CGRectMake(110, 60, 190, 190)},
           Case{{0, 0}, {1000, 1000}, CGRectMake(0, 0, 190, 190)},
       }) {
    EXPECT_EQ(jpegPreviewDraggedRect(start, c.from, c.to, 300, 250), c.expected);
  }
  // A square as large as the picture does not move.
  EXPECT_EQ(jpegPreviewDraggedRect(CGRectMake(0, 0, 100, 80), {0, 0}, {-30, 40}, 100, 80), CGRectMake(0, 0, 100, 80));
}

TEST(JPEGPreviewGeometry, BackingScaleChangeAndBitmapRows) {
  struct Case {
    CGRect rect;
    double newScale, oldScale;
    CGRect expected;
  };
  for (const Case& c : {
           Case{CGRectMake(2905, 1905, 190, 190), 2, 1, CGRectMake(2905, 1905, 380, 380)},
           // Grown past the right and bottom edges: moved back inside.
           Case{CGRectMake(5800, 3900, 190, 100), 2, 1, CGRectMake(5620, 3800, 380, 200)},
           Case{CGRectMake(100, 100, 380, 380), 1, 2, CGRectMake(100, 100, 190, 190)},
           // Never larger than the picture.
           Case{CGRectMake(0, 0, 100, 80), 2, 1, CGRectMake(0, 0, 100, 80)},
           Case{CGRectMake(10, 10, 190, 190), 2, 2, CGRectMake(10, 10, 190, 190)},
           Case{CGRectMake(10, 10, 190, 190), 2, 0, CGRectMake(10, 10, 190, 190)},
       }) {
    EXPECT_EQ(jpegPreviewRectForScaleChange(c.rect, c.newScale, c.oldScale, c.rect.size.width > 100 ? 6000 : 100,
                                            c.rect.size.width > 100 ? 4000 : 80),
              c.expected);
  }
  EXPECT_EQ(jpegPreviewBitmapRect(CGRectMake(55, 30, 190, 190), 250), CGRectMake(55, 30, 190, 190));
  EXPECT_EQ(jpegPreviewBitmapRect(CGRectMake(5, 0, 10, 20), 100), CGRectMake(5, 80, 10, 20));
}

}  // namespace
}  // namespace od
