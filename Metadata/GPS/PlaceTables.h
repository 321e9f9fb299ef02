// Reverse geotagging: place names for a GPS position from a place table the user
// downloads once ("all.txt", "cities1000.txt" or "cities5000.txt" in the folder
// "geonames" of the support folder). A table is a UTF-8 text of one place per line:
// name, latitude, longitude, feature class ("P" for a populated place), country code,
// separated by tabs; the rest of a line is ignored.
//
// The first table loaded stays for the life of the process. Loading happens under a
// lock and searches share it, so a search never sees a half-built table. Table files
// are hostile: each line is read within its own bounds, a latitude or longitude field of
// 40 characters or more, or one that is no number on the globe, leaves its line out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODBContextManager;

struct GeoPlaceRec {
  float latitude = 0;
  float longitude = 0;
  char countryCode[2] = {0, 0};
  char featureClass = 0;
  std::string name;
};

/// Lines beyond this many are not loaded.
inline constexpr std::size_t kMaxGeoPlaces = 30'000'000;

/// Parses table bytes into places (for loading and tests).
std::vector<GeoPlaceRec> parseGeoTable(const UInt8* bytes, std::size_t length);
/// Loads the table file unless a table with a place is loaded already.
void loadGeotables(const FSRef* file);
/// Places in the loaded table.
std::size_t loadedGeoPlaceCount();
/// Forgets the loaded table (tests only: the program never replaces it).
void resetGeotablesForTesting();

/// The nearest place, its country's name and the nearest populated place when that is
/// another place; distances on the sphere's local plane (the longitude difference
/// wrapped at ±180° and scaled by the cosine of the latitude). Ties: the first in table
/// order. Outputs are cleared first; all stay empty for an empty table.
void findNearestGeoPlace(std::string* nearest, std::string* country, std::string* populated, double longitude,
                         double latitude);
/// The first place of the loaded table, in table order, whose whole name equals the
/// text ignoring ASCII case; none for an empty text or no such place.
std::optional<GeoPlaceRec> findGeoPlaceNamed(const std::string& name);
/// City, country and location of the record's position (cleared first): city = the
/// nearest populated place, or the nearest place when that is the same; location = the
/// nearest place.
void reverseGeotagEXIFRecord(const EXIFStructRec* record, std::string* city, std::string* country,
                             std::string* location);
/// Writes City, Location and Country of the file's position (EXIF, else XMP) into the
/// file's IPTC and XMP. 0 when there was nothing to write, else the writer's result.
OSErr reverseGeotagFile(ODBContextManager* context, const FSRef* file);
/// The English name of a two-letter code (translated when a translation exists); empty
/// for a code outside the table.
std::optional<std::string> countryNameForCode(const char code[2]);
/// The codes of the country table, in order.
std::vector<std::string> countryCodes();

/// The first existing of "all.txt", "cities1000.txt", "cities5000.txt" in the support
/// folder's "geonames" folder.
std::optional<std::string> geonamesTablePath();
/// The path of table index 0, 1 or 2 (another index: the folder itself), the folder
/// made when missing; empty when it cannot be made.
std::optional<std::string> geonamesFilePath(int tableIndex);
/// The download path of a table index on the place-table endpoint ("/files/geonames/…").
std::string geonamesDownloadPath(int tableIndex);

/// The downloaded bytes of a table, inflated while they arrive (gzip or zlib framing)
/// into a temporary beside the destination, which takes the destination's place only
/// when the stream ended whole; at most maxBytes inflated bytes.
class GeonamesInflater {
 public:
  explicit GeonamesInflater(std::string destination, std::uint64_t maxBytes = std::uint64_t(4) << 30);
  ~GeonamesInflater();
  GeonamesInflater(const GeonamesInflater&) = delete;
  GeonamesInflater& operator=(const GeonamesInflater&) = delete;
  /// False once the data is damaged, too large or cannot be written.
  bool append(const UInt8* bytes, std::size_t length);
  /// True when the stream ended whole and the table is in place; otherwise the
  /// temporary is removed and an existing table is left as it was.
  bool finish();
  /// Drops everything written (a cancelled download).
  void abandon();

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace od
