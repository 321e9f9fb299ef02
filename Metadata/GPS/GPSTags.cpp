/*
 * Puts a GPS position into a file through ExifTool or into an EXIF record in memory, and takes GPS
 * data out of a file. Both writers split signed values into a magnitude and a reference letter,
 * ask on the main thread before a position is replaced, and bring directions into positive
 * degrees. They share one set of input values but convert them separately, so a change of unit or
 * sign rule has to be made in both. Removal edits a JPEG's EXIF record directly and leaves other
 * formats to ExifTool.
 */
#include "Metadata/GPS/GPSTags.h"

#include <cmath>
#include <string>

#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/Metadata/EXIFText.h"
#include "Backend/Formats/Metadata/EXIFXMPMapping.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/StringLists/BackendLog.h"
#include "Metadata/ExifTool/ExifToolOperations.h"
#include "Metadata/GPS/GPSPositions.h"
#include "Metadata/Utilities/JPEGEXIFRewrite.h"

namespace od {
namespace {

constexpr UInt16 kTagsGPSPointerTag = 34853;
constexpr UInt16 kExifPointerTag = 34665;
constexpr UInt16 kSoftwareTag = 305;
constexpr UInt16 kOrientationTag = 274;

/// Runs an alert on the main thread and waits for the answer (the index of the button).
int askOnMainThread(const HostAlert& alert) {
  // The lambda writes into this local by reference, which holds because the call returns after the
  // alert has been answered.
  int answer = 0;
  runOnMainThreadSync([&] { answer = hostServices().alert(alert); });
  return answer;
}

std::string replacePlaceholder(std::string text, const std::string& value) {
  // Replaces the first "%@" and does not scan the inserted value, so a file name that itself
  // contains "%@" is shown unchanged. Text without the placeholder comes back as it was.
  const std::size_t at = text.find("%@");
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}

// Adds one full turn to a negative angle: -90 becomes 270. A single turn is added, so the input
// must not lie below -360.
double positiveAngle(double degrees) { return degrees < 0 ? degrees + 360 : degrees; }

// Writes a one-letter reference such as N or K. The count of 2 includes the terminating NUL, which
// EXIF counts as part of an ASCII value.
void setASCII(EXIFStructRec* r, UInt16 tag, char letter) {
  const char text[2] = {letter, '\0'};
  setEXIFEntryBytes(r, kEXIFSectionGPS, tag, kEXIFTypeASCII, text, 2);
}

// Stores degrees, minutes and seconds as three rationals. The sign is dropped here, so each call
// needs a matching setASCII call for the hemisphere: -70.25 becomes 70, 15, 0 with the letter W.
void setDegrees(EXIFStructRec* r, UInt16 tag, double degrees) {
  SInt64 n[6];
  degreesToDMSRationals(std::fabs(degrees), &n[0], &n[1], &n[2], &n[3], &n[4], &n[5]);
  setEXIFRationalTriple(r, kEXIFSectionGPS, tag, n[0], n[1], n[2], n[3], n[4], n[5]);
}

void setRational(EXIFStructRec* r, UInt16 tag, double value) {
  SInt64 numerator = 0, denominator = 1;
  valueToRational(value, &numerator, &denominator);
  setEXIFEntryRational(r, kEXIFSectionGPS, tag, numerator, denominator);
}

// Decides which way removeGPSFromFile goes. The extension is compared in upper case, so
// "photo.jpg" and "photo.JPG" both match; a file with another extension still counts when its
// Finder type is JPEG.
bool isJPEGForGPSRemoval(const FSRef* file) {
  const std::string extension = getUpperCaseExtension(POSIXPathOfFSRef(file));
  if (extension == "JPG") return true;
  FileInfo info{};
  return getFSRefFinderInfo(file, &info) == noErr && info.fileType == FOUR_CHAR_CODE("JPEG");
}

}  // namespace

void valueToRational(double value, SInt64* numerator, SInt64* denominator) {
  const double magnitude = std::fabs(value);
  // The bounds are exclusive, so exactly 1000 gets the denominator 100. With 12.3 the result is
  // 12300/1000. NaN fails every comparison and ends as 0/100000, infinity as 0/10, so the
  // denominator is never zero.
  const SInt64 d = magnitude > 1000 ? 10 : magnitude > 100 ? 100 : magnitude > 10 ? 1000 : magnitude > 1 ? 10000 : 100000;
  *denominator = d;
  *numerator = std::isfinite(value) ? SInt64(std::llround(value * double(d))) : 0;
}

SInt16 writeGPSToFile(ODBContextManager* context, const GPSWriteValues& v, const GPSOverwriteQuestion& question,
                      FSRef* file, bool clearMissing, bool* cancelled) {
  // Cleared before the first return, so the caller can tell a cancelled question from success;
  // both answer 0.
  if (cancelled) *cancelled = false;
  if (!file) return kExifToolFailed;
  const std::string name = getNameStringOfFSRef(file);
  if (question.askBeforeOverwrite) {
    EXIFStructRec* record = nullptr;
    readEXIFFromFile(file, &record);
    const bool hasPosition = hasEXIFGPSPosition(record);
    // The record serves the question alone and is freed before the alert; ExifTool works on the
    // file itself.
    freeEXIFStruct(&record);
    if (hasPosition) {
      HostAlert alert;
      alert.message = replacePlaceholder(
          "The file \"%@\" already contains GPS coordinates. Do you really want to overwrite the values?", name);
      alert.buttons = question.offerOverwriteAll ? std::vector<std::string>{"Overwrite", "Overwrite All", "Cancel"}
                                                 : std::vector<std::string>{"Overwrite", "Cancel"};
      const int answer = askOnMainThread(alert);
      // Cancel is the last button, index 2 with three buttons and 1 with two. Index 1 therefore
      // means "Overwrite All" only when that button was offered, which the test below repeats.
      const int cancelIndex = int(alert.buttons.size()) - 1;
      if (answer == cancelIndex) {
        if (cancelled) *cancelled = true;
        return 0;
      }
      // The flag is set but never cleared or read here. The caller initialises it and turns
      // askBeforeOverwrite off for the files that follow.
      if (question.offerOverwriteAll && answer == 1 && question.overwriteAllChosen) *question.overwriteAllChosen = 1;
    }
  }

  ExifToolGPSValues g;
  // Latitude and longitude go out as magnitudes with a letter: -33.5 becomes 33.5 and "S". Zero
  // counts as north and east. The altitude keeps its sign.
  g.latitude = std::fabs(v.latitude);
  g.latitudeRef = v.latitude >= 0 ? "N" : "S";
  g.longitude = std::fabs(v.longitude);
  g.longitudeRef = v.longitude >= 0 ? "E" : "W";
  g.hasAltitude = v.hasAltitude;
  g.altitude = v.altitude;
  g.hasDirection = v.hasDirection;
  if (v.hasDirection) {
    g.destinationBearing = positiveAngle(v.destinationBearing);
    g.imageDirection = positiveAngle(v.imageDirection);
    // Metres become kilometres: 1500 is passed as 1.5.
    g.destinationDistance = v.destinationDistance / 1000.0;
    g.pitch = v.pitch;
    g.roll = v.roll;
  }
  g.clearMissing = clearMissing;
  g.ignoreMinorErrors = standardUserDefaultFlag(context, "ODBrowserExifToolIgnoreMinorErrors");
  std::string output;
  const SInt16 result = writeGPSTagsWithExifTool(file, g, exifToolFlagsOf(context), &output);
  // Each failure is shown to the user here, so a caller that adds its own alert would report it
  // twice. An unchanged file gets the message about the format; other failures also show
  // ExifTool's text.
  if (result != 0) {
    HostAlert alert;
    alert.buttons = {"OK"};
    if (result == kExifToolUnchanged) {
      alert.message = replacePlaceholder(
          "Changing or adding GPS data in file \"%@\" failed. Because the file format do not support adding of GPS "
          "metadata.",
          name);
    } else {
      alert.message = replacePlaceholder(
          "Changing or adding GPS data in file \"%@\" failed due an error. Please try to rebuild the metadata with "
          "the context menu (Actions/Metadata).",
          name);
      alert.informative = exifToolErrorText(output);
    }
    askOnMainThread(alert);
  }
  return result;
}

bool setGPSInEXIFRecord(EXIFStructRec** record, const GPSWriteValues& v) {
  if (!record) return false;
  if (hasEXIFGPSPosition(*record)) {
    HostAlert alert;
    alert.message = "The file already contains GPS coordinates. Do you really want to overwrite the values?";
    alert.buttons = {"Overwrite", "Cancel"};
    // Index 1 is "Cancel". Returning here leaves the record exactly as it was, because nothing has
    // been written yet.
    if (askOnMainThread(alert) == 1) return false;
  }
  // A newly created record gets the Software entry; an existing record keeps its own.
  if (!*record) {
    createEXIFStructIfNeeded(record);
    if (!*record) return false;
    static constexpr char kSoftware[] = "Ordalith";
    setEXIFEntryBytes(*record, kEXIFSectionMain, kSoftwareTag, kEXIFTypeASCII, kSoftware, sizeof kSoftware);
  }
  EXIFStructRec* r = *record;
  // Adds the pointer entry that announces the GPS section, unless the record has one;
  // removeGPSFromFile looks for this same tag.
  if (!hasEXIFEntry(r, kEXIFSectionMain, kTagsGPSPointerTag))
    setEXIFEntry(r, kEXIFSectionMain, kTagsGPSPointerTag, kEXIFTypeLong, 0, 1);
  static constexpr UInt8 kVersion[4] = {2, 2, 0, 0};
  setEXIFEntryBytes(r, kEXIFSectionGPS, 0, kEXIFTypeByte, kVersion, 4);

  setASCII(r, 1, v.latitude < 0 ? 'S' : 'N');
  setDegrees(r, 2, v.latitude);
  setASCII(r, 3, v.longitude < 0 ? 'W' : 'E');
  setDegrees(r, 4, v.longitude);

  if (v.hasAltitude) {
    // EXIF keeps the altitude unsigned and marks heights below sea level with reference 1: -12.3
    // is stored as 1 and 12300/1000.
    const UInt8 below = v.altitude < 0 ? 1 : 0;
    setEXIFEntryBytes(r, kEXIFSectionGPS, 5, kEXIFTypeByte, &below, 1);
    setRational(r, 6, std::fabs(v.altitude));
  } else {
    // An altitude left from the earlier position would otherwise be read as belonging to the new
    // one.
    removeEXIFEntry(5, kEXIFSectionGPS, r);
    removeEXIFEntry(6, kEXIFSectionGPS, r);
  }

  if (v.hasDirection) {
    // T stands for true north and K for kilometres. Angles are stored as positive values, pitch
    // and roll included: a pitch of -5 becomes 355, written as 35500/100.
    setASCII(r, 16, 'T');
    setRational(r, 17, positiveAngle(v.imageDirection));
    setASCII(r, 23, 'T');
    setRational(r, 24, positiveAngle(v.destinationBearing));
    setASCII(r, 25, 'K');
    setRational(r, 26, v.destinationDistance / 1000.0);
    setRational(r, kGPSPitchTag, positiveAngle(v.pitch));
    setRational(r, kGPSRollTag, positiveAngle(v.roll));
  } else {
    for (UInt16 tag : {8, 16, 17, 25, 26}) removeEXIFEntry(tag, kEXIFSectionGPS, r);
  }

  if (!hasEXIFEntry(r, kEXIFSectionMain, kExifPointerTag))
    setEXIFEntry(r, kEXIFSectionMain, kExifPointerTag, kEXIFTypeLong, 0, 1);
  setEXIFEntry(r, kEXIFSectionExif, kOrientationTag, kEXIFTypeShort, 1, 1);
  return true;
}

void removeGPSFromFile(ODBContextManager* context, FSRef* file) {
  if (!file) return;
  if (!isJPEGForGPSRemoval(file)) {
    removeGeotagsWithExifTool(file, ExifToolFlags{});
    return;
  }
  EXIFStructRec* record = nullptr;
  readEXIFFromFile(file, &record);
  // Without an EXIF record there is nothing to take out, and the file is not rewritten.
  if (!record) return;
  removeDuplicateOrientationEntries(record);
  SInt64 index = 0;
  UInt16 section = 0;
  // Removes the pointer entry as well as the section's own entries, so that the main section does
  // not keep announcing a GPS section that is gone.
  if (findNextEXIFEntryWithTag(&index, kTagsGPSPointerTag, &section, record)) removeEXIFEntryAt(index, record);
  removeEXIFSection(kEXIFSectionGPS, record);
  // The file is replaced whole through a temporary: a failure leaves it as it was.
  writeEXIFRecordIntoJPEGFile(context, record, file);
  freeEXIFStruct(&record);
}

// Takes longitude before latitude, the reverse of getFileGPSPositionAndDate; swapped arguments
// would compile without a warning.
void readXMPGPSPosition(XMPMetaObject* xmp, double* longitude, double* latitude) {
  getXMPGPSCoordinates(xmp, longitude, latitude);
}

}  // namespace od
