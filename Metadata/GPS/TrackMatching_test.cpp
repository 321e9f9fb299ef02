/*
 * Checks track matching against two references: the installed exiftool, run on copies of the same
 * photos with the same track, and a plain walk over the segments. The exiftool comparison writes a
 * synthetic track as GPX and as NMEA, reads it back through the track reader, lets each tool
 * geotag its own copies and compares the positions stored in the files. Track times are UTC while
 * the photos carry a camera clock two hours ahead, which is why the matcher gets -7200 for them.
 * The other tests use fixed numbers and need no tools.
 */
#include "Metadata/GPS/TrackMatching.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "Backend/Utils/HostServices.h"
#include "Metadata/ExifTool/ExifToolTestSupport.h"
#include "Metadata/GPS/GPSTestSupport.h"
#include "tests/CoreContextSupport.h"

namespace od {
namespace {

using test::ScratchFolder;

// A track of 10-second fixes from 10:00:00 to 10:05:00 UTC and from 12:05:00 to 12:10:00,
// a two-hour gap between; positions curve, so a wrong segment shows.
struct Fix {
  int seconds;  // after 10:00:00 UTC
  double latitude, longitude, altitude;
};

std::vector<Fix> trackFixes() {
  std::vector<Fix> fixes;
  auto add = [&](int s) {
    const double k = s / 10.0;
    // k counts 10-second steps. At s = 300, k is 30 and the latitude is 48.1 + 0.009 + 0.0018 =
    // 48.1108; the square term is what bends the line.
    fixes.push_back({s, 48.1 + 0.0003 * k + 0.000002 * k * k, 11.5 - 0.0004 * k, 500 + 0.7 * k});
  };
  // Both loops include their end and add 31 fixes each, so index 30 is 10:05:00 and index 31 is
  // 12:05:00. The interpolation check below picks the two sides of the gap by these indexes.
  for (int s = 0; s <= 300; s += 10) add(s);
  for (int s = 7500; s <= 7800; s += 10) add(s);
  return fixes;
}

// Formats one moment either as the track's UTC time or as the camera's clock, two hours later and
// in EXIF form. For 87 seconds that is 10:01:27Z or 12:01:27. The date is fixed, so the result
// must stay within the same day.
std::string clock(int secondsAfterTen, bool utc) {
  int t = 10 * 3600 + secondsAfterTen + (utc ? 0 : 2 * 3600);
  char text[32];
  std::snprintf(text, sizeof text, utc ? "2024-05-01T%02d:%02d:%02dZ" : "2024:05:01 %02d:%02d:%02d", t / 3600,
                t / 60 % 60, t % 60);
  return text;
}

std::string trackGPX() {
  std::string gpx = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"t\" "
                    "xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><trkseg>\n";
  for (const Fix& f : trackFixes()) {
    char line[256];
    std::snprintf(line, sizeof line, "<trkpt lat=\"%.7f\" lon=\"%.7f\"><ele>%.2f</ele><time>%s</time></trkpt>\n",
                  f.latitude, f.longitude, f.altitude, clock(f.seconds, true).c_str());
    gpx += line;
  }
  return gpx + "</trkseg></trk></gpx>\n";
}

std::string trackNMEA() {
  std::string text;
  for (const Fix& f : trackFixes()) {
    const int t = 10 * 3600 + f.seconds;
    char time[16], lat[32], lon[32], body[256];
    std::snprintf(time, sizeof time, "%02d%02d%02d", t / 3600, t / 60 % 60, t % 60);
    // NMEA packs whole degrees and minutes into one number: 48.1 becomes 4806.0000 and 11.5
    // becomes 01130.0000. The zero padding keeps the minutes two digits wide before the point.
    const double la = std::floor(f.latitude), lo = std::floor(f.longitude);
    std::snprintf(lat, sizeof lat, "%02.0f%07.4f", la, (f.latitude - la) * 60);
    std::snprintf(lon, sizeof lon, "%03.0f%07.4f", lo, (f.longitude - lo) * 60);
    // Both sentences are needed for a fix: GGA carries the altitude but only a time of day, RMC
    // carries the date, here 010524 for 1 May 2024.
    std::snprintf(body, sizeof body, "GPGGA,%s,%s,N,%s,E,1,08,0.9,%.1f,M,46.9,M,,", time, lat, lon, f.altitude);
    text += test::nmeaSentence(body);
    std::snprintf(body, sizeof body, "GPRMC,%s,A,%s,N,%s,E,0.0,0.0,010524,,", time, lat, lon);
    text += test::nmeaSentence(body);
  }
  return text;
}

// Photos (seconds after 10:00:00 UTC): 40 minutes before, inside, on a fix, in the gap,
// on the last fix, 40 minutes after.
const int kPhotoTimes[10] = {-2400, 3, 87, 130, 299, 3900, 7505, 7653, 7800, 10200};

// One base image per photo time is copied three times, because matching writes into the files: one
// set for the matcher, one for exiftool, one for the interpolating run. The same index means the
// same capture time in each list.
struct Photos {
  ScratchFolder dir;
  std::vector<std::string> ours, theirs, interpolated;
};

bool makePhotos(Photos* p) {
  const std::string script = "from PIL import Image\nimport sys\n"
                             "for i in range(10): Image.new('RGB', (32, 24), (i * 20, 80, 160)).save("
                             "sys.argv[1] + '/p%d.jpg' % i, quality=90)\n";
  if (!test::runPython(p->dir.path(), script, test::shellQuoted(p->dir.path()))) return false;
  for (int i = 0; i < 10; ++i) {
    const std::string base = p->dir.file("p" + std::to_string(i) + ".jpg");
    // The capture time is set before copying, so the three copies start out identical. The inner
    // quotes keep the space in the date from splitting the shell argument.
    if (!test::exifToolSet(base, "'-DateTimeOriginal=" + clock(kPhotoTimes[i], false) + "'")) return false;
    for (const char* kind : {"ours", "theirs", "interp"}) {
      const std::string copy = p->dir.file(std::string(kind) + std::to_string(i) + ".jpg");
      std::filesystem::copy_file(base, copy);
      (std::string(kind) == "ours" ? p->ours : std::string(kind) == "theirs" ? p->theirs : p->interpolated)
          .push_back(copy);
    }
  }
  return true;
}

// EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns a
// value; the caller checks the number of points.
std::vector<TrackPoint> readTrack(const std::string& path) {
  ODGPXWindowController window;
  EXPECT_TRUE(window.readFromPath(path));
  return window.GPXData();
}

void expectSameAsExifTool(const std::vector<TrackPoint>& track, const std::string& trackPath, Photos& photos) {
  const TrackApplyResult result = applyTrackToFiles(track, photos.ours, -7200, false);
  EXPECT_EQ(result.processed, 10);
  // Ten photos less the one before the track, the one in the gap and the one after it.
  EXPECT_EQ(result.set, 7);
  EXPECT_EQ(result.changedFolders.size(), 1u);
  std::string files;
  for (const std::string& f : photos.theirs) files += " " + test::shellQuoted(f);
  // The single quotes keep the shell from expanding ${DateTimeOriginal} and from taking < as a
  // redirection. The +02:00 tells exiftool the same zone that -7200 tells the matcher.
  ASSERT_TRUE(test::runCommand("/usr/bin/exiftool -overwrite_original -geotag " + test::shellQuoted(trackPath) +
                               " '-geotime<${DateTimeOriginal}+02:00'" + files));
  const std::vector<std::string> tags = {"GPSLatitude", "GPSLongitude", "GPSAltitude"};
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE("photo " + std::to_string(i));
    const auto mine = test::exifToolValues(photos.ours[std::size_t(i)], tags);
    const auto theirs = test::exifToolValues(photos.theirs[std::size_t(i)], tags);
    // Photos 0 and 9 lie 2,400 seconds outside the track and photo 5 lies 3,600 seconds from
    // either side of the gap, beyond the 1,800 seconds exiftool allows by default, so neither tool
    // may write a position.
    const bool untouched = i == 0 || i == 5 || i == 9;
    if (untouched) {
      EXPECT_EQ(mine[0], "");
      EXPECT_EQ(theirs[0], "");
      continue;
    }
    ASSERT_FALSE(mine[0].empty());
    ASSERT_FALSE(theirs[0].empty());
    // A hundredth of an arc second, about 0.3 metres of latitude, leaves room for rounding in the
    // stored values but not for a wrong segment.
    EXPECT_NEAR(std::stod(mine[0]), std::stod(theirs[0]), 0.01 / 3600);
    EXPECT_NEAR(std::stod(mine[1]), std::stod(theirs[1]), 0.01 / 3600);
    EXPECT_NEAR(std::stod(mine[2]), std::stod(theirs[2]), 0.01);
  }
}

TEST(TrackMatching, PlacesPhotosAsExifToolDoes) {
  OD_REQUIRE_EXIFTOOL();
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  test::RecordingHost host;
  struct Case {
    const char* file;
    std::string text;
  };
  const Case cases[] = {{"track.gpx", trackGPX()}, {"track.nmea", trackNMEA()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // A new folder for each track format, so positions written in one round cannot satisfy the
    // next.
    Photos photos;
    ASSERT_TRUE(makePhotos(&photos));
    const std::string track = photos.dir.file(c.file);
    test::writeFileBytes(track, {c.text.begin(), c.text.end()});
    const auto points = readTrack(track);
    ASSERT_EQ(points.size(), 62u);
    expectSameAsExifTool(points, track, photos);

    // Interpolating, the photo in the gap lies halfway between 10:05:00 and 12:05:00.
    const TrackApplyResult result = applyTrackToFiles(points, photos.interpolated, -7200, true);
    // One more than without interpolation: the photo at 3,900 seconds, midway between 300 and
    // 7,500, is now placed. Those outside the track still are not.
    EXPECT_EQ(result.set, 8);
    const TrackPoint& a = points[30];
    const TrackPoint& b = points[31];
    const auto v = test::exifToolValues(photos.interpolated[5], {"GPSLatitude", "GPSLongitude", "GPSAltitude"});
    ASSERT_FALSE(v[0].empty());
    EXPECT_NEAR(std::stod(v[0]), (a.latitude + b.latitude) / 2, 0.01 / 3600);
    EXPECT_NEAR(std::stod(v[1]), (a.longitude + b.longitude) / 2, 0.01 / 3600);
    EXPECT_NEAR(std::stod(v[2]), (a.altitude + b.altitude) / 2, 0.01);
  }
}

TEST(TrackMatching, CaptureTimesAreTheCameraZonesInstants) {
  // The same clock text in two zones, and a date across a clock change, are the
  // instants the zone names, whatever zone this computer keeps.
  setenv("TZ", "Europe/Berlin", 1);
  // Makes the C library take up the changed TZ, so a conversion that used the local zone would
  // show.
  tzset();
  // Berlin's clocks went forward on 31 March 2024, so the two photos need different offsets: 03:30
  // less two hours is 01:30, and 03:30 less one hour is 02:30.
  const auto summer = captureInstant("2024:03:31 03:30:00", -7200);
  const auto winter = captureInstant("2024:03:30 03:30:00", -3600);
  ASSERT_TRUE(summer && winter);
  EXPECT_EQ(secondsSince1970(*summer), 1711848600.0);  // 2024-03-31 01:30:00 UTC
  EXPECT_EQ(secondsSince1970(*winter), 1711765800.0);  // 2024-03-30 02:30:00 UTC
  // Month 13 passes the digit check and is refused as a date; the blank text has the full 19
  // characters but fails on its first digits.
  EXPECT_FALSE(captureInstant("2024:13:01 00:00:00", 0));
  EXPECT_FALSE(captureInstant("    :  :     :  :  ", 0));
  unsetenv("TZ");
  tzset();
}


TEST(TrackMatching, BinarySearchFindsTheSegmentTheWalkFinds) {
  // The segment walk in order is the reference: the first segment around t.
  const auto walk = [](const std::vector<double>& times, double t) -> std::size_t {
    for (std::size_t i = 1; i < times.size(); ++i)
      if (times[i - 1] <= t && t <= times[i]) return i;
    return 0;
  };
  // Covers tracks too short for a segment, runs of equal times and uneven gaps. At t = 10 in the
  // fourth track three segments touch t, and the first, 1, must win.
  const std::vector<std::vector<double>> tracks = {
      {}, {5}, {0, 10}, {0, 10, 10, 10, 20}, {3, 3}, {0, 600, 2400, 2400, 2500, 9000}};
  for (const auto& times : tracks)
    for (double t = -2; t <= 9002; t += 0.5) ASSERT_EQ(trackSegmentAt(times, t), walk(times, t)) << t;

  // Places: a point's own time, equal times (span 0: the first point), a gap of 30
  // minutes only with interpolation, and nothing outside the range.
  std::vector<TrackPoint> track(4);
  // Segment 1 has no length, segment 2 spans 600 seconds and segment 3 spans 3,600.
  const double seconds[] = {1000, 1000, 1600, 5200};
  for (int i = 0; i < 4; ++i) {
    track[std::size_t(i)].dateTime = dateFromSecondsSince1970(seconds[i]);
    track[std::size_t(i)].latitude = 10 * i;
    track[std::size_t(i)].longitude = -i;
    track[std::size_t(i)].altitude = 100 * i;
  }
  const std::vector<double> times = trackTimes(track);
  struct Case {
    double t;
    bool interpolate;
    std::optional<double> latitude;
  };
  // At 1300 the photo is halfway from 1000 to 1600, so 10 + (20 - 10) * 0.5 = 15. At 3400 it is
  // exactly 1,800 seconds past its first point, which the limit already excludes.
  const Case cases[] = {{1000, false, 0},  {1000, true, 0},           {1300, false, 15},
                        {1600, false, 20}, {3400, false, std::nullopt}, {3400, true, 25},
                        {999, true, std::nullopt}, {5201, true, std::nullopt}, {5200, true, 30}};
  for (const Case& c : cases) {
    const auto place = trackPlaceAt(track, times, c.t, c.interpolate);
    ASSERT_EQ(place.has_value(), c.latitude.has_value()) << c.t;
    if (place) {
      EXPECT_DOUBLE_EQ(place->latitude, *c.latitude) << c.t;
    }
  }
  // Equal times at the start: the first point's position, no division by zero.
  const auto first = trackPlaceAt(track, times, 1000, true);
  ASSERT_TRUE(first);
  EXPECT_DOUBLE_EQ(first->longitude, 0);
  EXPECT_DOUBLE_EQ(first->altitude, 0);
}

}  // namespace
}  // namespace od
