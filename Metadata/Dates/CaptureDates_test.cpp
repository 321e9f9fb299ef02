/*
 * Checks how capture dates are read, worked out and written, on small inputs the tests build
 * themselves. Some tests work in memory on an EXIF record, a list of dates or a file name; others
 * put a file into a ScratchFolder, run a function on it and read the result back with ExifTool,
 * stat or a hash. Date texts become seconds through local time, so a test whose result depends on
 * the zone sets it with TimeZone before it computes the expected value. TZ, the user defaults and
 * the ExifTool script path are shared by the whole process, so tests that change them put them
 * back.
 */
#include "Metadata/Dates/CaptureDates.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "tests/CoreContextSupport.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Services/ToolRunner.h"
#include "Metadata/ExifTool/ExifToolTestSupport.h"
#include "Metadata/Utilities/JPEGEXIFRewrite.h"

namespace od {
namespace {

using test::refOf;
using test::ScratchFolder;

/// The time zone of a test; the one before is put back.
class TimeZone {
 public:
  // The old value is copied into a string before setenv, because the pointer getenv returns need
  // not survive a change of the environment. tzset makes the C library's local time functions take
  // up the new zone.
  explicit TimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~TimeZone() {
    if (saved_)
      setenv("TZ", saved_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  // Empty when TZ was not set at all, which differs from TZ being set to an empty text: the
  // destructor then removes the variable instead of setting it.
  std::optional<std::string> saved_;
};

// Uses the zone in force at the moment of the call, so a TimeZone has to stand before it. An empty
// text gives 0, since dateTextToSeconds then leaves the start value alone.
UInt32 secondsOfText(const std::string& text) {
  UInt32 seconds = 0;
  dateTextToSeconds(text, &seconds);
  return seconds;
}

TEST(CaptureDates, InterpolatesMissingDatesBetweenTheDatedFiles) {
  struct Case {
    std::vector<UInt32> dates, filled;
  };
  // In the first row the 400 seconds between the dated files are split over four steps of 100. In
  // the second the leading gap takes 500, the trailing gap 700 and the middle one 600. The
  // truncation applies to the distance from the earlier file in the list, not to the finished
  // date: from 11 down to 10 the distances -1/3 and -2/3 both become 0, so both gaps stay 11. The
  // last row would go wrong in signed 32-bit arithmetic.
  const Case cases[] = {
      {{10000, 0, 0, 0, 10400}, {10000, 10100, 10200, 10300, 10400}},
      {{0, 500, 0, 700, 0}, {500, 500, 600, 700, 700}},
      {{20000, 0, 10000}, {20000, 15000, 10000}},   // the later file holds the earlier date
      {{10, 0, 0, 11}, {10, 10, 10, 11}},           // truncated toward zero
      {{11, 0, 0, 10}, {11, 11, 11, 10}},
      {{0, 0, 42, 0}, {}},                          // one dated file: nothing
      {{}, {}},
      {{4000000000u, 0, 4000000002u}, {4000000000u, 4000000001u, 4000000002u}},  // past 2^31
  };
  for (const Case& c : cases) EXPECT_EQ(interpolateMissingDates(c.dates), c.filled);
}

TEST(CaptureDates, ReadsTheFirstValidEXIFDate) {
  struct Case {
    std::vector<std::pair<UInt16, const char*>> entries;  // Exif directory
    bool withSubSeconds;
    std::string expected;
  };
  // The numbers are EXIF tags: 36867 original, 36868 digitized, 306 the plain DateTime, 37521 and
  // 37522 the sub-seconds of the first two. A date of zeros or blanks counts as missing, so the
  // search goes on to the next tag. Sub-seconds are cut to three characters, not rounded or
  // padded: "123456" gives "123", and "5" stays "5".
  const Case cases[] = {
      {{{36867, "0000:00:00 00:00:00"}, {36868, "2011:02:03 04:05:06"}}, false, "2011:02:03 04:05:06"},
      {{{36867, "    :  :     :  :  "}, {306, "2012:02:03 04:05:06"}}, false, "2012:02:03 04:05:06"},
      {{{36867, "2013:02:03 04:05:06"}, {37521, "5"}}, true, "2013:02:03 04:05:06:5"},
      {{{36867, "2013:02:03 04:05:06"}, {37521, "50"}}, true, "2013:02:03 04:05:06:50"},
      {{{36867, "2013:02:03 04:05:06"}, {37521, "123456"}, {37522, "9"}}, true, "2013:02:03 04:05:06:123"},
      {{{36867, "2013:02:03 04:05:06"}, {37522, "77"}}, true, "2013:02:03 04:05:06:77"},
      {{{36867, "0000:00:00 00:00:00"}}, false, ""},
  };
  for (const Case& c : cases) {
    EXIFStructRec* record = nullptr;
    createEXIFStructIfNeeded(&record);
    for (const auto& [tag, text] : c.entries) appendEXIFString(record, kEXIFSectionExif, tag, text);
    std::string text;
    // An empty expected text stands for "no date": the call must then return false, and what it
    // left in text is not looked at.
    EXPECT_EQ(readEXIFDateString(record, &text, c.withSubSeconds), !c.expected.empty()) << c.expected;
    if (!c.expected.empty()) {
      EXPECT_EQ(text, c.expected);
    }
    // The record belongs to the test, and each case starts with a null pointer so that
    // createEXIFStructIfNeeded makes a new one; entries of one case can't leak into the next.
    freeEXIFStruct(&record);
  }
  // The check is only for content, not for a real date: a single 1 in the seconds is enough,
  // although year, month and day are still zero.
  EXPECT_FALSE(isNonBlankDateText("0000:00:00 00:00:00"));
  EXPECT_TRUE(isNonBlankDateText("0000:00:00 00:00:01"));
}

// A date with its offset names one moment, whatever the zone the program runs in: the
// offset that belongs to the date taken (original, digitized, or the file's own). Without
// one, or with one that is no offset, the date is the local wall clock.
TEST(CaptureDates, AnEXIFDateWithItsOffsetIsThatMoment) {
  // Has to come before moment, which is worked out in the Berlin zone.
  const TimeZone zone("Europe/Berlin");
  // 2025-06-01 08:11:12 UTC is 10:11:12 in Berlin (summer time).
  const UInt32 moment = secondsOfText("2025:06:01 10:11:12");
  struct Case {
    std::vector<std::pair<UInt16, const char*>> entries;  // Exif directory
    UInt32 expected;
  };
  // Local time minus offset gives UTC: 03:41:12 at -04:30 is 08:11:12 UTC, thus 10:11:12 in
  // Berlin. The "+16:00" row would also give moment if that offset were accepted, so its different
  // expected value proves the refusal. In the last row 00:30 at +02:00 is 22:30 UTC of the day
  // before, and Berlin's winter offset of one hour makes it 23:30 in the old year.
  const Case cases[] = {
      {{{36867, "2025:06:01 10:11:12"}, {36881, "+02:00"}}, moment},
      {{{36867, "2025:06:01 03:41:12"}, {36881, "-04:30"}}, moment},
      {{{36867, "2025:06:01 08:11:12"}, {36881, "+00:00"}}, moment},
      {{{36867, "2025:06:02 00:11:12"}, {36881, "+16:00"}}, secondsOfText("2025:06:02 00:11:12")},  // no offset
      {{{36867, "2025:06:01 10:11:12"}, {36881, "  :  "}}, moment},
      {{{36867, "2025:06:01 10:11:12"}, {36880, "+05:00"}}, moment},  // the offset of another date
      {{{36867, "2025:06:01 10:11:12"}}, moment},
      {{{36868, "2025:06:01 06:11:12"}, {36882, "-02:00"}, {36881, "+09:00"}}, moment},
      {{{306, "2025:06:01 09:11:12"}, {36880, "+01:00"}}, moment},
      {{{36867, "2025:01:01 00:30:00"}, {36881, "+02:00"}}, secondsOfText("2024:12:31 23:30:00")},
  };
  for (const Case& c : cases) {
    EXIFStructRec* record = nullptr;
    createEXIFStructIfNeeded(&record);
    for (const auto& [tag, text] : c.entries) appendEXIFString(record, kEXIFSectionExif, tag, text);
    UInt32 seconds = 0;
    // The value is compared even when an offset is refused: a bad offset falls back to the wall
    // clock and is no reason to return false.
    EXPECT_TRUE(readEXIFDateSeconds(record, &seconds)) << c.entries[0].second;
    EXPECT_EQ(seconds, c.expected) << c.entries[0].second << " " << (c.entries.size() > 1 ? c.entries[1].second : "");
    freeEXIFStruct(&record);
  }
}

TEST(CaptureDates, DatesFromFileNames) {
  const std::string pattern = "IMG_YYYYMMDD_hhmmss";
  struct Case {
    std::string name;
    std::optional<std::string> expected;
  };
  // A name may end before the pattern does. With "IMG_201507" the day becomes 1 and the time noon,
  // but "IMG_2015" has no month and gives nothing. The years 1799 and 2051 lie just outside the
  // accepted range, and 29 February passes in 2024 but not in 2023.
  const Case cases[] = {
      {"IMG_20150704_183000.jpg", "2015:07:04 18:30:00"},
      {"IMG_20150704", "2015:07:04 12:00:00"},
      {"IMG_201507", "2015:07:01 12:00:00"},
      {"IMG_17990704_183000.jpg", std::nullopt},
      {"IMG_20510704_183000.jpg", std::nullopt},
      {"IMG_20151304_183000.jpg", std::nullopt},
      {"IMG_2015", std::nullopt},
      // Dates that do not exist are refused.
      {"IMG_20150700_183000.jpg", std::nullopt},
      {"IMG_20150231_183000.jpg", std::nullopt},
      {"IMG_20240229_235959.jpg", "2024:02:29 23:59:59"},
      {"IMG_20230229_120000.jpg", std::nullopt},
      {"IMG_20150704_243000.jpg", std::nullopt},
      {"IMG_20150704_186000.jpg", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(dateTextFromFileName(c.name, pattern), c.expected) << c.name;
  // Here the pattern has hours and minutes but no seconds, and the seconds become 00; noon is used
  // only when the time is missing as a whole.
  EXPECT_EQ(dateTextFromFileName("2015-07-04 1830", "YYYY-MM-DD hhmm"), "2015:07:04 18:30:00");
  EXPECT_EQ(dateTextFromFileName("20240131_235959.jpg", "YYYYMMDD_hhmmss"), "2024:01:31 23:59:59");
  // The tokens mark fixed places in the name. One extra character in front shifts the digits, so
  // that YYYY would cover "X202", and no date results.
  EXPECT_EQ(dateTextFromFileName("X20240131_235959.jpg", "YYYYMMDD_hhmmss"), std::nullopt);
}

TEST(CaptureDates, WritesEXIFDatesFromNamesGPSStampsAndCounters) {
  OD_REQUIRE_EXIFTOOL();
  ASSERT_NE(test::startCoreAsInstalled(), nullptr);
  ODBContextManager* context = ODBContextManager::sharedInstance();
  ScratchFolder folder;

  const std::string named = folder.file("IMG_20150704_183000.jpg");
  ASSERT_TRUE(test::makeEXIFJPEG(named));
  FSRef ref = refOf(named);
  EXPECT_TRUE(setEXIFDateFromFileName(context, "IMG_20150704_183000.jpg", "IMG_YYYYMMDD_hhmmss", &ref));
  // The name is refused for its year, and the check that follows also shows that this second call
  // left the date written by the first one in place.
  EXPECT_FALSE(setEXIFDateFromFileName(context, "IMG_20510704_183000.jpg", "IMG_YYYYMMDD_hhmmss", &ref));
  EXPECT_EQ(test::exifToolValue(named, "EXIF:DateTimeOriginal"), "2015:07:04 18:30:00");

  // The GPS time is UTC and written as it is, whatever the local zone.
  TimeZone zone("America/New_York");
  const std::string stamped = folder.file("gps.jpg");
  ASSERT_TRUE(test::makeEXIFJPEG(stamped));
  ASSERT_TRUE(test::exifToolSet(stamped, "-GPSDateStamp=2014:08:01 -GPSTimeStamp=23:59:30"));
  ref = refOf(stamped);
  // Turned into New York time the stamp would read 19:59:30, so the unchanged 23:59:30 shows that
  // no zone was applied.
  EXPECT_TRUE(setEXIFDateFromGPSTimeStamp(context, &ref));
  EXPECT_EQ(test::exifToolValue(stamped, "EXIF:DateTimeOriginal"), "2014:08:01 23:59:30");

  const std::string counted = folder.file("counted.jpg");
  ASSERT_TRUE(test::makeEXIFJPEG(counted));
  ref = refOf(counted);
  // The start lies two minutes before midnight so that the steps cross into the next day: counter
  // 3 times 60 seconds is 180 seconds, and 23:58:00 becomes 00:01:00 on 5 July.
  DateComponents start;
  start.year = 2015;
  start.month = 7;
  start.day = 4;
  start.hour = 23;
  start.minute = 58;
  start.second = 0;
  // Checked before the result is dereferenced below, since gregorianDate may answer without a
  // date.
  ASSERT_TRUE(gregorianDate(start));
  EXPECT_TRUE(setEXIFDateWithCounter(context, 3, *gregorianDate(start), 60, &ref));
  EXPECT_EQ(test::exifToolValue(counted, "EXIF:DateTimeOriginal"), "2015:07:05 00:01:00");
}

// A time stamp with a zero denominator is no time: nothing is written, nothing divided.
TEST(CaptureDates, AGPSTimeStampOverZeroWritesNothing) {
  OD_REQUIRE_EXIFTOOL();
  ScratchFolder folder;
  const std::string path = folder.file("gps.jpg");
  ASSERT_TRUE(test::makeEXIFJPEG(path));
  // Sets a date stamp and a position but no time stamp, so the time comes only from the record
  // edited below.
  ASSERT_TRUE(test::exifToolSet(path, "-GPSDateStamp=2014:08:01 -GPSLatitude=1 -GPSLatitudeRef=N"));
  FSRef ref = refOf(path);
  EXIFStructRec* record = nullptr;
  readEXIFFromFile(&ref, &record);
  ASSERT_NE(record, nullptr);
  // Tag 7 of the GPS directory is the time stamp, written as three fractions: 23/1 hours, 59/0
  // minutes and 30/1 seconds. Only the minutes have the zero denominator, so a check of the hours
  // alone would not be enough.
  setEXIFRationalTriple(record, kEXIFSectionGPS, 7, 23, 1, 59, 0, 30, 1);
  ASSERT_EQ(writeEXIFRecordIntoJPEGFile(nullptr, record, &ref), noErr);
  freeEXIFStruct(&record);
  // Taken after the prepared record is written and before the tested call, so that equal hashes
  // mean the call changed no byte of the file.
  const std::string hash = test::sha256Of(path);
  EXPECT_FALSE(setEXIFDateFromGPSTimeStamp(nullptr, &ref));
  EXPECT_EQ(test::sha256Of(path), hash);
}

TEST(CaptureDates, ReadsAVIRecordingDates) {
  struct Case {
    std::string text;
    std::size_t padding;
    std::optional<std::string> expected;
  };
  // The explicit lengths 26 and 18 count the closing NUL, which thus becomes part of the text.
  // Month names come in capitals and in mixed case, and the form without seconds gives 00 for
  // them. A padding of 1100 moves the chunk behind the first 1024 bytes, where it is no longer
  // looked for.
  const Case cases[] = {
      {std::string("MON JAN 05 10:20:30 2009\n\0", 26), 0, "2009:01:05 10:20:30"},
      {std::string("Tue Dec 31 23:59:58 2019\n\0", 26), 500, "2019:12:31 23:59:58"},
      {std::string("2009:01:05  10:20\0", 18), 0, "2009:01:05 10:20:00"},
      {std::string("MON JAN 05 10:20:30 2009\n\0", 26), 1100, std::nullopt},
  };
  for (const Case& c : cases) {
    ScratchFolder folder;
    std::string bytes = "RIFF\0\0\0\0AVI LIST";
    bytes += std::string(c.padding, 'x');
    bytes += "IDIT";
    const UInt32 length = UInt32(c.text.size() + 2);
    // The length is written with its lowest byte first, as RIFF files store numbers: 26 + 2 = 28
    // becomes 1C 00 00 00.
    for (int i = 0; i < 4; ++i) bytes += char((length >> (8 * i)) & 0xFF);
    bytes += c.text;
    bytes += std::string(64, '\0');
    const std::string path = folder.file("clip.avi");
    std::ofstream(path, std::ios::binary) << bytes;
    FSRef ref = refOf(path);
    UInt32 seconds = 0;
    EXPECT_EQ(readAVIRecordingDate(&ref, &seconds), c.expected.has_value()) << c.padding;
    if (c.expected) {
      EXPECT_EQ(dateTextFromSeconds(seconds), *c.expected);
    }
    // The general lookup must agree with the AVI reader. For the chunk that lies too far back it
    // returns false and does not fall back on the file's own dates.
    UInt32 captured = 0;
    EXPECT_EQ(getCaptureDateOfFile(nullptr, &captured, nullptr, &ref), c.expected.has_value());
  }
}

TEST(CaptureDates, MovieCreationTimesFollowTheUTCChoice) {
  OD_REQUIRE_INSTALLED(test::haveTool("ffmpeg"), "ffmpeg");
  ASSERT_NE(test::startCoreAsInstalled(), nullptr);
  ScratchFolder folder;
  const std::string path = folder.file("clip.mov");
  ASSERT_TRUE(test::runCommand("ffmpeg -y -f lavfi -i color=c=red:s=16x16:d=0.2 -metadata "
                               "creation_time=2015-07-04T18:30:00Z " +
                               test::shellQuoted(path)));
  // In July Paris is two hours ahead of UTC, so 18:30 UTC reads 20:30 locally. The UTC choice adds
  // the same 7200 seconds a second time, which makes 22:30.
  TimeZone zone("Europe/Paris");
  FSRef ref = refOf(path);
  UInt32 local = 0, utc = 0;
  ASSERT_TRUE(readMovieRecordingDate(&ref, false, &local));
  ASSERT_TRUE(readMovieRecordingDate(&ref, true, &utc));
  EXPECT_EQ(dateTextFromSeconds(local), "2015:07:04 20:30:00");
  EXPECT_EQ(utc - local, 7200u);

  ODBContextManager* context = ODBContextManager::sharedInstance();
  ODUserDefaultsStore* defaults = context->stdUserDefaults();
  const bool saved = defaults->boolForKey("ODBrowserMOVRecordingUseUTC");
  // Both values of the preference are tried on the same movie. Setting the file's dates in the
  // first pass does not disturb the second, as the date comes from the movie's header and not from
  // the file system.
  for (bool useUTC : {false, true}) {
    defaults->setBool(useUTC, "ODBrowserMOVRecordingUseUTC");
    UInt32 seconds = 0;
    ASSERT_TRUE(getCaptureDateOfFile(context, &seconds, nullptr, &ref));
    EXPECT_EQ(seconds, useUTC ? utc : local);
    // Setting file dates ignores the choice.
    UInt32 creation = 0, modification = 0;
    ASSERT_EQ(setFileDatesFromEXIFDate(context, &creation, &modification, false, &ref), noErr);
    EXPECT_EQ(modification, local);
  }
  defaults->setBool(saved, "ODBrowserMOVRecordingUseUTC");
}

TEST(CaptureDates, SetsFileDatesFromTheEXIFDate) {
  OD_REQUIRE_EXIFTOOL();
  ScratchFolder folder;
  const std::string path = folder.file("a.jpg");
  ASSERT_TRUE(test::makeEXIFJPEG(path));
  ASSERT_TRUE(test::exifToolSet(path, "-SubSecTimeOriginal=123456"));
  FSRef ref = refOf(path);
  UInt32 seconds = 0;
  // Starts at -1, a value the function would not answer, so that a result left unset would show.
  // Of "123456" only the first three digits count.
  SInt32 subSeconds = -1;
  ASSERT_TRUE(getCaptureDateOfFile(nullptr, &seconds, &subSeconds, &ref));
  EXPECT_EQ(seconds, secondsOfText("2010:01:02 03:04:05"));
  EXPECT_EQ(subSeconds, 123);

  struct stat before;
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  // 77 is a marker: with onlyCreation set, both this variable and the modification time on disk
  // must stay as they were.
  UInt32 creation = 0, modification = 77;
  ASSERT_EQ(setFileDatesFromEXIFDate(nullptr, &creation, &modification, true, &ref), noErr);
  EXPECT_EQ(creation, secondsOfText("2010:01:02 03:04:05"));
  EXPECT_EQ(modification, 77u) << "only the creation date";
  struct stat after;
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_mtime, before.st_mtime);

  ASSERT_TRUE(setFileDatesFromEXIFDateReporting(nullptr, &creation, &modification, false, &ref));
  EXPECT_EQ(modification, creation);
  UInt32 fileCreation = 0, fileModification = 0;
  // Reads the dates back from the disk, because the answered variables alone would not prove that
  // the file was changed.
  ASSERT_EQ(getFSRefDatesInSeconds(&ref, &fileCreation, &fileModification), noErr);
  EXPECT_EQ(fileModification, creation);

  // With its offset the file's date is the moment the EXIF names.
  ASSERT_TRUE(test::exifToolSet(path, "-OffsetTimeOriginal=+02:00"));
  ASSERT_TRUE(setFileDatesFromEXIFDateReporting(nullptr, &creation, &modification, false, &ref));
  struct stat offset;
  ASSERT_EQ(stat(path.c_str(), &offset), 0);
  // 1262401445 is 03:04:05 UTC on that day in Unix seconds; at +02:00 the moment is 7200 seconds
  // earlier. The expected value holds in whatever zone the test runs.
  EXPECT_EQ(offset.st_mtime, time_t(1262401445 - 7200));  // 2010-01-02 03:04:05 +02:00
}

TEST(CaptureDates, WritesTheEXIFDateStraightIntoAJPEG) {
  OD_REQUIRE_EXIFTOOL();
  ScratchFolder folder;
  const std::string path = folder.file("a.jpg"), other = folder.file("a.png");
  ASSERT_TRUE(test::makeEXIFJPEG(path));
  test::writeFileBytes(other, {1, 2, 3});
  // Noted before the write, to show afterwards that the thumbnail in the EXIF survived along with
  // the camera maker.
  const std::string thumbnail = test::exifToolValue(path, "ThumbnailLength");
  struct stat before;
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  FSRef ref = refOf(path), otherRef = refOf(other);
  // The sub-seconds ":789" are accepted in the text but don't end up in the two date tags, which
  // hold the 19 characters only.
  EXPECT_TRUE(writeEXIFDateIntoJPEG(nullptr, "2001:02:03 04:05:06:789", &ref));
  EXPECT_EQ(test::exifToolValues(path, {"EXIF:DateTimeOriginal", "EXIF:CreateDate", "EXIF:Make", "ThumbnailLength"}),
            (std::vector<std::string>{"2001:02:03 04:05:06", "2001:02:03 04:05:06", "Testmaker", thumbnail}));
  struct stat after;
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino) << "replaced whole, never rewritten in place";
  EXPECT_FALSE(writeEXIFDateIntoJPEG(nullptr, "2001:02:03 04:05:06", &otherRef));
}

// The file's date goes to ExifTool as a value: the user's camera defaults are never
// changed on the way, not even for the length of the run.
TEST(CaptureDates, TheFileDateNeverPassesThroughTheSharedDefaults) {
  ASSERT_NE(test::startCoreAsInstalled(), nullptr);
  const TimeZone zone("Asia/Kolkata");
  ScratchFolder folder;
  const std::string arguments = folder.file("arguments");
  // A Perl script takes ExifTool's place. It takes the input path, the output path and one more
  // argument off the end, writes the remaining arguments to a file, one per line, and copies input
  // to output so that the run has a result. The half second of sleep keeps the run going long
  // enough for the loop below to observe the defaults.
  const std::string script = folder.file("stand-in.pl");
  std::ofstream(script) << "use File::Copy; use Time::HiRes qw(sleep); my $in = pop @ARGV; my $out = pop @ARGV; "
                           "pop @ARGV; open my $a, '>', '" + arguments + "'; print $a join(\"\\n\", @ARGV); close $a; "
                           "sleep 0.5; copy($in, $out);\n";
  setExifToolScriptPath(script.c_str());
  ODBContextManager* context = ODBContextManager::sharedInstance();
  ODUserDefaultsStore* defaults = context->stdUserDefaults();
  const PropertyValue savedMake = defaults->objectForKey("ODEXIFMake");
  defaults->setObject(PropertyValue(std::string("Kept maker")), "ODEXIFMake");

  const std::string path = folder.file("a.jpg");
  test::writeFileBytes(path, {1, 2, 3});
  // UTIME_OMIT leaves the access time alone; only the modification time is set, to 18:30 UTC on 4
  // July 2015, which is midnight of 5 July in Kolkata.
  struct timespec times[2] = {{0, UTIME_OMIT}, {1436034600, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  FSRef ref = refOf(path);
  UInt32 created = 0, modified = 0;
  ASSERT_EQ(getFSRefDatesInSeconds(&ref, &created, &modified), noErr);
  // Follows the rule of the tested function, creation date first and modification date if that is
  // 0, so the expectation holds on file systems with and without a creation date.
  const std::string date = dateTextFromSeconds(created ? created : modified);
  // Atomic because the worker thread clears it while this thread polls it. The worker uses
  // context, ref and running by reference, so it has to be joined before they go out of scope.
  std::atomic<bool> running{true};
  std::thread run([&] {
    setEXIFDateFromFileDate(context, &ref);
    running = false;
  });
  bool changed = false;
  // Reads the maker again and again for the length of the run, so that even a brief change that
  // was put back would be noticed.
  while (running) {
    const PropertyValue now = defaults->objectForKey("ODEXIFMake");
    if (!now.asString() || *now.asString() != "Kept maker") changed = true;
  }
  // The join comes before the script path and the maker are put back and before the arguments are
  // read: only then is the run surely over.
  run.join();
  setExifToolScriptPath("");
  defaults->setObject(savedMake, "ODEXIFMake");
  EXPECT_FALSE(changed);
  std::ifstream in(arguments);
  std::string written((std::istreambuf_iterator<char>(in)), {});
  // The local time goes with the zone it is in, into the offsets too (none of another
  // moment is left behind).
  std::string expected;
  // The order of the tags is part of the expectation, since the whole argument list is compared as
  // one text. The EXIF dates have no zone, the XMP dates carry it at their end, and the EXIF
  // offsets hold it alone.
  for (const char* tag : {"-EXIF:ModifyDate=", "-EXIF:DateTimeOriginal=", "-EXIF:CreateDate="})
    expected += tag + date + "\n";
  for (const char* tag : {"-XMP:DateTimeOriginal=", "-XMP:CreateDate=", "-XMP:DateTimeDigitized="})
    expected += tag + date + "+05:30\n";
  for (const char* tag : {"-EXIF:OffsetTime=", "-EXIF:OffsetTimeOriginal=", "-EXIF:OffsetTimeDigitized="})
    expected += tag + std::string("+05:30\n");
  // The script puts line breaks between the arguments but none after the last, so the final one is
  // dropped here.
  expected.pop_back();
  EXPECT_EQ(written, expected);
}

}  // namespace
}  // namespace od
