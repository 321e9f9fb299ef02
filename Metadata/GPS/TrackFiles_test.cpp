/*
 * Checks the track readers in two ways: against the rows gpsbabel prints for the same logs, and
 * against expected values written out beside small inline documents. The helpers at the top build
 * logger, GPX and NMEA text. The tests write it to a scratch folder or pass it straight to the
 * reader, then compare points, alerts and opened URLs, the last two through a recording host.
 * Comparison goes index by index, so both sides must be in time order, with equal times in file
 * order. The last two tests leave tracks aside and drive the position finder's worker thread
 * through a replaced search and through its own release during a delivery.
 */
#include "Metadata/GPS/TrackFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "Backend/Utils/HostServices.h"
#include "Metadata/ExifTool/ExifToolTestSupport.h"
#include "Metadata/GPS/GPSTestSupport.h"
#include "tests/CoreContextSupport.h"

namespace od {
namespace {

using test::ScratchFolder;

using TrackHost = test::RecordingHost;
using test::nmeaSentence;

/// A V-900 log line: fields padded with NULs to the logger's widths.
std::string v900Line(bool advanced, int index, const char* date, const char* time, const char* lat, const char* lon,
                     const char* height) {
  // The size test comes before the subtraction because both values are unsigned: a text longer
  // than n would otherwise wrap to a huge count. Such a text is kept whole, and "512" padded to 5
  // gets two NULs.
  auto pad = [](std::string s, std::size_t n) { return s + std::string(n > s.size() ? n - s.size() : 0, '\0'); };
  std::string line = pad(std::to_string(index), 6) + ",T," + date + "," + time + "," + pad(lat, 10) + "," +
                     pad(lon, 11) + "," + pad(height, 5) + "," + pad("0", 4) + "," + pad("0", 3) + ",";
  // These five fields stand between HEADING and VOX, as in the advanced header, so the row has 15
  // fields instead of 10 and the positions of the first nine stay the same.
  if (advanced) line += "3D," + pad("SPS", 4) + "," + pad("1.0", 5) + "," + pad("1.0", 5) + "," + pad("1.0", 5) + ",";
  // The last column holds nine NULs and no line end follows; the caller adds it, which lets a log
  // stop right after its last field.
  return line + pad("", 9);
}

// Three rows that between them use all four hemisphere letters. With finalLineEnd false the third
// row ends at the end of the text, the case where a reader that waits for a line feed would lose a
// point.
std::string v900Log(bool advanced, bool finalLineEnd) {
  std::string text = advanced ? "INDEX,TAG,DATE,TIME,LATITUDE N/S,LONGITUDE E/W,HEIGHT,SPEED,HEADING,FIX MODE,VALID,"
                                "PDOP,HDOP,VDOP,VOX\r\n"
                              : "INDEX,TAG,DATE,TIME,LATITUDE N/S,LONGITUDE E/W,HEIGHT,SPEED,HEADING,VOX\r\n";
  text += v900Line(advanced, 1, "240501", "100000", "48.123456N", "011.654321W", "512") + "\r\n";
  text += v900Line(advanced, 2, "240501", "100010", "33.500000S", "151.250000E", "7") + "\r\n";
  // A position just off the equator and the zero meridian, one second before midnight: lost
  // leading zeros or a wrong day would show here.
  text += v900Line(advanced, 3, "240502", "235959", "0.000100N", "000.000200E", "1");
  if (finalLineEnd) text += "\r\n";
  return text;
}

// The time is kept as seconds since 1970, so it compares directly with secondsSince1970 of a read
// point; -1 marks a date that utcDateFromFields refused.
struct BabelPoint {
  double latitude, longitude, altitude, seconds;
};

/// gpsbabel's unicsv rows (UTC) of a file: latitude, longitude, altitude, whole seconds.
std::vector<BabelPoint> gpsbabelPoints(const std::string& format, const std::string& path, const char* what) {
  // Only the path is shell-quoted; format and what go into the command as they are, so they must
  // stay plain words such as the literals in the case table. "-F -" sends the rows to standard
  // output.
  const std::string out = test::captureCommand("gpsbabel " + std::string(what) + " -i " + format + " -f " +
                                               test::shellQuoted(path) + " -o unicsv,utc=0 -F -");
  std::vector<BabelPoint> points;
  std::istringstream lines(out);
  std::string line;
  std::vector<std::string> header;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> f;
    std::string cell;
    bool quoted = false;
    for (char c : line) {
      // A quote only toggles the state and is dropped, so a comma between quotes stays in its
      // cell: "a,b" in quotes is one cell, not two.
      if (c == '"') quoted = !quoted;
      else if (c == ',' && !quoted) f.push_back(cell), cell.clear();
      else cell += c;
    }
    // No comma follows the last cell, so it is added after the loop; without this each row would
    // lose its final column.
    f.push_back(cell);
    // The first line names the columns and is no point. Later rows look their cells up by these
    // names, so the order in which gpsbabel writes them doesn't matter.
    if (header.empty()) {
      header = f;
      continue;
    }
    auto column = [&](const char* name) -> std::string {
      // Both lengths bound the search, so a column that is absent, or lies beyond the end of a
      // short row, gives an empty text.
      for (std::size_t i = 0; i < header.size() && i < f.size(); ++i)
        if (header[i] == name) return f[i];
      return {};
    };
    BabelPoint p{};
    // std::stod throws on an empty text, so a row without a position ends the test instead of
    // counting as 0 degrees.
    p.latitude = std::stod(column("Latitude"));
    p.longitude = std::stod(column("Longitude"));
    const std::string alt = column("Altitude");
    // A missing height becomes 0, the value a TrackPoint also has when its file gives none.
    p.altitude = alt.empty() ? 0 : std::stod(alt);
    const std::string d = column("Date"), t = column("Time");
    // The fields are cut at fixed places: "2024/05/01" gives 2024, 05 and 01 from offsets 0, 5 and
    // 8, and "10:00:05" gives its parts from 0, 3 and 6. Anything after the seconds is ignored.
    const auto when = utcDateFromFields(std::stoi(d.substr(0, 4)), std::stoi(d.substr(5, 2)),
                                        std::stoi(d.substr(8, 2)), std::stoi(t.substr(0, 2)),
                                        std::stoi(t.substr(3, 2)), std::stoi(t.substr(6, 2)));
    p.seconds = when ? secondsSince1970(*when) : -1;
    points.push_back(p);
  }
  return points;
}

// The three track points run backwards in time: 10:00:00Z, then 10:00:10+02:00, which is
// 08:00:10Z, then 07:00:00Z in a second track. Sorting must therefore reverse them, across tracks
// as well. The waypoint at 09:00 must not appear among them, and the last point has no height.
const char* kTrackAndWaypointsGPX =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
    "<wpt lat=\"1.5\" lon=\"2.5\"><ele>3</ele><time>2024-05-01T09:00:00Z</time><name>W</name></wpt>\n"
    "<trk><trkseg>\n"
    "<trkpt lat=\"48.123456\" lon=\"-11.654321\"><ele>512.5</ele><time>2024-05-01T10:00:00.123Z</time>"
    "<desc>Fish &amp; Chips</desc></trkpt>\n"
    "<trkpt lat=\"-33.5\" lon=\"151.25\"><ele>7</ele><time>2024-05-01T10:00:10+02:00</time></trkpt>\n"
    "</trkseg></trk>\n"
    "<trk><trkseg><trkpt lat=\"10\" lon=\"20\"><time>2024-05-01T07:00:00Z</time></trkpt></trkseg></trk>\n"
    "</gpx>\n";

// Without a namespace, elements have to be found by plain name. The two points are ten seconds
// apart across a new year, and the second has no height.
const char* kPlainGPX10 =
    "<?xml version=\"1.0\"?>\n<gpx version=\"1.0\">\n<trk><trkseg>\n"
    "<trkpt lat=\"45.0\" lon=\"7.0\"><ele>100</ele><time>2023-12-31T23:59:59Z</time></trkpt>\n"
    "<trkpt lat=\"45.001\" lon=\"7.002\"><time>2024-01-01T00:00:09Z</time></trkpt>\n"
    "</trkseg></trk></gpx>\n";

// With no track point in the document, the waypoints themselves become the points.
const char* kWaypointsOnlyGPX =
    "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
    "<wpt lat=\"-12.25\" lon=\"-77.125\"><ele>154</ele><time>2022-06-01T12:00:00Z</time></wpt>\n"
    "<wpt lat=\"-12.5\" lon=\"-77.5\"><time>2022-06-01T12:30:00Z</time></wpt>\n"
    "</gpx>\n";

std::string nmeaLog() {
  // Each position comes as a pair with the same time: GGA has the height but no date, RMC has the
  // date (010524 is 1 May 2024) but no height, so a full point needs both. 4807.038 is 48 degrees
  // and 7.038 minutes, or 48.1173 degrees. The second pair has half a second in its time, which is
  // dropped.
  return nmeaSentence("GPGGA,100000,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,") +
         nmeaSentence("GPRMC,100000,A,4807.038,N,01131.000,E,022.4,084.4,010524,003.1,W") +
         nmeaSentence("GPGGA,100005.50,4807.138,S,01131.100,W,1,08,0.9,550.0,M,46.9,M,,") +
         nmeaSentence("GPRMC,100005.50,A,4807.138,S,01131.100,W,022.4,084.4,010524,003.1,W") +
         nmeaSentence("GPGGA,100010,0000.500,N,00000.250,E,1,08,0.9,12.0,M,46.9,M,,") +
         nmeaSentence("GPRMC,100010,A,0000.500,N,00000.250,E,022.4,084.4,010524,003.1,W");
}

TEST(TrackFiles, ReadsWhatGpsbabelReads) {
  OD_REQUIRE_INSTALLED(test::haveTool("gpsbabel"), "Debian's gpsbabel");
  TrackHost host;
  ScratchFolder dir;
  struct Case {
    const char* name;
    const char* file;
    std::string content;
    const char* babelFormat;
    const char* babelWhat;
    // gpsbabel reads logger lines only with their line end: it reads the same log
    // with the last one added, the row we keep.
    bool oracleNeedsLineEnd = false;
  };
  // The last word of a row chooses what gpsbabel prints, "-t" for tracks and "-w" for waypoints;
  // it has to match the kind of point our reader takes from that file.
  const Case cases[] = {
      {"GPX 1.1 with track points and waypoints", "a.gpx", kTrackAndWaypointsGPX, "gpx", "-t"},
      {"GPX 1.0 without namespace", "b.gpx", kPlainGPX10, "gpx", "-t"},
      {"waypoints only", "c.gpx", kWaypointsOnlyGPX, "gpx", "-w"},
      {"NMEA RMC with GGA", "d.nmea", nmeaLog(), "nmea", "-t"},
      {"V-900 basic", "e.csv", v900Log(false, true), "v900", "-t"},
      {"V-900 basic without final line feed", "f.csv", v900Log(false, false), "v900", "-t", true},
      {"V-900 advanced", "g.csv", v900Log(true, true), "v900", "-t"},
      {"V-900 advanced without final line feed", "h.csv", v900Log(true, false), "v900", "-t", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(c.file);
    ASSERT_TRUE(test::writeFileBytes(path, std::vector<std::uint8_t>(c.content.begin(), c.content.end())));
    // A new window for each case, so points left from the previous file can't stand in for a
    // failed read.
    ODGPXWindowController window;
    ASSERT_TRUE(window.readFromPath(path));
    std::string oracle = path;
    if (c.oracleNeedsLineEnd) {
      oracle = path + ".oracle";
      const std::string ended = c.content + "\r\n";
      ASSERT_TRUE(test::writeFileBytes(oracle, std::vector<std::uint8_t>(ended.begin(), ended.end())));
    }
    std::vector<BabelPoint> expected = gpsbabelPoints(c.babelFormat, oracle, c.babelWhat);
    // gpsbabel's rows come in file order while the window sorts by time. The sort must be stable,
    // as the window's is, or points of equal time could pair up wrongly below.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const BabelPoint& a, const BabelPoint& b) { return a.seconds < b.seconds; });
    const std::vector<TrackPoint>& got = window.GPXData();
    ASSERT_EQ(got.size(), expected.size());
    // readFromPath also answers true for an empty result, and two empty lists have equal sizes, so
    // this keeps a case from passing without comparing a point.
    ASSERT_FALSE(got.empty());
    for (std::size_t i = 0; i < got.size(); ++i) {
      // The rows carry decimal text, so exact equality can't be asked: 4807.138 is 48.11896666...
      // degrees. A millionth of a degree is about 11 cm on the ground.
      EXPECT_NEAR(got[i].latitude, expected[i].latitude, 1e-6) << i;
      EXPECT_NEAR(got[i].longitude, expected[i].longitude, 1e-6) << i;
      EXPECT_NEAR(got[i].altitude, expected[i].altitude, 0.05) << i;
      // Both sides hold whole seconds, so this comparison is exact.
      EXPECT_EQ(secondsSince1970(got[i].dateTime), expected[i].seconds) << i;
    }
    EXPECT_TRUE(host.alerts.empty());
  }
}

TEST(TrackFiles, ReadsTimesAltitudesAndFixesAsLoggersMeanThem) {
  TrackHost host;
  ODGPXWindowController window;
  // Returns the instant of a one-point document, or -1 when the read gives anything but one point.
  // The upper-case type also exercises the dispatch's disregard of case.
  auto gpx = [&](const std::string& time) {
    const std::string text = "<gpx><trk><trkseg><trkpt lat=\"1\" lon=\"2\"><time>" + time +
                             "</time></trkpt></trkseg></trk></gpx>";
    const std::vector<UInt8> data(text.begin(), text.end());
    auto points = window.readFromData(&data, "GPX");
    return points && points->size() == 1 ? secondsSince1970((*points)[0].dateTime) : -1.0;
  };
  // The fraction is dropped; Z, an offset and no zone name instants.
  EXPECT_EQ(gpx("2024-05-01T10:00:00.123Z"), gpx("2024-05-01T10:00:00Z"));
  EXPECT_EQ(gpx("2024-05-01T12:00:00+02:00"), gpx("2024-05-01T10:00:00Z"));
  EXPECT_EQ(gpx("2024-05-01T10:00:00"), gpx("2024-05-01T10:00:00Z"));
  // The comparisons above would also hold if both sides failed with -1; this absolute value rules
  // that out for the time they share.
  EXPECT_EQ(gpx("2024-05-01T10:00:00Z"), 1714557600.0);

  // GGA height in feet; a void RMC fix is no point.
  const std::string nmea = nmeaSentence("GPGGA,100000,4807.038,N,01131.000,E,1,08,0.9,1000,f,46.9,M,,") +
                           nmeaSentence("GPRMC,100000,A,4807.038,N,01131.000,E,0,0,010524,,") +
                           nmeaSentence("GPRMC,100010,V,4807.038,N,01131.000,E,0,0,010524,,");
  const auto points = window.parseGPXDataFromNMEAString(nmea);
  ASSERT_EQ(points.size(), 1u);
  // The unit letter f marks feet: 1000 * 0.3048 = 304.8 metres.
  EXPECT_NEAR(points[0].altitude, 304.8, 1e-9);
  EXPECT_NEAR(points[0].latitude, 48 + 7.038 / 60, 1e-12);

  ODTimeZoneDialog zone;
  zone.timeZone = 200;
  // 200 hundredths is two hours east, and the interval takes them away: -(2 * 3600) = -7200.
  // Below, -550 is five and a half hours west and adds 19800.
  EXPECT_EQ(zone.timeIntervalFromGMT(), -7200);
  zone.timeZone = -550;
  EXPECT_EQ(zone.timeIntervalFromGMT(), 19800);

  // Display texts of a point.
  EXPECT_EQ(ODGPXWindowController::stringForLatitude(-48.5), "48\u00B0 30' 0.00\" S");
  // Seconds that round up to 60.00 carry into the minutes and degrees.
  EXPECT_EQ(ODGPXWindowController::stringForLongitude(12.9999999), "13\u00B0 0' 0.00\" E");
  // 512.25 is exact in binary, so it is a true tie between 512.2 and 512.3, and it goes to the
  // even digit.
  EXPECT_EQ(ODGPXWindowController::stringForAltitude(512.25), "512.2m");
}

TEST(TrackFiles, MergesFilesByTimeAndShowsRowsInTheMap) {
  TrackHost host;
  ScratchFolder dir;
  // The upper-case extension checks that a file's type is recognised in any case.
  const std::string first = dir.file("one.gpx"), second = dir.file("two.GPX");
  const std::string a = "<gpx><trk><trkseg><trkpt lat=\"1\" lon=\"1\"><time>2024-01-01T00:00:00Z</time></trkpt>"
                        "<trkpt lat=\"3\" lon=\"3\"><time>2024-01-01T00:00:20Z</time></trkpt></trkseg></trk></gpx>";
  // This point falls between the two of the first file, at 10 seconds against 0 and 20, so joining
  // the lists without sorting would give the wrong rows.
  const std::string b = "<gpx><trk><trkseg><trkpt lat=\"2\" lon=\"2\"><time>2024-01-01T00:00:10Z</time></trkpt>"
                        "</trkseg></trk></gpx>";
  test::writeFileBytes(first, {a.begin(), a.end()});
  test::writeFileBytes(second, {b.begin(), b.end()});
  ODGPXWindowController window;
  int reloads = 0;
  window.reloadTable = [&] { ++reloads; };
  ASSERT_TRUE(window.readFromURLs({first, second}));
  ASSERT_EQ(window.numberOfRows(), 3u);
  EXPECT_EQ(window.valueForRow(0, "latitude"), "1.000000");
  EXPECT_EQ(window.valueForRow(1, "latitude"), "2.000000");
  EXPECT_EQ(window.valueForRow(2, "latitude"), "3.000000");
  // The points are set once for the joined list, not once per file, so the table reloads a single
  // time.
  EXPECT_EQ(reloads, 1);
  // One file by its URL replaces the points.
  ODGPXWindowController single;
  // "%2E" is a dot, so the extension can be recognised only after the URL is decoded.
  ASSERT_TRUE(single.readFromURL("file://" + dir.path() + "/two%2EGPX"));
  EXPECT_EQ(single.numberOfRows(), 1u);
  // Row 1 is the point from the second file, which shows that rows refer to the merged, sorted
  // list.
  window.showGPXRecordInGoogleEarth(1);
  ASSERT_EQ(host.urls.size(), 1u);
  EXPECT_NE(host.urls[0].find("2.000000,2.000000"), std::string::npos) << host.urls[0];
}

TEST(TrackFiles, DamagedInputEndsWithTheAlerts) {
  TrackHost host;
  ScratchFolder dir;
  const std::string secret = dir.file("secret.txt");
  test::writeFileBytes(secret, {'T', 'O', 'P', 'S', 'E', 'C', 'R', 'E', 'T'});
  struct Case {
    const char* name;
    std::string type;
    std::string text;
    std::vector<std::string> alerts;  // beginnings of the alerts, in order
  };
  // Which alerts appear depends on how far the read got. XML that doesn't parse gives the first
  // alone, well-formed XML without a usable point gives the second and then the third, and a CSV
  // or NMEA text without points gives only the third.
  const std::string xmlAlert = "The XML encoded GPS data file can't be parsed.";
  const std::string noPoints = "Ordalith found no trackpoints in the XML file.";
  const std::string parse = "The GPS data file can't be parsed.";
  std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE gpx [<!ENTITY a \"aaaaaaaaaa\">";
  // Entity a is ten characters and each later one, b to j, names the one before it ten times, so j
  // would expand to 10^10 characters from a document of well under a kilobyte.
  for (int i = 1; i < 10; ++i) {
    laughs += "<!ENTITY " + std::string(1, char('a' + i)) + " \"";
    for (int k = 0; k < 10; ++k) laughs += "&" + std::string(1, char('a' + i - 1)) + ";";
    laughs += "\">";
  }
  laughs += "]><gpx><wpt lat=\"1\" lon=\"2\"><time>2024-01-01T00:00:00Z</time><desc>&j;</desc></wpt></gpx>";
  const Case cases[] = {
      {"an empty GPX", "gpx", "<gpx/>", {noPoints, parse}},
      {"truncated XML", "gpx", "<gpx><trk><trkseg><trkpt lat=\"1\" lon=", {xmlAlert}},
      {"garbage", "gpx", "\x01\x02garbage\xff", {xmlAlert}},
      {"garbage NMEA", "nmea", "$GPRMC,,,,,$GPGGA\x01,$$$,,\xc3", {parse}},
      {"a CSV of 60-digit fields", "csv", "1,T,240501,100000," + std::string(60, '9') + "N,1E,1\n", {parse}},
      {"text that is not UTF-8", "csv", "1,T,240501,100000,1N,1E,1,\xff\xfe\n", {parse}},
      {"a time that does not parse", "gpx", "<gpx><wpt lat=\"1\" lon=\"2\"><time>yesterday</time></wpt></gpx>",
       {noPoints, parse}},
      {"a position off the globe", "gpx",
       "<gpx><wpt lat=\"91\" lon=\"2\"><time>2024-01-01T00:00:00Z</time></wpt></gpx>", {noPoints, parse}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The host is shared by all cases, so alerts of the previous one must go before the counts are
    // compared.
    host.alerts.clear();
    ODGPXWindowController window;
    std::vector<UInt8> data(c.text.begin(), c.text.end());
    const auto points = window.readFromData(&data, c.type);
    EXPECT_TRUE(!points || points->empty());
    ASSERT_EQ(host.alerts.size(), c.alerts.size());
    // rfind with position 0 can match only at the start, so this tests a prefix and leaves the
    // rest of the message free. The size check above keeps the index in range.
    for (std::size_t i = 0; i < c.alerts.size(); ++i) EXPECT_EQ(host.alerts[i].rfind(c.alerts[i], 0), 0u);
  }

  // Entities are never substituted: neither a local file nor nested expansions arrive.
  struct EntityCase {
    const char* name;
    std::string text;
  };
  const EntityCase entities[] = {
      {"an external entity naming a local file",
       "<?xml version=\"1.0\"?><!DOCTYPE gpx [<!ENTITY x SYSTEM \"file://" + secret +
           "\">]><gpx><wpt lat=\"1\" lon=\"2\"><time>2024-01-01T00:00:00Z</time><desc>&x;</desc></wpt></gpx>"},
      {"nested entities", laughs},
  };
  for (const EntityCase& c : entities) {
    SCOPED_TRACE(c.name);
    host.alerts.clear();
    ODGPXWindowController window;
    std::vector<UInt8> data(c.text.begin(), c.text.end());
    const auto points = window.readFromData(&data, "gpx");
    // Refusing the whole document is accepted too. If the point does arrive, its description must
    // be absent or empty, which shows that neither the file's text nor an expansion got in.
    if (points && !points->empty()) {
      ASSERT_EQ(points->size(), 1u);
      EXPECT_EQ((*points)[0].description.value_or(""), "");
    }
  }
}

// GPX files stream from the disk: the points are those a tree of the document gives
// (track points only under trk/trkseg at any depth, the last time, ele and desc child,
// text in pieces of CDATA and around comments, waypoints only without track points), a
// read over several pieces reports its bytes up to the files' length, and a progress that
// answers false stops it with no points.
TEST(TrackFiles, GPXStreamsFromTheDiskAsItsTreeReads) {
  TrackHost host;
  ScratchFolder dir;
  // An unfinished time: each case adds the last digit of the seconds and the closing tag, so pt +
  // "2Z</time>" is 10:00:02Z.
  const std::string pt = "<time>2024-05-01T10:00:0";
  struct Case {
    const char* name;
    std::string gpx;
    std::vector<double> latitudes;  // of the points read, in time order
  };
  // In the first case latitude 5 is dropped because its trkseg has no trk around it, and 9 because
  // track points exist. In the last, both times are equal, so the order must come from the start
  // tags: the inner waypoint, 6, closes first but belongs after 4.
  const Case cases[] = {
      {"track points under trk/trkseg at any depth; others and waypoints left out",
       "<gpx><wpt lat=\"9\" lon=\"9\">" + pt + "0Z</time></wpt><x><trk><trkseg>"
       "<trkpt lat=\"1\" lon=\"1\">" + pt + "2Z</time></trkpt></trkseg></trk></x>"
       "<trkseg><trkpt lat=\"5\" lon=\"5\">" + pt + "1Z</time></trkpt></trkseg>"
       "<trk><trkseg><trkpt lat=\"2\" lon=\"2\"><!-- c -->" + pt + "3Z</time></trkpt></trkseg></trk></gpx>",
       {1, 2}},
      {"the last time counts; its text in pieces",
       "<gpx><trk><trkseg><trkpt lat=\"3\" lon=\"3\"><time>2030-01-01T00:00:00Z</time>"
       "<time><![CDATA[2024-05-01T10:]]>00:<!-- x -->05Z</time><ele>7</ele></trkpt></trkseg></trk></gpx>",
       {3}},
      {"a time of a child's child is no time", "<gpx><trk><trkseg><trkpt lat=\"3\" lon=\"3\"><x>" + pt +
       "5Z</time></x></trkpt></trkseg></trk></gpx>", {}},
      {"waypoints without track points, nested ones in order",
       "<gpx><wpt lat=\"4\" lon=\"4\">" + pt + "1Z</time><wpt lat=\"6\" lon=\"6\">" + pt +
       "1Z</time></wpt></wpt></gpx>",
       {4, 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("case.gpx");
    ASSERT_TRUE(test::writeFileBytes(path, std::vector<std::uint8_t>(c.gpx.begin(), c.gpx.end())));
    const TrackReading read = readTrackFiles({path});
    std::vector<double> got;
    for (const TrackPoint& p : read.points) got.push_back(p.latitude);
    EXPECT_EQ(got, c.latitudes);
  }

  std::string big = "<gpx><trk><trkseg>";
  // Adding 10 keeps hours, minutes and seconds at two digits without padding, and the remainders
  // keep them within 19, 59 and 59. The times repeat and are not in order; i / 86400 stays 0 here,
  // so the day is always 1 May.
  for (int i = 0; i < 40000; ++i)
    big += "<trkpt lat=\"48." + std::to_string(i) + "\" lon=\"11\"><ele>" + std::to_string(i % 50) +
           "</ele><time>2024-05-0" + std::to_string(1 + i / 86400) + "T" + std::to_string(10 + i / 3600 % 10) + ":" +
           std::to_string(10 + i / 60 % 50) + ":" + std::to_string(10 + i % 50) + "Z</time></trkpt>\n";
  big += "</trkseg></trk></gpx>";
  // More than 3 MiB, so that the read takes several pieces and the progress is called repeatedly,
  // as the count of at least three below expects.
  ASSERT_GT(big.size(), std::size_t(3) << 20);
  const std::string path = dir.file("big.gpx");
  ASSERT_TRUE(test::writeFileBytes(path, std::vector<std::uint8_t>(big.begin(), big.end())));
  std::vector<std::uint64_t> seen;
  const TrackReading whole = readTrackFiles({path}, [&](std::uint64_t done, std::uint64_t total) {
    EXPECT_EQ(total, big.size());
    seen.push_back(done);
    return true;
  });
  EXPECT_FALSE(whole.cancelled);
  EXPECT_EQ(whole.points.size(), 40000u);
  // The earliest time, 10:10:10, needs i % 50 to be 0, which also makes the height 0, so the
  // result is the same whichever of the equal times comes first.
  EXPECT_EQ(trackPointValue(whole.points.front(), "altitudeString"), "0.0m");
  ASSERT_GE(seen.size(), 3u);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.back(), big.size());
  int calls = 0;
  // Answers true on the first call and false on the second. A final count of 2 shows that the
  // progress isn't asked again after it said stop.
  const TrackReading stopped = readTrackFiles({path}, [&](std::uint64_t, std::uint64_t) { return ++calls < 2; });
  EXPECT_TRUE(stopped.cancelled);
  EXPECT_TRUE(stopped.points.empty());
  EXPECT_EQ(calls, 2);
  // One case above yields no points, yet nothing was shown: readTrackFiles hands its alerts back
  // in the result for the main thread to show.
  EXPECT_TRUE(host.alerts.empty());
}

TEST(TrackFiles, TheRetrieverPostsTheItemsWithAPositionOfTheLastSearchOnly) {
  TrackHost host;
  std::mutex m;
  std::vector<std::vector<int>> posted;
  std::atomic<bool> holdFirst{true};
  // Declared after the mutex, list and flag its lambdas capture by reference, so it is destroyed
  // before them. Item 100 holds the worker inside this predicate until holdFirst is cleared.
  ODGPSRetriever retriever([&](const ODGPSRetriever::Item& item) {
    const int v = *static_cast<int*>(item.get());
    while (v == 100 && holdFirst) std::this_thread::yield();
    return v % 2 == 0;
  });
  retriever.GPSItemsDidFound = [&](const std::vector<ODGPSRetriever::Item>& items) {
    std::lock_guard<std::mutex> lock(m);
    std::vector<int> values;
    for (const auto& i : items) values.push_back(*static_cast<int*>(i.get()));
    posted.push_back(values);
  };
  // The shared_ptr<void> keeps the int's own deleter, so the value is freed properly; readers must
  // cast back to int*.
  auto item = [](int v) { return std::static_pointer_cast<void>(std::make_shared<int>(v)); };
  retriever.retrieveGPSItems({item(100), item(2)});
  // Gives the worker time to enter the first search and block on item 100, so that the next call
  // meets a running search and not just a queued one.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // This must come before holdFirst is cleared: once released, the first search could finish and
  // post 100 and 2, which are both even.
  retriever.retrieveGPSItems({item(1), item(2), item(3), item(4)});
  holdFirst = false;
  retriever.waitUntilIdle();
  // Leaves time for a late delivery from the cancelled search, which would then show up as a
  // second entry in posted.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  retriever.waitUntilIdle();
  std::lock_guard<std::mutex> lock(m);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0], (std::vector<int>{2, 4}));
}

TEST(TrackFiles, ARetrieverWhoseDeliveryLetsGoOfItEndsOnItsOwnWorker) {
  TrackHost host;  // no main queue: the delivery runs on the worker
  auto retriever = std::make_shared<ODGPSRetriever>([](const ODGPSRetriever::Item&) { return true; });
  std::atomic<bool> ended{false};
  retriever->GPSItemsDidFound = [&](const std::vector<ODGPSRetriever::Item>&) {
    // This destroys the retriever on its own worker thread, where joining that thread is
    // impossible. The closure goes on to set ended afterwards, so the callback being run must not
    // live only in the retriever's member.
    retriever.reset();  // the last owner, as a closed browser's data source lets go
    ended = true;
  };
  retriever->retrieveGPSItems({std::make_shared<int>(1)});
  // Polls for up to 10 seconds (2000 * 5 ms) instead of calling waitUntilIdle, because the pointer
  // may already be null by then.
  for (int i = 0; i < 2000 && !ended; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace od
