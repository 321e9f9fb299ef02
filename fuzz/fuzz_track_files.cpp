// The track readers over arbitrary bytes: the first byte chooses GPX, CSV or NMEA, the
// rest is the file. Every outcome is fine except a crash, a leak, a hang or a point
// that is not on the globe.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Metadata/GPS/TrackFiles.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  od::fuzz::startCoreOnce();
  using namespace od;
  if (size < 1) return 0;
  static const char* const kTypes[] = {"gpx", "csv", "nmea"};
  const std::vector<UInt8> file(data + 1, data + size);
  ODGPXWindowController window;
  const auto points = window.readFromData(&file, kTypes[data[0] % 3]);
  if (points) {
    for (const TrackPoint& p : *points)
      if (!(std::fabs(p.latitude) <= 90 && std::fabs(p.longitude) <= 180) || !std::isfinite(p.altitude)) std::abort();
  }
  return 0;
}
