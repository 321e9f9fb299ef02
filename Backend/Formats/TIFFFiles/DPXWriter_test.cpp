/*
 * Runs writeDPXFromTIFFFile on TIFFs built in memory and checks the DPX bytes, the running frame
 * number and the return value. ScannerTIFF lays out a source by offset; WriterFixture saves it in
 * a scratch folder, converts it and hands back the DPX found beside it. Header fields and packed
 * pixels are compared at fixed offsets, time codes are read back through readDPXHeaderInfo, and
 * ImageMagick decodes a frame independently. The last test gives sources and destinations that
 * cannot be used and expects no frame and an unchanged frame number.
 */
#include "Backend/Formats/TIFFFiles/DPXWriter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/CoreContextSupport.h"
#include "Backend/Formats/TIFFFiles/DPXHeaderInfo.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::ScratchFolder;

/// A film scanner's TIFF: uncompressed chunky RGB, 16-bit samples, one row per strip,
/// in either byte order. samples holds width × height × 3 values.
struct ScannerTIFF {
  // Picks the II or MM mark and the byte order of the numbers, samples included.
  bool littleEndian = true;
  UInt32 width = 0, height = 0;
  std::vector<UInt16> samples;
  // Sets tag 278 only: bytes() still lays out one strip a row, so another value gives a TIFF whose
  // directory contradicts that layout.
  UInt32 rowsPerStrip = 1;
  // Sets tag 259 only; the rows are written uncompressed whatever it says.
  UInt32 compression = 1;

  Bytes bytes() const {
    Bytes f;
    // Grows the file as needed, with zeros in any gap, so the parts can be placed by offset.
    // 0x1234 becomes 34 12 for II and 12 34 for MM.
    const auto put16 = [&](std::size_t at, UInt32 v) {
      if (f.size() < at + 2) f.resize(at + 2);
      f[at + (littleEndian ? 0 : 1)] = UInt8(v);
      f[at + (littleEndian ? 1 : 0)] = UInt8(v >> 8);
    };
    // For MM the high half goes first: 0x00010002 becomes 00 01 00 02, for II 02 00 01 00.
    const auto put32 = [&](std::size_t at, UInt32 v) {
      put16(at + (littleEndian ? 0 : 2), v & 0xFFFF);
      put16(at + (littleEndian ? 2 : 0), v >> 16);
    };
    f = {UInt8(littleEndian ? 'I' : 'M'), UInt8(littleEndian ? 'I' : 'M')};
    put16(2, 42);
    put32(4, 8);
    // Directory of 9 entries, then the arrays, then the rows.
    const std::size_t bitsAt = 8 + 2 + 9 * 12 + 4, offsetsAt = bitsAt + 6, countsAt = offsetsAt + 4 * height;
    // With 7 × 5 pixels the bit depths lie at 122, the strip offsets at 128, the byte counts at
    // 148 and the rows, 42 bytes each, from 168 on.
    const std::size_t rowsAt = countsAt + 4 * height, rowBytes = std::size_t(width) * 6;
    put16(8, 9);
    std::size_t e = 10;
    // A single SHORT belongs in the first two bytes of the value field; for MM, put32 would leave
    // it in the last two.
    const auto entry = [&](UInt32 tag, UInt32 type, UInt32 count, UInt32 value) {
      put16(e, tag);
      put16(e + 2, type);
      put32(e + 4, count);
      if (type == 3 && count == 1) put16(e + 8, value); else put32(e + 8, value);
      e += 12;
    };
    entry(256, 4, 1, width);
    entry(257, 4, 1, height);
    // Three SHORTs take six bytes and do not fit the four-byte value field, so the entry holds
    // their offset.
    entry(258, 3, 3, UInt32(bitsAt));
    entry(259, 3, 1, compression);
    entry(262, 3, 1, 2);
    // One strip offset fits the value field itself, so a picture of one row has the offset here
    // and no array. The byte counts below follow the same rule.
    entry(273, 4, height, height == 1 ? UInt32(rowsAt) : UInt32(offsetsAt));
    entry(277, 3, 1, 3);
    entry(278, 4, 1, rowsPerStrip);
    entry(279, 4, height, height == 1 ? UInt32(rowBytes) : UInt32(countsAt));
    // No further directory follows.
    put32(e, 0);
    for (int i = 0; i < 3; ++i) put16(bitsAt + 2 * i, 16);
    for (UInt32 y = 0; y < height && height > 1; ++y) {
      put32(offsetsAt + 4 * y, UInt32(rowsAt + y * rowBytes));
      put32(countsAt + 4 * y, UInt32(rowBytes));
    }
    for (std::size_t i = 0; i < samples.size(); ++i) put16(rowsAt + 2 * i, samples[i]);
    return f;
  }
};

// Values stay below 1024 and follow a different formula in each channel, so swapped channels, rows
// or columns show up. The pixel at x = 1, y = 0 is 37, 5, 7.
std::vector<UInt16> rampSamples(UInt32 width, UInt32 height) {
  std::vector<UInt16> s;
  for (UInt32 y = 0; y < height; ++y)
    for (UInt32 x = 0; x < width; ++x) {
      s.push_back(UInt16((x * 37 + y * 11) % 1024));
      s.push_back(UInt16((x * 5 + y * 101) % 1024));
      s.push_back(UInt16((x * y + 7) % 1024));
    }
  return s;
}

FSRef refOf(const std::string& path) {
  FSRef ref;
  EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr);
  return ref;
}

// Reads without a bounds check; assert the size of the bytes first.
UInt32 le32(const Bytes& b, std::size_t at) {
  return UInt32(b[at]) | UInt32(b[at + 1]) << 8 | UInt32(b[at + 2]) << 16 | UInt32(b[at + 3]) << 24;
}
UInt32 le16(const Bytes& b, std::size_t at) { return UInt32(b[at]) | UInt32(b[at + 1]) << 8; }

// Source and destination share one folder. The order of the members matters: the document is
// created from the context, and the destination refers to the folder.
struct WriterFixture {
  std::shared_ptr<ODBPrivateContextManager> context = test::makeCoreContext();
  std::shared_ptr<ODDocumentData> document = ODDocumentData::create(context.get());
  ScratchFolder folder;
  FSRef destination = refOf(folder.path());

  /// Writes the TIFF as name and converts it; the DPX file's bytes (empty when none).
  Bytes convert(const Bytes& tiff, const std::string& name, SInt32* frameNumber, bool* written = nullptr) {
    // The file has to exist before refOf, because FSPathMakeRef fails for a missing one.
    test::writeFileBytes(folder.file(name), tiff);
    const FSRef source = refOf(folder.file(name));
    const bool ok = writeDPXFromTIFFFile(context.get(), frameNumber, document.get(), &source, &destination);
    if (written) *written = ok;
    // Only the last extension is replaced: "frame.tiff" gives "frame.dpx".
    const std::string dpx = folder.file(std::filesystem::path(name).stem().string() + ".dpx");
    // Only existence is tested, so a DPX of that name from before the call would be returned as
    // well.
    return std::filesystem::exists(dpx) ? test::readFileBytes(dpx) : Bytes();
  }
};

TEST(DPXWriter, HeaderFieldsAndPackedWordsFromEitherByteOrder) {
  for (bool littleEndian : {true, false}) {
    SCOPED_TRACE(littleEndian ? "II" : "MM");
    WriterFixture f;
    ScannerTIFF tiff;
    tiff.littleEndian = littleEndian;
    tiff.width = 7;
    tiff.height = 5;
    tiff.samples = rampSamples(7, 5);
    tiff.samples[0] = 1025;      // only the low 10 bits are kept
    // The green of the second pixel must come out as 1023, with nothing spilling into the red bits
    // above it.
    tiff.samples[4] = 0xFFFF;
    SInt32 frame = 0;
    const Bytes dpx = f.convert(tiff.bytes(), "scan.tif", &frame);
    // One 32-bit word a pixel and no padding between rows: 7 × 5 × 4 = 140 bytes after the header.
    ASSERT_EQ(dpx.size(), 8192u + 7 * 5 * 4);
    // Here width is the size of the field in bytes. Frame 0 has the time code bytes 0, 0, 0, 1,
    // which read as 0x01000000 at offset 1920.
    struct Field {
      std::size_t at;
      int width;
      UInt32 value;
    } fields[] = {
        {0, 4, 0x53445058}, {4, 4, 8192},       {16, 4, 8192 + 140}, {20, 4, 0},    {24, 4, 1664},  {28, 4, 384},
        {32, 4, 6144},      {660, 4, 0xFFFFFFFF}, {768, 2, 0},       {770, 2, 1},   {772, 4, 7},    {776, 4, 5},
        {780, 4, 0},        {784, 4, 0},        {788, 4, 0},         {792, 4, 1023}, {796, 4, 0x4003126F},
        {800, 1, 50},       {801, 1, 2},        {802, 1, 0},         {803, 1, 10},  {804, 2, 1},    {806, 2, 0},
        {808, 4, 8192},     {812, 4, 0},        {816, 4, 0},         {1424, 4, 7},  {1428, 4, 5},   {1920, 4, 0x01000000},
    };
    for (const Field& field : fields) {
      SCOPED_TRACE(field.at);
      EXPECT_EQ(field.width == 4 ? le32(dpx, field.at) : field.width == 2 ? le16(dpx, field.at) : dpx[field.at],
                field.value);
    }
    // The magic number 0x53445058 is stored low byte first, hence the reversed letters.
    EXPECT_EQ(std::string(dpx.begin(), dpx.begin() + 4), "XPDS");
    // The explicit length keeps the four zero bytes after the version in the comparison.
    EXPECT_EQ(std::string(dpx.begin() + 8, dpx.begin() + 16), std::string("v1.0\0\0\0\0", 8));
    // Red fills the top ten bits, then green, then blue, with the two lowest bits 0. The first
    // pixel is 1, 0, 7 after masking, which gives 0x0040001C.
    for (std::size_t p = 0; p < 35; ++p) {
      const UInt32 r = tiff.samples[3 * p] & 1023, g = tiff.samples[3 * p + 1] & 1023, b = tiff.samples[3 * p + 2] & 1023;
      ASSERT_EQ(le32(dpx, 8192 + 4 * p), r << 22 | g << 12 | b << 2) << "pixel " << p;
    }
    EXPECT_EQ(frame, 1);
  }
}

TEST(DPXWriter, TimeCodesRunOnAndReadBackThroughTheHeaderReader) {
  WriterFixture f;
  ScannerTIFF tiff;
  tiff.width = 3;
  tiff.height = 2;
  tiff.samples = rampSamples(3, 2);
  struct Case {
    SInt32 frame;
    const char* timeCode;
  } cases[] = {{0, "01:00:00:00"}, {25, "01:00:01:00"}, {1500, "01:01:00:00"}, {89999, "01:59:59:24"}};
  // 89999 is 59 × 1500 + 59 × 25 + 24, the last frame before the minutes would reach 60.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    // A copy, since the writer counts it up.
    SInt32 frame = c.frame;
    ASSERT_FALSE(f.convert(tiff.bytes(), "frame.tiff", &frame).empty());
    EXPECT_EQ(frame, c.frame + 1);
    Handle comment = nullptr;
    std::string timeCode, userBits;
    readDPXHeaderInfo(f.context.get(), &comment, &timeCode, &userBits, refOf(f.folder.file("frame.dpx")));
    ASSERT_NE(comment, nullptr);
    EXPECT_EQ(timeCode, c.timeCode);
    // The numbers of our own (little-endian) files read back as written.
    const std::string text(*comment, std::size_t(GetHandleSize(comment)));
    EXPECT_NE(text.find("X Original Size: 3\r"), std::string::npos) << text;
    EXPECT_NE(text.find("SMPTE time code: " + std::string(c.timeCode) + "\r"), std::string::npos);
    // The handle is the caller's to dispose of, once for each round.
    DisposeHandle(comment);
  }
}

TEST(DPXWriter, ImageMagickReadsTheSameTenBitValues) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  WriterFixture f;
  const UInt32 width = 23, height = 9;
  Bytes raw;
  // Big-endian pairs, to match the "-endian MSB" of both convert calls.
  for (UInt16 v : rampSamples(width, height)) {
    raw.push_back(UInt8(v >> 8));
    raw.push_back(UInt8(v));
  }
  test::writeFileBytes(f.folder.file("source.rgb"), raw);
  // One row per strip and no compression, the only layout the writer takes.
  ASSERT_TRUE(test::runCommand("convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                               " -depth 16 -endian MSB 'rgb:" + f.folder.file("source.rgb") +
                               "' -compress none -define tiff:rows-per-strip=1 '" + f.folder.file("film.tif") + "'"));
  SInt32 frame = 1500;
  bool written = false;
  f.convert(test::readFileBytes(f.folder.file("film.tif")), "film.tif", &frame, &written);
  ASSERT_TRUE(written);
  // Our frames say their samples are linear; read them as they are, without a conversion
  // to sRGB on the way out.
  ASSERT_TRUE(test::runCommand("convert '" + f.folder.file("film.dpx") + "' -set colorspace sRGB -depth 16 -endian MSB 'rgb:" +
                               f.folder.file("back.rgb") + "'"));
  const Bytes back = test::readFileBytes(f.folder.file("back.rgb"));
  ASSERT_EQ(back.size(), raw.size());
  for (std::size_t i = 0; i < raw.size(); i += 2) {
    const UInt32 original = UInt32(raw[i] << 8 | raw[i + 1]);
    const UInt32 read = UInt32(back[i] << 8 | back[i + 1]);
    // ImageMagick stretches 0 to 1023 over 0 to 65535; this scales back with rounding. 512 comes
    // back as about 32800, and (32800 × 1023 + 32767) / 65535 is 512 again.
    ASSERT_EQ((read * 1023 + 32767) / 65535, original) << "sample " << i / 2;
  }
  const std::string properties =
      test::captureCommand("identify -verbose '" + f.folder.file("film.dpx") + "' | grep 'dpx:'");
  for (const char* expected :
       {"dpx:television.time.code: 01:01:00:00", "dpx:file.version: v1.0", "dpx:file.ditto.key: 0",
        "dpx:image.orientation: 0", "dpx:orientation.x_size: 23", "dpx:orientation.y_size: 9",
        "dpx:image.element[0].transfer-characteristic: Linear", "dpx:file.creator: Ordalith"})
    EXPECT_NE(properties.find(expected), std::string::npos) << expected << "\n" << properties;
}

TEST(DPXWriter, SourcesItCannotTakeWriteNothingAndKeepTheTimeCode) {
  WriterFixture f;
  ScannerTIFF good;
  good.width = 4;
  good.height = 3;
  good.samples = rampSamples(4, 3);
  const Bytes goodBytes = good.bytes();

  // A row whose strip offset points past the data.
  Bytes rowOutside = goodBytes;
  // The start of the strip offset array, 128, computed as in ScannerTIFF::bytes().
  const std::size_t offsetsAt = 8 + 2 + 9 * 12 + 4 + 6;
  // The low two bytes of the second row's offset become 0xFFF0, so it points to 65520 in a file of
  // 224 bytes.
  rowOutside[offsetsAt + 4] = 0xF0;
  rowOutside[offsetsAt + 5] = 0xFF;
  // Samples cut off before the last row ends.
  const Bytes truncated(goodBytes.begin(), goodBytes.end() - 2);
  // The rows stay plain in this case and the next; only the directory entry gives the writer a
  // reason to refuse.
  ScannerTIFF compressed = good;
  compressed.compression = 5;
  ScannerTIFF stripsOfTwo = good;
  stripsOfTwo.rowsPerStrip = 2;
  const Bytes notTIFF = test::bytesOf("not a TIFF at all");
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {{"row outside", rowOutside},       {"truncated", truncated},
               {"compressed", compressed.bytes()}, {"two rows a strip", stripsOfTwo.bytes()},
               {"not TIFF", notTIFF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both start with values a wrong result would leave or change: written must be set to false,
    // and 40 must neither go up nor be reset.
    SInt32 frame = 40;
    bool written = true;
    EXPECT_TRUE(f.convert(c.bytes, "bad.tif", &frame, &written).empty());
    EXPECT_FALSE(written);
    EXPECT_EQ(frame, 40);
  }

  // A destination that cannot take the file: reported, the old file kept, the time code
  // unchanged.
  if (geteuid() != 0) {
    test::writeFileBytes(f.folder.file("scan.dpx"), test::bytesOf("old"));
    chmod(f.folder.path().c_str(), 0555);
    SInt32 frame = 7;
    bool written = true;
    const Bytes kept = f.convert(goodBytes, "scan.tif", &frame, &written);
    chmod(f.folder.path().c_str(), 0755);
    EXPECT_FALSE(written);
    EXPECT_EQ(frame, 7);
    EXPECT_EQ(kept, test::bytesOf("old"));
  }
  FSRef missing;
  // refOf would fail its expectation here, as the folder does not exist.
  ASSERT_EQ(FSRefFromPOSIXPathUnchecked(f.folder.file("no such folder"), &missing), noErr);
  // The source is a good one, so the refusal can only come from the destination.
  test::writeFileBytes(f.folder.file("scan.tif"), goodBytes);
  const FSRef source = refOf(f.folder.file("scan.tif"));
  SInt32 frame = 7;
  EXPECT_FALSE(writeDPXFromTIFFFile(f.context.get(), &frame, f.document.get(), &source, &missing));
  EXPECT_EQ(frame, 7);
  // Unlike an unsuitable source, a file that cannot be created leaves a message in the context.
  EXPECT_FALSE(f.context->messageStr.empty());
}

}  // namespace
}  // namespace od
