#include <gtest/gtest.h>

#include "Controllers/ImageWindow/ODMeasurementComments.h"

namespace od {
namespace {

TEST(MeasurementComments, UnitNames) {
  const char* names[] = {" ", "pixel", "mm", "cm", "inch", "point", "pica", "\u00b5m", "m", "nm", " "};
  // The expected names are indexed by the code itself; 0 and 10 are the first codes outside the
  // range on either side.
  for (int unit = 0; unit <= 10; ++unit) EXPECT_EQ(currentUnitForComment(unit), names[unit]) << unit;
  EXPECT_EQ(currentUnitForComment(-3), " ");
}

// Each mode's text, with and without labels and units.
TEST(MeasurementComments, TextsByMode) {
  struct Case {
    std::int32_t mode, unit;
    double scale;
    bool onlyNumbers;
    CGRect rect;
    const char* size;  // commentForSize, or null for none
    const char* labelled;  // commentForRect, or null for none
  };
  // With no height the length is the width, 12.5, which at 0.1 gives 1.25.
  const CGRect line = CGRectMake(3, 4, 12.5, 0);
  // Gives an area of 30 * 40 = 1200, a radius of 15 * 0.5 = 7.50, and a far corner at 10 + 30 = 40
  // and 20 + 40 = 60.
  const CGRect box = CGRectMake(10, 20, 30, 40);
  const Case cases[] = {
      // A calibration of a 12.5-pixel line at 0.1 cm per pixel.
      {1, 3, 0.1, false, line, "12.50 pixel = 1.25 cm\n", "Calibrate:\t12.50 pixel = 1.25 cm\n"},
      {1, 3, 0.1, true, line, "12.50 pixel = 1.25 \n", "12.50 pixel = 1.25 \n"},
      {2, 2, 2.0, false, CGRectMake(0, 0, 3, 4), "10.00 mm\n", "Line length:\t10.00 mm\n"},
      {2, 2, 2.0, true, CGRectMake(0, 0, 3, 4), "10.00 \n", "10.00 \n"},
      {2, 42, 1.0, false, CGRectMake(0, 0, 3, 4), "5.00  \n", "Line length:\t5.00  \n"},
      {3, 1, 1.0, false, box, "1200.00 pixel^2\n", "Rectangle area:\t1200.00 pixel^2\n"},
      {4, 4, 0.5, false, box, "7.50 inch\n", "Circle radius:\t7.50 inch\n"},
      {4, 4, 0.5, true, box, "7.50 \n", "7.50 \n"},
      {5, 1, 1.0, true, box, "1200.00 ^2\n",
       "Rectangle area:\t1200.00 ^2\n\nX0:\t10 pixel\nY0:\t20 pixel\nX1:\t40 pixel\nY1:\t60 pixel\nMin:\t7\nMax:\t250\n"
       "Mean:\t99.50\n"},
      {0, 1, 1.0, false, box, nullptr, nullptr},
      {6, 1, 1.0, false, box, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    const ODMeasurementSettings settings{c.mode, c.unit, c.scale, c.onlyNumbers};
    const auto size = commentForSize(settings, c.rect.size);
    // Returns fixed statistics, which only the mode 5 row prints, and checks that the rectangle
    // arrives with its origin.
    const auto rect = commentForRect(settings, c.rect, [&](CGRect r) {
      EXPECT_EQ(r.origin.x, c.rect.origin.x);
      return ODMeasuredPixels{7, 250, 99.5};
    });
    // A missing text compares as "none" and fails with a readable message instead of reading an
    // empty optional.
    if (c.size) EXPECT_EQ(size.value_or("none"), c.size) << c.mode;
    else EXPECT_FALSE(size) << c.mode;
    if (c.labelled) EXPECT_EQ(rect.value_or("none"), c.labelled) << c.mode << c.onlyNumbers;
    else EXPECT_FALSE(rect) << c.mode;
  }
}

}  // namespace
}  // namespace od
