/*
 * Reads, sets and removes the GPS position of an image, either in an EXIF record in memory or in a
 * file. The record readers rest on getEXIFGPSPosition, and the "OrLastUsed" ones fall back to the
 * position kept in the context's parameter record. Setters build a GPSWriteValues from their
 * arguments or from the Google Earth view and hand it to writeFile or writeDocument. The parameter
 * record holds magnitudes with hemisphere codes while write values carry signed degrees, so
 * codeOfSign and signedFromCode convert between the two.
 */
#include "Metadata/GPS/GPSPositions.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/Metadata/EXIFText.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/StringLists/BackendLog.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Metadata/GPS/GPSTags.h"
#include "Metadata/GPS/MapServices.h"
#include "Metadata/Utilities/JPEGEXIFRewrite.h"

namespace od {
namespace {

constexpr UInt16 kAltitudeRefTag = 5;
constexpr UInt16 kAltitudeTag = 6;
constexpr UInt16 kSatellitesTag = 8;
constexpr UInt16 kImageDirectionTag = 17;
constexpr UInt16 kDestinationBearingTag = 24;
constexpr UInt16 kDestinationDistanceTag = 26;
constexpr UInt16 kGPSPointerTag = 34853;
// Answered as it stands when a record has no usable distance; unlike a stored distance it is not
// multiplied by 1000.
constexpr double kDefaultDistance = 5;

/// One GPS rational; a denominator of 0 is no value at all, never a division.
bool gpsRational(const EXIFStructRec* record, UInt16 tag, double* value) {
  SInt64 numerator = 0, denominator = 0;
  // On failure the output keeps its old content, so callers may use it only after a true answer.
  if (!getEXIFEntryRational(record, kEXIFSectionGPS, tag, &numerator, &denominator) || denominator == 0)
    return false;
  *value = double(numerator) / double(denominator);
  return true;
}

/// Angles stored in 0...360 are answered in -180...180.
double signedAngle(double degrees) { return degrees >= 180 ? degrees - 360 : degrees; }

/// The pitch some cameras write as "tilt:<number>" into the satellites text.
bool pitchFromSatellitesText(const EXIFStructRec* record, double* pitch) {
  UInt64 length = 0;
  UInt8* data = nullptr;
  UInt16 type = 0;
  findEXIFEntryData(record, kEXIFSectionGPS, kSatellitesTag, &length, &data, &type);
  // The length test comes before the memcmp, so the five prefix bytes are there to compare.
  // "tilt:12.5" with its terminator is 10 bytes long and passes; 8 bytes or fewer are refused.
  if (!data || length <= 8 || std::memcmp(data, "tilt:", 5) != 0) return false;
  char text[256];
  // The entry's bytes need not end in a null, so at most 255 of them are copied and terminated
  // here for strtod. For "tilt:12.5" and its terminator n is 5 and the result 12.5.
  std::size_t n = std::min<std::size_t>(length - 5, sizeof text - 1);
  std::memcpy(text, data + 5, n);
  text[n] = '\0';
  *pitch = std::strtod(text, nullptr);
  return true;
}

// Zero counts as north or east, so the equator and the prime meridian get code 1.
SInt32 codeOfSign(double value) { return value < 0 ? kGPSSouthOrWest : kGPSNorthOrEast; }
// Only code 2 negates: 33.5 with code 2 gives -33.5, while another code leaves the magnitude as it
// is.
double signedFromCode(double magnitude, SInt32 code) { return code == kGPSSouthOrWest ? -magnitude : magnitude; }

// The common end of the file setters. It turns the caller's overwriteAll flag into a question for
// writeGPSToFile and carries the user's answer back, so that one flag passed along a series of
// files silences later questions.
bool writeFile(ODBContextManager* context, FSRef* file, const GPSWriteValues& values, bool* overwriteAll,
               bool clearMissing) {
  UInt8 chosen = 0;
  GPSOverwriteQuestion question;
  // A null overwriteAll means ask, as there is no earlier answer to go by.
  question.askBeforeOverwrite = !(overwriteAll && *overwriteAll);
  question.offerOverwriteAll = true;
  question.overwriteAllChosen = &chosen;
  bool cancelled = false;
  const SInt16 result = writeGPSToFile(context, values, question, file, clearMissing, &cancelled);
  // Kept apart from the result: the choice holds for the next files even when this write fails.
  if (chosen && overwriteAll) *overwriteAll = true;
  // Both are tested because a cancelled question is reported through its own flag, not through the
  // result code alone.
  return result == 0 && !cancelled;
}

// The common end of the document setters. The record is passed by address because
// setGPSInEXIFRecord makes one when *record is null; the caller then owns it and must free it. The
// text lines are rebuilt last so that they show the new entries.
bool writeDocument(EXIFStructRec** record, const GPSWriteValues& values) {
  if (!record) return false;
  if (!setGPSInEXIFRecord(record, values)) return false;
  if (!*record) return false;
  formatEXIFTextRecords(*record);
  return true;
}

/// The Google Earth view as values to write; false (message 281 reported) when it
/// cannot be read.
bool googleEarthValues(ODBContextManager* context, GPSWriteValues* values) {
  double latitude = 0, longitude = 0, distance = 0, tilt = 0, azimuth = 0;
  // The last argument asks for the alert. On an error the values stay untouched, and both callers
  // stop before they write.
  if (getGoogleEarthViewWithAlert(context, &latitude, &longitude, &distance, &tilt, &azimuth, true) != noErr)
    return false;
  // The view supplies no altitude, bearing or roll, so the altitude is switched off and the other
  // two keep the defaults of GPSWriteValues.
  values->hasAltitude = false;
  values->hasDirection = true;
  values->latitude = latitude;
  values->longitude = longitude;
  values->destinationDistance = distance;
  values->imageDirection = azimuth;
  values->pitch = tilt;
  return true;
}

}  // namespace

// ---- Reading a record ----------------------------------------------------------------

bool hasEXIFGPSPosition(const EXIFStructRec* record) {
  double latitude = 0, longitude = 0;
  return record && getEXIFGPSPosition(record, &latitude, &longitude);
}

bool checkEXIFGPSPosition(const EXIFStructRec* record) { return hasEXIFGPSPosition(record); }

bool getEXIFGPSLatLong(const EXIFStructRec* record, double* latitude, double* longitude) {
  return record && getEXIFGPSPosition(record, latitude, longitude);
}

bool readEXIFGPSDetails(const EXIFStructRec* record, double* latitude, double* longitude, bool* altitudeValid,
                        double* altitude, bool* googleExtensionsValid, double* distance, double* bearing,
                        double* direction, double* pitch, double* roll) {
  // The position is the gate for the rest: without it the function returns before it touches the
  // two valid flags, so a caller must preset them.
  if (!record || !latitude || !longitude || !getEXIFGPSPosition(record, latitude, longitude)) return false;
  if (altitudeValid) {
    *altitudeValid = false;
    double value = 0;
    if (altitude && gpsRational(record, kAltitudeTag, &value)) {
      UInt64 ref = 0;
      // Reference 1 means below sea level, and only the low byte of the entry is compared. An
      // altitude of 123/10 with reference 1 is answered as -12.3.
      if (getEXIFEntryValue(record, kEXIFSectionGPS, kAltitudeRefTag, &ref) && (ref & 0xFF) == 1) value = -value;
      *altitude = value;
      *altitudeValid = true;
    }
  }
  if (googleExtensionsValid) {
    bool found = false;
    double value = 0;
    // Values the record lacks are answered with these defaults, even when none of the five is
    // found; googleExtensionsValid tells the cases apart.
    double dir = 0, bear = 0, dist = kDefaultDistance, pit = 0, rol = 0;
    if (gpsRational(record, kImageDirectionTag, &value)) {
      // 270 becomes -90 and exactly 180 becomes -180. Pitch and roll are folded the same way,
      // while the bearing below is answered as stored.
      dir = signedAngle(value);
      found = true;
    }
    if (gpsRational(record, kDestinationBearingTag, &value)) {
      bear = value;
      found = true;
    }
    if (gpsRational(record, kDestinationDistanceTag, &value)) {
      // A stored 3/2 is answered as 1500.
      dist = value * 1000;
      found = true;
    }
    // The satellites text is consulted only when the pitch tag is absent. A pitch entry with a
    // denominator of 0 still blocks that fallback and leaves the pitch at 0.
    if (hasEXIFEntry(record, kEXIFSectionGPS, kGPSPitchTag)) {
      if (gpsRational(record, kGPSPitchTag, &value)) {
        pit = signedAngle(value);
        found = true;
      }
    } else if (pitchFromSatellitesText(record, &value)) {
      pit = value;
      found = true;
    }
    if (gpsRational(record, kGPSRollTag, &value)) {
      rol = signedAngle(value);
      found = true;
    }
    *googleExtensionsValid = found;
    // Each of the five outputs may be null on its own; a null one is skipped.
    if (direction) *direction = dir;
    if (bearing) *bearing = bear;
    if (distance) *distance = dist;
    if (pitch) *pitch = pit;
    if (roll) *roll = rol;
  }
  return true;
}

// ---- The last used position ------------------------------------------------------------

void getLastUsedGPSPosition(ODBContextManager* context, double* latitude, double* longitude, SInt32* code1,
                            SInt32* code2) {
  const T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  // Without a parameter record the outputs stay as they were, so callers must initialise them
  // first.
  if (!p) return;
  *latitude = getParamLastGPSVal1(p);
  *longitude = getParamLastGPSVal2(p);
  *code1 = getParamLastGPSVal1Dir(p);
  *code2 = getParamLastGPSVal2Dir(p);
}

void rememberGPSPosition(ODBContextManager* context, double latitudeMagnitude, double longitudeMagnitude,
                         SInt32 code1, SInt32 code2) {
  T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  if (!p) return;
  setParamLastGPSVal1(p, latitudeMagnitude);
  setParamLastGPSVal1Dir(p, code1);
  setParamLastGPSVal2(p, longitudeMagnitude);
  setParamLastGPSVal2Dir(p, code2);
}

void rememberSignedGPSPosition(ODBContextManager* context, double latitude, double longitude) {
  // -33.5 and 70.25 are stored as 33.5 with code 2 and 70.25 with code 1.
  rememberGPSPosition(context, std::fabs(latitude), std::fabs(longitude), codeOfSign(latitude), codeOfSign(longitude));
}

// ---- Readers with the last used fallback ----------------------------------------------

bool getGPSPositionOrLastUsed(ODBContextManager* context, const EXIFStructRec* record, double* latitude,
                              double* longitude, SInt32* code1, SInt32* code2) {
  // Read into locals first, because the outputs take magnitudes and codes rather than the signed
  // degrees of the record.
  double lat = 0, lon = 0;
  if (getEXIFGPSLatLong(record, &lat, &lon)) {
    *latitude = std::fabs(lat);
    *longitude = std::fabs(lon);
    *code1 = codeOfSign(lat);
    *code2 = codeOfSign(lon);
    return true;
  }
  getLastUsedGPSPosition(context, latitude, longitude, code1, code2);
  return false;
}

bool getGPSDetailsOrLastUsed(ODBContextManager* context, const EXIFStructRec* record, GPSDetails* d) {
  // Cleared up front because readEXIFGPSDetails leaves both flags alone when the record has no
  // position.
  d->altitudeValid = false;
  d->googleExtensionsValid = false;
  if (readEXIFGPSDetails(record, &d->latitude, &d->longitude, &d->altitudeValid, &d->altitude,
                         &d->googleExtensionsValid, &d->distance, &d->bearing, &d->direction, &d->pitch, &d->roll))
    return true;
  double latitude = 0, longitude = 0;
  // These starting values make the answer 0, 0 when there is no context to ask.
  SInt32 code1 = kGPSNorthOrEast, code2 = kGPSNorthOrEast;
  getLastUsedGPSPosition(context, &latitude, &longitude, &code1, &code2);
  d->latitude = signedFromCode(latitude, code1);
  d->longitude = signedFromCode(longitude, code2);
  return false;
}

bool getFileGPSPositionOrLastUsed(ODBContextManager* context, const FSRef* file, double* latitude, double* longitude,
                                  SInt32* code1, SInt32* code2) {
  // The local object holds the file's record until the function returns, so the record must not be
  // kept beyond this call.
  FileEXIFRecord exif(file);
  return getGPSPositionOrLastUsed(context, exif.record, latitude, longitude, code1, code2);
}

bool getFileGPSDetailsOrLastUsed(ODBContextManager* context, const FSRef* file, GPSDetails* details) {
  FileEXIFRecord exif(file);
  return getGPSDetailsOrLastUsed(context, exif.record, details);
}

bool getPathGPSPosition(const std::string& path, double* latitude, double* longitude) {
  EXIFStructRec* record = nullptr;
  readEXIFFromPath(path, &record);
  // The position is copied out before the record is freed; a record that stayed null simply
  // answers false.
  const bool found = getEXIFGPSLatLong(record, latitude, longitude);
  freeEXIFStruct(&record);
  return found;
}

// ---- Setting a position ----------------------------------------------------------------

bool setFileGPSPosition(ODBContextManager* context, FSRef* file, SInt32 code1, SInt32 code2,
                        double latitudeMagnitude, double longitudeMagnitude, bool* overwriteAll) {
  // Remembered before the write, so the position stays the last used one even when the user
  // cancels the overwrite question or the write fails.
  rememberGPSPosition(context, latitudeMagnitude, longitudeMagnitude, code1, code2);
  GPSWriteValues v;
  v.latitude = signedFromCode(latitudeMagnitude, code1);
  v.longitude = signedFromCode(longitudeMagnitude, code2);
  return writeFile(context, file, v, overwriteAll, false);
}

bool setFileGPSWithAltitude(ODBContextManager* context, FSRef* file, double latitude, double longitude,
                            double altitude, bool savePrefs, bool* overwriteAll) {
  // A caller that passes false leaves the last used position as it was.
  if (savePrefs) rememberSignedGPSPosition(context, latitude, longitude);
  GPSWriteValues v;
  v.hasAltitude = true;
  v.latitude = latitude;
  v.longitude = longitude;
  v.altitude = altitude;
  return writeFile(context, file, v, overwriteAll, false);
}

bool setFileGPSExtended(ODBContextManager* context, FSRef* file, double latitude, double longitude, double altitude,
                        bool shouldSetAltitude, double distance, double bearing, double direction, double pitch,
                        double roll, bool shouldSetExtendedInfo, bool* overwriteAll, bool removeUndefinedItems) {
  // Tested before remembering, so a call without a file does not change the last used position.
  if (!file) return false;
  rememberSignedGPSPosition(context, latitude, longitude);
  // The braces fill the members by position. The order must match the declaration of
  // GPSWriteValues, since two swapped doubles would still compile.
  GPSWriteValues v{shouldSetAltitude, shouldSetExtendedInfo, latitude, longitude, altitude, distance, bearing,
                   direction, pitch, roll};
  // The one file setter that lets its caller choose clearMissing; the others pass false.
  return writeFile(context, file, v, overwriteAll, removeUndefinedItems);
}

bool setFileGPSFromGoogleEarth(ODBContextManager* context, FSRef* file, bool* overwriteAll) {
  GPSWriteValues v;
  // Nothing is written when the view cannot be read, and unlike setFileGPSPosition this setter
  // does not remember the position.
  if (!googleEarthValues(context, &v)) return false;
  return writeFile(context, file, v, overwriteAll, false);
}

bool setDocumentGPSPosition(ODBContextManager* context, EXIFStructRec** record, SInt32 code1, SInt32 code2,
                            double latitudeMagnitude, double longitudeMagnitude) {
  rememberGPSPosition(context, latitudeMagnitude, longitudeMagnitude, code1, code2);
  GPSWriteValues v;
  v.latitude = signedFromCode(latitudeMagnitude, code1);
  v.longitude = signedFromCode(longitudeMagnitude, code2);
  return writeDocument(record, v);
}

bool setDocumentGPSExtended(ODBContextManager* context, EXIFStructRec** record, bool altitudeValid, bool extended,
                            double latitude, double longitude, double altitude, double distance, double bearing,
                            double direction, double pitch, double roll) {
  rememberSignedGPSPosition(context, latitude, longitude);
  GPSWriteValues v{altitudeValid, extended, latitude, longitude, altitude, distance, bearing, direction, pitch, roll};
  return writeDocument(record, v);
}

bool setDocumentGPSFromGoogleEarth(ODBContextManager* context, EXIFStructRec** record) {
  GPSWriteValues v;
  if (!googleEarthValues(context, &v)) return false;
  return writeDocument(record, v);
}

// ---- Removing a position --------------------------------------------------------------

bool removeFileGPS(ODBContextManager* context, bool* answer, FSRef* file) {
  // With a null answer the question comes up on each call, as there is nowhere to keep the reply.
  // Once *answer is true, the following files are handled without asking.
  if (!answer || !*answer) {
    HostAlert alert;
    alert.message =
        "Do you really want to delete the gps data in all selected files? You can't undo this function.";
    alert.buttons = {"Cancel", "Delete"};
    int choice = 0;
    // The call has to be synchronous: the lambda writes to the local choice, which is read right
    // after. The choice is the button's index, so 1 is "Delete", and the initial 0 counts as
    // "Cancel".
    runOnMainThreadSync([&] { choice = hostServices().alert(alert); });
    if (choice != 1) return false;
    if (answer) *answer = true;
  }
  bool hadPosition = false;
  {
    // The inner block ends the life of this record before removeGPSFromFile works on the same
    // file.
    FileEXIFRecord exif(file);
    hadPosition = hasEXIFGPSPosition(exif.record);
  }
  if (!hadPosition) return false;
  removeGPSFromFile(context, file);
  return true;
}

bool removeDocumentGPS(EXIFStructRec* record) {
  if (!hasEXIFGPSPosition(record)) return false;
  // Done before the search below, so that the index found there still fits the record when the
  // entry is removed.
  removeDuplicateOrientationEntries(record);
  SInt64 index = 0;
  UInt16 section = 0;
  // The pointer entry lies outside the GPS section, so removing the section alone would leave a
  // pointer to nothing.
  if (findNextEXIFEntryWithTag(&index, kGPSPointerTag, &section, record)) removeEXIFEntryAt(index, record);
  removeEXIFSection(kEXIFSectionGPS, record);
  formatEXIFTextRecords(record);
  return true;
}

// ---- Coordinates ------------------------------------------------------------------------

bool isLocation2DValid(double latitude, double longitude) {
  // The limits themselves are valid, and a NaN fails the comparisons and is invalid.
  return latitude >= -90 && latitude <= 90 && longitude >= -180 && longitude <= 180;
}

bool isLocation2DEqualToLocation2D(double latitude1, double longitude1, double latitude2, double longitude2,
                                   double precision) {
  const bool valid1 = isLocation2DValid(latitude1, longitude1), valid2 = isLocation2DValid(latitude2, longitude2);
  // Two invalid positions both mean "no position", so latitudes 100 and 200 compare equal even at
  // precision 0. When just one is invalid, the differences below decide.
  if (!valid1 && !valid2) return true;
  // Less-or-equal lets the default precision of 0 mean exact equality. The precision applies to
  // each coordinate separately, in degrees, and is not a distance on the ground.
  return std::fabs(latitude1 - latitude2) <= precision && std::fabs(longitude1 - longitude2) <= precision;
}

}  // namespace od
