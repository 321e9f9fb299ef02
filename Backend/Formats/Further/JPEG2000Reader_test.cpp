#include "Backend/Formats/Further/JPEG2000Reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Backend/Formats/JPEG/JPEG2000Codec.h"
#include "Backend/Formats/Further/JPEG2000Saving.h"
#include "Backend/Formats/JPEGFiles/JPEG2000Writing.h"
#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/CommentText.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Formats/Raster/PNGTestSupport.h"
#include "Backend/Formats/SaveRoutine/SaveRoadTestSupport.h"
#include "Backend/Formats/SaveRoutine/SaveRoutine.h"
#include "Backend/Formats/TIFFFiles/TIFFWriter.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/RowBands.h"
#include "Platform/CarbonCore/Files.h"
#include "tests/CoreContextSupport.h"
#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

using J2KReaderBytes = std::vector<UInt8>;

// Three flat pictures of different colours as codestreams, and a JPX file holding all
// three (the first inside a JP2 file, the others in further codestream boxes).
constexpr const char* kJPXScript = R"PY(
import os, random, subprocess, sys
out = sys.argv[1]
def f(n): return os.path.join(out, n)
random.seed(9)
colours = [(200, 30, 30), (30, 200, 30), (30, 30, 200)]
for i, c in enumerate(colours):
    px = bytes(v if random.random() < 0.9 else random.randrange(256) for _ in range(48 * 40) for v in c)
    open(f("c%d.ppm" % i), "wb").write(b"P6\n48 40\n255\n" + px)
    subprocess.run(["opj_compress", "-i", f("c%d.ppm" % i), "-o", f("c%d.j2k" % i)], check=True,
                   stdout=subprocess.DEVNULL)
subprocess.run(["opj_compress", "-i", f("c0.ppm"), "-o", f("c0.jp2")], check=True, stdout=subprocess.DEVNULL)
jpx = open(f("c0.jp2"), "rb").read()
for i in (1, 2):
    cs = open(f("c%d.j2k" % i), "rb").read()
    jpx += (len(cs) + 8).to_bytes(4, "big") + b"jp2c" + cs
open(f("three.jpx"), "wb").write(jpx)
# A long first codestream (noise) before a short one (one flat colour).
noise = bytes(random.randrange(256) for _ in range(48 * 40 * 3))
open(f("noise.ppm"), "wb").write(b"P6\n48 40\n255\n" + noise)
open(f("flat.ppm"), "wb").write(b"P6\n48 40\n255\n" + bytes((30, 200, 30)) * (48 * 40))
for n in ("noise", "flat"):
    subprocess.run(["opj_compress", "-i", f(n + ".ppm"), "-o", f(n + (".jp2" if n == "noise" else ".j2k"))],
                   check=True, stdout=subprocess.DEVNULL)
cs = open(f("flat.j2k"), "rb").read()
open(f("uneven.jpx"), "wb").write(open(f("noise.jp2"), "rb").read() + (len(cs) + 8).to_bytes(4, "big") + b"jp2c" + cs)
)PY";

struct J2KRead {
  std::shared_ptr<ODBPrivateContextManager> context = test::makeCoreContext();
  std::shared_ptr<ODDocumentData> document = ODDocumentData::create(context.get());
  T_BildRecS* rec() { return document->bildPtr(); }
  bool read(J2KReaderBytes bytes, const std::string& name, SubImageState* state = nullptr,
            const FSRef* file = nullptr) {
    return readJPEG2000Image(context.get(), document.get(), bytes.data(), SInt64(bytes.size()), name, 1, nullptr,
                             state, file);
  }
};

/// Which of red, green and blue the document's picture mostly is (0, 1, 2).
int dominantColour(ODDocumentData* document) {
  const test::Bytes rgba = test::documentRGBA(document);
  long sums[3] = {0, 0, 0};
  for (std::size_t i = 0; i < rgba.size(); i += 4)
    for (std::size_t c = 0; c < 3; ++c) sums[c] += rgba[i + c];
  return int(std::max_element(sums, sums + 3) - sums);
}

// A JPX file with three codestreams opens as three pages; the page asked for is the
// codestream decoded. A JP2 file is one page; the names decide, not the bytes.
TEST(JPEG2000Reader, CodestreamsOfAJPXFileArePages) {
  OD_REQUIRE_INSTALLED(test::haveTool("opj_compress"), "libopenjp2-tools");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(), kJPXScript, folder.path()))
      << test::captureCommand("cat " + folder.file("python.log"));
  const J2KReaderBytes jpx = test::readFileBytes(folder.file("three.jpx"));
  ASSERT_EQ(findJPXCodestreamStarts(jpx.data(), SInt64(jpx.size())).size(), 3u);
  // A batch (report mode 1) reads the pages in turn with one state.
  SubImageState state{0, 0, 0};
  FSRef file{};
  ASSERT_EQ(FSRefFromPOSIXPath(folder.file("three.jpx"), &file), noErr);
  for (SInt32 page : {0, 1, 2}) {
    SCOPED_TRACE(page);
    J2KRead r;
    ASSERT_TRUE(r.read(jpx, "three.JPX", &state, &file));
    EXPECT_EQ(r.document->fileURL(), folder.file("three.jpx"));
    EXPECT_EQ(r.rec()->Seiten, 3);
    EXPECT_EQ(r.rec()->AktSeite, page);
    EXPECT_EQ(r.rec()->Format, FOUR_CHAR_CODE("jp2 "));
    EXPECT_EQ(dominantColour(r.document.get()), page);
  }
  // A later codestream shorter than the first is decoded as the codestream it is.
  const J2KReaderBytes uneven = test::readFileBytes(folder.file("uneven.jpx"));
  SubImageState second{0, 0, 0};
  for (SInt32 page : {0, 1}) {
    J2KRead r;
    ASSERT_TRUE(r.read(uneven, "uneven.jpx", &second, &file)) << page;
    EXPECT_EQ(r.rec()->AktSeite, page);
    if (page == 1) {
      EXPECT_EQ(test::documentRGBA(r.document.get())[1], 200);
    }
  }
  J2KRead single;
  ASSERT_TRUE(single.read(test::readFileBytes(folder.file("c0.jp2")), "c0.jp2", nullptr, &file));
  EXPECT_EQ(single.rec()->Seiten, 0);
  EXPECT_TRUE(single.document->fileURL().empty());
  EXPECT_EQ(dominantColour(single.document.get()), 0);
  J2KRead named;
  EXPECT_FALSE(named.read(test::readFileBytes(folder.file("c0.jp2")), "c0.png"));

  // Starts closer than 200 bytes count as one.
  J2KReaderBytes close(600, 0);
  for (std::size_t at : {10u, 150u, 400u}) std::memcpy(&close[at], "\xFF\x4F\xFF\x51", 4);
  EXPECT_EQ(findJPXCodestreamStarts(close.data(), SInt64(close.size())), (std::vector<SInt64>{10, 400}));
}

// A 16-bit grey picture (opj_compress of a PGM using 10,000 to 20,000 of its range)
// keeps its samples, as opj_decompress gives them: a lossless file is not levelled.
TEST(JPEG2000Reader, SixteenBitGreyKeepsItsSamples) {
  OD_REQUIRE_INSTALLED(test::haveTool("opj_compress"), "libopenjp2-tools");
  test::ScratchFolder folder;
  std::string pgm = "P5\n64 32\n65535\n";
  std::vector<int> values;
  for (int i = 0; i < 64 * 32; ++i) {
    const int v = 10000 + (i % 64) * 10000 / 63 + i / 64 * 7;
    values.push_back(v);
    pgm += char(v >> 8);
    pgm += char(v & 255);
  }
  ASSERT_TRUE(test::writeFileBytes(folder.file("grey.pgm"), J2KReaderBytes(pgm.begin(), pgm.end())));
  ASSERT_TRUE(test::runCommand("opj_compress -i " + folder.file("grey.pgm") + " -o " + folder.file("grey.jp2")));
  J2KRead r;
  ASSERT_TRUE(r.read(test::readFileBytes(folder.file("grey.jp2")), "grey.jp2"));
  ASSERT_EQ(r.rec()->BitsProPixel, 16);
  CGContextRef grey = getCurrentImageContext(r.document.get());
  ASSERT_NE(grey, nullptr);
  ASSERT_EQ(CGBitmapContextGetBitsPerPixel(grey), 16u);
  const auto* p = static_cast<const UInt8*>(CGBitmapContextGetData(grey));
  std::size_t differing = 0;
  for (std::size_t y = 0; y < 32; ++y)
    for (std::size_t x = 0; x < 64; ++x) {
      const UInt8* q = p + y * CGBitmapContextGetBytesPerRow(grey) + 2 * x;
      if ((q[0] | (q[1] << 8)) != values[y * 64 + x]) ++differing;
    }
  EXPECT_EQ(differing, 0u);
}

// Files of 128 bytes or less are not taken; from 129 bytes the decoder judges (and a
// file it cannot decode is reported).
TEST(JPEG2000Reader, FilesOf128BytesOrLessAreNotTaken) {
  for (std::size_t size : {128u, 129u}) {
    SCOPED_TRACE(size);
    J2KRead r;
    J2KReaderBytes bytes(size, 0x20);
    std::memcpy(bytes.data(), "\xFF\x4F\xFF\x51", 4);
    EXPECT_FALSE(r.read(bytes, "tiny.j2k"));
    EXPECT_EQ(r.context->messageStr.empty(), size == 128) << r.context->messageStr;
  }
}

// The program opens a JP2 file as a user converts it: the pixels of the PPM it was
// made from.
TEST(JPEG2000Reader, TheProgramConvertsFromJP2) {
  OD_REQUIRE_INSTALLED(test::haveTool("opj_compress") && test::havePillow(), "libopenjp2-tools, python3-pil");
  const std::string program = test::ordalithProgram();
  OD_REQUIRE_INSTALLED(!program.empty(), "the ordalith program of this build (target ordalith)");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(), kJPXScript, folder.path()))
      << test::captureCommand("cat " + folder.file("python.log"));
  const std::string log = folder.file("ordalith.log");
  ASSERT_TRUE(test::runCommand("opj_compress -i " + folder.file("c1.ppm") + " -o " + folder.file("c1.jp2")));
  ASSERT_TRUE(test::runCommand(program + " -convert " + folder.file("c1.jp2") + " -to " + folder.file("out.png") +
                                   " -format PNG",
                               log))
      << test::captureCommand("cat " + log);
  const std::string same = test::captureCommand(
      "/usr/bin/python3 -c \"import sys; from PIL import Image; "
      "print(Image.open(sys.argv[1]).convert('RGB').tobytes() == Image.open(sys.argv[2]).tobytes())\" " +
      folder.file("out.png") + " " + folder.file("c1.ppm"));
  EXPECT_EQ(same, "True\n");
}

// What OpenJPEG's tools make and give back: a 12-bit grey ramp (0 to 4,095, a marked
// corner) opens as its 16-bit values (v × 65535 / 4095, the levelling leaving a full
// range as it is); an RGB picture whose every component is subsampled (-s 2,2) opens at
// its components' size, as opj_decompress decodes it, not at the larger reference grid.
constexpr const char* kOpenJPEGRoundsScript = R"PY(
import os, subprocess, sys
import numpy as np
from PIL import Image
out = sys.argv[1]
def f(n): return os.path.join(out, n)
def run(*a): subprocess.run(list(a), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
h, w = 61, 97
g = (np.arange(w)[None, :] * 4095 // (w - 1) * np.ones((h, 1))).astype(np.uint16)
g[:8, :8] = 4000
g[-1, -1] = 0x123
open(f("g12.pgm"), "wb").write(b"P5\n%d %d\n4095\n" % (w, h) + g.astype(">u2").tobytes())
np.save(f("g12.npy"), g)
run("opj_compress", "-i", f("g12.pgm"), "-o", f("g12.jp2"))
c = np.zeros((h, w, 3), np.uint8)
c[..., 0] = np.arange(w)[None, :] * 2
c[..., 1] = np.arange(h)[:, None] * 4
c[..., 2] = 90
c[:10, :10] = (250, 20, 20)
Image.fromarray(c).save(f("rgb.ppm"))
run("opj_compress", "-i", f("rgb.ppm"), "-o", f("sub.jp2"), "-s", "2,2")
run("opj_decompress", "-i", f("sub.jp2"), "-o", f("sub_ref.ppm"))
)PY";

TEST(JPEG2000Reader, TheProgramOpensWhatOpenJPEGMakesAsItsDecoderDoes) {
  OD_REQUIRE_INSTALLED(test::haveTool("opj_compress") && test::haveTool("opj_decompress") &&
                           test::havePythonModule("numpy") && test::havePillow(),
                       "libopenjp2-tools, python3-numpy, python3-pil");
  const std::string program = test::ordalithProgram();
  OD_REQUIRE_INSTALLED(!program.empty(), "the ordalith program of this build (target ordalith)");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(), kOpenJPEGRoundsScript, folder.path()))
      << test::captureCommand("cat " + folder.file("python.log"));
  const std::string log = folder.file("ordalith.log");
  for (const char* name : {"g12", "sub"}) {
    ASSERT_TRUE(test::runCommand(program + " -convert " + folder.file(std::string(name) + ".jp2") + " -to " +
                                     folder.file(std::string(name) + ".png") + " -format PNG",
                                 log))
        << test::captureCommand("cat " + log);
  }
  const std::string g12 = test::captureCommand(
      "/usr/bin/python3 -c \"import sys, numpy as np; from PIL import Image; "
      "a = np.array(Image.open(sys.argv[1])).astype(np.int64); v = np.load(sys.argv[2]).astype(np.int64); "
      "print(a.shape, int(np.abs(a - (v * 65535 + 2047) // 4095).max()))\" " +
      folder.file("g12.png") + " " + folder.file("g12.npy"));
  EXPECT_EQ(g12, "(61, 97) 0\n");
  const std::string sub = test::captureCommand(
      "/usr/bin/python3 -c \"import sys, numpy as np; from PIL import Image; "
      "a = np.array(Image.open(sys.argv[1]).convert('RGB')).astype(int); b = np.array(Image.open(sys.argv[2])).astype(int); "
      "print(a.shape, int(np.abs(a - b).max()) if a.shape == b.shape else -1)\" " +
      folder.file("sub.png") + " " + folder.file("sub_ref.ppm"));
  EXPECT_EQ(sub, "(61, 97, 3) 0\n");
}

// A JPX file's codestreams become numbered JP2 files that OpenJPEG's tool decodes; a
// grey picture is written as one grey component.
// Noise pictures OpenJPEG's tool codes: RGB reversibly and at 20:1 in tiles, RGB with
// alpha, RGB whose every component is subsampled (a plain picture at their size), and
// grey.
constexpr const char* kUnchangedScript = R"PY(
import os, subprocess, sys
import numpy as np
from PIL import Image
out = sys.argv[1]
def f(n): return os.path.join(out, n)
def run(*a): subprocess.run(list(a), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
rng = np.random.default_rng(12)
h, w = 733, 1031
rgb = rng.integers(0, 256, (h, w, 3), dtype=np.uint8)
Image.fromarray(rgb).save(f("rgb.ppm"))
Image.fromarray(np.dstack([rgb, rng.integers(0, 256, (h, w, 1), dtype=np.uint8)])).save(f("rgba.tif"))
Image.fromarray(rgb[..., 1]).save(f("grey.pgm"))
run("opj_compress", "-i", f("rgb.ppm"), "-o", f("rgb.jp2"))
run("opj_compress", "-i", f("rgb.ppm"), "-o", f("lossy.jp2"), "-r", "20", "-t", "128,128")
run("opj_compress", "-i", f("rgba.tif"), "-o", f("rgba.jp2"))
run("opj_compress", "-i", f("rgb.ppm"), "-o", f("sub.jp2"), "-s", "2,2")
run("opj_compress", "-i", f("grey.pgm"), "-o", f("grey.jp2"))
)PY";

// A picture that goes to the writer unchanged keeps plain 8-bit RGB as 24-bit rows: the
// TIFF files written from it are the bytes of the 32-bit layer, uncompressed and LZW, on
// one band and on many, decoded by Grok and by OpenJPEG, and its layer (made when it is
// asked for) has the same pixels. Other pictures read as before. The reversible RGB
// picture is its source's pixels either way (the decoder's pages are given back band by
// band as they are stored; none may go before its rows are).
TEST(JPEG2000Reader, PicturesPassingUnchangedWriteTheBytesOfTheWidenedLayer) {
  OD_REQUIRE_INSTALLED(test::haveTool("opj_compress") && test::havePythonModule("numpy") && test::havePillow(),
                       "libopenjp2-tools, python3-numpy, python3-pil");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(), kUnchangedScript, folder.path()))
      << test::captureCommand("cat " + folder.file("python.log"));
  struct Case {
    const char* name;
    bool kept;
  };
  const Case cases[] = {{"rgb", true}, {"lossy", true}, {"rgba", false}, {"sub", true}, {"grey", false}};
  constexpr SInt64 kWidth = 1031, kHeight = 733;
  const J2KReaderBytes ppm = test::readFileBytes(folder.file("rgb.ppm"));
  std::size_t pixelsAt = 0;
  for (int lines = 0; pixelsAt < ppm.size() && lines < 3; ++pixelsAt) lines += ppm[pixelsAt] == '\n';
  ASSERT_EQ(ppm.size() - pixelsAt, std::size_t(kWidth * kHeight * 3));
  test::TestFolder out;
  const FSRef outRef = out.ref();
  for (const Case& c : cases) {
    const J2KReaderBytes file = test::readFileBytes(folder.file(std::string(c.name) + ".jp2"));
    for (const bool openJPEGAlone : {false, true}) {
      for (const unsigned bands : {1u, 7u}) {
        SCOPED_TRACE(std::string(c.name) + (openJPEGAlone ? " by OpenJPEG" : " by Grok") +
                     (bands == 1 ? " on one band" : " on many"));
        jpeg2000DecodeByOpenJPEGAlone = openJPEGAlone;
        rowBandThreadLimit = bands;
        J2KRead widened, kept;
        kept.context->picturePassesUnchanged = true;
        ASSERT_TRUE(widened.read(file, "in.jp2"));
        ASSERT_TRUE(kept.read(file, "in.jp2"));
        EXPECT_EQ(kept.rec()->BitsProPixel, widened.rec()->BitsProPixel);
        CGContextRef keptImage = getCurrentImageContext(kept.document.get());
        ASSERT_NE(keptImage, nullptr);
        EXPECT_EQ(deferredRGBRowsOfContext(keptImage) != nullptr, c.kept);
        for (const int compression : {1, 4}) {
          SCOPED_TRACE("compression " + std::to_string(compression));
          std::vector<J2KReaderBytes> written;
          for (J2KRead* r : {&widened, &kept}) {
            ODDictionaryUserDefaults options;
            registerDefaultTIFFSaveOptions(&options);
            options.setInteger(compression, "ODSaveTIFFCompression");
            const std::string name = "out.tif";
            ASSERT_TRUE(writeTIFFImage(r->context.get(), r->document.get(),
                                       getCurrentImageContext(r->document.get()), kWidth, kHeight, name, 72, 72,
                                       &outRef, &options, 1, nullptr, nullptr, &name));
            written.push_back(test::readFileBytes(out.at(name)));
          }
          EXPECT_TRUE(written[0] == written[1]);
        }
        const test::Bytes keptRGBA = test::documentRGBA(kept.document.get());
        EXPECT_TRUE(keptRGBA == test::documentRGBA(widened.document.get()));
        EXPECT_EQ(deferredRGBRowsOfContext(keptImage), nullptr);
        if (std::string(c.name) == "rgb") {
          ASSERT_EQ(keptRGBA.size(), std::size_t(kWidth * kHeight * 4));
          std::size_t differing = 0;
          for (std::size_t i = 0; i < std::size_t(kWidth * kHeight); ++i)
            differing += !std::equal(&keptRGBA[4 * i], &keptRGBA[4 * i] + 3, &ppm[pixelsAt + 3 * i]);
          EXPECT_EQ(differing, 0u);
        }
      }
    }
  }
  jpeg2000DecodeByOpenJPEGAlone = false;
  rowBandThreadLimit = 0;
}

TEST(JPEG2000Saving, SplitCodestreamsAndGreyPictures) {
  OD_REQUIRE_INSTALLED(test::haveTool("opj_compress") && test::haveTool("opj_dump"), "libopenjp2-tools");
  test::ScratchFolder folder, out;
  ASSERT_TRUE(test::runPython(folder.path(), kJPXScript, folder.path()))
      << test::captureCommand("cat " + folder.file("python.log"));
  auto context = test::makeCoreContext();
  FSRef source{}, destination{};
  ASSERT_EQ(FSRefFromPOSIXPath(folder.file("three.jpx"), &source), noErr);
  ASSERT_EQ(FSRefFromPOSIXPath(out.path(), &destination), noErr);
  EXPECT_EQ(splitJPEG2000Codestreams(context.get(), &source, &destination, "three.jpx"), noErr);
  for (int i = 1; i <= 3; ++i) {
    const std::string name = out.file("three_   " + std::to_string(i) + ".JP2");
    SCOPED_TRACE(name);
    J2KRead r;
    ASSERT_TRUE(r.read(test::readFileBytes(name), "part.jp2"));
    EXPECT_EQ(dominantColour(r.document.get()), i - 1);
  }

  auto document = ODDocumentData::create(context.get());
  CGContextRef grey = ODQCreateGrayBitmapContextWithInfo(16, 8, 8, kCGImageAlphaNone);
  document->bildPtr()->BitsProPixel = 8;
  ODDictionaryUserDefaults options;
  FSRef written{};
  ASSERT_TRUE(writeJPEG2000Image(context.get(), document.get(), grey, 16, 8, "grey.jp2", &destination, true, 1,
                                 &written, &options));
  CGContextRelease(grey);
  const std::string dump = test::captureCommand("opj_dump -i '" + out.file("grey.jp2") + "'");
  EXPECT_NE(dump.find("numcomps=1"), std::string::npos) << dump;
}

using JPEG2000SaveRoadTest = testsupport::SaveRoadFixture;

// Opened and saved through the save road, lossless: every pixel comes back; the file
// is valid JP2 for jpylyzer.
TEST_F(JPEG2000SaveRoadTest, SavedLosslessReopensToTheSamePixels) {
  OD_REQUIRE_INSTALLED(test::haveTool("opj_compress") && test::haveTool("jpylyzer"),
                       "libopenjp2-tools, python3-jpylyzer");
  test::ScratchFolder scratch;
  ASSERT_TRUE(test::runPython(scratch.path(), kJPXScript, scratch.path()))
      << test::captureCommand("cat " + scratch.file("python.log"));
  const J2KReaderBytes file = test::readFileBytes(scratch.file("c0.jp2"));
  folder.write("in.jp2", std::string(file.begin(), file.end()));
  testsupport::Doc original = open("in.jp2");
  ASSERT_TRUE(original.data);
  const test::Bytes before = test::documentRGBA(original.get());

  defaults->setInteger(0, "ODSaveOptionJPEG2000SaveKind");
  params->lastSaveFileTypeIndex = 69;
  ASSERT_TRUE(saveImageDocument(context, original.get(), "out.jp2", nullptr, nullptr, nullptr, folder.ref(), true,
                                false, false, false, 1, true, context->savePrefsPtr(), defaults.get()));
  EXPECT_NE(test::captureCommand("jpylyzer '" + folder.at("out.jp2") + "'").find("<isValid format=\"jp2\">True"),
            std::string::npos);
  testsupport::Doc reopened = open("out.jp2");
  ASSERT_TRUE(reopened.data);
  EXPECT_EQ(test::documentRGBA(reopened.get()), before);
}

// The save options become the codec's settings; an encoding that fails leaves the file
// that had the name as it was and is reported.
TEST(JPEG2000Writing, OptionsAndAFailedEncodingKeepsTheOldFile) {
  ODDictionaryUserDefaults options;
  struct Case {
    std::int64_t kind;
    bool lossy;
    SInt32 quality;
    SInt64 target;
  };
  options.setInteger(55, "ODSaveOptionJPEG2000Quality");
  options.setInteger(500, "ODSaveOptionJPEG2000MaxFileSize");
  for (const Case& c : {Case{0, false, 100, 0}, Case{1, true, 55, 0}, Case{2, true, 0, 512000}}) {
    SCOPED_TRACE(c.kind);
    options.setInteger(c.kind, "ODSaveOptionJPEG2000SaveKind");
    JPEG2000EncodeSettings s;
    jpeg2000CompressionFromOptions(&options, &s);
    EXPECT_EQ(s.lossy, c.lossy);
    EXPECT_EQ(s.quality, c.quality);
    EXPECT_EQ(s.targetSize, c.target);
  }

  test::ScratchFolder folder;
  FSRef ref{};
  FSPathMakeRef(reinterpret_cast<const UInt8*>(folder.path().c_str()), &ref, nullptr);
  auto context = test::makeCoreContext();
  auto document = ODDocumentData::create(context.get());
  const J2KReaderBytes old = {'o', 'l', 'd'};
  ASSERT_TRUE(test::writeFileBytes(folder.file("keep.jp2"), old));
  CGContextRef image = ODQCreateXRGBBitmapContext(4, 4);
  FSRef written{};
  EXPECT_FALSE(writeJPEG2000File(context.get(), document.get(), image, 0, 4, "keep.jp2", &ref,
                                 FOUR_CHAR_CODE("jp2 "), &options, 1, nullptr, &written));
  CGContextRelease(image);
  EXPECT_EQ(test::readFileBytes(folder.file("keep.jp2")), old);
  EXPECT_FALSE(context->messageStr.empty());
}

// A JPEG 2000 file keeps the EXIF in its own box (the TIFF structure, as exiftool reads
// it and the reader takes it back), the Photoshop resources beside the IPTC in theirs,
// and the comment as the XMP description where that is free, else as the EXIF user
// comment.
TEST(JPEG2000Writing, TheEXIFAndTheCommentGoAlong) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "exiftool");
  const std::string described =
      "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
      "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'>"
      "<dc:description><rdf:Alt><rdf:li xml:lang='x-default'>XD</rdf:li></rdf:Alt></dc:description>"
      "</rdf:Description></rdf:RDF></x:xmpmeta>";
  struct Case {
    const char* name;
    std::string packet;
    const char* read;  // Artist, Make, Description, UserComment, Headline, URL, CopyrightFlag, Warning
  };
  const Case cases[] = {
      {"free.jp2", "", "Artist Name\nCamera Maker\nNote \xC3\xBC\nHL\nhttp://p.ex\nTrue\n"},
      {"described.jp2", described, "Artist Name\nCamera Maker\nXD\nNote \xC3\xBC\nHL\nhttp://p.ex\nTrue\n"},
  };
  test::ScratchFolder folder;
  FSRef ref{};
  FSPathMakeRef(reinterpret_cast<const UInt8*>(folder.path().c_str()), &ref, nullptr);
  ODDictionaryUserDefaults options;
  options.setBool(true, "ODSaveOptionJPEG2000EmbedXMP");
  options.setBool(true, "ODSaveOptionJPEG2000EmbedIPTC");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto context = test::makeCoreContext();
    auto document = ODDocumentData::create(context.get());
    T_BildRecS* rec = document->bildPtr();
    createEXIFStructIfNeeded(&rec->EXIFDataPtr);
    appendEXIFString(rec->EXIFDataPtr, kEXIFSectionMain, 0x013B, "Artist Name");
    appendEXIFString(rec->EXIFDataPtr, kEXIFSectionMain, 0x010F, "Camera Maker");
    appendStringToComment("Note \xC3\xBC", false, &rec->KommentarPtr, false);
    createIPTCRecordIfNeeded(&rec->IPTCPtr);
    setIPTCValueFromString(&rec->IPTCPtr->headline, "HL");
    setIPTCValueFromString(&rec->IPTCPtr->url, "http://p.ex");
    rec->IPTCPtr->resourceIDs[0] = 1034;  // copyright flag, carried from the file read
    rec->IPTCPtr->resourceLengths[0] = 1;
    rec->IPTCPtr->resourceData[0] = allocateSizedBlock(1);
    *static_cast<UInt8*>(rec->IPTCPtr->resourceData[0]) = 1;
    rec->IPTCPtr->resourceCount = 1;
    if (!c.packet.empty()) {
      rec->XMPHdl = NewHandle(Size(c.packet.size()));
      std::memcpy(*rec->XMPHdl, c.packet.data(), c.packet.size());
    }
    CGContextRef image = ODQCreateXRGBBitmapContext(8, 6);
    FSRef written{};
    ASSERT_TRUE(writeJPEG2000File(context.get(), document.get(), image, 8, 6, c.name, &ref, FOUR_CHAR_CODE("jp2 "),
                                  &options, 1, nullptr, &written));
    CGContextRelease(image);
    EXPECT_EQ(test::captureCommand("exiftool -s3 -EXIF:Artist -EXIF:Make -XMP:Description -EXIF:UserComment "
                                   "-IPTC:Headline -Photoshop:URL -Photoshop:CopyrightFlag -Warning " +
                                   folder.file(c.name)),
              c.read);
    J2KRead back;
    ASSERT_TRUE(back.read(test::readFileBytes(folder.file(c.name)), c.name));
    UInt64 length = 0;
    UInt8* data = nullptr;
    UInt16 type = 0;
    findEXIFEntryData(back.document->bildPtr()->EXIFDataPtr, kEXIFSectionMain, 0x010F, &length, &data, &type);
    ASSERT_NE(data, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(data), "Camera Maker");
    // The copyright flag is carried back into the record, for a rewrite to keep.
    const T_IPTCRecS* carried = back.rec()->IPTCPtr;
    ASSERT_NE(carried, nullptr);
    ASSERT_EQ(carried->resourceCount, 1);
    EXPECT_EQ(carried->resourceIDs[0], 1034);
    ASSERT_EQ(carried->resourceLengths[0], 1);
    EXPECT_EQ(*static_cast<const UInt8*>(carried->resourceData[0]), 1);
  }
}

}  // namespace
}  // namespace od
