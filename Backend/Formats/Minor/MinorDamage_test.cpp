// Damaged files of the small readers: every sample cut short at many points and mutated
// in its header and body. A reader either declines and leaves the document without a
// picture, or reads a picture of a size it can hold; nothing reads outside the data.
#include <gtest/gtest.h>

#include "Backend/Formats/Minor/HomeComputer.h"
#include "Backend/Formats/Minor/JPEGCarriers.h"
#include "Backend/Formats/Minor/MinorTestSupport.h"
#include "Backend/Formats/Minor/SmallModules.h"
#include "Backend/Formats/Minor/TealPaint.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;

// Valid samples are built first, then damaged by cutting and by overwriting bytes, and each
// damaged file is given to its reader. The damage comes from fixed seeds, so a failure can be
// repeated. expectClean accepts a refusal as well as a picture, but the return value and the state
// of the document must agree. TealPaint has a test of its own because its functions take a path
// and hand out a plain pixel buffer instead of filling a document.
struct DamageSample {
  const char* name;
  test::Reader reader;
  std::string fileName;
  Bytes file;
};

std::vector<DamageSample> damagedSamples(test::ScratchFolder& folder) {
  // The bodies fit the sizes in the headers: 40 × 30 × 2 = 2,400 bytes for Gatan and 30 × 20 = 600
  // for TCL.
  std::vector<DamageSample> all = {
      {"Gatan", readGatanImage, "a.gsh", test::gatanFile(40, 30, 2, 1, test::seededBytes(2400, 1), true)},
      {"TCL", readTCLImage, "a.tcl", test::tclFile(30, 20, test::seededBytes(600, 2))},
      {"Magic Lantern", readMagicLantern422Image, "a.422", test::seededBytes(691200, 3)},
      {"BSB", readBSBImage, "a.kap",
       test::bsbFile("RA=50,3\nRGB/1,1,2,3\nRGB/2,4,5,6\n", {{{0, 20}, {1, 30}}, {{1, 50}}, {{0, 200}}})},
      {"RD-175", readMinoltaRD175Image, "a.mdc", test::seededBytes(std::size_t(kRD175FileBytes), 4)},
      {"MSX", readMSXImage, "a.S12", test::msxFile(5)},
  };
  // The 160 hex digits are 80 bytes, just what the 10 × 8 picture of 8 bits announced in the
  // header needs.
  const std::string face = "FirstName: a\nLastName: b\nE-mail: c\nTelephone: d\nCompany: e\nAddress1: f\n"
                           "Address2: g\nCityStateZip: h\nDate: i\nPicData: 10 8 8\nImage: 10 8 8\n\n" +
                           std::string(160, 'a') + "\n";
  all.push_back({"FaceSaver", readFaceSaverImage, "a.fs", Bytes(face.begin(), face.end())});
  EXPECT_TRUE(test::writeFileBytes(folder.file("in.ppm"), test::ppmBytes(test::patternPicture(40, 24, 9))));
  EXPECT_TRUE(test::shell("cjpeg -quality 64 -baseline " + folder.file("in.ppm") + " > " + folder.file("in.jpg")));
  const Bytes jpeg = test::readFileBytes(folder.file("in.jpg"));
  all.push_back({"Mavica 411", readMavica411Image, "a.411", test::mavicaOf(jpeg)});
  all.push_back({"Casio QV stream", readCasioCAMImage, "a.cam", test::camFile({{1, Bytes(30, 0)}, {4, jpeg}})});
  const Bytes scans = [&] {
    test::RGBPicture p{480, 240, Bytes(480 * 240 * 3, 0)};
    for (std::size_t i = 0; i < p.rgb.size(); ++i) p.rgb[i] = UInt8((i / 3 % 480) / 2 + (i % 3) * 40);
    EXPECT_TRUE(test::writeFileBytes(folder.file("qv.ppm"), test::ppmBytes(p)));
    // Each line of the script names one component, so cjpeg writes luminance and the two colour
    // differences as three separate scans, one after the other.
    const std::string script = "0;\n1;\n2;\n";
    EXPECT_TRUE(test::writeFileBytes(folder.file("scans.txt"), Bytes(script.begin(), script.end())));
    EXPECT_TRUE(test::shell("cjpeg -sample 3x2,1x1,1x1 -scans " + folder.file("scans.txt") + " " +
                            folder.file("qv.ppm") + " > " + folder.file("qv.jpg")));
    return test::casioBlockOf(test::readFileBytes(folder.file("qv.jpg")));
  }();
  all.push_back({"Casio QV scans", readCasioCAMImage, "a.cam", test::camFile({{3, scans}})});
  return all;
}

// A read outside the data is not asserted here; it would show as a crash or a sanitizer report.
void expectClean(const DamageSample& s, const Bytes& file, const std::string& what) {
  SCOPED_TRACE(what);
  test::CodecHarness h;
  if (s.reader(h.args(file, s.fileName))) {
    EXPECT_GT(h.rec()->Breite, 0);
    EXPECT_NE(getCurrentImageContext(h.document.get()), nullptr);
  } else {
    EXPECT_EQ(getCurrentImageContext(h.document.get()), nullptr);
    EXPECT_EQ(h.rec()->BildODGWorldPtr, nullptr);
  }
}

TEST(MinorDamageTest, CutAndMutatedSamplesEndCleanly) {
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg"), "libjpeg-turbo-progs");
  test::ScratchFolder folder;
  for (const DamageSample& s : damagedSamples(folder)) {
    SCOPED_TRACE(s.name);
    {
      // The undamaged sample must be readable, or the rounds below would test nothing but
      // refusals.
      test::CodecHarness h;
      ASSERT_TRUE(s.reader(h.args(s.file, s.fileName))) << "the whole sample";
    }
    const std::size_t n = s.file.size();
    // For a sample of fewer than 3 bytes, n - 3 wraps to a huge number; the test cut < n drops it,
    // together with fixed cuts beyond the end.
    for (std::size_t cut : {std::size_t(0), std::size_t(1), std::size_t(2), std::size_t(7), std::size_t(16),
                            std::size_t(40), std::size_t(60), n / 3, n / 2, n - 3, n - 1})
      if (cut < n) expectClean(s, Bytes(s.file.begin(), s.file.begin() + long(cut)), "cut at " + std::to_string(cut));
    // The seed starts again for each sample, so the mutation number in a failure message
    // identifies the same bytes on the next run.
    unsigned seed = 17;
    for (int k = 0; k < 40; ++k) {
      Bytes m = s.file;
      for (int j = 0; j < 3; ++j) {
        seed = seed * 1103515245u + 12345u;
        // Mostly the header, where sizes, offsets and counts live.
        const std::size_t at = (k % 2 ? (seed >> 8) % std::min<std::size_t>(n, 200) : (seed >> 8) % n);
        // The position may repeat and the new value may equal the old one, so a mutation changes
        // at most three bytes.
        m[at] = UInt8(seed >> 24);
      }
      expectClean(s, m, "mutation " + std::to_string(k));
    }
  }
}

TEST(MinorDamageTest, TealPaintRecordsThatLie) {
  test::ScratchFolder folder;
  // Two tiles side by side, 160 and 40 pixels wide, make up the 200 × 2 picture their texts
  // mention. At 8 bits the first needs 160 × 2 = 320 bytes, at 4 bits the second 40 × 2 / 2 = 40.
  const Bytes good = test::tealPaintFile({{160, 2, 8, "#(0,0) - 200x2 {1/1} \n", Bytes(320, 5)},
                                          {40, 2, 4, "#(1,0) - 200x2 {1/1} \n", Bytes(40, 0x12), true}});
  const std::string path = folder.file("t.pdb");
  unsigned seed = 5;
  for (int k = 0; k < 200; ++k) {
    Bytes m = good;
    // Every third file is also cut to k bytes. The first round leaves an empty one, which is why
    // the loop below checks for that before taking a remainder by the size.
    if (k % 3 == 0) m.resize(std::size_t(k) % good.size());
    for (int j = 0; j < 4; ++j) {
      seed = seed * 1103515245u + 12345u;
      if (!m.empty()) m[(seed >> 8) % m.size()] = UInt8(seed >> 24);
    }
    ASSERT_TRUE(test::writeFileBytes(path, m));
    const int count = countTealPaintImages(path);
    // The count comes from a damaged file and may be large, so three images at most are tried.
    for (int i = 0; i < count && i < 3; ++i) {
      std::uint16_t w = 0, h = 0;
      std::uint8_t* rgb = nullptr;
      readTealPaintImage(path, i, &w, &h, &rgb);
      // Buffer and width must agree: a caller may take either one as the sign of failure.
      EXPECT_EQ(rgb == nullptr, w == 0);
      if (rgb) {
        EXPECT_GT(h, 0);
      }
      // The buffer belongs to the caller and is released with free, which accepts null after a
      // failed read.
      std::free(rgb);
    }
  }
}

}  // namespace
}  // namespace od
