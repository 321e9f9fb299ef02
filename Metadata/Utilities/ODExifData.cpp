#include "Metadata/Utilities/ODExifData.h"

#include <cmath>
#include <cstdio>

#include "Backend/Utils/StringLists/Localization.h"

namespace od {

void ODExifData::gpsGetSeparateValues(double value, double* degrees, double* minutes, double* seconds) {
  const double a = std::fabs(value);
  const double d = std::floor(a);
  const double m = (a - d) * 60;
  *degrees = d;
  *minutes = std::floor(m);
  *seconds = (m - *minutes) * 60;
}

std::string ODExifData::earthLineDescription(double value, const std::string& direction, const std::string& headline) {
  double d = 0, m = 0, s = 0;
  gpsGetSeparateValues(value, &d, &m, &s);
  char text[256];
  std::snprintf(text, sizeof text, "%s: %.0f\u00BA %.0f' %.2f\" %s", headline.c_str(), d, m, s, direction.c_str());
  return text;
}

std::string ODExifData::latitudeDescription(double degrees) {
  return earthLineDescription(degrees, getLocalizedString(degrees < 0 ? "S" : "N"), getLocalizedString("GPS Latitude"));
}

std::string ODExifData::longitudeDescription(double degrees) {
  return earthLineDescription(degrees, getLocalizedString(degrees < 0 ? "W" : "E"),
                              getLocalizedString("GPS Longitude"));
}

}  // namespace od
