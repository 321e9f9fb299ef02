// Damaged files for the legacy raster readers: counts that overrun the rows, copies
// from outside the picture, tables and offsets past the data, sizes the data cannot
// buy, and every file cut short. Each is decoded up to the damage or declined, never
// read past its data or written past its rows (the sanitizer build checks the
// memory), and what it claims never buys more than its data allows.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "Backend/Formats/Minor/Legacy/Commodore64.h"
#include "Backend/Formats/Minor/Legacy/DNoteDL.h"
#include "Backend/Formats/Minor/Legacy/LegacyRasterTestSupport.h"
#include "Backend/Formats/Minor/Legacy/MinorRasterReaders.h"
#include "Backend/Formats/Minor/Legacy/PackedReaders.h"
#include "Backend/Formats/Minor/Legacy/UncompressedScreens.h"
#include "Backend/Formats/Minor/Legacy/ZeigIBMPIC.h"
#include "Backend/Utils/Files/PictureBudget.h"

namespace od {
namespace {

using test::Bytes;

bool damagedPIXOpened(const CodecReadArgs& a) { return readAliasPIXImage(a, false); }
bool damagedGRPOpened(const CodecReadArgs& a) { return readGRPImage(a, false); }

struct Damaged {
  const char* what;
  test::Reader reader;
  std::string name;
  Bytes file;
  bool opens;  // whether the damaged file still opens (with what arrived)
  bool marked = true;  // whether what opens is marked damaged or cut
};

Bytes le(std::initializer_list<std::pair<UInt32, int>> fields) {
  Bytes b;
  for (const auto& [v, n] : fields) test::putLE(b, v, n);
  return b;
}

std::vector<Damaged> damagedFiles() {
  std::vector<Damaged> cases;
  // PIX: a count of 255 in a picture of 4 pixels; a packet cut in half.
  cases.push_back({"PIX counts past the picture", damagedPIXOpened, "x.pix", {0, 2, 0, 2, 0, 0, 0, 0, 0, 24, 255, 1, 2, 3, 255, 4, 5}, true});
  // PIX: runs of 2 that fill the 2 x 2 picture with a packet still to come (a count of 1
  // read as 2): the file is its runs alone.
  cases.push_back({"PIX runs filling the picture before the data ends", damagedPIXOpened, "x.pix",
                   {0, 2, 0, 2, 0, 0, 0, 0, 0, 24, 2, 1, 2, 3, 2, 4, 5, 6, 1, 7, 8, 9}, true});
  // MAG: flag A says every flag byte comes from flag B, which lies past the data; the
  // pixel data's offset too; the copies of the first row reach above the picture.
  {
    Bytes m = test::textBytes("MAKI02  x\x1A");
    Bytes h(32, 0);
    h[8] = 15, h[10] = 3;
    test::le32(h, 12, 80), test::le32(h, 16, 0x7FFFFF00), test::le32(h, 24, 0xFFFFFFF0);
    m.insert(m.end(), h.begin(), h.end());
    m.insert(m.end(), 48, 0x11);
    m.insert(m.end(), {0xFF, 0xFF});
    cases.push_back({"MAG offsets past the data", readMAGImage, "x.mag", m, true});
  }
  // CUT: a row whose count is longer than the rest of the file.
  cases.push_back({"CUT count past the data", readDrHaloImage, "x.CUT", {4, 0, 2, 0, 0, 0, 3, 0, 0x84, 1, 0, 200, 0, 0x81}, false});
  // TIM: a colour table longer than the file; an image block claiming 65,535 units.
  cases.push_back({"TIM table past the end", readTIMImage, "x.tim", le({{0x10, 4}, {9, 4}, {0x10000, 4}, {0, 4}}), false});
  cases.push_back({"TIM rows past the end", readTIMImage, "x.tim", le({{0x10, 4}, {2, 4}, {12, 4}, {0, 4}, {0xFFFF, 2}, {0xFFFF, 2}, {0x7C00, 2}}), false});
  // PC Paint: a 16-bit count of 65,535 copies into a 16 × 2 picture.
  cases.push_back({"PC Paint run past the rows", readPCPaintImage, "x.pic",
                   le({{0x1234, 2}, {16, 2}, {2, 2}, {0, 4}, {0xFF01, 2}, {0, 1}, {0, 2}, {0, 2}, {1, 2}, {11, 2}, {0, 2},
                       {0xEE, 1}, {0xEE, 1}, {0, 1}, {0xFFFF, 2}, {0xAA, 1}}),
                   // Bytes past the top row are dropped: the format's writers end runs past it.
                   true, false});
  // BAYO: tile data that ends inside a line.
  {
    Bytes b(48, 0);
    std::memcpy(b.data(), "BAYO", 4);
    test::le32(b, 8, 1), test::le32(b, 44, 48);
    Bytes at(28, 0);
    test::le32(at, 16, 8), test::le32(at, 20, 8), test::le32(at, 24, 4);
    b.insert(b.end(), at.begin(), at.end());
    b.insert(b.end(), 768 + 16, 0);
    b.insert(b.end(), {0x40, 200, 0xFF, 0xFF});
    cases.push_back({"BAYO line cut short", readBAYOImage, "x", b, true});
  }
  // Sizes the data cannot buy: refused before anything of that size is made.
  {
    Bytes z(796, 0);
    std::memcpy(z.data(), "Zeig's mir Colorbild", 20);
    z[20] = z[21] = z[22] = z[23] = 0xFF, z[24] = 32;
    cases.push_back({"Zeig 65,535 square at 32 bits", readZeigSMirImage, "x", z, false});
    Bytes d(64, 0);
    std::memcpy(d.data(), "UEDY", 4), std::memcpy(d.data() + 8, "HARD", 4);
    test::le32(d, 24, 0x7FFFFFFF), test::le32(d, 28, 0x7FFFFFFF);
    cases.push_back({"D-Note drawing of 2^31 square", readDNoteImage, "x", d, false});
    Bytes v(300, ' ');
    std::memcpy(v.data(), "ncaa size 999999 999999;", 24);
    cases.push_back({"VFF size past its data", readVFFImage, "x", v, false});
  }
  // GRP: plane offsets past the data, a row code without its bytes.
  {
    Bytes g(22, 0);
    g[0] = 0x60, g[1] = 0x00, g[2] = 16, g[4] = 4;
    test::le32(g, 6, 0xFFFFFF00), test::le32(g, 10, 20), test::le32(g, 14, 0x80000000);
    cases.push_back({"GRP planes past the data", damagedGRPOpened, "x.grp", g, true});
  }
  // D-Note: a pen record cut short after a whole one; DL: frame numbers past the
  // screens and a frame list shorter than its count.
  {
    Bytes d(64, 0);
    std::memcpy(d.data(), "UEDY", 4), std::memcpy(d.data() + 8, "HARD", 4);
    test::le32(d, 24, 40), test::le32(d, 28, 30);
    d.insert(d.end(), {0xA1, 5, 5, 0, 0, 0, 0, 0, 0xA1, 20, 20});
    cases.push_back({"D-Note record cut short", readDNoteImage, "x", d, true});
    Bytes dl = {2, 1};
    dl.resize(42, 0x20);
    dl.push_back(1);
    test::putLE(dl, 5, 4);
    dl.resize(dl.size() + 768 + 64000, 9);
    for (UInt32 frame : {0u, 3u, 4u}) test::putLE(dl, frame, 2);
    test::putLE(dl, 0xFFFF, 1);
    cases.push_back({"DL frames past the screens and the data", readDLAnimation, "x.DL", dl, true});
  }
  return cases;
}

TEST(LegacyRasterDamage, DecodedUpToTheDamageOrDeclined) {
  for (const Damaged& c : damagedFiles()) {
    test::CodecHarness h;
    clearIncompleteImageData();
    EXPECT_EQ(c.reader(h.args(c.file, c.name)), c.opens) << c.what;
    // What opens is marked: a conversion refuses it.
    if (c.opens && c.marked) {
      EXPECT_TRUE(incompleteImageDataReported()) << c.what;
    }
  }
}

TEST(LegacyRasterDamage, EveryFileCutShort) {
  // Whole files of each family cut at every length: none reads past what is left.
  Bytes koala = test::seededBytes(10003, 3);
  koala[0] = 0x00, koala[1] = 0x60;
  Bytes dl = {2, 1};
  dl.resize(47 + 768, 3);
  dl[42] = 1, dl[43] = 2, dl[44] = dl[45] = dl[46] = 0;
  dl.resize(dl.size() + 64000, 5);
  dl.insert(dl.end(), {0, 0, 3, 0});
  Bytes trs;
  for (int i = 0; i < 151; ++i) trs.insert(trs.end(), {0xFF, 0x55});
  trs.push_back(23);
  trs.insert(trs.end(), 23, 1);
  Bytes halo = {5, 0, 2, 0, 0, 0, 6, 0, 0x83, 1, 0x02, 2, 20, 0, 3, 0, 0x85, 3, 0};
  Bytes msp(32, 0);
  std::memcpy(msp.data(), "LinS", 4);
  msp[4] = 32, msp[6] = 2;
  for (std::size_t i = 0; i < 24; i += 2) msp[24] ^= msp[i], msp[25] ^= msp[i + 1];  // the header's checksum
  msp.insert(msp.end(), {6, 0, 3, 0, 2, 0xF0, 0x0F, 0, 2, 0xAA, 0, 4, 0xFF});
  struct Whole {
    test::Reader reader;
    std::string name;
    Bytes file;
  };
  const Whole wholes[] = {
      {readC64Image, "k", koala},
      {readDLAnimation, "x.DL", dl},
      {readTRS80Image, "x", trs},
      {readDrHaloImage, "x.CUT", halo},
      {readMSPImage, "x", msp},
  };
  for (const Whole& w : wholes) {
    test::CodecHarness whole;
    ASSERT_TRUE(w.reader(whole.args(w.file, w.name))) << w.name;
    // One document takes every cut (each read replaces what the one before left).
    const std::size_t step = std::max<std::size_t>(1, w.file.size() / 61);
    test::CodecHarness h;
    for (std::size_t n = 0; n < w.file.size(); n += step) {
      const Bytes cut(w.file.begin(), w.file.begin() + long(n));
      w.reader(h.args(cut, w.name));
    }
  }
}

}  // namespace
}  // namespace od
