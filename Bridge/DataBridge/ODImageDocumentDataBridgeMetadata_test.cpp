// The metadata members of the data bridge that change the image's EXIF data or reach
// outside services: the GPS writers, the maps, the printing notices and the alignment.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Bridge/DataBridge/DataBridgeCommandsTestSupport.h"

namespace od {
namespace {

class DataBridgeMetadata : public testsupport::DataBridgeCommands {
 protected:
  std::pair<double, double> position(ODImageDocumentDataBridge& b) {
    double lat = 0, lon = 0;
    EXPECT_TRUE(b.getGPSLatitude(&lat, &lon));
    return {lat, lon};
  }
};

// A picture without EXIF data gets a new record holding the position, stored in the
// document with its notices; the position becomes the last used one. Declining the
// replacement of a position, or Google Earth that cannot be asked, changes nothing and
// sends no notice. Removing takes the position out once.
TEST_F(DataBridgeMetadata, GPSWritersStoreTheRecordOnlyWhenTheyWrote) {
  auto image = picture();
  ASSERT_EQ(image->exifDataPtr(), nullptr);
  {
    Recorder r(*image, {"exifDataPtr"});
    ASSERT_TRUE(image->setGPSLatitude(10.5, 20.25, 2, 1));
    EXPECT_EQ(r.events, (std::vector<std::string>{"will exifDataPtr", "did exifDataPtr"}));
  }
  ASSERT_NE(image->exifDataPtr(), nullptr);
  EXPECT_TRUE(alerts.empty()) << "a new position is written without a question";
  EXPECT_EQ(position(*image), (std::pair<double, double>{-10.5, 20.25}));

  // Another picture without a position answers the last used one, and says so.
  auto other = picture();
  double lat = 0, lon = 0;
  std::int32_t d1 = 0, d2 = 0;
  EXPECT_FALSE(other->getGPSLatitude(&lat, &lon, &d1, &d2));
  EXPECT_EQ((std::tuple{lat, lon, d1, d2}), (std::tuple{10.5, 20.25, 2, 1}));

  const EXIFStructRec* before = image->exifDataPtr();
  {
    Recorder r(*image, {"exifDataPtr"});
    alertAnswer = 1;  // "Cancel"
    EXPECT_FALSE(image->setGPSLatitude(1, 2, 1, 1));
    EXPECT_FALSE(image->setGPSExtended(3, 4, false, 0, 0, 0, 0, 0, 0, false));
    EXPECT_EQ(alerts.size(), 2u);
    EXPECT_FALSE(image->setGPSPositionFromCurrentPositionInGoogleEarth());
    EXPECT_EQ(alerts.size(), 3u) << "Google Earth's failure is reported";
    EXPECT_TRUE(r.events.empty());
  }
  EXPECT_EQ(image->exifDataPtr(), before);
  EXPECT_EQ(position(*image), (std::pair<double, double>{-10.5, 20.25}));

  alertAnswer = 0;  // "Overwrite"
  ASSERT_TRUE(image->setGPSExtended(-33.5, 151.25, true, 12, 0, 0, 0, 0, 0, false));
  EXPECT_EQ(position(*image), (std::pair<double, double>{-33.5, 151.25}));

  EXPECT_TRUE(image->removeGPSPosition());
  EXPECT_FALSE(image->isGPSAvailable());
  EXPECT_NE(image->exifDataPtr(), nullptr) << "the rest of the EXIF data stays";
  EXPECT_FALSE(image->removeGPSPosition());
  EXPECT_FALSE(other->removeGPSPosition()) << "no EXIF data";
}

// The maps open the image's own position, or the last used one for a picture without.
TEST_F(DataBridgeMetadata, MapsOpenThePositionOrTheLastUsedOne) {
  auto image = picture();
  ASSERT_TRUE(image->setGPSLatitude(48.125, 11.5, 1, 1));
  auto plain = picture();
  ASSERT_TRUE(plain->setGPSLatitude(1, 2, 1, 1));
  auto fresh = picture();  // no EXIF data at all; the last used position is now 1, 2
  struct Case {
    ODImageDocumentDataBridge* bridge;
    void (ODImageDocumentDataBridge::*show)();
    const char* query;
  };
  const Case cases[] = {
      {image.get(), &ODImageDocumentDataBridge::showInGoogleMaps, "/?q=48.125000,11.500000+(Image)"},
      {image.get(), &ODImageDocumentDataBridge::showInOpenStreetMap, "/?zoom=16&mlat=48.125000&mlon=11.500000"},
      {image.get(), &ODImageDocumentDataBridge::showInOpenStreetBrowser, "/?zoom=16&mlat=48.125000&mlon=11.500000"},
      {image.get(), &ODImageDocumentDataBridge::showInAppleMaps, "/?q=48.125000,11.500000"},
      {fresh.get(), &ODImageDocumentDataBridge::showInGoogleMaps, "/?q=1.000000,2.000000+(Image)"},
  };
  for (const Case& c : cases) {
    openedURLs.clear();
    (c.bridge->*c.show)();
    ASSERT_EQ(openedURLs.size(), 1u) << c.query;
    const std::string& url = openedURLs[0];
    EXPECT_EQ(url.substr(0, 8), "https://") << url;
    EXPECT_EQ(url.substr(url.size() - std::string(c.query).size()), c.query) << url;
  }
  openedURLs.clear();
  alerts.clear();
  image->showInGoogleEarth();
  EXPECT_TRUE(openedURLs.empty());
  EXPECT_EQ(alerts.size(), 1u) << "Google Earth cannot be called here";
}

// The printing notices carry the bridge; aligning two pictures gives both the one
// canvas that holds them and refreshes both.
TEST_F(DataBridgeMetadata, PrintingNoticesAndAlignment) {
  auto a = picture(20, 10), b = picture(8, 30);
  std::vector<std::string> notices;
  auto& centre = ODNotificationCenter::defaultCenter();
  auto t1 = centre.addObserver("ODImageDocumentDataWillStartPrintingNotification",
                               [&](const std::string& n, ODNotificationCenter::Sender s) {
                                 if (s == a.get()) notices.push_back(n);
                               });
  auto t2 = centre.addObserver("ODImageDocumentDataDidFinishPrintingNotification",
                               [&](const std::string& n, ODNotificationCenter::Sender s) {
                                 if (s == a.get()) notices.push_back(n);
                               });
  a->willStartPrinting();
  a->didFinishPrinting();
  centre.removeObserver(t1);
  centre.removeObserver(t2);
  EXPECT_EQ(notices, (std::vector<std::string>{"ODImageDocumentDataWillStartPrintingNotification",
                                               "ODImageDocumentDataDidFinishPrintingNotification"}));

  Recorder ra(*a, {"imageContext"}), rb(*b, {"imageContext"});
  a->alignImageWithDegree(0, 1, *b, CGPointMake(0, 0), CGPointMake(0, 0));
  EXPECT_EQ(a->imageWidth(), b->imageWidth());
  EXPECT_EQ(a->imageHeight(), b->imageHeight());
  EXPECT_GE(a->imageWidth(), 20);
  EXPECT_GE(a->imageHeight(), 30);
  EXPECT_EQ(ra.events, (std::vector<std::string>{"will imageContext", "did imageContext"}));
  EXPECT_EQ(rb.events, ra.events) << "both images are refreshed";
}

}  // namespace
}  // namespace od
