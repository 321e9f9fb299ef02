// The place-table loader over arbitrary bytes: every outcome is fine except a crash, a
// leak, a read past the data or a place off the globe.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Metadata/GPS/PlaceTables.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  od::fuzz::startCoreOnce();
  using namespace od;
  for (const GeoPlaceRec& p : parseGeoTable(data, size))
    if (p.name.empty() || !(std::fabs(p.latitude) <= 90) || !(std::fabs(p.longitude) <= 180)) std::abort();
  return 0;
}
