/*
 * Turns positions in degrees into what the map views need: comparisons of coordinates, regions
 * that frame pins, one image's location, and the marker and texts of the world-map preview.
 * Regions for pins end in adjustRegion, which gives even a single point a visible area.
 * getLocationHolder splits the signed EXIF position into magnitudes and direction codes, and
 * ODLocationHolder::coordinate puts the signs back for maps and pins. The preview functions take
 * the same magnitudes and codes directly.
 */
#include "Metadata/Maps/ODMapModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "Backend/Formats/Metadata/EXIFText.h"
#include "Backend/Utils/ODStringExtension.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Metadata/GPS/GPSPositions.h"
#include "Metadata/GPS/MapServices.h"
#include "Metadata/GPS/PlaceTables.h"

namespace od {

// NaN fails these comparisons and so counts as invalid.
bool isLocation2DValid(CLLocationCoordinate2D c) {
  return c.latitude >= -90 && c.latitude <= 90 && c.longitude >= -180 && c.longitude <= 180;
}

bool isLocation2DEqual(CLLocationCoordinate2D a, CLLocationCoordinate2D b, double precision) {
  const bool va = isLocation2DValid(a), vb = isLocation2DValid(b);
  if (!va && !vb) return true;
  // A valid and an invalid coordinate are still compared by their differences. Longitudes are not
  // wrapped: 180 and -180 lie 360 apart and count as different.
  return std::fabs(a.latitude - b.latitude) <= precision && std::fabs(a.longitude - b.longitude) <= precision;
}

MKCoordinateRegion adjustRegion(MKCoordinateRegion region) {
  // A latitude span of 0, as one pin gives, becomes 0.014; 10 becomes 10.5; 175 would become
  // 183.75 and stops at 180.
  region.latitudeDelta = std::clamp(region.latitudeDelta * 1.05, 0.014, 180.0);
  region.longitudeDelta = std::clamp(region.longitudeDelta * 1.05, 0.017, 360.0);
  return region;
}

MKCoordinateRegion earthRegion() { return {{0, 0}, 180, 360}; }

std::optional<MKCoordinateRegion> regionFittingCoordinates(const std::vector<CLLocationCoordinate2D>& coordinates) {
  bool any = false;
  double minLat = 0, maxLat = 0, minLon = 0, maxLon = 0;
  for (const CLLocationCoordinate2D& c : coordinates) {
    if (!isLocation2DValid(c)) continue;
    // The first valid coordinate sets all four limits; starting from the zeros would stretch the
    // region to 0, 0.
    if (!any) {
      minLat = maxLat = c.latitude;
      minLon = maxLon = c.longitude;
      any = true;
    }
    minLat = std::min(minLat, c.latitude);
    maxLat = std::max(maxLat, c.latitude);
    minLon = std::min(minLon, c.longitude);
    maxLon = std::max(maxLon, c.longitude);
  }
  if (!any) return std::nullopt;
  // Pins at 10, 20 and 20, 40 give the centre 15, 30 and, after the factor, spans of 10.5 and 21.
  return adjustRegion({{(minLat + maxLat) / 2, (minLon + maxLon) / 2}, maxLat - minLat, maxLon - minLon});
}

MKCoordinateRegion regionAroundCoordinate(CLLocationCoordinate2D center, double radius, std::int64_t unit) {
  if (unit == 0) radius /= 1.6;
  return adjustRegion({center, radius * 0.014, radius * 0.017});
}

bool ODMKPointAnnotation::isEqualToAnnotation(const ODMKAnnotation& other) const {
  if (this == &other) return true;
  const auto* point = dynamic_cast<const ODMKPointAnnotation*>(&other);
  return point && point->title_ == title_ && isLocation2DEqual(point->coordinate_, coordinate_, 1e-8);
}

ODMapViewAnnotation::ODMapViewAnnotation(std::vector<ODMapItem> items) : items_(std::move(items)) {
  // Reads the member, not the parameter, which has already been moved from.
  coordinate_ = items_.empty() ? CLLocationCoordinate2D{1000, 1000} : items_.front().coordinate;
}

std::string ODMapViewAnnotation::title() const {
  // The optional tells "not built yet" from a title that is built but empty, so items without
  // titles are joined just once.
  if (!title_) {
    std::string joined;
    for (const ODMapItem& item : items_) {
      if (!joined.empty()) joined += ", ";
      joined += item.title;
    }
    title_ = std::move(joined);
  }
  return *title_;
}

bool ODMapViewAnnotation::isEqualToMapViewAnnotation(const ODMapViewAnnotation& other) const {
  if (this == &other) return true;
  // Sets drop repeated URLs, so the item counts are compared as well: two items with URL a do not
  // equal one.
  if (items_.size() != other.items_.size() || !isLocation2DEqual(coordinate_, other.coordinate_, 1e-8)) return false;
  std::set<std::string> mine, theirs;
  for (const ODMapItem& item : items_) mine.insert(item.url);
  for (const ODMapItem& item : other.items_) theirs.insert(item.url);
  return mine == theirs;
}

bool ODMapViewAnnotation::isEqualToAnnotation(const ODMKAnnotation& other) const {
  const auto* annotation = dynamic_cast<const ODMapViewAnnotation*>(&other);
  return annotation && isEqualToMapViewAnnotation(*annotation);
}

CLLocationCoordinate2D ODLocationHolder::coordinate() const {
  return {dir1 == 2 ? -latitude : latitude, dir2 == 2 ? -longitude : longitude};
}

void ODLocationHolder::showInGoogleMaps() const {
  const CLLocationCoordinate2D c = coordinate();
  openMapAtPosition(kMapGoogleMaps, std::string(), c.latitude, c.longitude, distance, tilt, azimuth, 1);
}

std::shared_ptr<ODLocationHolder> getLocationHolder(ODImageDocumentDataBridge& data) {
  auto holder = std::make_shared<ODLocationHolder>();
  const EXIFStructRec* record = data.exifDataPtr();
  double latitude = 0, longitude = 0, altitude = 0, distance = 0, bearing = 0, direction = 0, pitch = 0, roll = 0;
  bool altitudeValid = false, extended = false;
  holder->hasGPSCoordinate = readEXIFGPSDetails(record, &latitude, &longitude, &altitudeValid, &altitude, &extended,
                                                &distance, &bearing, &direction, &pitch, &roll);
  if (holder->hasGPSCoordinate) {
    // A latitude of -33.5 is kept as 33.5 with dir1 2. Zero counts as north or east.
    holder->latitude = std::fabs(latitude);
    holder->longitude = std::fabs(longitude);
    holder->dir1 = latitude < 0 ? 2 : 1;
    holder->dir2 = longitude < 0 ? 2 : 1;
    if (altitudeValid) holder->altitude = altitude;
    if (extended) {
      holder->distance = distance;
      holder->tilt = pitch;
      holder->azimuth = direction;
    }
    if (data.isLocationDataAvailable()) holder->address = data.getLocationData();
  }
  // Set with or without a position: the holder is never null, and hasGPSCoordinate tells whether
  // its position counts.
  holder->titleText = data.imageFileName();
  return holder;
}

ODMapKitFactory& ODMapKitFactory::sharedFactory() {
  static ODMapKitFactory factory;
  return factory;
}

// The key decides which names classForInterface hands out; with canUseAppleMapKit false it is
// "ODWorldMap".
std::string ODMapKitFactory::frameworkKey() const { return canUseAppleMapKit() ? "appleMapKit" : "ODWorldMap"; }

std::string ODMapKitFactory::classForInterface(const std::string& interfaceName) const {
  if (frameworkKey() == "appleMapKit")
    return interfaceName == "ODMKAnnotation" || interfaceName == "ODMKPointAnnotation" ? "MKPointAnnotation" : "";
  if (interfaceName == "ODMapViewController") return "ODGMMapViewControllerImp";
  if (interfaceName == "ODMKAnnotation" || interfaceName == "ODMKPointAnnotation") return "ODMKPointAnnotation";
  return {};
}

std::optional<CLLocationCoordinate2D> geocodeAddress(const std::string& address) {
  const std::optional<GeoPlaceRec> place = findGeoPlaceNamed(address);
  if (!place) return std::nullopt;
  return CLLocationCoordinate2D{double(place->latitude), double(place->longitude)};
}

CGPoint GPSViewPoint(const ODGPSPreviewPosition& p, CGRect r) {
  if (!p.hasGPSCoordinate) return CGPointMake(-1, -1);
  const double latitude = p.direction1 == 1 ? p.latitude : -p.latitude;
  const double longitude = p.direction2 == 1 ? p.longitude : -p.longitude;
  const double w = r.size.width, h = r.size.height;
  // Only the offset from the centre is rounded. In a 360 × 180 rectangle at 0, 0, longitude 90
  // east and latitude 45 north give x = 180 + 90 = 270 and y = 90 + 45 = 135.
  return CGPointMake(r.origin.x + w / 2 + std::round(longitude / 180 * w / 2),
                     r.origin.y + h / 2 + std::round(latitude / 90 * h / 2));
}

void splitDegrees(double value, double* degrees, double* minutes, double* seconds) {
  // The sign is dropped here; the caller shows it as a hemisphere letter. Rounding comes before
  // the split, so 48.999999 reads 49° 0' 0.00" and not 48° 59' 60.00".
  const DMSHundredths dms = degreesToDMSHundredths(std::fabs(value));
  *degrees = double(dms.degrees);
  *minutes = double(dms.minutes);
  *seconds = dms.seconds();
}

namespace {

std::string positionString(const char* label, double value, const char* hemisphere) {
  double d = 0, m = 0, s = 0;
  splitDegrees(value, &d, &m, &s);
  // The numbers go through a fixed format: a translated text is never a format.
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%.0f%s %.0f' %.2f\" ", d, degreeSign().c_str(), m, s);
  return getLocalizedString(label) + " " + buffer + getLocalizedString(hemisphere);
}

}  // namespace

std::string stringForLatitude(const ODGPSPreviewPosition& p) {
  // The letter follows the direction code alone, not the sign of the stored number.
  return positionString("Latitude:", p.latitude, p.direction1 == 1 ? "N" : "S");
}

std::string stringForLongitude(const ODGPSPreviewPosition& p) {
  return positionString("Longitude:", p.longitude, p.direction2 == 1 ? "E" : "W");
}

}  // namespace od
