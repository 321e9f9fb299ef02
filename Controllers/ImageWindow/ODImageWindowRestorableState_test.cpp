/*
 * Checks that an image window's state survives being stored and that unsound stored values are
 * dropped without losing the sound ones. The first test goes through the XML bytes of a property
 * list and compares whole states. The second builds dictionaries by hand, because the encoder
 * could not produce most of the wrong kinds it needs. The keys are spelled out there, so a key
 * renamed in the code makes the tests fail.
 */
#include "Controllers/ImageWindow/ODImageWindowRestorableState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Platform/Foundation/OrderedDictionary.h"

namespace od {
namespace {

// What is kept comes back the same, through the stored form of the property list.
TEST(ImageWindowRestoration, StateComesBackThroughItsStoredForm) {
  ODImageWindowRestorableState state;
  state.path = "/pictures/a b.png";
  state.displayXFactor = 2.5;
  state.displayYFactor = 1.25;
  // The second slice has an empty name and link, which must come back as empty and not cost the
  // slice.
  state.slices = {{CGRectMake(0, 0, 10, 20), "top", "https://example.org/"}, {CGRectMake(5, 6, 7, 8), "", ""}};
  // Goes through real XML bytes, so that writing and parsing the numbers and texts is covered
  // along with the two converters.
  const std::vector<std::uint8_t> bytes =
      dataFromPropertyList(encodeImageWindowRestorableState(state), PropertyListFormat::xml);
  const std::optional<PropertyValue> read = propertyListFromData(bytes);
  ASSERT_TRUE(read);
  EXPECT_EQ(decodeImageWindowRestorableState(*read), state);

  // No zoom kept: none given back.
  state.displayXFactor = state.displayYFactor = 0;
  // The encoder leaves out both zoom keys here, and the decoder must turn their absence back into
  // zeros.
  EXPECT_EQ(decodeImageWindowRestorableState(encodeImageWindowRestorableState(state)), state);
}

// A kept state is the user's file: values of the wrong kind, zooms no window takes and
// slices without a sound rectangle are dropped, the rest kept.
TEST(ImageWindowRestoration, HostileValuesAreDropped) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  // Each row gives the two stored factors and the pair expected back. In "too large", 1e9 is out
  // of range and the sound 2.0 beside it must go as well, since a zoom is kept only as a pair.
  const struct {
    const char* what;
    PropertyValue x, y;
    double keptX, keptY;
  } zooms[] = {
      {"integers", PropertyValue(2), PropertyValue(3), 2, 3},
      {"not a number", PropertyValue(nan), PropertyValue(1.0), 0, 0},
      {"infinite", PropertyValue(inf), PropertyValue(1.0), 0, 0},
      {"negative", PropertyValue(-2.0), PropertyValue(-2.0), 0, 0},
      {"too large", PropertyValue(1e9), PropertyValue(2.0), 0, 0},
      {"a text", PropertyValue("2"), PropertyValue(2.0), 0, 0},
      {"one missing", PropertyValue(), PropertyValue(2.0), 0, 0},
  };
  for (const auto& z : zooms) {
    auto dictionary = ODOrderedDictionary::dictionary();
    // A number where the path should be: each row expects an empty path.
    dictionary->setObject(PropertyValue(7), "ODUIPreservationImagePath");
    // A null value marks the factor as missing: the key is left out rather than stored with a
    // null.
    if (!z.x.isNull()) dictionary->setObject(z.x, "UIPreservationDisplayXFactor");
    dictionary->setObject(z.y, "UIPreservationDisplayYFactor");
    const ODImageWindowRestorableState state = decodeImageWindowRestorableState(PropertyValue(dictionary));
    EXPECT_EQ(state.path, "") << z.what;
    EXPECT_EQ(state.displayXFactor, z.keptX) << z.what;
    EXPECT_EQ(state.displayYFactor, z.keptY) << z.what;
  }

  // Only the arguments vary; y is 0, the height 4, and no link is written, so the slices that
  // survive also show that a link is optional.
  auto slice = [](PropertyValue x, PropertyValue width, PropertyValue name) {
    auto entry = ODOrderedDictionary::dictionary();
    entry->setObject(x, "x");
    entry->setObject(PropertyValue(0.0), "y");
    entry->setObject(width, "width");
    entry->setObject(PropertyValue(4.0), "height");
    entry->setObject(name, "name");
    return PropertyValue(entry);
  };
  // Only the first entry and the one with integers are sound. Each of the others breaks a single
  // rule, so a rule that stops working shows as a wrong count.
  PropertyValue::Array slices = {
      slice(PropertyValue(1.0), PropertyValue(2.0), PropertyValue("kept")),
      slice(PropertyValue(nan), PropertyValue(2.0), PropertyValue("nan")),
      slice(PropertyValue(1.0), PropertyValue(-2.0), PropertyValue("negative width")),
      slice(PropertyValue(1e300), PropertyValue(2.0), PropertyValue("far away")),
      slice(PropertyValue(1.0), PropertyValue("2"), PropertyValue("text width")),
      slice(PropertyValue(1.0), PropertyValue(2.0), PropertyValue(std::string(kMaximumRestoredSliceText + 1, 'n'))),
      PropertyValue("no dictionary"),
      slice(PropertyValue(3), PropertyValue(2), PropertyValue(5)),  // integers; a name of the wrong kind is none
  };
  auto dictionary = ODOrderedDictionary::dictionary();
  dictionary->setObject(std::move(slices), "UIPreservationSliceObjects");
  const ODImageWindowRestorableState state = decodeImageWindowRestorableState(PropertyValue(dictionary));
  // An assertion that ends the test, since the lines below index both slices.
  ASSERT_EQ(state.slices.size(), 2u);
  EXPECT_EQ(state.slices[0].name, "kept");
  EXPECT_EQ(state.slices[1].rect.origin.x, 3);
  EXPECT_EQ(state.slices[1].name, "");

  // Not a dictionary at all, and more slices than are taken back.
  EXPECT_EQ(decodeImageWindowRestorableState(PropertyValue("state")), ODImageWindowRestorableState{});
  // 10005 sound entries against a limit of 10000, so exactly the last five are left out.
  PropertyValue::Array many(kMaximumRestoredSlices + 5, slice(PropertyValue(1.0), PropertyValue(1.0), PropertyValue("")));
  auto large = ODOrderedDictionary::dictionary();
  large->setObject(std::move(many), "UIPreservationSliceObjects");
  EXPECT_EQ(decodeImageWindowRestorableState(PropertyValue(large)).slices.size(), kMaximumRestoredSlices);
}

}  // namespace
}  // namespace od
