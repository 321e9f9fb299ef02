/*
 * Exports small generated pictures to KML and GPX through ODGPSBridge and checks the files by
 * reading them back as text and handing them to other programs. Python with Pillow draws the
 * pictures into a scratch folder, ExifTool writes their tags, xmllint parses the results and
 * gpsbabel reads a track back. Tests that need such tools name them first, before any file is
 * made. The exporting tests also hold a host object whose list of alerts shows what the user would
 * have been told. The last test calls the text helpers directly and needs no files.
 */
#include "Metadata/GPS/KMLExport.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "Backend/Formats/Open/SelectionPictures.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Base64.h"
#include "Backend/Utils/HostServices.h"
#include "Metadata/ExifTool/ExifToolTestSupport.h"
#include "Metadata/GPS/GPSTestSupport.h"
#include "Metadata/GPS/ODGPSBridge.h"
#include "tests/CoreContextSupport.h"

namespace od {
namespace {

using test::ScratchFolder;

using ExportHost = test::RecordingHost;

// The bytes are taken over unchanged, so the expectations compare exact spelling, line ends and
// escapes included.
std::string textOf(const std::string& path) {
  const auto bytes = test::readFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// The search resumes one byte after each hit, so overlapping hits count too: "aa" occurs twice in
// "aaa". The tags counted here cannot overlap themselves.
std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// With --noout xmllint prints no document and only its verdict is used. This proves well-formed
// XML, not that the elements follow the KML or GPX schema.
bool wellFormed(const std::string& path) {
  return test::runCommand("xmllint --noout " + test::shellQuoted(path));
}

/// Three pictures; only the second (4000 x 3000) has a position, a date and a caption.
bool makeExportPictures(const ScratchFolder& dir, std::vector<std::string>* paths) {
  // The folder reaches the script as an argument, so its path never has to be quoted inside Python
  // source.
  const std::string script = "from PIL import Image\nimport sys\n"
                             "Image.new('RGB', (300, 200), (10, 20, 30)).save(sys.argv[1] + '/a.jpg')\n"
                             "Image.new('RGB', (4000, 3000), (200, 120, 40)).save(sys.argv[1] + '/b.jpg')\n"
                             "Image.new('RGB', (300, 200), (10, 20, 30)).save(sys.argv[1] + '/c.jpg')\n";
  if (!test::runPython(dir.path(), script, test::shellQuoted(dir.path()))) return false;
  *paths = {dir.file("a.jpg"), dir.file("b.jpg"), dir.file("c.jpg")};
  // Latitude and longitude are given without sign, with S and W as references, so the exports have
  // to come out at -33.5 and -70.25. The caption holds &, < and > to exercise the escaping.
  return test::exifToolSet((*paths)[1], "-GPSLatitude=33.5 -GPSLatitudeRef=S -GPSLongitude=70.25 "
                                        "-GPSLongitudeRef=W '-DateTimeOriginal=2024:05:01 12:00:03' "
                                        "'-IPTC:Caption-Abstract=Fish & Chips <b>'");
}

// The same three pictures go through both collection exports, so one set of tags is checked in two
// formats.
TEST(KMLExport, CollectionsHoldTheGeotaggedFilesOnly) {
  OD_REQUIRE_EXIFTOOL();
  OD_REQUIRE_INSTALLED(test::havePillow() && test::haveTool("xmllint") && test::haveTool("gpsbabel"),
                       "Pillow, xmllint and gpsbabel");
  // Declared before the exports, so that its alert list covers both of them when it is checked at
  // the end.
  ExportHost host;
  ScratchFolder dir;
  std::vector<std::string> paths;
  ASSERT_TRUE(makeExportPictures(dir, &paths));

  const std::string kml = dir.file("Trip.kml");
  LeftOutFiles leftOut;
  ASSERT_EQ(ODGPSBridge::createSingleKMLForPaths(paths, kml, &leftOut), noErr);
  // The pictures without a position are named, each once, with the reason.
  const std::string notice = leftOut.notice();
  for (const char* name : {"a.jpg", "c.jpg"})
    EXPECT_NE(notice.find(std::string(name) + " has no GPS position"), std::string::npos) << notice;
  // Exactly two entries: b.jpg must not be listed, and neither of the others may be listed twice.
  EXPECT_EQ(leftOut.files().size(), 2u) << notice;
  EXPECT_TRUE(wellFormed(kml));
  const std::string k = textOf(kml);
  EXPECT_EQ(occurrences(k, "<Placemark>"), 1u);
  // The number is the picture's place in the chosen list counted from 1, not a count of
  // placemarks: b.jpg is the only placemark, yet it is Photo 2.
  EXPECT_NE(k.find("<Snippet>Photo 2</Snippet>"), std::string::npos);
  // The document is named after the destination, Trip.kml without its extension.
  EXPECT_NE(k.find("<name>Trip</name>"), std::string::npos);
  // KML puts longitude before latitude. Swapped values would still be well-formed XML, so only
  // this text check catches them.
  EXPECT_NE(k.find("<coordinates>-70.250000,-33.500000</coordinates>"), std::string::npos);
  EXPECT_NE(k.find("xmlns=\"http://www.opengis.net/kml/2.2\""), std::string::npos);
  // The embedded picture fits 512 x 512 and is named as the JPEG it is.
  EXPECT_NE(k.find("data:image/jpeg;base64,"), std::string::npos);
  // The 7 skips "base64," itself, and the data then runs up to the quote that closes the
  // attribute.
  const std::size_t start = k.find("base64,") + 7;
  const auto jpeg = base64DecodedData(k.substr(start, k.find('"', start) - start));
  // Stops the test here when decoding failed, because the next line dereferences the result.
  ASSERT_TRUE(jpeg);
  test::writeFileBytes(dir.file("embedded.jpg"), *jpeg);
  // The longer side sets the scale: 512 / 4000 = 0.128, and 3000 x 0.128 = 384.
  EXPECT_EQ(test::captureCommand("/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" +
                                 dir.file("embedded.jpg") + "'); print(im.format, im.size)\""),
            "JPEG (512, 384)\n");

  const std::string gpx = dir.file("Trip.gpx");
  // A fresh list, so the count of two belongs to the GPX alone and does not add to the entries of
  // the KML export.
  LeftOutFiles outOfTrack;
  ASSERT_EQ(ODGPSBridge::createGPXFileForPaths(paths, gpx, &outOfTrack), noErr);
  EXPECT_EQ(outOfTrack.files().size(), 2u) << outOfTrack.notice();
  EXPECT_NE(outOfTrack.notice().find("c.jpg has no GPS position"), std::string::npos) << outOfTrack.notice();
  EXPECT_TRUE(wellFormed(gpx));
  const std::string g = textOf(gpx);
  EXPECT_EQ(occurrences(g, "<trkpt "), 1u);
  EXPECT_NE(g.find("<time>2024-05-01T12:00:03Z</time>"), std::string::npos);
  EXPECT_NE(g.find("xmlns=\"http://www.topografix.com/GPX/1/1\""), std::string::npos);
  EXPECT_NE(g.find("<name>b.jpg</name>"), std::string::npos);
  // No altitude was tagged, so the element must be missing altogether; a zero would claim sea
  // level.
  EXPECT_EQ(g.find("<ele>"), std::string::npos);
  EXPECT_NE(g.find("<desc>Fish &amp; Chips &lt;b&gt;</desc>"), std::string::npos);
  // An independent reader parses the track (-t) and prints it as CSV, latitude first. The caption
  // must come back with its plain characters, which shows that it was escaped exactly once.
  const std::string back = test::captureCommand("gpsbabel -t -i gpx -f " + test::shellQuoted(gpx) + " -o unicsv -F -");
  EXPECT_NE(back.find("-33.500000,-70.250000"), std::string::npos) << back;
  EXPECT_NE(back.find("Fish & Chips <b>"), std::string::npos) << back;
  // One located picture is enough to keep the "does not contain" alerts away.
  EXPECT_TRUE(host.alerts.empty());
}

// A track runs in the order the pictures were taken, whatever order they were chosen
// in; each point's elevation is the picture's GPS altitude (negative below sea level).
TEST(KMLExport, TrackPointsRunInTimeOrderWithTheirElevations) {
  OD_REQUIRE_EXIFTOOL();
  OD_REQUIRE_INSTALLED(test::havePillow() && test::haveTool("xmllint"), "Pillow and xmllint");
  ExportHost host;
  ScratchFolder dir;
  ASSERT_TRUE(test::runPython(dir.path(), "from PIL import Image\nimport sys\n"
                                          "for n in 'pqrs': Image.new('RGB', (8, 8)).save(sys.argv[1] + '/' + n + '.jpg')\n",
                              test::shellQuoted(dir.path())));
  // The tags are pasted into a shell command, so a value with a space carries its own quotes.
  struct Case {
    const char* name;
    const char* tags;
  };
  // The list is deliberately not in time order: 12:30, 09:00, no date, then the evening before.
  // The expected track is s, q, p, r. "Ref#=" writes the raw number, where 1 means below sea
  // level.
  const Case cases[] = {
      {"p.jpg", "'-DateTimeOriginal=2024:05:01 12:30:00' -GPSAltitude=120.5 -GPSAltitudeRef#=0"},
      {"q.jpg", "'-DateTimeOriginal=2024:05:01 09:00:00' -GPSAltitude=10 -GPSAltitudeRef#=1"},
      {"r.jpg", ""},  // a position without date or altitude: after the dated points
      {"s.jpg", "'-DateTimeOriginal=2024:04:30 23:59:59'"},
  };
  std::vector<std::string> paths;
  for (const Case& c : cases) {
    paths.push_back(dir.file(c.name));
    ASSERT_TRUE(test::exifToolSet(paths.back(), std::string("-GPSLatitude=48.1 -GPSLatitudeRef=N -GPSLongitude=11.5 "
                                                            "-GPSLongitudeRef=E ") + c.tags));
  }
  const std::string gpx = dir.file("Walk.gpx");
  ASSERT_EQ(ODGPSBridge::createGPXFileForPaths(paths, gpx), noErr);
  EXPECT_TRUE(wellFormed(gpx));
  const std::string g = textOf(gpx);
  const std::vector<std::string> order = {"<name>s.jpg</name>", "<name>q.jpg</name>", "<name>p.jpg</name>",
                                          "<name>r.jpg</name>"};
  // Each search starts at the previous hit, so a point that stands too early in the file is not
  // found and fails the assertion.
  std::size_t at = 0;
  for (const std::string& point : order) {
    const std::size_t found = g.find(point, at);
    ASSERT_NE(found, std::string::npos) << point << " after " << at << " in\n" << g;
    at = found;
  }
  // An altitude of 10 with reference 1 becomes -10.00. The expected text also fixes the order,
  // elevation directly before time, as the GPX schema demands.
  EXPECT_NE(g.find("<ele>-10.00</ele>\n<time>2024-05-01T09:00:00Z</time>"), std::string::npos) << g;
  EXPECT_NE(g.find("<ele>120.50</ele>\n<time>2024-05-01T12:30:00Z</time>"), std::string::npos) << g;
  // Only p.jpg and q.jpg have an altitude; r.jpg and s.jpg must not get an element.
  EXPECT_EQ(occurrences(g, "<ele>"), 2u);
  EXPECT_TRUE(host.alerts.empty());
}

// No tags are written here, so ExifTool is not needed.
TEST(KMLExport, ExportsWithoutPositionsAreWrittenAndSaySo) {
  OD_REQUIRE_INSTALLED(test::havePillow() && test::haveTool("xmllint"), "Pillow and xmllint");
  ExportHost host;
  ScratchFolder dir;
  ASSERT_TRUE(test::runPython(dir.path(), "from PIL import Image\nimport sys\n"
                                          "Image.new('RGB', (8, 8)).save(sys.argv[1] + '/x.jpg')\n",
                              test::shellQuoted(dir.path())));
  // The second path names no file. It counts as a picture without a position and does not make the
  // export fail.
  const std::vector<std::string> paths = {dir.file("x.jpg"), dir.file("missing.jpg")};
  ASSERT_EQ(ODGPSBridge::createSingleKMLForPaths(paths, dir.file("e.kml")), noErr);
  ASSERT_EQ(ODGPSBridge::createGPXFileForPaths(paths, dir.file("e.gpx")), noErr);
  EXPECT_TRUE(wellFormed(dir.file("e.kml")));
  EXPECT_TRUE(wellFormed(dir.file("e.gpx")));
  ASSERT_EQ(host.alerts.size(), 2u);
  // Searching backwards from position 0 tests for a prefix, so the rest of the message may change
  // freely.
  EXPECT_EQ(host.alerts[0].rfind("The exported KML does not contain any location", 0), 0u);
  EXPECT_EQ(host.alerts[1].rfind("The exported GPX does not contain any point", 0), 0u);

  // A destination that cannot be written is an error, and leaves no file.
  host.alerts.clear();
  const std::string unwritable = dir.file("no-such-folder/e.kml");
  EXPECT_NE(ODGPSBridge::createSingleKMLForPaths(paths, unwritable), noErr);
  EXPECT_FALSE(std::filesystem::exists(unwritable));
  // The failure is reported once, and the alert about missing locations must not follow it, as no
  // file was written.
  EXPECT_EQ(host.alerts.size(), 1u);
}

// An item already holding the KML's name (an earlier KML, a user's file) stays as it was:
// the new KML goes beside it under a free name.
TEST(KMLExport, PerImageKMLGoesBesideTheImageAndKeepsAnOldOne) {
  OD_REQUIRE_EXIFTOOL();
  OD_REQUIRE_INSTALLED(test::havePillow() && test::haveTool("xmllint"), "Pillow and xmllint");
  ExportHost host;
  ScratchFolder dir;
  std::vector<std::string> paths;
  ASSERT_TRUE(makeExportPictures(dir, &paths));
  const std::string image = dir.file("IMG_1.JPG");
  // The upper-case extension shows that the KML name replaces whatever extension the image has.
  std::filesystem::rename(paths[1], image);
  test::writeFileBytes(dir.file("IMG_1.kml"), {'o', 'l', 'd'});
  ASSERT_EQ(ODGPSBridge::createKMLFileForPath(image), noErr);
  EXPECT_EQ(textOf(dir.file("IMG_1.kml")), "old");
  // The taken name IMG_1.kml leads to the next free one, IMG_1_2.kml.
  EXPECT_TRUE(wellFormed(dir.file("IMG_1_2.kml")));
  const std::string k = textOf(dir.file("IMG_1_2.kml"));
  EXPECT_NE(k.find("<description>Fish &amp; Chips &lt;b&gt;</description>"), std::string::npos);
  // The per-image file writes ten decimals and a third value, the altitude, which is zero for this
  // untagged picture; the collection writes six decimals and two values.
  EXPECT_NE(k.find("<coordinates>-70.2500000000,-33.5000000000,0.0000000000</coordinates>"), std::string::npos);
  EXPECT_NE(k.find("<name>IMG_1.JPG</name>"), std::string::npos);
  // No position: no file.
  ASSERT_EQ(ODGPSBridge::createKMLFileForPath(paths[0]), noErr);
  EXPECT_FALSE(std::filesystem::exists(dir.file("a.kml")));
}

TEST(KMLExport, TextsBecomeEscapedValidUTF8) {
  EXPECT_EQ(xmlEscapedText("Fish & Chips <b>"), "Fish &amp; Chips &lt;b&gt;");
  EXPECT_EQ(xmlEscapedText("caf\xc3\xa9"), "caf\xc3\xa9");
  // The byte ff never occurs in UTF-8, and c3 opens a two-byte character that the end of the text
  // cuts off. Each becomes its own U+FFFD, which is EF BF BD.
  EXPECT_EQ(xmlEscapedText("bad\xff\xc3"), "bad\xEF\xBF\xBD\xEF\xBF\xBD");
  // The literal is split because "b" would otherwise be read as another hex digit of the escape.
  // The control character turns into a space.
  EXPECT_EQ(xmlEscapedText(std::string("a\x01" "b", 3)), "a b");
  // The clock time stays as it is: no zone shift is applied before the Z.
  EXPECT_EQ(gpxTimeFromEXIFDate("2024:05:01 12:00:03"), "2024-05-01T12:00:03Z");
}

}  // namespace
}  // namespace od
