/*
 * Drives the shared palette through its setters and its real button, following one slice from
 * being current to being dropped.
 */
#include "Views/Palettes/ODSlicePalette.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "Bridge/DataBridge/ODSlice.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "tests/CoreContextSupport.h"

namespace od {
namespace {

// The fields show and edit the current slice; Remove All acts only while the image has
// slices; without a slice the fields take no input.
TEST(SlicePalette, EditsTheCurrentSliceAndRemovesAllOnlyWhenAllowed) {
  ensureTestApplication();
  test::startCoreAsInstalled();
  ODSlicePalette* palette = ODSlicePalette::sharedInstance();
  ASSERT_NE(palette, nullptr);
  auto slice = ODSlice::slice();
  slice->setName("header");
  palette->setCurrentSlice(slice);
  // Finds the name field, since it is created before the address field.
  auto* name = palette->findChild<QLineEdit*>();
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->text(), "header");
  EXPECT_TRUE(name->isEnabled());
  palette->setNameText("banner");
  palette->setURLText("https://example.org/");
  EXPECT_EQ(slice->name(), "banner");
  EXPECT_EQ(slice->URL(), "https://example.org/");

  int removed = 0;
  palette->setRemoveAllAction([&] { ++removed; });
  auto* removeAll = palette->findChild<QPushButton*>();
  ASSERT_NE(removeAll, nullptr);
  // Set explicitly, as the palette is a shared instance. click() on a disabled button emits
  // nothing, so the count stays 0.
  palette->setMayRemoveAll(false);
  EXPECT_FALSE(removeAll->isEnabled());
  removeAll->click();
  EXPECT_EQ(removed, 0);
  palette->setMayRemoveAll(true);
  removeAll->click();
  EXPECT_EQ(removed, 1);

  palette->setCurrentSlice(nullptr);
  EXPECT_FALSE(name->isEnabled());
  EXPECT_TRUE(name->text().isEmpty());
  // The test still owns the slice, so the unchanged name shows that the palette no longer writes
  // to it, not that the slice is gone.
  palette->setNameText("lost");
  EXPECT_EQ(slice->name(), "banner");
}

}  // namespace
}  // namespace od
