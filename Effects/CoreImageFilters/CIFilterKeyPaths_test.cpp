/*
 * Checks key paths against a filter registered just for these tests, which has an input of each
 * kind the paths can name. The read test compares single components with the registered defaults.
 * The write tests change one part and then look at the whole input, to show that its size and its
 * other parts are kept. The last test follows scale and stretch through their logarithms.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Backend/Utils/CGAffineTransformExtensions.h"
#include "Effects/CoreImageFilters/CIFilterKeyPaths.h"
#include "Effects/CoreImageFilters/ImageFilters.h"

namespace od {
namespace {

// A filter of every input kind the key paths address, registered for these tests only.
CIFilterRef probeFilter() {
  // A function-local static runs the lambda once, on the first call, so later calls don't register
  // the name again.
  static const bool registered = [] {
    CIFilterDefinition d;
    d.name = "ODKeyPathProbe";
    // The fourth item of each input is the value the tests expect to find after setDefaults. The
    // vectors have one to four components, because reads and writes depend on that count.
    d.inputs = {{"inputImage", "CIImage", "", CIValue{}, {}, {}, {}, {}, "Image", ""},
                {"inputCenter", "CIVector", kCIAttributeTypePosition, CIVector{150, 200}, {}, {}, {}, {}, "", ""},
                {"inputPoint3", "CIVector", kCIAttributeTypePosition3, CIVector{1, 2, 3}, {}, {}, {}, {}, "", ""},
                {"inputRectangle", "CIVector", kCIAttributeTypeRectangle, CIVector{10, 20, 300, 400}, {}, {}, {}, {},
                 "", ""},
                {"inputOffset", "CIVector", kCIAttributeTypeOffset, CIVector{5, 6}, {}, {}, {}, {}, "", ""},
                {"inputOne", "CIVector", "", CIVector{7}, {}, {}, {}, {}, "", ""},
                {"inputTransform", "NSAffineTransform", "", CGAffineTransformIdentity, {}, {}, {}, {}, "", ""},
                {"inputRadius", "NSNumber", "", 2.5, 0.0, 10.0, 0.0, 10.0, "", ""},
                {"inputColor", "CIColor", "", CIColor{0.1, 0.2, 0.3, 1}, {}, {}, {}, {}, "", ""}};
    CIFilter::registerFilter(std::move(d));
    return true;
  }();
  (void)registered;
  return CIFilter::filterWithName("ODKeyPathProbe");
}

// Returns NAN if the path doesn't lead to a number. NAN equals nothing, so a comparison with an
// expected number fails instead of passing on a stray 0.
double numberAt(const CIFilter& f, const std::string& path) {
  const CIValue v = valueForODKeyPath(f, path);
  const double* d = std::get_if<double>(&v);
  return d ? *d : NAN;
}

TEST(FilterKeyPaths, ReadsTheNamedComponent) {
  const CIFilterRef f = probeFilter();
  ASSERT_TRUE(f);
  struct Case {
    const char* format;
    const char* key;
    double expected;
  };
  // Components beyond a vector's own count read as 0, as with Z of the two-component centre and W
  // of the one-component vector. The identity transform has scale 1, which reads as log10(1) = 0.
  const Case cases[] = {
      {kCIVectorXFormat, "inputCenter", 150},          {kCIVectorYFormat, "inputCenter", 200},
      {kCIVectorZFormat, "inputRectangle", 300},       {kCIVectorWFormat, "inputRectangle", 400},
      {kCIVectorZFormat, "inputCenter", 0},            {kCIVectorOffsetYFormat, "inputOffset", 6},
      {kCIVectorValueXFormat, "inputOne", 7},          {kCIVectorValueWFormat, "inputOne", 0},
      {kNSAffineTransformScaleFormat, "inputTransform", 0}, {kNSAffineTransformOriginXFormat, "inputTransform", 0},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(numberAt(*f, filterKeyPath(c.format, c.key)), c.expected) << c.format;
  // Whole values and non-compound keys.
  EXPECT_EQ(std::get<double>(valueForODKeyPath(*f, "NSNumber#inputRadius")), 2.5);
  // Without "#" the string is the input key itself and gives the same value as the NSNumber form
  // above.
  EXPECT_EQ(std::get<double>(valueForODKeyPath(*f, "inputRadius")), 2.5);
  EXPECT_EQ(std::get<CIColor>(valueForODKeyPath(*f, "CIColor#inputColor")), (CIColor{0.1, 0.2, 0.3, 1}));
  // CIImage paths are recognised but always read as empty, whatever the input holds.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(valueForODKeyPath(*f, "CIImage#inputImage")));
  // An unknown kind of a known family reads the whole string as a key: nothing.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(valueForODKeyPath(*f, "CIVectorQ#inputCenter")));
  // Parts after a second "#" are ignored.
  EXPECT_DOUBLE_EQ(numberAt(*f, "CIVectorX#inputCenter#more"), 150);
}

TEST(FilterKeyPaths, WritesKeepTheRestOfTheInput) {
  const CIFilterRef f = probeFilter();
  ASSERT_TRUE(f);
  struct Case {
    const char* path;
    double value;
    const char* key;
    CIVector expected;
  };
  // The three vector families differ in the size they write back. Plain kinds keep the count,
  // Value kinds always store four components and Offset kinds two, so each expected vector checks
  // length as well as numbers.
  const Case cases[] = {
      {"CIVectorX#inputCenter", 300, "inputCenter", {300, 200}},
      {"CIVectorW#inputCenter", 9, "inputCenter", {150, 200}},  // two components stay two
      {"CIVectorZ#inputPoint3", 30, "inputPoint3", {1, 2, 30}},
      {"CIVectorW#inputRectangle", 40, "inputRectangle", {10, 20, 300, 40}},
      {"CIVectorValueX#inputCenter", 1, "inputCenter", {1, 200, 0, 0}},  // widened to four
      {"CIVectorOffsetX#inputOffset", 50, "inputOffset", {50, 6}},
      {"CIVectorY#inputOne", 3, "inputOne", {7}},  // a one-component vector stays as it was
  };
  for (const Case& c : cases) {
    // Several cases write to inputCenter, so each starts again from the defaults and doesn't
    // depend on the one before.
    f->setDefaults();
    setValueForODKey(*f, c.value, c.path);
    EXPECT_EQ(std::get<CIVector>(f->valueForKey(c.key)), c.expected) << c.path;
  }
  f->setDefaults();
  setValueForODKey(*f, 4.0, "inputRadius");
  EXPECT_EQ(f->number("inputRadius"), 4.0);
  setValueForODKey(*f, CIColor{1, 0, 0, 0.5}, "CIColor#inputColor");
  EXPECT_EQ(f->color("inputColor"), (CIColor{1, 0, 0, 0.5}));
  const CIValue before = f->valueForKey("inputCenter");
  // The key names a real vector input on purpose: if either kind were treated as a vector path,
  // the 12 would show up in it.
  setValueForODKey(*f, 12.0, "CIImage#inputCenter");
  setValueForODKey(*f, 12.0, "Unknown#inputCenter");
  EXPECT_EQ(std::get<CIVector>(f->valueForKey("inputCenter")), std::get<CIVector>(before));
}

TEST(FilterKeyPaths, TransformScaleTravelsAsLogarithmAndKeepsTheOtherParts) {
  const CIFilterRef f = probeFilter();
  ASSERT_TRUE(f);
  CGAffineTransform t = CGAffineTransformIdentity;
  // The four numbers are scale, angle, stretch and skew, as the checks below read them back. All
  // differ from the identity's values, so a part that got reset would be noticed.
  setTransformScale(t, 10, 0.5, 1.5, 0.25);
  setOrigin(t, CGPointMake(7, 8));
  f->setValueForKey(t, "inputTransform");
  EXPECT_NEAR(numberAt(*f, "NSAffineTransformScale#inputTransform"), 1.0, 1e-12);
  // 2 stands for 10 to the power of 2, hence the scale of 100 below.
  setValueForODKey(*f, 2.0, "NSAffineTransformScale#inputTransform");
  const CGAffineTransform u = f->transform("inputTransform");
  EXPECT_NEAR(scale(u), 100, 1e-9);
  EXPECT_NEAR(angle(u), 0.5, 1e-9);
  EXPECT_NEAR(stretch(u), 1.5, 1e-9);
  EXPECT_NEAR(skew(u), 0.25, 1e-9);
  // Exact comparison, unlike the parts above, which are recomputed from the matrix and need a
  // tolerance.
  EXPECT_EQ(origin(u).x, 7);
  EXPECT_EQ(origin(u).y, 8);
  // The scale slider's −2 is a scale of 0.01; the stretch goes the same way.
  setValueForODKey(*f, -2.0, "NSAffineTransformScale#inputTransform");
  EXPECT_NEAR(scale(f->transform("inputTransform")), 0.01, 1e-12);
  // The logarithm of 2 goes in and pow turns it back into a stretch of 2, within rounding.
  setValueForODKey(*f, std::log10(2.0), "NSAffineTransformStretch#inputTransform");
  EXPECT_NEAR(stretch(f->transform("inputTransform")), 2, 1e-12);
  // Writing Y must carry the old X along, so 7 is expected to survive this write and the scale and
  // stretch changes before it.
  setValueForODKey(*f, 30.0, "NSAffineTransformOriginY#inputTransform");
  EXPECT_EQ(origin(f->transform("inputTransform")).x, 7);
  EXPECT_EQ(origin(f->transform("inputTransform")).y, 30);
}

}  // namespace
}  // namespace od
