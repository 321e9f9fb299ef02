// GPS positions of images: read from an EXIF record (of an open document or of a file),
// set, and removed. A position the user sets is remembered as the last used one, and
// every reader that finds no position of the image's own answers that one instead, so
// that an edit dialog or a map opens where the user worked last.
//
// Positions travel as signed decimal degrees (negative south and west) or as
// magnitudes with hemisphere codes (1 north or east, 2 south or west).
#pragma once

#include <string>

#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;

/// Hemisphere codes.
inline constexpr SInt32 kGPSNorthOrEast = 1;
inline constexpr SInt32 kGPSSouthOrWest = 2;

/// The GPS details of one image.
struct GPSDetails {
  double latitude = 0;
  double longitude = 0;
  bool altitudeValid = false;
  double altitude = 0;
  /// At least one of the five values below came from the image.
  bool googleExtensionsValid = false;
  double distance = 0;
  double bearing = 0;
  double direction = 0;
  double pitch = 0;
  double roll = 0;
};

// ---- Reading a record ----------------------------------------------------------------

/// True when the record is given and holds a latitude and a longitude.
bool hasEXIFGPSPosition(const EXIFStructRec* record);
bool checkEXIFGPSPosition(const EXIFStructRec* record);
/// True and signed degrees when the record has a position.
bool getEXIFGPSLatLong(const EXIFStructRec* record, double* latitude, double* longitude);
/// Latitude and longitude (both written only when both are there), then the altitude
/// only when altitudeValid is given and the five extended values only when
/// googleExtensionsValid is given. A value whose denominator is 0 counts as absent.
/// False for a null record or one without a position.
bool readEXIFGPSDetails(const EXIFStructRec* record, double* latitude, double* longitude, bool* altitudeValid,
                        double* altitude, bool* googleExtensionsValid, double* distance, double* bearing,
                        double* direction, double* pitch, double* roll);

// ---- The last used position ------------------------------------------------------------

/// The remembered position as magnitudes and codes (of the context's record).
void getLastUsedGPSPosition(ODBContextManager* context, double* latitude, double* longitude, SInt32* code1,
                            SInt32* code2);
void rememberGPSPosition(ODBContextManager* context, double latitudeMagnitude, double longitudeMagnitude,
                         SInt32 code1, SInt32 code2);
/// Stores the absolute values with the codes of their signs.
void rememberSignedGPSPosition(ODBContextManager* context, double latitude, double longitude);

// ---- Readers with the last used fallback ----------------------------------------------

/// True with the record's position as magnitudes and codes; false with the last used one.
bool getGPSPositionOrLastUsed(ODBContextManager* context, const EXIFStructRec* record, double* latitude,
                              double* longitude, SInt32* code1, SInt32* code2);
/// True with the record's details; false with the last used position in signed degrees
/// and both valid flags false (the other fields untouched).
bool getGPSDetailsOrLastUsed(ODBContextManager* context, const EXIFStructRec* record, GPSDetails* details);
/// The same for the EXIF of a file (a file whose EXIF cannot be read answers the last
/// used position).
bool getFileGPSPositionOrLastUsed(ODBContextManager* context, const FSRef* file, double* latitude, double* longitude,
                                  SInt32* code1, SInt32* code2);
bool getFileGPSDetailsOrLastUsed(ODBContextManager* context, const FSRef* file, GPSDetails* details);
/// True and signed degrees when the file at the path has a position; no fallback.
bool getPathGPSPosition(const std::string& path, double* latitude, double* longitude);

// ---- Setting a position ----------------------------------------------------------------
// File setters ask before they overwrite a position while *overwriteAll is false (and set
// it when the user answers "Overwrite All"). They answer true only when the position
// was written: a question the user cancelled is no success.

bool setFileGPSPosition(ODBContextManager* context, FSRef* file, SInt32 code1, SInt32 code2,
                        double latitudeMagnitude, double longitudeMagnitude, bool* overwriteAll);
bool setFileGPSWithAltitude(ODBContextManager* context, FSRef* file, double latitude, double longitude,
                            double altitude, bool savePrefs, bool* overwriteAll);
bool setFileGPSExtended(ODBContextManager* context, FSRef* file, double latitude, double longitude, double altitude,
                        bool shouldSetAltitude, double distance, double bearing, double direction, double pitch,
                        double roll, bool shouldSetExtendedInfo, bool* overwriteAll, bool removeUndefinedItems);
bool setFileGPSFromGoogleEarth(ODBContextManager* context, FSRef* file, bool* overwriteAll);

bool setDocumentGPSPosition(ODBContextManager* context, EXIFStructRec** record, SInt32 code1, SInt32 code2,
                            double latitudeMagnitude, double longitudeMagnitude);
bool setDocumentGPSExtended(ODBContextManager* context, EXIFStructRec** record, bool altitudeValid,
                            bool extended, double latitude, double longitude, double altitude, double distance,
                            double bearing, double direction, double pitch, double roll);
bool setDocumentGPSFromGoogleEarth(ODBContextManager* context, EXIFStructRec** record);

// ---- Removing a position --------------------------------------------------------------

/// Asks once while *answer is false ("Delete" sets it); true when the file had a
/// position and it was removed.
bool removeFileGPS(ODBContextManager* context, bool* answer, FSRef* file);
/// True when the record had a position (now removed).
bool removeDocumentGPS(EXIFStructRec* record);

// ---- The document bridge's names ------------------------------------------------------
// The image window's data bridge reaches the document entries above under these names.

/// Signed degrees (south and west negative) when the record has a position; the outputs
/// stay otherwise.
inline bool getEXIFGPSLatitudeLongitude(const EXIFStructRec* record, double* latitude, double* longitude) {
  return getEXIFGPSLatLong(record, latitude, longitude);
}
/// Remembers the position as the last used one and writes it (negative for code 2) into
/// the record, made when missing; false when the user keeps an existing position.
inline bool writeGPSPositionToEXIF(ODBContextManager* context, EXIFStructRec** record, SInt32 code1, SInt32 code2,
                                   double latitudeMagnitude, double longitudeMagnitude) {
  return setDocumentGPSPosition(context, record, code1, code2, latitudeMagnitude, longitudeMagnitude);
}
inline bool writeGPSDetailsToEXIF(ODBContextManager* context, EXIFStructRec** record, bool altitudeValid,
                                  bool extended, double latitude, double longitude, double altitude, double distance,
                                  double bearing, double direction, double pitch, double roll) {
  return setDocumentGPSExtended(context, record, altitudeValid, extended, latitude, longitude, altitude, distance,
                                bearing, direction, pitch, roll);
}
/// Google Earth's current view as the position; message 281 and false when it cannot
/// be asked.
inline bool setGPSFromGoogleEarthView(ODBContextManager* context, EXIFStructRec** record) {
  return setDocumentGPSFromGoogleEarth(context, record);
}
/// Removes the GPS section and its pointer and rebuilds the text lines; false when the
/// record had no position.
inline bool removeEXIFGPSPosition(EXIFStructRec* record) { return removeDocumentGPS(record); }

// ---- Coordinates ------------------------------------------------------------------------

/// -90 <= latitude <= 90 and -180 <= longitude <= 180.
bool isLocation2DValid(double latitude, double longitude);
/// True when both pairs are invalid, else when both coordinates differ by at most the
/// precision.
bool isLocation2DEqualToLocation2D(double latitude1, double longitude1, double latitude2, double longitude2,
                                   double precision = 0);

}  // namespace od
