// Showing an image's GPS position (or the last used one) in a map service: Google
// Maps, OpenStreetMap, OpenStreetBrowser or Apple Maps in the web browser, opened
// through the host's open-URL service (written to the log when running headless).
//
// Google Earth is a desktop program driven by a scripting bridge this system does not
// have: reading its view answers "not available", and showing a position in it reports
// that Google Earth could not be called.
#pragma once

#include <string>

#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;

/// Map kinds of openMapAtPosition.
enum : SInt32 {
  kMapGoogleEarth = 0,
  kMapGoogleMaps = 1,
  kMapOpenStreetMap = 3,
  kMapOpenStreetBrowser = 4,
};

/// The endpoints of the web map services (scheme and host).
inline constexpr const char* kGoogleMapsEndpoint = "https://maps.google.com";
inline constexpr const char* kOpenStreetMapEndpoint = "https://www.openstreetmap.org";
inline constexpr const char* kOpenStreetBrowserEndpoint = "https://www.openstreetbrowser.org";
inline constexpr const char* kAppleMapsEndpoint = "https://maps.apple.com";

/// Google Earth's answer when it cannot be reached (no process to send the request to).
inline constexpr OSErr kGoogleEarthNotAvailable = -600;

/// The view of an image: its position, distance, tilt (pitch) and azimuth (direction);
/// the last used position with 0, 0, 0 when it has none (distance 5 for a position
/// without extended values).
void getGPSViewInfoOrLastUsed(ODBContextManager* context, const EXIFStructRec* record, double* latitude,
                              double* longitude, double* distance, double* tilt, double* azimuth);

/// The address a map kind opens for a position (empty for a kind without one). A
/// non-empty label replaces "Image" in the Google Maps query.
std::string mapAddressForPosition(SInt32 kind, const std::string& label, double latitude, double longitude);
std::string appleMapsAddressForPosition(double latitude, double longitude);
/// The Google Earth script that would show the view.
std::string googleEarthScript(double latitude, double longitude, double distance, double tilt, double azimuth,
                              double speed);

/// Opens the service of the kind at the position; any other kind does nothing.
void openMapAtPosition(SInt32 kind, const std::string& label, double latitude, double longitude, double distance,
                       double tilt, double azimuth, double speed);
void showGPSPositionInMap(ODBContextManager* context, const EXIFStructRec* record, SInt32 kind,
                          const std::string& label, double speed);
void showGPSPositionInAppleMaps(ODBContextManager* context, const EXIFStructRec* record);

/// The open image's record (may be null) in a service.
void showDocumentGPSInGoogleEarth(const EXIFStructRec* record, double speed);
void showDocumentGPSInGoogleMaps(const EXIFStructRec* record, double speed);
void showDocumentGPSInOpenStreetMap(const EXIFStructRec* record, double speed);
void showDocumentGPSInOpenStreetBrowser(const EXIFStructRec* record, double speed);
void showDocumentGPSInAppleMaps(const EXIFStructRec* record);

/// The same for the image window's document, with the backend context given (the
/// position, or the last used one without, shown under no label).
inline void showDocGPSInGoogleEarth(ODBContextManager* context, const EXIFStructRec* record, double speed) {
  showGPSPositionInMap(context, record, kMapGoogleEarth, "", speed);
}
inline void showDocGPSInGoogleMaps(ODBContextManager* context, const EXIFStructRec* record, double speed) {
  showGPSPositionInMap(context, record, kMapGoogleMaps, "", speed);
}
inline void showDocGPSInOpenStreetMap(ODBContextManager* context, const EXIFStructRec* record, double speed) {
  showGPSPositionInMap(context, record, kMapOpenStreetMap, "", speed);
}
inline void showDocGPSInOpenStreetBrowser(ODBContextManager* context, const EXIFStructRec* record, double speed) {
  showGPSPositionInMap(context, record, kMapOpenStreetBrowser, "", speed);
}
inline void showDocGPSInAppleMaps(ODBContextManager* context, const EXIFStructRec* record, double /*speed*/) {
  showGPSPositionInAppleMaps(context, record);
}

/// A file's position (from its EXIF, else from its XMP, except for Google Earth) in a
/// service; the speed is the user default "ODBrowserGoogleEarthSpeed".
void showFileGPSInGoogleEarth(ODBContextManager* context, const FSRef* file);
void showFileGPSInGoogleMaps(ODBContextManager* context, const FSRef* file);
void showFileGPSInOpenStreetMap(ODBContextManager* context, const FSRef* file);
void showFileGPSInOpenStreetBrowser(ODBContextManager* context, const FSRef* file);
void showFileGPSInAppleMaps(ODBContextManager* context, const FSRef* file);

/// The view of the running Google Earth; kGoogleEarthNotAvailable here.
OSErr getGoogleEarthView(double* latitude, double* longitude, double* distance, double* tilt, double* azimuth);
/// The same, reporting message 281 when asked to.
OSErr getGoogleEarthViewWithAlert(ODBContextManager* context, double* latitude, double* longitude,
                                  double* distance, double* tilt, double* azimuth, bool showAlertOnError);

}  // namespace od
