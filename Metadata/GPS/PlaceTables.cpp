/*
 * Keeps one in-memory table of named places and answers which place lies nearest to a position,
 * then uses that to write city, location and country into picture metadata. loadGeotables fills
 * the shared table through parseGeoTable, and the lookups return empty results until it has done
 * so. A mutex guards the table: lookups share it, while loading and clearing take it alone.
 * Two-letter codes become localized country names through a fixed list. The rest finds or names
 * the table files in the support folder and unpacks a compressed download piece by piece into a
 * replacement file, which takes its final place only when finish succeeds.
 */
#include "Metadata/GPS/PlaceTables.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <shared_mutex>

#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Formats/Metadata/XMPLayer.h"
#include "Backend/Formats/MetadataFiles/FileMetadataBlocks.h"
#include "Backend/Formats/MetadataFiles/MetadataWriting.h"
#include "Backend/Formats/Metadata/EXIFXMPMapping.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Metadata/GPS/GPSPositions.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "Platform/CarbonCore/ReplacingFile.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {
namespace {

// Guards gPlaces. It is not recursive, so code holding it must not call another function here that
// locks it; countryNameForCode takes no lock and may be called under it.
std::shared_mutex gPlacesMutex;
// Empty also means "not loaded": loadGeotables fills it only in that state, so a file that yielded
// no places is read again on the next call.
std::vector<GeoPlaceRec> gPlaces;

struct Country {
  const char* code;
  // Passed as it stands to getLocalizedString, so changing the spelling, or trimming the space
  // some entries end with, changes the text that is looked up.
  const char* name;
};

// ISO 3166-1 of 2005 in its English short names, as the place tables' codes name them.
constexpr Country kCountries[] = {
    {"AD", "ANDORRA"}, {"AE", "UNITED ARAB EMIRATES"}, {"AF", "AFGHANISTAN"}, {"AG", "ANTIGUA AND BARBUDA"},
    {"AI", "ANGUILLA"}, {"AL", "ALBANIA"}, {"AM", "ARMENIA"}, {"AN", "NETHERLANDS ANTILLES"}, {"AO", "ANGOLA"},
    {"AQ", "ANTARCTICA"}, {"AR", "ARGENTINA"}, {"AS", "AMERICAN SAMOA"}, {"AT", "AUSTRIA"}, {"AU", "AUSTRALIA"},
    {"AW", "ARUBA"}, {"AX", "AALAND ISLANDS"}, {"AZ", "AZERBAIJAN"}, {"BA", "BOSNIA AND HERZEGOWINA"},
    {"BB", "BARBADOS"}, {"BD", "BANGLADESH"}, {"BE", "BELGIUM"}, {"BF", "BURKINA FASO"}, {"BG", "BULGARIA"},
    {"BH", "BAHRAIN"}, {"BI", "BURUNDI"}, {"BJ", "BENIN"}, {"BM", "BERMUDA"}, {"BN", "BRUNEI DARUSSALAM"},
    {"BO", "BOLIVIA"}, {"BR", "BRAZIL"}, {"BS", "BAHAMAS"}, {"BT", "BHUTAN"}, {"BV", "BOUVET ISLAND"},
    {"BW", "BOTSWANA "}, {"BY", "BELARUS"}, {"BZ", "BELIZE"}, {"CA", "CANADA"}, {"CC", "COCOS (KEELING) ISLANDS"},
    {"CD", "CONGO, Democratic Republic of (was Zaire)"}, {"CF", "CENTRAL AFRICAN REPUBLIC"},
    {"CG", "CONGO, Republic of"}, {"CH", "SWITZERLAND"}, {"CI", "COTE D'IVOIRE"}, {"CK", "COOK ISLANDS"},
    {"CL", "CHILE"}, {"CM", "CAMEROON"}, {"CN", "CHINA"}, {"CO", "COLOMBIA"}, {"CR", "COSTA RICA "},
    {"CS", "SERBIA AND MONTENEGRO"}, {"CU", "CUBA"}, {"CV", "CAPE VERDE"}, {"CX", "CHRISTMAS ISLAND"},
    {"CY", "CYPRUS"}, {"CZ", "CZECH REPUBLIC"}, {"DE", "GERMANY"}, {"DJ", "DJIBOUTI"}, {"DK", "DENMARK"},
    {"DM", "DOMINICA"}, {"DO", "DOMINICAN REPUBLIC"}, {"DZ", "ALGERIA"}, {"EC", "ECUADOR"}, {"EE", "ESTONIA"},
    {"EG", "EGYPT"}, {"EH", "WESTERN SAHARA"}, {"ER", "ERITREA"}, {"ES", "SPAIN"}, {"ET", "ETHIOPIA"},
    {"FI", "FINLAND"}, {"FJ", "FIJI"}, {"FK", "FALKLAND ISLANDS (MALVINAS)"},
    {"FM", "MICRONESIA, FEDERATED STATES OF"}, {"FO", "FAROE ISLANDS"}, {"FR", "FRANCE"}, {"GA", "GABON"},
    {"GB", "UNITED KINGDOM"}, {"GD", "GRENADA"}, {"GE", "GEORGIA"}, {"GF", "FRENCH GUIANA"}, {"GH", "GHANA"},
    {"GI", "GIBRALTAR"}, {"GL", "GREENLAND"}, {"GM", "GAMBIA"}, {"GN", "GUINEA"}, {"GP", "GUADELOUPE"},
    {"GQ", "EQUATORIAL GUINEA"}, {"GR", "GREECE"}, {"GS", "SOUTH GEORGIA AND THE SOUTH SANDWICH ISLANDS"},
    {"GT", "GUATEMALA"}, {"GU", "GUAM"}, {"GW", "GUINEA-BISSAU"}, {"GY", "GUYANA"}, {"HK", "HONG KONG"},
    {"HM", "HEARD AND MC DONALD ISLANDS"}, {"HN", "HONDURAS"}, {"HR", "CROATIA (local name: Hrvatska)"},
    {"HT", "HAITI"}, {"HU", "HUNGARY"}, {"ID", "INDONESIA"}, {"IE", "IRELAND"}, {"IL", "ISRAEL"}, {"IN", "INDIA"},
    {"IO", "BRITISH INDIAN OCEAN TERRITORY"}, {"IQ", "IRAQ"}, {"IR", "IRAN (ISLAMIC REPUBLIC OF)"},
    {"IS", "ICELAND"}, {"IT", "ITALY"}, {"JM", "JAMAICA"}, {"JO", "JORDAN"}, {"JP", "JAPAN"}, {"KE", "KENYA"},
    {"KG", "KYRGYZSTAN"}, {"KH", "CAMBODIA"}, {"KI", "KIRIBATI"}, {"KM", "COMOROS"},
    {"KN", "SAINT KITTS AND NEVIS"}, {"KP", "KOREA, DEMOCRATIC PEOPLE'S REPUBLIC OF"},
    {"KR", "KOREA, REPUBLIC OF"}, {"KW", "KUWAIT"}, {"KY", "CAYMAN ISLANDS "}, {"KZ", "KAZAKHSTAN"},
    {"LA", "LAO PEOPLE'S DEMOCRATIC REPUBLIC"}, {"LB", "LEBANON"}, {"LC", "SAINT LUCIA"}, {"LI", "LIECHTENSTEIN"},
    {"LK", "SRI LANKA"}, {"LR", "LIBERIA"}, {"LS", "LESOTHO"}, {"LT", "LITHUANIA"}, {"LU", "LUXEMBOURG"},
    {"LV", "LATVIA"}, {"LY", "LIBYAN ARAB JAMAHIRIYA"}, {"MA", "MOROCCO"}, {"MC", "MONACO"},
    {"MD", "MOLDOVA, REPUBLIC OF"}, {"MG", "MADAGASCAR"}, {"MH", "MARSHALL ISLANDS"},
    {"MK", "MACEDONIA, THE FORMER YUGOSLAV REPUBLIC OF"}, {"ML", "MALI"}, {"MM", "MYANMAR"}, {"MN", "MONGOLIA"},
    {"MO", "MACAU"}, {"MP", "NORTHERN MARIANA ISLANDS"}, {"MQ", "MARTINIQUE"}, {"MR", "MAURITANIA"},
    {"MS", "MONTSERRAT"}, {"MT", "MALTA"}, {"MU", "MAURITIUS"}, {"MV", "MALDIVES"}, {"MW", "MALAWI"},
    {"MX", "MEXICO"}, {"MY", "MALAYSIA"}, {"MZ", "MOZAMBIQUE"}, {"NA", "NAMIBIA"}, {"NC", "NEW CALEDONIA"},
    {"NE", "NIGER"}, {"NF", "NORFOLK ISLAND"}, {"NG", "NIGERIA"}, {"NI", "NICARAGUA"}, {"NL", "NETHERLANDS"},
    {"NO", "NORWAY"}, {"NP", "NEPAL"}, {"NR", "NAURU"}, {"NU", "NIUE"}, {"NZ", "NEW ZEALAND"}, {"OM", "OMAN"},
    {"PA", "PANAMA"}, {"PE", "PERU"}, {"PF", "FRENCH POLYNESIA"}, {"PG", "PAPUA NEW GUINEA"},
    {"PH", "PHILIPPINES"}, {"PK", "PAKISTAN"}, {"PL", "POLAND"}, {"PM", "SAINT PIERRE AND MIQUELON"},
    {"PN", "PITCAIRN"}, {"PR", "PUERTO RICO"}, {"PS", "PALESTINIAN TERRITORY, Occupied"}, {"PT", "PORTUGAL"},
    {"PW", "PALAU"}, {"PY", "PARAGUAY"}, {"QA", "QATAR"}, {"RE", "REUNION"}, {"RO", "ROMANIA"},
    {"RU", "RUSSIAN FEDERATION"}, {"RW", "RWANDA"}, {"SA", "SAUDI ARABIA"}, {"SB", "SOLOMON ISLANDS"},
    {"SC", "SEYCHELLES"}, {"SD", "SUDAN"}, {"SE", "SWEDEN"}, {"SG", "SINGAPORE"}, {"SH", "SAINT HELENA"},
    {"SI", "SLOVENIA"}, {"SJ", "SVALBARD AND JAN MAYEN ISLANDS"}, {"SK", "SLOVAKIA"}, {"SL", "SIERRA LEONE"},
    {"SM", "SAN MARINO"}, {"SN", "SENEGAL"}, {"SO", "SOMALIA"}, {"SR", "SURINAME"},
    {"ST", "SAO TOME AND PRINCIPE"}, {"SV", "EL SALVADOR"}, {"SY", "SYRIAN ARAB REPUBLIC"}, {"SZ", "SWAZILAND"},
    {"TC", "TURKS AND CAICOS ISLANDS"}, {"TD", "CHAD"}, {"TF", "FRENCH SOUTHERN TERRITORIES"}, {"TG", "TOGO"},
    {"TH", "THAILAND"}, {"TJ", "TAJIKISTAN"}, {"TK", "TOKELAU"}, {"TL", "TIMOR-LESTE"}, {"TM", "TURKMENISTAN"},
    {"TN", "TUNISIA"}, {"TO", "TONGA"}, {"TR", "TURKEY"}, {"TT", "TRINIDAD AND TOBAGO"}, {"TV", "TUVALU"},
    {"TW", "TAIWAN"}, {"TZ", "TANZANIA, UNITED REPUBLIC OF "}, {"UA", "UKRAINE"}, {"UG", "UGANDA"},
    {"UM", "UNITED STATES MINOR OUTLYING ISLANDS"}, {"US", "USA"}, {"UY", "URUGUAY"}, {"UZ", "UZBEKISTAN"},
    {"VA", "VATICAN CITY STATE (HOLY SEE)"}, {"VC", "SAINT VINCENT AND THE GRENADINES"}, {"VE", "VENEZUELA"},
    {"VG", "VIRGIN ISLANDS (BRITISH)"}, {"VI", "VIRGIN ISLANDS (U.S.) "}, {"VN", "VIET NAM"}, {"VU", "VANUATU"},
    {"WF", "WALLIS AND FUTUNA ISLANDS"}, {"WS", "SAMOA"}, {"YE", "YEMEN"}, {"YT", "MAYOTTE"},
    {"ZA", "SOUTH AFRICA"}, {"ZM", "ZAMBIA"}, {"ZW", "ZIMBABWE"},
};

/// A coordinate field of at most 39 characters that is a finite number.
std::optional<float> coordinateField(const UInt8* start, const UInt8* end) {
  // The bounds are pointers because the field ends at a tab or line end, not at a zero byte. A
  // field of spaces only passes here and fails in from_chars.
  if (end - start >= 40 || end == start) return std::nullopt;
  const char* b = reinterpret_cast<const char*>(start);
  const char* e = reinterpret_cast<const char*>(end);
  while (b < e && *b == ' ') ++b;
  // from_chars accepts a minus but no leading plus, so "+48.5" would be refused without this step.
  if (b < e && *b == '+') ++b;
  double v = 0;
  const auto r = std::from_chars(b, e, v);
  // from_chars also reads "inf" and "nan" as numbers, hence the finite test. Text after the number
  // is ignored: "12.5 N" gives 12.5.
  if (r.ec != std::errc() || r.ptr == b || !std::isfinite(v)) return std::nullopt;
  return float(v);
}

/// The longitude difference folded into -180 ... 180.
double wrappedLongitudeDifference(double a, double b) {
  // fmod leaves a value strictly between -360 and 360, so a single correction is enough. For 179
  // and -179 the difference 358 becomes -2, which makes places on both sides of the date line
  // neighbours.
  double d = std::fmod(a - b, 360.0);
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  return d;
}

}  // namespace

// Reads lines of tab-separated fields in the order name, latitude, longitude, feature class,
// country code, for example "Paris", "48.85", "2.35", "P", "FR". A line that doesn't fit is
// skipped and the rest still load. Null bytes give an empty list.
std::vector<GeoPlaceRec> parseGeoTable(const UInt8* bytes, std::size_t length) {
  std::vector<GeoPlaceRec> places;
  if (!bytes) return places;
  const UInt8* p = bytes;
  const UInt8* end = bytes + length;
  // The limit counts places kept, not lines read, so skipped lines don't use it up.
  while (p < end && places.size() < kMaxGeoPlaces) {
    const UInt8* lineEnd = static_cast<const UInt8*>(std::memchr(p, '\n', std::size_t(end - p)));
    if (!lineEnd) lineEnd = end;  // a last line without its line feed counts too
    // Fields of this line only: a short line never reads into the next one.
    const UInt8* fields[5];
    const UInt8* fieldEnds[5];
    int count = 0;
    const UInt8* f = p;
    // f may equal lineEnd: a tab as the line's last character is followed by an empty field, and
    // memchr over zero bytes then finds nothing and ends the loop. Fields after the fifth are
    // never looked at.
    while (count < 5 && f <= lineEnd) {
      const UInt8* tab = static_cast<const UInt8*>(std::memchr(f, '\t', std::size_t(lineEnd - f)));
      fields[count] = f;
      fieldEnds[count] = tab ? tab : lineEnd;
      ++count;
      if (!tab) break;
      f = tab + 1;
    }
    // Moving on before the checks lets each of them use continue without reading the same line
    // again.
    p = lineEnd < end ? lineEnd + 1 : end;
    if (count < 5) continue;
    const UInt8* nameEnd = fieldEnds[0];
    if (nameEnd > fields[0] && nameEnd[-1] == '\r') --nameEnd;
    if (nameEnd == fields[0]) continue;
    const auto latitude = coordinateField(fields[1], fieldEnds[1]);
    const auto longitude = coordinateField(fields[2], fieldEnds[2]);
    // The range test also keeps a heading or shifted columns from becoming places; exactly 90 and
    // 180 degrees are accepted.
    if (!latitude || !longitude || std::fabs(*latitude) > 90 || std::fabs(*longitude) > 180) continue;
    // Guards the direct reads below: one byte of feature class and two of country code. Longer
    // fields are cut, so a carriage return after "FR" drops away.
    if (fieldEnds[4] - fields[4] < 2 || fieldEnds[3] == fields[3]) continue;
    GeoPlaceRec place;
    place.latitude = *latitude;
    place.longitude = *longitude;
    place.featureClass = char(fields[3][0]);
    place.countryCode[0] = char(fields[4][0]);
    place.countryCode[1] = char(fields[4][1]);
    place.name.assign(reinterpret_cast<const char*>(fields[0]), std::size_t(nameEnd - fields[0]));
    places.push_back(std::move(place));
  }
  return places;
}

// The lock is held for the whole read and parse, so a second caller waits and then finds the table
// loaded instead of reading the file again. When the file can't be opened or read, the table stays
// empty and a later call can try again.
void loadGeotables(const FSRef* file) {
  std::unique_lock<std::shared_mutex> lock(gPlacesMutex);
  if (!gPlaces.empty() || !file) return;
  UserFileInput in(POSIXPathOfFSRef(file), std::ios::binary);
  if (!in) return;
  std::vector<UInt8> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return;
  gPlaces = parseGeoTable(data.data(), data.size());
}

std::size_t loadedGeoPlaceCount() {
  std::shared_lock<std::shared_mutex> lock(gPlacesMutex);
  return gPlaces.size();
}

void resetGeotablesForTesting() {
  std::unique_lock<std::shared_mutex> lock(gPlacesMutex);
  gPlaces.clear();
}

// Note the order: longitude comes before latitude. Any output may be null, and those given are
// cleared first, so no old text survives when nothing is found. populated is filled only when the
// nearest place of class 'P' is a different entry from the nearest place overall.
void findNearestGeoPlace(std::string* nearest, std::string* country, std::string* populated, double longitude,
                         double latitude) {
  if (nearest) nearest->clear();
  if (country) country->clear();
  if (populated) populated->clear();
  std::shared_lock<std::shared_mutex> lock(gPlacesMutex);
  // A degree of longitude shrinks with the cosine of the latitude. At 60 degrees the scale is 0.5,
  // so a place 1 degree east scores 0.25 and beats one 0.6 degrees north, which scores 0.36.
  const double scale = std::cos(latitude * M_PI / 180.0);
  const double kNone = std::numeric_limits<double>::infinity();
  double best = kNone, bestPopulated = kNone;
  std::size_t bestIndex = 0, populatedIndex = 0;
  for (std::size_t i = 0; i < gPlaces.size(); ++i) {
    const GeoPlaceRec& place = gPlaces[i];
    const double dLat = latitude - double(place.latitude);
    const double dLon = wrappedLongitudeDifference(longitude, double(place.longitude)) * scale;
    // Squared degrees on a flat approximation: enough to rank places, but not a distance to show
    // anyone.
    const double d = dLat * dLat + dLon * dLon;
    // The strict comparison lets the earlier table entry win a tie.
    if (d < best) {
      best = d;
      bestIndex = i;
    }
    if (place.featureClass == 'P' && d < bestPopulated) {
      bestPopulated = d;
      populatedIndex = i;
    }
  }
  // Still infinite when the table is empty or the position is not a number, since no comparison
  // with NaN succeeds. Past this point bestIndex is valid.
  if (best == kNone) return;
  const GeoPlaceRec& place = gPlaces[bestIndex];
  if (nearest) *nearest = place.name;
  // A code that isn't in the list gives an empty country, while the place name is still returned.
  if (country) *country = countryNameForCode(place.countryCode).value_or(std::string());
  if (populated && bestPopulated != kNone && populatedIndex != bestIndex) *populated = gPlaces[populatedIndex].name;
}

// Returns a copy of the first match in table order, so the result stays valid after the lock is
// released and the table is cleared.
std::optional<GeoPlaceRec> findGeoPlaceNamed(const std::string& name) {
  if (name.empty()) return std::nullopt;
  const auto sameIgnoringCase = [&name](const std::string& other) {
    // The size test must come first: std::equal takes its length from name alone and would run
    // past the end of a shorter other.
    return other.size() == name.size() &&
           std::equal(name.begin(), name.end(), other.begin(), [](char a, char b) {
             // tolower is undefined for negative values, which plain char can hold for bytes above
             // 127. The comparison goes byte by byte, so multi-byte letters are not folded as
             // characters.
             return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
  };
  std::shared_lock<std::shared_mutex> lock(gPlacesMutex);
  for (const GeoPlaceRec& place : gPlaces)
    if (sameIgnoringCase(place.name)) return place;
  return std::nullopt;
}

// The three outputs must not be null. They stay empty when the record has no position or no table
// is loaded. If the nearest place is the populated one, city and location get the same name,
// whereas reverseGeotagFile then sets only the city.
void reverseGeotagEXIFRecord(const EXIFStructRec* record, std::string* city, std::string* country,
                             std::string* location) {
  city->clear();
  country->clear();
  location->clear();
  double latitude = 0, longitude = 0;
  if (!hasEXIFGPSPosition(record) ||
      !readEXIFGPSDetails(record, &latitude, &longitude, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr))
    return;
  std::string nearest, populated;
  findNearestGeoPlace(&nearest, country, &populated, longitude, latitude);
  *city = populated.empty() ? nearest : populated;
  *location = nearest;
}

// Takes the position from EXIF, or else from XMP, and writes the place names back through the IPTC
// record and the XMP packet. A file without a position, or a lookup without a result, returns
// noErr and leaves the file unwritten.
OSErr reverseGeotagFile(ODBContextManager* context, const FSRef* file) {
  EXIFStructRec* record = nullptr;
  readEXIFFromFile(file, &record);
  double latitude = 0, longitude = 0;
  bool has = record && getEXIFGPSLatLong(record, &latitude, &longitude);
  if (!has) {
    T_IPTCRecS* iptc = nullptr;
    Handle packet = nullptr;
    XMPMetaObject* xmp = nullptr;
    OSType container = 0;
    readFileIPTCAndXMP(context, file, &iptc, &packet, &xmp, &container, false, false);
    // Builds or completes an EXIF record from the XMP values, so the same getEXIFGPSLatLong call
    // can read the position from either source.
    if (xmp) fillEXIFRecordFromXMP(xmp, &record);
    has = record && getEXIFGPSLatLong(record, &latitude, &longitude);
    if (packet) DisposeHandle(packet);
    releaseXMPObject(&xmp);
    freeIPTCRecord(&iptc);
  }
  // The coordinates are already in local variables, so the record can go before the early return.
  freeEXIFStruct(&record);
  if (!has) return noErr;

  T_IPTCRecS* iptc = nullptr;
  Handle packet = nullptr;
  XMPMetaObject* xmp = nullptr;
  OSType container = 0;
  // The metadata read for the position search was released in its own block; this read supplies
  // the objects to be changed and the container type that the write needs.
  readFileIPTCAndXMP(context, file, &iptc, &packet, &xmp, &container, false, false);
  createIPTCRecordIfNeeded(&iptc);
  if (!xmp) xmp = makeEmptyXMPObject();
  std::string nearest, country, populated;
  findNearestGeoPlace(&nearest, &country, &populated, longitude, latitude);
  OSErr err = noErr;
  if (iptc && !nearest.empty()) {
    if (!populated.empty()) {
      setIPTCValueFromString(&iptc->city, populated);
      // The location is set only when it differs from the city. Otherwise the location already in
      // the record is kept, as is the country when its code is unknown.
      setIPTCValueFromString(&iptc->location, nearest);
    } else {
      setIPTCValueFromString(&iptc->city, nearest);
    }
    if (!country.empty()) setIPTCValueFromString(&iptc->country, country);
    // Must come before the write: it carries the new IPTC values into the XMP and is handed the
    // packet that writeMetadataToFile then receives.
    storeIPTCRecordInXMP(&xmp, iptc, &packet);
    const std::string extension = getUpperCaseExtension(POSIXPathOfFSRef(file));
    err = writeMetadataToFile(context, container, extension.c_str(), iptc, packet, 1, file);
  }
  if (packet) DisposeHandle(packet);
  releaseXMPObject(&xmp);
  freeIPTCRecord(&iptc);
  return err;
}

// Compares exactly two characters, so the code needs no terminating zero. Upper case is required:
// "fr" finds nothing.
std::optional<std::string> countryNameForCode(const char code[2]) {
  if (!code) return std::nullopt;
  for (const Country& c : kCountries)
    if (c.code[0] == code[0] && c.code[1] == code[1]) return getLocalizedString(c.name);
  return std::nullopt;
}

std::vector<std::string> countryCodes() {
  std::vector<std::string> codes;
  for (const Country& c : kCountries) codes.emplace_back(c.code);
  return codes;
}

namespace {
// The position in this list is the tableIndex of the functions below and also the search order:
// when several tables exist, all.txt wins.
constexpr const char* kGeonamesFiles[] = {"all.txt", "cities1000.txt", "cities5000.txt"};
}

std::optional<std::string> geonamesTablePath() {
  const std::string support = getSupportFolderURL(1);
  if (support.empty()) return std::nullopt;
  std::error_code ec;
  for (const char* name : kGeonamesFiles) {
    const std::string path = support + "/geonames/" + name;
    // With the error code overload, a path that can't be examined counts as absent instead of
    // throwing.
    if (std::filesystem::exists(path, ec)) return path;
  }
  return std::nullopt;
}

// Gives the place where a table belongs, whether or not it exists yet, and creates the folder on
// the way. An index outside 0 to 2 gives the folder itself.
std::optional<std::string> geonamesFilePath(int tableIndex) {
  const std::string support = getSupportFolderURL(1);
  if (support.empty()) return std::nullopt;
  const std::string folder = support + "/geonames";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // Decides success in place of the result of create_directories, which also returns false when
  // the folder was there before.
  if (!std::filesystem::is_directory(folder, ec)) return std::nullopt;
  if (tableIndex < 0 || tableIndex > 2) return folder;
  return folder + "/" + kGeonamesFiles[tableIndex];
}

// Unlike geonamesFilePath, an index out of range falls back to the full table.
std::string geonamesDownloadPath(int tableIndex) {
  return tableIndex == 2 ? "/files/geonames/cities5000.gz"
         : tableIndex == 1 ? "/files/geonames/cities1000.gz"
                           : "/files/geonames/all.gz";
}

// ---- Streamed download ----------------------------------------------------------------------

struct GeonamesInflater::Impl {
  std::string destination;
  std::uint64_t maxBytes = 0;
  std::uint64_t written = 0;
  // Zeroed because inflateInit2 reads the allocator fields; null there selects zlib's own
  // allocation.
  z_stream zs{};
  bool zsReady = false;
  // Set once the compressed stream has reached its proper end; finish refuses without it, so a
  // download that was cut short never replaces a table.
  bool ended = false;
  // Stays set: after one failure append refuses further data and finish discards the file.
  bool failed = false;
  ReplacementFile file;
  // True while the replacement file is this object's to commit or abandon.
  bool fileOpen = false;
};

GeonamesInflater::GeonamesInflater(std::string destination, std::uint64_t maxBytes) : impl_(new Impl) {
  impl_->destination = std::move(destination);
  impl_->maxBytes = maxBytes;
  // 15 + 32: zlib or gzip framing, detected from the header.
  impl_->zsReady = inflateInit2(&impl_->zs, 15 + 32) == Z_OK;
  impl_->failed = !impl_->zsReady;
}

// An object destroyed without a successful finish drops its unfinished file here. inflateEnd may
// run only on a stream whose initialisation succeeded.
GeonamesInflater::~GeonamesInflater() {
  abandon();
  if (impl_->zsReady) inflateEnd(&impl_->zs);
  delete impl_;
}

// Takes the next piece of the download, cut at any byte, since zlib keeps its state between calls.
// False means the whole download is lost, not just this piece.
bool GeonamesInflater::append(const UInt8* bytes, std::size_t length) {
  Impl& s = *impl_;
  if (s.failed) return false;
  if (length == 0) return true;
  if (s.ended) {
    // Bytes after the end of the stream: no table we know.
    s.failed = true;
    return false;
  }
  // Opened with the first non-empty piece, so a download that delivers nothing creates no file.
  if (!s.fileOpen) {
    if (openReplacement(s.destination, &s.file, 0644, kOwnNumberedLines) != 0) {
      s.failed = true;
      return false;
    }
    s.fileOpen = true;
  }
  UInt8 out[65536];
  s.zs.next_in = const_cast<Bytef*>(bytes);
  s.zs.avail_in = uInt(length);
  while (s.zs.avail_in > 0 && !s.ended) {
    s.zs.next_out = out;
    s.zs.avail_out = sizeof out;
    const int rc = inflate(&s.zs, Z_NO_FLUSH);
    // Z_BUF_ERROR only says that no progress was possible, which zlib does not count as damage;
    // more input can continue the stream.
    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
      s.failed = true;
      return false;
    }
    const std::size_t produced = sizeof out - s.zs.avail_out;
    s.written += produced;
    // The limit counts unpacked bytes and is tested before writing, which stops a small download
    // from unpacking without bound. With a limit of 100000, a block of 65536 followed by 34464
    // passes, and one byte more fails.
    if (s.written > s.maxBytes || (produced && writeAllBytes(s.file.fd, out, produced) != 0)) {
      s.failed = true;
      return false;
    }
    if (rc == Z_STREAM_END) s.ended = true;
    // Without progress another round would do the same again, so this leaves the loop.
    if (rc == Z_BUF_ERROR && produced == 0) break;
  }
  // Catches extra bytes in the same piece as the stream's end; the test at the top of append
  // catches those that arrive in a later piece.
  if (s.ended && s.zs.avail_in > 0) {
    s.failed = true;
    return false;
  }
  return true;
}

bool GeonamesInflater::finish() {
  Impl& s = *impl_;
  // An empty table is refused too, so a valid stream of zero bytes can't replace an existing file.
  if (s.failed || !s.ended || !s.fileOpen || s.written == 0) {
    abandon();
    return false;
  }
  // Cleared before the commit, so the destructor's abandon doesn't touch a file that has been
  // handed over, whatever the commit returns.
  s.fileOpen = false;
  return commitReplacement(&s.file) == 0;
}

// Can be called repeatedly: with no file open it does nothing.
void GeonamesInflater::abandon() {
  if (impl_->fileOpen) abandonReplacement(&impl_->file);
  impl_->fileOpen = false;
}

}  // namespace od
