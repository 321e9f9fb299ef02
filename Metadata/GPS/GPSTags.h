// GPS positions put into an image's metadata or taken out: into a file through ExifTool
// (asking before an existing position is overwritten), into an EXIF record in memory,
// and removed from a file. Also the XMP layer's GPS reader for the browser.
#pragma once

#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;
struct XMPMetaObject;

/// Private GPS tags of the camera's pitch and roll (ExifTool's GPSPitch and GPSRoll
/// through our configuration file).
inline constexpr UInt16 kGPSPitchTag = 0xD000;
inline constexpr UInt16 kGPSRollTag = 0xD001;

/// One rational whose denominator follows the size of the value (above 1000: 10, above
/// 100: 100, above 10: 1000, above 1: 10000, else 100000); the numerator rounded, halves
/// away from zero.
void valueToRational(double value, SInt64* numerator, SInt64* denominator);

/// A position with its optional parts, signed degrees and metres.
struct GPSWriteValues {
  bool hasAltitude = false;
  bool hasDirection = false;
  double latitude = 0;
  double longitude = 0;
  double altitude = 0;
  double destinationDistance = 0;
  double destinationBearing = 0;
  double imageDirection = 0;
  double pitch = 0;
  double roll = 0;
};

/// How writeGPSToFile asks before it overwrites a position.
struct GPSOverwriteQuestion {
  bool askBeforeOverwrite = true;
  /// Offer "Overwrite All" besides "Overwrite" and "Cancel".
  bool offerOverwriteAll = false;
  /// Set to 1 when the user chose "Overwrite All".
  UInt8* overwriteAllChosen = nullptr;
};

/// Writes the position into the file with ExifTool. When the file holds a position and
/// the question is asked, "Cancel" changes nothing and answers 0 with *cancelled set.
/// Failures are told to the user (through the host's alert) and answered: -4, or -5
/// when the format takes no GPS data. clearMissing removes the altitude and direction
/// tags that are not given.
SInt16 writeGPSToFile(ODBContextManager* context, const GPSWriteValues& values, const GPSOverwriteQuestion& question,
                      FSRef* file, bool clearMissing, bool* cancelled = nullptr);

/// Writes the position into an EXIF record (created, with Software "Ordalith", when
/// *record is null). A record that holds a position is overwritten only when the user
/// agrees; false when the user kept it.
bool setGPSInEXIFRecord(EXIFStructRec** record, const GPSWriteValues& values);

/// Removes the GPS data of a file: a JPEG by rewriting its EXIF segment (the thumbnail
/// and every other tag kept), any other file through ExifTool.
void removeGPSFromFile(ODBContextManager* context, FSRef* file);

/// The GPS position of an XMP object, signed; an output whose property is missing is
/// left untouched.
void readXMPGPSPosition(XMPMetaObject* xmp, double* longitude, double* latitude);

}  // namespace od
