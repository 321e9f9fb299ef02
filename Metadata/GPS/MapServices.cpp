/*
 * Turns the position in an EXIF record into a web address and gives it to the host to open. The
 * file functions read a record, show it and free it again; the document functions use a record the
 * caller owns. Both end in showGPSPositionInMap, which works out the view and lets
 * openMapAtPosition choose the service by kind. Apple Maps has no kind and therefore runs through
 * its own pair of functions. Google Earth gets no address: its script goes to the log and the user
 * is told.
 */
#include "Metadata/GPS/MapServices.h"

#include <charconv>
#include <cstdio>

#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/Metadata/EXIFXMPMapping.h"
#include "Backend/Formats/Metadata/XMPLayer.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Metadata/GPS/GPSPositions.h"

namespace od {
namespace {

constexpr SInt32 kGoogleEarthFailedMessage = 281;

/// Six decimals with a point, whatever the locale.
std::string sixDecimals(double value) {
  // Fixed notation can need 309 digits before the point, so with sign, point and six decimals 317
  // characters suffice for any finite double. For example, -33.5 becomes "-33.500000".
  char text[400];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
  return std::string(text, ec == std::errc() ? end : text);
}

void reportGoogleEarthFailure(ODBContextManager* context) {
  // Callers without a context of their own may pass null; the shared one then supplies the
  // message.
  if (!context) context = ODBContextManager::sharedInstance();
  reportNumberedMessage(*context, kGoogleEarthFailedMessage, {}, {}, 0);
}

/// The EXIF of a file; for the web maps, a file without a position in its EXIF takes
/// the one of its XMP.
EXIFStructRec* readFileEXIFForMaps(const FSRef* file, bool useXMP) {
  // The result of the read is not checked: the steps below work with whatever record there is,
  // which may still be null.
  EXIFStructRec* record = nullptr;
  readEXIFFromFile(file, &record);
  // The XMP toolkit is started at the core start; a later call does nothing.
  if (useXMP && !hasEXIFGPSPosition(record) && xmpInitialize()) {
    // The XMP values go into the same record, so callers handle one record whichever source held
    // the position. A position in the EXIF keeps this branch from running, so XMP never replaces
    // it.
    if (XMPMetaObject* xmp = makeXMPObjectFromFile(file)) {
      fillEXIFRecordFromXMP(xmp, &record);
      releaseXMPObject(&xmp);
    }
  }
  // Ownership passes to the caller, who must release the record with freeEXIFStruct.
  return record;
}

// Without a context or a defaults store the speed is 1.0; otherwise the stored number is used as
// it is.
double fileSpeed(ODBContextManager* context) {
  ODUserDefaultsStore* defaults = context ? context->stdUserDefaults() : nullptr;
  return defaults ? defaults->doubleForKey("ODBrowserGoogleEarthSpeed") : 1.0;
}

// The record has to live until the map call returns and is freed only then. The kind also decides
// whether XMP may be consulted: every kind but Google Earth allows it.
void showFile(ODBContextManager* context, const FSRef* file, SInt32 kind) {
  EXIFStructRec* record = readFileEXIFForMaps(file, kind != kMapGoogleEarth);
  showGPSPositionInMap(context, record, kind, "", fileSpeed(context));
  freeEXIFStruct(&record);
}

ODBContextManager* shared() { return ODBContextManager::sharedInstance(); }

}  // namespace

void getGPSViewInfoOrLastUsed(ODBContextManager* context, const EXIFStructRec* record, double* latitude,
                              double* longitude, double* distance, double* tilt, double* azimuth) {
  GPSDetails d;
  // False means that d holds the last used position. Latitude and longitude are taken from d
  // either way, but distance, tilt and azimuth only from the image's own record, so a remembered
  // view is never passed off as this image's.
  const bool own = getGPSDetailsOrLastUsed(context, record, &d);
  *latitude = d.latitude;
  *longitude = d.longitude;
  *distance = own ? (d.googleExtensionsValid ? d.distance : 5) : 0;
  *tilt = own && d.googleExtensionsValid ? d.pitch : 0;
  *azimuth = own && d.googleExtensionsValid ? d.direction : 0;
}

// For Google Maps, an empty label and the position 48.1, 11.5, the address ends in
// "/?q=48.100000,11.500000+(Image)".
std::string mapAddressForPosition(SInt32 kind, const std::string& label, double latitude, double longitude) {
  const std::string lat = sixDecimals(latitude), lon = sixDecimals(longitude);
  switch (kind) {
    case kMapGoogleMaps:
      return std::string(kGoogleMapsEndpoint) + "/?q=" + lat + "," + lon + "+(" + (label.empty() ? "Image" : label) +
             ")";
    case kMapOpenStreetMap:
      return std::string(kOpenStreetMapEndpoint) + "/?zoom=16&mlat=" + lat + "&mlon=" + lon;
    case kMapOpenStreetBrowser:
      return std::string(kOpenStreetBrowserEndpoint) + "/?zoom=16&mlat=" + lat + "&mlon=" + lon;
    // Google Earth and unassigned numbers such as 2 land here; openMapAtPosition takes the empty
    // text as nothing to open.
    default:
      return {};
  }
}

std::string appleMapsAddressForPosition(double latitude, double longitude) {
  return std::string(kAppleMapsEndpoint) + "/?q=" + sixDecimals(latitude) + "," + sixDecimals(longitude);
}

// Commas separate the fields of the script's record, so a number written with a decimal comma
// would break it; sixDecimals rules that out.
std::string googleEarthScript(double latitude, double longitude, double distance, double tilt, double azimuth,
                              double speed) {
  return "tell application \"Google Earth\"\nSetViewInfo { latitude:" + sixDecimals(latitude) +
         ", longitude:" + sixDecimals(longitude) + ", distance:" + sixDecimals(distance) + ", tilt:" +
         sixDecimals(tilt) + ", azimuth:" + sixDecimals(azimuth) + "} speed " + sixDecimals(speed) + "\nend tell\n";
}

void openMapAtPosition(SInt32 kind, const std::string& label, double latitude, double longitude, double distance,
                       double tilt, double azimuth, double speed) {
  // This has to come before the address lookup, which answers an empty text for Google Earth: the
  // request would then end without any message.
  if (kind == kMapGoogleEarth) {
    hostServices().log("Google Earth cannot be called here; its script would be: " +
                       googleEarthScript(latitude, longitude, distance, tilt, azimuth, speed));
    // This function receives no context, so null selects the shared one.
    reportGoogleEarthFailure(nullptr);
    return;
  }
  const std::string address = mapAddressForPosition(kind, label, latitude, longitude);
  if (!address.empty()) hostServices().openURL(address);
}

void showGPSPositionInMap(ODBContextManager* context, const EXIFStructRec* record, SInt32 kind,
                          const std::string& label, double speed) {
  double latitude = 0, longitude = 0, distance = 0, tilt = 0, azimuth = 0;
  getGPSViewInfoOrLastUsed(context, record, &latitude, &longitude, &distance, &tilt, &azimuth);
  openMapAtPosition(kind, label, latitude, longitude, distance, tilt, azimuth, speed);
}

// The view call fills five values, but the address uses only the position; the other three are
// dropped.
void showGPSPositionInAppleMaps(ODBContextManager* context, const EXIFStructRec* record) {
  double latitude = 0, longitude = 0, distance = 0, tilt = 0, azimuth = 0;
  getGPSViewInfoOrLastUsed(context, record, &latitude, &longitude, &distance, &tilt, &azimuth);
  hostServices().openURL(appleMapsAddressForPosition(latitude, longitude));
}

// The document functions bring in the shared context, which supplies the last used position when
// the record has none.
void showDocumentGPSInGoogleEarth(const EXIFStructRec* record, double speed) {
  showGPSPositionInMap(shared(), record, kMapGoogleEarth, "", speed);
}
void showDocumentGPSInGoogleMaps(const EXIFStructRec* record, double speed) {
  showGPSPositionInMap(shared(), record, kMapGoogleMaps, "", speed);
}
void showDocumentGPSInOpenStreetMap(const EXIFStructRec* record, double speed) {
  showGPSPositionInMap(shared(), record, kMapOpenStreetMap, "", speed);
}
void showDocumentGPSInOpenStreetBrowser(const EXIFStructRec* record, double speed) {
  showGPSPositionInMap(shared(), record, kMapOpenStreetBrowser, "", speed);
}
void showDocumentGPSInAppleMaps(const EXIFStructRec* record) { showGPSPositionInAppleMaps(shared(), record); }

void showFileGPSInGoogleEarth(ODBContextManager* context, const FSRef* file) {
  showFile(context, file, kMapGoogleEarth);
}
void showFileGPSInGoogleMaps(ODBContextManager* context, const FSRef* file) {
  showFile(context, file, kMapGoogleMaps);
}
void showFileGPSInOpenStreetMap(ODBContextManager* context, const FSRef* file) {
  showFile(context, file, kMapOpenStreetMap);
}
void showFileGPSInOpenStreetBrowser(ODBContextManager* context, const FSRef* file) {
  showFile(context, file, kMapOpenStreetBrowser);
}
// Repeats the steps of showFile, which needs a map kind. XMP is allowed, as for the other web
// maps.
void showFileGPSInAppleMaps(ODBContextManager* context, const FSRef* file) {
  EXIFStructRec* record = readFileEXIFForMaps(file, true);
  showGPSPositionInAppleMaps(context, record);
  freeEXIFStruct(&record);
}

// The parameters are unnamed because none is written: the caller's variables keep their values.
OSErr getGoogleEarthView(double*, double*, double*, double*, double*) { return kGoogleEarthNotAvailable; }

// The error is returned whether or not it was shown, so a caller that suppresses the alert can
// still react to it.
OSErr getGoogleEarthViewWithAlert(ODBContextManager* context, double* latitude, double* longitude,
                                  double* distance, double* tilt, double* azimuth, bool showAlertOnError) {
  const OSErr result = getGoogleEarthView(latitude, longitude, distance, tilt, azimuth);
  if (result != noErr && showAlertOnError) reportGoogleEarthFailure(context);
  return result;
}

}  // namespace od
