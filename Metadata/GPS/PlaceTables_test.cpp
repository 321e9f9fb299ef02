/*
 * Tests reverse geotagging from parsing a table's text to writing place names into a photo, and
 * the download of a table. The loaded table is shared by the whole process and the first one with
 * a place stays, so tests load theirs through LoadedTable, which forgets it before and after, or
 * reset it by hand. Searches then run against a few rows whose distances can be checked on paper.
 * The download tests work on files in scratch folders and compare what is on disk after each run.
 */
#include "Metadata/GPS/PlaceTables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "Backend/Utils/HostServices.h"
#include "Metadata/ExifTool/ExifToolTestSupport.h"
#include "Metadata/GPS/GPSTags.h"
#include "Metadata/GPS/ODGPSBridge.h"
#include "tests/CoreContextSupport.h"

namespace od {
namespace {

using test::ScratchFolder;

/// A loaded table made of the text, forgotten again at the end.
struct LoadedTable {
  ScratchFolder dir;
  explicit LoadedTable(const std::string& text) {
    // A table left by an earlier test would otherwise be kept, and the text given here would never
    // be loaded.
    resetGeotablesForTesting();
    const std::string path = dir.file("table.txt");
    test::writeFileBytes(path, {text.begin(), text.end()});
    ODGPSBridge::readGeotablesFromPath(path);
  }
  ~LoadedTable() { resetGeotablesForTesting(); }
};

struct Nearest {
  std::string nearest, country, populated;
};

// Takes latitude first, as the table rows do; findNearestGeoPlace wants longitude first, so the
// two are swapped in the call.
Nearest nearestTo(double latitude, double longitude) {
  Nearest n;
  findNearestGeoPlace(&n.nearest, &n.country, &n.populated, longitude, latitude);
  return n;
}

/// A new record holding the position (the caller frees it).
EXIFStructRec* recordAt(double latitude, double longitude) {
  // Starts as null and is passed by address, so that the setter can supply the record.
  EXIFStructRec* record = nullptr;
  GPSWriteValues at;
  at.latitude = latitude;
  at.longitude = longitude;
  setGPSInEXIFRecord(&record, at);
  return record;
}

TEST(PlaceTables, FindsTheNearestPlaceAndCity) {
  LoadedTable table(
      "Lake Zurich\t47.25\t8.7\tH\tCH\tx\n"
      "Rapperswil\t47.23\t8.82\tP\tCH\tx\n"
      "Zurich\t47.37\t8.54\tP\tCH\n"
      "West\t10.0\t-1.0\tP\tDE\n"
      "East\t10.0\t1.0\tP\tUS\n"
      "Dateline\t-16.0\t179.9\tP\tFJ\n"
      "Far\t-16.0\t-179.5\tT\tFJ\n"
      "North\t60.6\t30.0\tP\tRS\n"
      "EastOfIt\t60.0\t30.9\tP\tRU\n");
  struct Case {
    const char* name;
    double latitude, longitude;
    const char* nearest;
    const char* country;
    const char* populated;
  };
  // At the date line, -179.95 to 179.9 is 0.15 degrees once wrapped, against 0.45 to Far;
  // unwrapped it would be 359.85 and Far would win. By the lake, Rapperswil is 0.02 degrees of
  // latitude and about 0.07 of scaled longitude away, nearer than Zurich. West and East are both
  // exactly one degree from the tie position.
  const Case cases[] = {
      {"by a lake: the lake, and the nearest city", 47.25, 8.71, "Lake Zurich", "SWITZERLAND", "Rapperswil"},
      {"on a city: no separate city", 47.37, 8.54, "Zurich", "SWITZERLAND", ""},
      {"a tie: the first in the table", 10.0, 0.0, "West", "GERMANY", ""},
      {"across the date line", -16.0, -179.95, "Dateline", "FIJI", ""},
      // 0.9 degrees of longitude at 60 degrees are 0.45 of latitude: nearer than 0.6 north.
      {"longitude scaled by latitude", 60.0, 30.0, "EastOfIt", "RUSSIAN FEDERATION", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Nearest n = nearestTo(c.latitude, c.longitude);
    EXPECT_EQ(n.nearest, c.nearest);
    EXPECT_EQ(n.country, c.country);
    EXPECT_EQ(n.populated, c.populated);
  }
  // A code outside the table gives no country.
  EXPECT_EQ(nearestTo(60.7, 30.0).country, "");
}

TEST(PlaceTables, EmptyTablesAndTablesWithoutCitiesAnswerNothingMore) {
  {
    LoadedTable table("");
    const Nearest n = nearestTo(1, 2);
    EXPECT_EQ(n.nearest + n.country + n.populated, "");
  }
  {
    LoadedTable table("Lake\t1\t2\tH\tDE\n");
    // The position is the lake's own, so the distance is zero; without a "P" row there is no city
    // to name.
    const Nearest n = nearestTo(1, 2);
    EXPECT_EQ(n.nearest, "Lake");
    EXPECT_EQ(n.populated, "");
  }
}

TEST(PlaceTables, DamagedLinesAreLeftOut) {
  // Exceeds the limit of 40 characters on a coordinate field.
  const std::string sixty(60, '9');
  const std::string text = "Good\t1.5\t2.5\tP\tDE\n"
                           "Long\t" + sixty + "\t2\tP\tDE\n"
                           "Short\t1\t2\n"
                           "\t1\t2\tP\tDE\n"
                           "Nan\tnan\t2\tP\tDE\n"
                           "Off\t95\t2\tP\tDE\n"
                           "NoCode\t1\t2\tP\tD\n"
                           "Crlf\t3\t4\tP\tUS\r\n"
                           "Last\t-1\t-2\tA\tAS";  // no final line feed
  const auto places = parseGeoTable(reinterpret_cast<const UInt8*>(text.data()), text.size());
  // Three of the nine lines survive. The others have an overlong latitude, missing columns, an
  // empty name, a latitude that is no number, one beyond 90 degrees, and a country code of one
  // letter.
  ASSERT_EQ(places.size(), 3u);
  EXPECT_EQ(places[0].name, "Good");
  EXPECT_FLOAT_EQ(places[0].latitude, 1.5f);
  EXPECT_EQ(places[1].name, "Crlf");
  EXPECT_EQ(places[2].name, "Last");
  EXPECT_EQ(places[2].featureClass, 'A');
  // The code is two characters without a terminating zero, so the length must be given.
  EXPECT_EQ(std::string(places[2].countryCode, 2), "AS");
}

TEST(PlaceTables, CountryNames) {
  const char* kPartCodes =
      "AD AE AF AG AI AL AM AN AO AQ AR AS AT AU AW AX AZ BA BB BD BE BF BG BH BI BJ BM BN BO BR BS BT BV BW BY BZ "
      "CA CC CD CF CG CH CI CK CL CM CN CO CR CS CU CV CX CY CZ DE DJ DK DM DO DZ EC EE EG EH ER ES ET FI FJ FK FM "
      "FO FR GA GB GD GE GF GH GI GL GM GN GP GQ GR GS GT GU GW GY HK HM HN HR HT HU ID IE IL IN IO IQ IR IS IT JM "
      "JO JP KE KG KH KI KM KN KP KR KW KY KZ LA LB LC LI LK LR LS LT LU LV LY MA MC MD MG MH MK ML MM MN MO MP MQ "
      "MR MS MT MU MV MW MX MY MZ NA NC NE NF NG NI NL NO NP NR NU NZ OM PA PE PF PG PH PK PL PM PN PR PS PT PW PY "
      "QA RE RO RU RW SA SB SC SD SE SG SH SI SJ SK SL SM SN SO SR ST SV SY SZ TC TD TF TG TH TJ TK TL TM TN TO TR "
      "TT TV TW TZ UA UG UM US UY UZ VA VC VE VG VI VN VU WF WS YE YT ZA ZM ZW";
  std::istringstream in(kPartCodes);
  std::vector<std::string> codes;
  for (std::string c; in >> c;) codes.push_back(c);
  // Checks the list above before it is compared, so that a slip in it shows up as a wrong count.
  EXPECT_EQ(codes.size(), 240u);
  EXPECT_EQ(countryCodes(), codes);
  struct Case {
    const char* code;
    const char* name;
  };
  // The names are compared exactly: the space after BOTSWANA belongs to the expected name.
  const Case cases[] = {{"DE", "GERMANY"}, {"US", "USA"}, {"AF", "AFGHANISTAN"}, {"AS", "AMERICAN SAMOA"},
                        {"BW", "BOTSWANA "}, {"HR", "CROATIA (local name: Hrvatska)"}};
  // A missing name turns into "-", which matches no expected name and so fails visibly.
  for (const Case& c : cases) EXPECT_EQ(countryNameForCode(c.code).value_or("-"), c.name) << c.code;
  for (const char* none : {"RS", "ME", "GG", "SS", "zz"}) EXPECT_FALSE(countryNameForCode(none)) << none;
}

TEST(PlaceTables, NamesThePlacesOfAFileInItsIPTC) {
  OD_REQUIRE_EXIFTOOL();
  test::startCoreAsInstalled();
  LoadedTable table("Lake Zurich\t47.25\t8.7\tH\tCH\n"
                    "Rapperswil\t47.23\t8.82\tP\tCH\n");
  const std::string image = table.dir.file("photo.jpg");
  ASSERT_TRUE(test::makeEXIFJPEG(image));
  // The position is 0.01 degrees east of the lake, so nearest place and nearest city differ and a
  // mix-up of City and Sub-location would show.
  ASSERT_TRUE(test::exifToolSet(image, "-GPSLatitude=47.25 -GPSLatitudeRef=N -GPSLongitude=8.71 -GPSLongitudeRef=E"));
  EXPECT_EQ(ODGPSBridge::reverseGeotagForPath(image), noErr);
  const auto v = test::exifToolValues(image, {"IPTC:City", "IPTC:Sub-location", "IPTC:Country-PrimaryLocationName"});
  EXPECT_EQ(v[0], "Rapperswil");
  EXPECT_EQ(v[1], "Lake Zurich");
  EXPECT_EQ(v[2], "SWITZERLAND");

  // The record form for the IPTC editor.
  EXIFStructRec* record = recordAt(47.23, 8.82);
  std::string city, country, location;
  reverseGeotagEXIFRecord(record, &city, &country, &location);
  // On the city itself the search reports no separate populated place, so the city has to come
  // from the nearest place.
  EXPECT_EQ(city, "Rapperswil");
  EXPECT_EQ(location, "Rapperswil");
  EXPECT_EQ(country, "SWITZERLAND");
  freeEXIFStruct(&record);
}

TEST(PlaceTables, WithoutATableTheDownloadIsOfferedAndItsEndDecides) {
  ScratchFolder home;
  const char* old = std::getenv("XDG_DATA_HOME");
  // Copied because setenv may invalidate the text getenv returned.
  const std::string saved = old ? old : "";
  // Moves the support folder into the scratch folder, where no table exists yet, so a table
  // installed on the machine cannot influence the result.
  setenv("XDG_DATA_HOME", home.path().c_str(), 1);
  test::startCoreAsInstalled();
  resetGeotablesForTesting();
  std::vector<std::string> alerts, dialogs;
  bool download = false;
  HostServices s;
  s.alert = [&](const HostAlert& a) {
    alerts.push_back(a.message);
    return 0;
  };
  // Plays the download dialog: 0 declines, 1 reports success after a table has been written. The
  // flag is captured by reference, so setting it later changes the answer of the same handler.
  s.dialogRequest = [&](const std::string& name, const std::string&) {
    dialogs.push_back(name);
    if (!download) return 0;
    // Index 1 is cities1000.txt; asking for its path also makes the missing folder, so the write
    // below can succeed.
    const auto path = geonamesFilePath(1);
    const std::string text = "Bern\t46.95\t7.45\tP\tCH\n";
    if (path) test::writeFileBytes(*path, {text.begin(), text.end()});
    return 1;
  };
  installHostServices(s);
  EXIFStructRec* record = recordAt(47, 7.5);
  std::string city, country, location;
  EXPECT_FALSE(ODGPSBridge::reverseGeotagForEXIFPtr(record, &city, &country, &location));
  EXPECT_EQ(dialogs, std::vector<std::string>{"ODDownloadGeonamesDialog"});
  EXPECT_TRUE(alerts.empty());
  download = true;
  EXPECT_TRUE(ODGPSBridge::reverseGeotagForEXIFPtr(record, &city, &country, &location));
  EXPECT_EQ(city, "Bern");
  EXPECT_EQ(geonamesTablePath().value_or(""), home.path() + "/Ordalith/geonames/cities1000.txt");
  freeEXIFStruct(&record);
  resetGeotablesForTesting();
  // The handlers refer to local variables of this test and must be gone before it returns.
  resetHostServices();
  if (old) setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else unsetenv("XDG_DATA_HOME");
}

TEST(PlaceTables, DownloadsBecomeTheTableOnlyWhenWhole) {
  OD_REQUIRE_INSTALLED(test::haveTool("gzip"), "gzip");
  ScratchFolder dir;
  const std::string table = dir.file("cities1000.txt");
  // Known old content reveals whether a failed download touched the existing table.
  test::writeFileBytes(table, {'o', 'l', 'd'});
  std::string text;
  // Gives 468,890 bytes of text, far above the cap of 1000 used below.
  for (int i = 0; i < 20000; ++i) text += "Place" + std::to_string(i) + "\t1.0\t2.0\tP\tDE\n";
  test::writeFileBytes(dir.file("t.txt"), {text.begin(), text.end()});
  // gzip replaces t.txt with t.txt.gz, which leaves two files in the folder: the old table and the
  // download.
  ASSERT_TRUE(test::runCommand("gzip -f " + dir.file("t.txt")));
  const auto gz = test::readFileBytes(dir.file("t.txt.gz"));
  ASSERT_GT(gz.size(), 100u);

  struct Case {
    const char* name;
    std::size_t length;
    std::uint64_t cap;
    bool whole;
  };
  // The whole download must come last: it replaces the content "old" that the two failing cases
  // expect to find.
  const Case cases[] = {
      {"truncated", gz.size() / 2, std::uint64_t(1) << 30, false},
      {"larger than the cap", gz.size(), 1000, false},
      {"whole", gz.size(), std::uint64_t(1) << 30, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // The inner block destroys the inflater before the folder is examined, so its cleanup is
      // included in the file count.
      GeonamesInflater inflater(table, c.cap);
      // Feeds pieces of 777 bytes, the last one shorter, as a network would. The result of append
      // is ignored on purpose: pieces keep coming after a failure, and finish must still answer
      // false.
      for (std::size_t at = 0; at < c.length; at += 777)
        inflater.append(gz.data() + at, std::min<std::size_t>(777, c.length - at));
      EXPECT_EQ(inflater.finish(), c.whole);
    }
    const auto now = test::readFileBytes(table);
    EXPECT_EQ(std::string(now.begin(), now.end()), c.whole ? text : "old");
    std::size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
    EXPECT_EQ(files, 2u);  // the table and the download: no temporary left behind
  }
  // Garbage is no table either.
  GeonamesInflater garbage(dir.file("x.txt"));
  // These bytes begin neither a gzip nor a zlib stream, so the first append fails already.
  const UInt8 junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_FALSE(garbage.append(junk, sizeof junk));
  EXPECT_FALSE(garbage.finish());
  EXPECT_FALSE(std::filesystem::exists(dir.file("x.txt")));
}

}  // namespace
}  // namespace od
