#include "Backend/Formats/Minor/SIXEL.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Backend/Formats/Retro/RetroTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Drawing/ODQColorConversions.h"
#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;
using test::RGBPicture;

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

struct SixelRead {
  test::CodecHarness h;
  bool read(const std::string& data, const std::string& name = "a.six") {
    return readSIXELImage(h.args(text(data), name));
  }
  RGBPicture picture() { return test::documentPicture(h); }
  // R, G, B of pixel (x, y).
  Bytes at(SInt64 x, SInt64 y) {
    const RGBPicture p = picture();
    const auto i = std::size_t(3 * (y * p.width + x));
    return Bytes(p.rgb.begin() + long(i), p.rgb.begin() + long(i + 3));
  }
};

// Pictures of eight colours whose levels are multiples of 51, through img2sixel (which
// states the size in raster attributes and ends the last band without a new line) and
// through netpbm's ppmtosixel (8-bit introducer, no size, a new line after every full
// band, the last partial band ended by the terminator alone).
constexpr const char* kSixelScript = R"PY(
import sys, random
from PIL import Image
out = sys.argv[1]
random.seed(5)
pal = [(0,0,0),(255,255,255),(51,102,153),(204,0,51),(0,255,102),(153,153,0),(102,0,204),(255,204,51)]
for w, h in ((29, 37), (40, 48), (17, 36), (23, 61), (31, 65)):
    im = Image.new('RGB', (w, h))
    im.putdata([random.choice(pal) if (x // 5 + x % 3) % 2 else pal[(x // w) % 8] for x in range(w * h)])
    im.save('%s/p%d.png' % (out, h))
    im.save('%s/p%d.ppm' % (out, h))
    open('%s/p%d.rgb' % (out, h), 'wb').write(im.tobytes())
)PY";

RGBPicture rgbFile(const std::string& path, SInt64 w, SInt64 h) { return RGBPicture{w, h, test::readFileBytes(path)}; }

// Each source colour comes out as one decoded colour, and pixels of different source
// colours stay apart: the picture's structure, whatever levels the encoder chose.
bool sameColourClasses(const RGBPicture& a, const RGBPicture& b) {
  if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size()) return false;
  std::map<UInt32, UInt32> forward, backward;
  for (std::size_t i = 0; i < a.rgb.size(); i += 3) {
    const UInt32 x = UInt32(a.rgb[i]) << 16 | a.rgb[i + 1] << 8 | a.rgb[i + 2];
    const UInt32 y = UInt32(b.rgb[i]) << 16 | b.rgb[i + 1] << 8 | b.rgb[i + 2];
    if (forward.emplace(x, y).first->second != y || backward.emplace(y, x).first->second != x) return false;
  }
  return true;
}

TEST(SIXELTest, FilesOfImg2sixelAndPpmtosixelEqualTheirSources) {
  OD_REQUIRE_INSTALLED(test::havePillow() && test::haveTool("img2sixel") && test::haveTool("ppmtosixel") &&
                           test::haveTool("sixel2png") && test::haveTool("pngtopnm"),
                       "python3-pil, libsixel-bin and netpbm");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(), kSixelScript, folder.path()))
      << test::captureCommand("cat " + folder.file("python.log"));
  struct Case {
    int height;
    SInt64 width;
  };
  for (const Case c : {Case{37, 29}, Case{48, 40}}) {
    SCOPED_TRACE(c.height);
    const std::string six = folder.file("i" + std::to_string(c.height) + ".six");
    ASSERT_TRUE(test::shell("img2sixel -d none " + folder.file("p" + std::to_string(c.height) + ".png") + " > " + six));
    const RGBPicture source = rgbFile(folder.file("p" + std::to_string(c.height) + ".rgb"), c.width, c.height);
    SixelRead r;
    ASSERT_TRUE(r.read(std::string(reinterpret_cast<const char*>(test::readFileBytes(six).data()),
                                   test::readFileBytes(six).size())));
    EXPECT_EQ(r.h.verfahren(), "SIXEL");
    EXPECT_EQ(r.h.rec()->Format, FOUR_CHAR_CODE("SIXE"));
    const RGBPicture decoded = r.picture();
    // The stated size crops the last band: 37 rows, not 42.
    ASSERT_EQ(decoded.height, c.height);
    ASSERT_EQ(decoded.width, c.width);
    // libsixel's quantiser states 255 as 97 percent: the layout is compared with the
    // source, the levels with libsixel's own decoder (ImageMagick's opens these black).
    EXPECT_TRUE(sameColourClasses(decoded, source));
    EXPECT_LE(test::largestDifference(decoded, test::netpbmPicture(folder, "sixel2png < " + six + " | pngtopnm")), 1);
  }
  // ppmtosixel states its levels exactly (51 is 20 percent): pixel-equal to the source,
  // the rows of a last partial band (61 = 10 × 6 + 1, 65 = 10 × 6 + 5) included.
  for (const Case c : {Case{48, 40}, Case{36, 17}, Case{61, 23}, Case{65, 31}}) {
    SCOPED_TRACE(c.height);
    const std::string six = folder.file("n" + std::to_string(c.height) + ".six");
    ASSERT_TRUE(test::shell("ppmtosixel " + folder.file("p" + std::to_string(c.height) + ".ppm") + " > " + six +
                            " 2>/dev/null"));
    const Bytes file = test::readFileBytes(six);
    ASSERT_EQ(file.at(0), 0x90);
    SixelRead r, otherName;
    ASSERT_TRUE(r.read(std::string(file.begin(), file.end())));
    EXPECT_EQ(r.picture(), rgbFile(folder.file("p" + std::to_string(c.height) + ".rgb"), c.width, c.height));
    // The 8-bit introducer is taken only from a file named *.six.
    EXPECT_FALSE(otherName.read(std::string(file.begin(), file.end()), "a.txt"));
  }
}

// The program converts ppmtosixel's files as a user does: the PNG holds every row of
// the source, the last partial band's too.
TEST(SIXELTest, TheProgramKeepsTheLastPartialBand) {
  OD_REQUIRE_INSTALLED(test::havePillow() && test::haveTool("ppmtosixel"), "python3-pil and netpbm");
  OD_REQUIRE_INSTALLED(!test::ordalithProgram().empty(), "the ordalith program of this build (target ordalith)");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(), kSixelScript, folder.path()))
      << test::captureCommand("cat " + folder.file("python.log"));
  for (const char* height : {"61", "65"}) {
    SCOPED_TRACE(height);
    const std::string six = folder.file(std::string("n") + height + ".six"), png = folder.file("out.png");
    ASSERT_TRUE(test::shell("ppmtosixel " + folder.file(std::string("p") + height + ".ppm") + " > " + six +
                            " 2>/dev/null"));
    const std::string log = folder.file("ordalith.log");
    ASSERT_TRUE(test::convertWithProgram(six, png, "PNG", log)) << test::captureCommand("cat " + log);
    const std::string same = test::captureCommand(
        "/usr/bin/python3 -c \"import sys; from PIL import Image; a = Image.open(sys.argv[1]).convert('RGB'); "
        "b = Image.open(sys.argv[2]); print(a.size, a.tobytes() == b.tobytes())\" " +
        png + " " + folder.file(std::string("p") + height + ".png"));
    EXPECT_EQ(same, std::string(height) == "61" ? "(23, 61) True\n" : "(31, 65) True\n");
  }
}

TEST(SIXELTest, BandsRegistersRepeatsAndDrawing) {
  // Bands: a graphics new line closes a band; without a stated size the band under way
  // at the end reaches as deep as its sixels draw; an empty one adds nothing.
  SixelRead two, open, shallow, single, empty;
  ASSERT_TRUE(two.read("\x1BPq~~-~~-\x1B\\"));
  EXPECT_EQ(two.picture().height, 12);
  ASSERT_TRUE(open.read("\x1BPq~~-~~\x1B\\"));
  EXPECT_EQ(open.picture().height, 12);
  ASSERT_TRUE(shallow.read("\x1BPq~~-@B\x1B\\"));  // rows 0 and 1 of the second band
  EXPECT_EQ(shallow.picture().height, 8);
  EXPECT_EQ(shallow.at(1, 7), (Bytes{255, 255, 255}));
  ASSERT_TRUE(single.read("\x1BPq~~~\x1B\\"));
  EXPECT_EQ(single.picture().height, 6);
  EXPECT_FALSE(empty.read("\x1BPq??\x1B\\"));

  // Raster attributes give the least extent: sixels beyond them draw and the picture
  // grows to hold them (libsixel's sixel2png and ImageMagick read these sizes).
  SixelRead larger, smaller;
  ASSERT_TRUE(larger.read("\x1BPq\"1;1;10;8#1~~~~~-~~~~~\x1B\\"));
  EXPECT_EQ(larger.picture().width, 10);
  EXPECT_EQ(larger.picture().height, 12);
  ASSERT_TRUE(smaller.read("\x1BPq\"1;1;4;4#1~~~~~~~~-~~\x1B\\"));
  EXPECT_EQ(smaller.picture().width, 8);
  EXPECT_EQ(smaller.picture().height, 12);
  EXPECT_EQ(smaller.at(7, 5), (Bytes{255, 255, 255}));
  EXPECT_EQ(smaller.at(1, 11), (Bytes{255, 255, 255}));

  // Register 0 defined red keeps 1 bit; selecting register 5 raises the depth to 4.
  SixelRead red, five;
  ASSERT_TRUE(red.read("\x1BPq#0;2;100;0;0#1~-\x1B\\"));
  EXPECT_EQ(red.h.rec()->BitsProPixel, 1);
  EXPECT_EQ(red.h.rec()->Palette[0].red, 0xFFFF);
  EXPECT_EQ(red.h.rec()->Palette[0].green, 0);
  ASSERT_TRUE(five.read("\x1BPq#5~-\x1B\\"));
  EXPECT_EQ(five.h.rec()->BitsProPixel, 4);

  // A repeat of 12 full sixels draws twelve columns and moves on by 12.
  SixelRead repeat;
  ASSERT_TRUE(repeat.read("\x1BPq#1;2;0;100;0#1!12~@-\x1B\\"));
  EXPECT_EQ(repeat.picture().width, 13);
  for (SInt64 y = 0; y < 6; ++y) EXPECT_EQ(repeat.at(11, y), (Bytes{0, 255, 0}));
  EXPECT_EQ(repeat.at(12, 0), (Bytes{0, 255, 0}));
  EXPECT_EQ(repeat.at(12, 1), (Bytes{0, 0, 0}));

  // At 2 bits colour 2 over colour 1 gives colour 3 (bits are ORed in).
  SixelRead ored;
  ASSERT_TRUE(ored.read("\x1BPq#1;2;100;0;0#2;2;0;100;0#3;2;0;0;100#1~$#2~-\x1B\\"));
  EXPECT_EQ(ored.h.rec()->BitsProPixel, 2);
  EXPECT_EQ(ored.at(0, 0), (Bytes{0, 0, 255}));

  // HLS with hue 0 is taken as hue 240 degrees.
  SixelRead hls;
  ASSERT_TRUE(hls.read("\x1BPq#1;1;0;50;100#1~-\x1B\\"));
  HSVColor hsv;
  hsv.hue = UInt16(240 * 65535 / 360), hsv.value = 32767, hsv.saturation = 65535;
  RGBColor expected;
  ODQConvertHSVColorToRGB(hsv, &expected);
  EXPECT_EQ(hls.h.rec()->Palette[1].red, expected.red);
  EXPECT_EQ(hls.h.rec()->Palette[1].blue, expected.blue);

  // Line feeds are ignored; a CR between a number and its semicolon is skipped.
  SixelRead feeds, plain;
  ASSERT_TRUE(feeds.read("\x1BPq#1\r;2\r;0;0;100\n#1~~\n-\n\x1B\\"));
  ASSERT_TRUE(plain.read("\x1BPq#1;2;0;0;100#1~~-\x1B\\"));
  EXPECT_EQ(feeds.picture(), plain.picture());
  EXPECT_EQ(feeds.at(1, 5), (Bytes{0, 0, 255}));

  // Registers above 255 are ignored: no depth, no colour change.
  SixelRead big;
  ASSERT_TRUE(big.read("\x1BPq#300;2;100;0;0#300~-\x1B\\"));
  EXPECT_EQ(big.h.rec()->BitsProPixel, 1);
  EXPECT_EQ(big.at(0, 0), (Bytes{255, 255, 255}));
}

TEST(SIXELTest, NumbersAndDamagedData) {
  const Bytes digits = text("\r\f12.5;");
  SInt64 at = 0;
  EXPECT_EQ(readSIXELNumber(digits.data(), &at, SInt64(digits.size())), 12);
  EXPECT_EQ(digits[std::size_t(at)], ';');
  const Bytes long9 = text("123456789");
  at = 0;
  EXPECT_EQ(readSIXELNumber(long9.data(), &at, 9), 12345678);

  struct Case {
    const char* what;
    std::string data;
  };
  const Case cases[] = {
      {"no introducer", "Pq~-"},
      {"no q", "\x1BP0;1;0x~-"},
      {"a repeat of 99,999,999 columns", "\x1BPq!99999999~-\x1B\\"},
      {"a stated size beyond the budget", "\x1BPq\"1;1;99999999;99999999!99999999~-\x1B\\"},
      {"the end inside a colour", "\x1BPq#1;2;"},
      {"a repeat at the end", "\x1BPq!5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SixelRead r;
    EXPECT_FALSE(r.read(c.data));
    EXPECT_EQ(getCurrentImageContext(r.h.document.get()), nullptr);
  }
}

}  // namespace
}  // namespace od
