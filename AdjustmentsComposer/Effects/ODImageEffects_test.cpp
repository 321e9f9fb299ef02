/*
 * Checks the effect set from its XMP text up to finished pixels. Most tests build a packet in
 * memory, let a set or a single effect read it, and compare types, values or the text written
 * back. The pixel tests run one set through the core's document and through a bitmap context and
 * compare the two, or compare with the source picture. The curves are held against tables that
 * scipy computes in a Python process, so that test needs a scratch folder and an installed scipy.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "AdjustmentsComposer/Effects/ODImageEffects.h"
#include "Backend/Formats/Metadata/ODXMPMetaData.h"
#include "Backend/Shared/Document/DocumentProperties.h"
#include "Backend/Shared/Entries/EntriesTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/ContextPixels.h"
#include "Backend/Utils/ODQContexts.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using namespace testsupport;

const std::string kOd = kXMPNamespaceOrdalith;

// The true hands the new XMP object to the wrapper, so a test has nothing to free.
std::unique_ptr<ODXMPMetaData> emptyXMP() { return ODXMPMetaData::initWithXMPMetaObject(XMPInitEmpty(), true); }

// A packet holding the od properties given (simple values, or ordered arrays).
std::unique_ptr<ODXMPMetaData> xmpWith(const std::vector<std::pair<std::string, std::string>>& values,
                                       const std::vector<std::pair<std::string, std::vector<std::string>>>& arrays = {}) {
  auto xmp = emptyXMP();
  for (const auto& [k, v] : values) xmp->setProperty(v, k, kOd);
  // The last argument makes the array an ordered one, and the items keep the sequence in which
  // they are appended here.
  for (const auto& [k, items] : arrays)
    for (const auto& item : items) xmp->appendArrayItem(item, k, kOd, true);
  return xmp;
}

// Reads the list raw, from index 1 to the first miss. Unlike storedTypeList it neither looks at
// the flag nor drops repeats, so it shows exactly what a write left behind.
std::vector<std::string> orderOf(const ODXMPMetaData& xmp) {
  std::vector<std::string> out;
  std::string item;
  for (int i = 1; xmp.getArrayItem(&item, "od:EffectsOrder", i, kOd); ++i) out.push_back(item);
  return out;
}

// The marker keeps a missing property apart from one that is present but empty.
std::string valueOf(const ODXMPMetaData& xmp, const std::string& key, const std::string& ns = kOd) {
  std::string v;
  return xmp.getString(&v, key, ns) ? v : "<absent>";
}

std::vector<unsigned> typesOf(const ODImageEffects& set) {
  std::vector<unsigned> t;
  for (const auto& e : set.effects()) t.push_back(e->effectType());
  return t;
}

TEST(XMPMetaDataWrapper, TypedReadsArraysAndQuietDeletes) {
  auto xmp = emptyXMP();
  ASSERT_TRUE(xmp);
  xmp->setProperty("12.7", "od:A", kOd);
  xmp->setProperty("words", "od:B", kOd);
  // Without a place for the text the call only asks whether the property exists.
  EXPECT_TRUE(xmp->getString(nullptr, "od:A", kOd));
  std::int64_t i = -5;
  EXPECT_TRUE(xmp->getInteger(&i, "od:A", kOd));
  // The fraction of 12.7 is cut off, not rounded.
  EXPECT_EQ(i, 12);
  // Text without a number still counts as a successful read and gives 0; only an absent property
  // makes the call fail.
  EXPECT_TRUE(xmp->getInteger(&i, "od:B", kOd));
  EXPECT_EQ(i, 0);
  double d = 0;
  EXPECT_TRUE(xmp->getDouble(&d, "od:A", kOd));
  EXPECT_DOUBLE_EQ(d, 12.7);
  // A value no read would give here: it shows that a failed read leaves the variable alone.
  i = 77;
  EXPECT_FALSE(xmp->getInteger(&i, "od:Missing", kOd));
  EXPECT_EQ(i, 77);
  // Deleting what is not there must pass quietly, as writeToXMPMetaObject deletes the order list
  // without asking whether it exists.
  xmp->deletePropertyForKey("od:Missing", kOd);
  // An unregistered namespace is a toolkit error: answered as absent.
  EXPECT_FALSE(xmp->getString(nullptr, "zz:A", "http://example.invalid/none/"));

  xmp->appendArrayItem("first", "od:Seq", kOd, true);
  xmp->appendArrayItem("second", "od:Seq", kOd, true);
  // The false makes an unordered array, which the packet below must show as a Bag beside the Seq.
  xmp->appendArrayItem("x", "od:Bag", kOd, false);
  std::string item;
  EXPECT_TRUE(xmp->getArrayItem(&item, "od:Seq", 2, kOd));
  EXPECT_EQ(item, "second");
  // Array positions start at 1, so 0 is a miss rather than the first item.
  EXPECT_FALSE(xmp->getArrayItem(&item, "od:Seq", 0, kOd));
  const auto packet = xmp->xmpData();
  ASSERT_TRUE(packet);
  EXPECT_NE(packet->find("<rdf:Seq>"), std::string::npos);
  EXPECT_NE(packet->find("<rdf:Bag>"), std::string::npos);
  // The packet parses into an owning wrapper; a borrowing wrapper leaves its object.
  auto again = ODXMPMetaData::initWithXMPData(*packet);
  ASSERT_TRUE(again);
  EXPECT_EQ(valueOf(*again, "od:A"), "12.7");
  { auto borrowed = ODXMPMetaData::initWithXMPMetaObject(again->meta()); }
  EXPECT_EQ(valueOf(*again, "od:B"), "words");
  // A null object and text that is no packet both give no wrapper instead of an empty one.
  EXPECT_FALSE(ODXMPMetaData::initWithXMPMetaObject(nullptr, true));
  EXPECT_FALSE(ODXMPMetaData::initWithXMPData("not a packet <"));
}

TEST(XMPMetaDataWrapper, NumberTexts) {
  struct Case {
    const char* text;
    std::int64_t integer;
    double number;
  } cases[] = {{"  42abc", 42, 42}, {"-7.9", -7, -7.9}, {"", 0, 0}, {"nan", 0, 0}, {"1e3", 1, 1000},
               {"99999999999999999999999", std::numeric_limits<std::int64_t>::max(), 1e23},
               {"1e999", 1, std::numeric_limits<double>::max()}, {"-2e-999", -2, 0}};
  // The integer reading skips leading blanks and stops at the first character that is no digit, so
  // "1e3" is 1 as an integer and 1000 as a double. Values too large stop at the largest the type
  // holds, one too small becomes 0, and "nan" counts as 0.
  for (const Case& c : cases) {
    EXPECT_EQ(ODXMPMetaData::integerValueOfText(c.text), c.integer) << c.text;
    EXPECT_DOUBLE_EQ(ODXMPMetaData::doubleValueOfText(c.text), c.number) << c.text;
  }
}

TEST(ImageEffectSet, OrdersAndStoredTypeLists) {
  EXPECT_EQ(typesOf(ODImageEffects::defaultEffectSet()), (std::vector<unsigned>{9, 5, 1, 4, 2, 3, 6, 7, 8}));
  ODImageEffects set = ODImageEffects::defaultEffectSet();
  // A second effect of type 1: a sort places only the first effect of a type, so this one must
  // stay at the end in both orders below.
  set.addEffect(ODImageEffects::effectOfType(1));
  set.sortInDefaultOrder();
  EXPECT_EQ(typesOf(set), (std::vector<unsigned>{9, 5, 1, 2, 3, 4, 6, 7, 8, 1}));
  set.sortByType();
  EXPECT_EQ(typesOf(set), (std::vector<unsigned>{1, 2, 3, 4, 5, 6, 7, 8, 9, 1}));
  EXPECT_FALSE(ODImageEffects::effectOfType(0));
  EXPECT_FALSE(ODImageEffects::effectOfType(10));

  // The third case lists twelve items, of which nine are read. The ninth is a repeated 1, so the
  // result ends with 8 and type 9, first found at the tenth place, is missing. The last case has a
  // good list under a flag that says nothing is left to apply.
  struct Case {
    const char* flag;
    std::vector<std::string> items;
    std::vector<unsigned> types;
  } cases[] = {
      {"True", {"9", "9", "5", "0", "12"}, {9, 5}},
      {"true", {"3", "x", "-1", "1"}, {3, 1}},
      {"True", {"1", "2", "3", "4", "5", "6", "7", "8", "1", "9", "9", "9"}, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"False", {"1"}, {}},
  };
  for (const Case& c : cases) {
    auto xmp = xmpWith({{"od:UnappliedEffects", c.flag}}, {{"od:EffectsOrder", c.items}});
    EXPECT_EQ(ODImageEffects::storedTypeList(*xmp), c.types) << c.flag;
  }
}

TEST(ImageEffectSet, WritesOnlyUsedEffectsAndTheCameraRawCrop) {
  ODImageEffects set = ODImageEffects::defaultEffectSet();
  auto xmp = emptyXMP();
  // Only default or inactive effects: "False", no order, crop keys say no crop.
  set.fetchEffectOfType(1)->setIsActive(false);
  // The cast relies on the type number naming the class, here 1 for brightness and contrast. The
  // value differs from its default, but the effect is switched off and so must not count as used.
  static_cast<ODImageEffectBrightnessContrast*>(set.fetchEffectOfType(1))->contrastB = 130;
  set.writeToXMPMetaObject(*xmp, {});
  EXPECT_EQ(valueOf(*xmp, "od:UnappliedEffects"), "False");
  EXPECT_TRUE(orderOf(*xmp).empty());
  const std::string crs = ODXMPMetaData::cameraRawNamespace();
  EXPECT_EQ(valueOf(*xmp, "crs:HasCrop", crs), "False");
  EXPECT_EQ(valueOf(*xmp, "crs:CropTop", crs), "<absent>");

  // The same value now counts, because the effect is active again.
  set.fetchEffectOfType(1)->setIsActive(true);
  auto* crop = set.cropEffect();
  crop->topX = 0.1;
  // This crop has settings but is off: the od keys and the order list must leave it out, while the
  // Camera Raw keys still carry it.
  crop->setIsActive(false);
  auto* levels = static_cast<ODImageEffectLevels*>(set.fetchEffectOfType(3));
  levels->medium = 1.2;
  set.writeToXMPMetaObject(*xmp, {});
  EXPECT_EQ(valueOf(*xmp, "od:UnappliedEffects"), "True");
  // The order follows the places in the set, where type 1 stands before type 3.
  EXPECT_EQ(orderOf(*xmp), (std::vector<std::string>{"1", "3"}));
  EXPECT_EQ(valueOf(*xmp, "od:ContrastBlue"), "130");
  // Only the fields that differ from their defaults are written: blue was changed, red was not.
  EXPECT_EQ(valueOf(*xmp, "od:ContrastRed"), "<absent>");
  EXPECT_EQ(valueOf(*xmp, "od:LevelsInMedium"), "1.200000");
  EXPECT_EQ(valueOf(*xmp, "od:LevelsInLow"), "<absent>");
  EXPECT_EQ(valueOf(*xmp, "od:CropTop"), "<absent>");  // the crop is inactive
  EXPECT_EQ(valueOf(*xmp, "crs:HasCrop", crs), "True");
  EXPECT_EQ(valueOf(*xmp, "crs:CropTop", crs), "0.100000");
  EXPECT_EQ(valueOf(*xmp, "crs:AlreadyApplied", crs), "False");

  // Read back: the used effects only, in stored order.
  ODImageEffects read(*xmp, CGSizeMake(100, 100));
  EXPECT_EQ(typesOf(read), (std::vector<unsigned>{1, 3}));
  // Applied and written: read again, nothing is left to apply.
  read.setApplied(true);
  read.writeToXMPMetaObject(*xmp, {});
  EXPECT_FALSE(ODImageEffects::xmpDataHasUnappliedEffects(*xmp));
  EXPECT_TRUE(ODImageEffects(*xmp, CGSizeMake(100, 100)).effects().empty());
  // Marking touches nothing but the flag, so this makes the stored adjustments readable again.
  ODImageEffects::markImageEffectsInXMPMetaObject(*xmp, false);
  EXPECT_TRUE(ODImageEffects::xmpDataHasUnappliedEffects(*xmp));
}

TEST(ImageEffectSet, CropsInPixelsAndFromOtherPrograms) {
  // The stored numbers are margins in pixels, the expected ones relative edges from the top left.
  // In the second case 1000 x 500 gives top 50 / 500 = 0.1, left 100 / 1000 = 0.1, bottom 1 - 100
  // / 500 = 0.8 and right 1 - 100 / 1000 = 0.9. A size of 0 x 0 must give the whole picture.
  struct Case {
    double w, h, top, left, bottom, right;
    double eTop, eLeft, eBottom, eRight;
  } cases[] = {{400, 300, 30, 40, 60, 80, 0.1, 0.1, 0.8, 0.8},
               {1000, 500, 50, 100, 100, 100, 0.1, 0.1, 0.8, 0.9},
               {0, 0, 30, 40, 60, 80, 0, 0, 1, 1}};
  for (const Case& c : cases) {
    // No od:RelativeCropValues is stored, so the numbers are taken as pixels. The odd spelling
    // "TRUE" checks that letter case does not matter.
    auto xmp = xmpWith({{"od:UnappliedEffects", "True"}, {"od:HasCrop", "TRUE"},
                        {"od:CropTop", std::to_string(c.top)}, {"od:CropLeft", std::to_string(c.left)},
                        {"od:CropBottom", std::to_string(c.bottom)}, {"od:CropRight", std::to_string(c.right)},
                        {"od:CropAngle", "5"}},
                       {{"od:EffectsOrder", {"9"}}});
    ODImageEffects set(*xmp, CGSizeMake(c.w, c.h));
    // The angle of 5 is a setting too, so even the 0 x 0 case, whose edges fall back to the whole
    // picture, keeps its crop effect.
    ASSERT_EQ(set.effects().size(), 1u) << c.w;
    const auto* crop = set.cropEffect();
    EXPECT_TRUE(crop->relative);
    EXPECT_NEAR(crop->topX, c.eTop, 1e-9);
    EXPECT_NEAR(crop->leftX, c.eLeft, 1e-9);
    EXPECT_NEAR(crop->bottomX, c.eBottom, 1e-9);
    EXPECT_NEAR(crop->rightX, c.eRight, 1e-9);
    EXPECT_EQ(crop->angle, 5);
  }
  // A Camera Raw crop not yet applied: the composer's update takes it, the reader not.
  auto foreign = emptyXMP();
  const std::string crs = ODXMPMetaData::cameraRawNamespace();
  for (const auto& [k, v] : std::vector<std::pair<std::string, std::string>>{
           {"crs:AlreadyApplied", "False"}, {"crs:HasCrop", "True"}, {"crs:CropTop", "0.2"},
           {"crs:CropBottom", "0.9"}, {"crs:CropLeft", "0.1"}, {"crs:CropRight", "0.7"}})
    foreign->setProperty(v, k, crs);
  // Reading a set looks only at the od keys, and this packet has none.
  EXPECT_TRUE(ODImageEffects(*foreign, CGSizeMake(10, 10)).effects().empty());
  // The default set brings a crop effect at its defaults, which updateWithXMP needs as a place for
  // the foreign values.
  ODImageEffects full = ODImageEffects::defaultEffectSet();
  full.updateWithXMP(*foreign, false, CGSizeMake(10, 10));
  EXPECT_DOUBLE_EQ(full.cropEffect()->topX, 0.2);
  EXPECT_DOUBLE_EQ(full.cropEffect()->rightX, 0.7);
  // The packet has no crs:CropAngle, which reads as no turn.
  EXPECT_EQ(full.cropEffect()->angle, 0);
}

TEST(ImageEffectValues, EffectiveValuesAndGeometry) {
  ODImageEffectBrightnessContrast color;
  // Settings count as distances from 100 and add up: 120 for the whole and 90 for red give 100 +
  // 20 - 10 = 110.
  color.brightnessAll = 120;
  color.brightnessR = 90;
  color.hueAll = 40;
  color.hueR = 10;
  color.hueG = -90;
  // The largest and smallest integers show that the sum does not wrap round: brightness ends at
  // 200 and contrast at 0.
  color.brightnessG = std::numeric_limits<std::int64_t>::max();
  color.contrastB = std::numeric_limits<std::int64_t>::min();
  const auto v = color.effectiveValues();
  EXPECT_EQ(v[0], 110);
  EXPECT_EQ(v[1], 200);
  EXPECT_EQ(v[5], 0);
  // Hue for red is 40 + 10 = 50, cut to 43; for green it is 40 - 90 = -50, cut to -43.
  EXPECT_EQ(v[7], 43);
  EXPECT_EQ(v[8], -43);

  ODImageEffectColorBalance balance;
  // The overall shift is added to that of each tone range: 0.4 + 0.3 = 0.7 is cut to 0.5 for the
  // shadows, the midtones keep 0.4, and a shift that is not a number counts as 0.
  balance.allCyanRed = 0.4;
  balance.shadowsCyanRed = 0.3;
  balance.midtonesYellowBlue = std::nan("");
  const auto shifts = balance.effectiveShifts();
  EXPECT_DOUBLE_EQ(shifts[0], 0.5);
  EXPECT_DOUBLE_EQ(shifts[3], 0.4);
  EXPECT_DOUBLE_EQ(shifts[5], 0.0);

  ODImageEffectLevels levels;
  // The middle knob must stay at least one level inside low and high. At 0 and 255 the top limit
  // is one step in, 2 - 2 / 255, and the bottom limit 254 steps in, 2 - 508 / 255.
  EXPECT_DOUBLE_EQ(levels.validateMedium(3), 2 - 2.0 / 255);
  EXPECT_DOUBLE_EQ(levels.validateMedium(-1), 2 - 508.0 / 255);
  levels.low = 10;
  levels.high = 14;
  EXPECT_DOUBLE_EQ(levels.validateMedium(1), 1);
  // Between 10 and 14 there are four steps, so the highest value is 2 - 2 / 4 = 1.5, while 1, the
  // middle, is left as proposed.
  EXPECT_DOUBLE_EQ(levels.validateMedium(2), 2 - 2.0 / 4);
  levels.high = 11;  // no room for a knob: the proposal stands
  EXPECT_DOUBLE_EQ(levels.validateMedium(7), 7);
  // Equal ends beyond 255 and a medium that is not a number: the values used for the pixels must
  // still have low below high and a plain gamma of 1.
  levels.low = levels.high = 300;
  levels.medium = std::nan("");
  const auto lv = levels.effectiveValues();
  EXPECT_LT(lv.low, lv.high);
  EXPECT_EQ(lv.gamma, 1.0);

  ODImageEffectCropAndStraighten crop;
  crop.topX = 0.1;
  crop.leftX = 0.2;
  crop.bottomX = 0.7;
  crop.rightX = 0.9;
  // The edges count from the top and the rectangle from the bottom, so y is 1 - 0.7 = 0.3 and the
  // height 0.7 - 0.1 = 0.6.
  const CGRect r = crop.cropRect();
  EXPECT_NEAR(r.origin.x, 0.2, 1e-12);
  EXPECT_NEAR(r.origin.y, 0.3, 1e-12);
  EXPECT_NEAR(r.size.width, 0.7, 1e-12);
  EXPECT_NEAR(r.size.height, 0.6, 1e-12);
  // Margins that cut are negative. The crop covers x from 100 to 600 of 1000, which gives left
  // -100 and right -400, and y from 200 to 600 of 800, which gives -200 at both ends.
  const auto m = ODImageEffectCropAndStraighten::marginsForCrop(CGRectMake(100, 200, 500, 400), 0,
                                                                CGSizeMake(1000, 800), CGSizeMake(1000, 800));
  EXPECT_EQ(m.top, -200);
  EXPECT_EQ(m.bottom, -200);
  EXPECT_EQ(m.left, -100);
  EXPECT_EQ(m.right, -400);
  // A whole-number crop keeps exactly that many pixels, turned or not, wherever its
  // fractional origin falls.
  struct Kept {
    // rotated is the size of the picture's box after the turn; the margins are taken from that
    // box, not from the original. In the last case the sides are no whole numbers, and 300.4 x
    // 199.2 must grow to 301 x 200.
    CGRect crop;
    double angle;
    CGSize original, rotated;
    std::int64_t width, height;
  };
  for (const Kept& k : {Kept{CGRectMake(750.4, 500.6, 4500, 3000), 3, CGSizeMake(6000, 4000), CGSizeMake(6201, 4309),
                             4500, 3000},
                        Kept{CGRectMake(10.5, 20.5, 300, 200), 0, CGSizeMake(400, 300), CGSizeMake(400, 300), 300, 200},
                        Kept{CGRectMake(10.2, 20.7, 300.4, 199.2), -7.5, CGSizeMake(400, 300), CGSizeMake(436, 350),
                             301, 200}}) {
    const auto kept = ODImageEffectCropAndStraighten::marginsForCrop(k.crop, k.angle, k.original, k.rotated);
    // The margins are zero or negative, so adding them to the turned size gives what is left of
    // it.
    EXPECT_EQ(std::int64_t(k.rotated.width) + kept.left + kept.right, k.width) << k.angle;
    EXPECT_EQ(std::int64_t(k.rotated.height) + kept.top + kept.bottom, k.height) << k.angle;
    EXPECT_LE(kept.left, 0);
    EXPECT_LE(kept.right, 0);
    EXPECT_LE(kept.top, 0);
    EXPECT_LE(kept.bottom, 0);
  }
  // A crop typed in pixels and kept as relative edges of six decimals (as the file holds
  // them) keeps those pixels: 3000 x 2000 of 4000 x 3000, not 3000 x 2001.
  {
    ODImageEffectCropAndStraighten typed;
    const std::unique_ptr<ODXMPMetaData> xmp = emptyXMP();
    typed.relative = true;
    typed.leftX = 500.0 / 4000, typed.rightX = 3500.0 / 4000;
    // The top edge is stored as 0.333333, which is 999.999 pixels of 3000. The height then comes
    // to 2000.001, and plain rounding up would make it 2001.
    typed.topX = 1000.0 / 3000, typed.bottomX = 3000.0 / 3000;
    typed.writeToXMP(*xmp);
    ODImageEffectCropAndStraighten read;
    read.readFromXMP(*xmp);
    const CGSize size = CGSizeMake(4000, 3000);
    const auto kept = ODImageEffectCropAndStraighten::marginsForCrop(read.imageCropRect(size), 0, size, size);
    EXPECT_EQ(4000 + kept.left + kept.right, 3000);
    EXPECT_EQ(3000 + kept.top + kept.bottom, 2000);
  }
  // The whole picture turned by 10 degrees does not fit: a smaller crop about the same
  // centre whose turned box just fits.
  ODImageEffectCropAndStraighten turned;
  turned.angle = 10;
  const CGRect fitted = turned.imageCropRect(CGSizeMake(1000, 500));
  EXPECT_LT(fitted.size.width, 1000);
  EXPECT_NEAR(fitted.origin.x + fitted.size.width / 2, 500, 1e-6);
  EXPECT_NEAR(fitted.origin.y + fitted.size.height / 2, 250, 1e-6);
  // The box of a turned rectangle is width * sin + height * cos high. The picture is lower than it
  // is wide, so its height of 500 is the limit the box has to meet.
  const double a = 10 * 3.141592653589793 / 180;
  const double boxH = fitted.size.width * std::sin(a) + fitted.size.height * std::cos(a);
  EXPECT_NEAR(boxH, 500, 1e-6);
  // The middle of the crop must fall on the middle of the picture, whatever the angle does to the
  // other points.
  const CGPoint centre = turned.imagePointForCropPoint(
      CGPointMake(fitted.size.width / 2, fitted.size.height / 2), CGSizeMake(1000, 500));
  EXPECT_NEAR(centre.x, 500, 1e-9);
  EXPECT_NEAR(centre.y, 250, 1e-9);
}

// Packets no program of ours writes: each gives a clear outcome (no effect, or one that
// applies nothing), and the packet's other properties stay.
TEST(ImageEffectSet, HostilePackets) {
  // Reading stops after nine of these items, and the repeats collapse into a single levels effect.
  std::vector<std::string> many(10000, "3");
  // One array item of a million digits. It gives no usable curve, but the brightness amount stored
  // beside it still keeps the effect in the set.
  const std::string bigCurve(1 << 20, '7');
  // effects is the number that remains after reading. Values that fall back to the defaults drop
  // their effect, as with the unreadable colours. Equal levels and the oversized brightness are
  // kept, since they do differ from the defaults.
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> values;
    std::vector<std::pair<std::string, std::vector<std::string>>> arrays;
    std::size_t effects;
  } cases[] = {
      {"crop NaN", {{"od:HasCrop", "True"}, {"od:RelativeCropValues", "True"}, {"od:CropTop", "nan"},
                    {"od:CropLeft", "0"}, {"od:CropBottom", "1e999"}, {"od:CropRight", "1"}}, {{"od:EffectsOrder", {"9"}}}, 0},
      {"crop inverted", {{"od:HasCrop", "True"}, {"od:RelativeCropValues", "True"}, {"od:CropTop", "0.9"},
                         {"od:CropLeft", "0"}, {"od:CropBottom", "0.1"}, {"od:CropRight", "1"}}, {{"od:EffectsOrder", {"9"}}}, 0},
      {"crop pixels leaving nothing", {{"od:HasCrop", "True"}, {"od:CropTop", "1e308"}, {"od:CropLeft", "0"},
                                       {"od:CropBottom", "-1e308"}, {"od:CropRight", "0"}}, {{"od:EffectsOrder", {"9"}}}, 0},
      {"levels equal", {{"od:LevelsInLow", "128"}, {"od:LevelsInHigh", "128"}}, {{"od:EffectsOrder", many}}, 1},
      {"brightness 2^31", {{"od:BrightnessM", "2147483648"}, {"od:Saturation", "-99999999999999999999"}},
       {{"od:EffectsOrder", {"1"}}}, 1},
      {"huge curve", {{"od:BrightnessAmount", "40"}}, {{"od:EffectsOrder", {"2"}}, {"od:BrightnessCurve", {bigCurve}}}, 1},
      {"junk white", {{"od:WhiteColor", "!!!not base64"}}, {{"od:EffectsOrder", {"5"}}}, 0},
      {"white not a colour", {{"od:WhiteColor", "YnBsaXN0MDDUAQIDBAUGBwpYJHZlcnNpb24="}}, {{"od:EffectsOrder", {"5"}}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto xmp = xmpWith(c.values, c.arrays);
    xmp->setProperty("True", "od:UnappliedEffects", kOd);
    // A property the effects know nothing of: it has to survive the write at the end of the loop.
    xmp->setProperty("keep me", "od:Other", kOd);
    ODImageEffects set(*xmp, CGSizeMake(400, 300));
    EXPECT_EQ(set.effects().size(), c.effects);
    // Applying to a small picture changes nothing's size unexpectedly and never fails.
    ContextPtr picture = solidContext(8, 6, 200, 100, 50);
    // The pointer takes over the one reference the call returns, also when that is the given
    // picture itself retained.
    CGPtr<CGContext> out(set.createContextApplyToContext(picture.get()));
    ASSERT_TRUE(out);
    EXPECT_GE(CGBitmapContextGetWidth(out.get()), 1u);
    set.setApplied(true);
    set.writeToXMPMetaObject(*xmp, {});
    EXPECT_EQ(valueOf(*xmp, "od:Other"), "keep me");
    // The flag was "True" on the way in, so this holds for the empty sets only because the write
    // replaces it each time.
    EXPECT_FALSE(ODImageEffects::xmpDataHasUnappliedEffects(*xmp));
  }
  // A curve too short or off the 8-bit range applies nothing and is written as read.
  ODImageEffectBrightnessWithCurve curve;
  curve.brightness = 40;
  // A single point is too few for a curve; the next one has two points but reaches 300, beyond the
  // 255 of 8 bits.
  curve.curve = {CGPointMake(0, 0)};
  EXPECT_FALSE(curve.curveIsUsable());
  curve.curve = {CGPointMake(0, 0), CGPointMake(300, 255)};
  EXPECT_FALSE(curve.curveIsUsable());
  auto xmp = emptyXMP();
  curve.writeToXMP(*xmp);
  std::string item;
  // The second point goes out exactly as it was set, because writing does not correct a curve that
  // cannot be used.
  EXPECT_TRUE(xmp->getArrayItem(&item, "od:BrightnessCurve", 2, kOd));
  EXPECT_EQ(item, "300.000000, 255.000000");
}

TEST(ImageEffectSet, WhiteColourAndCodingRoundTrips) {
  ODImageEffects set = ODImageEffects::defaultEffectSet();
  auto* white = static_cast<ODImageEffectWhiteCorrection*>(set.fetchEffectOfType(5));
  white->color = ArchivedColor::colorWithCalibratedRed(0.9, 0.8, 0.7, 1);
  auto* sharpen = static_cast<ODImageEffectSharpenEdges*>(set.fetchEffectOfType(8));
  sharpen->sharpness = 40;
  sharpen->method = 1;
  auto xmp = emptyXMP();
  set.writeToXMPMetaObject(*xmp, {});
  ODImageEffects read(*xmp, CGSizeMake(10, 10));
  // Nine effects went in, but only the two with changed settings were written. White correction
  // comes first because the default set puts it there.
  ASSERT_EQ(typesOf(read), (std::vector<unsigned>{5, 8}));
  const auto* back = static_cast<ODImageEffectWhiteCorrection*>(read.fetchEffectOfType(5));
  ASSERT_TRUE(back->color);
  EXPECT_DOUBLE_EQ(back->color->green, 0.8);
  EXPECT_EQ(valueOf(*xmp, "od:SharpMethod"), "1");

  // Coding keeps only used effects; keys missing from an archive decode as 0.
  const auto bytes = KeyedArchiver::archivedDataWithRootObject(set);
  const auto decoded = ODImageEffects::unarchive(bytes);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(typesOf(*decoded), (std::vector<unsigned>{5, 8}));
  EXPECT_EQ(static_cast<ODImageEffectSharpenEdges*>(decoded->fetchEffectOfType(8))->method, 1);
  EXPECT_FALSE(decoded->applied());
}

class ImageEffectPixels : public CoreFixture {};

// The core's form and the bitmap-context form of one set give the same picture.
TEST_F(ImageEffectPixels, CoreAndContextFormsAgree) {
  // Red runs with x, green with y, and blue falls as x grows, so a shifted row, a shifted column
  // or a swapped channel changes the numbers.
  auto rgb = [](std::size_t x, std::size_t y) {
    return std::array<std::uint8_t, 3>{std::uint8_t(x * 9), std::uint8_t(y * 11), std::uint8_t(200 - x * 3)};
  };
  ODImageEffects set = ODImageEffects::defaultEffectSet();
  auto* levels = static_cast<ODImageEffectLevels*>(set.fetchEffectOfType(3));
  levels->low = 20;
  levels->high = 230;
  levels->medium = 1.3;
  auto* crop = set.cropEffect();
  // On 20 x 16 pixels the edges are whole: rows 0.25 * 16 = 4 up to 12 and columns 0.1 * 20 = 2 up
  // to 16, which leaves 14 x 8.
  crop->topX = 0.25;
  crop->leftX = 0.1;
  crop->bottomX = 0.75;
  crop->rightX = 0.8;
  Doc d = newDocument(rgbContext(20, 16, rgb));
  set.applyToBildPtr(d.get(), context);
  ASSERT_EQ(getDocImageWidth(d.get()), 14);
  ASSERT_EQ(getDocImageHeight(d.get()), 8);
  // The picture is drawn afresh because the core form has already changed the one in the document.
  ContextPtr source = rgbContext(20, 16, rgb);
  CGPtr<CGContext> out(set.createContextApplyToContext(source.get()));
  ASSERT_TRUE(out);
  ASSERT_EQ(CGBitmapContextGetWidth(out.get()), 14u);
  ASSERT_EQ(CGBitmapContextGetHeight(out.get()), 8u);
  CGContextRef core = getCurrentImageContext(d.get());
  int changed = 0;
  for (std::size_t y = 0; y < 8; ++y)
    for (std::size_t x = 0; x < 14; ++x) {
      const auto a = rgbAt(core, x, y), b = rgbAt(out.get(), x, y);
      // The crop keeps rows 4 to 11 and columns 2 to 15 of the source (from the top).
      const auto s = rgb(x + 2, y + 4);
      for (int c = 0; c < 3; ++c) {
        // One level of difference is allowed between the two forms, as they may round differently.
        EXPECT_NEAR(int(a[c]), int(b[c]), 1) << x << "," << y;
        changed += a[c] != s[c];
      }
    }
  // Guards against both forms agreeing because neither did anything. There are 14 * 8 * 3 = 336
  // samples, and more than 100 must differ from the source.
  EXPECT_GT(changed, 100);  // the levels reached the kept pixels
}

// With the angle 0 the crop keeps exactly the source's pixels of the rectangle.
TEST_F(ImageEffectPixels, PlainCropKeepsTheRectanglesPixels) {
  auto rgb = [](std::size_t x, std::size_t y) {
    return std::array<std::uint8_t, 3>{std::uint8_t(x * 13), std::uint8_t(y * 7), std::uint8_t(x ^ y)};
  };
  // Holds nothing but the crop, so no other effect can alter a value and the comparison below can
  // be exact.
  ODImageEffects set;
  auto crop = std::make_shared<ODImageEffectCropAndStraighten>();
  crop->topX = 0.1;
  crop->leftX = 0.1;
  crop->bottomX = 0.5;
  crop->rightX = 0.8;
  set.addEffect(crop);
  Doc d = newDocument(rgbContext(40, 30, rgb));
  set.applyToBildPtr(d.get(), context);
  ASSERT_EQ(getDocImageWidth(d.get()), 28);
  ASSERT_EQ(getDocImageHeight(d.get()), 12);
  CGContextRef core = getCurrentImageContext(d.get());
  // The kept rectangle starts at column 0.1 * 40 = 4 and row 0.1 * 30 = 3, counted from the top.
  for (std::size_t y = 0; y < 12; ++y)
    for (std::size_t x = 0; x < 28; ++x) ASSERT_EQ(rgbAt(core, x, y), rgb(x + 4, y + 3)) << x << "," << y;
}

}  // namespace
}  // namespace od

namespace od {
namespace {

TEST(ImageEffectCurves, HostileChannelsKeepTheirCurve) {
  // The curve red holds before each read. A list that is refused must leave it as it was, not put
  // the identity in its place.
  const std::vector<CGPoint> previous = {CGPointMake(0, 0), CGPointMake(100, 140), CGPointMake(255, 255)};
  std::vector<std::string> tenThousand;
  // The points themselves look harmless, but x starts again at 0 after each 256 items and the list
  // is far too long for a curve.
  for (int i = 0; i < 10000; ++i) tenThousand.push_back(std::to_string(i % 256) + ", 0");
  const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
      {"no blank after the comma", {"0.000000, 0.000000", "12.5,30", "255.000000, 255.000000"}},
      {"not a number", {"nan, 3", "255, 255"}},
      {"overflow", {"1e309, 0", "255, 255"}},
      {"out of range", {"0, 0", "255, 300"}},
      {"a single item", {"10, 10"}},
      {"ten thousand items", tenThousand},
      {"descending x", {"0, 0", "200, 50", "100, 90", "255, 255"}},
      {"repeated x", {"0, 0", "100, 50", "100, 90", "255, 255"}},
  };
  for (const auto& [name, items] : cases) {
    SCOPED_TRACE(name);
    ODImageEffectCurves curves;
    curves.redCurve = previous;
    // No unapplied flag is needed, as the effect reads its own keys directly; the flag is the
    // set's concern.
    auto xmp = xmpWith({}, {{"od:ToneCurveRed", items}, {"od:ToneCurveGreen", {"0, 10", "255, 245"}}});
    curves.readFromXMP(*xmp);
    EXPECT_EQ(curves.redCurve, previous);
    // The other channel is read as usual.
    EXPECT_EQ(curves.greenCurve, (std::vector<CGPoint>{CGPointMake(0, 10), CGPointMake(255, 245)}));
    EXPECT_TRUE(curves.curvesAreUsable());
  }
  // Written, every channel is an ordered array of "%f, %f" items, the identity as two.
  ODImageEffectCurves fresh;
  EXPECT_FALSE(fresh.hasNonDefaultSettings());
  auto xmp = emptyXMP();
  // An effect writes itself and its type even at its defaults. Leaving out unused effects is the
  // work of ODImageEffects::writeToXMPMetaObject.
  fresh.writeToXMP(*xmp);
  EXPECT_EQ(orderOf(*xmp), (std::vector<std::string>{"6"}));
  std::string item;
  for (const char* key : {"od:ToneCurveRed", "od:ToneCurveGreen", "od:ToneCurveBlue"}) {
    ASSERT_TRUE(xmp->getArrayItem(&item, key, 1, kOd));
    EXPECT_EQ(item, "0.000000, 0.000000");
    ASSERT_TRUE(xmp->getArrayItem(&item, key, 2, kOd));
    EXPECT_EQ(item, "255.000000, 255.000000");
    EXPECT_FALSE(xmp->getArrayItem(&item, key, 3, kOd));
  }
  // Another type's update changes nothing, not even the switch.
  ODImageEffectCurves target;
  // Switched off first, so that an update which copied the switch from the active levels effect
  // would show.
  target.setIsActive(false);
  ODImageEffectLevels levels;
  target.update(levels);
  EXPECT_FALSE(target.isActive());
}

}  // namespace
}  // namespace od

namespace od {
namespace {

// The curves effect on an 8-bit and a 16-bit image whose pixels run through every level of
// every channel, against tables built by scipy's natural cubic spline through the points
// (widened x 257 for 16 bits), rounded, clamped and flat outside the first and last point;
// two points make the integer line, whose step is truncated rather than rounded.
// Each channel gets a different curve, so a swapped channel or byte shows.
TEST(ImageEffectCurves, MatchesScipyNaturalSplineTables) {
  OD_REQUIRE_INSTALLED(test::havePythonModule("scipy"), "Debian's python3-scipy");
  using Points = std::vector<CGPoint>;
  const std::vector<Points> sets = {
      {{0, 0}, {128, 200}, {255, 255}},
      {{20, 40}, {64, 30}, {128, 180}, {200, 90}, {235, 250}},  // flat ends, overshoot clamped
      {{0, 255}, {90, 10}, {160, 240}, {255, 0}},               // overshoots both ways
      {{0, 0}, {3, 250}, {7, 5}, {12, 255}, {255, 128}},        // close knots
      {{5, 17}, {77, 77}, {140, 201}, {141, 30}, {250, 251}},
      {{10, 250}, {245, 3}},                                    // two points: a line
  };
  test::ScratchFolder folder;
  {
    // One curve to a line, its points written as x,y with a blank between them, which is how the
    // script splits them.
    std::ofstream in(folder.file("sets.txt"));
    for (const Points& p : sets) {
      for (CGPoint q : p) in << q.x << ',' << q.y << ' ';
      in << '\n';
    }
  }
  // The script writes 256 values and then 65536 values for each curve, as little-endian 16-bit
  // numbers. For the wide table it multiplies the points by 257, which takes 255 to 65535.
  ASSERT_TRUE(test::runPython(folder.path(), R"(
import sys
import numpy as np
from scipy.interpolate import CubicSpline
def table(x, y, size):
    xs = np.arange(float(size))
    if len(x) == 2:
        # Two points: the integer line, the step truncated toward zero as the kernel keeps it.
        d = (xs - x[0]) * (y[1] - y[0])
        v = y[0] + np.sign(d) * np.floor(np.abs(d) / (x[1] - x[0]))
    else:
        v = CubicSpline(x, y, bc_type='natural')(np.clip(xs, x[0], x[-1]))
        v = np.sign(v) * np.floor(np.abs(v) + 0.5)
    v = np.where(xs < x[0], y[0], np.where(xs > x[-1], y[-1], v))
    return np.clip(v, 0, size - 1).astype('<u2')
out = open(sys.argv[2], 'wb')
for line in open(sys.argv[1]):
    pts = [tuple(map(float, p.split(','))) for p in line.split()]
    kept = [pts[0]]
    for p in pts[1:]:
        if p[0] > kept[-1][0]:
            kept.append(p)
    x = np.array([p[0] for p in kept]); y = np.array([p[1] for p in kept])
    out.write(table(x, y, 256).tobytes())
    out.write(table(x * 257, y * 257, 65536).tobytes())
)", folder.file("sets.txt") + " " + folder.file("scipy.bin")));
  std::ifstream expected(folder.file("scipy.bin"), std::ios::binary);
  std::vector<std::vector<std::uint16_t>> narrow(sets.size(), std::vector<std::uint16_t>(256)),
      wide(sets.size(), std::vector<std::uint16_t>(65536));
  for (std::size_t s = 0; s < sets.size(); ++s) {
    // The read order must match the script's: narrow table first, then wide, curve by curve. The
    // bytes go straight into the integers, so the host has to be little-endian too.
    expected.read(reinterpret_cast<char*>(narrow[s].data()), 256 * 2);
    expected.read(reinterpret_cast<char*>(wide[s].data()), 65536 * 2);
  }
  ASSERT_TRUE(expected) << "scipy's tables are short";

  auto rowOf = [](CGContextRef c, std::size_t y = 0) {
    return static_cast<std::uint8_t*>(CGBitmapContextGetData(c)) + y * CGBitmapContextGetBytesPerRow(c);
  };
  // Channel c of pixel i holds a different permutation of the levels per channel.
  auto level = [](std::size_t i, int c, std::size_t size) {
    // Red rises, green falls, and blue is multiplied by an odd number. Both sizes are powers of
    // two, so that product modulo the size also meets each level exactly once.
    return c == 0 ? i : c == 1 ? size - 1 - i : (i * 40503u) % size;
  };
  for (std::size_t s = 0; s < sets.size(); ++s) {
    // Steps through the curves with a wrap: at the last one, 5, green takes curve 0 and blue curve
    // 1. Over the whole loop each curve is used once in each channel.
    const std::size_t r = s, g = (s + 1) % sets.size(), b = (s + 2) % sets.size();
    SCOPED_TRACE("red curve " + std::to_string(r) + ", green " + std::to_string(g) + ", blue " + std::to_string(b));
    ODImageEffectCurves curves;
    curves.redCurve = sets[r], curves.greenCurve = sets[g], curves.blueCurve = sets[b];
    const std::vector<std::uint16_t>* narrowOf[3] = {&narrow[r], &narrow[g], &narrow[b]};
    const std::vector<std::uint16_t>* wideOf[3] = {&wide[r], &wide[g], &wide[b]};

    CGPtr<CGContext> eight(ODQCreateXRGBBitmapContext(256, 1));
    std::uint8_t* p = rowOf(eight.get());
    for (std::size_t i = 0; i < 256; ++i) {
      // The first byte of a pixel is no colour. It gets a pattern of its own, so that a write to
      // it shows.
      p[4 * i] = std::uint8_t(i ^ 0x5A);
      for (int c = 0; c < 3; ++c) p[4 * i + 1 + c] = std::uint8_t(level(i, c, 256));
    }
    // The curves change the pixels in place, so the returned context is only released and the
    // result is read through p.
    CGContextRelease(curves.createContextApplyToContext(eight.get()));
    for (std::size_t i = 0; i < 256; ++i) {
      ASSERT_EQ(p[4 * i], std::uint8_t(i ^ 0x5A)) << "alpha of pixel " << i;
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(p[4 * i + 1 + c], (*narrowOf[c])[level(i, c, 256)]) << "8 bits, channel " << c << ", level "
                                                                     << level(i, c, 256);
    }

    // 256 x 256 pixels are just enough to hold each of the 65536 levels once per channel. rowOf
    // steps by the context's bytes per row, which may be more than 256 * 8.
    CGPtr<CGContext> sixteen(ODQCreateRGB16BitmapContext(256, 256, false));
    for (std::size_t i = 0; i < 65536; ++i) {
      std::uint8_t* px = rowOf(sixteen.get(), i / 256) + 8 * (i % 256);
      for (int c = 0; c < 3; ++c) storeSample16(px + 2 * c, std::uint16_t(level(i, c, 65536)));
      storeSample16(px + 6, std::uint16_t(i * 3));  // padding, left alone
    }
    // The same effect object now works with 16-bit samples, so both depths are checked with one
    // set of points.
    CGContextRelease(curves.createContextApplyToContext(sixteen.get()));
    for (std::size_t i = 0; i < 65536; ++i) {
      const std::uint8_t* px = rowOf(sixteen.get(), i / 256) + 8 * (i % 256);
      ASSERT_EQ(loadSample16(px + 6), std::uint16_t(i * 3)) << "padding of pixel " << i;
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(loadSample16(px + 2 * c), (*wideOf[c])[level(i, c, 65536)])
            << "16 bits, channel " << c << ", level " << level(i, c, 65536);
    }
  }
}

}  // namespace
}  // namespace od
