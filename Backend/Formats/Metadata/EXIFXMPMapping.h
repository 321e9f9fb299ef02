// Camera data carried between the EXIF record and an XMP object: the tiff: and exif:
// properties (and photoshop:DateCreated) complete an EXIF record, and EXIF values are
// written into an XMP object as tiff: and exif: properties; the GPS position of an XMP
// object as two signed numbers.
#pragma once

#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Formats/Metadata/XMPLayer.h"

namespace od {

/// Adds to *record (created as soon as a property is found) what the object's tiff:,
/// exif: and photoshop:DateCreated properties say; entries already present are kept.
/// Nothing for a null object.
void fillEXIFRecordFromXMP(XMPMetaObject* xmp, EXIFStructRec** record);

/// Sets the object's tiff: and exif: properties from the record (*xmp created empty when
/// null); dates get the time-zone offset (seconds east of UTC) when it is not 0. Nothing
/// for a null record.
void storeEXIFRecordInXMP(XMPMetaObject** xmp, const EXIFStructRec* record, SInt64 timeZoneOffset);

/// Signed decimal degrees of exif:GPSLongitude and exif:GPSLatitude; an output whose
/// property is absent (or unreadable) is left alone. Nothing for a null object.
void getXMPGPSCoordinates(XMPMetaObject* xmp, double* longitude, double* latitude);

/// Decimal degrees of an XMP coordinate "d", "d,m" or "d,m,s" (a trailing direction
/// letter is ignored; missing parts count 0).
double parseXMPCoordinate(const char* text);

/// Degrees (not negative) as degrees / 1, minutes / 1 and hundredths of seconds / 100.
void splitDegreesIntoRationals(double degrees, SInt64* degreesNumerator, SInt64* degreesDenominator,
                               SInt64* minutesNumerator, SInt64* minutesDenominator, SInt64* secondsNumerator,
                               SInt64* secondsDenominator);

/// An EXIF date "YYYY:MM:DD HH:MM:SS" (exactly 19 characters) in place as the XMP date
/// "YYYY-MM-DDTHH:MM:SS", followed by "+hh:mm" or "-hh:mm" when the offset (seconds) is
/// not 0; other texts stay as they are. The buffer holds at least 26 bytes.
void convertEXIFDateToXMP(char* text, SInt64 offset);

}  // namespace od
