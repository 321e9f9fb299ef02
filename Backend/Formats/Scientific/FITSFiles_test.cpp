#include "Backend/Formats/Scientific/FITSFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Backend/Formats/Codec/CodecTestSupport.h"
#include "Backend/Formats/SaveRoutine/SaveRoadTestSupport.h"
#include "Backend/Formats/SaveRoutine/SaveRoutine.h"
#include "Backend/Shared/Film/FilmFrames.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "tests/CoreContextSupport.h"
#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using Bytes = std::vector<UInt8>;

// astropy writes every sample kind (unsigned 16-bit through BZERO 32768, floats with
// zeros and not-a-number, a cube of three planes); numpy stretches astropy's data as the
// reader does with every sample counted: between the extremes (.minmax) and from the
// mean less one deviation to the mean plus three (.stat), bottom row first in memory
// order of the picture, 16-bit little-endian.
constexpr const char* kFITSScript = R"PY(
import os, sys
import numpy as np
from astropy.io import fits
out = sys.argv[1]
rng = np.random.default_rng(7)
def stretch(plane, lo, hi):
    scale = 65535.0 / (hi - lo)
    v = np.floor(plane.astype(np.float64) * scale - lo * scale + 0.5)
    v[np.isnan(v)] = 0
    return np.clip(v, 0, 65535).astype('<u2')
def write(name, data, uint=False):
    path = os.path.join(out, name)
    fits.PrimaryHDU(data, uint=uint).writeto(path, overwrite=True)
    data = fits.getdata(path).astype(np.float64)
    first = data if data.ndim == 2 else data[0]
    valid = first[np.isfinite(first) & (first != 0)] if name.startswith('float') else first.ravel()
    ranges = {'minmax': (valid.min(), valid.max()),
              'stat': (valid.mean() - valid.std(), valid.mean() + 3 * valid.std())}
    for kind, (lo, hi) in ranges.items():
        ref = stretch(data, lo, hi)[..., ::-1, :]
        open(path + '.' + kind, 'wb').write(np.ascontiguousarray(ref).tobytes())
write('bytes.fits', rng.integers(0, 256, (7, 11)).astype(np.uint8))
write('int16.fits', rng.integers(-3000, 3000, (7, 11)).astype(np.int16))
write('uint16.fits', rng.integers(0, 65536, (7, 11)).astype(np.uint16), uint=True)
write('int32.fits', rng.integers(-2**30, 2**30, (7, 11)).astype(np.int32))
write('int64.fits', rng.integers(-2**40, 2**40, (7, 11)).astype(np.int64))
f = (rng.random((7, 11)) * 50 - 10).astype(np.float32)
f[0, 0] = np.nan; f[3, 4] = 0; f[6, 10] = np.nan
write('float32.fits', f)
write('float64.fits', rng.random((7, 11)) * 1e6)
write('cube.fits', rng.integers(0, 1000, (3, 7, 11)).astype(np.int16))
)PY";

struct FITSRead {
  test::CodecHarness h;
  explicit FITSRead(bool statistic = false, SInt64 step = 1) {
    T_ParameterRec* p = h.context->paramPtr();
    p->fITSStatistic = statistic;
    p->fITSPoints = step;
    p->fITSMin = X2Fix(1.0);
    p->fITSMax = X2Fix(3.0);
  }
  bool read(const Bytes& bytes, const std::string& name, bool probing = true) {
    return readFITSImage(h.args(bytes, name), probing);
  }
  // The 16-bit grey samples of the image (k 0) or a frame, rows from the top.
  Bytes samples(SInt64 k = -1) {
    CGContextRef c = k < 0 ? getCurrentImageContext(h.document.get()) : getFilmFrameContext(h.document.get(), k);
    Bytes out;
    if (!c || CGBitmapContextGetBitsPerPixel(c) != 16) return out;
    const auto* base = static_cast<const UInt8*>(CGBitmapContextGetData(c));
    for (std::size_t y = 0; y < CGBitmapContextGetHeight(c); ++y)
      out.insert(out.end(), base + y * CGBitmapContextGetBytesPerRow(c),
                 base + y * CGBitmapContextGetBytesPerRow(c) + 2 * CGBitmapContextGetWidth(c));
    return out;
  }
};

// Largest difference of two runs of 16-bit little-endian samples; -1 when the sizes differ.
int largestDifference(const Bytes& a, const Bytes& b) {
  if (a.size() != b.size()) return -1;
  int most = 0;
  for (std::size_t i = 0; i + 1 < a.size(); i += 2)
    most = std::max(most, std::abs((a[i] | a[i + 1] << 8) - (b[i] | b[i + 1] << 8)));
  return most;
}

TEST(FITSFilesTest, EverySampleKindEqualsNumpysStretchOfAstropysData) {
  OD_REQUIRE_INSTALLED(test::havePythonModule("astropy") && test::havePythonModule("numpy"),
                       "python3-astropy and python3-numpy");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(), kFITSScript, folder.path()))
      << test::captureCommand("cat " + folder.file("python.log"));
  for (const char* name : {"bytes.fits", "int16.fits", "uint16.fits", "int32.fits", "int64.fits", "float32.fits",
                           "float64.fits", "cube.fits"}) {
    for (const bool statistic : {false, true}) {
      SCOPED_TRACE(std::string(name) + (statistic ? " statistic" : " extremes"));
      FITSRead r(statistic);
      ASSERT_TRUE(r.read(test::readFileBytes(folder.file(name)), name));
      EXPECT_EQ(r.h.verfahren(), "FITS");
      EXPECT_EQ(r.h.rec()->Format, FOUR_CHAR_CODE("FITS"));
      EXPECT_EQ(r.h.rec()->BitsProPixel, 16);
      const Bytes ref = test::readFileBytes(folder.file(std::string(name) + (statistic ? ".stat" : ".minmax")));
      const std::size_t plane = 7 * 11 * 2;
      const std::size_t planes = ref.size() / plane;
      // Between the extremes exactly; about the mean within the rounding of the deviation.
      const int first = largestDifference(r.samples(), Bytes(ref.begin(), ref.begin() + plane));
      EXPECT_TRUE(first == 0 || (statistic && first == 1)) << first;
      if (planes > 1) {
        ASSERT_EQ(getDocFilmFrameCount(r.h.document.get()), SInt32(planes));
        EXPECT_EQ(r.h.rec()->FilmTyp, FOUR_CHAR_CODE("FITS"));
        EXPECT_EQ(r.samples(0), r.samples());
        for (std::size_t k = 1; k < planes; ++k)
          EXPECT_EQ(largestDifference(r.samples(SInt64(k)), Bytes(ref.begin() + std::ptrdiff_t(k * plane),
                                                                  ref.begin() + std::ptrdiff_t((k + 1) * plane))),
                    0)
              << k;
      }
    }
  }
}

// A small file of our own: one header block of the given cards, then the data.
Bytes fitsFile(const std::vector<std::pair<std::string, std::string>>& cards, const Bytes& data,
               bool withEnd = true) {
  std::string header;
  for (const auto& [keyword, value] : cards) writeFITSCard(&header, keyword, value);
  if (withEnd) writeFITSCard(&header, "END", "");
  while (header.size() % 2880) writeFITSCard(&header, "", "");
  Bytes b(header.begin(), header.end());
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

std::vector<std::pair<std::string, std::string>> cards(int bitpix, int width, int height) {
  return {{"SIMPLE", "T"},
          {"BITPIX", std::to_string(bitpix)},
          {"NAXIS", "2"},
          {"NAXIS1", std::to_string(width)},
          {"NAXIS2", std::to_string(height)}};
}

TEST(FITSFilesTest, HeadersAndStretchAtTheirEdges) {
  // 10..20 in bytes stretch to 0..65535, the first row of the data at the bottom.
  FITSRead r;
  ASSERT_TRUE(r.read(fitsFile(cards(8, 2, 2), {10, 15, 20, 10}), "ramp.fit"));
  const Bytes expect = {0xff, 0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80};  // 20, 10 / 10, 15
  EXPECT_EQ(r.samples(), expect);

  // A picture cut short is the rows that arrived (the bottom one here).
  FITSRead cut;
  ASSERT_TRUE(cut.read(fitsFile(cards(8, 2, 2), {10, 20}), "cut.fits"));
  EXPECT_EQ(cut.samples(), (Bytes{0x00, 0x00, 0xff, 0xff}));
  EXPECT_TRUE(incompleteImageDataReported());

  // One value only: mid-grey rather than a division by zero.
  FITSRead flat;
  ASSERT_TRUE(flat.read(fitsFile(cards(8, 2, 1), {7, 7}), "flat.fits"));
  EXPECT_EQ(flat.samples(), (Bytes{0x00, 0x80, 0x00, 0x80}));

  // The statistics take every step-th sample of the first plane.
  FITSRead stepped(false, 2);
  ASSERT_TRUE(stepped.read(fitsFile(cards(8, 4, 1), {0, 255, 100, 7}), "step.fits"));
  EXPECT_EQ(stepped.samples(), (Bytes{0x00, 0x00, 0xff, 0xff, 0xff, 0xff, 0xeb, 0x11}));

  struct Case {
    const char* what;
    Bytes file;
    const char* name;
    bool probing;
  };
  const Bytes pixels(64, 1);
  const Case declined[] = {
      {"one header block without data", fitsFile(cards(8, 2, 2), {}), "a.fits", true},
      {"no END card", fitsFile(cards(8, 2, 2), pixels, false), "a.fits", true},
      {"BITPIX -16", fitsFile(cards(-16, 2, 2), pixels), "a.fits", true},
      {"BITPIX 12", fitsFile(cards(12, 2, 2), pixels), "a.fits", true},
      {"no width", fitsFile(cards(8, 0, 2), pixels), "a.fits", true},
      {"another name when probing", fitsFile(cards(8, 2, 2), pixels), "a.png", true},
  };
  for (const Case& c : declined) {
    FITSRead d;
    EXPECT_FALSE(d.read(c.file, c.name, c.probing)) << c.what;
    EXPECT_EQ(getCurrentImageContext(d.h.document.get()), nullptr) << c.what;
  }
  // NAXIS1 of 2^31 does not fit; 2^31 - 1 by 2^31 - 1 is refused by its size, not made.
  {
    auto big = cards(8, 2, 2);
    big[3].second = "2147483648";
    FITSRead d;
    EXPECT_FALSE(d.read(fitsFile(big, pixels), "big.fits"));
    big[3].second = big[4].second = "2147483647";
    EXPECT_FALSE(d.read(fitsFile(big, pixels), "big.fits"));
  }
  // A SIMPLE card of another value than T: a header no FITS reader takes, refused as
  // damaged.
  for (const char* simple : {"F", "X", "TRUE"}) {
    auto garbled = cards(8, 2, 2);
    garbled[0].second = simple;
    FITSRead d;
    clearIncompleteImageData();
    EXPECT_FALSE(d.read(fitsFile(garbled, pixels), "a.fits")) << simple;
    EXPECT_TRUE(damagedImageDataReported()) << simple;
    clearIncompleteImageData();
  }
  // Without probing any name is tried.
  FITSRead named;
  EXPECT_TRUE(named.read(fitsFile(cards(8, 2, 2), pixels), "picture.dat", false));
}

// A third axis beyond the film table's frames stops there; planes the data does not
// reach make no frames.
TEST(FITSFilesTest, CubesAreHeldToTheFilmAndTheData) {
  auto c = cards(8, 1, 1);
  c[2].second = "3";
  c.push_back({"NAXIS3", "5000"});
  FITSRead many;
  ASSERT_TRUE(many.read(fitsFile(c, Bytes(5000, 9)), "many.fits"));
  EXPECT_EQ(getDocFilmFrameCount(many.h.document.get()), SInt32(kMaxFilmFrames));
  c.back().second = "6";
  FITSRead some;
  ASSERT_TRUE(some.read(fitsFile(c, Bytes{1, 2, 3}), "some.fits"));
  EXPECT_EQ(getDocFilmFrameCount(some.h.document.get()), 3);
}

TEST(FITSFilesTest, WrittenFilesFollowTheStandard) {
  test::CodecHarness h;
  CGPtr<CGContext> image(ODQCreateGrayBitmapContext(300, 200, 8));
  auto* base = static_cast<UInt8*>(CGBitmapContextGetData(image.get()));
  for (std::size_t y = 0; y < 200; ++y)
    for (std::size_t x = 0; x < 300; ++x) base[y * 300 + x] = UInt8((x + 3 * y) % 256);
  test::WriteTarget target;
  ASSERT_TRUE(writeFITSImage(target.args(h.context.get(), h.document.get(), image.get(), "out's.fits")));
  const Bytes file = test::readFileBytes(target.folder.file("out's.fits"));
  ASSERT_EQ(file.size(), 2880u + 120960u);
  const std::string header(file.begin(), file.begin() + 2880);
  EXPECT_EQ(header.substr(0, 80), std::string("SIMPLE  =                    T") + std::string(50, ' '));
  EXPECT_EQ(header.substr(7 * 80, 30), "SOURCE  =        'out''s.fits'");  // short values end in column 30
  EXPECT_EQ(header.substr(9 * 80, 3), "END");
  EXPECT_EQ(header.substr(10 * 80), std::string(26 * 80, ' '));
  // The bottom row first, each grey value in the low byte.
  EXPECT_EQ(file[2880], 0);
  EXPECT_EQ(file[2881], base[199 * 300]);
  EXPECT_EQ(file[2880 + 2 * 300 + 3], base[198 * 300 + 1]);
  EXPECT_TRUE(std::all_of(file.begin() + 2880 + 120000, file.end(), [](UInt8 b) { return b == 0; }));

  // Read back, the picture stands the right way up.
  FITSRead back;
  ASSERT_TRUE(back.read(file, "out.fits"));
  const Bytes s = back.samples();
  EXPECT_LT(s[1], s[2 * 299 + 1]);          // the top row rises to the right
  EXPECT_LT(s[2 * 300 * 10 + 1], s[2 * 300 * 20 + 1]);  // and downwards
}

using FITSSaveRoadTest = testsupport::SaveRoadFixture;

// Saved through the save road, which writes a temporary beside the target and puts it in
// the target's place, the SOURCE card names the saved file, not the temporary
// (".odsave-..."), for a new file and for one replaced.
TEST_F(FITSSaveRoadTest, TheSourceCardNamesTheSavedFile) {
  const std::string pgm = "P5\n6 4\n255\n" + std::string(24, '\x40');
  folder.write("in.pgm", pgm);
  testsupport::Doc doc = open("in.pgm");
  ASSERT_TRUE(doc.data);
  params->lastSaveFileTypeIndex = 76;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(saveImageDocument(context, doc.get(), "night sky.fits", nullptr, nullptr, nullptr, folder.ref(), true,
                                  false, false, false, 1, true, context->savePrefsPtr(), defaults.get()));
    const Bytes file = test::readFileBytes(folder.at("night sky.fits"));
    ASSERT_GE(file.size(), 2880u);
    EXPECT_EQ(std::string(file.begin() + 7 * 80, file.begin() + 8 * 80).substr(0, 30),
              "SOURCE  =     'night sky.fits'");
  }
}

TEST(FITSFilesTest, IndependentToolsAcceptAndReadOurFiles) {
  OD_REQUIRE_INSTALLED(test::haveTool("fitsverify") && test::haveTool("fitstopnm") &&
                           test::havePythonModule("astropy"),
                       "fitsverify, netpbm and python3-astropy");
  test::CodecHarness h;
  CGPtr<CGContext> image(ODQCreateGrayBitmapContext(30, 20, 8));
  auto* base = static_cast<UInt8*>(CGBitmapContextGetData(image.get()));
  for (std::size_t i = 0; i < 600; ++i) base[i] = UInt8(i * 7);
  test::WriteTarget target;
  ASSERT_TRUE(writeFITSImage(target.args(h.context.get(), h.document.get(), image.get(), "check.fits")));
  const std::string path = target.folder.file("check.fits");
  const std::string report = test::captureCommand("fitsverify -q " + path);
  EXPECT_NE(report.find("verification OK"), std::string::npos) << report;
  // astropy: the first row of the array is the bottom row.
  const std::string values = test::captureCommand(
      "/usr/bin/python3 -c \"import sys; from astropy.io import fits; d = fits.getdata(sys.argv[1]); "
      "print(d.shape, int(d[0, 0]), int(d[19, 29]))\" " + path);
  EXPECT_EQ(values, "(20, 30) " + std::to_string(base[19 * 30]) + " " + std::to_string(base[29]) + "\n");
  // fitstopnm gives the data's rows in their order: its first row is our bottom row.
  const std::string output = test::captureCommand("fitstopnm -min 0 -max 255 " + path);
  const Bytes pgm(output.begin(), output.end());
  ASSERT_GE(pgm.size(), 600u);
  EXPECT_EQ(Bytes(pgm.end() - 600, pgm.end() - 570), Bytes(base + 19 * 30, base + 20 * 30));
  EXPECT_EQ(Bytes(pgm.end() - 30, pgm.end()), Bytes(base, base + 30));
}

// The program opens FITS files as a user does: the picture the reader makes.
TEST(FITSFilesTest, TheProgramConvertsFromFITS) {
  OD_REQUIRE_INSTALLED(test::havePythonModule("astropy") && test::havePillow(), "python3-astropy and python3-pil");
  const std::string program = test::ordalithProgram();
  OD_REQUIRE_INSTALLED(!program.empty(), "the ordalith program of this build (target ordalith)");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(), kFITSScript, folder.path()));
  const std::string log = folder.file("ordalith.log");
  ASSERT_TRUE(test::convertWithProgram(folder.file("int16.fits"), folder.file("out.png"), "PNG", log))
      << test::captureCommand("cat " + log);
  FITSRead reader(true, 100);
  ASSERT_TRUE(reader.read(test::readFileBytes(folder.file("int16.fits")), "int16.fits"));
  ASSERT_TRUE(test::runCommand("/usr/bin/python3 -c \"import sys; import numpy as np; from PIL import Image; "
                               "open(sys.argv[2], 'wb').write(np.asarray(Image.open(sys.argv[1])).astype('<u2')"
                               ".tobytes())\" " +
                               folder.file("out.png") + " " + folder.file("out.grey")));
  EXPECT_EQ(test::readFileBytes(folder.file("out.grey")), reader.samples());

}

}  // namespace
}  // namespace od
