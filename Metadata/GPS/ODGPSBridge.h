// The interface's door to the GPS functions for files: class methods over a path or a
// file reference (the URL forms). A path form makes the reference and calls the URL form;
// an empty path or a null reference does nothing and answers false. Every method passes
// the shared backend context.
#pragma once

#include <string>
#include <vector>

#include "Metadata/GPS/GPSPositions.h"
#include "Platform/CarbonCore/Files.h"

namespace od {

class LeftOutFiles;
class MadeOutputNames;

class ODGPSBridge {
 public:
  ODGPSBridge() = delete;

  static bool getGPSFromFileAtPath(const std::string& path, double* latitude, double* longitude);
  /// Magnitudes and codes; false with the last used position.
  static bool getGPSFromFileAtURL(const FSRef* url, double* latitude, double* longitude, SInt32* direction1,
                                  SInt32* direction2);
  static bool getGPSFromFileAtPath(const std::string& path, double* latitude, double* longitude,
                                   SInt32* direction1, SInt32* direction2);
  /// False with the last used position in signed degrees and both valid flags false.
  static bool getFullGPSFromFileAtPath(const std::string& path, GPSDetails* details);

  static bool setGPSForFileAtURL(const FSRef* url, double latitude, double longitude, SInt32 direction1,
                                 SInt32 direction2, bool* overwriteAll);
  static bool setGPSForFileAtPath(const std::string& path, double latitude, double longitude, SInt32 direction1,
                                  SInt32 direction2, bool* overwriteAll);
  /// Signed degrees and an altitude that is always written; remembered only with savePrefs.
  static bool setGPSForFileAtURLWithAltitude(const FSRef* url, double latitude, double longitude, double altitude,
                                             bool savePrefs, bool* overwriteAll);
  static bool setGPSForFileAtPathWithAltitude(const std::string& path, double latitude, double longitude,
                                              double altitude, bool savePrefs, bool* overwriteAll);
  static bool setGPSExtendedForFileAtURL(const FSRef* url, double latitude, double longitude, double altitude,
                                         bool shouldSetAltitude, double distance, double bearing, double direction,
                                         double pitch, double roll, bool shouldSetExtendedInfo, bool* overwriteAll,
                                         bool removeUndefinedItems);
  static bool setGPSExtendedForFileAtPath(const std::string& path, double latitude, double longitude,
                                          double altitude, bool shouldSetAltitude, double distance, double bearing,
                                          double direction, double pitch, double roll, bool shouldSetExtendedInfo,
                                          bool* overwriteAll, bool removeUndefinedItems);
  static bool setGPSFromCurrentPositionInGoogleErathForFileAtURL(const FSRef* url, bool* overwriteAll);
  static bool setGPSFromCurrentPositionInGoogleErathForFileAtPath(const std::string& path, bool* overwriteAll);
  static bool removeGPSFromFileAtURL(const FSRef* url, bool* answer);
  static bool removeGPSFromFileAtPath(const std::string& path, bool* answer);
  static bool getGoogleEarthLatitude(double* latitude, double* longitude, double* distance, double* tilt,
                                     double* azimuth, bool showAlertOnError);

  // Maps.
  static void showInGoogleEarthFileAtURL(const FSRef* url);
  static void showInGoogleMapsFileAtURL(const FSRef* url);
  static void showInOpenStreetMapFileAtURL(const FSRef* url);
  static void showInOpenStreetBrowserFileAtURL(const FSRef* url);
  static void showInAppleMapsFileAtURL(const FSRef* url);
  static void showInGoogleEarthFileAtPath(const std::string& path);
  static void showInGoogleMapsFileAtPath(const std::string& path);
  static void showInOpenStreetMapFileAtPath(const std::string& path);
  static void showInOpenStreetBrowserFileAtPath(const std::string& path);
  static void showInAppleMapsFileAtPath(const std::string& path);

  // Exports for map programs (destinations are file paths).
  /// leftOut, when given, names each file without a position.
  static OSErr createSingleKMLForPaths(const std::vector<std::string>& paths, const std::string& destination,
                                       LeftOutFiles* leftOut = nullptr);
  static OSErr createGPXFileForPaths(const std::vector<std::string>& paths, const std::string& destination,
                                     LeftOutFiles* leftOut = nullptr);
  static OSErr createKMLFileForURL(const FSRef* url);
  /// names: the run's output names (two pictures of one stem get two files); notes names
  /// a file without a position and a KML that took a free name.
  static OSErr createKMLFileForPath(const std::string& path, MadeOutputNames* names = nullptr,
                                    LeftOutFiles* notes = nullptr);

  // Reverse geotagging.
  /// Loads the place table at the path unless one is loaded.
  static void readGeotablesFromPath(const std::string& path);
  /// City, country and location of the record's position; asks for the download
  /// (the host's dialog "ODDownloadGeonamesDialog") when no table exists. False when no
  /// table can be had (after the alert) or no city was found.
  static bool reverseGeotagForEXIFPtr(const EXIFStructRec* record, std::string* city, std::string* country,
                                      std::string* location);
  /// Writes City, Location and Country of the file's position into the file; the
  /// caller loaded the table.
  static OSErr reverseGeotagForURL(const FSRef* url);
  static OSErr reverseGeotagForPath(const std::string& path);
};

}  // namespace od
