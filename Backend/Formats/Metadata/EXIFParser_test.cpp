/*
 * Builds small TIFF blocks byte by byte, runs them through the parser and checks the entries that
 * come out, looked up by section and tag. Block writes the directories and loose values at fixed
 * offsets, in either byte order; Parsed holds the resulting record and answers find, data and
 * count questions about it. Section 0 is the main directory, 1 the thumbnail's, and the others
 * carry the number of the tag that points to them. Values lie at hand-picked offsets, so moving a
 * directory or adding entries means checking that nothing overlaps.
 */
#include "Backend/Formats/Metadata/EXIFParser.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Backend/Formats/Metadata/EXIFTestBlocks.h"
#include "Backend/Utils/SizedBlock.h"

namespace od {
namespace {

using test::Block;
using test::Entry;
using test::Parsed;

TEST(EXIFParser, ByteOrderComesFromTheFirstTwoBytes) {
  struct Case {
    const char* header;
    bool littleEndian;
  } cases[] = {{"MM", false}, {"II", true}, {"XY", true}};
  for (const Case& c : cases) {
    Block b(c.littleEndian, 64);
    b.text(0, c.header);
    b.dir(8, {{274, 3, 1, 6}, {296, 3, 1, 2}});
    Parsed p(b.bytes);
    ASSERT_NE(p.r, nullptr) << c.header;
    EXPECT_EQ(p.r->isIntel, c.littleEndian ? 1 : 0) << c.header;
    ASSERT_EQ(p.count(), 2) << c.header;
    EXPECT_EQ(p.find(0, 274)->value, 6u) << c.header;
  }
  // Eight bytes are a complete TIFF header but one short of the minimum of 9, so no record is
  // created at all.
  Parsed tooShort(std::vector<UInt8>{'I', 'I', 42, 0, 8, 0, 0, 0});
  EXPECT_EQ(tooShort.r, nullptr);
}

TEST(EXIFParser, ADirectoryHoldsOneTo256Entries) {
  // One entry is what writers that record only the orientation make.
  for (UInt32 n : {0u, 1u, 2u, 256u, 257u}) {
    // The block has room for 257 entries plus the link behind them, so the count of 257 is refused
    // for its size and not because the directory runs past the end.
    Block b(true, 8 + 2 + 12 * 257 + 4);
    std::vector<Entry> entries;
    for (UInt32 i = 0; i < n; ++i) entries.push_back({UInt16(1000 + i), 3, 1, i});
    b.dir(8, entries);
    Parsed p(b.bytes);
    EXPECT_EQ(p.count(), (n >= 1 && n <= 256) ? SInt64(n) : 0) << n;
  }
}

TEST(EXIFParser, ValuesFollowTheRecordsRepresentation) {
  for (bool le : {true, false}) {
    Block b(le, 256);
    // Seven entries go in and five come out. The values at 100, 110 and 120 are too long for the
    // 4-byte field and lie outside the directory; 305 and 530 fit inside it.
    b.dir(8, {{305, 2, 4, 0, std::string("abc\0", 4)},
              {271, 2, 5, 100},
              {282, 5, 1, 110},
              {258, 3, 3, 120},
              {530, 3, 2, 0},
              {0x9999, 13, 1, 0},  // an unknown type is skipped
              {0x9998, 7, 400, 0}}); // a count not below the block length is skipped
    b.text(100, std::string("abcd\0", 5));
    b.put32(110, 72);
    b.put32(114, 1);
    b.put16(120, 8);
    b.put16(122, 8);
    b.put16(124, 8);
    // The value field of the fifth entry is at 8 + 2 + 12 * 4 + 8 = 66. The two shorts are put
    // there after dir has written the directory, which gives that field as 0.
    b.put16(8 + 2 + 12 * 4 + 8, 2);  // YCbCrSubSampling 2, 1 inline
    b.put16(8 + 2 + 12 * 4 + 10, 1);
    Parsed p(b.bytes);
    ASSERT_EQ(p.count(), 5) << le;
    const EXIFRec* software = p.find(0, 305);
    // Inline text has its first character in the lowest byte whatever the byte order: 'a' 0x61,
    // 'b' 0x62, 'c' 0x63 and the NUL give 0x00636261.
    EXPECT_EQ(software->value, 0x00636261u) << le;
    EXPECT_EQ(software->data, nullptr);
    EXPECT_EQ(p.data(0, 271), std::string("abcd\0", 5)) << le;
    EXPECT_EQ(p.data(0, 282), std::string("\0\0\0\x48\0\0\0\x01", 8)) << le;
    EXPECT_EQ(p.data(0, 258), std::string("\0\x08\0\x08\0\x08", 6)) << le;
    // Two inline shorts are read as one 32-bit number in the block's order, so 2, 1 gives
    // 0x00010002 from the bytes 02 00 01 00 and 0x00020001 from 00 02 00 01.
    EXPECT_EQ(p.find(0, 530)->value, le ? 0x00010002u : 0x00020001u) << le;
  }
}

TEST(EXIFParser, DatesAreNormalised) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {std::string("2011:05:06 12:34:56\0", 20), std::string("2011:05:06 12:34:56\0", 20)},
      {"2011:05:06 12:34:56", std::string("2011:05:06 12:34:56\0", 20)},
      {"2011-5-6", std::string("2011:05:06 00:00:00\0", 20)},
      {"1999/12/31 T 23.59.58Z", std::string("1999:12:31 23:59:58\0", 20)},
      {"abcde", std::string("0000:01:01 00:00:00\0", 20)},
      {"ab", "ab"},
      {std::string("2011:05:06 12:34:5\0", 19), std::string("2011:05:06 12:34:05\0", 20)},
  };
  for (const Case& c : cases) {
    UInt64 length = c.in.size();
    // The value has to be a sized block passed by address, since an 8-byte date comes back with 20
    // bytes.
    auto* data = static_cast<UInt8*>(newSizedBlock(length));
    std::memcpy(data, c.in.data(), length);
    normalizeEXIFDateValue(&data, &length);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), length), c.out) << c.in;
    disposeSizedBlock(&data);
  }
  // The parser applies it to the three date tags.
  Block b(true, 128);
  b.dir(8, {{306, 2, 8, 60}, {34665, 4, 1, 80}, {36867, 2, 8, 70}});
  // 36868 and 37510 share the bytes at 70, yet the user comment stays as written: the tag decides,
  // not the look of the text. 36867 above is normalised even though it stands in the main
  // directory.
  b.dir(80, {{36868, 2, 8, 70}, {37510, 7, 8, 70}});
  b.text(60, "2011-5-6");
  b.text(70, "2012-1-2");
  Parsed p(b.bytes);
  EXPECT_EQ(p.data(0, 306), std::string("2011:05:06 00:00:00\0", 20));
  EXPECT_EQ(p.data(0, 36867), std::string("2012:01:02 00:00:00\0", 20));
  EXPECT_EQ(p.data(34665, 36868), std::string("2012:01:02 00:00:00\0", 20));
  EXPECT_EQ(p.data(34665, 37510), "2012-1-2");
}

// The block ends at 300 and the thumbnail starts at 100, so 200 bytes are there to take. A length
// of 299 would end at 399, 99 past the end, and is cut to 200; a length of 300 reaches 100 past
// the end and both thumbnail entries go.
TEST(EXIFParser, ThumbnailsAreTakenWhereTheyFit) {
  struct Case {
    const char* name;
    UInt32 offset, length;
    std::size_t kept;  // thumbnail bytes attached; 0: both entries dropped
  } cases[] = {
      {"inside", 100, 60, 60},
      {"40 bytes past the end", 100, 240, 200},
      {"99 bytes past the end", 100, 299, 200},
      {"100 bytes past the end", 100, 300, 0},
      {"empty", 100, 0, 0},
      {"offset past the end", 400, 4, 0},
  };
  for (const Case& c : cases) {
    Block b(true, 300);
    b.dir(8, {{274, 3, 1, 1}, {296, 3, 1, 2}}, 40);
    b.dir(40, {{259, 3, 1, 6}, {513, 4, 1, c.offset}, {514, 4, 1, c.length}});
    for (std::size_t i = 100; i < 300; ++i) b.bytes[i] = UInt8(i);
    Parsed p(b.bytes);
    const EXIFRec* offset = p.find(1, 513);
    if (c.kept == 0) {
      EXPECT_EQ(offset, nullptr) << c.name;
      EXPECT_EQ(p.find(1, 514), nullptr) << c.name;
      // The compression entry 259 stays when the offset and length entries are dropped.
      EXPECT_EQ(p.sectionCount(1), 1) << c.name;
      continue;
    }
    ASSERT_NE(offset, nullptr) << c.name;
    EXPECT_EQ(p.data(1, 513), std::string(b.bytes.begin() + c.offset, b.bytes.begin() + c.offset + c.kept)) << c.name;
    // The length entry keeps the number the file claimed, even where fewer bytes were attached:
    // 240 against 200.
    EXPECT_EQ(p.find(1, 514)->value, c.length) << c.name;
  }

  // An uncompressed thumbnail: the single strip goes to the strip offsets entry.
  Block b(false, 200);
  // 2 by 2 pixels of 3 samples make the 12 bytes that entry 279 gives for the strip.
  b.dir(8, {{274, 3, 1, 1}, {296, 3, 1, 2}}, 40);
  b.dir(40, {{256, 3, 1, 2}, {257, 3, 1, 2}, {273, 4, 1, 150}, {277, 3, 1, 3}, {279, 4, 1, 12}});
  b.text(150, "RGBRGBRGBRGB");
  Parsed strip(b.bytes);
  EXPECT_EQ(strip.data(1, 273), "RGBRGBRGBRGB");
}

TEST(EXIFParser, DataBlocksOfMoreThan50000BytesAreNotKeptButText) {
  // The long values share the bytes from 50300 and end at 110300, inside the block, so what
  // decides their fate here is the size limit. Entry 700 has exactly 50000 bytes, the largest size
  // still kept.
  Block b(true, 110400);
  b.dir(8, {{274, 3, 1, 1}, {700, 1, 50000, 200}, {270, 2, 60000, 50300}, {40092, 1, 60000, 50300},
            {34665, 4, 1, 100}});
  b.dir(100, {{37510, 7, 60000, 50300}, {37500, 7, 60000, 50300}, {36867, 2, 60000, 50300}, {41728, 7, 1, 3}});
  b.text(50300, "2011:05:06 12:34:56");
  Parsed p(b.bytes);
  EXPECT_EQ(p.data(0, 700).size(), 50000u);
  // The picture's words are kept whole: a long description, Windows comment and user
  // comment.
  EXPECT_EQ(p.data(0, 270).size(), 60000u);
  EXPECT_EQ(p.data(0, 40092).size(), 60000u);
  EXPECT_EQ(p.data(34665, 37510).size(), 60000u);
  EXPECT_EQ(p.find(34665, 37500), nullptr);
  EXPECT_EQ(p.data(34665, 36867).size(), 20u);  // a date shrinks to its 20 bytes first
  EXPECT_NE(p.find(34665, 41728), nullptr);      // the freed slot takes the next entry
}

TEST(EXIFParser, TheThumbnailDirectoryIsFollowedOnlyFromTheMainDirectory) {
  struct Case {
    UInt32 link;
    SInt64 thumbnailEntries;
  } cases[] = {{0, 0}, {40, 2}, {200, 0}, {0xFFFFFFF0, 0}};
  for (const Case& c : cases) {
    Block b(false, 200);
    b.dir(8, {{274, 3, 1, 1}, {296, 3, 1, 2}}, c.link);
    b.dir(40, {{259, 3, 1, 6}, {296, 3, 1, 2}}, 80);  // a further link is not followed
    b.dir(80, {{259, 3, 1, 1}, {296, 3, 1, 3}});
    Parsed p(b.bytes);
    EXPECT_EQ(p.sectionCount(1), c.thumbnailEntries) << c.link;
    EXPECT_EQ(p.count(), 2 + c.thumbnailEntries) << c.link;
  }
}

// A value offset near 2^32 plus its byte count wraps to a small number in 32 bits and
// passed the bounds test, copying from far outside the block; sums are 64-bit now.
TEST(EXIFParser, AValueRunningPastTheBlockKeepsNoData) {
  Block b(true, 128);
  // In 32 bits 0xFFFFFFF0 + 32 would wrap to 16 and 0xFFFFFFFC + 16 to 12. Entry 701 ends at 132,
  // four bytes past the end, while 703 ends at exactly 128 and keeps its data.
  b.dir(8, {{700, 7, 32, 0xFFFFFFF0}, {701, 7, 8, 124}, {702, 5, 2, 0xFFFFFFFC}, {703, 7, 8, 120}});
  Parsed p(b.bytes);
  ASSERT_EQ(p.count(), 4);
  for (UInt16 tag : {700, 701, 702}) {
    EXPECT_EQ(p.find(0, tag)->count, 1u) << tag;
    EXPECT_EQ(p.find(0, tag)->data, nullptr) << tag;
  }
  EXPECT_EQ(p.data(0, 703).size(), 8u);
}

TEST(EXIFParser, ATiffReaderHandsOverOneSubDirectory) {
  Block b(false, 200);
  b.dir(8, {{256, 4, 1, 10}, {34665, 4, 1, 60}});
  b.dir(60, {{33434, 5, 1, 150}, {34853, 4, 1, 100}});
  b.dir(100, {{0, 1, 4, 0, std::string("\2\3\0\0", 4)}, {5, 1, 1, 0}});
  b.put32(150, 1);
  b.put32(154, 125);
  // The walk starts at 60 as section 34665 in big-endian order, so the main directory at 8 adds
  // nothing, but the GPS pointer found on the way is still followed.
  Parsed p(b.bytes, 34665, 0, 60);
  EXPECT_EQ(p.sectionCount(0), 0);
  EXPECT_EQ(p.sectionCount(34665), 2);
  EXPECT_EQ(p.sectionCount(34853), 2);
  EXPECT_EQ(p.data(34665, 33434), std::string("\0\0\0\1\0\0\0\x7d", 8));
}

TEST(EXIFParser, HostileDirectoriesEndQuietly) {
  // Directories pointing at themselves and at each other are walked once each.
  Block loop(true, 200);
  loop.dir(8, {{34665, 4, 1, 60}, {34853, 4, 1, 60}}, 8);
  loop.dir(60, {{34665, 4, 1, 60}, {34853, 4, 1, 100}, {40965, 4, 1, 8}});
  loop.dir(100, {{34665, 4, 1, 60}, {40965, 4, 1, 100}});
  Parsed p(loop.bytes);
  EXPECT_EQ(p.sectionCount(0), 2);
  EXPECT_EQ(p.sectionCount(1), 2);  // the main directory once more, as the thumbnail's
  EXPECT_EQ(p.sectionCount(34665), 3);
  // Two entries mean the GPS section came from the directory at 100, named by the Exif directory.
  // The main directory's own GPS pointer leads to 60, which would have given three.
  EXPECT_EQ(p.sectionCount(34853), 2);
  EXPECT_EQ(p.sectionCount(40965), 2);

  // A directory cut by the block's end keeps its whole entries.
  Block cut(false, 8 + 2 + 12 * 3 + 6);
  cut.dir(8, {{274, 3, 1, 1}, {296, 3, 1, 2}, {531, 3, 1, 1}});
  // The third entry starts at 34 and the block now ends at 40, which leaves 6 of its 12 bytes.
  cut.bytes.resize(8 + 2 + 12 * 2 + 6);
  Parsed q(cut.bytes);
  EXPECT_EQ(q.count(), 2);

  // Three full directories hold more entries than the record: it stops at 512.
  Block full(true, 8 + 3 * (2 + 12 * 256 + 4));
  std::vector<Entry> entries;
  for (UInt16 i = 0; i < 255; ++i) entries.push_back({UInt16(1000 + i), 3, 1, i});
  const UInt32 exif = 8 + (2 + 12 * 256 + 4), gps = exif + (2 + 12 * 256 + 4);
  // The pointer is the last of the 256 entries. Main and Exif directories fill 256 + 256 = 512
  // slots, so nothing of the GPS directory finds room.
  entries.push_back({34665, 4, 1, exif});
  full.dir(8, entries);
  entries.back() = {34853, 4, 1, gps};
  full.dir(exif, entries);
  entries.back() = {1, 3, 1, 1};
  full.dir(gps, entries);
  Parsed f(full.bytes);
  EXPECT_EQ(f.count(), 512);
  EXPECT_EQ(f.sectionCount(0), 256);
  EXPECT_EQ(f.sectionCount(34665), 256);
}

// One camera: the make and model that select the maker note reader, a function that writes the
// note, and what the parser should derive from it.
struct MakerNoteCase {
  const char* name;
  std::string make, model;
  std::function<UInt32(Block&, std::size_t)> note;  // writes the note at the position; its length
  bool exifHasISO;
  UInt64 iso;  // ISOSpeedRatings expected in the Exif section; 0: none
  SInt64 hdr;
  UInt64 focal35;  // FocalLengthIn35mmFilm expected; 0: none
};

/// A Canon maker note: a directory with tag 1 (camera settings, `settings` numbers)
/// and, when given, tag 4 (shot info, three numbers).
std::function<UInt32(Block&, std::size_t)> canonNote(std::vector<UInt16> settings, std::vector<UInt16> shotInfo = {}) {
  return [=](Block& b, std::size_t at) {
    // The offsets 600, 680 and 700 count from the start of the block, not of the note, and leave
    // room for 40 settings before the text. The returned length covers the directory alone.
    std::vector<Entry> entries = {{1, 3, UInt32(settings.size()), 600}, {6, 2, 8, 680}};
    if (!shotInfo.empty()) entries.push_back({4, 3, UInt32(shotInfo.size()), 700});
    b.dir(at, entries);
    for (std::size_t i = 0; i < settings.size(); ++i) b.put16(600 + 2 * i, settings[i]);
    for (std::size_t i = 0; i < shotInfo.size(); ++i) b.put16(700 + 2 * i, shotInfo[i]);
    b.text(680, "IMG:TST");
    return UInt32(2 + 12 * entries.size() + 4);
  };
}

std::vector<UInt16> settingsWithISO(UInt16 code) {
  std::vector<UInt16> s(20, 0);
  // The ISO code is the setting with index 16. The test feeds it 17 for ISO 100 and 19 for 400;
  // 4352 is 0x1100, which is 17 (0x0011) with its bytes swapped.
  s[16] = code;
  return s;
}

UInt32 nikonNote(Block& b, std::size_t at) {
  b.text(at, std::string("Nikon\0\2\x10\0\0", 10));
  // The speed is a plain 16-bit number 42 bytes into the note, in the block's byte order.
  b.put16(at + 42, 200);
  return 50;
}

std::function<UInt32(Block&, std::size_t)> appleNote(UInt32 hdrValue) {
  return [=](Block& b, std::size_t at) {
    b.text(at, std::string("Apple iOS\0\0\1MM", 14));
    // The directory follows the 14-byte heading and is written in the block's byte order, so in
    // the little-endian run it differs from the "MM" in that heading.
    b.dir(at + 14, {{1, 4, 1, 5}, {10, 4, 1, hdrValue}});
    return UInt32(14 + 2 + 24 + 4);
  };
}

UInt32 plainNote(Block& b, std::size_t at) {
  b.text(at, "some maker's note");
  return 17;
}

TEST(EXIFParser, MakerNotesGiveISOSpeedAndHDR) {
  const MakerNoteCase cases[] = {
      {"Canon ISO code 17", "Canon", "Canon EOS", canonNote(settingsWithISO(17)), false, 100, 0, 0},
      {"Canon ISO code 19", "Canon", "Canon EOS", canonNote(settingsWithISO(19)), false, 400, 0, 0},
      {"Canon ISO code byte-swapped", "Canon", "Canon EOS", canonNote(settingsWithISO(4352)), false, 100, 0, 0},
      {"Canon shot info", "Canon", "Canon EOS", canonNote(settingsWithISO(0), {0, 0, 192}), false, 200, 0, 0},
      {"Canon camera settings too short", "Canon", "Canon EOS", canonNote({1, 2, 3}), false, 0, 0, 0},
      {"Canon with ISO in the Exif directory", "Canon", "Canon EOS", canonNote(settingsWithISO(17)), true, 800, 0, 0},
      {"Nikon", "NIKON CORPORATION", "NIKON D1", nikonNote, false, 200, 0, 0},
      {"Apple HDR", "Apple", "iPhone", appleNote(3), false, 0, 1, 0},
      {"Apple without HDR", "Apple", "iPhone", appleNote(2), false, 0, 0, 0},
      {"Panasonic", "Panasonic", "DMC", plainNote, false, 0, 0, 0},
      {"Sony DSC-R1", "SONY", "DSC-R1", plainNote, false, 0, 0, 34},
      {"Canon PowerShot G7", "Canon", "Canon PowerShot G7", canonNote(settingsWithISO(0)), false, 0, 0, 94},
  };
  for (const MakerNoteCase& c : cases) {
    for (bool le : {true, false}) {
      Block b(le, 1024);
      b.dir(8, {{271, 2, UInt32(c.make.size() + 1), 200}, {272, 2, UInt32(c.model.size() + 1), 240},
                {34665, 4, 1, 300}});
      b.text(200, c.make);
      b.text(240, c.model);
      // A focal length of 20/1 mm for entry 37386; from it the DSC-R1 case expects 34 and the
      // PowerShot G7 case 94.
      b.put32(380, 20);
      b.put32(384, 1);
      const UInt32 noteLength = c.note(b, 400);
      std::vector<Entry> exif = {{37386, 5, 1, 380}, {37500, 7, noteLength, 400}};
      if (c.exifHasISO) exif.push_back({34855, 3, 1, 800});
      b.dir(300, exif);
      Parsed p(b.bytes);
      const std::string name = std::string(c.name) + (le ? " II" : " MM");
      ASSERT_NE(p.r, nullptr) << name;
      EXPECT_EQ(p.r->makerNoteOffset, 400) << name;
      const EXIFRec* iso = p.find(34665, 34855);
      if (c.iso) {
        ASSERT_NE(iso, nullptr) << name;
        EXPECT_EQ(iso->value, c.iso) << name;
        EXPECT_EQ(iso->type, 3) << name;
      } else {
        EXPECT_EQ(iso, nullptr) << name;
      }
      SInt64 index = 0;
      UInt16 section = 0;
      // Searching every section shows that a derived speed is not added beside a recorded one:
      // there is one entry or none. The second search starts behind the hit, as it would otherwise
      // find the same entry again.
      ASSERT_EQ(findNextEXIFEntryWithTag(&index, 34855, &section, p.r), c.iso ? 1 : 0) << name;
      EXPECT_EQ(findNextEXIFEntryWithTag(&++index, 34855, &section, p.r), 0) << name;
      EXPECT_EQ(p.r->isAppleHDR, c.hdr) << name;
      // The derived 35 mm focal length is expected in the main section, unlike the ISO speed,
      // which goes to the Exif section.
      const EXIFRec* focal = p.find(0, 41989);
      EXPECT_EQ(focal ? focal->value : 0, c.focal35) << name;
      // Canon's note directory is kept as a section of its own, 37500, with two entries or three
      // when the shot info is there.
      const SInt64 canonEntries = c.make != "Canon" ? 0 : c.name == std::string("Canon shot info") ? 3 : 2;
      EXPECT_EQ(p.sectionCount(37500), canonEntries) << name;
      if (canonEntries) {
        EXPECT_EQ(p.data(37500, 6), std::string("IMG:TST\0", 8)) << name;
      }
    }
  }
}

}  // namespace
}  // namespace od
