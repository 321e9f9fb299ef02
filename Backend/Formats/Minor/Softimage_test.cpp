#include "Backend/Formats/Minor/Softimage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Backend/Formats/Minor/MinorTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Platform/CarbonCore/Files.h"

namespace od {
namespace {

using test::Bytes;
using test::picFile;
using test::rlaFile;

struct Read {
  test::CodecHarness h;
  bool pic(const Bytes& file) { return readSoftimagePICImage(h.args(file, "a.pic")); }
  bool rla(const Bytes& file, const std::string& name = "a.rla") { return readRLAImage(h.args(file, name)); }
  Bytes rgba() { return h.rgba(); }
  bool hasAlpha() { return getCurrentAlphaContext(h.document.get()) != nullptr; }
};

TEST(SoftimagePICTest, PacketsRunsAndComment) {
  // One packet of type 2 with all four channels: a literal of two, a run of three.
  Read one;
  ASSERT_TRUE(one.pic(picFile(5, 1, {{0, 2, 0xF0}}, {1, 10, 20, 30, 40, 11, 21, 31, 41, 130, 5, 6, 7, 8}, "hello")));
  EXPECT_TRUE(one.hasAlpha());
  EXPECT_EQ(one.rgba(), (Bytes{10, 20, 30, 40, 11, 21, 31, 41, 5, 6, 7, 8, 5, 6, 7, 8, 5, 6, 7, 8}));
  EXPECT_EQ(one.h.verfahren(), "SOFTIMAGE");
  EXPECT_EQ(one.h.rec()->Format, FOUR_CHAR_CODE("SOFT"));
  EXPECT_NE(one.h.comment().find("hello"), std::string::npos);

  // Type 1 is read as uncompressed; a colour packet chained to an alpha packet.
  Read plain;
  ASSERT_TRUE(plain.pic(picFile(2, 1, {{1, 1, 0xE0}, {0, 0, 0x10}}, {1, 2, 3, 4, 5, 6, 200, 100})));
  EXPECT_EQ(plain.rgba(), (Bytes{1, 2, 3, 200, 4, 5, 6, 100}));

  // A 16-bit run of 300 in a 200-pixel row fills the rest of the row only; the next row
  // begins after it.
  Bytes rows = {0, 9, 9, 9, 128, 1, 44, 7, 7, 7, 128 + 72, 1, 2, 3, 128, 0, 128, 4, 5, 6};
  Read runs;
  ASSERT_TRUE(runs.pic(picFile(200, 2, {{0, 2, 0xE0}}, rows)));
  const Bytes p = runs.rgba();
  EXPECT_EQ(Bytes(p.begin() + 4 * 199, p.begin() + 4 * 199 + 3), (Bytes{7, 7, 7}));
  EXPECT_EQ(Bytes(p.begin() + 4 * 200, p.begin() + 4 * 200 + 3), (Bytes{1, 2, 3}));
  EXPECT_EQ(Bytes(p.begin() + 4 * 399, p.begin() + 4 * 399 + 3), (Bytes{4, 5, 6}));
  EXPECT_FALSE(runs.hasAlpha());
}

TEST(SoftimagePICTest, WriterCodesRunsAndRoundTripsWithAlpha) {
  // A, B, B: a literal of one pixel, then a run of two.
  const Bytes abb = {0, 1, 1, 1, 0, 2, 2, 2, 0, 2, 2, 2};
  Bytes coded;
  encodePICPacketRow(abb.data(), 3, 4, 1, 3, &coded);
  EXPECT_EQ(coded, (Bytes{0, 1, 1, 1, 129, 2, 2, 2}));
  Bytes longRun(4 * 300, 5);
  coded.clear();
  encodePICPacketRow(longRun.data(), 300, 4, 1, 3, &coded);
  EXPECT_EQ(coded, (Bytes{128, 1, 44, 5, 5, 5}));

  // A picture with alpha read, written with the document's alpha, read again.
  Bytes data;
  for (int y = 0; y < 9; ++y) {
    data.push_back(130);  // a run of three
    data.insert(data.end(), {UInt8(y * 20), 40, 60});
    data.push_back(3);  // a literal of four
    for (int x = 0; x < 4; ++x) data.insert(data.end(), {UInt8(x * 50), UInt8(y), UInt8(255 - x)});
    data.insert(data.end(), {6});
    for (int x = 0; x < 7; ++x) data.push_back(UInt8(x * 30 + y));
  }
  Read source;
  ASSERT_TRUE(source.pic(picFile(7, 9, {{1, 2, 0xE0}, {0, 2, 0x10}}, data)));
  ASSERT_TRUE(source.hasAlpha());
  test::WriteTarget target;
  CodecWriteArgs args = target.args(source.h.context.get(), source.h.document.get(),
                                    getCurrentImageContext(source.h.document.get()), "out.pic");
  args.alpha = getCurrentAlphaContext(source.h.document.get());
  ASSERT_TRUE(writeSoftimagePICImage(args));
  const Bytes written = test::readFileBytes(target.folder.file("out.pic"));
  ASSERT_GT(written.size(), 112u);
  EXPECT_EQ(Bytes(written.begin() + 4, written.begin() + 8), (Bytes{0x40, 0x29, 0x99, 0x9A}));  // 2.65
  EXPECT_EQ(Bytes(written.begin() + 104, written.begin() + 112), (Bytes{1, 8, 2, 0xE0, 0, 8, 2, 0x10}));
  Read back;
  ASSERT_TRUE(back.pic(written));
  EXPECT_EQ(back.rgba(), source.rgba());

  // Without alpha: one colour packet and the default comment.
  Read opaque;
  ASSERT_TRUE(opaque.pic(picFile(3, 1, {{0, 0, 0xE0}}, {1, 2, 3, 4, 5, 6, 7, 8, 9})));
  test::WriteTarget plain;
  ASSERT_TRUE(writeSoftimagePICImage(plain.args(opaque.h.context.get(), opaque.h.document.get(),
                                                getCurrentImageContext(opaque.h.document.get()), "o.pic")));
  const Bytes o = test::readFileBytes(plain.folder.file("o.pic"));
  ASSERT_GT(o.size(), 108u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(o.data() + 8)), "Created with Ordalith on MacOS (TM)");
  EXPECT_EQ(Bytes(o.begin() + 104, o.begin() + 108), (Bytes{0, 8, 2, 0xE0}));
  Read again;
  ASSERT_TRUE(again.pic(o));
  EXPECT_EQ(again.rgba(), opaque.rgba());
}

TEST(SoftimagePICTest, DamagedFilesStayInsideTheirBytes) {
  struct Case {
    const char* what;
    Bytes file;
    bool read;
  };
  const Case cases[] = {
      {"no packets", picFile(2, 2, {}, {}), false},
      {"a zero width", picFile(0, 2, {{0, 0, 0xE0}}, {}), false},
      {"five chained packets", picFile(1, 1, {{1, 0, 0x80}, {1, 0, 0x40}, {1, 0, 0x20}, {1, 0, 0x10}, {1, 0, 0x80}},
                                       {1, 2, 3, 4}), true},
      {"rows cut short", picFile(4, 3, {{0, 2, 0xE0}}, {131, 1, 2, 3, 3, 9}), true},
      {"a literal past the data", picFile(4, 1, {{0, 2, 0xE0}}, {127, 1, 2}), true},
      {"uncompressed rows cut short", picFile(4, 2, {{0, 0, 0xE0}}, Bytes(13, 1)), true},
      {"a picture the data cannot fill", picFile(65535, 65535, {{0, 2, 0xE0}}, {128, 255, 255, 1, 2, 3}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Read r;
    EXPECT_EQ(r.pic(c.file), c.read);
  }
  // The first row of the short file is kept; the rest stay black.
  Read cut;
  ASSERT_TRUE(cut.pic(picFile(4, 2, {{0, 2, 0xE0}}, {131, 1, 2, 3, 130})));
  const Bytes p = cut.rgba();
  EXPECT_EQ(Bytes(p.begin() + 12, p.begin() + 15), (Bytes{1, 2, 3}));
  EXPECT_EQ(Bytes(p.begin() + 16, p.begin() + 19), (Bytes{0, 0, 0}));
}

TEST(RLATest, ChannelsRowsAndComment) {
  // Width 3: red a literal of three, green a run, blue a run, matte a run.
  const std::vector<Bytes> channels = {{0xFD, 1, 2, 3}, {2, 50}, {2, 60}, {2, 200}};
  Read r;
  ASSERT_TRUE(r.rla(rlaFile(0, 3, 0, 2, 3, 1, channels, 2)));
  EXPECT_TRUE(r.hasAlpha());
  EXPECT_EQ(r.h.verfahren(), "RLA");
  EXPECT_EQ(r.h.rec()->Format, FOUR_CHAR_CODE("RLA "));
  // Scanline 0 is the bottom row; the matte is the alpha.
  const Bytes p = r.rgba();
  EXPECT_EQ(Bytes(p.begin(), p.begin() + 4), (Bytes{1, 51, 61, 201}));
  EXPECT_EQ(Bytes(p.begin() + 12, p.begin() + 24), (Bytes{1, 50, 60, 200, 2, 50, 60, 200, 3, 50, 60, 200}));
  const std::string comment = r.h.comment();
  EXPECT_NE(comment.find("TITLE: a title"), std::string::npos);
  EXPECT_NE(comment.find("SOFTWARE: renderer"), std::string::npos);
  EXPECT_EQ(comment.find("junk"), std::string::npos);
  EXPECT_NE(comment.find("TIME: 12:00"), std::string::npos);

  Read wide, four, kind, name, opaque;
  ASSERT_TRUE(wide.rla(rlaFile(0, 639, 0, 1, 3, 0, {{0, 1}, {0, 2}, {0, 3}}, 1)));
  EXPECT_EQ(wide.h.rec()->Breite, 639);
  EXPECT_FALSE(wide.hasAlpha());
  EXPECT_FALSE(four.rla(rlaFile(0, 3, 0, 1, 4, 0, channels, 1)));
  EXPECT_FALSE(kind.rla(rlaFile(0, 3, 0, 1, 3, 0, channels, 1, "xyz")));
  EXPECT_FALSE(name.rla(rlaFile(0, 3, 0, 1, 3, 0, channels, 1), "a.pic"));
}

TEST(RLATest, OffsetsAndCountsOutsideTheFileEndCleanly) {
  const std::vector<Bytes> channels = {{2, 1}, {2, 2}, {2, 3}};
  Bytes pastEnd = rlaFile(0, 3, 0, 2, 3, 0, channels, 2);
  pastEnd[744] = 0x7F;  // the second scanline's offset far past the file
  Bytes count = rlaFile(0, 3, 0, 2, 3, 0, channels, 2);
  count[count.size() - 8] = 0xFF;  // a byte count past the file
  Bytes table = rlaFile(0, 3, 0, 900, 3, 0, channels, 1);  // 900 rows, one offset
  for (const Bytes& file : {pastEnd, count, table}) {
    Read r;
    ASSERT_TRUE(r.rla(file));
    const Bytes p = r.rgba();
    // The first scanline (bottom row) arrived.
    EXPECT_EQ(Bytes(p.end() - 4, p.end() - 1), (Bytes{1, 2, 3}));
  }
  Read huge;
  EXPECT_FALSE(huge.rla(rlaFile(-32768, 32767, -32768, 32767, 3, 0, channels, 1)));
}

}  // namespace
}  // namespace od
