/*
 * Checks the layer against outside references: the tools cjpeg, djpeg and jpegtran, ImageMagick,
 * and fixed expected values. Most tests build a repeatable picture, turn it into a JPEG with cjpeg
 * or with the layer's own compressor, run the layer and a tool on the same file in a scratch
 * folder, and compare bytes or samples. Small parsers for PNM files and marker segments bring both
 * results into one form. Tests that install host services put the defaults back afterwards, since
 * those services are shared by the whole process.
 */
#include "Backend/Formats/JPEG/JPEGLibraryLayer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Backend/Formats/JPEG/JPEGDamageTestSupport.h"
#include "Backend/Formats/JPEG/XMPSegments.h"
#include "Backend/Utils/HostServices.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using test::captureCommand;
using test::haveTool;
using test::readFileBytes;
using test::runCommand;
using test::ScratchFolder;
using test::writeFileBytes;
using Bytes = std::vector<UInt8>;

bool haveJPEGTools() { return haveTool("cjpeg") && haveTool("djpeg") && haveTool("jpegtran"); }

/// Runs a tool that writes its result to standard output (redirected by the command).
bool runTool(const std::string& command) { return runCommand("(" + command + ")"); }

// Samples are interleaved and rows follow each other without padding, so pixels holds width x
// height x components bytes. The PNM reader and writer and the compressor source built from it
// rely on that.
struct Image {
  int width = 0, height = 0, components = 0;
  Bytes pixels;
};

/// A picture with smooth areas, edges and fine texture, the same on every run.
Image makePicture(int width, int height, int components) {
  // The cast on the first factor makes the whole product size_t arithmetic rather than int.
  Image im{width, height, components, Bytes(std::size_t(width) * height * components)};
  // The index simply runs on because the loops visit samples in storage order. At x 7, y 0, c 0
  // the formula gives 21 + 60 + 0 = 81; larger sums wrap at 256, which adds hard edges. With one
  // component only c = 0 is used, so the grey picture equals the red channel of the colour one of
  // the same size.
  std::size_t i = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < components; ++c)
        im.pixels[i++] = UInt8((x * (3 + c) + y * (5 - c) + ((x / 7 + y / 5) % 2) * 60 + (x * y * (c + 1)) % 13) & 255);
  return im;
}

// Writes binary PNM with 8-bit samples. Everything but one component gets the colour header P6, so
// the image must have either 1 or 3 components.
void writePNM(const std::string& path, const Image& im) {
  std::string text = (im.components == 1 ? "P5\n" : "P6\n") + std::to_string(im.width) + " " +
                     std::to_string(im.height) + "\n255\n";
  Bytes out(text.begin(), text.end());
  out.insert(out.end(), im.pixels.begin(), im.pixels.end());
  writeFileBytes(path, out);
}

// Reads the binary PNM that djpeg writes; comment lines in the header are not handled. Bytes that
// do not start with a PNM signature give an empty image of width 0, which a caller can test for
// when a tool produced nothing usable.
Image readPNM(const Bytes& b) {
  Image im;
  if (b.size() < 3 || b[0] != 'P') return im;
  im.components = b[1] == '5' ? 1 : 3;
  std::size_t pos = 2;
  // Width, height and the largest sample value, in that order. The third is read only to move past
  // it.
  int values[3];
  for (int& v : values) {
    while (pos < b.size() && std::isspace(b[pos])) ++pos;
    v = 0;
    while (pos < b.size() && std::isdigit(b[pos])) v = v * 10 + (b[pos++] - '0');
  }
  // Exactly one whitespace byte separates the header from the samples. Skipping a run of them
  // would swallow leading samples that happen to have a whitespace value, such as 32.
  ++pos;
  im.width = values[0];
  im.height = values[1];
  im.pixels.assign(b.begin() + long(pos), b.end());
  return im;
}

/// Decodes with the layer into a destination of exactly the image's size.
struct Decoded {
  int result = 0;
  int h = 0, v = 0, quality = 0;
  Bytes rows;
};

// A rowBytes of 0 means tightly packed rows. The width and height are those of the decoded
// picture, so for a reduced decode the caller passes the reduced size.
Decoded decodeLayer(const Bytes& jpeg, int width, int height, int scale, int wanted, int invert = 0,
                    int rowBytes = 0) {
  Decoded d;
  // Three wanted components still take four bytes a pixel, because the layer stores a zero byte
  // ahead of R, G and B.
  const int perPixel = wanted == 1 ? 1 : 4;
  const std::size_t bpr = rowBytes ? std::size_t(rowBytes) : std::size_t(width) * perPixel;
  // The filler is neither black nor white, so rows the decoder leaves alone show up in a
  // comparison instead of passing for picture content.
  d.rows.assign(bpr * height, 0xAB);
  d.result = decodeJPEGStreamToRows(jpeg.data(), jpeg.size(), d.rows.data(), bpr, std::size_t(height), scale,
                                    wanted, &d.h, &d.v, 0, invert, &d.quality);
  return d;
}

/// The layer's rows in the layout djpeg writes (grey bytes or RGB triples).
Bytes asPNMSamples(const Bytes& rows, int pixels, int wanted) {
  if (wanted == 1) return Bytes(rows.begin(), rows.begin() + pixels);
  Bytes out;
  // Pixels are addressed as one run of four-byte groups, which holds only for rows without
  // padding.
  for (int i = 0; i < pixels; ++i) {
    const UInt8* p = rows.data() + 4 * i;
    if (wanted == 3) {
      // Drops the leading zero byte of each group and keeps R, G and B.
      out.insert(out.end(), p + 1, p + 4);
    } else {  // djpeg shows CMYK as RGB: r = c x k / 255
      // Adding 0.5 before the cut to an integer rounds to the nearest value: c 200 with k 128
      // gives 100.39, stored as 100. The layer's four samples thereby become comparable with the
      // three djpeg writes.
      for (int k = 0; k < 3; ++k) out.push_back(UInt8(double(p[k]) * double(p[3]) / 255.0 + 0.5));
    }
  }
  return out;
}

/// Marker segments up to the first scan: marker and payload.
std::vector<std::pair<int, Bytes>> segmentsOf(const Bytes& b) {
  std::vector<std::pair<int, Bytes>> out;
  // Starts behind the two bytes of the start-of-image marker, which has no length field.
  std::size_t pos = 2;
  while (pos + 4 <= b.size() && b[pos] == 0xFF) {
    const int marker = b[pos + 1];
    // The big-endian length counts its own two bytes but not the marker. A length of 16 therefore
    // means 14 payload bytes, and the next marker stands 18 bytes after this one.
    const std::size_t n = (std::size_t(b[pos + 2]) << 8) | b[pos + 3];
    // A length below 2 would put the payload's end before its start, and one past the buffer would
    // read beyond it; either ends the walk with the segments found so far.
    if (n < 2 || pos + 2 + n > b.size()) break;
    out.emplace_back(marker, Bytes(b.begin() + long(pos + 4), b.begin() + long(pos + 2 + n)));
    // The scan header is still listed, but the entropy-coded data behind it carries no length and
    // cannot be stepped over in this way.
    if (marker == 0xDA) break;
    pos += 2 + n;
  }
  return out;
}

/// APPn and COM segments other than the JFIF and Adobe ones the library writes itself.
std::vector<std::pair<int, Bytes>> metadataSegmentsOf(const Bytes& b) {
  std::vector<std::pair<int, Bytes>> out;
  for (auto& s : segmentsOf(b)) {
    const bool app = (s.first >= 0xE0 && s.first <= 0xEF) || s.first == 0xFE;
    // The size is tested before the bytes are compared, so a short segment is never read past its
    // end. The five bytes of the JFIF name include its closing zero. An APP0 or APP14 segment with
    // other content still counts as metadata.
    const bool libraryOwn = (s.first == 0xE0 && s.second.size() >= 5 && !std::memcmp(s.second.data(), "JFIF", 5)) ||
                            (s.first == 0xEE && s.second.size() >= 5 && !std::memcmp(s.second.data(), "Adobe", 5));
    if (app && !libraryOwn) out.push_back(s);
  }
  return out;
}

// Every sampling, progressive, grey and CMYK, at full size and reduced: the same samples
// as djpeg with the same DCT and upsampling choices.
TEST(JPEGLibraryLayer, DecodesLikeDjpeg) {
  OD_REQUIRE_INSTALLED(haveJPEGTools() && haveTool("convert"), "libjpeg-turbo-progs and ImageMagick");
  struct Case {
    const char* name;
    const char* make;  // how the file is made from src.ppm / src.pgm
    int scale;
    int wanted;
    // The largest sampling factors the layer should report; 2 and 2 stand for 4:2:0, which cjpeg
    // uses for colour when told nothing else.
    int h, v;
  };
  const Case cases[] = {
      {"baseline 4:2:0", "cjpeg -quality 85 src.ppm", 1, 3, 2, 2},
      {"progressive", "cjpeg -progressive src.ppm", 1, 3, 2, 2},
      {"4:4:4", "cjpeg -sample 1x1 src.ppm", 1, 3, 1, 1},
      {"4:2:2", "cjpeg -sample 2x1 src.ppm", 1, 3, 2, 1},
      {"4:4:0", "cjpeg -sample 1x2 src.ppm", 1, 3, 1, 2},
      {"grey", "cjpeg -grayscale src.ppm", 1, 1, 1, 1},
      {"grey from a grey source", "cjpeg src.pgm", 1, 1, 1, 1},
      {"CMYK", "convert src.ppm -colorspace CMYK -quality 90 jpeg:-", 1, 4, 1, 1},
      {"half", "cjpeg -progressive src.ppm", 2, 3, 2, 2},
      {"quarter 4:2:2", "cjpeg -sample 2x1 src.ppm", 4, 3, 2, 1},
      {"eighth grey", "cjpeg -grayscale src.ppm", 8, 1, 1, 1},
      {"half CMYK", "convert src.ppm -colorspace CMYK jpeg:-", 2, 4, 1, 1},
  };
  ScratchFolder dir;
  // Neither 101 nor 77 is a multiple of 8, so partial blocks at the right and bottom edges are
  // decoded too, and the reduced sizes have to be rounded.
  writePNM(dir.file("src.ppm"), makePicture(101, 77, 3));
  writePNM(dir.file("src.pgm"), makePicture(101, 77, 1));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(runCommand("(cd " + dir.path() + " && " + c.make + " > in.jpg)"));
    // The comparison below is exact, so djpeg must use the same DCT and upsampling as the layer.
    // Another DCT would round some samples differently and fail the test although both pictures
    // were right.
    const std::string options = c.scale == 1 ? "-dct float"
                                             : "-scale 1/" + std::to_string(c.scale) + " -dct fast -nosmooth";
    ASSERT_TRUE(runTool("djpeg " + options + " -pnm " + dir.file("in.jpg") + " > " + dir.file("out.pnm")));
    // The reduced size is taken from djpeg's header instead of being worked out here, so the
    // rounding of 101 / 2 to 51 is the library's own.
    const Image expected = readPNM(readFileBytes(dir.file("out.pnm")));
    ASSERT_GT(expected.width, 0);
    const Decoded d = decodeLayer(readFileBytes(dir.file("in.jpg")), expected.width, expected.height, c.scale, c.wanted);
    EXPECT_EQ(d.result, 1);
    EXPECT_EQ(d.h, c.h);
    EXPECT_EQ(d.v, c.v);
    // Compares every sample of the picture, after the layer's four-byte pixels are brought into
    // djpeg's layout.
    EXPECT_EQ(asPNMSamples(d.rows, expected.width * expected.height, c.wanted), expected.pixels);
  }
}

// The destination's size is a bound: a stream taller or wider than the buffer fills what
// fits, reports the shortfall, and never writes past the last row.
TEST(JPEGLibraryLayer, DecodingStopsAtTheDestinationsSize) {
  OD_REQUIRE_INSTALLED(haveJPEGTools(), "libjpeg-turbo-progs");
  ScratchFolder dir;
  writePNM(dir.file("src.pgm"), makePicture(64, 64, 1));
  ASSERT_TRUE(runTool("cjpeg " + dir.file("src.pgm") + " > " + dir.file("in.jpg")));
  ASSERT_TRUE(runTool("djpeg -dct float -pnm " + dir.file("in.jpg") + " > " + dir.file("out.pnm")));
  const Image full = readPNM(readFileBytes(dir.file("out.pnm")));
  const Bytes jpeg = readFileBytes(dir.file("in.jpg"));

  // Ten rows of 40 bytes, held in a buffer of exactly that size.
  Bytes rows(40 * 10);
  // The picture is 64 x 64, so both the row length and the row count fall short. The result is 2
  // because only 10 of the 64 rows fit.
  EXPECT_EQ(decodeJPEGStreamToRows(jpeg.data(), jpeg.size(), rows.data(), 40, 10, 1, 1, nullptr, nullptr, 0, 0,
                                   nullptr),
            2);
  // Each stored row must equal the first 40 samples of the matching full row. Row 3 starts at byte
  // 120 here and at 192 in djpeg's output, because the two strides differ.
  for (int y = 0; y < 10; ++y)
    EXPECT_TRUE(std::equal(rows.begin() + 40 * y, rows.begin() + 40 * (y + 1), full.pixels.begin() + 64 * y)) << y;

  // The same bound for the file form.
  EXPECT_EQ(decodeJPEGFileToRows(dir.file("in.jpg").c_str(), rows.data(), 40, 10, 1, nullptr, nullptr), 2);
  // A missing file gives 0, which differs from kJPEGDecodeFailed for a file that opens but cannot
  // be decoded.
  EXPECT_EQ(decodeJPEGFileToRows(dir.file("missing.jpg").c_str(), rows.data(), 40, 10, 1, nullptr, nullptr), 0);
}

TEST(JPEGLibraryLayer, QualityEstimateMatchesImageMagick) {
  OD_REQUIRE_INSTALLED(haveJPEGTools() && haveTool("identify"), "libjpeg-turbo-progs and ImageMagick");
  ScratchFolder dir;
  writePNM(dir.file("src.ppm"), makePicture(32, 32, 3));
  writePNM(dir.file("src.pgm"), makePicture(32, 32, 1));
  for (const char* source : {"src.ppm", "src.pgm"}) {
    for (int q : {10, 50, 75, 90, 100}) {
      SCOPED_TRACE(std::string(source) + " quality " + std::to_string(q));
      const std::string file = dir.file("q.jpg");
      ASSERT_TRUE(runTool("cjpeg -quality " + std::to_string(q) + " " + dir.file(source) + " > " + file));
      // ImageMagick prints its default quality, 92, where the tables match no quality
      // (cjpeg's lowest settings clip them for baseline); the estimate says -1 there.
      int expected = std::stoi(captureCommand("identify -format %Q " + file));
      // The check on 92 guards the replacement that follows: should the tool print something else
      // for this file, the reason to expect -1 would no longer hold.
      if (q == 10) {
        EXPECT_EQ(expected, 92);
        expected = -1;
      }
      // Three components are asked for even when the file is grey. The estimate comes from the
      // quantisation tables, so the sample layout asked for has no influence on it.
      const Decoded d = decodeLayer(readFileBytes(file), 32, 32, 1, 3);
      EXPECT_EQ(d.quality, expected);
    }
  }
}

// A stream of 12-bit samples in DCT coding fails with a diagnostic line.
TEST(JPEGLibraryLayer, RefusesDeepDCTStreamsWithALogLine) {
  OD_REQUIRE_INSTALLED(haveJPEGTools(), "libjpeg-turbo-progs");
  ScratchFolder dir;
  writePNM(dir.file("src.pgm"), makePicture(16, 16, 1));
  ASSERT_TRUE(runTool("cjpeg " + dir.file("src.pgm") + " > " + dir.file("in.jpg")));
  Bytes jpeg = readFileBytes(dir.file("in.jpg"));
  // Looks for the baseline frame header, laid out as FF C0, a two-byte length, then the sample
  // precision. Offset 1 is thus the frame type and offset 4 the precision. The loop's bound keeps
  // offset 4 inside the buffer.
  for (std::size_t i = 2; i + 4 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
      jpeg[i + 1] = 0xC1;  // extended sequential, 12-bit
      jpeg[i + 4] = 12;
      break;
    }
  std::vector<std::string> lines;
  HostServices services;
  // The callback refers to the local list of lines, so it must not stay installed once this test
  // returns.
  services.log = [&](const std::string& line) { lines.push_back(line); };
  installHostServices(services);
  const Decoded d = decodeLayer(jpeg, 16, 16, 1, 1);
  // Comes before the checks because a failing ASSERT leaves the function at once and would skip
  // the reset.
  resetHostServices();
  EXPECT_EQ(d.result, kJPEGDecodeFailed);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("12-bit"), std::string::npos) << lines[0];
  // The last output starts at 1 so that the sum below also shows it being cleared: 16000 + 160 + 1
  // + 0 = 16161. The header read succeeds on the very stream the decoder refuses, since it needs
  // no sample decoding.
  int w = 0, h = 0, c = 0, r = 1;
  EXPECT_EQ(readJPEGStreamHeader(jpeg.data(), jpeg.size(), &w, &h, &c, &r), 1);
  EXPECT_EQ(w * 1000 + h * 10 + c + r, 16 * 1000 + 16 * 10 + 1);
}

// What the library gives up on is a failure, not a picture with warnings; a stream that
// lacks only its end marker decodes whole with the library's warning, and only a stream
// whose data ends early counts as ending before its picture.
TEST(JPEGLibraryLayer, FailedDecodesAreFailuresAndScansThatEndEarlyAreTold) {
  using jpegtest::JPEGDamage;
  OD_REQUIRE_INSTALLED(haveJPEGTools(), "libjpeg-turbo-progs");
  ScratchFolder dir;
  writePNM(dir.file("src.ppm"), makePicture(48, 32, 3));
  ASSERT_TRUE(runTool("cjpeg -quality 90 " + dir.file("src.ppm") + " > " + dir.file("in.jpg")));
  const Bytes jpeg = readFileBytes(dir.file("in.jpg"));
  // The reference for the stream without its end marker, whose rows must come out identical.
  const Decoded whole = decodeLayer(jpeg, 48, 32, 1, 3);
  ASSERT_EQ(whole.result, 1);
  // Rows that grow as they are decoded: their count, and whether a scan ended early.
  const auto grown = [](const Bytes& stream, std::size_t limit, JPEGGrowingRows* rows) {
    // The stride is fixed at four bytes for each of 48 pixels, so this helper fits only pictures
    // of that width.
    rows->bytesPerRow = 48 * 4;
    rows->limit = limit;
    const int result = decodeJPEGStreamToGrowingRows(stream.data(), stream.size(), rows, 1, 3, nullptr, nullptr, 0,
                                                     nullptr);
    // The rows come from C allocation, hence free and not delete. The pointer is cleared because
    // callers go on to read the counts and flags of the same struct. After a refusal it may be
    // null, which free accepts.
    std::free(rows->data);
    rows->data = nullptr;
    return result;
  };
  {
    JPEGGrowingRows rows;
    // A limit equal to the picture's 32 rows is enough; the limit is inclusive.
    EXPECT_EQ(grown(jpeg, 32, &rows), 1);
    EXPECT_EQ(rows.rows, 32u);
    EXPECT_FALSE(rows.dataEnded);
    JPEGGrowingRows few;
    EXPECT_EQ(grown(jpeg, 31, &few), kJPEGDecodeFailed) << "a limit below the picture's rows refuses it";
    EXPECT_TRUE(few.refused);
  }

  struct Case {
    const char* name;
    JPEGDamage damage;
    int result;
    // Expected value of dataEnded. It stays false for streams the library gives up on, so it tells
    // a scan cut short apart from an outright failure.
    bool endsEarly;
  } cases[] = {
      {"bogus Huffman table", JPEGDamage::huffmanCodes, kJPEGDecodeFailed, false},
      {"quantisation table 7", JPEGDamage::quantTableIndex, kJPEGDecodeFailed, false},
      {"scan of component 99", JPEGDamage::scanComponent, kJPEGDecodeFailed, false},
      {"12-bit samples", JPEGDamage::precision12, kJPEGDecodeFailed, false},
      {"no end marker", JPEGDamage::noEndMarker, 2, false},
      {"second half missing", JPEGDamage::cut, 2, true},
  };
  // Swallows the diagnostic lines these damaged streams may produce, so they do not clutter the
  // test output.
  HostServices quiet;
  quiet.log = [](const std::string&) {};
  installHostServices(quiet);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes bad = jpegtest::damagedJPEG(jpeg, c.damage);
    // Makes sure the damage took effect; an unchanged stream would test an ordinary decode under
    // the wrong name.
    ASSERT_NE(bad, jpeg);
    const Decoded d = decodeLayer(bad, 48, 32, 1, 3);
    EXPECT_EQ(d.result, c.result);
    // Only here is all coded data still present, so the rows can be compared in full. The cut
    // stream also returns 2, but its later rows have no data behind them.
    if (c.damage == JPEGDamage::noEndMarker) {
      EXPECT_EQ(d.rows, whole.rows);
    }
    JPEGGrowingRows growing;
    EXPECT_EQ(grown(bad, 32, &growing), c.result);
    EXPECT_EQ(growing.dataEnded, c.endsEarly);
    // The file form tells the same.
    ASSERT_TRUE(writeFileBytes(dir.file("bad.jpg"), bad));
    Bytes rows(48 * 32 * 4);
    EXPECT_EQ(decodeJPEGFileToRows(dir.file("bad.jpg").c_str(), rows.data(), 48 * 4, 32, 1, nullptr, nullptr),
              c.result);
  }
  resetHostServices();
}

TEST(JPEGLibraryLayer, HeaderReadsAndVersionTexts) {
  OD_REQUIRE_INSTALLED(haveJPEGTools(), "libjpeg-turbo-progs");
  ScratchFolder dir;
  writePNM(dir.file("src.ppm"), makePicture(37, 21, 3));
  ASSERT_TRUE(runTool("cjpeg " + dir.file("src.ppm") + " > " + dir.file("in.jpg")));
  // Starting at -1 shows that the call writes all four outputs, including the one expected to be
  // 0.
  int w = -1, h = -1, c = -1, r = -1;
  EXPECT_EQ(readJPEGFileHeader(dir.file("in.jpg").c_str(), &w, &h, &c, &r), 1);
  EXPECT_EQ(std::vector<int>({w, h, c, r}), std::vector<int>({37, 21, 3, 0}));
  // A start-of-image marker and an APP0 segment that announces 64 bytes but ends after two of
  // payload, so no frame is ever reached. The variables still hold 37, 21 and 3 from the read
  // above, which makes the zeros below proof that a failed read clears them.
  const Bytes junk = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x40, 1, 2};
  EXPECT_EQ(readJPEGStreamHeader(junk.data(), junk.size(), &w, &h, &c, &r), 0);
  EXPECT_EQ(std::vector<int>({w, h, c, r}), std::vector<int>({0, 0, 0, 0}));
  EXPECT_EQ(readJPEGFileHeader(dir.file("none.jpg").c_str(), &w, &h, &c, &r), 0);

  Str255 version{}, notice{};
  getJPEGLibraryVersionTexts(version, notice);
  // Byte 0 of such a string is its length, so this asks only that the text is not empty.
  EXPECT_GT(version[0], 0);
  EXPECT_GT(notice[0], 0);
}

// ---- transforms -----------------------------------------------------------------------

/// A source with every kind of metadata segment, written by the layer itself.
Bytes writeSourceWithSegments(const ScratchFolder& dir, int width, int height, int chroma) {
  const Image im = makePicture(width, height, 3);
  Bytes xrgb(std::size_t(width) * height * 4);
  // Copies each RGB triple behind a zero byte, the layout of 32-bit source pixels: pixel 2 moves
  // from bytes 6 to 8 into bytes 9 to 11.
  for (std::size_t i = 0; i < std::size_t(width) * height; ++i) std::memcpy(&xrgb[4 * i + 1], &im.pixels[3 * i], 3);
  Bytes row(std::size_t(width) * 3);
  // The Exif signature, then a big-endian TIFF header whose first directory starts at offset 8 and
  // has no entries.
  const Bytes exif = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0};
  const std::string xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>";
  // The 3,000-byte profile fits one chunk, so this file carries five metadata segments, a count
  // the transform test relies on.
  const Bytes icc(3000, 7), comment = {'h', 'i'}, photoshop = {'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p', ' ', '3', '.', '0', 0};
  const std::string path = dir.file("source.jpg");
  // Uses EXPECT because ASSERT returns without a value and cannot stand in a function that returns
  // bytes.
  EXPECT_EQ(compressPixelsToJPEGFile(path.c_str(), xrgb.data(), 3, 32, std::size_t(width) * 4, width, height, 90, 0,
                                     row.data(), nullptr, 72, 72, comment.data(), comment.size(), photoshop.data(),
                                     photoshop.size(), exif.data(), exif.size(), icc.data(), icc.size(), xmp.data(),
                                     xmp.size(), 0, nullptr, chroma, 1),
            0);
  return readFileBytes(path);
}

TEST(JPEGLibraryLayer, TransformsLikeJpegtranKeepingEverySegment) {
  OD_REQUIRE_INSTALLED(haveJPEGTools(), "libjpeg-turbo-progs");
  struct Case {
    int width, height, chroma;  // the compressor's selector: 1 4:4:4, 2 4:2:0, 3 4:1:1
    int angle;
    const char* jpegtran;       // trim exactly when a side is not a whole number of MCUs
  };
  // At 4:2:0 an MCU is 16 x 16 pixels: 750 rows are 46.875 of them, so turning by 90 trims to 736.
  // At 4:4:4 it is 8 x 8, and flipping 41 columns keeps 40. The transpose leaves partial blocks on
  // the right and bottom edges, where they are allowed, so 808 x 600 needs no trim there.
  const Case cases[] = {
      {1001, 750, 2, 90, "-trim -rotate 90"}, {1001, 750, 2, 180, "-trim -rotate 180"},
      {1001, 750, 2, 270, "-trim -rotate 270"}, {1001, 750, 2, -1, "-trim -flip horizontal"},
      {1001, 750, 2, -2, "-trim -flip vertical"}, {1001, 750, 2, 0, "-trim"},
      // 4:2:0 sides a multiple of 8 but not of its 16-pixel MCU: trimmed, never shifted.
      {808, 600, 2, 90, "-trim -rotate 90"},    {41, 24, 1, -1, "-trim -flip horizontal"},
      {816, 608, 2, 90, "-rotate 90"},
      {64, 40, 3, 270, "-rotate 270"},  // 4:1:1
      {808, 600, 2, -4, "-transpose"},
  };
  ScratchFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " angle " + std::to_string(c.angle));
    const Bytes source = writeSourceWithSegments(dir, c.width, c.height, c.chroma);
    ASSERT_TRUE(runTool(std::string("jpegtran -copy all ") + c.jpegtran + " " + dir.file("source.jpg") + " > " +
                           dir.file("expected.jpg")));
    const Bytes expected = readFileBytes(dir.file("expected.jpg"));
    Bytes out(source.size() * 2 + 65536);
    // Goes in as the capacity and comes back as the length produced; the resize below cuts the
    // unused tail so that whole vectors can be compared.
    std::size_t length = out.size();
    ASSERT_EQ(transformJPEGStreamLossless(source.data(), source.size(), out.data(), &length, c.angle), 0);
    out.resize(length);
    // Equal bytes, not just equal pixels: coefficients, tables, segment order and entropy coding
    // all have to agree with jpegtran.
    EXPECT_EQ(out, expected);
    EXPECT_EQ(metadataSegmentsOf(out), metadataSegmentsOf(source));
    EXPECT_EQ(metadataSegmentsOf(source).size(), 5u);  // EXIF, XMP, ICC, Photoshop, comment

    // The file form does not offer angle 0.
    if (c.angle != 0) {  // the file form gives the same stream
      const std::string target = dir.file("turned.jpg");
      ASSERT_EQ(transformJPEGFileToFile(dir.file("source.jpg").c_str(), target.c_str(), c.angle), 0);
      EXPECT_EQ(readFileBytes(target), expected);
    }
  }
}

// A transform keeps every pixel exactly when jpegtran -perfect agrees to make it: over
// sides that are and are not whole MCUs of 4:4:4, 4:2:0 and 4:1:1 frames, every angle.
TEST(JPEGLibraryLayer, PerfectTransformsAreTheOnesJpegtranMakesWithPerfect) {
  OD_REQUIRE_INSTALLED(haveJPEGTools(), "libjpeg-turbo-progs");
  struct Frame {
    int width, height, chroma;
  };
  // At 4:2:0, 1200 is 75 MCUs but 900 is 56.25. Only the height is partial, so angles 270 and -1
  // are perfect while 90, 180, -2 and -3 are not. With 1208 x 896 it is the width that is partial,
  // and the answers for those single-side angles swap. Angle -4 is perfect for any size.
  const Frame frames[] = {{1200, 900, 2}, {1200, 896, 2}, {1208, 896, 2}, {1001, 750, 1}, {72, 40, 3}, {64, 40, 3}};
  const std::pair<int, const char*> angles[] = {{90, "-rotate 90"},         {180, "-rotate 180"},
                                                {270, "-rotate 270"},       {-1, "-flip horizontal"},
                                                {-2, "-flip vertical"},     {-3, "-transverse"},
                                                {-4, "-transpose"}};
  ScratchFolder dir;
  for (const Frame& f : frames) {
    const Bytes source = writeSourceWithSegments(dir, f.width, f.height, f.chroma);
    for (const auto& [angle, option] : angles) {
      SCOPED_TRACE(std::to_string(f.width) + "x" + std::to_string(f.height) + " " + option);
      // The tool's exit status is the answer wanted here. Refusals are expected for many pairs, so
      // its error text is dropped.
      const bool jpegtran = runTool(std::string("jpegtran -perfect ") + option + " " + dir.file("source.jpg") +
                                    " > " + dir.file("perfect.jpg") + " 2>/dev/null");
      EXPECT_EQ(jpegTransformIsPerfect(source.data(), source.size(), angle), jpegtran);
    }
  }
  const Bytes source = writeSourceWithSegments(dir, 64, 48, 2);
  EXPECT_FALSE(jpegTransformIsPerfect(source.data(), 100, 90)) << "a stream cut before its frame";
  EXPECT_FALSE(jpegTransformIsPerfect(source.data(), source.size(), 45));
}

TEST(JPEGLibraryLayer, TransformFailures) {
  OD_REQUIRE_INSTALLED(haveJPEGTools(), "libjpeg-turbo-progs");
  ScratchFolder dir;
  const Bytes source = writeSourceWithSegments(dir, 64, 48, 2);
  // Too small an output buffer: -1, the length untouched, nothing written past it.
  Bytes small(200);
  // The output keeps the 3,000-byte ICC segment, so 200 bytes can never hold it.
  std::size_t length = small.size();
  EXPECT_EQ(transformJPEGStreamLossless(source.data(), source.size(), small.data(), &length, 90), -1);
  EXPECT_EQ(length, 200u);
  // The first 300 bytes end inside the ICC segment, before any frame header, so the library has no
  // picture to transform.
  Bytes damaged(source.begin(), source.begin() + 300);
  Bytes out(100000);
  // The length is both input and output, so the capacity is set afresh before each call.
  length = out.size();
  EXPECT_EQ(transformJPEGStreamLossless(damaged.data(), damaged.size(), out.data(), &length, 90), -1);
  length = out.size();
  EXPECT_EQ(transformJPEGStreamLossless(source.data(), source.size(), out.data(), &length, 45), -1);
  EXPECT_EQ(transformJPEGFileToFile(dir.file("none.jpg").c_str(), dir.file("o.jpg").c_str(), 90), -43);
  // The input exists this time; the folder of the output does not, and the result is the same -43.
  EXPECT_EQ(transformJPEGFileToFile(dir.file("source.jpg").c_str(), dir.file("no/such/o.jpg").c_str(), 90), -43);
  EXPECT_EQ(cropJPEGFileToFile(dir.file("none.jpg").c_str(), dir.file("o.jpg").c_str(), 8, 8, 0, 0), -43);
  // A failed transform leaves an existing target as it was.
  writeFileBytes(dir.file("keep.jpg"), {1, 2, 3});
  writeFileBytes(dir.file("bad.jpg"), damaged);
  EXPECT_EQ(transformJPEGFileToFile(dir.file("bad.jpg").c_str(), dir.file("keep.jpg").c_str(), 90), -1);
  EXPECT_EQ(readFileBytes(dir.file("keep.jpg")), Bytes({1, 2, 3}));
}

TEST(JPEGLibraryLayer, CropsLikeJpegtran) {
  OD_REQUIRE_INSTALLED(haveJPEGTools(), "libjpeg-turbo-progs");
  struct Case {
    int chroma, w, h, x, y;
  };
  // With 4:2:0 the grid is 16 pixels, so a corner at 13, 21 moves to 0, 16 and the size grows from
  // 100 x 80 to 113 x 85. The region at 100, 90 ends exactly on the edges of the 203 x 157 picture
  // (100 + 103, 90 + 67). One more column, 104, reaches past it and is the refused case after the
  // loop.
  const Case cases[] = {{2, 100, 80, 13, 21}, {1, 50, 40, 9, 7}, {2, 103, 67, 100, 90}, {2, 16, 16, 0, 0}};
  ScratchFolder dir;
  for (const Case& c : cases) {
    const std::string region = std::to_string(c.w) + "x" + std::to_string(c.h) + "+" + std::to_string(c.x) + "+" +
                               std::to_string(c.y);
    SCOPED_TRACE(region);
    const Bytes source = writeSourceWithSegments(dir, 203, 157, c.chroma);
    ASSERT_TRUE(runTool("jpegtran -copy all -crop " + region + " " + dir.file("source.jpg") + " > " +
                           dir.file("expected.jpg")));
    ASSERT_EQ(cropJPEGFileToFile(dir.file("source.jpg").c_str(), dir.file("crop.jpg").c_str(), c.w, c.h, c.x, c.y), 0);
    const Bytes out = readFileBytes(dir.file("crop.jpg"));
    EXPECT_EQ(out, readFileBytes(dir.file("expected.jpg")));
    EXPECT_EQ(metadataSegmentsOf(out), metadataSegmentsOf(source));
  }
  // A region reaching past the picture is refused (jpegtran: "Invalid crop request").
  EXPECT_EQ(cropJPEGFileToFile(dir.file("source.jpg").c_str(), dir.file("crop.jpg").c_str(), 104, 67, 100, 90), -1);
}

// ---- compression ----------------------------------------------------------------------

struct CompressOptions {
  int colorModel = 3, bits = 32, quality = 95, coding = 0, chroma = 1, jfif = 1;
  Bytes comment, photoshop, exif, icc;
  std::string xmp;
  ProgressReporter* reporter = nullptr;
};

int compressImage(const std::string& path, const Bytes& pixels, int width, int height, std::size_t rowBytes,
                  const CompressOptions& o, const RGBColor* palette = nullptr) {
  // Four bytes a pixel cover the widest compressor row, CMYK; grey and RGB use less of it.
  Bytes row(std::size_t(width) * 4);
  // The two densities differ, 300 across and 150 down, so swapped fields would be noticed in the
  // JFIF check. Progress is switched on only when the options carry a reporter.
  return compressPixelsToJPEGFile(path.c_str(), pixels.data(), o.colorModel, o.bits, rowBytes, width, height,
                                  o.quality, o.coding, row.data(), palette, 300, 150, o.comment.data(),
                                  o.comment.size(), o.photoshop.data(), o.photoshop.size(), o.exif.data(),
                                  o.exif.size(), o.icc.data(), o.icc.size(), o.xmp.data(), o.xmp.size(),
                                  o.reporter != nullptr, o.reporter, o.chroma, o.jfif);
}

TEST(JPEGLibraryLayer, CompressionWritesTheSegmentsInOrder) {
  ScratchFolder dir;
  const int w = 16, h = 8;
  const Bytes pixels(std::size_t(w) * h * 4, 0x80);
  struct Case {
    const char* name;
    // The ICC lengths sit on either side of a boundary: 64,000 bytes take two chunks and 64,001
    // take three, so a chunk holds at most 32,000. The XMP length of 65,505 is one more than a
    // segment can hold: 65,533 payload bytes less the 29-byte signature leave 65,504.
    std::size_t iccLength, xmpLength, commentLength;
    std::vector<int> markers;  // after SOI up to the frame
    std::vector<int> iccChunks;
    std::size_t photoshopLength = 0;  // with its signature; none: four bytes alone
  };
  const Case cases[] = {
      {"ICC of 64,000 bytes in two chunks, XMP of 63,000", 64000, 63000, 3,
       {0xE0, 0xE1, 0xE1, 0xE2, 0xE2, 0xED, 0xFE}, {1, 2}},
      // Too large for one segment: a standard segment naming the extended packet, which
      // follows in two extension segments.
      {"ICC of 64,001 bytes in three chunks, XMP of 65,505 as extended XMP", 64001, 65505, 0,
       {0xE0, 0xE1, 0xE1, 0xE1, 0xE1, 0xE2, 0xE2, 0xE2, 0xED}, {1, 3}},
      // A comment longer than a segment holds: a full segment and the rest.
      {"a comment of 100,000 bytes in two segments", 100, 100, 100000,
       {0xE0, 0xE1, 0xE1, 0xE2, 0xED, 0xFE, 0xFE}, {1, 1}},
      // A Photoshop block longer than a segment holds goes on in the next, each segment
      // with the signature again.
      {"a Photoshop block of 100,000 bytes in two segments", 100, 100, 0,
       {0xE0, 0xE1, 0xE1, 0xE2, 0xED, 0xED}, {1, 1}, 100000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CompressOptions o;
    o.exif = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I'};
    o.icc.resize(c.iccLength);
    // A running pattern makes chunks that are swapped, lost or repeated visible once they are
    // joined again.
    for (std::size_t i = 0; i < o.icc.size(); ++i) o.icc[i] = UInt8(i * 7);
    o.xmp.assign(c.xmpLength, 'a');
    // A carriage return planted in the packet. The compressor is expected to write it as a line
    // feed, so every later comparison, the digest included, uses the converted text.
    o.xmp[10] = '\r';
    o.photoshop = {'8', 'B', 'I', 'M'};
    // The explicit length of 14 takes in the zero byte that ends the 13-character signature.
    const std::string signature("Photoshop 3.0", 14);
    if (c.photoshopLength > 0) {
      o.photoshop.assign(signature.begin(), signature.end());
      for (std::size_t i = o.photoshop.size(); i < c.photoshopLength; ++i) o.photoshop.push_back(UInt8(i * 13));
    }
    o.comment.resize(c.commentLength);
    for (std::size_t i = 0; i < o.comment.size(); ++i) o.comment[i] = UInt8('a' + i % 26);
    std::string expectedXMP = o.xmp;
    expectedXMP[10] = '\n';
    const std::string path = dir.file("out.jpg");
    ASSERT_EQ(compressImage(path, pixels, w, h, w * 4, o), 0);
    const Bytes out = readFileBytes(path);
    std::vector<int> markers;
    Bytes icc, xmp, extended, comment, photoshop;
    std::vector<std::size_t> commentSegments, photoshopSegments;
    int chunkCount = 0;
    for (auto& [marker, payload] : segmentsOf(out)) {
      // Skips the whole range from C0 to DF, so only APPn and COM markers enter the list that is
      // compared.
      if (marker >= 0xC0 && marker <= 0xDF) continue;  // tables, frame and scan
      markers.push_back(marker);
      if (marker == 0xE2) {
        ASSERT_EQ(std::memcmp(payload.data(), "ICC_PROFILE", 12), 0);
        // Chunks are numbered from 1 and must arrive in order; the next byte holds the total, the
        // same in each chunk. The profile data starts at byte 14.
        EXPECT_EQ(payload[12], ++chunkCount);
        EXPECT_EQ(payload[13], c.iccChunks[1]);
        icc.insert(icc.end(), payload.begin() + 14, payload.end());
      }
      // The signature's 34 characters and its closing zero. Behind it come 32 characters of GUID
      // (35 to 66), the full length (67 to 70), the offset (71 to 74) and the data from byte 75.
      const std::string extension("http://ns.adobe.com/xmp/extension/", 35);
      if (marker == 0xE1 && payload.size() > 75 && std::string(payload.begin(), payload.begin() + 35) == extension) {
        // GUID, full length and this chunk's offset, then the chunk.
        const std::string guid(payload.begin() + 35, payload.begin() + 67);
        EXPECT_EQ(guid, md5HexDigest(reinterpret_cast<const UInt8*>(expectedXMP.data()), expectedXMP.size()));
        const UInt32 full = UInt32(payload[67]) << 24 | payload[68] << 16 | payload[69] << 8 | payload[70];
        const UInt32 offset = UInt32(payload[71]) << 24 | payload[72] << 16 | payload[73] << 8 | payload[74];
        EXPECT_EQ(full, c.xmpLength);
        // The offset must equal the number of bytes collected so far, which rules out gaps,
        // overlaps and chunks out of order.
        EXPECT_EQ(offset, extended.size());
        extended.insert(extended.end(), payload.begin() + 75, payload.end());
        // Needs the standard packet to have been read already, so this also fails if an extension
        // segment comes ahead of it.
        EXPECT_NE(std::string(xmp.begin(), xmp.end()).find("xmpNote:HasExtendedXMP=\"" + guid + "\""), std::string::npos);
      } else if (marker == 0xE1 && payload.size() > 29 && payload[0] == 'h') {
        EXPECT_EQ(std::string(payload.begin(), payload.begin() + 29), std::string("http://ns.adobe.com/xap/1.0/", 29));
        xmp.assign(payload.begin() + 29, payload.end());
      }
      if (marker == 0xED) {
        const bool signed_ = payload.size() >= 14 && std::string(payload.begin(), payload.begin() + 14) == signature;
        // The first segment's signature belongs to the block passed in and stays. Later segments
        // repeat it, so it is removed there before the pieces are joined.
        photoshop.insert(photoshop.end(), payload.begin() + (signed_ && !photoshop.empty() ? 14 : 0), payload.end());
        photoshopSegments.push_back(payload.size());
      }
      if (marker == 0xFE) {
        comment.insert(comment.end(), payload.begin(), payload.end());
        commentSegments.push_back(payload.size());
      }
      if (marker == 0xE0) {  // JFIF with the densities in dots per inch
        // Bytes 7 to 11 of the payload are the unit, here 1, and the two big-endian densities:
        // 0x012C is 300 and 0x0096 is 150.
        EXPECT_EQ(Bytes(payload.begin() + 7, payload.begin() + 12), Bytes({1, 0x01, 0x2C, 0x00, 0x96}));
      }
    }
    EXPECT_EQ(markers, c.markers);
    EXPECT_EQ(comment, o.comment);
    EXPECT_EQ(photoshop, o.photoshop);
    if (c.photoshopLength > 65533) {
      // A segment's 16-bit length counts itself, which leaves 65,533 bytes of payload. Of 100,000
      // bytes 34,467 remain, and with the repeated signature the second segment has 34,481.
      EXPECT_EQ(photoshopSegments, (std::vector<std::size_t>{65533, c.photoshopLength - 65533 + 14}));
    }
    if (c.commentLength > 65533) {
      EXPECT_EQ(commentSegments, (std::vector<std::size_t>{65533, c.commentLength - 65533}));
    }
    EXPECT_EQ(chunkCount, c.iccChunks[1]);
    EXPECT_EQ(icc, o.icc);
    if (c.xmpLength <= 63000) {
      EXPECT_EQ(std::string(xmp.begin(), xmp.end()), expectedXMP);
      EXPECT_TRUE(extended.empty());
    } else {
      EXPECT_EQ(std::string(extended.begin(), extended.end()), expectedXMP);
    }
  }

  // No JFIF segment for RGB when the switch is off; CMYK always has JFIF and Adobe.
  CompressOptions plain;
  plain.jfif = 0;
  ASSERT_EQ(compressImage(dir.file("plain.jpg"), pixels, w, h, w * 4, plain), 0);
  // With no metadata and no JFIF the first segment is a quantisation table.
  EXPECT_EQ(segmentsOf(readFileBytes(dir.file("plain.jpg")))[0].first, 0xDB);
  plain.colorModel = 4;
  ASSERT_EQ(compressImage(dir.file("cmyk.jpg"), pixels, w, h, w * 4, plain), 0);
  const auto cmyk = segmentsOf(readFileBytes(dir.file("cmyk.jpg")));
  EXPECT_EQ(cmyk[0].first, 0xE0);
  EXPECT_EQ(cmyk[1].first, 0xEE);
  // A segment longer than a marker can hold fails the save.
  plain.exif.assign(70000, 1);
  // EXIF is not split over segments, so 70,000 bytes against a limit of 65,533 end the save, and
  // no file appears at the target path.
  EXPECT_EQ(compressImage(dir.file("long.jpg"), pixels, w, h, w * 4, plain), -34);
  EXPECT_FALSE(std::filesystem::exists(dir.file("long.jpg")));
  // The options still hold the oversized EXIF, so the result 1 shows that a file that cannot be
  // created is reported ahead of it.
  EXPECT_EQ(compressImage(dir.file("no/such/x.jpg"), pixels, w, h, w * 4, plain), 1);
}

// MD5 appends one byte and an 8-byte length and fills up to 64. A message of 55 bytes just fits
// one block, 56 needs a second, and 64 fills a block before any padding. The digests are upper
// case, the form the GUID has in the file.
TEST(JPEGLibraryLayer, MD5DigestOfExtendedXMPGUIDs) {
  // Lengths around the block and padding boundaries.
  const struct {
    std::string message;
    const char* digest;
  } cases[] = {{"", "D41D8CD98F00B204E9800998ECF8427E"},
               {"abc", "900150983CD24FB0D6963F7D28E17F72"},
               {std::string(55, 'a'), "EF1772B6DFF9A122358552954AD0DF65"},
               {std::string(56, 'a'), "3B0C8AC703F828B04C6C197006D17218"},
               {std::string(64, 'a'), "014842D480B571495A4A0363793F7367"},
               {std::string(1000, 'a'), "CABE45DCC9AE5B66BA86600CCA6B8BA8"}};
  for (const auto& c : cases)
    EXPECT_EQ(md5HexDigest(reinterpret_cast<const UInt8*>(c.message.data()), c.message.size()), c.digest)
        << c.message.size();
}

// Each source layout converts into the compressor's rows as its table says.
TEST(JPEGLibraryLayer, CompressionConvertsEverySourceLayout) {
  OD_REQUIRE_INSTALLED(haveJPEGTools(), "libjpeg-turbo-progs");
  // Channels have 16 bits and their high byte is what counts: 0xF0FF must give 0xF0. Entry 1
  // serves the 8-bit and 1-bit cases; entry 3 is what the 2-bit indices in a byte of ones select.
  const RGBColor palette[4] = {{0x1000, 0x2000, 0x3000}, {0xF0FF, 0x8000, 0x4000}, {}, {0x7F00, 0x7F00, 0x7F00}};
  struct Case {
    const char* name;
    int model, bits;
    Bytes pixel;     // one source pixel (or byte of indices), repeated over the image
    int wanted;
    // The 1-5-5-5 pixel 0x7C1F has red 31, green 0 and blue 31, which widen to 255, 0 and 255.
    // CMYK comes back as 255 - v, so 10 becomes 245 and 0 becomes 255. In the 16-bit layouts the
    // second byte of each pair is the one kept.
    Bytes expected;  // one decoded pixel as the layer stores it
  };
  const Case cases[] = {
      {"8-bit index to RGB", 3, 8, {1}, 3, {0, 0xF0, 0x80, 0x40}},
      {"2-bit indices to grey", 1, 2, {0b11111111}, 1, {0x7F}},
      {"1-bit indices to RGB", 3, 1, {0b11111111}, 3, {0, 0xF0, 0x80, 0x40}},
      {"16-bit grey", 1, 16, {0x12, 0x9A}, 1, {0x9A}},
      {"1-5-5-5 RGB", 3, 16, {0x7C, 0x1F}, 3, {0, 255, 0, 255}},
      {"xRGB", 3, 32, {9, 10, 200, 30}, 3, {0, 10, 200, 30}},
      {"CMYK bytes inverted", 4, 32, {10, 200, 30, 0}, 4, {245, 55, 225, 255}},
      {"64-bit RGB high bytes", 3, 64, {0, 10, 0, 200, 0, 30, 0, 0}, 3, {0, 10, 200, 30}},
      {"64-bit CMYK inverted", 4, 64, {0, 10, 0, 200, 0, 30, 0, 0}, 4, {245, 55, 225, 255}},
  };
  ScratchFolder dir;
  const int w = 16, h = 16;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Eight bytes a pixel make room for the 64-bit layouts. Narrower ones use only the start of
    // each row, so the stride passed in has to be respected.
    const std::size_t rowBytes = std::size_t(w) * 8;
    Bytes pixels(rowBytes * h);
    // The pixel sizes 1, 2, 4 and 8 all divide the 128-byte row, so each row starts on a whole
    // pixel.
    for (std::size_t i = 0; i + c.pixel.size() <= pixels.size(); i += c.pixel.size())
      std::memcpy(&pixels[i], c.pixel.data(), c.pixel.size());
    CompressOptions o;
    o.colorModel = c.model;
    o.bits = c.bits;
    o.quality = 100;
    const std::string path = dir.file("conv.jpg");
    ASSERT_EQ(compressImage(path, pixels, w, h, rowBytes, o, palette), 0);
    const Decoded d = decodeLayer(readFileBytes(path), w, h, 1, c.wanted);
    ASSERT_EQ(d.result, 1);
    const std::size_t per = c.wanted == 1 ? 1 : 4;
    // The image is one flat colour, so a single pixel, the sixth of the first row, stands for all.
    // The tolerance of 1 covers rounding in colour conversion and quantisation.
    for (std::size_t k = 0; k < per; ++k) EXPECT_NEAR(d.rows[5 * per + k], c.expected[k], 1) << k;
  }
}

TEST(JPEGLibraryLayer, CompressionProgressAndCancel) {
  struct Progress {
    std::vector<int> values;
    // The codes seen here run from 0 to 75, so -1 never matches and nothing is cancelled.
    int cancelAt = -1;
  };
  // The callback captures nothing and reaches its record through the context pointer, so the
  // record must outlive the reporter's use.
  const auto callback = [](SInt16 code, void* context, const std::string*, UInt8* cancel) {
    auto* p = static_cast<Progress*>(context);
    p->values.push_back(code);
    if (code == p->cancelAt) *cancel = 1;
  };
  ScratchFolder dir;
  const int w = 8, h = 4;
  const Bytes pixels(std::size_t(w) * h * 4, 0x40);
  for (int coding : {0, 1, 2}) {
    SCOPED_TRACE(coding);
    Progress p;
    ProgressReporter reporter{callback, &p};
    CompressOptions o;
    o.coding = coding;
    o.reporter = &reporter;
    ASSERT_EQ(compressImage(dir.file("p.jpg"), pixels, w, h, w * 4, o), 0);
    // Four rows give one call each, with the row's number as a percentage of the height: row 3
    // gives 75. No call reports 100.
    EXPECT_EQ(p.values, std::vector<int>({0, 25, 50, 75}));
    // A cancel raised on the last row: the image is whole and the flag comes back.
    p = Progress{{}, 75};
    // The 1 is the cancel flag handed back, not the code for a file that cannot be created; the
    // decode that follows tells the two apart.
    EXPECT_EQ(compressImage(dir.file("last.jpg"), pixels, w, h, w * 4, o), 1);
    EXPECT_EQ(decodeLayer(readFileBytes(dir.file("last.jpg")), w, h, 1, 3).result, 1);
    // Earlier: the save fails and leaves the target as it was.
    writeFileBytes(dir.file("keep.jpg"), {5});
    // Assigned in place because the reporter holds this variable's address. Cancelling at 25 stops
    // after the second call, with two of the four rows still to come.
    p = Progress{{}, 25};
    EXPECT_EQ(compressImage(dir.file("keep.jpg"), pixels, w, h, w * 4, o), -34);
    EXPECT_EQ(p.values, std::vector<int>({0, 25}));
    EXPECT_EQ(readFileBytes(dir.file("keep.jpg")), Bytes({5}));
  }
}

}  // namespace
}  // namespace od
