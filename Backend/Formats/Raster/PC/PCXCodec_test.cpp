/*
 * Checks the PCX reader and writer from both sides. Reading is tested on files made by other
 * programs, with pcxtoppm's output as the expected pixels, and on small files built byte by byte
 * for palette rules, damaged data and layouts that must be declined. Writing is tested first on
 * coded rows alone, then by saving whole documents and letting outside programs decode the result.
 * The hand-made cases also look at the incomplete-data report, state that outlives a read, so they
 * clear it before the read whose report they check.
 */
#include "Backend/Formats/Raster/PC/PCXCodec.h"

#include <gtest/gtest.h>

#include "Backend/Formats/Raster/PC/PCTestSupport.h"
#include "Backend/Formats/SaveRoutine/SaveRoadTestSupport.h"
#include "Backend/Formats/SaveRoutine/SaveRoutine.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODQContexts.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;
using test::PCReaderHarness;

constexpr int kW = 13, kH = 7;  // an odd width: scanlines carry a pad byte

/// kW × kH pixels of `colours` distinct colours (2 to 256), or of every level when 0.
Bytes testRGB(int colours) {
  // The three multipliers are odd, so values of c below 256 never share a colour. The i / kW term
  // shifts the pattern from row to row, so that a row put in the wrong place shows.
  Bytes rgb;
  for (int i = 0; i < kW * kH; ++i) {
    if (colours == 0) {
      // Red alone tells the pixels apart: i * 2 climbs from 0 to 180 without a repeat, giving 91
      // colours, too many for a 16-colour layout.
      rgb.insert(rgb.end(), {UInt8(i * 2), UInt8(255 - i), UInt8(i * 7)});
    } else {
      const int c = (i * 5 + i / kW) % colours;
      rgb.insert(rgb.end(), {UInt8(c * 97 % 256), UInt8(c * 53 % 256), UInt8(c * 151 % 256)});
    }
  }
  return rgb;
}

bool readPCX(PCReaderHarness& h, const Bytes& file, const std::string& name = "t.pcx") {
  // The arguments borrow the harness's context and document and the bytes of the file; nothing is
  // copied here, so all of them must live until the read returns.
  CodecReadArgs a;
  a.context = h.context.get();
  a.document = h.document.get();
  a.bytes = file.data();
  a.length = SInt64(file.size());
  a.fileName = name;
  return readPCXImage(a);
}

TEST(PCXCodec, ReadsEveryLayoutOfOtherWritersAsPcxtoppmDoes) {
  OD_REQUIRE_INSTALLED(test::havePillow() && test::haveTool("convert") && test::haveTool("ppmtopcx") &&
                           test::haveTool("pcxtoppm"),
                       "Debian's python3-pil, ImageMagick and netpbm");
  test::ScratchFolder folder;
  // One-bit files show black and white whatever their two header colours are.
  Bytes bw = testRGB(2);
  // Colour 0 of testRGB is black and colour 1 is (97, 53, 151), with no zero component, so this
  // turns each pixel wholly black or wholly white.
  for (UInt8& v : bw) v = v ? 255 : 0;
  ASSERT_TRUE(test::writeFileBytes(folder.file("bw.ppm"), test::ppmFile(kW, kH, bw)));
  ASSERT_TRUE(test::writeFileBytes(folder.file("c4.ppm"), test::ppmFile(kW, kH, testRGB(4))));
  ASSERT_TRUE(test::writeFileBytes(folder.file("c16.ppm"), test::ppmFile(kW, kH, testRGB(16))));
  ASSERT_TRUE(test::writeFileBytes(folder.file("c200.ppm"), test::ppmFile(kW, kH, testRGB(0))));
  // The command stops inside its double-quoted Python text; each Pillow case below adds its save
  // call, the closing quote and the input file's name.
  const std::string pil = "/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); ";
  // The bits and planes are what the tool is expected to write. They are checked against the
  // file's header, so a tool that picks another layout fails the case instead of quietly testing
  // the wrong one.
  struct Case {
    const char* name;
    std::string command;  // writes out.pcx
    UInt8 bits, planes;
  } cases[] = {
      {"ppmtopcx -packed, 1 bit", "ppmtopcx -packed bw.ppm > out.pcx", 1, 1},
      {"ppmtopcx -packed, 2 bits", "ppmtopcx -packed c4.ppm > out.pcx", 2, 1},
      {"ppmtopcx -packed, 4 bits", "ppmtopcx -packed c16.ppm > out.pcx", 4, 1},
      {"ppmtopcx -planes, four 1-bit planes", "ppmtopcx -planes 4 c16.ppm > out.pcx", 1, 4},
      {"ppmtopcx -8bit", "ppmtopcx -8bit c16.ppm > out.pcx", 8, 1},
      {"ppmtopcx -24bit", "ppmtopcx -24bit c200.ppm > out.pcx", 8, 3},
      {"ImageMagick, 24 bits", "convert c200.ppm out.pcx", 8, 3},
      {"ImageMagick, 256 colours", "convert c200.ppm -type palette out.pcx", 8, 1},
      {"Pillow, RGB", pil + "im.save('out.pcx')\" c200.ppm", 8, 3},
      {"Pillow, palette", pil + "im.convert('P').save('out.pcx')\" c16.ppm", 8, 1},
      {"Pillow, 1 bit", pil + "im.convert('1', dither=0).save('out.pcx')\" c16.ppm", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases write the same name. Without this, a command that wrote nothing could pass with
    // the file of the case before it.
    std::remove(folder.file("out.pcx").c_str());
    ASSERT_TRUE(test::runCommand("(cd " + folder.path() + " && " + c.command + ")"));
    const Bytes file = test::readFileBytes(folder.file("out.pcx"));
    // The header takes 128 bytes; this must hold before bytes 3 and 65 are looked at.
    ASSERT_GT(file.size(), 128u);
    ASSERT_EQ(file[3], c.bits);
    ASSERT_EQ(file[65], c.planes);
    ASSERT_TRUE(test::runCommand("(pcxtoppm " + folder.file("out.pcx") + " > " + folder.file("oracle.ppm") + ")"));
    const Bytes expected = test::ppmPixels(folder.file("oracle.ppm"));
    ASSERT_FALSE(expected.empty());
    PCReaderHarness h;
    ASSERT_TRUE(readPCX(h, file));
    EXPECT_EQ(h.verfahren(), "PCX");
    // The expected PPM pixels have no alpha, so only red, green and blue are compared.
    EXPECT_EQ(test::rgbOfRGBA(h.rgba()), expected);
  }
}

/// A header of the given layout, then the data.
Bytes pcxFile(UInt8 bits, UInt8 planes, int width, int height, int bytesPerLine, const Bytes& data,
              const Bytes& headerPalette = {}, UInt8 version = 5) {
  // Bytes not set below stay 0, among them the left and top edges at 4 to 7. That is why the right
  // and bottom edges are the width and height less one: a width of 300 is stored as 299, bytes
  // 0x2B and 0x01.
  Bytes f(128, 0);
  f[0] = 0x0A;
  f[1] = version;
  f[2] = 1;
  f[3] = bits;
  f[8] = UInt8(width - 1);
  f[9] = UInt8((width - 1) >> 8);
  f[10] = UInt8(height - 1);
  f[11] = UInt8((height - 1) >> 8);
  // Sixteen colours of three bytes fill offsets 16 to 63. The copy has no length check, so a
  // longer palette would run into the fields behind it; an empty one leaves all entries 0.
  std::copy(headerPalette.begin(), headerPalette.end(), f.begin() + 16);
  f[65] = planes;
  f[66] = UInt8(bytesPerLine);
  f[67] = UInt8(bytesPerLine >> 8);
  // The data goes in as given: callers must have run-coded it already and must append any end
  // palette themselves.
  f.insert(f.end(), data.begin(), data.end());
  return f;
}

// The 0x0C marker and 256 colours make 769 bytes, which have to be the last of the file. Each
// index maps to its own grey level, so pixels can be read as indices.
Bytes greyEndPalette() {
  Bytes p = {0x0C};
  for (int i = 0; i < 256; ++i) p.insert(p.end(), {UInt8(i), UInt8(i), UInt8(i)});
  return p;
}

TEST(PCXCodec, PaletteRulesRunsPastScanlinesAndDeclinedLayouts) {
  {
    // Pillow refuses such a run as an overrun: the rows before it are the picture.
    SCOPED_TRACE("a run of 5 with 4 bytes left in its scanline is damage");
    // The first four bytes are literals and fill row 0. 0xC5 has both top bits set, so its low six
    // bits ask for 5 pixels of 0x09, one more than row 1 can hold.
    Bytes data = {0x01, 0x02, 0x03, 0x04, 0xC5, 0x09, 0x05};
    const Bytes end = greyEndPalette();
    data.insert(data.end(), end.begin(), end.end());
    PCReaderHarness h;
    // Clears what an earlier read may have reported, so that the checks below speak of this read
    // alone.
    clearIncompleteImageData();
    ASSERT_TRUE(readPCX(h, pcxFile(8, 1, 4, 3, 4, data)));
    EXPECT_TRUE(damagedImageDataReported());
    EXPECT_NE(incompleteImageDataReason().find("past its scanline's end"), std::string::npos)
        << incompleteImageDataReason();
    EXPECT_EQ(test::rgbOfRGBA(h.rgba()), Bytes({1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}));
  }
  {
    SCOPED_TRACE("an 8-bit file too short for an end palette reads as grey, damaged");
    PCReaderHarness h;
    clearIncompleteImageData();
    ASSERT_TRUE(readPCX(h, pcxFile(8, 1, 2, 1, 2, {0x40 - 1, 0x20})));
    EXPECT_EQ(test::rgbOfRGBA(h.rgba()), Bytes({63, 63, 63, 32, 32, 32}));
    EXPECT_TRUE(damagedImageDataReported());
  }
  {
    // Its last 768 bytes are pixels, not colours: grey levels, as Pillow shows them; the
    // colours are lost, so the load is damaged (pcxtoppm refuses such a file).
    SCOPED_TRACE("an 8-bit file that ends with its last row has no palette: damaged");
    Bytes data;
    // Staying below 0xC0 keeps a byte from being taken as a run count. The last 769 bytes start at
    // data[431], which is 431 * 7 % 192 = 137 and not the 0x0C of a palette marker.
    for (int i = 0; i < 40 * 30; ++i) data.push_back(UInt8(i * 7 % 0xC0));  // each byte a literal
    PCReaderHarness h;
    clearIncompleteImageData();
    ASSERT_TRUE(readPCX(h, pcxFile(8, 1, 40, 30, 40, data)));
    const Bytes rgb = test::rgbOfRGBA(h.rgba());
    ASSERT_EQ(rgb.size(), data.size() * 3);
    for (std::size_t i = 0; i < data.size(); ++i) ASSERT_EQ(rgb[3 * i], data[i]) << i;
    EXPECT_TRUE(damagedImageDataReported());
    EXPECT_NE(incompleteImageDataReason().find("its 256-colour palette is missing"), std::string::npos)
        << incompleteImageDataReason();
  }
  {
    // As ImageMagick writes RGBA (and it, GraphicsMagick and Pillow read it): the fourth
    // plane is the alpha, not dropped.
    SCOPED_TRACE("four 8-bit planes are red, green, blue and alpha");
    // The row holds its planes one after another, two bytes each: red 200, 10; green 20, 100; blue
    // 30, 50; alpha 255, 128. 200 and 255 are not below 0xC0, so each needs a run of one, 0xC1,
    // before it.
    const Bytes data = {0xC1, 200, 10, 20, 100, 30, 50, 0xC1, 255, 128};
    PCReaderHarness h;
    clearIncompleteImageData();
    ASSERT_TRUE(readPCX(h, pcxFile(8, 4, 2, 1, 2, data)));
    EXPECT_FALSE(incompleteImageDataReported());
    const Bytes rgba = h.rgba();
    const Bytes expected = {200, 20, 30, 255, 10, 100, 50, 128};
    ASSERT_EQ(rgba.size(), expected.size());
    for (std::size_t i = 0; i < rgba.size(); ++i) EXPECT_NEAR(rgba[i], expected[i], 1) << i;
  }
  {
    SCOPED_TRACE("a 1-bit file with an all-zero palette: 0 black, 1 white");
    PCReaderHarness h;
    // The second byte of the line is padding. 0x5A is 01011010 with the leftmost pixel in the top
    // bit, so the row starts black, white, black, white.
    ASSERT_TRUE(readPCX(h, pcxFile(1, 1, 8, 1, 2, {0x5A, 0x00})));
    const Bytes rgb = test::rgbOfRGBA(h.rgba());
    for (int x = 0; x < 8; ++x) EXPECT_EQ(rgb[3 * x], (0x5A >> (7 - x)) & 1 ? 255 : 0) << x;
  }
  {
    SCOPED_TRACE("four planes whose 16 header entries are equal take the default palette");
    // Pixel 0 index 4 (plane 2), pixel 1 index 15 (every plane), pixel 2 index 1 (plane 0).
    const Bytes data = {0x60, 0x40, 0xC1, 0xC0, 0x40};
    PCReaderHarness h;
    ASSERT_TRUE(readPCX(h, pcxFile(1, 4, 3, 1, 1, data, Bytes(48, 9))));
    EXPECT_EQ(h.rec()->BitsProPixel, 4);
    EXPECT_EQ(test::rgbOfRGBA(h.rgba()), Bytes({255, 0, 0, 255, 255, 255, 0, 0, 255}));
  }
  {
    // The file ends inside its header: a cut PCX file, said so, not one of no format.
    SCOPED_TRACE("a header cut after 40 bytes is damage");
    const Bytes whole = pcxFile(8, 1, 2, 1, 2, {0, 0});
    PCReaderHarness h;
    clearIncompleteImageData();
    // The read fails, yet damage must be reported: that is what sets a cut PCX file apart from one
    // that is not PCX at all.
    EXPECT_FALSE(readPCX(h, Bytes(whole.begin(), whole.begin() + 40)));
    EXPECT_TRUE(damagedImageDataReported());
    EXPECT_NE(incompleteImageDataReason().find("ends inside its header"), std::string::npos)
        << incompleteImageDataReason();
  }
  // The first two files have enough bytes for their one row, so only the pairing of bits and
  // planes can be the reason to decline them. The encoding and version cases change one header
  // byte of an 8-bit file of 2 x 1 pixels.
  struct Declined {
    const char* name;
    Bytes file;
  } declined[] = {
      {"2 bits in 2 planes", pcxFile(2, 2, 4, 1, 1, {0, 0})},
      {"4 bits in 3 planes", pcxFile(4, 3, 2, 1, 1, {0, 0, 0})},
      {"bytes per line below the width", pcxFile(8, 1, 10, 1, 9, Bytes(10, 0))},
      {"1 byte per line at 24 bits", pcxFile(8, 3, 300, 1, 1, Bytes(72, 0))},
      {"encoding 0", [] { Bytes f = pcxFile(8, 1, 2, 1, 2, {0, 0}); f[2] = 0; return f; }()},
      {"version 4", pcxFile(8, 1, 2, 1, 2, {0, 0}, {}, 4)},
      {"header only", Bytes(100, 0x0A)},
  };
  for (const Declined& c : declined) {
    SCOPED_TRACE(c.name);
    PCReaderHarness h;
    EXPECT_FALSE(readPCX(h, c.file));
    // A declined file must also leave the document without a picture.
    EXPECT_EQ(getCurrentImageContext(h.document.get()), nullptr);
  }
  {
    // A header's size buys nothing: the picture is the rows the data reaches, and a world
    // of the size it claims is never made.
    SCOPED_TRACE("a picture of 65,520 x 65,535 in 6 KB opens as the rows its runs fill");
    Bytes runs;
    for (int i = 0; i < 3000; ++i) runs.insert(runs.end(), {0xFF, UInt8(i)});  // 63 bytes each, 1,040 a row
    Bytes f = pcxFile(8, 1, 65520, 65535, 65520, runs);
    PCReaderHarness h;
    clearIncompleteImageData();
    ASSERT_TRUE(readPCX(h, f));
    EXPECT_EQ(h.rec()->Breite, 65520);
    // The runs hold 189,000 pixels, which is two full rows of 65,520 and part of a third. The
    // division drops the part, so two rows are expected.
    EXPECT_EQ(h.rec()->Hoehe, 3000 * 63 / 65520);
    EXPECT_TRUE(incompleteImageDataReported());
  }
}

TEST(PCXCodec, CodesRunsAndSinglesAsTheFormatDoes) {
  // Six bits of count allow runs of at most 63, coded as 0xFF. The writer wraps a lone 0x80 or
  // 0x41 in a run of one, although a reader takes bytes below 0xC0 as literals.
  struct Case {
    const char* name;
    Bytes in, out;
  } cases[] = {
      {"a lone 0x80", {0x80}, {0xC1, 0x80}},
      {"a lone low byte stands for itself", {0x3F}, {0x3F}},
      {"a pair", {5, 5}, {0xC2, 5}},
      {"64 equal bytes: 63 and a single", Bytes(64, 0x41), {0xFF, 0x41, 0xC1, 0x41}},
      {"a run ends where the bytes differ", {7, 7, 7, 0xC0}, {0xC3, 7, 0xC1, 0xC0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<UInt8> out;
    encodePCXPlaneRow(c.in.data(), SInt64(c.in.size()), &out);
    EXPECT_EQ(out, c.out);
  }
}

using PCXSaveRoadTest = testsupport::SaveRoadFixture;

TEST_F(PCXSaveRoadTest, SavedFilesReadBackThroughPcxtoppmAndPillow) {
  OD_REQUIRE_INSTALLED(test::havePillow() && test::haveTool("pcxtoppm"), "Debian's python3-pil and netpbm");
  test::ScratchFolder scratch;
  const Bytes colour = testRGB(0);
  Bytes grey;
  // The level wraps for the last five pixels: 90 * 3 = 270 is stored as 14.
  for (int i = 0; i < kW * kH; ++i) grey.push_back(UInt8(i * 3));
  Bytes pgm;
  {
    const std::string head = "P5\n" + std::to_string(kW) + " " + std::to_string(kH) + "\n255\n";
    pgm.assign(head.begin(), head.end());
    pgm.insert(pgm.end(), grey.begin(), grey.end());
  }
  Bytes greyRGB;
  for (UInt8 g : grey) greyRGB.insert(greyRGB.end(), {g, g, g});
  struct Case {
    const char* name;
    Bytes source;
    const char* sourceName;
    Bytes expected;
  } cases[] = {
      {"colour", test::ppmFile(kW, kH, colour), "in.ppm", colour},
      {"grey", pgm, "in.pgm", greyRGB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture's folder holds the source and the saved file; what the outside decoders produce
    // goes to the scratch folder.
    folder.write(c.sourceName, std::string(c.source.begin(), c.source.end()));
    testsupport::Doc doc = open(c.sourceName);
    ASSERT_TRUE(doc.data);
    params->lastSaveFileTypeIndex = 6;
    ASSERT_TRUE(saveImageDocument(context, doc.get(), "out.pcx", nullptr, nullptr, nullptr, folder.ref(), true, false,
                                  false, false, 1, true, context->savePrefsPtr(), defaults.get()));
    const Bytes file = test::readFileBytes(folder.at("out.pcx"));
    ASSERT_GT(file.size(), 128u);
    EXPECT_EQ(file[1], 5);
    // The line length is stored low byte first; the shift binds tighter than the |, so no brackets
    // are needed.
    const int bytesPerLine = file[66] | file[67] << 8;
    EXPECT_EQ(bytesPerLine, kW + 1);  // odd width: a pad byte
    ASSERT_TRUE(test::runCommand("(pcxtoppm " + folder.at("out.pcx") + " > " + scratch.file("back.ppm") + ")"));
    EXPECT_EQ(test::ppmPixels(scratch.file("back.ppm")), c.expected);
    // A second, independent decoder has to agree, so a misreading peculiar to pcxtoppm cannot hide
    // a bad file.
    EXPECT_EQ(test::rgbOfRGBA(test::pillowRGBA(scratch, folder.at("out.pcx"))), c.expected);
  }
}

// An RGBA file of ImageMagick's (four 8-bit planes) saved again keeps its alpha plane:
// ImageMagick reads the same pixels and alpha from both.
TEST_F(PCXSaveRoadTest, AFileOfFourPlanesSavesItsAlpha) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  // The alpha is the column over the width, from 0 on the left to 12/13, about 235, on the right.
  // A lost or constant alpha plane therefore cannot pass.
  ASSERT_TRUE(test::runCommand("(cd " + folder.path +
                               " && convert -size 13x7 gradient:red-blue -alpha set -channel A -fx 'i/w' +channel "
                               "in.pcx)"));
  // Gives headerless pixels of four bytes each. It uses EXPECT because gtest's ASSERT macros
  // return without a value, which a function that returns bytes cannot do.
  const auto imageMagickRGBA = [&](const std::string& name) {
    const std::string raw = folder.at(name) + ".rgba";
    EXPECT_TRUE(test::runCommand("(convert " + folder.at(name) + " -depth 8 RGBA:" + raw + ")"));
    return test::readFileBytes(raw);
  };
  // Confirms that the source really has four planes, or the test would prove nothing about alpha.
  // at() throws on a file that is too short.
  ASSERT_EQ(test::readFileBytes(folder.at("in.pcx")).at(65), 4);
  const Bytes expected = imageMagickRGBA("in.pcx");
  ASSERT_EQ(expected.size(), std::size_t(13 * 7 * 4));
  testsupport::Doc doc = open("in.pcx");
  ASSERT_TRUE(doc.data);
  params->lastSaveFileTypeIndex = 6;
  ASSERT_TRUE(saveImageDocument(context, doc.get(), "out.pcx", nullptr, nullptr, nullptr, folder.ref(), true, false,
                                false, false, 1, true, context->savePrefsPtr(), defaults.get()));
  const Bytes file = test::readFileBytes(folder.at("out.pcx"));
  ASSERT_GT(file.size(), 128u);
  EXPECT_EQ(file[65], 4);
  const Bytes back = imageMagickRGBA("out.pcx");
  // The loop below indexes both buffers by this one size.
  ASSERT_EQ(back.size(), expected.size());
  int far = 0;
  // Each comparison adds 0 or 1, so this counts components more than one level off and gives one
  // failure for the picture, not up to 364.
  for (std::size_t i = 0; i < back.size(); ++i) far += std::abs(int(back[i]) - int(expected[i])) > 1;
  EXPECT_EQ(far, 0);
}

}  // namespace
}  // namespace od
