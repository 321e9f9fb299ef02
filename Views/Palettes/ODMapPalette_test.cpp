#include "Views/Palettes/ODMapPalette.h"

#include <gtest/gtest.h>

#include "Extensions/Foundation/ODTestApplication.h"
#include "Metadata/GPS/GPSTestSupport.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

// The palette shows the holder it is given in its container, on the preview while maps
// are off.
TEST(MapPalette, ShowsTheHoldersPositionInItsContainer) {
  test::RecordingHost host;
  ensureTestApplication();
  UserDefaults::standardUserDefaults().setBool(false, "ODMapKitEnabled");
  ODMapPalette* palette = ODMapPalette::sharedInstance();
  ASSERT_EQ(palette, ODMapPalette::sharedInstanceIfExists());
  EXPECT_EQ(palette->mapViewController()->parentWidget(), palette->mapViewContainer());
  auto holder = std::make_shared<ODLocationHolder>();
  holder->hasGPSCoordinate = true;
  holder->latitude = 52.5;
  holder->longitude = 13.4;
  holder->address = "Berlin;;Germany";
  palette->setLocationHolder(holder);
  EXPECT_EQ(palette->locationHolder(), holder);
  ODImageGPSCoordinatePreview* preview = palette->mapViewController()->GPSPreviewView();
  EXPECT_TRUE(preview->hasGPSCoordinate());
  EXPECT_DOUBLE_EQ(preview->position().latitude, 52.5);
  EXPECT_TRUE(preview->hasLocation());
  EXPECT_EQ(preview->location(), "Berlin;;Germany");
  // Never sized by a stored frame, it opens at its default size rather than shrinking
  // to its contents' empty hint.
  palette->show();
  EXPECT_EQ(palette->size(), QSize(320, 240));
  palette->hide();
  delete palette;
  UserDefaults::standardUserDefaults().removeObjectForKey("ODMapKitEnabled");
}

}  // namespace
}  // namespace od
