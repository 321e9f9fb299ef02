#include "Browser/Views/ODBrowserPreviewStripRules.h"

#include <gtest/gtest.h>

namespace od {
namespace {

// A quarter of the preview, at most 128 points; the rectangle on the fitted picture is the
// strip's pixels times the picture's scale, cut to the fitted area and rounded up.
TEST(PreviewFullSizeStrip, StripHeightAndSelectionSize) {
  EXPECT_DOUBLE_EQ(fullSizeStripHeight(400), 100);
  EXPECT_DOUBLE_EQ(fullSizeStripHeight(800), 128);
  EXPECT_DOUBLE_EQ(fullSizeStripHeight(-8), 0);
  // 6000 x 4000 fitted into 300 x 200: a 300 x 100 strip covers 15 x 5 points.
  CGSize s = fullSizeSelectionSize({300, 100}, 300.0 / 6000, {300, 200});
  EXPECT_EQ(s.width, 15);
  EXPECT_EQ(s.height, 5);
  s = fullSizeSelectionSize({301, 101}, 0.05, {300, 200});
  EXPECT_EQ(s.width, 16);  // 15.05 rounds up
  EXPECT_EQ(s.height, 6);
  // A picture smaller than the strip (shown at its size): the whole picture is marked.
  s = fullSizeSelectionSize({400, 128}, 1, {120, 80});
  EXPECT_EQ(s.width, 120);
  EXPECT_EQ(s.height, 80);
}

// Picture pixels from the location (lower-left corner, y up) counted from the top row.
TEST(PreviewFullSizeStrip, SelectedImageRect) {
  const struct {
    double width, height;
    ODSelectionLocation location;
    CGSize strip;
    CGRect expected;
  } cases[] = {
      {6000, 4000, {0.5, 0.5}, {300, 100}, {{3000, 1900}, {300, 100}}},
      {6000, 4000, {0, 0}, {300, 100}, {{0, 3900}, {300, 100}}},      // bottom-left corner
      {6000, 4000, {0.999, 0.999}, {300, 100}, {{5700, 0}, {300, 100}}},  // kept inside
      {120, 80, {0, 0}, {400, 128}, {{0, 0}, {120, 80}}},             // smaller than the strip
  };
  for (const auto& c : cases) {
    const CGRect r = fullSizeSelectedImageRect(c.width, c.height, c.location, c.strip);
    const bool same = r.origin.x == c.expected.origin.x && r.origin.y == c.expected.origin.y &&
                      r.size.width == c.expected.size.width && r.size.height == c.expected.size.height;
    EXPECT_TRUE(same)
        << c.location.x << "," << c.location.y << ": " << r.origin.x << "," << r.origin.y << " " << r.size.width
        << "x" << r.size.height;
  }
}

// The loader's size: the area (512 x 512 when a side is short), or with the strip the
// picture's own size as a square of its longer side; a picture past the memory ceiling is
// refused, and one without a known size asks for the largest square the ceiling allows.
TEST(PreviewFullSizeStrip, RequestSize) {
  const std::int64_t gib = std::int64_t(1) << 30;
  const struct {
    bool fullSize;
    CGSize area, picture;
    std::int64_t ceiling;
    std::optional<CGSize> expected;
  } cases[] = {
      {false, {600, 400}, {}, gib, CGSize{512, 512}},
      {false, {600, 700}, {}, gib, CGSize{600, 700}},
      {true, {600, 700}, {6000, 4000}, gib, CGSize{6000, 6000}},
      {true, {600, 700}, {65000, 65000}, gib, std::nullopt},
      {true, {600, 700}, {0, 0}, 16 * gib, CGSize{10000, 10000}},
      {true, {600, 700}, {0, 0}, 64 << 20, CGSize{4096, 4096}},
  };
  for (const auto& c : cases) {
    const std::optional<CGSize> size = previewRequestSize(c.fullSize, c.area, c.picture, c.ceiling);
    ASSERT_EQ(size.has_value(), c.expected.has_value()) << c.picture.width;
    if (!size) continue;
    EXPECT_EQ(size->width, c.expected->width) << c.picture.width;
    EXPECT_EQ(size->height, c.expected->height) << c.picture.width;
  }
}

}  // namespace
}  // namespace od
