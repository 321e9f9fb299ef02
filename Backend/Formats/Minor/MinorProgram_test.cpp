// Every sample of this folder's readers reaches the user's roads: format detection, the
// open dispatch by its load index, and the real ordalith's conversion to PNG all give
// the reader's picture.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "Backend/Formats/Minor/BLPTexture.h"
#include "Backend/Formats/Minor/DDSACE.h"
#include "Backend/Formats/Minor/GimpCSource.h"
#include "Backend/Formats/Minor/HomeComputer.h"
#include "Backend/Formats/Minor/JPEGCarriers.h"
#include "Backend/Formats/Minor/MinorTestSupport.h"
#include "Backend/Formats/Minor/SIXEL.h"
#include "Backend/Formats/Minor/SmallModules.h"
#include "Backend/Formats/Minor/Softimage.h"
#include "Backend/Formats/Minor/Unix/PAMPFM.h"
#include "Backend/Formats/Minor/Unix/SGICodec.h"
#include "Backend/Formats/Minor/XCFReader.h"
#include "Backend/Formats/Open/LoadDocument.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Platform/CarbonCore/Files.h"
#include "tests/CoreContextSupport.h"
#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;
using test::RGBPicture;

// One small valid file is made for each format and read directly by its reader; that picture is
// the reference for opening the same file from disk by load index, by format detection and through
// the ordalith program. Most samples are built byte by byte, others with the tools of their
// formats, and the test itself adds those wrapped around a JPEG from cjpeg. A sample without a
// reader brings its expected picture along. A load index of 0 or a cleared detected flag leaves
// out the roads that do not apply.
struct Sample {
  const char* name;
  std::string fileName;
  SInt32 loadIndex;
  test::Reader reader;
  Bytes file;
  // Readers of a file's neighbours (a companion or a resource fork) state their picture.
  RGBPicture expected = {};
  std::string companion = {};
  Bytes companionBytes = {};
  // Detection offers the file to an earlier reader first.
  bool detected = true;
};

// Each level is repeated for red, green and blue, the form in which RGBPicture holds its pixels.
Bytes greyLevels(std::initializer_list<UInt8> levels) {
  Bytes out;
  for (UInt8 v : levels) out.insert(out.end(), {v, v, v});
  return out;
}

Bytes textOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes numbered(std::size_t n) {
  Bytes b(n);
  // i × 31 alone repeats after 256 bytes. Adding i / 251 shifts the pattern, so that blocks or
  // rows taken from the wrong place differ from the right ones.
  for (std::size_t i = 0; i < n; ++i) b[i] = UInt8(i * 31 + i / 251);
  return b;
}

// The small modules' samples, built from their layouts or by the tools of their formats.
std::vector<Sample> smallModuleSamples(const test::ScratchFolder& folder) {
  std::vector<Sample> all;
  // The pixel counts follow from the sizes: 4 × 3 pixels of one byte take 12 bytes here, and 3 × 2
  // take 6 in the TCL sample.
  all.push_back({"Gatan", "a.gsh", 70, readGatanImage, test::gatanFile(4, 3, 1, 6, numbered(12))});
  all.push_back({"TCL", "a.tcl", 136, readTCLImage, test::tclFile(3, 2, numbered(6))});
  all.push_back({"CVP", "a.cvp", 144, readCVPImage, numbered(3 * 512 * 512)});
  all.push_back({"Magic Lantern", "a.422", 0, readMagicLantern422Image, numbered(691200)});
  all.push_back({"BSB", "a.kap", 199, readBSBImage,
                 test::bsbFile("BSB/NA=T,RA=6,2,DU=1\nRGB/1,200,10,10\nRGB/2,5,5,250\n", {{{0, 2}, {1, 4}}, {{1, 6}}})});
  // Detection hands .mdc files to the camera raw developer first, which reads RD-175
  // files too (two pixels narrower): only the load index reaches this reader.
  Sample rd175{"RD-175", "a.mdc", 179, readMinoltaRD175Image, numbered(std::size_t(kRD175FileBytes))};
  rd175.detected = false;
  all.push_back(rd175);
  all.push_back({"MSX screen 12", "a.S12", 72, readMSXImage, test::msxFile(5)});
  all.push_back({"MSX screen 8", "a.sc8", 72, readMSXImage, test::msxFile(6, 8)});
  const std::string fuji = "BAS_IMAGE_FILE\nx\ny\n100\n100\n8\n3\n1\n4000\nend\n";
  // The text file holds the sizes and plate.IMG the pixels, so a reader given one block of bytes
  // cannot make the picture. The levels are inverted: 0, 100 and 255 in the data become 255, 155
  // and 0.
  all.push_back({"Fuji BAS", "plate.txt", 141, nullptr, Bytes(fuji.begin(), fuji.end()),
                 RGBPicture{3, 1, greyLevels({255, 155, 0})}, "plate.IMG", Bytes{0, 100, 255}});
  // Two 16-bit samples, 0x1000 and 0x2000, high byte first. The expected grey is 255 minus the
  // high byte: 239 and 223. The size is not in these bytes; the test adds it in a resource fork.
  all.push_back({"Fuji BAS resource", "fuji", 140, nullptr, Bytes{0x10, 0x00, 0x20, 0x00}, RGBPicture{2, 1, greyLevels({255 - 0x10, 255 - 0x20})}});
  {
    std::string pgm = "P5\n16 14\n255\n";
    Bytes b(pgm.begin(), pgm.end());
    const Bytes levels = numbered(16 * 14);
    b.insert(b.end(), levels.begin(), levels.end());
    EXPECT_TRUE(test::writeFileBytes(folder.file("in.pgm"), b));
    EXPECT_TRUE(test::shell("pgmtofs " + folder.file("in.pgm") + " > " + folder.file("made.fs")));
    all.push_back({"FaceSaver", "a.fs", 201, readFaceSaverImage, test::readFileBytes(folder.file("made.fs"))});
  }
  {
    std::string ikon;
    // compface takes a 48 × 48 bitmap as 16-bit words: three words a line and 48 lines make 144.
    for (int i = 0; i < 144; ++i) ikon += (i % 5 ? "0x1234," : "0xF00F,") + std::string(i % 3 == 2 ? "\n" : "");
    EXPECT_TRUE(test::writeFileBytes(folder.file("face.ikon"), Bytes(ikon.begin(), ikon.end())));
    EXPECT_TRUE(test::shell("compface " + folder.file("face.ikon") + " > " + folder.file("face.xf")));
    const Bytes xf = test::readFileBytes(folder.file("face.xf"));
    std::string mail = "Subject: hi\nX-Face: " + std::string(xf.begin(), xf.end());
    all.push_back({"X-Face", "mail.txt", 112, readXFaceImage, Bytes(mail.begin(), mail.end())});
  }
  return all;
}

std::vector<Sample> samples() {
  // A sixel character minus 63 gives six dots from the top down: '~' sets all six, and 'N' (78 -
  // 63 = 15) the upper four. '!2' repeats the next character, '$' goes back to the start of the
  // band and '-' on to the next one. The colours are percentages, and the picture is declared as 3
  // × 8, which takes two bands.
  const std::string six = "\x1BPq\"1;1;3;8#1;2;100;0;0#2;2;0;60;20#1~!2N-#2~~F$#1@-\x1B\\";
  Bytes ace(284, 0);
  const auto le = [&](std::size_t at, UInt32 v) { test::le32(ace, at, v); };
  std::memcpy(ace.data(), "SIMISA@@@@@@@@@@", 16);
  // A 2 × 2 picture with 3 channels, hence the 12 data bytes appended next. The offset at 216
  // counts from the end of the 16-byte signature: 284 - 16 = 268 points to the first of them.
  le(24, 2), le(28, 2), le(32, 14), le(36, 3), le(216, 284 - 16);
  ace.insert(ace.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  Bytes bgra;
  // The masks 0xFF0000, 0xFF00 and 0xFF belong to little-endian 32-bit pixels, so the bytes lie as
  // blue, green, red, alpha. Twelve pixels fill 4 × 3.
  for (int i = 0; i < 12; ++i) bgra.insert(bgra.end(), {UInt8(i * 20), UInt8(100 - i), UInt8(i * 7), 255});
  const std::string pamHeader = "P7\nWIDTH 3\nHEIGHT 2\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n";
  Bytes pam(pamHeader.begin(), pamHeader.end());
  for (int i = 0; i < 18; ++i) pam.push_back(UInt8(i * 14));
  const std::string pfmHeader = "PF\n2 2\n-1.0\n";
  Bytes pfm(pfmHeader.begin(), pfmHeader.end());
  for (int i = 0; i < 12; ++i) {
    const float f = float(i) / 11;
    UInt32 v;
    std::memcpy(&v, &f, 4);
    // The scale of -1.0 in the header declares little-endian floats by its sign, so the low byte
    // goes first whatever the host's order. The 12 values are 2 × 2 pixels of three channels, from
    // 0 to 1.
    for (int k = 0; k < 4; ++k) pfm.push_back(UInt8(v >> (8 * k)));
  }
  // A BLP1 palette texture of 3 × 2 with an alpha plane of opaque pixels.
  Bytes blp(156, 0);
  std::memcpy(blp.data(), "BLP1", 4);
  test::le32(blp, 4, 1), test::le32(blp, 12, 3), test::le32(blp, 16, 2), test::le32(blp, 20, 4);
  for (int k = 0; k < 256; ++k) blp.insert(blp.end(), {UInt8(k), UInt8(2 * k), UInt8(255 - k), 0});
  // One palette index for each of the six pixels; the six alpha bytes follow as a plane of their
  // own.
  blp.insert(blp.end(), {0, 9, 50, 100, 200, 255});
  blp.insert(blp.end(), 6, 255);
  // A verbatim 3 × 2 colour SGI file: the header, then each channel's rows from the bottom.
  Bytes sgi(512, 0);
  // The header values are big-endian, so small numbers sit in the odd bytes: 3 dimensions, width
  // 3, height 2 and 3 channels. Byte 2 stays 0 for uncompressed rows, and byte 3 asks for one byte
  // a sample.
  sgi[0] = 0x01, sgi[1] = 0xDA, sgi[3] = 1, sgi[5] = 3, sgi[7] = 3, sgi[9] = 2, sgi[11] = 3;
  // 3 × 2 pixels in 3 channels are 18 samples, and the factor 13 makes them all different, so a
  // swapped row or channel shows.
  for (int i = 0; i < 18; ++i) sgi.push_back(UInt8(i * 13 + 5));
  return {
      {"SIXEL", "a.six", 77, readSIXELImage, Bytes(six.begin(), six.end())},
      {"DDS", "a.dds", 186, readDDSImage, test::ddsFile(4, 3, 32, 0x41, 0xFF0000, 0xFF00, 0xFF, bgra)},
      {"ACE", "a.ace", 0, readACEImage, ace},
      {"Softimage PIC", "a.pic", 69, readSoftimagePICImage,
       test::picFile(3, 2, {{0, 2, 0xE0}}, {2, 10, 20, 30, 40, 50, 60, 70, 80, 90, 130, 1, 2, 3})},
      {"RLA", "a.rla", 123, readRLAImage, test::rlaFile(0, 3, 0, 2, 3, 0, {{0xFD, 1, 2, 3}, {2, 50}, {2, 60}}, 2)},
      {"PAM", "a.pam", 212, readPAMImage, pam},
      {"PFM", "a.pfm", 213, readPFMImage, pfm},
      {"SGI", "a.sgi", 49, readSGIImage, sgi},
      {"XCF", "a.xcf", 191, readXCFImage, test::xcfFile(5, 3, {{0, "only", 5, 3, 3, test::placedPixels(5, 3, 3)}})},
      {"GIMP C source", "a.c", 161, readCSourceImage,
       textOf("static const struct {} gimp_image = {\n  2, 2, 3,\n  \"\\377\\0\\0abc\"\n  \"\\1\\2\\3def\"\n};\n")},
      {"BLP", "a.blp", 206, readBLPTexture, blp},
  };
}

TEST(MinorProgram, SamplesOpenByDetectionByIndexAndThroughOrdalith) {
  const std::string program = test::ordalithProgram();
  OD_REQUIRE_INSTALLED(!program.empty(), "the ordalith program of this build (target ordalith)");
  OD_REQUIRE_INSTALLED(test::haveTool("pngtopnm"), "netpbm");
  OD_REQUIRE_INSTALLED(test::haveTool("cjpeg"), "libjpeg-turbo-progs");
  OD_REQUIRE_INSTALLED(test::haveTool("compface"), "compface");
  test::ScratchFolder folder;
  std::vector<Sample> all = samples();
  ASSERT_TRUE(test::writeFileBytes(folder.file("in.ppm"), test::ppmBytes(test::patternPicture(21, 13, 9))));
  ASSERT_TRUE(test::shell("cjpeg " + folder.file("in.ppm") + " > " + folder.file("in.jpg")));
  const Bytes sfw = test::sfwOf(test::readFileBytes(folder.file("in.jpg")));
  all.push_back({"SFW", "a.sfw", 99, readSFWImage, sfw});
  Bytes roll(20, 0);
  // The length of the embedded file goes in low byte first and with two bytes only, so it must
  // stay below 65,536; a JPEG of 21 × 13 pixels is far smaller.
  roll.insert(roll.end(), {UInt8(sfw.size()), UInt8(sfw.size() >> 8), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  roll.insert(roll.end(), sfw.begin(), sfw.end());
  all.push_back({"PWP", "a.pwp", 196, readPWPImage, roll});
  ASSERT_TRUE(test::shell("cjpeg -quality 64 -baseline " + folder.file("in.ppm") + " > " + folder.file("q64.jpg")));
  all.push_back({"Mavica 411", "a.411", 0, readMavica411Image, test::mavicaOf(test::readFileBytes(folder.file("q64.jpg")))});
  all.push_back({"Casio QV", "a.cam", 90, readCasioCAMImage,
                 test::camFile({{1, Bytes(100, 0)}, {4, test::readFileBytes(folder.file("in.jpg"))}})});
  for (Sample& s : smallModuleSamples(folder)) all.push_back(std::move(s));
  for (const Sample& s : all) {
    SCOPED_TRACE(s.name);
    const std::string path = folder.file(s.fileName);
    ASSERT_TRUE(test::writeFileBytes(path, s.file));
    // The companion has to lie beside the sample before any road opens it, because the reader
    // looks for it in the same folder.
    if (!s.companion.empty()) {
      ASSERT_TRUE(test::writeFileBytes(folder.file(s.companion), s.companionBytes));
    }
    if (std::string(s.name) == "Fuji BAS resource") {
      Bytes resource(3840, 0);
      // Each text is stored as a length byte and its digits. They give 16 bits, width 2 and height
      // 1, which fits the four data bytes of this sample.
      for (auto [at, text] : {std::pair<std::size_t, const char*>{1280, "16"}, {1536, "2"}, {1792, "1"}}) {
        resource[at] = UInt8(std::strlen(text));
        std::memcpy(resource.data() + at + 1, text, std::strlen(text));
      }
      FSRef ref;
      ASSERT_EQ(FSRefFromPOSIXPath(path, &ref), 0);
      ResourceMapFile* fork = nullptr;
      ASSERT_EQ(openResourceMapFile(&ref, 3, &fork), 0);
      ASSERT_EQ(addResourceToMapFile(fork, FOUR_CHAR_CODE("fff1"), 128, "", resource.data(), resource.size()), 0);
      // The fork is closed here, before the roads below open the file.
      ASSERT_EQ(closeResourceMapFile(&fork), 0);
    }
    // The direct reading is the reference, so this test proves that the roads agree with the
    // reader, not that the reader itself is right.
    const RGBPicture expected = s.reader ? test::readWith(s.reader, s.file, s.fileName) : s.expected;
    // Without this check a reader that failed would give an empty picture, and that would equal
    // the empty picture of a road that failed too.
    ASSERT_GT(expected.width, 0);
    // Two harnesses, so that a document opened by index cannot stand in for one that detection
    // failed to open.
    test::CodecHarness byIndex, detected;
    // ACE, Magic Lantern and Mavica files have no load index of their own: detection finds them.
    if (s.loadIndex) {
      EXPECT_EQ(test::openedWithLoadIndex(byIndex, s.loadIndex, path), expected) << "load index " << s.loadIndex;
    }
    if (!s.detected) continue;
    // Load index 1 leaves the choice of the reader to format detection.
    EXPECT_EQ(test::openedWithLoadIndex(detected, 1, path), expected) << "format detection";
    const std::string out = folder.file("out.png"), log = folder.file("ordalith.log");
    // Every sample uses the same output name. A PNG left by the previous one would hide a
    // conversion that wrote nothing.
    std::remove(out.c_str());
    ASSERT_TRUE(test::convertWithProgram(path, out, "PNG", log)) << test::captureCommand("cat " + log);
    // The PNG is decoded by pngtopnm and not by the program under test, so an error shared by its
    // PNG writer and reader cannot cancel out.
    EXPECT_EQ(test::netpbmPicture(folder, "pngtopnm " + out), expected);
  }
}

TEST(MinorProgram, LWFFilesGetTheirNoticeThroughDetectionAndTheOpenDispatch) {
  test::ScratchFolder folder;
  const std::string path = folder.file("a.lwf");
  ASSERT_TRUE(test::writeFileBytes(path, Bytes{0x57, 0x56, 1, 2, 3, 4, 5, 6}));
  // 142 reaches the format directly and 1 goes through detection. On both roads no document may
  // come back and the notice must be in the context's message.
  for (SInt32 index : {142, 1}) {
    SCOPED_TRACE(index);
    test::CodecHarness h;
    EXPECT_EQ(test::openDocumentWithLoadIndex(h.context.get(), index, path), nullptr);
    EXPECT_NE(h.context->messageStr.find("LWF/LDF import is only supported"), std::string::npos) << h.context->messageStr;
  }
}

}  // namespace
}  // namespace od
