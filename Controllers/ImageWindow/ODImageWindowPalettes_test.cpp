#include <gtest/gtest.h>

#include "Controllers/ImageWindow/ODImageWindowPalettes.h"

namespace od {
namespace {

// The group operations: a main window with no special mode keeps its palettes and is
// the only one that brings them back, unless forced.
TEST(ImageWindowPalettes, GroupOperationsActByMainAndMode) {
  struct Case {
    bool hiding, force, isMain, special, acts;
  };
  const Case cases[] = {
      {true, false, true, false, false}, {true, true, true, false, true},   {true, false, false, false, true},
      {true, false, true, true, true},   {false, false, false, false, false}, {false, true, false, false, true},
      {false, false, true, false, true}, {false, false, true, true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(palettesGroupActs(c.hiding, c.force, c.isMain, c.special), c.acts)
        << c.hiding << c.force << c.isMain << c.special;
}

// The brush palette's stored corner, as the system writes a point.
TEST(ImageWindowPalettes, StoredPointText) {
  EXPECT_EQ(pointFromText("{100, 800}"), CGPointMake(100, 800));
  EXPECT_EQ(pointFromText(" {-2.5,3} "), CGPointMake(-2.5, 3));
  for (const char* bad : {"", "100, 800", "{100}", "{a, b}", "{1, 2"}) EXPECT_FALSE(pointFromText(bad)) << bad;
}

}  // namespace
}  // namespace od
