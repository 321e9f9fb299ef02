// The rules of the map views without a toolkit: coordinates and regions, the pins of
// browser items and of one image, fitting a region to pins, the factory's table of
// implementations, the geocoder over the loaded place table, and the marker position
// and texts of the world-map preview.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODImageDocumentDataBridge;

/// A position in degrees: latitude north positive, longitude east positive.
struct CLLocationCoordinate2D {
  double latitude = 0;
  double longitude = 0;
  friend bool operator==(const CLLocationCoordinate2D&, const CLLocationCoordinate2D&) = default;
};
/// Latitude from -90 to 90 and longitude from -180 to 180, both inclusive.
bool isLocation2DValid(CLLocationCoordinate2D c);
/// Two invalid coordinates are equal; otherwise both differences at most precision.
bool isLocation2DEqual(CLLocationCoordinate2D a, CLLocationCoordinate2D b, double precision);

/// A centre with latitude and longitude spans, in degrees.
struct MKCoordinateRegion {
  CLLocationCoordinate2D center;
  double latitudeDelta = 0;
  double longitudeDelta = 0;
};
/// The same centre; each span times 1.05, then the latitude span clamped to 0.014…180
/// and the longitude span to 0.017…360.
MKCoordinateRegion adjustRegion(MKCoordinateRegion region);
/// The whole earth: centre 0, 0, spans 180 and 360.
MKCoordinateRegion earthRegion();
/// The region that shows the valid coordinates (adjusted); none when there is none.
std::optional<MKCoordinateRegion> regionFittingCoordinates(const std::vector<CLLocationCoordinate2D>& coordinates);
/// The region of one pin: "ODMapKitRadius" (divided by 1.6 for "ODMapKitUnit" 0) times
/// 0.014 and 0.017, adjusted.
MKCoordinateRegion regionAroundCoordinate(CLLocationCoordinate2D center, double radius, std::int64_t unit);

/// What a map shows a pin for.
class ODMKAnnotation {
 public:
  virtual ~ODMKAnnotation() = default;
  virtual CLLocationCoordinate2D coordinate() const = 0;
  virtual std::string title() const { return {}; }
  virtual std::string subtitle() const { return {}; }
  /// Whether this pin stands for the same as another (the list comparison of the map
  /// view controller).
  virtual bool isEqualToAnnotation(const ODMKAnnotation& other) const { return this == &other; }
};
using ODMKAnnotationRef = std::shared_ptr<ODMKAnnotation>;

/// The kit's point annotation: a settable coordinate and title.
class ODMKPointAnnotation : public ODMKAnnotation {
 public:
  CLLocationCoordinate2D coordinate() const override { return coordinate_; }
  void setCoordinate(CLLocationCoordinate2D c) { coordinate_ = c; }
  std::string title() const override { return title_; }
  void setTitle(std::string t) { title_ = std::move(t); }
  bool isEqualToAnnotation(const ODMKAnnotation& other) const override;

 private:
  CLLocationCoordinate2D coordinate_;
  std::string title_;
};

/// One browser item as a pin needs it.
struct ODMapItem {
  std::string url;
  std::string title;
  CLLocationCoordinate2D coordinate;
};

/// The pin of all browser items at one coordinate.
class ODMapViewAnnotation : public ODMKAnnotation {
 public:
  /// The first item's coordinate, or 1000, 1000 (invalid) for no items.
  explicit ODMapViewAnnotation(std::vector<ODMapItem> items);
  const std::vector<ODMapItem>& items() const { return items_; }
  CLLocationCoordinate2D coordinate() const override { return coordinate_; }
  /// The pin can be dragged.
  void setCoordinate(CLLocationCoordinate2D c) { coordinate_ = c; }
  /// The items' titles joined by ", ", made on first use and kept.
  std::string title() const override;
  /// The same object; or as many items, coordinates equal within 1e-8 and the same set
  /// of item URLs.
  bool isEqualToMapViewAnnotation(const ODMapViewAnnotation& other) const;
  bool isEqualToAnnotation(const ODMKAnnotation& other) const override;

 private:
  std::vector<ODMapItem> items_;
  CLLocationCoordinate2D coordinate_;
  mutable std::optional<std::string> title_;
};

/// The location of one image.
class ODLocationHolder : public ODMKAnnotation {
 public:
  bool hasGPSCoordinate = false;
  /// Magnitudes in degrees.
  double latitude = 0, longitude = 0;
  /// 1 north, 2 south; 1 east, 2 west.
  std::int32_t dir1 = 1, dir2 = 1;
  double tilt = 0, distance = 0, azimuth = 0, altitude = 0;
  std::string address, titleText, subTitle;

  /// The signed pair: latitude negated for dir1 2, longitude for dir2 2.
  CLLocationCoordinate2D coordinate() const override;
  std::string title() const override { return titleText; }
  std::string subtitle() const override { return subTitle; }
  /// The signed position in Google Maps (distance, tilt, azimuth, speed 1).
  void showInGoogleMaps() const;
};
/// A new holder of the image's EXIF position, its location text and file name.
std::shared_ptr<ODLocationHolder> getLocationHolder(ODImageDocumentDataBridge& data);

/// The factory's choice of implementations.
class ODMapKitFactory {
 public:
  static ODMapKitFactory& sharedFactory();
  /// The system's own map kit is never used here.
  static bool canUseAppleMapKit() { return false; }
  /// "appleMapKit" or the outside kit's key ("ODWorldMap").
  std::string frameworkKey() const;
  /// Interface name → implementation class name for the current key; empty for none.
  std::string classForInterface(const std::string& interfaceName) const;
  /// A new point annotation of the kit.
  std::shared_ptr<ODMKPointAnnotation> pointAnnotation() const { return std::make_shared<ODMKPointAnnotation>(); }
};

/// The geocoder: looks a place name up in the loaded place table (whole name, any
/// case); the first such place in table order.
std::optional<CLLocationCoordinate2D> geocodeAddress(const std::string& address);

// ---- The world-map preview ----------------------------------------------------------

struct ODGPSPreviewPosition {
  bool hasGPSCoordinate = false;
  double latitude = 0, longitude = 0;
  std::int32_t direction1 = 1, direction2 = 1;
};
/// The marker in a map rectangle (y up): x + w/2 + round(lon/180·w/2), y + h/2 +
/// round(lat/90·h/2) of the signed position; (-1, -1) without a position.
CGPoint GPSViewPoint(const ODGPSPreviewPosition& p, CGRect mapRect);
/// Whole degrees, whole minutes and seconds of a magnitude, rounded to the hundredth of
/// a second the texts show (59.999" carries into the next minute).
void splitDegrees(double value, double* degrees, double* minutes, double* seconds);
/// "Latitude: 48° 59' 59.96\" N" and "Longitude: …" with the hemisphere letters.
std::string stringForLatitude(const ODGPSPreviewPosition& p);
std::string stringForLongitude(const ODGPSPreviewPosition& p);

}  // namespace od
