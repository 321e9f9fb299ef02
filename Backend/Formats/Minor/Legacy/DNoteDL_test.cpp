// D-Note pen records replayed as lines, and DL animations as films, from files built
// by their layouts.
#include <gtest/gtest.h>

#include <cstring>

#include "Backend/Formats/Minor/Legacy/DNoteDL.h"
#include "Backend/Formats/Minor/MinorTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"

namespace od {
namespace {

using test::Bytes;
using test::RGBPicture;

struct Pen {
  UInt8 command;
  int x, y;
};
Bytes dnoteFile(int width, int height, const std::vector<Pen>& records) {
  Bytes b(64, 0);
  std::memcpy(b.data(), "UEDY", 4);
  std::memcpy(b.data() + 8, "HARD", 4);
  b[22] = 200;
  test::le32(b, 24, UInt32(width));
  test::le32(b, 28, UInt32(height));
  for (const Pen& p : records) {
    const UInt8 b6 = UInt8(((p.x >> 14) & 3) | ((p.y >> 14) & 3) << 2);
    b.insert(b.end(), {p.command, UInt8(p.x & 0x7F), UInt8(p.y & 0x7F), UInt8((p.x >> 7) & 0x7F),
                       UInt8((p.y >> 7) & 0x7F), 0, b6, 0});
  }
  return b;
}

// The darkest red, green or blue sample of column x over rows y0 … y1.
int darkestIn(const RGBPicture& p, SInt64 x, SInt64 y0, SInt64 y1) {
  int d = 255;
  for (SInt64 y = y0; y <= y1; ++y)
    for (int c = 0; c < 3; ++c) d = std::min(d, int(p.rgb[std::size_t(3 * (y * p.width + x) + c)]));
  return d;
}

TEST(DNoteDL, PenRecords) {
  // x = b1 | b3 << 7 | (b6 & 3) << 14: 5 + 128 + 16,384.
  Bytes one = dnoteFile(16600, 20, {});
  one.insert(one.end(), {0xA1, 5, 15, 1, 0, 0, 1, 0, 0xA1, 5, 3, 1, 0, 0, 1, 0});
  test::CodecHarness h;
  ASSERT_TRUE(readDNoteImage(h.args(one)));
  EXPECT_EQ(h.verfahren(), "D-Note");
  EXPECT_EQ(h.rec()->Xdpi, 200);
  const RGBPicture line = test::documentPicture(h);
  ASSERT_EQ(line.width, 16600);
  EXPECT_LT(std::min(darkestIn(line, 16516, 5, 13), darkestIn(line, 16517, 5, 13)), 128);
  EXPECT_EQ(darkestIn(line, 16000, 0, 19), 255);

  struct Case {
    std::vector<Pen> records;
    bool line;
  };
  const Case cases[] = {
      {{{0xA1, 10, 10}, {0xA1, 50, 10}}, true},
      {{{0xA1, 10, 10}, {0xE0, 30, 10}, {0xA1, 50, 10}}, false},  // the pen lifted between
      {{{0xA1, 10, 10}, {0xA2, 30, 10}, {0xA1, 50, 10}}, true},   // 0xA2 skipped, the pen down
  };
  for (const Case& c : cases) {
    const RGBPicture p = test::readWith(readDNoteImage, dnoteFile(60, 20, c.records));
    ASSERT_EQ(p.width, 60);
    EXPECT_EQ(darkestIn(p, 30, 8, 12) < 128, c.line);
    if (!c.line) {
      EXPECT_EQ(darkestIn(p, 20, 0, 19), 255);
    }
  }
  // A record cut short is left out.
  Bytes cut = dnoteFile(60, 20, {{0xA1, 10, 10}, {0xA1, 50, 10}});
  cut.pop_back();
  EXPECT_EQ(darkestIn(test::readWith(readDNoteImage, cut), 30, 0, 19), 255);
}

// A version 1 DL file of 160 × 100 frames: each frame filled with its number as index.
Bytes dlFile(int screens, const Bytes& list, const std::string& title = "HELLO") {
  Bytes b = {1};
  Bytes t(20, 0xFF);
  for (std::size_t i = 0; i < title.size(); ++i) t[i] = UInt8(~title[i]);
  t[title.size()] = 0xFF;  // a stored zero ends the text
  b.insert(b.end(), t.begin(), t.end());
  b.push_back(UInt8(screens));
  b.insert(b.end(), {UInt8(list.size()), UInt8(list.size() >> 8)});
  for (int i = 0; i < 256; ++i) b.insert(b.end(), {UInt8(i & 63), UInt8(i & 63), UInt8(i & 63)});
  for (int s = 0; s < screens; ++s)
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) b.push_back(UInt8(s * 4 + (y / 100) * 2 + x / 160));
  b.insert(b.end(), list.begin(), list.end());
  return b;
}

UInt8 frameGrey(CGContextRef c) { return c ? static_cast<const UInt8*>(CGBitmapContextGetData(c))[1] : 0; }

TEST(DNoteDL, DLFramesFromTheList) {
  const auto grey = [](int index) { return UInt8(index * 4 + index / 16); };
  test::CodecHarness h;
  const Bytes file = dlFile(2, {11, 12, 21, 99});
  ASSERT_TRUE(readDLAnimation(h.args(file, "walk.DL")));
  EXPECT_EQ(h.verfahren(), "DL");
  EXPECT_EQ(h.rec()->Breite, 160);
  EXPECT_EQ(h.rec()->Hoehe, 100);
  EXPECT_NE(h.comment().find("Title: HELLO"), std::string::npos) << h.comment();
  // 99 names frame 40, beyond the two screens: skipped.
  ASSERT_EQ(h.rec()->FilmBilderAnz, 3);
  EXPECT_EQ(h.rec()->FilmTyp, FOUR_CHAR_CODE("DLdl"));
  const int expected[] = {0, 1, 4};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(frameGrey(getFilmFrameContext(h.document.get(), i)), grey(expected[i])) << i;
  EXPECT_EQ(frameGrey(getCurrentImageContext(h.document.get())), grey(0));

  EXPECT_FALSE(readDLAnimation(test::CodecHarness().args(file, "walk.dl")));
  // Screens the data does not hold: the file is shorter than they need.
  Bytes cut(file.begin(), file.begin() + 64000 + 792);
  EXPECT_FALSE(readDLAnimation(test::CodecHarness().args(cut, "walk.DL")));
  EXPECT_EQ(decodeDLText(Bytes{UInt8(~'A'), UInt8(~224), UInt8(~'B'), 0xFF, UInt8(~'C')}.data(), 5), "A B");
}

}  // namespace
}  // namespace od
