// The EXIF data of one image file as the browser asks about it. For now the display texts
// of a coordinate, which the preview information and the thumbnail database keep beside
// the numbers.
#pragma once

#include <string>

namespace od {

class ODExifData {
 public:
  /// "GPS Latitude: 48º 30' 0.00" N" (S for a negative value).
  static std::string latitudeDescription(double degrees);
  /// The same with "GPS Longitude" and E or W.
  static std::string longitudeDescription(double degrees);
  /// "<headline>: <degrees>º <minutes>' <seconds with two decimals>" <direction>" of the
  /// absolute value.
  static std::string earthLineDescription(double value, const std::string& direction, const std::string& headline);
  /// Of the absolute value: whole degrees, whole minutes of the fraction, and the seconds
  /// that remain.
  static void gpsGetSeparateValues(double value, double* degrees, double* minutes, double* seconds);
};

}  // namespace od
