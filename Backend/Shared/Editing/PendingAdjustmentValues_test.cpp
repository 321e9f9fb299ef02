/*
 * Checks the pending adjustment values at both ends: preparing a document converts its pixels and
 * records an undo step, and the setters only write to the record. The first test prepares
 * documents of several depths, then undoes the step and compares pixels and record with the start.
 * The second writes through the setters and reads back through the raw record, the getters and the
 * snapshot used for compositing.
 */
#include "Backend/Shared/Editing/PendingAdjustmentValues.h"

#include <gtest/gtest.h>

#include "Backend/Shared/Editing/LayerCompositing.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

using namespace od::testsupport;

class PendingAdjustmentsTest : public CoreFixture {};

TEST_F(PendingAdjustmentsTest, PrepareTurnsGreyIntoRGBAndAlwaysRecordsTheStep) {
  struct Case {
    std::size_t bits;
    bool gray;
    SInt64 expectedBits;
  };
  // The 32-bit case needs no conversion, yet must still yield an undoable step.
  for (const Case& c : {Case{8, true, 32}, Case{16, true, 64}, Case{32, false, 32}}) {
    Doc d = newDocument(filledContext(3, 2, c.bits, c.gray, 5));
    d.rec()->FarbModus = c.gray ? 3 : 4;
    for (int i = 0; i < 256; ++i) d.rec()->Palette[i] = RGBColor{UInt16(i * 257), UInt16(i * 257), UInt16(i * 257)};
    // The ramp alone would turn index 5 into grey 5 (5 * 257 = 0x0505); this coloured entry makes
    // a real palette lookup visible, its high bytes becoming the 8-bit components.
    d.rec()->Palette[5] = RGBColor{0x1100, 0x2200, 0x3300};
    prepareDocToAdjust(context, d.get());
    EXPECT_EQ(d.rec()->BitsProPixel, c.expectedBits) << c.bits;
    EXPECT_EQ(d.rec()->FarbModus, 4);
    EXPECT_EQ(CGBitmapContextGetBitsPerPixel(getCurrentImageContext(d.get())), std::size_t(c.expectedBits));
    EXPECT_EQ(d.bridge->undo.undoActionName(), "Adjust");
    if (c.bits == 8) {  // indices through the palette
      const std::uint8_t* p = pixelAt(getCurrentImageContext(d.get()), 0, 1);
      EXPECT_EQ(p[1], 0x11);
      EXPECT_EQ(p[3], 0x33);
    }
    // Undo brings the grey image back.
    ASSERT_TRUE(d.bridge->undo.undo());
    EXPECT_EQ(CGBitmapContextGetBitsPerPixel(getCurrentImageContext(d.get())), c.bits);
    EXPECT_EQ(d.rec()->BitsProPixel, SInt64(c.bits));
  }
}

TEST_F(PendingAdjustmentsTest, SettersStoreAnythingWithoutMarking) {
  Doc d = newDocument(filledContext(2, 2, 32, false, 0));
  // Cleared first, so a nonzero value below can only come from the setters.
  d.rec()->Geaendert = 0;
  setDocAdjustBrightness(d.get(), -5);
  setDocAdjustSharpness(d.get(), 7);
  setDocAdjustContrast(d.get(), 130);
  setDocAdjustLevels(d.get(), 90);
  setDocAdjustSaturation(d.get(), 0);
  setDocAdjustRotate(d.get(), 145);
  setDocAdjustGamma(d.get(), 250);
  // Both fractions are exact in binary, so comparing with equality is sound.
  setDocAdjustShadows(d.get(), -0.5);
  setDocAdjustHighlights(d.get(), 0.25);
  setDocShowGridWhileAdjustRotate(d.get(), true);
  EXPECT_EQ(d.rec()->Geaendert, 0);
  // The values all differ, so a setter writing to the wrong slot shows up.
  const SInt32 stored[7] = {-5, 7, 130, 90, 0, 145, 250};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(d.rec()->curVal[i], stored[i]) << i;
  EXPECT_EQ(getDocAdjustRotate(d.get()), 145);
  EXPECT_EQ(getDocAdjustShadows(d.get()), -0.5);
  EXPECT_TRUE(getDocShowGridWhileAdjustRotate(d.get()));
  const PendingAdjustments a = pendingAdjustmentsOfDocument(d.get());
  EXPECT_EQ(a.brightness, -5);
  EXPECT_EQ(a.sharpness, 7);
  EXPECT_EQ(a.rotation, 145);
  EXPECT_EQ(a.gamma, 250);
  EXPECT_EQ(a.highlights, 0.25);
}

}  // namespace
}  // namespace od
