// The EXIF block writer: header and byte order, the record's preparation (thumbnail
// pointers, Exif and GPS pointers), the layouts with and without data behind the
// directories, values kept in the entry field, cut values with their counts, the size
// limit of a JPEG segment, and blocks that ExifTool validates and reads back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Backend/Formats/Metadata/EXIFParser.h"
#include "Backend/Formats/Metadata/EXIFTestRecord.h"
#include "Backend/Formats/Metadata/EXIFWriter.h"
#include "Backend/Utils/SizedBlock.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using test::bigEndianLongs;
using test::bigEndianShorts;
using test::Record;
using test::textBytes;

constexpr UInt16 kWMain = kEXIFSectionMain, kWExif = kEXIFSectionExif, kWGPS = kEXIFSectionGPS,
                 kInterop = kEXIFSectionInterop;

/// A built block, freed at the end.
struct Built {
  UInt8* block = nullptr;
  SInt64 length = -1;
  Built(EXIFStructRec* r, const std::vector<UInt8>& thumbnail = {}, bool behind = false, bool keepMakerNote = true,
        bool keepUserComment = true) {
    block = buildEXIFBlock(r, &length, thumbnail.empty() ? nullptr : thumbnail.data(), SInt64(thumbnail.size()),
                           160, 120, keepMakerNote, keepUserComment, behind);
  }
  ~Built() { freeSizedBlock(&block); }
  Built(const Built&) = delete;
  Built& operator=(const Built&) = delete;

  std::vector<UInt8> bytes() const { return block ? std::vector<UInt8>(block, block + length) : std::vector<UInt8>(); }
  std::vector<UInt8> tiff() const { return block ? std::vector<UInt8>(block + 6, block + length) : std::vector<UInt8>(); }
  bool intel() const { return block[6] == 'I'; }
  UInt32 u16(SInt64 tiffOffset) const {
    const UInt8* p = block + 6 + tiffOffset;
    return intel() ? p[0] | p[1] << 8 : p[0] << 8 | p[1];
  }
  UInt32 u32(SInt64 tiffOffset) const {
    return intel() ? u16(tiffOffset) | u16(tiffOffset + 2) << 16 : u16(tiffOffset) << 16 | u16(tiffOffset + 2);
  }
  /// The offset of the directory entry with the tag in the directory at dirOffset; -1.
  SInt64 entryAt(SInt64 dirOffset, UInt16 tag) const {
    for (UInt32 k = 0; k < u16(dirOffset); ++k)
      if (u16(dirOffset + 2 + 12 * k) == tag) return dirOffset + 2 + 12 * k;
    return -1;
  }
};

/// A record parsed back from the TIFF part of a block.
struct Reparsed {
  EXIFStructRec* r = nullptr;
  explicit Reparsed(const std::vector<UInt8>& tiff) { parseEXIFBlock(tiff.data(), SInt64(tiff.size()), 0, 0, 0, &r); }
  ~Reparsed() { freeEXIFStruct(&r); }
  const EXIFRec* find(UInt16 section, UInt16 tag) const { return test::findEntry(r, section, tag); }
};

void fillSmallRecord(Record& rec) {
  rec.text(kWMain, 271, "Maker");
  rec.rational(kWMain, 282, {72, 1});
  rec.add(kWMain, 34665, kEXIFTypeLong, 1, 0);
  rec.rational(kWExif, 33434, {1, 125});
}

TEST(EXIFWriter, HeaderByteOrderAndNumbers) {
  for (bool intel : {false, true}) {
    Record rec(intel);
    fillSmallRecord(rec);
    rec.rational(kWExif, 33437, {28, 10});  // our parser reads directories of two entries or more
    Built b(rec.r);
    ASSERT_NE(b.block, nullptr);
    EXPECT_EQ(std::string(b.block, b.block + 10), std::string("Exif\0\0", 6) + std::string(intel ? "II\x2A\0" : "MM\0\x2A", 4));
    const EXIFRec* resolution = rec.find(kWMain, 282);
    ASSERT_GE(resolution->writeOffset, 8);
    const std::vector<UInt8> expected = intel ? std::vector<UInt8>{0x48, 0, 0, 0, 1, 0, 0, 0}
                                              : std::vector<UInt8>{0, 0, 0, 0x48, 0, 0, 0, 1};
    EXPECT_EQ(std::vector<UInt8>(b.block + 6 + resolution->writeOffset, b.block + 6 + resolution->writeOffset + 8),
              expected);
    // The block is exactly the payload.
    EXPECT_EQ(SInt64(getSizedBlockSize(b.block)), b.length);
    Reparsed back(b.tiff());
    ASSERT_NE(back.r, nullptr);
    EXPECT_EQ(back.r->isIntel, intel ? 1 : 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.find(kWMain, 271)->data)), "Maker");
    EXPECT_EQ(back.find(kWExif, 33434)->dataLength, 8u);
  }
  SInt64 length = 5;
  EXPECT_EQ(buildEXIFBlock(nullptr, &length, nullptr, 0, 0, 0, false, false, false), nullptr);
  EXPECT_EQ(length, 0);
}

TEST(EXIFWriter, PreparesThePointers) {
  // A stale GPS pointer goes from the output and the record; thumbnail pointers go too.
  Record stale;
  fillSmallRecord(stale);
  stale.add(kWMain, 34853, kEXIFTypeLong, 1, 999);
  stale.add(1, 513, kEXIFTypeLong, 1, 10);
  stale.add(1, 514, kEXIFTypeLong, 1, 10);
  stale.add(kWMain, 512, kEXIFTypeShort, 1, 1);
  {
    Built b(stale.r);
    ASSERT_NE(b.block, nullptr);
    EXPECT_EQ(b.entryAt(b.u32(4), 34853), -1);
  }
  for (UInt16 tag : {34853, 512, 513, 514}) EXPECT_FALSE(stale.find(kWMain, tag) || stale.find(1, tag)) << tag;

  // GPS entries without a pointer: IFD0 gets one (count 1, appended to the table) that
  // points at the GPS directory behind the Interoperability directory.
  Record gps;
  gps.text(kWMain, 271, "Maker");
  gps.add(kWExif, 40965, kEXIFTypeLong, 1, 0);
  gps.add(kWExif, 41990, kEXIFTypeShort, 1, 1);
  gps.text(kInterop, 1, std::string("R98\0", 4));
  gps.add(kInterop, 2, kEXIFTypeUndefined, 4, test::inlineBytes("0100"));
  gps.add(kWGPS, 0, kEXIFTypeByte, 4, 0x0202);
  gps.text(kWGPS, 1, std::string("N\0", 2));
  Built b(gps.r);
  ASSERT_NE(b.block, nullptr);
  EXPECT_EQ(gps.r->entries[gps.r->entryCount - 1].tag, 34853);
  const SInt64 ifd0 = b.u32(4);
  ASSERT_EQ(b.u16(ifd0), 3u);  // Make, Exif pointer, GPS pointer
  const SInt64 exifAt = b.entryAt(ifd0, 34665), gpsAt = b.entryAt(ifd0, 34853);
  ASSERT_GE(gpsAt, 0);
  EXPECT_EQ(gpsAt, ifd0 + 2 + 24);  // the last entry: tags in ascending order
  EXPECT_EQ(b.u16(gpsAt + 2), UInt32(kEXIFTypeLong));
  EXPECT_EQ(b.u32(gpsAt + 4), 1u);
  const SInt64 exifDir = b.u32(exifAt + 8);
  EXPECT_EQ(exifDir, ifd0 + 12 * 3 + 6);
  const SInt64 interopDir = b.u32(b.entryAt(exifDir, 40965) + 8);
  EXPECT_EQ(interopDir, exifDir + 12 * 2 + 6);
  EXPECT_EQ(SInt64(b.u32(gpsAt + 8)), interopDir + 12 * 2 + 6);
  Reparsed back(b.tiff());
  EXPECT_NE(back.find(kWGPS, 1), nullptr);
  EXPECT_NE(back.find(kInterop, 1), nullptr);
}

TEST(EXIFWriter, Layouts) {
  const std::vector<UInt8> thumbnail = {0xFF, 0xD8, 1, 2, 3, 0xFF, 0xD9};  // 7 bytes, padded to 8
  for (bool behind : {false, true}) {
    Record rec;
    fillSmallRecord(rec);  // value data: "Maker\0" (6), 72/1 (8), 1/125 (8)
    Built b(rec.r, thumbnail, behind);
    ASSERT_NE(b.block, nullptr);
    const SInt64 dirs = (12 * 3 + 6) + (12 * 1 + 6) + 78;
    EXPECT_EQ(b.length, 14 + 22 + 8 + dirs);
    const SInt64 ifd0 = b.u32(4);
    EXPECT_EQ(ifd0, behind ? 8 : 8 + 22 + 8);
    const SInt64 ifd1 = b.u32(ifd0 + 2 + 12 * 3);
    EXPECT_EQ(ifd1, ifd0 + 42 + 18);
    ASSERT_EQ(b.u16(ifd1), 6u);
    const UInt16 tags[] = {256, 257, 259, 274, 513, 514};
    const UInt32 values[] = {160, 120, 6, 1, 0, 7};
    for (int k = 0; k < 6; ++k) {
      EXPECT_EQ(b.u16(ifd1 + 2 + 12 * k), tags[k]);
      if (tags[k] == 513) continue;
      const bool isShort = b.u16(ifd1 + 2 + 12 * k + 2) == 3;
      EXPECT_EQ(isShort ? b.u16(ifd1 + 10 + 12 * k) : b.u32(ifd1 + 10 + 12 * k), values[k]) << tags[k];
    }
    const SInt64 thumbnailAt = b.u32(ifd1 + 2 + 12 * 4 + 8);
    EXPECT_EQ(thumbnailAt, behind ? 8 + dirs + 22 : 8 + 22);
    EXPECT_EQ(std::vector<UInt8>(b.block + 6 + thumbnailAt, b.block + 6 + thumbnailAt + 7), thumbnail);
    if (!behind) {
      EXPECT_EQ(ifd1 + 78 + 6, b.length);  // IFD1 closes the block
    }
    Reparsed back(b.tiff());
    ASSERT_NE(back.find(1, 513), nullptr);
    EXPECT_EQ(back.find(1, 513)->dataLength, 7u);
  }
}

TEST(EXIFWriter, InlineValuesStayInTheirField) {
  // Values of at most four bytes that are neither bytes, one SHORT nor one LONG were
  // written as an offset into nowhere; they belong in the entry's own field.
  for (bool intel : {false, true}) {
    Record rec(intel);
    rec.text(kWMain, 271, "Maker");
    rec.add(kWMain, 34665, kEXIFTypeLong, 1, 0);
    const UInt32 twoShorts = intel ? 0x00C80064u : 0x006400C8u;  // 100, 200 in the file's order
    rec.add(kWExif, 0xA20C, kEXIFTypeShort, 2, twoShorts);
    rec.add(kWExif, 0xA20D, kEXIFTypeSLong, 1, UInt64(SInt64(-5)));
    rec.add(kWExif, 0xA20E, kEXIFTypeSShort, 2, twoShorts);
    rec.add(kWExif, 0xA20F, kEXIFTypeSByte, 3, 0x00FF0201);
    rec.add(kWExif, 0xA210, kEXIFTypeFloat, 1, 0x3FC00000);  // 1.5
    rec.text(kWExif, 0xA211, "ab");
    // A short text whose bytes live in a data block (as appendEXIFString leaves them).
    rec.add(kWExif, 0xA212, kEXIFTypeASCII, 4, 0, textBytes(std::string("xyz\0", 4)));
    // A value that needs more than four bytes but has no data is left out.
    rec.add(kWExif, 0xA213, kEXIFTypeRational, 1, 12345);
    Built b(rec.r);
    ASSERT_NE(b.block, nullptr);
    Reparsed back(b.tiff());
    for (UInt16 tag : {0xA20C, 0xA20D, 0xA20E, 0xA20F, 0xA210, 0xA211}) {
      const EXIFRec* ours = rec.find(kWExif, tag);
      const EXIFRec* theirs = back.find(kWExif, tag);
      ASSERT_NE(theirs, nullptr) << tag;
      EXPECT_EQ(theirs->value, ours->value) << tag << (intel ? " II" : " MM");
      EXPECT_EQ(theirs->count, ours->count) << tag;
      EXPECT_EQ(theirs->type, ours->type) << tag;
    }
    ASSERT_NE(back.find(kWExif, 0xA212), nullptr);
    EXPECT_EQ(back.find(kWExif, 0xA212)->value, test::inlineBytes(std::string("xyz\0", 4)));
    EXPECT_EQ(back.find(kWExif, 0xA213), nullptr);
  }
}

TEST(EXIFWriter, CutValuesAndTheSizeLimit) {
  // Long values are written whole while the block fits: a maker note of 9,000 bytes and
  // a description of 20,000.
  Record rec;
  fillSmallRecord(rec);
  rec.add(kWExif, 37500, kEXIFTypeUndefined, 9000, 0, std::vector<UInt8>(9000, 'm'));
  rec.add(kWExif, 37510, kEXIFTypeUndefined, 3000, 0, std::vector<UInt8>(3000, 'c'));
  {
    Built b(rec.r);
    ASSERT_NE(b.block, nullptr);
    Reparsed back(b.tiff());
    ASSERT_NE(back.find(kWExif, 37500), nullptr);
    EXPECT_EQ(back.find(kWExif, 37500)->count, 9000u);
    EXPECT_EQ(back.find(kWExif, 37500)->dataLength, 9000u);
    EXPECT_EQ(b.length, 14 + 22 + 9000 + 3000 + (12 * 3 + 6) + (12 * 3 + 6));
  }
  {
    Record described;
    fillSmallRecord(described);
    const std::string text = std::string(19999, 'd') + '\0';
    described.add(kWMain, 270, kEXIFTypeASCII, text.size(), 0, textBytes(text));
    Built b(described.r);
    ASSERT_NE(b.block, nullptr);
    Reparsed back(b.tiff());
    ASSERT_NE(back.find(kWMain, 270), nullptr);
    EXPECT_EQ(back.find(kWMain, 270)->count, 20000u);
    EXPECT_EQ(back.find(kWMain, 270)->dataLength, 20000u);
  }
  {
    // Values that together outgrow a JPEG segment (a record read from a roomier file)
    // are never cut: the block is refused with the length it needs, and a container
    // without the segment's limit takes every value whole.
    Record roomy;
    fillSmallRecord(roomy);
    for (UInt16 k = 0; k < 4; ++k)
      roomy.add(kWExif, UInt16(0xB000 + k), kEXIFTypeUndefined, 20000, 0, std::vector<UInt8>(20000, 'r'));
    const SInt64 needed = 14 + 22 + 4 * 20000 + (12 * 3 + 6) + (12 * 5 + 6);
    {
      Built refused(roomy.r);
      EXPECT_EQ(refused.block, nullptr);
      EXPECT_EQ(refused.length, needed);
      EXPECT_TRUE(exifBlockOutgrows(refused.block, refused.length));
    }
    SInt64 length = 0;
    UInt8* block = buildEXIFBlock(roomy.r, &length, nullptr, 0, 0, 0, true, true, false, kEXIFContainerBlockMaxLength);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(length, needed);
    Reparsed back(std::vector<UInt8>(block + 6, block + length));
    freeSizedBlock(&block);
    for (UInt16 k = 0; k < 4; ++k) {
      ASSERT_NE(back.find(kWExif, UInt16(0xB000 + k)), nullptr) << k;
      EXPECT_EQ(back.find(kWExif, UInt16(0xB000 + k))->count, 20000u) << k;
    }
  }
  {
    // Not kept: neither is written, and no directory slot stays empty.
    Built b(rec.r, {}, false, false, false);
    ASSERT_NE(b.block, nullptr);
    Reparsed back(b.tiff());
    EXPECT_EQ(back.find(kWExif, 37500), nullptr);
    EXPECT_EQ(back.find(kWExif, 37510), nullptr);
    EXPECT_EQ(b.length, 14 + 22 + (12 * 3 + 6) + (12 * 1 + 6));
  }

  // The payload must fit a JPEG segment: 65,533 bytes at most, else nothing is built and
  // the length it needs is told. (Its parts all have even lengths, so 65,532 is the
  // fullest block.)
  Record big;
  fillSmallRecord(big);
  const SInt64 room = 65532 - (14 + 22 + (12 * 3 + 6) + (12 * 9 + 6));
  for (UInt16 k = 0; k < 8; ++k) {
    const UInt64 n = k < 7 ? 8192 : UInt64(room - 7 * 8192);
    big.add(kWExif, UInt16(0xB000 + k), kEXIFTypeUndefined, n, 0, std::vector<UInt8>(n, 'b'));
  }
  {
    Built b(big.r);
    ASSERT_NE(b.block, nullptr);
    EXPECT_EQ(b.length, 65532);
  }
  big.add(kWMain, 305, kEXIFTypeASCII, 6, 0, textBytes(std::string("tool\0\0", 6)));
  Built tooBig(big.r);
  EXPECT_EQ(tooBig.block, nullptr);
  EXPECT_EQ(tooBig.length, 65532 + 12 + 6);
}

TEST(EXIFWriter, CommentAsUserCommentIsWholeOrRefused) {
  // A comment longer than a JPEG segment goes whole into a container's block; held to
  // the segment, the block is refused rather than built without the comment.
  const std::string comment(70000, 'C');
  struct Case {
    SInt64 maxLength;
    bool built;
  };
  for (const Case c : {Case{kEXIFContainerBlockMaxLength, true}, Case{kEXIFBlockMaxLength, false}}) {
    Record rec;
    fillSmallRecord(rec);
    SInt64 length = 0;
    UInt8* block = buildEXIFBlockWithComment(rec.r, comment, &length, nullptr, 0, 0, 0, false, c.maxLength);
    EXPECT_EQ(rec.find(kWExif, 37510), nullptr) << "the record is left without the comment";
    EXPECT_EQ(block != nullptr, c.built) << c.maxLength;
    EXPECT_EQ(exifBlockOutgrows(block, length), !c.built) << c.maxLength;
    if (!block) continue;
    Reparsed back(std::vector<UInt8>(block + 6, block + length));
    freeSizedBlock(&block);
    const EXIFRec* written = back.find(kWExif, 37510);
    ASSERT_NE(written, nullptr);
    ASSERT_GE(written->dataLength, 8 + comment.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(written->data), 8), std::string("ASCII\0\0\0", 8));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(written->data) + 8, comment.size()), comment);
  }
}

TEST(EXIFWriter, CanonMakerNoteDirectory) {
  Record rec;
  fillSmallRecord(rec);
  rec.add(kWExif, 37500, kEXIFTypeUndefined, 300, 0, std::vector<UInt8>(300, 0));
  rec.add(kEXIFSectionMakerNote, 1, kEXIFTypeShort, 4, 0, bigEndianShorts({1, 2, 3, 4}));
  rec.text(kEXIFSectionMakerNote, 6, "IMG:EOS");
  Built b(rec.r);
  ASSERT_NE(b.block, nullptr);
  const SInt64 exifDir = b.u32(b.entryAt(b.u32(4), 34665) + 8);
  const SInt64 note = b.entryAt(exifDir, 37500);
  ASSERT_GE(note, 0);
  const SInt64 noteDir = b.u32(note + 8);
  EXPECT_EQ(noteDir, exifDir + 12 * 2 + 6);
  EXPECT_EQ(b.u32(note + 4), 12u * 2 + 6);  // the count covers the directory
  ASSERT_EQ(b.u16(noteDir), 2u);
  const SInt64 shorts = b.u32(noteDir + 2 + 8);
  EXPECT_EQ(b.u16(shorts + 6), 4u);
  // The raw maker-note bytes are not written beside the directory.
  EXPECT_EQ(b.length, 14 + 22 + 8 + 8 + (12 * 3 + 6) + (12 * 2 + 6) + (12 * 2 + 6));
}

/// A JPEG file with the payload as its first APP1 segment.
std::vector<UInt8> jpegWithAPP1(const std::vector<UInt8>& jpeg, const std::vector<UInt8>& payload) {
  const std::size_t n = payload.size() + 2;
  std::vector<UInt8> out = {jpeg[0], jpeg[1], 0xFF, 0xE1, UInt8(n >> 8), UInt8(n)};
  out.reserve(jpeg.size() + n + 2);
  for (UInt8 b : payload) out.push_back(b);
  for (std::size_t i = 2; i < jpeg.size(); ++i) out.push_back(jpeg[i]);
  return out;
}

TEST(EXIFWriter, ExifToolValidatesAndReadsBack) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool") && test::haveTool("cjpeg"), "exiftool and libjpeg-turbo-progs");
  test::ScratchFolder dir;
  const std::string ppm = dir.file("a.ppm"), plain = dir.file("plain.jpg"), thumbPath = dir.file("thumb.jpg");
  ASSERT_TRUE(test::writeFileBytes(ppm, textBytes("P6 4 3 255\n" + std::string(36, '\x40'))));
  ASSERT_TRUE(test::runCommand("cjpeg -outfile '" + plain + "' '" + ppm + "'"));
  ASSERT_TRUE(test::runCommand("cjpeg -quality 50 -outfile '" + thumbPath + "' '" + ppm + "'"));
  const std::vector<UInt8> jpeg = test::readFileBytes(plain), thumbnail = test::readFileBytes(thumbPath);
  const std::string tags =
      "-Make=Canon '-Model=Canon EOS 5D' -Orientation#=1 -XResolution=72 -YResolution=72 -ResolutionUnit=inches "
      "-YCbCrPositioning=Centered '-DateTime=2011:05:06 12:34:56' -ExifVersion=0230 -FlashpixVersion=0100 "
      "-ComponentsConfiguration='1 2 3 0' -ColorSpace=1 -ExifImageWidth=4 -ExifImageHeight=3 "
      "'-DateTimeOriginal=2011:05:06 12:34:56' -ExposureTime=1/125 -FNumber=5.6 -ISO=400 -EXIF:Flash#=25 "
      "-ExposureCompensation=-0.67 -FocalLength=35 -SubjectArea='1 2 3 4' -UserComment=hello "
      "-GPSVersionID=2.2.0.0 -GPSLatitude=48.5 -GPSLatitudeRef=S -GPSLongitude=2.3522 -GPSLongitudeRef=E "
      "-GPSAltitude=35.5 -GPSAltitudeRef=0 '-GPSTimeStamp=12:34:56' -InteropIndex=R98 -InteropVersion=0100";
  const std::string compared =
      "-IFD0:all -ExifIFD:all -GPS:all -InteropIFD:all -IFD1:ThumbnailLength -IFD1:Compression "
      "--ExifOffset --GPSInfo --InteropOffset";
  for (const char* order : {"Little-endian", "Big-endian"}) {
    const std::string source = dir.file("source.jpg");
    ASSERT_TRUE(test::writeFileBytes(source, jpeg));
    ASSERT_TRUE(test::runCommand("exiftool -q -overwrite_original -ExifByteOrder=" + std::string(order) + " " + tags +
                                 " '-ThumbnailImage<=" + thumbPath + "' '" + source + "'"));
    bool ok = false;
    const std::string exif = test::captureCommand("exiftool -b -EXIF '" + source + "'", &ok);
    ASSERT_TRUE(ok && !exif.empty()) << order;
    const std::string sourceTags =
        test::captureCommand("exiftool -s -a -n -G1 " + compared + " '" + source + "'", &ok);
    for (bool withThumbnail : {false, true}) {
      for (bool behind : {false, true}) {
        const std::string label = std::string(order) + (withThumbnail ? " with" : " without") + " thumbnail" +
                                  (behind ? ", data behind" : "");
        EXIFStructRec* r = nullptr;
        parseEXIFBlock(exif.data(), SInt64(exif.size()), 0, 0, 0, &r);
        ASSERT_NE(r, nullptr) << label;
        {
          Built b(r, withThumbnail ? thumbnail : std::vector<UInt8>{}, behind);
          ASSERT_NE(b.block, nullptr) << label;
          const std::string out = dir.file("out.jpg");
          ASSERT_TRUE(test::writeFileBytes(out, jpegWithAPP1(jpeg, b.bytes())));
          const std::string validation = test::captureCommand("exiftool -validate -warning -error -a '" + out + "'");
          // The thumbnail directory has the fixed six entries its readers expect; ExifTool
          // notes (as minor) that JPEG thumbnails usually carry a resolution instead of a size.
          if (withThumbnail) {
            EXPECT_NE(validation.find(": 5 Warnings (all minor)\n"), std::string::npos) << label << validation;
            for (const char* note : {"IFD1 tag 0x0100 ImageWidth is not allowed", "IFD1 tag 0x0101 ImageHeight is not allowed",
                                     "Missing required JPEG IFD1 tag 0x011a", "Missing required JPEG IFD1 tag 0x011b",
                                     "Missing required JPEG IFD1 tag 0x0128"})
              EXPECT_NE(validation.find(note), std::string::npos) << label << validation;
          } else {
            EXPECT_EQ(validation, "Validate                        : OK\n") << label;
          }
          const std::string ours = test::captureCommand("exiftool -s -a -n -G1 " + compared + " '" + out + "'");
          if (withThumbnail) {
            EXPECT_EQ(ours, sourceTags) << label;
          }
          const std::string readBack = test::captureCommand("exiftool -b -ThumbnailImage '" + out + "'");
          EXPECT_EQ(readBack, withThumbnail ? std::string(thumbnail.begin(), thumbnail.end()) : "") << label;
        }
        freeEXIFStruct(&r);
      }
    }
  }
}

}  // namespace
}  // namespace od
