/*
 * Checks the map code from plain arithmetic up to painted pixels: regions and pin equality first,
 * then the preview widget, the map controller and the view that switches between the two.
 * Positions start as magnitudes with hemisphere codes in a location holder, become signed
 * coordinates for pins, and end as widget points or as an address recorded by the host. The
 * widgets take their switches from the process-wide user defaults, and address lookups use a
 * process-wide place table. Tests therefore set these before the step that depends on them and
 * reset them afterwards.
 */
#include "Metadata/Maps/ODMapViews.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <cmath>
#include <fstream>

#include "Bridge/DataBridge/DataBridgeCommandsTestSupport.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Metadata/GPS/GPSTestSupport.h"
#include "Metadata/GPS/MapServices.h"
#include "Metadata/GPS/ODGPSBridge.h"
#include "Metadata/GPS/PlaceTables.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using test::ScratchFolder;

/// The interface's application and the core, with a host that records opened addresses;
/// the map defaults put back at the end.
struct MapHost : test::RecordingHost {
  // Qt needs an application object before the first widget exists, so tests that build widgets
  // declare the host first.
  MapHost() { ensureTestApplication(); }
  // The defaults outlive a test, so a switch left on would decide which view the next test gets.
  // Removing the keys restores the unset state rather than writing false.
  ~MapHost() {
    for (const char* key :
         {"ODMapKitEnabled", "ODMapKitRadius", "ODMapKitUnit", "ODShowSelectedImagesOnMap", "ODMapShowLocation"})
      UserDefaults::standardUserDefaults().removeObjectForKey(key);
  }
};

std::string readText(const std::string& path) {
  const std::vector<std::uint8_t> bytes = test::readFileBytes(path);
  return {bytes.begin(), bytes.end()};
}

// Latitude and longitude are magnitudes; the sign lives in the codes. Here dir1 = 2 means south
// and dir2 = 1 means east, so coordinate() yields (-33.9, 151.2).
std::shared_ptr<ODLocationHolder> sydney() {
  auto holder = std::make_shared<ODLocationHolder>();
  holder->hasGPSCoordinate = true;
  holder->latitude = 33.9;
  holder->dir1 = 2;
  holder->longitude = 151.2;
  holder->dir2 = 1;
  holder->titleText = "harbour.jpg";
  return holder;
}

TEST(MapRegions, PinsAndRegionsFollowTheRules) {
  // One pin, radius 1 in unit 0: the spans are clamped up to their least.
  const MKCoordinateRegion one = regionAroundCoordinate({48, 11}, 1.0, 0);
  EXPECT_DOUBLE_EQ(one.latitudeDelta, 0.014);
  EXPECT_DOUBLE_EQ(one.longitudeDelta, 0.017);
  // With unit 1 the radius is large enough to escape the lower clamp: 10 × 0.014 × 1.05 = 0.147
  // degrees of latitude.
  const MKCoordinateRegion wide = regionAroundCoordinate({48, 11}, 10.0, 1);
  EXPECT_NEAR(wide.latitudeDelta, 10 * 0.014 * 1.05, 1e-12);

  // Pins at 10 and 20 degrees: a span of 10 × 1.05 around 15; a pin of no items has no
  // valid coordinate and does not count.
  const ODMapViewAnnotation empty({});
  EXPECT_FALSE(isLocation2DValid(empty.coordinate()));
  // Were the invalid coordinate counted, both centre and span would shift. Only 10 and 20 remain,
  // giving centre 15 and span 10.5.
  const auto fitted = regionFittingCoordinates({{10, 5}, {20, 5}, empty.coordinate()});
  ASSERT_TRUE(fitted);
  EXPECT_DOUBLE_EQ(fitted->center.latitude, 15);
  EXPECT_DOUBLE_EQ(fitted->latitudeDelta, 10.5);
  // With no valid coordinate left there is no region at all, so callers must test the result
  // before using it.
  EXPECT_FALSE(regionFittingCoordinates({empty.coordinate()}));
  // Spans are capped as well: 400 degrees of longitude come back as 360, one full turn.
  EXPECT_DOUBLE_EQ(adjustRegion({{0, 0}, 400, 400}).longitudeDelta, 360);

  // A holder south and east gives the signed pin.
  const CLLocationCoordinate2D pin = sydney()->coordinate();
  EXPECT_DOUBLE_EQ(pin.latitude, -33.9);
  EXPECT_DOUBLE_EQ(pin.longitude, 151.2);
}

TEST(MapRegions, AnnotationsAreEqualByItemsAndCoordinate) {
  const ODMapViewAnnotation a({{"file:///a", "a", {1, 2}}, {"file:///b", "b", {1, 2}}});
  // Items in reverse order and 5e-9 degrees off still count as the same pin, so equality depends
  // neither on order nor on exact doubles.
  const ODMapViewAnnotation same({{"file:///b", "b", {1 + 5e-9, 2}}, {"file:///a", "a", {1 + 5e-9, 2}}});
  // Moving a single item by 2e-8 degrees is already enough to make the pins differ; the tolerance
  // lies between this and the 5e-9 above.
  const ODMapViewAnnotation moved({{"file:///a", "a", {1 + 2e-8, 2}}, {"file:///b", "b", {1, 2}}});
  const ODMapViewAnnotation other({{"file:///a", "a", {1, 2}}, {"file:///c", "c", {1, 2}}});
  EXPECT_TRUE(a.isEqualToMapViewAnnotation(same));
  EXPECT_FALSE(a.isEqualToMapViewAnnotation(moved));
  EXPECT_FALSE(a.isEqualToMapViewAnnotation(other));
  // Two pins without items are equal even though neither has a valid coordinate.
  EXPECT_TRUE(ODMapViewAnnotation({}).isEqualToMapViewAnnotation(ODMapViewAnnotation({})));
  EXPECT_EQ(a.title(), "a, b");
  EXPECT_FALSE(ODMapKitFactory::canUseAppleMapKit());
  EXPECT_EQ(ODMapKitFactory::sharedFactory().classForInterface("ODMapViewController"), "ODGMMapViewControllerImp");
}

TEST(GPSCoordinatePreview, MarkerAndTextsFollowThePosition) {
  const CGRect map = CGRectMake(10, 20, 360, 180);
  struct Case {
    double latitude, longitude;
    std::int32_t d1, d2;
    double x, y;
  };
  // The rectangle is one point per degree with its origin at (10, 20), so x = 10 + longitude + 180
  // and y = 20 + latitude + 90 after signing. For 45 south, 90 east: x = 10 + 270 = 280, y = 20 +
  // 45 = 65.
  const Case cases[] = {
      {0, 0, 1, 1, 190, 110},      // the centre
      {90, 0, 1, 1, 190, 200},     // the top edge (y grows upward)
      {0, 180, 1, 2, 10, 110},     // the left edge
      {45, 90, 2, 1, 280, 65},     // south and east
  };
  for (const Case& c : cases) {
    const CGPoint p = GPSViewPoint({true, c.latitude, c.longitude, c.d1, c.d2}, map);
    EXPECT_DOUBLE_EQ(p.x, c.x) << c.latitude << " " << c.longitude;
    EXPECT_DOUBLE_EQ(p.y, c.y) << c.latitude << " " << c.longitude;
  }
  // Without a position the result is (-1, -1), whatever numbers the other fields hold.
  const CGPoint none = GPSViewPoint({false, 10, 10, 1, 1}, map);
  EXPECT_EQ(none.x, -1);
  EXPECT_EQ(none.y, -1);
  // 0.99999 degrees is 59.9994 minutes, and 0.9994 minutes is 59.964 seconds. The value must print
  // as 59' 59.96" and not round up to 49 degrees.
  const ODGPSPreviewPosition p{true, 48.99999, 2.5, 1, 2};
  EXPECT_EQ(stringForLatitude(p), "Latitude: 48\u00B0 59' 59.96\" N");
  EXPECT_EQ(stringForLongitude(p), "Longitude: 2\u00B0 30' 0.00\" W");
}

TEST(GPSCoordinatePreview, ToolTipsAndClicksNeedAPosition) {
  MapHost host;
  ODImageGPSCoordinatePreview preview;
  ASSERT_TRUE(worldMapImage()) << worldMapPath();
  // At 360 × 180 one pixel is one degree, so position (0, 0) falls on pixel (180, 90).
  preview.resize(360, 180);
  struct Delegate : ODImageGPSCoordinatePreviewDelegate {
    int clicks = 0;
    void showGPSPositionForView(ODImageGPSCoordinatePreview*) override { ++clicks; }
  } delegate;
  preview.setDelegate(&delegate);
  // A place name alone gives neither marker nor tooltip; both wait for a GPS coordinate.
  preview.setHasLocation(true);
  preview.setLocation("Berlin");
  EXPECT_FALSE(preview.markerInWidget());
  EXPECT_TRUE(preview.toolTipAt(QPointF(180, 90)).isEmpty());
  preview.setHasGPSCoordinate(true);
  preview.setGPSLatitude(0, 0, 1, 1);
  ASSERT_TRUE(preview.markerInWidget());
  EXPECT_EQ(*preview.markerInWidget(), QPointF(180, 90));
  // The tooltip answers near the marker, not just on it: 5 pixels off on both axes still hits,
  // while 20 pixels to the right misses.
  EXPECT_EQ(preview.toolTipAt(QPointF(185, 95)).toStdString(),
            "Latitude: 0\u00B0 0' 0.00\" N\nLongitude: 0\u00B0 0' 0.00\" E");
  EXPECT_TRUE(preview.toolTipAt(QPointF(200, 90)).isEmpty());
  // The click lands far from the marker and still reaches the delegate, so the marker is not the
  // only clickable spot.
  QTest::mouseClick(&preview, Qt::LeftButton, {}, QPoint(20, 20));
  EXPECT_EQ(delegate.clicks, 1);
  // While resizing the small copy is drawn; the cross keeps its place.
  preview.setInLiveResize(true);
  EXPECT_LE(CGImageGetWidth(preview.image()), 512u);
  EXPECT_EQ(*preview.markerInWidget(), QPointF(180, 90));
  preview.setInLiveResize(false);
  // Once resizing ends, the image is rebuilt at the widget's own width of 360.
  EXPECT_EQ(CGImageGetWidth(preview.image()), 360u);
}

TEST(MapViewController, PinsAreRedrawnOnlyWhenTheListChanges) {
  MapHost host;
  ODGMMapViewControllerImp controller;
  controller.resize(400, 300);
  EXPECT_TRUE(controller.isMapViewDidLoad());
  auto pin = std::make_shared<ODMapViewAnnotation>(std::vector<ODMapItem>{{"file:///a", "a", {10, 20}}});
  controller.setAnnotations({pin});
  // The count is taken as a baseline because only the change from here on matters, not how many
  // updates setup caused.
  const int afterFirst = controller.pinUpdates();
  // A new object with equal content: the lists are compared by what the pins hold, not by pointer,
  // so the map is left alone.
  controller.setAnnotations(
      {std::make_shared<ODMapViewAnnotation>(std::vector<ODMapItem>{{"file:///a", "a", {10, 20}}})});
  EXPECT_EQ(controller.pinUpdates(), afterFirst);
  controller.setAnnotations({});
  EXPECT_EQ(controller.pinUpdates(), afterFirst + 1);

  // Two pins fit the region; a click on a pin opens its position in the map service.
  UserDefaults::standardUserDefaults().setBool(true, "ODShowSelectedImagesOnMap");
  // Both pins share longitude 20, so latitude alone decides the checked values: centre (10 + 20) /
  // 2 = 15, span 10 × 1.05 = 10.5.
  auto second = std::make_shared<ODMapViewAnnotation>(std::vector<ODMapItem>{{"file:///b", "b", {20, 20}}});
  controller.setAnnotations({pin, second});
  EXPECT_DOUBLE_EQ(controller.mapView()->region().center.latitude, 15);
  EXPECT_DOUBLE_EQ(controller.mapView()->region().latitudeDelta, 10.5);
  // Rounding the tip to whole pixels is harmless, since a pin is hit within 8 points of its tip.
  const QPointF tip = controller.mapView()->pointForCoordinate(pin->coordinate());
  QTest::mouseClick(controller.mapView(), Qt::LeftButton, {}, tip.toPoint());
  ASSERT_EQ(host.urls.size(), 1u);
  EXPECT_EQ(host.urls[0], mapAddressForPosition(kMapGoogleMaps, "", 10, 20));

  // The user's location, once known, joins the pins when "ODMapShowLocation" is on.
  ODWorldMapView* map = controller.mapView();
  map->setShowsUserLocation(true);
  EXPECT_FALSE(map->userLocation());  // no location service has answered
  map->removeAllAnnotations();
  map->addAnnotations({pin});
  // The location is set directly, so the result does not hang on a location service. With the pin
  // at 10 and the user at 30, the centre becomes 20.
  map->setUserLocation(CLLocationCoordinate2D{30, 20});
  UserDefaults::standardUserDefaults().setBool(true, "ODMapShowLocation");
  map->chooseAppropriateLocalityToShow();
  EXPECT_DOUBLE_EQ(map->region().center.latitude, 20);
  UserDefaults::standardUserDefaults().setBool(false, "ODMapShowLocation");
  map->chooseAppropriateLocalityToShow();
  // With the switch off the known location is ignored again, and the lone pin gets the least span
  // instead of a fitted one.
  EXPECT_DOUBLE_EQ(map->region().center.latitude, 10);
  EXPECT_DOUBLE_EQ(map->region().latitudeDelta, 0.014);

  // Hiding the toolbar gives its place to the map.
  controller.show();
  const int mapHeight = controller.mapView()->height();
  controller.setIsToolBarHidden(true);
  // The layout moves the map only when events are handled; without this the old height would be
  // measured.
  QApplication::processEvents();
  EXPECT_GT(controller.mapView()->height(), mapHeight);
}

TEST(MapViewController, TheAddressFieldFindsPlacesOfTheTable) {
  MapHost host;
  ScratchFolder dir;
  // Both names begin with "Berl", so the table can tell a whole-name match from a prefix match.
  const std::string table = "Berlin\t52.52\t13.41\tP\tDE\nBerlingen\t47.6\t9.0\tP\tCH\n";
  const std::string path = dir.file("table.txt");
  test::writeFileBytes(path, {table.begin(), table.end()});
  // Entries already loaded by earlier code in the same process could answer the lookups below, so
  // the table is emptied before reading this one.
  resetGeotablesForTesting();
  ODGPSBridge::readGeotablesFromPath(path);
  struct Delegate : ODMapViewControllerDelegate {
    std::vector<CLLocationCoordinate2D> asked;
    bool mapViewAskToSetPinAtCoordinate(CLLocationCoordinate2D c) override {
      asked.push_back(c);
      return true;
    }
  } delegate;
  ODGMMapViewControllerImp controller;
  controller.setDelegate(&delegate);
  // Only "berlin" may reach the delegate: case is ignored, but a prefix, an empty text and an
  // unknown name ask for nothing.
  for (const char* text : {"berlin", "Berl", "", "Nowhere"}) {
    controller.addressField()->setText(QString::fromLatin1(text));
    controller.findLocation();
  }
  ASSERT_EQ(delegate.asked.size(), 1u);
  EXPECT_NEAR(delegate.asked[0].latitude, 52.52, 1e-5);
  EXPECT_NEAR(delegate.asked[0].longitude, 13.41, 1e-5);
  resetGeotablesForTesting();
}

TEST(GPSOrMapView, SwitchingMapsOffShowsThePreviewAtTheSamePosition) {
  MapHost host;
  UserDefaults::standardUserDefaults().setBool(true, "ODMapKitEnabled");
  ODGPSOrMapViewController view;
  view.resize(400, 200);
  view.setLocationHolder(sydney());
  ASSERT_TRUE(view.mapViewController());
  const auto pins = view.mapViewController()->annotations();
  ASSERT_EQ(pins.size(), 1u);
  EXPECT_DOUBLE_EQ(pins[0]->coordinate().latitude, -33.9);
  EXPECT_EQ(pins[0]->title(), "harbour.jpg");
  // Writing the default is the whole trigger: no method of the view is called and no events are
  // processed, yet the map controller is already gone on the next line.
  UserDefaults::standardUserDefaults().setBool(false, "ODMapKitEnabled");
  EXPECT_FALSE(view.mapViewController());
  EXPECT_TRUE(view.GPSPreviewView()->hasGPSCoordinate());
  // The preview takes the magnitude and the hemisphere code as the holder has them, unlike the
  // pin, which carries -33.9.
  EXPECT_DOUBLE_EQ(view.GPSPreviewView()->position().latitude, 33.9);
  EXPECT_EQ(view.GPSPreviewView()->position().direction1, 2);
  view.showGPSPositionForView(view.GPSPreviewView());
  ASSERT_EQ(host.urls.size(), 1u);
  // The address for the service needs the signed value, so the southern hemisphere must show up as
  // a minus.
  EXPECT_NE(host.urls[0].find("-33.9"), std::string::npos);
}

// The preview in a real window: the map is the Blue Marble as Pillow scales it, the red
// cross at the marker; with maps on, the one pin in the middle of the map.
TEST(GPSOrMapView, TheWindowDrawsTheWorldMapAndTheMarker) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  MapHost host;
  ScratchFolder dir;
  UserDefaults::standardUserDefaults().setBool(false, "ODMapKitEnabled");
  ODGPSOrMapViewController view;
  view.resize(400, 200);
  view.setLocationHolder(sydney());
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  const QImage shot = view.grab().toImage().convertToFormat(QImage::Format_RGB888);
  // Guards the pixel arithmetic below: on a scaled display the grab would be larger than the
  // widget and the marker would be looked up in the wrong place.
  ASSERT_EQ(shot.width(), 400);
  ASSERT_TRUE(shot.save(QString::fromStdString(dir.file("shot.png"))));
  // The map rectangle: 2:1 fitted into 400 × 200 is the whole view.
  const CGPoint marker = GPSViewPoint({true, 33.9, 151.2, 2, 1}, CGRectMake(0, 0, 400, 200));
  // The marker point counts y upward, image rows count downward. Latitude -33.9 gives y = 56.1 /
  // 180 × 200 ≈ 62.3, hence row 200 - 62 = 138.
  const int mx = int(marker.x), my = 200 - int(marker.y);
  const QColor centre = shot.pixelColor(mx, my);
  EXPECT_GT(centre.red(), 200);
  EXPECT_LT(centre.green(), 60);
  // The same red 4 pixels to the right and 4 above shows that the cross has arms, not just a
  // centre dot.
  EXPECT_EQ(shot.pixelColor(mx + 4, my), centre);
  EXPECT_EQ(shot.pixelColor(mx, my - 4), centre);
  // Averages the absolute difference per colour channel against the scaled source picture. The
  // outer pixel border and a 13 × 13 square around the marker are left out, as the cross is not
  // part of the source.
  ASSERT_TRUE(test::runPython(dir.path(),
                              "import sys\nfrom PIL import Image\n"
                              "ref = Image.open(sys.argv[1]).convert('RGB').resize((400, 200), Image.BOX)\n"
                              "got = Image.open(sys.argv[2] + '/shot.png').convert('RGB')\n"
                              "mx, my = int(sys.argv[3]), int(sys.argv[4])\n"
                              "tot = n = 0\n"
                              "for y in range(1, 199):\n"
                              "  for x in range(1, 399):\n"
                              "    if abs(x - mx) <= 6 and abs(y - my) <= 6: continue\n"
                              "    a = ref.getpixel((x, y)); b = got.getpixel((x, y))\n"
                              "    tot += sum(abs(p - q) for p, q in zip(a, b)); n += 3\n"
                              "open(sys.argv[2] + '/mean.txt', 'w').write(str(tot / n))\n",
                              "/usr/share/xplanet/images/earth.jpg '" + dir.path() + "' " + std::to_string(mx) +
                                  " " + std::to_string(my)))
      << readText(dir.file("python.log"));
  // The mean is on the 0 to 255 scale, so small scaling differences pass while a shifted or
  // mirrored map should not.
  EXPECT_LT(std::stod(readText(dir.file("mean.txt"))), 2.0);

  // Switches the other way on a view that is already open; events are then processed so the new
  // map has its final size before points are computed.
  UserDefaults::standardUserDefaults().setBool(true, "ODMapKitEnabled");
  ASSERT_TRUE(view.mapViewController());
  QApplication::processEvents();
  ODWorldMapView* map = view.mapViewController()->mapView();
  const QPointF pin = map->pointForCoordinate(sydney()->coordinate());
  EXPECT_NEAR(pin.x(), map->width() / 2.0, 1);
  EXPECT_NEAR(pin.y(), map->height() / 2.0, 1);
}

// The holder of an open image: the EXIF position as magnitudes and hemispheres, the
// extended values, the IPTC place as its address and the file name as title.
class ImageLocation : public testsupport::DataBridgeCommands {};

TEST_F(ImageLocation, TheHolderReadsTheImagesPosition) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "libimage-exiftool-perl");
  const std::string path = folder.at("where.jpg");
  ASSERT_TRUE(test::runCommand("convert -size 8x8 xc:gray '" + path + "'"));
  // The magnitudes are written unsigned with S and E as separate references, which the holder must
  // turn into codes 2 and 1.
  ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -GPSLatitude=33.9 -GPSLatitudeRef=S "
                               "-GPSLongitude=151.2 -GPSLongitudeRef=E -GPSImgDirection=45 -GPSImgDirectionRef=T "
                               "-IPTC:City=Sydney -IPTC:Country-PrimaryLocationName=Australia '" + path + "'"));
  auto image = open("where.jpg");
  ASSERT_TRUE(image);
  const std::shared_ptr<ODLocationHolder> holder = getLocationHolder(*image);
  ASSERT_TRUE(holder->hasGPSCoordinate);
  EXPECT_NEAR(holder->latitude, 33.9, 1e-6);
  EXPECT_EQ(holder->dir1, 2);
  EXPECT_EQ(holder->dir2, 1);
  EXPECT_NEAR(holder->coordinate().latitude, -33.9, 1e-6);
  EXPECT_EQ(holder->address, image->getLocationData());
  EXPECT_NE(holder->address.find("Sydney"), std::string::npos);
  EXPECT_EQ(holder->title(), "where.jpg");
  // An image without a position still yields a holder; only its flag is false, so callers check
  // the flag and not the pointer.
  EXPECT_FALSE(getLocationHolder(*picture())->hasGPSCoordinate);
}

}  // namespace
}  // namespace od
