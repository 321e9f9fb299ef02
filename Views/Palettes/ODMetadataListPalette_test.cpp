/*
 * Drives the shared palette through one life: creation, filling, clearing and deletion. Text,
 * empty and numeric values take the different paths of rowText().
 */
#include "Views/Palettes/ODMetadataListPalette.h"

#include <gtest/gtest.h>

#include "Extensions/Foundation/ODTestApplication.h"

namespace od {
namespace {

// The rows follow the information's order, numbers and empty values included; nullptr
// empties the palette.
TEST(MetadataListPalette, ShowsTheInformationInOrderAndClears) {
  ensureTestApplication();
  ODMetadataListPalette* palette = ODMetadataListPalette::sharedInstance();
  ASSERT_EQ(palette, ODMetadataListPalette::sharedInstanceIfExists());
  auto info = ODOrderedDictionary::dictionary();
  // The keys are not in alphabetical order, so a sorted list would fail the comparison below.
  info->setObject(PropertyValue("Sunset over the bay"), "IPTC: Caption");
  info->setObject(PropertyValue(std::string()), "EXIF: Model");
  info->setObject(PropertyValue(3), "Rating");
  palette->setMetadataInfo(info);
  EXPECT_EQ(palette->metadataInfo(), info);
  EXPECT_EQ(palette->rows(),
            (QStringList{"IPTC: Caption: Sunset over the bay", "EXIF: Model: ", "Rating: 3"}));
  palette->setMetadataInfo(nullptr);
  EXPECT_TRUE(palette->rows().isEmpty());
  // Deleting the palette must reset the shared pointer, which the last check confirms.
  delete palette;
  EXPECT_EQ(ODMetadataListPalette::sharedInstanceIfExists(), nullptr);
}

}  // namespace
}  // namespace od
