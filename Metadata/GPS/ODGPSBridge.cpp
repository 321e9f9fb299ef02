/*
 * Gives callers one set of static functions for reading, setting, removing, showing and exporting
 * GPS positions, addressed by path or by file reference. Nearly all the work is done by the
 * functions called here; this layer checks the input, resolves paths to references and adds the
 * shared context. A path function usually resolves its path and then calls its reference
 * counterpart, so both behave alike. Bad input is answered with false, with an error code, or, by
 * the map functions, with nothing at all. Reverse geotagging of a record holds the most logic, as
 * it may first have to ask for its place table.
 */
#include "Metadata/GPS/ODGPSBridge.h"

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Metadata/GPS/KMLExport.h"
#include "Metadata/GPS/MapServices.h"
#include "Metadata/GPS/PlaceTables.h"

namespace od {
namespace {

// Looked up anew on each call, so nothing here holds on to the context.
ODBContextManager* context() { return ODBContextManager::sharedInstance(); }

/// A copy of the reference the file setters may update; false for a null one.
bool referenceOf(const FSRef* url, FSRef* out) {
  // The caller's reference is const while the setters want one they can change, so they work on
  // the copy and their changes do not reach the caller.
  if (!url) return false;
  *out = *url;
  return true;
}

/// The reference of a path; false for an empty path or one that names nothing.
bool referenceOfPath(const std::string& path, FSRef* out) {
  // The empty check comes first, so FSRefFromPOSIXPath never sees an empty path. On false, most
  // callers leave the reference unused.
  return !path.empty() && FSRefFromPOSIXPath(path, out) == noErr;
}

/// Calls a URL form of the map methods with the reference of the path.
void showAtPath(const std::string& path, void (*show)(const FSRef*)) {
  // A path that cannot be resolved ends here without a message, as a null reference does in the
  // functions passed in.
  FSRef ref{};
  if (referenceOfPath(path, &ref)) show(&ref);
}

}  // namespace

// This form calls getPathGPSPosition directly, without a context, while the overload with
// directions goes through the lookup that can answer the last used position.
bool ODGPSBridge::getGPSFromFileAtPath(const std::string& path, double* latitude, double* longitude) {
  return !path.empty() && getPathGPSPosition(path, latitude, longitude);
}

bool ODGPSBridge::getGPSFromFileAtURL(const FSRef* url, double* latitude, double* longitude, SInt32* direction1,
                                      SInt32* direction2) {
  // A null reference is refused before the lookup, so the outputs stay untouched and no last used
  // position is given.
  if (!url) return false;
  return getFileGPSPositionOrLastUsed(context(), url, latitude, longitude, direction1, direction2);
}

bool ODGPSBridge::getGPSFromFileAtPath(const std::string& path, double* latitude, double* longitude,
                                       SInt32* direction1, SInt32* direction2) {
  // Zeroed because the result of resolving is ignored below: the lookup may receive this reference
  // without a file behind it, and it must not be indeterminate.
  FSRef ref{};
  if (path.empty()) return false;
  // A file that cannot be reached answers the last used position, as one without EXIF.
  referenceOfPath(path, &ref);
  return getGPSFromFileAtURL(&ref, latitude, longitude, direction1, direction2);
}

bool ODGPSBridge::getFullGPSFromFileAtPath(const std::string& path, GPSDetails* details) {
  FSRef ref{};
  if (path.empty()) return false;
  // As in the overload above, a failure to resolve is let through so that the last used details
  // can be answered. Only an empty path gives false at once.
  referenceOfPath(path, &ref);
  return getFileGPSDetailsOrLastUsed(context(), &ref, details);
}

bool ODGPSBridge::setGPSForFileAtURL(const FSRef* url, double latitude, double longitude, SInt32 direction1,
                                     SInt32 direction2, bool* overwriteAll) {
  // Left uninitialized on purpose of the && below: the setter runs only after referenceOf has
  // filled it.
  FSRef ref;
  // The callee takes the two directions before latitude and longitude, the reverse of this
  // function's order. The numbers convert into each other implicitly, so a mix-up would still
  // compile.
  return referenceOf(url, &ref) &&
         setFileGPSPosition(context(), &ref, direction1, direction2, latitude, longitude, overwriteAll);
}

// False can mean that the path did not resolve or that the setter failed; the caller cannot tell
// the two apart.
bool ODGPSBridge::setGPSForFileAtPath(const std::string& path, double latitude, double longitude,
                                      SInt32 direction1, SInt32 direction2, bool* overwriteAll) {
  FSRef ref;
  return referenceOfPath(path, &ref) &&
         setGPSForFileAtURL(&ref, latitude, longitude, direction1, direction2, overwriteAll);
}

// Unlike setGPSForFileAtURL, this passes latitude and longitude first and has no directions.
// savePrefs and overwriteAll go through unchanged.
bool ODGPSBridge::setGPSForFileAtURLWithAltitude(const FSRef* url, double latitude, double longitude,
                                                 double altitude, bool savePrefs, bool* overwriteAll) {
  FSRef ref;
  return referenceOf(url, &ref) &&
         setFileGPSWithAltitude(context(), &ref, latitude, longitude, altitude, savePrefs, overwriteAll);
}

bool ODGPSBridge::setGPSForFileAtPathWithAltitude(const std::string& path, double latitude, double longitude,
                                                  double altitude, bool savePrefs, bool* overwriteAll) {
  FSRef ref;
  return referenceOfPath(path, &ref) &&
         setGPSForFileAtURLWithAltitude(&ref, latitude, longitude, altitude, savePrefs, overwriteAll);
}

// Eight of the arguments are doubles, so only their order keeps them apart. The two flags say
// whether the altitude and the extended values are to be set, which is why those numbers are
// passed in either case.
bool ODGPSBridge::setGPSExtendedForFileAtURL(const FSRef* url, double latitude, double longitude, double altitude,
                                             bool shouldSetAltitude, double distance, double bearing,
                                             double direction, double pitch, double roll, bool shouldSetExtendedInfo,
                                             bool* overwriteAll, bool removeUndefinedItems) {
  FSRef ref;
  return referenceOf(url, &ref) &&
         setFileGPSExtended(context(), &ref, latitude, longitude, altitude, shouldSetAltitude, distance, bearing,
                            direction, pitch, roll, shouldSetExtendedInfo, overwriteAll, removeUndefinedItems);
}

// Resolves the path and repeats the whole argument list in the same order; a parameter added to
// one form has to be added to both.
bool ODGPSBridge::setGPSExtendedForFileAtPath(const std::string& path, double latitude, double longitude,
                                              double altitude, bool shouldSetAltitude, double distance,
                                              double bearing, double direction, double pitch, double roll,
                                              bool shouldSetExtendedInfo, bool* overwriteAll,
                                              bool removeUndefinedItems) {
  FSRef ref;
  return referenceOfPath(path, &ref) &&
         setGPSExtendedForFileAtURL(&ref, latitude, longitude, altitude, shouldSetAltitude, distance, bearing,
                                    direction, pitch, roll, shouldSetExtendedInfo, overwriteAll,
                                    removeUndefinedItems);
}

// No coordinates are passed in: setFileGPSFromGoogleEarth has to obtain them itself.
bool ODGPSBridge::setGPSFromCurrentPositionInGoogleErathForFileAtURL(const FSRef* url, bool* overwriteAll) {
  FSRef ref;
  return referenceOf(url, &ref) && setFileGPSFromGoogleEarth(context(), &ref, overwriteAll);
}

bool ODGPSBridge::setGPSFromCurrentPositionInGoogleErathForFileAtPath(const std::string& path, bool* overwriteAll) {
  FSRef ref;
  return referenceOfPath(path, &ref) && setGPSFromCurrentPositionInGoogleErathForFileAtURL(&ref, overwriteAll);
}

// The callee takes the answer pointer before the reference. The pointer is handed on unexamined.
bool ODGPSBridge::removeGPSFromFileAtURL(const FSRef* url, bool* answer) {
  FSRef ref;
  return referenceOf(url, &ref) && removeFileGPS(context(), answer, &ref);
}

bool ODGPSBridge::removeGPSFromFileAtPath(const std::string& path, bool* answer) {
  FSRef ref;
  return referenceOfPath(path, &ref) && removeGPSFromFileAtURL(&ref, answer);
}

// Reduces the error code to success or failure. As getGoogleEarthView answers
// kGoogleEarthNotAvailable, the result is false and the five outputs are not written.
bool ODGPSBridge::getGoogleEarthLatitude(double* latitude, double* longitude, double* distance, double* tilt,
                                         double* azimuth, bool showAlertOnError) {
  return getGoogleEarthViewWithAlert(context(), latitude, longitude, distance, tilt, azimuth, showAlertOnError) ==
         noErr;
}

// This and the four functions after it share one signature, so that the path forms can hand them
// to showAtPath as plain function pointers.
void ODGPSBridge::showInGoogleEarthFileAtURL(const FSRef* url) {
  if (url) showFileGPSInGoogleEarth(context(), url);
}
void ODGPSBridge::showInGoogleMapsFileAtURL(const FSRef* url) {
  if (url) showFileGPSInGoogleMaps(context(), url);
}
void ODGPSBridge::showInOpenStreetMapFileAtURL(const FSRef* url) {
  if (url) showFileGPSInOpenStreetMap(context(), url);
}
void ODGPSBridge::showInOpenStreetBrowserFileAtURL(const FSRef* url) {
  if (url) showFileGPSInOpenStreetBrowser(context(), url);
}
void ODGPSBridge::showInAppleMapsFileAtURL(const FSRef* url) {
  if (url) showFileGPSInAppleMaps(context(), url);
}

void ODGPSBridge::showInGoogleEarthFileAtPath(const std::string& path) { showAtPath(path, showInGoogleEarthFileAtURL); }
void ODGPSBridge::showInGoogleMapsFileAtPath(const std::string& path) { showAtPath(path, showInGoogleMapsFileAtURL); }
void ODGPSBridge::showInOpenStreetMapFileAtPath(const std::string& path) {
  showAtPath(path, showInOpenStreetMapFileAtURL);
}
void ODGPSBridge::showInOpenStreetBrowserFileAtPath(const std::string& path) {
  showAtPath(path, showInOpenStreetBrowserFileAtURL);
}
void ODGPSBridge::showInAppleMapsFileAtPath(const std::string& path) { showAtPath(path, showInAppleMapsFileAtURL); }

OSErr ODGPSBridge::createSingleKMLForPaths(const std::vector<std::string>& paths, const std::string& destination,
                                           LeftOutFiles* leftOut) {
  return createSingleKML(context(), paths, destination, leftOut);
}

OSErr ODGPSBridge::createGPXFileForPaths(const std::vector<std::string>& paths, const std::string& destination,
                                         LeftOutFiles* leftOut) {
  return createGPXFile(context(), paths, destination, leftOut);
}

OSErr ODGPSBridge::createKMLFileForURL(const FSRef* url) {
  // The export works on paths, so the reference is turned back into one. Without a name list or
  // notes, the export runs with its defaults.
  return url ? writeSingleImageKMLFile(context(), POSIXPathOfFSRef(url)) : OSErr(paramErr);
}

OSErr ODGPSBridge::createKMLFileForPath(const std::string& path, MadeOutputNames* names, LeftOutFiles* notes) {
  FSRef ref{};
  // An empty path and one that names nothing give the same error, and no KML is attempted.
  if (!referenceOfPath(path, &ref)) return fnfErr;
  // The path is rebuilt from the resolved reference and not passed on as it was typed.
  return writeSingleImageKMLFile(context(), POSIXPathOfFSRef(&ref), names, notes);
}

void ODGPSBridge::readGeotablesFromPath(const std::string& path) {
  FSRef ref{};
  // An unresolved path loads nothing, and the caller is not told.
  if (referenceOfPath(path, &ref)) loadGeotables(&ref);
}

bool ODGPSBridge::reverseGeotagForEXIFPtr(const EXIFStructRec* record, std::string* city, std::string* country,
                                          std::string* location) {
  // Without a table the host is asked to run its download dialog. A host without dialogs, or the
  // answer 0, ends the call quietly: no alert follows a refusal.
  if (!geonamesTablePath()) {
    const auto& ask = hostServices().dialogRequest;
    if (!ask || ask("ODDownloadGeonamesDialog", "") == 0) return false;
  }
  // Asked a second time because the dialog may have supplied the table since the first check.
  if (const auto table = geonamesTablePath()) {
    // The table is handed to the loader on every call, before the lookup that depends on it.
    readGeotablesFromPath(*table);
    reverseGeotagEXIFRecord(record, city, country, location);
    // Only the city decides success: a country or location found without a city still gives false,
    // though both may have been filled in. The city pointer must therefore not be null.
    return !city->empty();
  }
  // Reached only when the dialog was accepted and there is still no table, so here the user does
  // get an explanation.
  HostAlert alert;
  alert.message = getLocalizedString("Sorry, reverse geotagging is not possible. Because the geonames data is not found.");
  alert.buttons = {getLocalizedString("OK")};
  // The host may have no alert service; the answer is false with or without one.
  if (hostServices().alert) hostServices().alert(alert);
  return false;
}

// A null reference gives paramErr, while the path form below gives fnfErr for a path it cannot
// resolve; other results come from reverseGeotagFile.
OSErr ODGPSBridge::reverseGeotagForURL(const FSRef* url) { return url ? reverseGeotagFile(context(), url) : OSErr(paramErr); }

OSErr ODGPSBridge::reverseGeotagForPath(const std::string& path) {
  FSRef ref{};
  if (!referenceOfPath(path, &ref)) return fnfErr;
  return reverseGeotagForURL(&ref);
}

}  // namespace od
