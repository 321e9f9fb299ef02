// The EXIF value formatter: worked values of the value rules, the separator lines of the
// directory walk, the line limits, arrays that claim more numbers than their data holds,
// the Nikon dump, the line accessors, and a block written by ExifTool read back as text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Backend/Formats/Metadata/EXIFParser.h"
#include "Backend/Formats/Metadata/EXIFServices.h"
#include "Backend/Formats/Metadata/EXIFTestRecord.h"
#include "Backend/Formats/Metadata/EXIFText.h"
#include "Backend/Formats/TIFF/TIFFTagsMetadataHooks.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using test::bigEndianLongs;
using test::bigEndianShorts;
using test::Record;
using test::textBytes;

// Builds EXIF records entry by entry, runs formatEXIFTextRecords on them and compares the
// resulting table of names and values with worked texts. Entries go in through test::Record; the
// formatter rebuilds texts and textCount, and the checks read these directly or through the
// accessors. Formatting has to come before any check, and again after an entry changes, because
// the table does not follow the entries by itself. The later tests start from TIFF bytes, from the
// installed service tables, or from a block that ExifTool wrote, whose own output then serves as
// the expected text.
constexpr UInt16 kMain = kEXIFSectionMain, kExif = kEXIFSectionExif, kGPS = kEXIFSectionGPS;

// Matches section and tag together because tag numbers repeat between directories: 1 is the
// latitude reference in GPS but the index in the interoperability directory. The result points
// into the record's own table, so the next formatting overwrites what it shows.
const EXIFTextRec* lineFor(const EXIFStructRec* r, SInt64 section, SInt64 tag) {
  for (SInt64 i = 0; i < r->textCount; ++i)
    if (r->texts[i].tag == tag && r->texts[i].section == section) return &r->texts[i];
  return nullptr;
}

// Copies the names in table order, so a single comparison checks the wording, number and position
// of the separators.
std::vector<std::string> names(const EXIFStructRec* r) {
  std::vector<std::string> out;
  for (SInt64 i = 0; i < r->textCount; ++i) out.push_back(r->texts[i].name);
  return out;
}

TEST(EXIFText, ValueRules) {
  // A small value travels in value, a larger one as bytes in data. A null name skips the name
  // check, for tags whose wording another case covers or that matters less than the value.
  struct Case {
    const char* what;
    UInt16 section, tag, type;
    UInt64 count, value;
    std::vector<UInt8> data;
    const char* name;
    const char* value_;
  };
  // Exposure inverts fractions below one second: 10/1250 gives 1250/10 = 125, and 3/1000 gives
  // 333.3, shown as 1/333. Shutter APEX v means 2^-v seconds, so 7 is 1/128 and -1 is 2; aperture
  // APEX 4 is 2^(4/2) = F4.0. Inline bytes are read from the lowest up, so 0x00030201 is 1, 2, 3
  // (Y, Cb, Cr), but an inline SHORT pair has its first number in the high half: 0x00010002 is
  // {1,2}. Lists stop after ten numbers.
  const std::vector<Case> cases = {
      {"exposure 10/1250", kExif, 33434, 5, 1, 0, bigEndianLongs({10, 1250}), "Exposure time", "1/125 s"},
      {"exposure 3/1000", kExif, 33434, 5, 1, 0, bigEndianLongs({3, 1000}), nullptr, "1/333 s"},
      {"exposure 2/1", kExif, 33434, 5, 1, 0, bigEndianLongs({2, 1}), nullptr, "2.0 s"},
      {"exposure 5/5", kExif, 33434, 5, 1, 0, bigEndianLongs({5, 5}), nullptr, "1 s"},
      {"resolution 0/0", kMain, 282, 5, 1, 0, bigEndianLongs({0, 0}), "X resolution", "72.0 pixels per unknown unit"},
      {"flash 0x19", kExif, 37385, 3, 1, 0x19, {}, "Flash", "Flash fired, auto mode."},
      {"flash 0x03", kExif, 37385, 3, 1, 0x03, {}, nullptr, "reserved"},
      {"program 9", kExif, 34850, 3, 1, 9, {}, "Exposure program", "reserved"},
      {"program 3", kExif, 34850, 3, 1, 3, {}, nullptr, "Aperture priority"},
      {"light 255", kExif, 37384, 3, 1, 255, {}, "Light source", "other light source"},
      {"light 21", kExif, 37384, 3, 1, 21, {}, nullptr, "D65"},
      {"light 7", kExif, 37384, 3, 1, 7, {}, nullptr, "reserved"},
      {"shutter 7", kExif, 37377, 10, 1, 0, bigEndianLongs({7, 1}), nullptr, "7.0 APEX = 1/128 s"},
      {"shutter -1", kExif, 37377, 10, 1, 0, bigEndianLongs({UInt32(-1), 1}), nullptr, "-1.0 APEX = 2 s"},
      {"aperture 4", kExif, 37378, 5, 1, 0, bigEndianLongs({4, 1}), "Aperture", "4.0 APEX = F4.0"},
      {"distance infinite", kExif, 37382, 5, 1, 0, bigEndianLongs({0xFFFFFFFF, 1}), nullptr, "Infinity"},
      {"distance 0", kExif, 37382, 5, 1, 0, bigEndianLongs({0, 1}), nullptr, "unknown"},
      {"distance 3/2", kExif, 37382, 5, 1, 0, bigEndianLongs({3, 2}), nullptr, "1.5 m"},
      {"metering 2", kExif, 37383, 3, 1, 2, {}, nullptr, "CenterWeightedAverage"},
      {"metering 255", kExif, 37383, 3, 1, 255, {}, nullptr, "other"},
      {"components", kExif, 37121, 7, 4, 0x00030201, {}, nullptr, "YCbCr"},
      {"user comment", kExif, 37510, 7, 264, 0, std::vector<UInt8>(264, 'x'), nullptr, "264 bytes"},
      {"35 mm", kExif, 41989, 3, 1, 50, {}, nullptr, "50 mm"},
      {"colour space", kExif, 40961, 3, 1, 65535, {}, nullptr, "Uncalibrated"},
      {"focal plane", kExif, 41486, 5, 1, 0, bigEndianLongs({4000, 10}), nullptr,
       "400.0 (400/1) pixels per unknown unit"},
      {"scene 4", kExif, 41990, 3, 1, 4, {}, nullptr, "reserved"},
      {"sensing 7", kExif, 41495, 3, 1, 7, {}, nullptr, "Trilinear sensor"},
      {"zoom 0", kExif, 41988, 5, 1, 0, bigEndianLongs({0, 100}), nullptr, "not used"},
      {"focal length", kExif, 37386, 5, 1, 0, bigEndianLongs({35, 1}), "Lens focal length", "35.0 mm"},
      {"compression 6", 1, 259, 3, 1, 6, {}, "Compression scheme", "JPEG"},
      {"unknown tag", kExif, 34865, 4, 1, 100, {}, "Unknown tag (34865)", "100"},
      {"short make", kMain, 271, 2, 4, test::inlineBytes(std::string("Cam\0", 4)), {}, "Make", "Cam"},
      {"long model", kMain, 272, 2, 11, 0, textBytes(std::string("EOS 5D II\0\0", 11)), "Model", "EOS 5D II"},
      {"short text in a block", kMain, 305, 2, 4, 0, textBytes(std::string("abc\0", 4)), "Software", "abc"},
      {"empty text", kMain, 305, 2, 0, 0, {}, nullptr, "null"},
      {"GPS version", kGPS, 0, 1, 4, 0x00000202, {}, "GPS tag version", "2,2,0,0"},
      {"GPS altitude", kGPS, 6, 5, 1, 0, bigEndianLongs({1234, 10}), "Altitude", "123.4m"},
      {"GPS below sea level", kGPS, 5, 1, 1, 1, {}, "Altitude reference", "Sea level reference (negative value)"},
      {"GPS time", kGPS, 7, 5, 3, 0, bigEndianLongs({13, 1, 5, 1, 9, 1}), nullptr, "13: 5: 9"},
      {"GPS method ASCII", kGPS, 27, 7, 11, 0, textBytes(std::string("ASCII\0\0\0GPS", 11)), nullptr, "GPS"},
      {"GPS method UNICODE", kGPS, 27, 7, 14, 0, textBytes(std::string("UNICODE\0G\0P\0S\0", 14)), nullptr, "GPS"},
      {"GPS pitch", kGPS, 53248, 10, 1, 0, bigEndianLongs({UInt32(-25), 10}), "GPS Pitch", "-2.5\xC2\xB0"},
      {"SHORT array", kMain, 258, 3, 3, 0, bigEndianShorts({8, 8, 8}), nullptr, "{8,8,8}"},
      {"SHORT pair inline", kMain, 530, 3, 2, 0x00010002, {}, nullptr, "{1,2}"},
      {"LONG array of 12", kMain, 273, 4, 12, 0, bigEndianLongs({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), nullptr,
       "{1,2,3,4,5,6,7,8,9,10,...}"},
      // A count beyond the data shows the numbers the data holds, never bytes behind it.
      {"SHORT count past data", kMain, 258, 3, 50, 0, bigEndianShorts({1, 2}), nullptr, "{1,2,...}"},
      {"LONG count without data", kMain, 273, 4, 1000, 0, {}, nullptr, "{...}"},
      {"black-white past data", kMain, 532, 5, 6, 0, bigEndianLongs({0, 1, 255, 1}), nullptr, "{0.0,255.0,...}"},
      {"black-white", kMain, 532, 5, 2, 0, bigEndianLongs({0, 1, 255, 1}), nullptr, "{0.0,255.0}"},
  };
  for (const Case& c : cases) {
    // Each case has a record of its own, so no other entry can supply context. That is why the
    // resolution cases expect "unknown unit": no unit entry is present.
    Record rec;
    rec.add(c.section, c.tag, c.type, c.count, c.value, c.data);
    formatEXIFTextRecords(rec.r);
    const EXIFTextRec* line = lineFor(rec.r, c.section, c.tag);
    // Stops the test here, since the next check dereferences the line.
    ASSERT_NE(line, nullptr) << c.what;
    EXPECT_STREQ(line->value, c.value_) << c.what;
    if (c.name) {
      EXPECT_STREQ(line->name, c.name) << c.what;
    }
  }
}

// Covers values that depend on a second entry: the resolution on its unit, a coordinate on its
// hemisphere reference.
TEST(EXIFText, ResolutionUnitsAndGPSCoordinates) {
  Record rec;
  rec.rational(kMain, 282, {300, 1});
  // The unit follows the resolution it applies to, so the formatter has to look it up in the
  // record and cannot rely on having passed it already.
  rec.add(kMain, 296, kEXIFTypeShort, 1, 2);
  rec.text(kGPS, 1, std::string("S\0", 2));
  rec.rational(kGPS, 2, {48, 1, 30, 1, 0, 1});
  rec.text(kGPS, 3, std::string("E\0", 2));
  // 750/100 is 7.5 seconds, so the decimal form is 2 + 21/60 + 7.5/3600 = 2.35208.
  rec.rational(kGPS, 4, {2, 1, 21, 1, 750, 100});
  rec.rational(kGPS, 20, {10, 1, 0, 1, 0, 0});  // a zero seconds denominator counts as 0/1
  formatEXIFTextRecords(rec.r);
  EXPECT_STREQ(lineFor(rec.r, kMain, 282)->value, "300.0 ppi (pixel per inch)");
  EXPECT_STREQ(lineFor(rec.r, kMain, 296)->value, "inch");
  EXPECT_STREQ(lineFor(rec.r, kGPS, 2)->name, "Latitude");
  // The literal is split after the degree sign because a hexadecimal escape takes every hex digit
  // that follows; joined, the 3 and 0 of 30 would become part of \xB0. South makes only the
  // decimal half after the tab negative.
  EXPECT_STREQ(lineFor(rec.r, kGPS, 2)->value, "48\xC2\xB0" "30'0.00\"\t-48.50000");
  EXPECT_STREQ(lineFor(rec.r, kGPS, 4)->value, "2\xC2\xB0" "21'7.50\"\t2.35208");
  EXPECT_STREQ(lineFor(rec.r, kGPS, 20)->value, "10\xC2\xB0" "0'0.00\"\t10.00000");
}

// Ten entries become fourteen lines. The three pointer entries (34665, 40965, 37500) turn into
// headings themselves, and four more lines are inserted where the section changes without a
// pointer: two "End of" lines, "Main IFD continues" and "Thumbnail IFD". The order of the entries
// is what triggers each of them.
TEST(EXIFText, SeparatorsBetweenDirectories) {
  Record rec;
  rec.text(kMain, 271, "Maker");
  rec.add(kMain, 34665, kEXIFTypeLong, 1, 100);
  rec.rational(kExif, 33434, {1, 60});
  rec.add(kExif, 40965, kEXIFTypeLong, 1, 300);
  rec.text(kEXIFSectionInterop, 1, std::string("R98\0", 4));
  rec.add(kExif, 37500, kEXIFTypeUndefined, 200, 0, std::vector<UInt8>(200, 0));
  rec.add(kEXIFSectionMakerNote, 6, kEXIFTypeASCII, 4, test::inlineBytes(std::string("IMG\0", 4)));
  rec.rational(kExif, 37386, {50, 1});
  rec.add(kMain, 274, kEXIFTypeShort, 1, 1);
  rec.add(1, 259, kEXIFTypeShort, 1, 6);
  formatEXIFTextRecords(rec.r);
  const std::vector<std::string> expected = {"Make",
                                             "-- Exif IFD --",
                                             "Exposure time",
                                             "-- Interoperability IFD --",
                                             "Interoperability Index",
                                             "-- End of Interoperability IFD, EXIF IFD continues --",
                                             "-- Canon IFD --",
                                             "Image Type",
                                             "-- End of Canon IFD --",
                                             "Lens focal length",
                                             "-- Main IFD continues --",
                                             "Orientation of image",
                                             "-- Thumbnail IFD --",
                                             "Compression scheme"};
  EXPECT_EQ(names(rec.r), expected);
  // Pointer lines keep their tag and section and have no value; separators have neither.
  EXPECT_EQ(getEXIFTextTagAt(rec.r, 1), 34665);
  EXPECT_EQ(getEXIFTextSectionAt(rec.r, 1), 0);
  EXPECT_STREQ(rec.r->texts[1].value, "");
  EXPECT_TRUE(isEXIFTextSeparatorAt(rec.r, 5));
  EXPECT_EQ(getEXIFTextTagAt(rec.r, 5), 0);
  EXPECT_FALSE(isEXIFTextSeparatorAt(rec.r, 0));
  EXPECT_STREQ(rec.r->texts[6].value, "");  // the maker note read as a directory
}

TEST(EXIFText, LineLimits) {
  // 200 entries: lines come only from the first 128 entries, and separators never push
  // the lines past 128.
  for (bool alternate : {false, true}) {
    Record rec;
    for (int i = 0; i < 200; ++i)
      rec.add(alternate && i % 2 ? 1 : kEXIFSectionMain, UInt16(1000 + i), kEXIFTypeShort, 1, UInt64(i));
    formatEXIFTextRecords(rec.r);
    ASSERT_EQ(rec.r->textCount, 128);
    EXPECT_EQ(rec.r->texts[127].tag, alternate ? 0 : 1127);
    for (SInt64 i = 0; i < rec.r->textCount; ++i) EXPECT_LT(rec.r->texts[i].tag, 1128);
  }

  // A name is cut to 74 bytes and a value to 99, never inside a character.
  Record text;
  std::string long_(200, 'a');
  // Puts a two-byte character at bytes 98 and 99. A plain cut at 99 would keep its first byte
  // alone, so the value has to end after 98 letters.
  long_.replace(98, 2, "\xC3\xA9");
  text.add(kMain, 270, kEXIFTypeASCII, long_.size(), 0, textBytes(long_));
  formatEXIFTextRecords(text.r);
  EXPECT_EQ(std::string(text.r->texts[0].value), std::string(98, 'a'));

  Record none;
  // A stale count shows that formatting resets the table even when there are no entries to walk.
  none.r->textCount = 5;
  formatEXIFTextRecords(none.r);
  EXPECT_EQ(none.r->textCount, 0);
  formatEXIFTextRecords(nullptr);
  EXPECT_EQ(getEXIFTextCount(nullptr), 0);
}

/// A Nikon type-2 maker note: "Nikon", NUL, 2, three bytes, then a TIFF header.
std::vector<UInt8> nikonMakerNote(bool bigEndian) {
  // The ten bytes before the TIFF header do not count for offsets: position 150 in the directory
  // is byte 160 of the note. With the 200 bytes of TIFF data the note is 210 bytes long.
  std::vector<UInt8> note = {'N', 'i', 'k', 'o', 'n', 0, 2, 0x10, 0, 0};
  std::vector<UInt8> tiff(200, 0);
  auto put16 = [&](std::size_t p, UInt16 v) {
    tiff[p + (bigEndian ? 0 : 1)] = UInt8(v >> 8);
    tiff[p + (bigEndian ? 1 : 0)] = UInt8(v);
  };
  // Writes the two halves through put16, so both the words and the bytes in them follow the order.
  // 12345 (0x3039) becomes 00 00 30 39 in big-endian and 39 30 00 00 in little-endian form.
  auto put32 = [&](std::size_t p, UInt32 v) {
    put16(p + (bigEndian ? 0 : 2), UInt16(v >> 16));
    put16(p + (bigEndian ? 2 : 0), UInt16(v));
  };
  tiff[0] = tiff[1] = bigEndian ? 'M' : 'I';
  put16(2, 42);
  // The first directory follows the 8-byte header directly: its entry count is at 8 and its
  // entries start at 10.
  put32(4, 8);
  // One 12-byte directory entry. The last field holds the value itself when it fits in four bytes,
  // otherwise its offset from the TIFF header.
  struct E {
    UInt16 tag, type;
    UInt32 count, value;
  };
  const E entries[] = {
      {1, 7, 4, 0},         // version "0210", bytes in the field
      {2, 3, 2, 0},         // ISO: a SHORT pair in the field
      {4, 2, 8, 150},       // quality text at 150
      {131, 1, 1, 14},      // lens type: G series
      {132, 5, 4, 160},     // four rationals at 160
      {167, 4, 1, 12345},   // shutter releases
      {200, 4, 20, 60000},  // an array far outside the maker note
      {201, 13, 3, 0},      // an unknown type
  };
  // Eight entries of 12 bytes end at 106, clear of the text at 150 to 157 and the rationals at 160
  // to 191. Adding entries must not push the directory into those blocks.
  put16(8, UInt16(std::size(entries)));
  std::size_t p = 10;
  for (const E& e : entries) {
    put16(p, e.tag);
    put16(p + 2, e.type);
    put32(p + 4, e.count);
    put32(p + 8, e.value);
    p += 12;
  }
  // Values shorter than a LONG are stored from the first byte of the field in either byte order,
  // so what put32 wrote has to be replaced. These four characters must not be swapped at all.
  std::memcpy(&tiff[10 + 8], "0210", 4);           // entry 1's value field
  put16(10 + 12 + 8, 0);                           // entry 2: 0, 200
  put16(10 + 12 + 10, 200);
  // In big-endian order put32 left the 14 in the last byte of the field, but a single BYTE is read
  // from the first.
  tiff[10 + 36 + 8] = 14;                          // entry 4's byte
  std::memcpy(&tiff[150], "FINE   \0", 8);
  const UInt32 lens[] = {180, 10, 550, 10, 35, 10, 56, 10};
  // Numerators and denominators alternate: 180/10, 550/10, 35/10 and 56/10 give
  // {18.0,55.0,3.5,5.6}.
  for (int i = 0; i < 8; ++i) put32(160 + 4 * std::size_t(i), lens[i]);
  note.insert(note.end(), tiff.begin(), tiff.end());
  return note;
}

// Both byte orders must give the same dump, so the expected list is shared.
TEST(EXIFText, NikonUndocumentedTags) {
  for (bool bigEndian : {true, false}) {
    Record rec;
    rec.text(kMain, 271, "NIKON CORPORATION");
    const std::vector<UInt8> note = nikonMakerNote(bigEndian);
    rec.add(kExif, 37500, kEXIFTypeUndefined, note.size(), 0, note);
    formatEXIFTextRecords(rec.r);
    std::vector<std::pair<std::string, std::string>> dump;
    bool in = false;
    // The flag is updated after the line is stored, which keeps the heading itself out of the
    // dump. Everything behind the heading is collected, so the maker note has to stay the record's
    // last entry.
    for (SInt64 i = 0; i < rec.r->textCount; ++i) {
      if (in) dump.emplace_back(rec.r->texts[i].name, rec.r->texts[i].value);
      in = in || std::string(rec.r->texts[i].name) == "--- Nikon undocumented tags ---";
    }
    // The version bytes are shown as numbers: '0' is 48 and '2' is 50. Tag 200 would need 80 bytes
    // at offset 60000, beyond the 200 present, so no number is shown.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Nikon Makernote Version", "48, 50... (4 values)"},
        {"ISO Speed Used", "{0,200}"},
        {"Quality", "FINE   "},
        {"Lens Type", "Nikon G series Lens"},
        {"Lens Min/Max Focal Length, Max Aperture", "{18.0,55.0,3.5,5.6}"},
        {"Total Number of Shutter Releases for Camera", "12345"},
        {"Unknown (200)", "{...}"},
        {"Unknown (201)", "3 bytes"},
    };
    EXPECT_EQ(dump, expected) << (bigEndian ? "MM" : "II");
    EXPECT_STREQ(lineFor(rec.r, kExif, 37500)->value, "210 bytes");
    for (SInt64 i = 0; i < rec.r->textCount; ++i)
      if (!rec.r->texts[i].tag) {
        EXPECT_EQ(rec.r->texts[i].section, 0);
      }
  }
}

TEST(EXIFText, LineAccessors) {
  Record rec;
  rec.text(kMain, 271, "Maker");
  rec.add(kMain, 34665, kEXIFTypeLong, 1, 100);
  rec.text(kGPS, 1, std::string("N\0", 2));
  rec.rational(kGPS, 2, {1, 1, 0, 1, 0, 1});
  rec.add(kExif, 37121, kEXIFTypeUndefined, 4, 0x00030201);
  formatEXIFTextRecords(rec.r);

  Str255 name, value;
  getEXIFTextLine(rec.r, 0, name, value);
  EXPECT_EQ(stringWithPascalString(name), "Make");
  EXPECT_EQ(stringWithPascalString(value), "Maker");
  SInt64 gps = 0;
  while (getEXIFTextTagAt(rec.r, gps) != 2) ++gps;
  getEXIFTextLine(rec.r, gps, name, value);
  EXPECT_EQ(stringWithPascalString(name), "Latitude\t");  // the value holds a tab
  getEXIFTextLine(rec.r, 999, name, value);
  // The first byte of a Pascal string is its length, and the sum is 0 only when both are empty.
  EXPECT_EQ(name[0] + value[0], 0);

  getEXIFTextNameForTag(rec.r, 271, name);
  EXPECT_EQ(stringWithPascalString(name), "Make");
  getEXIFTextLineForTag(rec.r, 271, name);
  EXPECT_EQ(stringWithPascalString(name), "Make: Maker");
  getEXIFValueTextForTag(rec.r, 34665, value);
  EXPECT_EQ(stringWithPascalString(value), " ");  // an empty value
  getEXIFValueTextForTag(rec.r, 999, value);
  EXPECT_EQ(value[0], 0);

  EXPECT_EQ(copyEXIFTextValueAt(rec.r, gps), "1\xC2\xB0" "0'0.00\"\t1.00000");
  EXPECT_EQ(copyEXIFTextNameAt(rec.r, -1), std::nullopt);
  // 0xFF and 0xFE never occur in UTF-8, so the accessor has to return none and not the raw bytes.
  std::strcpy(rec.r->texts[0].value, "\xFF\xFE");
  EXPECT_EQ(copyEXIFTextValueAt(rec.r, 0), std::nullopt);

  const std::vector<std::string> lines = copyEXIFLinesOfRecord(rec.r);
  // One line per entry: the pointer line counts because it keeps its tag, while inserted
  // separators with tag 0 are left out. The first line reads "Maker" again although its text was
  // overwritten above, which shows that the call formats the record anew.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "$0000,$010F,Make,Maker");
  EXPECT_EQ(lines[1], "$0000,$8769,-- Exif IFD --,");
  EXPECT_EQ(lines[2], "$8825,$0001,North or South Latitude,N");

  char hex[5];
  formatHexWord(0x12ABCD, hex);
  EXPECT_STREQ(hex, "ABCD");
  char entry[8];
  // Eight bytes leave room for seven characters and the NUL.
  getIndexedCString(entry, sizeof entry, 184, 76);
  EXPECT_STREQ(entry, "-- Thum");
  getIndexedCString(entry, sizeof entry, 184, 81);
  EXPECT_STREQ(entry, "");
  SInt64 dms[6];
  // 0.5083333333 degrees is 30.499999998 minutes, and the remainder is 29.99999988 seconds, which
  // rounds to 3000/100.
  degreesToDMSRationals(48.5083333333, &dms[0], &dms[1], &dms[2], &dms[3], &dms[4], &dms[5]);
  EXPECT_EQ(std::vector<SInt64>(dms, dms + 6), (std::vector<SInt64>{48, 1, 30, 1, 3000, 100}));
}

TEST(EXIFText, DegreesRoundToHundredthsOfSecondsAndCarry) {
  // 59.999 seconds round to 6000 hundredths, which carry into one minute and 0; 12.9999999 carries
  // twice, up to 13 degrees. 0.000001 degrees is 0.36 hundredths and rounds down to 0. 179.99
  // leaves 59.4 minutes, thus 59 minutes and 24.00 seconds.
  const struct {
    double degrees;
    SInt64 d, m, hundredths;
  } cases[] = {
      {48.5, 48, 30, 0},
      {48.5083333333, 48, 30, 3000},          // 29.99999988" is 30.00"
      {10 + 59.999 / 3600, 10, 1, 0},         // 59.999" is the next minute, not 60.00"
      {12.9999999, 13, 0, 0},                 // and the next degree
      {0.000001, 0, 0, 0},
      {179.99, 179, 59, 2400},
      {std::nan(""), 0, 0, 0},
      {-1, 0, 0, 0},
      {1e12, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const DMSHundredths dms = degreesToDMSHundredths(c.degrees);
    EXPECT_EQ(dms.degrees, c.d) << c.degrees;
    EXPECT_EQ(dms.minutes, c.m) << c.degrees;
    EXPECT_EQ(dms.hundredths, c.hundredths) << c.degrees;
  }
}

TEST(EXIFText, LinesOfFile) {
  test::ScratchFolder dir;
  // A TIFF-structured file: the reader parses the whole file.
  const std::vector<UInt8> tiff = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 2,    1, 0x0F, 0, 2, 0, 0, 0, 4,
                                   'A', 'B', 'C', 0, 1, 0x12, 0, 3, 0, 0, 0, 1,    0, 6, 0, 0, 0, 0, 0, 0};
  // The bytes are a big-endian header, a directory at 8 with two entries, and a zero next offset.
  // Both values sit in their entries: "ABC" with its NUL fills four bytes, and the SHORT 6 takes
  // the first two.
  ASSERT_TRUE(test::writeFileBytes(dir.file("a.tif"), tiff));
  ASSERT_TRUE(test::writeFileBytes(dir.file("none.bin"), {1, 2, 3}));
  // A file without EXIF is not an error: the reader returns noErr and leaves *record untouched.
  // The calling function therefore has to set the pointer to null beforehand.
  const EXIFFileReader reader = [](const FSRef* file, EXIFStructRec** record) -> OSErr {
    const std::vector<UInt8> bytes = test::readFileBytes(POSIXPathOfFSRef(file));
    if (bytes.size() > 8 && bytes[0] == 'M') parseEXIFBlock(bytes.data(), SInt64(bytes.size()), 0, 0, 0, record);
    return noErr;
  };
  FSRef file;
  ASSERT_EQ(FSRefFromPOSIXPath(dir.file("a.tif"), &file), noErr);
  const std::optional<std::vector<std::string>> lines = copyEXIFLinesOfFile(&file, reader);
  ASSERT_TRUE(lines.has_value());
  EXPECT_EQ(*lines, (std::vector<std::string>{"$0000,$010F,Make,ABC", "$0000,$0112,Orientation of image,6"}));
  ASSERT_EQ(FSRefFromPOSIXPath(dir.file("none.bin"), &file), noErr);
  // No EXIF gives no list at all, unlike a record without lines, which gives an empty one.
  EXPECT_EQ(copyEXIFLinesOfFile(&file, reader), std::nullopt);
}

TEST(EXIFText, InstalledServices) {
  // Taken by value, since installing changes the shared table; the copy is put back at the end so
  // that other tests find the services they had.
  const MetadataServices before = metadataServices();
  installEXIFServices();
  const MetadataServices& meta = metadataServices();
  ASSERT_TRUE(meta.exifTextLines && meta.formatEXIFTextRecords && tiffMetadataHooks().formatEXIFTextRecords);
  T_BildRecS record{};
  Record rec;
  rec.text(kMain, 271, "Maker");
  rec.add(kMain, 274, kEXIFTypeShort, 1, 6);
  // Lines of a record never formatted come from a copy; the record stays as it was.
  const std::vector<EXIFTextLine> lines = meta.exifTextLines(rec.r);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].name, "Orientation of image");
  EXPECT_EQ(lines[1].value, "6");
  EXPECT_EQ(rec.r->textCount, 0);
  record.EXIFDataPtr = rec.r;
  // This service gets the image record and reaches the entries through EXIFDataPtr, while the TIFF
  // hook below takes the EXIF record itself. Both have to fill the same table.
  meta.formatEXIFTextRecords(&record);
  EXPECT_EQ(rec.r->textCount, 2);
  // Changes the orientation entry behind the table's back; only a real rebuild by the hook can
  // turn the line from 6 into 3.
  rec.r->entries[1].value = 3;
  tiffMetadataHooks().formatEXIFTextRecords(rec.r);
  EXPECT_EQ(meta.exifTextLines(rec.r)[1].value, "3");
  meta.formatEXIFTextRecords(nullptr);
  EXPECT_TRUE(meta.exifTextLines(nullptr).empty());
  installMetadataServices(before);
}

TEST(EXIFText, BlockWrittenByExifTool) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("cjpeg"), "exiftool and libjpeg-turbo-progs");
  test::ScratchFolder dir;
  const std::string ppm = dir.file("a.ppm"), jpeg = dir.file("a.jpg");
  // Two by two pixels of three bytes each make the 12 bytes after the header.
  ASSERT_TRUE(test::writeFileBytes(ppm, textBytes("P6 2 2 255\n" + std::string(12, '\x80'))));
  ASSERT_TRUE(test::runCommand("cjpeg -outfile '" + jpeg + "' '" + ppm + "'"));
  // The # after Flash makes ExifTool take 25 as the raw number and not as a description; 25 is
  // 0x19, fired in auto mode.
  ASSERT_TRUE(test::runCommand(
      "exiftool -q -overwrite_original -Make=Canon '-Model=Canon EOS 5D' '-DateTimeOriginal=2011:05:06 12:34:56' "
      "-ExposureTime=1/125 -FNumber=5.6 -ISO=400 -ExposureCompensation=-0.67 -FocalLength=35 -EXIF:Flash#=25 "
      "-GPSLatitude=48.5 -GPSLatitudeRef=S -GPSLongitude=2.3522 -GPSLongitudeRef=E -GPSAltitude=35.5 '" +
      jpeg + "'"));
  bool ok = false;
  // The block is binary and contains NUL bytes, so its length has to come from the string's size.
  const std::string exif = test::captureCommand("exiftool -b -EXIF '" + jpeg + "'", &ok);
  ASSERT_TRUE(ok && !exif.empty());
  EXIFStructRec* r = nullptr;
  parseEXIFBlock(exif.data(), SInt64(exif.size()), 0, 0, 0, &r);
  ASSERT_NE(r, nullptr);
  formatEXIFTextRecords(r);
  // Asks ExifTool for the bare value, as a number when numeric is set, and strips the trailing
  // newline. For empty output find_last_not_of gives npos, and npos + 1 wraps to 0, so the result
  // is empty.
  const auto oracle = [&](const std::string& tag, bool numeric) {
    const std::string out =
        test::captureCommand("exiftool -s3 " + std::string(numeric ? "-n " : "") + "'-" + tag + "' '" + jpeg + "'");
    return out.substr(0, out.find_last_not_of("\n") + 1);
  };
  // Brings ExifTool's number to the formatter's precision: -0.67 becomes "-0.7". The pattern can
  // ask for other digits, as the latitude does with five.
  const auto oneDecimal = [](const std::string& number, const char* pattern = "%.1f") {
    char text[64];
    std::snprintf(text, sizeof text, pattern, std::strtod(number.c_str(), nullptr));
    return std::string(text);
  };
  struct Check {
    UInt16 section, tag;
    std::string expected;
  };
  const std::string latitude = oneDecimal(oracle("Composite:GPSLatitude", true), "%.5f");
  const Check checks[] = {
      {kMain, 271, oracle("Make", false)},
      {kMain, 272, oracle("Model", false)},
      {kExif, 36867, oracle("DateTimeOriginal", false)},
      {kExif, 33434, oracle("ExposureTime", false) + " s"},
      {kExif, 33437, oneDecimal(oracle("FNumber", true))},
      {kExif, 34855, oracle("ISO", true)},
      {kExif, 37380, oneDecimal(oracle("ExposureCompensation", true))},
      {kExif, 37386, oracle("FocalLength", false)},
      {kExif, 37385, "Flash fired, auto mode."},
      {kGPS, 2, "48\xC2\xB0" "30'0.00\"\t" + latitude},
      {kGPS, 6, oneDecimal(oracle("GPSAltitude", true)) + "m"},
  };
  // The expected latitude comes from the tool, so its sign is pinned here: the composite tag joins
  // 48.5 with the reference S.
  EXPECT_EQ(latitude, "-48.50000");
  for (const Check& c : checks) {
    const EXIFTextRec* line = lineFor(r, c.section, c.tag);
    ASSERT_NE(line, nullptr) << c.tag;
    EXPECT_EQ(std::string(line->value), c.expected) << c.tag;
  }
  // The parser created this record, and no test::Record holds it, so it is freed by hand.
  freeEXIFStruct(&r);
}

}  // namespace
}  // namespace od
