// The EXIF data of one image file as the browser asks about it: texts and values of tags,
// the GPS position and its display texts, the resolution, the capture date, the HDR mark
// of iOS pictures and the EXIF thumbnail. The object owns the file's EXIF record.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Utils/FoundationDates.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODExifData {
 public:
  /// Null when the file yields no EXIF record.
  static std::unique_ptr<ODExifData> initWithFileAtPath(const std::string& path);
  /// Takes a record the caller made (for records read another way); null for null.
  static std::unique_ptr<ODExifData> initWithRecord(EXIFStructRec* record);
  ~ODExifData();
  ODExifData(const ODExifData&) = delete;
  ODExifData& operator=(const ODExifData&) = delete;

  /// The text of the first entry with the tag (among the first 128), by its type; empty
  /// when there is none or its bytes are not UTF-8.
  std::optional<std::string> stringValueForTag(UInt16 tag) const;
  /// The inline value of the first entry with the tag in any section; INT64_MAX when none.
  std::int64_t longValueForTag(UInt16 tag) const;
  bool isGPSPositionAvailable() const;
  /// False (nothing set) when the position is incomplete.
  bool getLatitude(double* latitude, std::string* latitudeText, double* longitude, std::string* longitudeText) const;
  /// "%.1f x %.1f <unit>" (72 where the file gives none).
  std::string resolution() const;
  /// The first DateTimeOriginal or DateTimeDigitized that parses (in the current zone).
  std::optional<Date> creationDate() const;
  /// The text of that date, "YYYY:MM:DD hh:mm:ss".
  std::optional<std::string> creationDateText() const;
  bool is_iOSAppleHDR() const { return record_ && record_->isAppleHDR != 0; }
  bool isThumbnailAvailable() const;
  /// The EXIF thumbnail decoded into an image of its own pixels (the caller releases it;
  /// it outlives this object); null when there is none or it does not decode.
  CGImageRef thumbnail() const;

  /// "GPS Latitude: 48º 30' 0.00" N" (S for a negative value).
  static std::string latitudeDescription(double degrees);
  /// The same with "GPS Longitude" and E or W.
  static std::string longitudeDescription(double degrees);
  /// "<headline>: <degrees>º <minutes>' <seconds with two decimals>" <direction>" of the
  /// absolute value.
  static std::string earthLineDescription(double value, const std::string& direction, const std::string& headline);
  /// Of the absolute value: whole degrees, whole minutes and seconds, rounded to the
  /// hundredth of a second the descriptions show.
  static void gpsGetSeparateValues(double value, double* degrees, double* minutes, double* seconds);

  const EXIFStructRec* record() const { return record_; }

 private:
  explicit ODExifData(EXIFStructRec* record) : record_(record) {}
  EXIFStructRec* record_ = nullptr;
};

}  // namespace od
