#include "Backend/Formats/Scientific/Instruments.h"

#include <gtest/gtest.h>

#include <string>
#include <cstring>
#include <vector>

#include "Backend/Formats/Codec/CodecTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "tests/CoreContextSupport.h"
#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using Bytes = std::vector<UInt8>;
using Reader = bool (*)(const CodecReadArgs&);

struct InstrumentRead {
  test::CodecHarness h;
  bool read(Reader reader, const Bytes& bytes, const std::string& name = "a.dat") {
    return reader(h.args(bytes, name));
  }
  // The displayed grey level of every pixel (red of the document's image).
  Bytes grey() {
    const Bytes rgba = h.rgba();
    Bytes out;
    for (std::size_t i = 0; i < rgba.size(); i += 4) out.push_back(rgba[i]);
    return out;
  }
};

void putLE(Bytes& b, std::size_t at, UInt64 v, int n) {
  for (int i = 0; i < n; ++i) b[at + std::size_t(i)] = UInt8(v >> (8 * i));
}

Bytes threeDF(const std::string& format, const std::string& aspect, std::size_t dataBytes, UInt8 fill) {
  const std::string head = "3df v1.0\n# a comment\n" + format + "\nlod range: 256 1\naspect ratio: " + aspect + "\n";
  Bytes b(head.begin(), head.end());
  b.insert(b.end(), dataBytes, fill);
  return b;
}

TEST(InstrumentsTest, ThreeDFFormatsAndSizes) {
  // argb1555: alpha 1, red, green and blue 5 bits; 2,048 pixels at 2 1 are 64 × 32.
  InstrumentRead r;
  ASSERT_TRUE(r.read(read3DFImage, threeDF("argb1555", "2 1", 4096, 0), "a.3df"));
  EXPECT_EQ(r.h.rec()->Breite, 64);
  EXPECT_EQ(r.h.rec()->Hoehe, 32);
  EXPECT_EQ(r.h.verfahren(), "3DF");
  // A label and a colon before rgb565: the bits 11111 000000 11111 are red 31 × 8,
  // green 0, blue 31 × 8.
  InstrumentRead c;
  Bytes b = threeDF("format: rgb565", "1 1", 8, 0);
  const std::size_t data = b.size() - 8;
  b[data] = 0xF8, b[data + 1] = 0x1F;
  ASSERT_TRUE(c.read(read3DFImage, b, "a.3df"));
  EXPECT_EQ(c.h.rec()->Breite, 2);
  EXPECT_EQ(test::rgbOf(c.h.rgba())[0], 248);
  EXPECT_EQ(test::rgbOf(c.h.rgba())[1], 0);
  EXPECT_EQ(test::rgbOf(c.h.rgba())[2], 248);
  InstrumentRead none, zero;
  EXPECT_FALSE(none.read(read3DFImage, threeDF("", "1 1", 8, 0), "a.3df"));
  EXPECT_FALSE(zero.read(read3DFImage, threeDF("rgb565", "0 1", 8, 0), "a.3df"));
}

Bytes amber(const std::string& header, int width, int height, const std::vector<float>& samples) {
  Bytes b = {0, 0};
  const std::string text = header + " " + std::to_string(height) + " =" + std::to_string(width);
  b.insert(b.end(), text.begin(), text.end());
  const std::size_t offset = b.size() + 3;
  putLE(b, 0, offset, 2);
  b.resize(offset, 32);
  for (float f : samples) {
    UInt32 v;
    std::memcpy(&v, &f, 4);
    b.insert(b.end(), {UInt8(v), UInt8(v >> 8), UInt8(v >> 16), UInt8(v >> 24)});
  }
  return b;
}

TEST(InstrumentsTest, AmberOncorAndVGLevels) {
  // AMBER: the whole range of the samples spans black to white.
  InstrumentRead a;
  ASSERT_TRUE(a.read(readAMBERImage, amber("HEADERV=1", 3, 1, {0.0f, 0.5f, 1.0f})));
  EXPECT_EQ(a.grey(), (Bytes{0, 128, 255}));
  EXPECT_EQ(a.h.rec()->Format, FOUR_CHAR_CODE("ARR "));
  InstrumentRead lf, shortData, flat;
  Bytes lines = amber("HEADERV=1", 3, 1, {0, 1, 2});
  lines[2 + 9] = '\n';
  EXPECT_FALSE(lf.read(readAMBERImage, lines));
  EXPECT_FALSE(shortData.read(readAMBERImage, amber("HEADERV=1", 3, 2, {0, 1, 2})));
  ASSERT_TRUE(flat.read(readAMBERImage, amber("HEADERV=1", 2, 1, {7, 7})));
  EXPECT_EQ(flat.grey(), (Bytes{128, 128}));

  // ONCOR type 0: the range starts from the samples, not from 255.
  Bytes oncor(512 + 128 * 128 * 2, 0);
  oncor[3] = 128, oncor[5] = 128;
  for (int i = 0; i < 128 * 128; ++i) {
    const int v = 1000 + (i % 3) * 500;
    oncor[std::size_t(512 + 2 * i)] = UInt8(v >> 8), oncor[std::size_t(513 + 2 * i)] = UInt8(v);
  }
  InstrumentRead o;
  ASSERT_TRUE(o.read(readONCORImage, oncor));
  const Bytes levels = o.grey();
  EXPECT_EQ(Bytes(levels.begin(), levels.begin() + 3), (Bytes{0, 127, 255}));
  oncor.push_back(0);
  InstrumentRead longer;
  EXPECT_FALSE(longer.read(readONCORImage, oncor));

  // VG HB600: the header's length must be the file's; levels from bits 4 to 11, and
  // the parameters into the comment.
  Bytes vg(2000, 0);
  std::memcpy(vg.data(), "VGS8", 4);
  putLE(vg, 8, vg.size(), 4);
  putLE(vg, 24, 3, 2);
  const std::pair<int, int> tags[] = {{1, 100}, {2, 60}, {0x2000, 1000}};
  for (int k = 0; k < 3; ++k) {
    putLE(vg, std::size_t(26 + 12 * k), UInt64(tags[k].first), 2);
    putLE(vg, std::size_t(26 + 12 * k + 8), UInt64(tags[k].second), 4);
  }
  putLE(vg, 68, 2, 4), putLE(vg, 72, 1, 4);  // 2 × 1 pixels
  putLE(vg, 100, 0x0FF0, 2), putLE(vg, 102, 0x0100, 2);
  std::memcpy(vg.data() + 1004, "STEM-9", 6);
  putLE(vg, 1000 + 37, 1, 2);
  InstrumentRead v;
  ASSERT_TRUE(v.read(readVGHB600Image, vg));
  EXPECT_EQ(v.grey(), (Bytes{255, 16}));
  EXPECT_EQ(v.h.comment().substr(0, 61), "InstrumentType: STEM-9\rOperator: \rOpMode (0=STEM or 1=TEM): 1");
  Bytes wrongLength = vg;
  putLE(wrongLength, 8, vg.size() + 1, 4);
  Bytes lyingSize = vg;
  putLE(lyingSize, std::size_t(26 + 12 + 8), 1990, 4);
  for (const Bytes& bad : {wrongLength, lyingSize}) {
    InstrumentRead refused;
    EXPECT_FALSE(refused.read(readVGHB600Image, bad));
  }
}

TEST(InstrumentsTest, SBIGFilesEqualSbigtopgmStretched) {
  OD_REQUIRE_INSTALLED(test::haveTool("pgmtosbig") && test::haveTool("sbigtopgm"), "netpbm");
  test::ScratchFolder folder;
  Bytes pgm = {'P', '5', '\n', '2', '0', ' ', '1', '2', '\n', '2', '5', '5', '\n'};
  for (int i = 0; i < 240; ++i) pgm.push_back(UInt8(10 + (i * 37) % 200));
  test::writeFileBytes(folder.file("a.pgm"), pgm);
  const std::string sbig = test::captureCommand("pgmtosbig " + folder.file("a.pgm"));
  test::writeFileBytes(folder.file("a.st6"), Bytes(sbig.begin(), sbig.end()));
  const std::string pgmBack = test::captureCommand("sbigtopgm " + folder.file("a.st6"));
  const Bytes back(pgmBack.begin(), pgmBack.end());
  ASSERT_GE(back.size(), 240u);
  const Bytes values(back.end() - 240, back.end());
  const int lo = *std::min_element(values.begin(), values.end()), hi = *std::max_element(values.begin(), values.end());
  Bytes expect;
  for (UInt8 v : values) expect.push_back(UInt8((v - lo) * 255 / (hi - lo)));
  InstrumentRead r;
  ASSERT_TRUE(r.read(readSBIGImage, test::readFileBytes(folder.file("a.st6")), "a.st6"));
  EXPECT_EQ(r.h.rec()->Breite, 20);
  EXPECT_EQ(r.grey(), expect);
  EXPECT_NE(r.h.comment().find("Sat_level=255"), std::string::npos);
}

TEST(InstrumentsTest, SBIGCompressedRows) {
  const std::string head = "ST-7 Compressed Image\n\rWidth=4\n\rHeight=2\n\rEnd\n\r";
  Bytes b(head.begin(), head.end());
  b.resize(2048, 0);
  // Row 1 is plain (its length is 2 × width); row 2 is 100, then +5, then 0x80 and 50,
  // then -3.
  b.insert(b.end(), {8, 0, 100, 0, 200, 0, 44, 1, 144, 1});
  b.insert(b.end(), {7, 0, 100, 0, 5, 0x80, 50, 0, 253});
  InstrumentRead r;
  ASSERT_TRUE(r.read(readSBIGImage, b));
  // Samples 100 200 300 400 / 100 105 50 47: (v - 47) × 255 / 353.
  EXPECT_EQ(r.grey(), (Bytes{38, 110, 182, 255, 38, 41, 2, 0}));
}

// A header's lines end in LF CR, and its size lines are keyword = digits: another byte in
// them is no size, and no header the camera wrote.
TEST(InstrumentsTest, SBIGHeadersOfOtherBytesAreRefused) {
  const struct {
    const char* head;
    bool read;
  } cases[] = {{"ST-7 Image\n\rWidth = 4\n\rHeight=2 \n\rEnd\n\r", true},
               {"ST-7 Image\n\rWidth=4\n\rHeight}2\n\rEnd\n\r", false},
               {"ST-7 Image\n\rWidth=4\n\rHeight=2v\n\rEnd\n\r", false},
               {"ST-7 Image\n\rWidth=\n\rHeight=2\n\rEnd\n\r", false},
               {"ST-7 Image\n\x05Width=4\n\rHeight=2\n\rEnd\n\r", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.head);
    Bytes b(c.head, c.head + std::strlen(c.head));
    b.resize(2048 + 16, 1);
    InstrumentRead r;
    EXPECT_EQ(r.read(readSBIGImage, b), c.read);
  }
}

TEST(InstrumentsTest, ExactSizesAndNIST) {
  // Meteosat 5 with a 512-byte header: the pixels from 256.
  Bytes m(20 * 17 + 512, 0);
  putLE(m, 1, 5, 2), putLE(m, 3, 17, 4), putLE(m, 7, 20, 4);
  m[256] = 77;
  InstrumentRead met;
  ASSERT_TRUE(met.read(readMeteosat5Image, m));
  EXPECT_EQ(met.grey()[0], 77);
  m.push_back(0);
  InstrumentRead longer;
  EXPECT_FALSE(longer.read(readMeteosat5Image, m));
  // NIF: the first byte decides with the size.
  Bytes nif(239581, 9);
  nif[0] = '2';
  InstrumentRead wrong, right;
  EXPECT_FALSE(wrong.read(readNIFImage, nif));
  nif[0] = '<';
  ASSERT_TRUE(right.read(readNIFImage, nif));
  EXPECT_EQ(right.h.rec()->Breite, 484);
  // NIST PCT: by name, with the raster's density.
  Bytes nist(296, ' ');
  std::memcpy(nist.data(), "00000288", 8);
  std::memcpy(nist.data() + 8 + 106, "2", 1), std::memcpy(nist.data() + 8 + 114, "1", 1);
  std::memcpy(nist.data() + 8 + 122, "8", 1), std::memcpy(nist.data() + 8 + 130, "300", 3);
  nist.insert(nist.end(), {40, 80});
  InstrumentRead pct, otherName;
  ASSERT_TRUE(pct.read(readNISTPCTImage, nist, "a.pct"));
  EXPECT_EQ(pct.grey(), (Bytes{40, 80}));
  EXPECT_EQ(pct.h.rec()->Xdpi, 300);
  EXPECT_FALSE(otherName.read(readNISTPCTImage, nist, "a.img"));
}

// The program opens an SBIG picture as a user does.
TEST(InstrumentsTest, TheProgramConvertsFromSBIG) {
  OD_REQUIRE_INSTALLED(test::haveTool("pgmtosbig") && test::havePillow(), "netpbm and python3-pil");
  const std::string program = test::ordalithProgram();
  OD_REQUIRE_INSTALLED(!program.empty(), "the ordalith program of this build (target ordalith)");
  test::ScratchFolder folder;
  const Bytes pgm = {'P', '5', '\n', '3', ' ', '1', '\n', '2', '5', '5', '\n', 10, 20, 30};
  test::writeFileBytes(folder.file("a.pgm"), pgm);
  const std::string sbig = test::captureCommand("pgmtosbig " + folder.file("a.pgm"));
  test::writeFileBytes(folder.file("a.st6"), Bytes(sbig.begin(), sbig.end()));
  const std::string log = folder.file("ordalith.log");
  ASSERT_TRUE(test::convertWithProgram(folder.file("a.st6"), folder.file("out.png"), "PNG", log))
      << test::captureCommand("cat " + log);
  EXPECT_EQ(test::captureCommand("/usr/bin/python3 -c \"import sys; from PIL import Image; "
                                 "print(list(Image.open(sys.argv[1]).convert('L').getdata()))\" " +
                                 folder.file("out.png")),
            "[0, 127, 255]\n");
}

}  // namespace
}  // namespace od
