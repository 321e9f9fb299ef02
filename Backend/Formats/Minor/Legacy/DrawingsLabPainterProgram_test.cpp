// The real ordalith converts a Lotus PIC chart, an Acorn Draw file, IPLab images of
// both forms, a Painter RIFF document and a QNT frame to PNG: each is found by the
// detection chain (File > Open's and the browser's road), the run exits 0, and the PNG,
// read by Pillow, is the picture the open gives and holds the pixels the file's layout
// says.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Backend/Formats/Minor/Legacy/LegacyRasterTestSupport.h"
#include "tests/ProgramSupport.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;
using test::RGBPicture;

// 16-bit grey PNGs by their high bytes (Pillow's own conversion to RGB clips them).
RGBPicture labPainterPillowOf(const test::ScratchFolder& folder, const std::string& png) {
  const std::string out = folder.file("pillow.ppm");
  if (!test::runCommand("/usr/bin/python3 -c \"import numpy as np; from PIL import Image; im = Image.open('" + png +
                        "'); a = np.asarray(im); im = Image.fromarray((a.astype(np.uint32) >> 8).astype(np.uint8)) "
                        "if a.dtype != np.uint8 else im; im.convert('RGB').save('" + out + "')\""))
    return {};
  return test::parsePPM(test::readFileBytes(out));
}

void labPainterBE(Bytes& b, UInt32 v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) b.push_back(UInt8(v >> (8 * i)));
}
void labPainterLE(Bytes& b, UInt32 v) {
  for (int i = 0; i < 4; ++i) b.push_back(UInt8(v >> (8 * i)));
}

struct LabPainterFile {
  std::string name;
  Bytes bytes;
  OSType format;
  SInt64 width, height;
  // One pixel the layout fixes: where, and its colour.
  SInt64 x, y;
  test::LegacyPixel colour;
};

std::vector<LabPainterFile> labPainterFiles() {
  std::vector<LabPainterFile> files;
  // Lotus: a triangle filled in colour 4 (red among the default colours).
  Bytes lotus = {0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x44, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x7F, 0x09, 0x06,
                 0xB4, 0x30, 2};
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{100, 2000}, {500, 2000}, {300, 1600}})
    labPainterBE(lotus, UInt32(x), 2), labPainterBE(lotus, UInt32(y), 2);
  lotus.push_back(0x60);
  files.push_back({"chart.pic", lotus, FOUR_CHAR_CODE("LPIC"), 3200, 2311, 300, 400, {255, 0, 0}});
  // Acorn Draw: a 64 x 32 page with a path object only.
  Bytes acorn = {'D', 'r', 'a', 'w'};
  for (UInt32 v : {201u, 0u}) labPainterLE(acorn, v);
  acorn.insert(acorn.end(), 12, ' ');
  for (UInt32 v : {0u, 0u, 64u * 256, 32u * 256, 2u, 44u, 0u, 0u, 0u, 0u, 0u, 0u, 256u, 0u, 0u})
    labPainterLE(acorn, v);
  files.push_back({"page.aff", acorn, FOUR_CHAR_CODE("Draw"), 64, 32, 10, 10, test::kLegacyWhite});
  // IPLab tagged: unsigned 16-bit samples 0, 1000, 2000 (mapped to 0, 32,768, 65,535).
  Bytes tagged = {'m', 'm', 'm', 'm', 0, 0, 0, 0, 'd', 'a', 't', 'a'};
  for (UInt32 v : {0u, 3u, 1u, 1u, 1u, 1u, 2u}) labPainterBE(tagged, v, 4);
  for (UInt32 v : {0u, 1000u, 2000u}) labPainterBE(tagged, v, 2);
  files.push_back({"cells.ipl", tagged, FOUR_CHAR_CODE("IPLI"), 3, 1, 2, 0, test::kLegacyWhite});
  // IPLab Macintosh form: 8-bit samples.
  Bytes mac(2120, 0);
  mac[5] = 0, mac[9] = 2, mac[13] = 1;
  mac.insert(mac.end(), {40, 200});
  files.push_back({"old.IPL", mac, FOUR_CHAR_CODE("IPLI"), 2, 1, 1, 0, {200, 200, 200}});
  // Painter RIFF: RGB, one row of two pixels, type 1 rows.
  Bytes riff;
  labPainterBE(riff, 0x00020000, 4);
  for (UInt32 v : {1u, 2u, 0u, 2u, 0u, 0u}) labPainterBE(riff, v, 2);
  for (UInt32 v : {28u, 34u, 40u}) labPainterBE(riff, v, 4);
  riff.insert(riff.end(), {1, 50, 0, 1, 5, 0, 1, 60, 0, 1, 6, 0, 1, 70, 0, 1, 7, 0});
  files.push_back({"paint.rif", riff, FOUR_CHAR_CODE("RIFF"), 2, 1, 1, 0, {55, 66, 77}});
  // QNT: 16, 128, 16, 128, 16, 128 groups (grey 16), the first pixel Y 255 and Cr 255.
  Bytes qnt(829440, 0);
  for (std::size_t i = 0; i < qnt.size(); i += 6) std::memcpy(qnt.data() + i, "\x10\x80\x10\x80\x10\x80", 6);
  qnt[0] = 255, qnt[3] = 255;
  files.push_back({"frame.qnt", qnt, FOUR_CHAR_CODE("QNT "), 720, 576, 0, 0, {255, 166, 255}});
  return files;
}

TEST(DrawingsLabPainterProgram, EachFormatConvertedToPNG) {
  const std::string program = test::ordalithProgram();
  OD_REQUIRE_INSTALLED(!program.empty(), "the ordalith program of this build (target ordalith)");
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  test::ScratchFolder folder;
  const std::string log = folder.file("ordalith.log");
  for (const LabPainterFile& f : labPainterFiles()) {
    const std::string path = folder.file(f.name);
    ASSERT_TRUE(test::writeFileBytes(path, f.bytes));
    test::CodecHarness h;
    const RGBPicture opened = test::openedWithLoadIndex(h, 1, path);
    ASSERT_EQ(opened.width, f.width) << f.name;
    ASSERT_EQ(opened.height, f.height) << f.name;
    EXPECT_EQ(h.rec()->Format, f.format) << f.name;
    const std::string png = folder.file(f.name + ".png");
    ASSERT_EQ(test::runProgramStatus("-convert " + path + " -to " + png, log), 0)
        << f.name << "\n" << test::captureCommand("cat " + log);
    const RGBPicture written = labPainterPillowOf(folder, png);
    EXPECT_EQ(written, opened) << f.name;
    ASSERT_EQ(written.width, f.width) << f.name;
    EXPECT_EQ(test::legacyPixelAt(written, f.x, f.y), f.colour) << f.name;
  }
  // A QNT frame one byte longer is no QNT frame: nothing reads it.
  Bytes longer(829441, 16);
  ASSERT_TRUE(test::writeFileBytes(folder.file("long.qnt"), longer));
  EXPECT_NE(test::runProgramStatus("-convert " + folder.file("long.qnt") + " -to " + folder.file("long.png"), log), 0);
}

}  // namespace
}  // namespace od
