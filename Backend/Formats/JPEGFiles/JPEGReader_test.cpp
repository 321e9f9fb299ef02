// JPEG files opened through format detection and the open dispatch hold the pixels
// libjpeg-turbo's djpeg decodes (float DCT for full size; fast DCT without fancy
// upsampling for previews); the reader's start repair, start search, scale choice,
// depth, description and stereo rules.
#include "Backend/Formats/JPEGFiles/JPEGReader.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <tuple>

#include "Backend/Formats/JPEG/JPEGDamageTestSupport.h"
#include "Backend/Formats/JPEGFiles/JPEGFilesTestSupport.h"
#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Formats/Metadata/EXIFServices.h"
#include "Backend/Formats/Open/BuiltInReaders.h"
#include "Backend/Formats/Open/LoadDocument.h"
#include "Backend/Formats/Open/OpenDispatch.h"
#include "Backend/Formats/Pipeline/PipelineHelpers.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

using jpegtest::Bytes;

std::string pascal(const Str255 text) { return std::string(reinterpret_cast<const char*>(text + 1), text[0]); }

class JPEGReaderTest : public testsupport::CoreFixture {
 protected:
  void SetUp() override {
    clearProbeReaders();
    clearOpenReaders();
    CoreFixture::SetUp();
  }
  void TearDown() override {
    clearProbeReaders();
    clearOpenReaders();
    CoreFixture::TearDown();
  }
  /// The file opened through the open road: format detection (index 1) or the JPEG row
  /// of the dispatch (index 13).
  testsupport::Doc open(const std::string& path, SInt32 index, bool preview = false, SInt32 w = 0, SInt32 h = 0) {
    testsupport::Doc d{nullptr, std::make_shared<testsupport::FakeBridge>()};
    FSRef ref;
    EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr);
    EXPECT_TRUE(openDocumentFromFile(context, index, &d.data, true, false, ref, 1, nullptr, preview, w, h, nullptr,
                                     nullptr, 0))
        << path;
    if (d.data) d.data->setImageDataBackRef(d.bridge);
    return d;
  }
  /// readJPEGImage on the bytes into a new document.
  bool read(const Bytes& bytes, const std::string& fileName = "", bool reduced = false, SInt32 w = 0, SInt32 h = 0) {
    doc = ODDocumentData::create(context);
    FSRef ref;
    const bool withFile = !fileName.empty();
    if (withFile) {
      test::writeFileBytes(scratch.file(fileName), bytes);
      FSPathMakeRef(reinterpret_cast<const UInt8*>(scratch.file(fileName).c_str()), &ref, nullptr);
    }
    return readJPEGImage(context, doc.get(), bytes.data(), SInt32(bytes.size()), withFile ? &ref : nullptr,
                         FOUR_CHAR_CODE("JPEG"), 0, true, 0, 1, 0, reduced, w, h);
  }
  T_BildRecS* rec() { return doc->bildPtr(); }
  /// The image context has the layout of the pipeline's contexts of that depth.
  void expectDepthContextLayout(std::size_t bitsPerPixel, bool grey) {
    CGContextRef made = getCurrentImageContext(doc.get());
    CGContextRef reference = createBitmapContextForDepth(8, 8, bitsPerPixel, grey ? kDepthContextGray : 0);
    ASSERT_NE(made, nullptr);
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(CGBitmapContextGetBitsPerPixel(made), CGBitmapContextGetBitsPerPixel(reference));
    EXPECT_EQ(CGBitmapContextGetBitsPerComponent(made), CGBitmapContextGetBitsPerComponent(reference));
    EXPECT_EQ(CGBitmapContextGetBitmapInfo(made), CGBitmapContextGetBitmapInfo(reference));
    EXPECT_EQ(CGBitmapContextGetBytesPerRow(made), CGBitmapContextGetWidth(made) * bitsPerPixel / 8);
    EXPECT_EQ(CGColorSpaceGetModel(CGBitmapContextGetColorSpace(made)),
              CGColorSpaceGetModel(CGBitmapContextGetColorSpace(reference)));
    CGContextRelease(reference);
  }
  test::ScratchFolder scratch;
  std::shared_ptr<ODDocumentData> doc;
};

bool haveCodecTools() { return test::haveTool("cjpeg") && test::haveTool("djpeg") && test::haveTool("convert"); }

TEST_F(JPEGReaderTest, OpenedFilesHoldTheFloatDecodersPixels) {
  OD_REQUIRE_INSTALLED(haveCodecTools(), "libjpeg-turbo-progs and imagemagick");
  struct Case {
    const char* what;
    int width, height, channels;
    const char* make;  // from src.pnm into in.jpg
    SInt32 index;
  };
  const Case cases[] = {
      {"cjpeg 4:2:0", 37, 23, 3, "cjpeg -quality 85 -outfile in.jpg src.pnm", 1},
      {"cjpeg 4:4:4", 41, 17, 3, "cjpeg -sample 1x1 -outfile in.jpg src.pnm", 13},
      {"cjpeg 4:2:2", 33, 29, 3, "cjpeg -sample 2x1 -outfile in.jpg src.pnm", 1},
      {"cjpeg 4:4:0", 30, 31, 3, "cjpeg -sample 1x2 -outfile in.jpg src.pnm", 1},
      {"cjpeg 4:1:1", 45, 13, 3, "cjpeg -sample 4x1 -outfile in.jpg src.pnm", 1},
      {"cjpeg progressive", 64, 48, 3, "cjpeg -progressive -quality 70 -outfile in.jpg src.pnm", 1},
      {"cjpeg restarts, optimised", 50, 50, 3, "cjpeg -restart 1 -optimize -outfile in.jpg src.pnm", 13},
      {"cjpeg arithmetic", 19, 21, 3, "cjpeg -arithmetic -outfile in.jpg src.pnm", 1},
      {"cjpeg grey", 31, 19, 1, "cjpeg -grayscale -outfile in.jpg src.pnm", 1},
      {"cjpeg grey progressive", 17, 9, 1, "cjpeg -progressive -outfile in.jpg src.pnm", 1},
      {"cjpeg 1 x 1", 1, 1, 3, "cjpeg -outfile in.jpg src.pnm", 1},
      {"ImageMagick progressive 4:2:0", 67, 35, 3,
       "convert src.pnm -sampling-factor 2x2 -interlace Plane -quality 77 in.jpg", 1},
      {"ImageMagick 4:2:2", 29, 15, 3, "convert src.pnm -sampling-factor 2x1 -quality 95 in.jpg", 1},
      {"ImageMagick grey", 23, 47, 1, "convert src.pnm -quality 60 in.jpg", 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(jpegtest::writePNM(scratch.file("src.pnm"), c.width, c.height, c.channels,
                                   jpegtest::patternSamples(c.width, c.height, c.channels)));
    const std::string cd = "cd '" + scratch.path() + "' && ";
    ASSERT_TRUE(test::runCommand(cd + c.make));
    ASSERT_TRUE(test::runCommand(cd + "djpeg -dct float -pnm -outfile ref.pnm in.jpg"));
    int w = 0, h = 0, channels = 0;
    Bytes expected;
    ASSERT_TRUE(jpegtest::readPNM(scratch.file("ref.pnm"), &w, &h, &channels, &expected));
    testsupport::Doc d = open(scratch.file("in.jpg"), c.index);
    ASSERT_TRUE(d.data);
    EXPECT_EQ(d.rec()->Breite, w);
    EXPECT_EQ(d.rec()->Hoehe, h);
    EXPECT_EQ(d.rec()->Format, FOUR_CHAR_CODE("JPEG"));
    int ours = 0;
    EXPECT_EQ(jpegtest::documentSamples(d.get(), &ours), expected);
    EXPECT_EQ(ours, channels);
  }
}

TEST_F(JPEGReaderTest, FourComponentDataKeepsItsInvertedSamples) {
  OD_REQUIRE_INSTALLED(haveCodecTools(), "libjpeg-turbo-progs and imagemagick");
  const int width = 27, height = 14;
  ASSERT_TRUE(jpegtest::writePNM(scratch.file("src.pnm"), width, height, 3, jpegtest::patternSamples(width, height, 3)));
  const std::string cd = "cd '" + scratch.path() + "' && ";
  ASSERT_TRUE(test::runCommand(cd + "convert src.pnm -colorspace CMYK -quality 90 in.jpg"));
  ASSERT_TRUE(test::runCommand(cd + "djpeg -dct float -pnm -outfile ref.pnm in.jpg"));
  int w = 0, h = 0, channels = 0;
  Bytes expected;
  ASSERT_TRUE(jpegtest::readPNM(scratch.file("ref.pnm"), &w, &h, &channels, &expected));
  ASSERT_TRUE(read(test::readFileBytes(scratch.file("in.jpg"))));
  EXPECT_EQ(rec()->QuellDatenSindCMYK, 1);
  EXPECT_EQ(rec()->BitsProPixel, 32);
  // djpeg shows the stored (Adobe-inverted) samples as R = C x K / 255 and so on; the
  // reader keeps 255 minus each stored sample.
  CGContextRef image = getCurrentImageContext(doc.get());
  ASSERT_NE(image, nullptr);
  const auto* base = static_cast<const UInt8*>(CGBitmapContextGetData(image));
  Bytes shown;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const UInt8* p = base + std::size_t(y) * CGBitmapContextGetBytesPerRow(image) + 4 * std::size_t(x);
      const double k = 255 - p[3];
      for (int i = 0; i < 3; ++i) shown.push_back(UInt8(double(255 - p[i]) * k / 255.0 + 0.5));
    }
  EXPECT_EQ(shown, expected);
}

TEST_F(JPEGReaderTest, PreviewsHoldTheFastScaledDecodersPixels) {
  OD_REQUIRE_INSTALLED(haveCodecTools(), "libjpeg-turbo-progs and imagemagick");
  const int width = 203, height = 157;
  for (const char* make : {"cjpeg -quality 88 -outfile in.jpg src.pnm", "cjpeg -progressive -sample 2x1 -outfile in.jpg src.pnm"}) {
    ASSERT_TRUE(jpegtest::writePNM(scratch.file("src.pnm"), width, height, 3, jpegtest::patternSamples(width, height, 3)));
    const std::string cd = "cd '" + scratch.path() + "' && ";
    ASSERT_TRUE(test::runCommand(cd + make));
    for (int m : {2, 4, 8}) {
      SCOPED_TRACE(std::string(make) + " at 1/" + std::to_string(m));
      ASSERT_TRUE(test::runCommand(cd + "djpeg -scale 1/" + std::to_string(m) +
                                   " -dct fast -nosmooth -pnm -outfile ref.pnm in.jpg"));
      int w = 0, h = 0, channels = 0;
      Bytes expected;
      ASSERT_TRUE(jpegtest::readPNM(scratch.file("ref.pnm"), &w, &h, &channels, &expected));
      testsupport::Doc d = open(scratch.file("in.jpg"), 1, true, width / m, height / m);
      ASSERT_TRUE(d.data);
      EXPECT_EQ(d.rec()->Breite, w);
      EXPECT_EQ(d.rec()->Hoehe, h);
      EXPECT_EQ(d.rec()->VolleBreite, width);
      EXPECT_EQ(d.rec()->VolleHoehe, height);
      EXPECT_EQ(jpegtest::documentSamples(d.get(), &channels), expected);
    }
  }
}

TEST_F(JPEGReaderTest, ScaleChoiceAndUnscalableStreams) {
  struct Case {
    int width, height;
    SInt32 targetWidth, targetHeight;
    int coding;  // 0 baseline, 2 lossless (not scalable)
    SInt64 breite, hoehe;
  };
  const Case cases[] = {
      {800, 600, 90, 70, 0, 100, 75},       // 800/8 and 600/8 reach the targets
      {1000, 700, 200, 200, 0, 500, 350},   // 700/4 < 200: half size
      {301, 99, 300, 99, 0, 301, 99},       // no reduction reaches the targets
      {160, 120, 20, 15, 2, 160, 120},      // lossless: decoded again at full size
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " coding " + std::to_string(c.coding));
    const Bytes jpeg = jpegtest::makeJPEG(scratch.path(), c.width, c.height, true, 90, c.coding);
    ASSERT_FALSE(jpeg.empty());
    ASSERT_TRUE(read(jpeg, "", true, c.targetWidth, c.targetHeight));
    EXPECT_EQ(rec()->Breite, c.breite);
    EXPECT_EQ(rec()->Hoehe, c.hoehe);
    CGContextRef image = getCurrentImageContext(doc.get());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(SInt64(CGBitmapContextGetWidth(image)), c.breite);
    EXPECT_EQ(SInt64(CGBitmapContextGetHeight(image)), c.hoehe);
    const bool reduced = c.breite != c.width || c.coding == 2;
    EXPECT_EQ(rec()->VolleBreite, reduced ? c.width : 0);
    EXPECT_EQ(rec()->VolleHoehe, reduced ? c.height : 0);
  }
}

TEST_F(JPEGReaderTest, StartRepairWorksOnACopyOfReadOnlyData) {
  const Bytes jpeg = jpegtest::makeJPEG(scratch.path(), 24, 16, false);
  ASSERT_FALSE(jpeg.empty());
  ASSERT_TRUE(read(jpeg));
  int channels = 0;
  const Bytes pixels = jpegtest::documentSamples(doc.get(), &channels);

  struct Case {
    const char* what;
    Bytes data;
    bool decodes;
  };
  Bytes swapped = jpeg;
  std::swap(swapped[0], swapped[1]);
  Bytes broken = swapped;
  broken.resize(40);
  std::fill(broken.begin() + 4, broken.end(), 0x11);
  for (const Case& c : {Case{"swapped start", swapped, true}, Case{"swapped start, no picture", broken, false}}) {
    SCOPED_TRACE(c.what);
    // A read-only mapping: any write into the caller's bytes would fault.
    const std::string path = scratch.file("mapped.bin");
    ASSERT_TRUE(test::writeFileBytes(path, c.data));
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    void* map = mmap(nullptr, c.data.size(), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    ASSERT_NE(map, MAP_FAILED);
    doc = ODDocumentData::create(context);
    const bool decoded = readJPEGImage(context, doc.get(), static_cast<const UInt8*>(map), SInt32(c.data.size()),
                                       nullptr, FOUR_CHAR_CODE("JPEG"), 0, true, 0, 1, 0, false, 0, 0);
    EXPECT_EQ(decoded, c.decodes);
    EXPECT_EQ(std::memcmp(map, c.data.data(), c.data.size()), 0);
    munmap(map, c.data.size());
    if (c.decodes) {
      EXPECT_EQ(jpegtest::documentSamples(doc.get(), &channels), pixels);
    }
  }
}

// A stream libjpeg gives up on is no picture (it opened as a black one before); a stream
// that lacks only its end marker still opens whole.
TEST_F(JPEGReaderTest, UndecodableStreamsFailAndAMissingEndMarkerDoesNot) {
  using jpegtest::JPEGDamage;
  const Bytes jpeg = jpegtest::makeJPEG(scratch.path(), 40, 24, false);
  ASSERT_FALSE(jpeg.empty());
  ASSERT_TRUE(read(jpeg));
  int channels = 0;
  const Bytes pixels = jpegtest::documentSamples(doc.get(), &channels);
  HostServices quiet;
  quiet.log = [](const std::string&) {};
  installHostServices(quiet);
  struct Case {
    const char* name;
    JPEGDamage damage;
    bool opens;
  } cases[] = {
      {"bogus Huffman table", JPEGDamage::huffmanCodes, false},
      {"quantisation table 7", JPEGDamage::quantTableIndex, false},
      {"scan of component 99", JPEGDamage::scanComponent, false},
      {"12-bit samples", JPEGDamage::precision12, false},
      {"no end marker", JPEGDamage::noEndMarker, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read(jpegtest::damagedJPEG(jpeg, c.damage), "bad.jpg"), c.opens);
    if (c.opens)
      EXPECT_EQ(jpegtest::documentSamples(doc.get(), &channels), pixels);
    else
      EXPECT_EQ(getCurrentImageContext(doc.get()), nullptr);
  }
}

// A scan that ends early is damage whether an end marker follows it or not, and the
// picture is the rows its data reached; a stream that lacks only its end marker is whole.
// Bytes the library finds between the scan and its end marker are corrupt data: the
// picture opens whole, marked as possibly damaged in the library's words.
TEST_F(JPEGReaderTest, AScanThatEndsEarlyIsTheRowsItReached) {
  const Bytes jpeg = jpegtest::makeJPEG(scratch.path(), 64, 256, false);
  ASSERT_FALSE(jpeg.empty());
  HostServices quiet;
  quiet.log = [](const std::string&) {};
  installHostServices(quiet);
  Bytes cutWithEnd(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(jpeg.size() / 2));
  cutWithEnd.insert(cutWithEnd.end(), {0xFF, 0xD9});
  const Bytes cut(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(jpeg.size() / 2));
  Bytes extraneous(jpeg.begin(), jpeg.end() - 2);
  extraneous.insert(extraneous.end(), 40, 0);
  extraneous.insert(extraneous.end(), {0xFF, 0xD9});
  struct Case {
    const char* name;
    Bytes data;
    bool damaged;
    const char* reason;
  } cases[] = {
      {"cut, then its end marker", cutWithEnd, true, "the data ends before the image does"},
      {"cut", cut, true, "the data ends before the image does"},
      {"whole without its end marker", jpegtest::damagedJPEG(jpeg, jpegtest::JPEGDamage::noEndMarker), false, ""},
      {"bytes before its end marker", extraneous, true,
       "its data may be damaged: Corrupt JPEG data: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearIncompleteImageData();
    ASSERT_TRUE(read(c.data, "cut.jpg"));
    EXPECT_EQ(incompleteImageDataReported(), c.damaged);
    EXPECT_EQ(incompleteImageDataReason().rfind(c.reason, 0), 0u) << incompleteImageDataReason();
    EXPECT_EQ(incompleteImageDataReason().empty(), !c.damaged);
    EXPECT_EQ(doc->bildPtr()->Breite, 64);
    if (c.damaged && c.data != extraneous) {
      EXPECT_LT(doc->bildPtr()->Hoehe, 256);
      EXPECT_GT(doc->bildPtr()->Hoehe, 64);
    } else {
      EXPECT_EQ(doc->bildPtr()->Hoehe, 256);
    }
    EXPECT_EQ(SInt64(CGBitmapContextGetHeight(getCurrentImageContext(doc.get()))), doc->bildPtr()->Hoehe);
  }
  resetHostServices();
}

// The data's end where the end marker should be: a picture whose every scan arrived is
// whole and the missing marker is noted; a progressive stream that ends between two
// scans has lost its later ones and is damage, as is an arithmetic scan, whose coded data
// (its trailing zeros left out by the encoder) cannot tell its end from a cut.
TEST_F(JPEGReaderTest, TheEndMarkerAloneMissingIsNotedAndScansLostAreDamage) {
  const Bytes baseline = jpegtest::makeJPEG(scratch.path(), 64, 48, false);
  const Bytes progressive = jpegtest::makeJPEG(scratch.path(), 64, 48, false, 90, 1);
  ASSERT_FALSE(baseline.empty());
  ASSERT_FALSE(progressive.empty());
  HostServices quiet;
  quiet.log = [](const std::string&) {};
  installHostServices(quiet);
  const auto withoutEnd = [](const Bytes& b) { return b.size() < 2 ? b : Bytes(b.begin(), b.end() - 2); };
  // The progressive stream up to its last scan's tables or header: every scan before it whole.
  std::size_t lastScan = 0;
  for (std::size_t at = 2; at + 1 < progressive.size(); ++at)
    if (progressive[at] == 0xFF && (progressive[at + 1] == 0xDA || progressive[at + 1] == 0xC4)) lastScan = at;
  const Bytes betweenScans(progressive.begin(), progressive.begin() + std::ptrdiff_t(lastScan));
  Bytes arithmetic;
  if (test::haveTool("cjpeg") && test::haveTool("convert")) {
    if (test::runCommand("convert -size 64x48 gradient:red-blue " + scratch.file("src.ppm") + " && cjpeg -arithmetic -outfile " +
                         scratch.file("arith.jpg") + " " + scratch.file("src.ppm")))
      arithmetic = withoutEnd(test::readFileBytes(scratch.file("arith.jpg")));
  }
  struct Case {
    const char* name;
    Bytes data;
    bool damaged;
  } cases[] = {
      {"baseline without its end marker", withoutEnd(baseline), false},
      {"progressive without its end marker", withoutEnd(progressive), false},
      {"progressive ending between scans", betweenScans, true},
      {"arithmetic without its end marker", arithmetic, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.data.empty()) continue;  // no cjpeg or ImageMagick here
    clearIncompleteImageData();
    ASSERT_TRUE(read(c.data, "open.jpg"));
    EXPECT_EQ(incompleteImageDataReported(), c.damaged) << incompleteImageDataReason();
    EXPECT_EQ(readerNotices().find("has no end marker") != std::string::npos, !c.damaged) << readerNotices();
  }
  // With its end marker after the scans it has, the short progressive stream is whole.
  Bytes ended = betweenScans;
  ended.insert(ended.end(), {0xFF, 0xD9});
  clearIncompleteImageData();
  ASSERT_TRUE(read(ended, "ended.jpg"));
  EXPECT_FALSE(incompleteImageDataReported());
  EXPECT_EQ(readerNotices(), "");
  resetHostServices();
}

// A run of set bits inside a scan is a code no Huffman table holds. The library's fast
// decoding path takes such a code for a zero without a word: each colour model (YCbCr,
// and Adobe CMYK, whose files run through that path most) is damage, as djpeg says.
TEST_F(JPEGReaderTest, ACodeNoHuffmanTableHoldsIsDamage) {
  HostServices quiet;
  quiet.log = [](const std::string&) {};
  installHostServices(quiet);
  std::vector<std::pair<const char*, Bytes>> files = {{"YCbCr", jpegtest::makeJPEG(scratch.path(), 160, 120, false)}};
  if (test::haveTool("convert") &&
      test::runCommand("convert -size 160x120 plasma:red-blue -seed 5 -colorspace cmyk -quality 85 " +
                       scratch.file("cmyk.jpg")))
    files.emplace_back("CMYK", test::readFileBytes(scratch.file("cmyk.jpg")));
  for (const auto& [model, whole] : files) {
    SCOPED_TRACE(model);
    ASSERT_GT(whole.size(), 1000u);
    clearIncompleteImageData();
    ASSERT_TRUE(read(whole, "sound.jpg"));
    ASSERT_FALSE(incompleteImageDataReported()) << incompleteImageDataReason();
    // Halfway into the scan's data, behind a byte that is no marker's: stuffed 0xFF bytes.
    std::size_t scan = 0;
    for (std::size_t at = 2; at + 3 < whole.size() && !scan; ++at)
      if (whole[at] == 0xFF && whole[at + 1] == 0xDA) scan = at + 2 + std::size_t(whole[at + 2] << 8 | whole[at + 3]);
    ASSERT_GT(scan, 0u);
    std::size_t at = scan + (whole.size() - scan) / 2;
    while (whole[at - 1] == 0xFF) ++at;
    Bytes smashed = whole;
    for (int i = 0; i < 4; ++i) {
      smashed[at + 2 * std::size_t(i)] = 0xFF;
      smashed[at + 2 * std::size_t(i) + 1] = 0x00;
    }
    clearIncompleteImageData();
    read(smashed, "smashed.jpg");
    EXPECT_TRUE(incompleteImageDataReported());
    EXPECT_NE(incompleteImageDataReason().find("Huffman"), std::string::npos) << incompleteImageDataReason();
  }
  resetHostServices();
}

// A launch's file decoded on a thread of its own while the program starts: the open takes
// those rows only for exactly the bytes it decodes in full, and then holds what its own
// decode would have given (pixels, size, sampling, quality, damage); anything else is
// decoded as always.
TEST_F(JPEGReaderTest, AnEarlyDecodeIsTakenOnlyForTheSameBytesInFull) {
  HostServices quiet;
  quiet.log = [](const std::string&) {};
  installHostServices(quiet);
  const Bytes colour = jpegtest::makeJPEG(scratch.path(), 96, 200, false);
  const Bytes grey = jpegtest::makeJPEG(scratch.path(), 70, 45, true);
  const Bytes other = jpegtest::makeJPEG(scratch.path(), 96, 200, false, 60);
  ASSERT_FALSE(colour.empty());
  ASSERT_FALSE(grey.empty());
  ASSERT_NE(colour, other);
  const Bytes cut(colour.begin(), colour.begin() + std::ptrdiff_t(colour.size() / 2));
  Bytes extraneous(colour.begin(), colour.end() - 2);
  extraneous.insert(extraneous.end(), {0, 0, 0, 0, 0xFF, 0xD9});
  const Bytes text = jpegtest::text("not a picture at all");
  struct Case {
    const char* what;
    Bytes early;  // the file decoded early (none: no file there)
    Bytes opened;
    bool reduced;
    bool taken;
  } cases[] = {
      {"the same colour file", colour, colour, false, true},
      {"the same grey file", grey, grey, false, true},
      {"the same file cut short", cut, cut, false, true},
      {"the same file with bytes before its end marker", extraneous, extraneous, false, true},
      {"other bytes at the open", colour, other, false, false},
      {"a preview of the same file", colour, colour, true, false},
      {"a file that is no JPEG", text, colour, false, false},
      {"no file", {}, colour, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto outcome = [&] {
      clearIncompleteImageData();
      EXPECT_TRUE(c.reduced ? read(c.opened, "", true, 24, 24) : read(c.opened));
      int channels = 0;
      Bytes samples = jpegtest::documentSamples(doc.get(), &channels);
      return std::make_tuple(samples, channels, rec()->Breite, rec()->Hoehe, rec()->h_rate, rec()->v_rate,
                             rec()->JPEGSourceQuality, incompleteImageDataReason());
    };
    const auto plain = outcome();
    const std::string path = scratch.file("early.jpg");
    std::remove(path.c_str());
    if (!c.early.empty()) test::writeFileBytes(path, c.early);
    beginEarlyJPEGDecode(path);
    const auto early = outcome();
    EXPECT_EQ(earlyJPEGDecodeWasTaken(), c.taken);
    endEarlyJPEGDecode();
    EXPECT_FALSE(earlyJPEGDecodeWasTaken());
    EXPECT_TRUE(early == plain);
  }
  // A launched file of another kind is looked at, not read: of 8 MiB the process reads
  // a few bytes (the kernel's count of what it read, its threads included).
  const auto bytesRead = [] {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
      if (key == "rchar:") return value;
    return std::uint64_t(0);
  };
  const std::string large = scratch.file("large.png");
  test::writeFileBytes(large, Bytes(std::size_t(8) << 20, 0x89));
  const std::uint64_t before = bytesRead();
  beginEarlyJPEGDecode(large);
  endEarlyJPEGDecode();
  EXPECT_LT(bytesRead() - before, std::uint64_t(1) << 20);
  resetHostServices();
}

// A frame size the data cannot plausibly fill is refused by its size before anything of
// that size is allocated (65,535 squared took minutes and gigabytes before).
TEST_F(JPEGReaderTest, FrameSizesBeyondTheDataAreRefusedBeforeAllocation) {
  using jpegtest::JPEGDamage;
  const Bytes jpeg = jpegtest::makeJPEG(scratch.path(), 40, 24, false);
  ASSERT_FALSE(jpeg.empty());
  std::vector<std::string> lines;
  HostServices capture;
  capture.log = [&](const std::string& line) { lines.push_back(line); };
  installHostServices(capture);
  struct Case {
    int width, height;
    bool grey;
    bool opens;
  } cases[] = {
      {65535, 65535, false, false},
      {20000, 20000, false, false},
      {65000, 1, false, true},  // 256 KiB: any data may fill that
      {4096, 4096, true, true},   // 16 MiB of grey: still within what any data gets
      {8192, 8192, false, false}, // 256 MiB from a few hundred bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    lines.clear();
    const Bytes base = c.grey ? jpegtest::makeJPEG(scratch.path(), 40, 24, true) : jpeg;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(read(jpegtest::damagedJPEG(base, JPEGDamage::frameSize, c.width, c.height), "big.jpg"), c.opens);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    if (c.opens) continue;
    EXPECT_EQ(getCurrentImageContext(doc.get()), nullptr);
    const std::string message = "The file big.jpg can't be opened: its picture of " + std::to_string(c.width) +
                                " x " + std::to_string(c.height) + " pixels is larger than its data or the memory allows.";
    const bool told = std::find(lines.begin(), lines.end(), "Error during batch: " + message) != lines.end() ||
                      context->messageStr == message || context->scriptResultStr == message;
    EXPECT_TRUE(told) << (lines.empty() ? context->messageStr : lines.front());
  }
}

TEST_F(JPEGReaderTest, GarbageBeforeTheStartIsPassedOnlyInJPGFiles) {
  const Bytes jpeg = jpegtest::makeJPEG(scratch.path(), 16, 16, false);
  Bytes data(150, 0x20);
  data.insert(data.end(), jpeg.begin(), jpeg.end());
  EXPECT_TRUE(read(data, "photo.jpg"));
  EXPECT_TRUE(read(data, "photo.JPG"));
  EXPECT_FALSE(read(data, "photo.jpe"));
  EXPECT_FALSE(read(data));  // an embedded stream: no file name
  EXPECT_FALSE(read(jpeg, "photo.skp"));
}

TEST_F(JPEGReaderTest, DepthDescriptionAndStereoFlag) {
  // Progressive quality 92.
  const Bytes progressive = jpegtest::makeJPEG(scratch.path(), 40, 24, false, 92, 1);
  ASSERT_TRUE(read(progressive, "pair.JpS"));
  EXPECT_EQ(pascal(rec()->Verfahren), "JPEG (quality approx. 92%) (progressive)");
  EXPECT_EQ(rec()->JPEGSourceQuality, 92);
  EXPECT_EQ(rec()->JPEGWarProgressive, 1);
  EXPECT_EQ(rec()->_is3D, 1);
  EXPECT_EQ(rec()->BitsProPixel, 32);
  EXPECT_EQ(rec()->LossLessSaveMoeglich, 1);
  EXPECT_EQ(rec()->h_rate, 2);
  EXPECT_EQ(rec()->v_rate, 2);
  ASSERT_TRUE(read(progressive, "pair.jpg"));
  EXPECT_EQ(rec()->_is3D, 0);
  expectDepthContextLayout(32, false);

  // Quantisation tables of no standard quality give no estimate: the plain name.
  Bytes odd = jpegtest::makeJPEG(scratch.path(), 40, 24, true, 75);
  const UInt8 marker[2] = {0xFF, 0xDB};
  const auto dqt = std::search(odd.begin(), odd.end(), std::begin(marker), std::end(marker));
  ASSERT_NE(dqt, odd.end());
  for (int i = 0; i < 64; ++i) dqt[5 + i] = UInt8(1 + (i * 37) % 200);
  ASSERT_TRUE(read(odd));
  EXPECT_EQ(pascal(rec()->Verfahren), "JPEG");
  EXPECT_EQ(rec()->JPEGSourceQuality, 0);
  // Grey: 8 bits and the ramp from white to black.
  EXPECT_EQ(rec()->BitsProPixel, 8);
  EXPECT_EQ(rec()->Palette[0].red, 65535);
  EXPECT_EQ(rec()->Palette[255].blue, 0);
  EXPECT_EQ(rec()->Palette[1].green, 254 * 257);
  expectDepthContextLayout(8, true);
}

/// A little-endian EXIF block whose IFD0 holds XResolution and YResolution.
Bytes resolutionEXIF(UInt32 xn, UInt32 xd, UInt32 yn, UInt32 yd) {
  Bytes b = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 2, 0};
  const auto u16 = [&](unsigned v) { b.insert(b.end(), {UInt8(v), UInt8(v >> 8)}); };
  const auto u32 = [&](UInt32 v) { b.insert(b.end(), {UInt8(v), UInt8(v >> 8), UInt8(v >> 16), UInt8(v >> 24)}); };
  // entries at 10, next-directory link at 34, values at 38
  u16(282), u16(5), u32(1), u32(38);
  u16(283), u16(5), u32(1), u32(46);
  u32(0);
  u32(xn), u32(xd), u32(yn), u32(yd);
  return b;
}

TEST_F(JPEGReaderTest, EXIFResolutionReplacesJFIFWhenAskedAndValid) {
  const Bytes base = jpegtest::makeJPEG(scratch.path(), 16, 8, false);
  // JFIF 150 x 150 dpi.
  const Bytes jfif = jpegtest::segment(0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 1, 0, 150, 0, 150, 0, 0});
  const Bytes file =
      jpegtest::withSegments(base, jpegtest::join({jfif, jpegtest::segment(0xE1, resolutionEXIF(300, 1, 0, 0))}));
  for (bool overwrite : {false, true}) {
    context->userDefaults()->setValueForKey(PropertyValue(overwrite), "EXIFResolutionOverwriteJPEGResolution");
    ASSERT_TRUE(read(file));
    ASSERT_NE(rec()->EXIFDataPtr, nullptr);
    EXPECT_DOUBLE_EQ(rec()->Xdpi, overwrite ? 300.0 : 150.0);
    EXPECT_DOUBLE_EQ(rec()->Ydpi, 150.0);  // 0/0 leaves the JFIF value
  }
}

}  // namespace
}  // namespace od
