/*
 * Checks the hand-converted properties through a private bridge over a newly allocated record.
 * Most tests write by key and read the field, or set the field and read by key, so an error in one
 * direction can't hide behind the other. Each test builds its own record, so no values carry over.
 */
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

#include "Backend/Utils/SizedBlock.h"

namespace od {
namespace {

// Owns the record that the bridge merely points at. p must stay declared before bridge, whose
// initializer uses it. Don't copy this struct: both copies would free the same block.
struct PrivateBridge {
  T_ParameterRec* p = static_cast<T_ParameterRec*>(allocateSizedBlock(sizeof(T_ParameterRec)));
  std::shared_ptr<ODUserDefaultsBridge> bridge = ODUserDefaultsBridge::privateUserDefaultsWithStorage(p);
  ~PrivateBridge() { freeSizedBlock(&p); }
  PropertyValue get(const char* key) const { return bridge->valueForKey(key); }
  bool set(PropertyValue v, const char* key) { return bridge->setValueForKey(v, key); }
};

TEST(BridgeIrregular, ScaledNumbersRoundHalvesAwayFromZero) {
  PrivateBridge b;
  ASSERT_NE(b.p, nullptr);
  b.set(1.234, "unsharpMaskRadius");
  EXPECT_EQ(getParamUnsharpMaskRadius(b.p), 123);
  EXPECT_EQ(b.get("unsharpMaskRadius"), PropertyValue(1.23));
  // A half tells the rounding modes apart: rounding to even would store 2.
  b.set(2.5, "unsharpMaskAmount");
  EXPECT_EQ(getParamUnsharpMaskAmount(b.p), 3);
  // 0.125 is exact in binary, so the product is exactly -12.5 and really tests the half.
  b.set(-0.125, "enhanceLocalContrastAmount");
  EXPECT_EQ(getParamEnhanceLocalContrastAmount(b.p), -13);
}

TEST(BridgeIrregular, CodesAsText) {
  struct Case {
    const char* text;
    UInt32 code;
  };
  const Case cases[] = {{"JPEG", 0x4A504547}, {"GIF", 0x47494600}, {"", 0}, {"TIFFX", 0x54494646}};
  PrivateBridge b;
  for (const Case& c : cases) {
    b.set(PropertyValue(c.text), "browserChangeTypeNSString");
    EXPECT_EQ(getParamBrowserChangeTypeStr(b.p), c.code) << c.text;
  }
  setParamBrowserChangeCreatorStr(b.p, 0x4F444C54);
  EXPECT_EQ(b.get("browserChangeCreatorNSString"), PropertyValue("ODLT"));
  // This key takes only the four-letter text here; the shorter and the longer one leave it
  // unchanged.
  b.set(PropertyValue("ODLT"), "saveCreatorString");
  b.set(PropertyValue("ABC"), "saveCreatorString");
  b.set(PropertyValue("ABCDE"), "saveCreatorString");
  EXPECT_EQ(b.get("saveCreatorString"), PropertyValue("ODLT"));
}

TEST(BridgeIrregular, DerivedAndCombinedFields) {
  PrivateBridge b;
  struct Case {
    SInt32 priority;
    SInt64 intent;
  };
  for (const Case& c : {Case{0, 3}, Case{1, 3}, Case{2, 3}, Case{3, 4}, Case{4, 2}, Case{5, 1}, Case{6, 3}}) {
    setParamConversionPriority(b.p, c.priority);
    EXPECT_EQ(b.get("renderingIntent"), PropertyValue(c.intent)) << c.priority;
  }
  // The row has no setter, so the write is refused.
  EXPECT_FALSE(b.set(PropertyValue(1), "renderingIntent"));

  // Beginning cap 2 and ending cap 1; each write below must leave the other byte alone.
  b.p->lineType = 0x0201;
  b.set(PropertyValue(3), "lineEndingCap");
  EXPECT_EQ(b.p->lineType, 0x0203);
  b.set(PropertyValue(4), "lineBeginningCap");
  EXPECT_EQ(b.p->lineType, 0x0403);

  b.p->openBrowserUponLaunch = 5;
  EXPECT_EQ(b.get("openBrowserUponLaunch"), PropertyValue(true));
  // Checked after the read on purpose, as the read itself turns the 5 into 1.
  EXPECT_EQ(b.p->openBrowserUponLaunch, 1);

  // This flag reads inverted: a stored 0 is true.
  b.p->useDefaultTypeForClipboard = 0;
  EXPECT_EQ(b.get("useDefaultTypeForClipboard"), PropertyValue(true));

  // Point index 3, hence elements 6 and 7.
  b.set(PropertyValue(PropertyValue::Array{PropertyValue(12.9), PropertyValue(-3.7)}), "caliperAngleLine2EndPoint");
  EXPECT_EQ(getParamCaliperAngleLineCoordinate(b.p, 6), 12);
  EXPECT_EQ(getParamCaliperAngleLineCoordinate(b.p, 7), -3);
  EXPECT_EQ(b.get("caliperAngleLine2EndPoint"),
            PropertyValue(PropertyValue::Array{PropertyValue(12.0), PropertyValue(-3.0)}));
}

TEST(BridgeIrregular, MembersWithoutAField) {
  for (int unit : {0, 1, 5, 7}) EXPECT_EQ(ODUserDefaultsBridge::pixelsInUnit(unit), 1.0) << unit;
  EXPECT_EQ(ODUserDefaultsBridge::pixelsInUnit(3), 28.35);
  EXPECT_EQ(ODUserDefaultsBridge::defaultSaveFileType(), 11);

  PrivateBridge b;
  const std::time_t date = 1700000000;  // whole seconds come back unchanged
  b.bridge->setBrowserSetEXIFDate(date);
  EXPECT_EQ(b.bridge->browserSetEXIFDate(), date);

  // Element i holds ten times its index, so a swapped or shifted pair would show.
  for (int i = 0; i < 8; ++i) setParamLastUnskewPoint(b.p, i * 10, i);
  const std::vector<CGPoint> points = b.bridge->lastUnskewPoints();
  ASSERT_EQ(points.size(), 4u);
  EXPECT_EQ(points[3], (CGPoint{60, 70}));
}

}  // namespace
}  // namespace od
