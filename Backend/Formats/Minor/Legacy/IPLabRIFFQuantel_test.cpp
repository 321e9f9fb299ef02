// IPLab, Painter RIFF and QNT files built from their layouts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Backend/Formats/Minor/Legacy/IPLabRIFFQuantel.h"
#include "Backend/Formats/Minor/MinorTestSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"

namespace od {
namespace {

using test::Bytes;

/// The red sample of every pixel as the document shows it.
Bytes iplabGreys(test::CodecHarness& h) {
  const Bytes rgb = test::rgbOf(h.rgba());
  Bytes v;
  for (std::size_t i = 0; i < rgb.size(); i += 3) v.push_back(rgb[i]);
  return v;
}

void iplabPut32(Bytes& b, UInt32 v, bool little) {
  for (int i = 0; i < 4; ++i) b.push_back(UInt8(little ? v >> (8 * i) : v >> (24 - 8 * i)));
}

/// A tagged IPLab file: a header of 6 bytes, "data", the fields, then the samples (each
/// sampleBytes wide, in the file's order).
Bytes taggedIPLab(bool little, UInt32 width, UInt32 height, UInt32 planes, UInt32 type,
                  const std::vector<SInt32>& samples) {
  Bytes b;
  const char* tag = little ? "iiii" : "mmmm";
  b.insert(b.end(), tag, tag + 4);
  iplabPut32(b, 6, little);
  b.insert(b.end(), 6, 'h');
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  for (UInt32 v : {0u, width, height, planes, 1u, 1u, type}) iplabPut32(b, v, little);
  const int bytes = type == 0 ? 1 : type == 3 ? 4 : 2;
  for (SInt32 s : samples)
    for (int i = 0; i < bytes; ++i)
      b.push_back(UInt8(little ? UInt32(s) >> (8 * i) : UInt32(s) >> (8 * (bytes - 1 - i))));
  return b;
}

/// A Macintosh IPLab file: type, width and height, then the rows at 2,120.
Bytes macIPLab(UInt8 type, UInt32 width, UInt32 height, const Bytes& rows) {
  Bytes b(2120, 0);
  b[5] = type;
  for (int i = 0; i < 4; ++i) b[6 + std::size_t(i)] = UInt8(width >> (24 - 8 * i)), b[10 + std::size_t(i)] = UInt8(height >> (24 - 8 * i));
  b.insert(b.end(), rows.begin(), rows.end());
  return b;
}

TEST(IPLabRIFFQuantel, IPLabTaggedRangeAndByteOrders) {
  // Signed 16-bit samples -100 ... 100 go to 0 ... 65,535, with the halves rounded away
  // from zero; both byte orders give the same picture.
  for (const bool little : {true, false}) {
    test::CodecHarness h;
    ASSERT_TRUE(readIPLabImage(h.args(taggedIPLab(little, 3, 1, 1, 1, {-100, 0, 100}), "a.ipl")));
    EXPECT_EQ(h.rec()->BitsProPixel, 16);
    EXPECT_EQ(test::layerSamples(h), (std::vector<UInt32>{0, 32768, 65535})) << little;
    EXPECT_EQ(h.verfahren(), "IPLab");
    EXPECT_EQ(h.rec()->Format, FOUR_CHAR_CODE("IPLI"));
  }
  // All equal: factor 1, every sample its distance from the smallest (0). All negative:
  // the range is the samples' own.
  test::CodecHarness equal;
  ASSERT_TRUE(readIPLabImage(equal.args(taggedIPLab(true, 2, 1, 1, 3, {7, 7}), "a.IPL")));
  EXPECT_EQ(test::layerSamples(equal), (std::vector<UInt32>{0, 0}));
  test::CodecHarness negative;
  ASSERT_TRUE(readIPLabImage(negative.args(taggedIPLab(true, 2, 1, 1, 1, {-200, -100}), "a.ipl")));
  EXPECT_EQ(test::layerSamples(negative), (std::vector<UInt32>{0, 65535}));

  // Three 8-bit planes become red, green and blue.
  test::CodecHarness colour;
  ASSERT_TRUE(readIPLabImage(colour.args(taggedIPLab(false, 2, 1, 3, 0, {10, 20, 30, 40, 50, 60}), "c.ipl")));
  EXPECT_EQ(test::rgbOf(colour.rgba()), (Bytes{10, 30, 50, 20, 40, 60}));

  // Neither the file type nor the extension: not read; another extension with the type.
  test::CodecHarness other;
  EXPECT_FALSE(readIPLabImage(other.args(taggedIPLab(true, 1, 1, 1, 0, {1}), "a.dat")));
  test::CodecHarness typed;
  const Bytes typedFile = taggedIPLab(true, 1, 1, 1, 0, {1});
  CodecReadArgs a = typed.args(typedFile, "a.dat");
  a.fileType = FOUR_CHAR_CODE("IPLI");
  EXPECT_TRUE(readIPLabImage(a));
}

TEST(IPLabRIFFQuantel, IPLabMacintoshForm) {
  // Type 1: 16-bit samples scaled to the largest (integer division), negative ones black.
  test::CodecHarness h;
  ASSERT_TRUE(readIPLabImage(h.args(macIPLab(1, 3, 1, {0x00, 0x64, 0x00, 0x32, 0xFF, 0x9C}), "m.ipl")));
  EXPECT_EQ(test::layerSamples(h), (std::vector<UInt32>{65535, 32767, 0}));
  // Type 0 bytes as they stand (grey ramp, black first), rows cut short stay white.
  test::CodecHarness bytes;
  ASSERT_TRUE(readIPLabImage(bytes.args(macIPLab(0, 2, 2, {5, 250, 9}), "m.ipl")));
  EXPECT_EQ(iplabGreys(bytes), (Bytes{5, 250, 9, 255}));
  // Type 4 without samples: a white 16-bit grey picture of its size; with samples, their
  // range mapped as the tagged form maps it.
  test::CodecHarness white;
  ASSERT_TRUE(readIPLabImage(white.args(macIPLab(4, 5, 3, {}), "m.ipl")));
  EXPECT_EQ(white.rec()->Breite, 5);
  EXPECT_EQ(white.rec()->Hoehe, 3);
  EXPECT_EQ(white.rec()->BitsProPixel, 16);
  EXPECT_EQ(test::layerSamples(white), std::vector<UInt32>(15, 65535));
  test::CodecHarness longs;
  ASSERT_TRUE(readIPLabImage(longs.args(macIPLab(4, 2, 1, {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x01, 0x00}), "m.ipl")));
  EXPECT_EQ(test::layerSamples(longs), (std::vector<UInt32>{0, 65535}));
  // Types above 6 are not read.
  test::CodecHarness seven;
  EXPECT_FALSE(readIPLabImage(seven.args(macIPLab(7, 2, 1, {}), "m.ipl")));
}

/// A Painter RIFF header of the size, colour mode and grey levels, with the channels'
/// data after it (their offsets filled in).
Bytes riffFile(UInt16 width, UInt16 height, UInt16 mode, UInt16 levels, const std::vector<Bytes>& channels,
               UInt16 flags = 0, UInt32 version = 0x00020000) {
  Bytes b;
  test::put32(b, version);
  test::be16(b, height);
  test::be16(b, width);
  test::be16(b, flags);
  test::be16(b, mode);
  test::be16(b, levels);
  test::be16(b, 0);
  UInt32 at = 28;
  for (int k = 0; k < 3; ++k) {
    test::put32(b, k < int(channels.size()) ? at : 0);
    if (k < int(channels.size())) at += UInt32(channels[std::size_t(k)].size());
  }
  for (const Bytes& c : channels) b.insert(b.end(), c.begin(), c.end());
  return b;
}

TEST(IPLabRIFFQuantel, RIFFRowCodes) {
  // 1 0 1: one, a zero, the sign set: 255 (-1). 0: 0. 1 1 0 0: 2. Eight ones and a byte.
  const Bytes bits = {0xAC, 0xFF, 0x81};  // 101 0 1100 11111111 10000001
  SInt64 cursor = 0;
  std::vector<int> values;
  for (UInt8 v = 0; readRIFFCode(bits.data(), SInt64(bits.size()), &cursor, &v);) values.push_back(v);
  ASSERT_GE(values.size(), 4u);
  EXPECT_EQ(std::vector<int>(values.begin(), values.begin() + 4), (std::vector<int>{255, 0, 2, 0x81}));

  // Runs: (1, 3, 7) three 7s, then (0, 2, 4, 5) literals; never more than the row holds.
  Bytes out(8, 0);
  const Bytes runs = {1, 3, 7, 0, 2, 4, 5};
  EXPECT_EQ(decodeRIFFRuns(runs.data(), SInt64(runs.size()), out.data(), 4, 2), 4);
  EXPECT_EQ(out, (Bytes{7, 0, 7, 0, 7, 0, 4, 0}));

  Bytes plane = {1, 2, 3, 1, 1, 1};
  undoRIFFDeltas(plane.data(), 3, 3, 2, 1);
  EXPECT_EQ(plane, (Bytes{1, 3, 6, 2, 5, 9}));
}

TEST(IPLabRIFFQuantel, RIFFGreyRowsAndPalette) {
  // Row 1: type 2 (1, 3, 7) with L = 3 and its pad byte; row 2: type 0 codes 1 0 1 (-1)
  // three times, then type 1 is not needed. First values 10 and 1.
  const Bytes channel = {2, 10, 0, 3, 1, 3, 7, 0xEE, 0, 1, 0, 2, 0xB6, 0xC0};
  test::CodecHarness h;
  ASSERT_TRUE(readRIFFImage(h.args(riffFile(4, 2, 0, 256, {channel}), "p.rif")));
  // Differences: row 1 10 7 7 7; row 2 1 255 255 255; after the vertical pass row 2 is
  // 11 6 6 6; after the horizontal pass rows are 10 17 24 31 and 11 17 23 29.
  const T_BildRecS* rec = h.rec();
  EXPECT_EQ(rec->BitsProPixel, 8);
  EXPECT_EQ(rec->Palette[0].red, 254 * 257);
  EXPECT_EQ(rec->Palette[255].red, 0);
  const Bytes rgb = test::rgbOf(h.rgba());
  const auto greyOf = [&](int index) { return UInt8((255 - index) * 255 / 256); };
  const int expected[8] = {10, 17, 24, 31, 11, 17, 23, 29};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(rgb[std::size_t(3 * i)], greyOf(expected[i])) << i;
  EXPECT_EQ(h.verfahren(), "RIFF");
}

TEST(IPLabRIFFQuantel, RIFFColourAndRefusals) {
  // Three channels of one row of two pixels, type 1 rows.
  const std::vector<Bytes> channels = {{1, 50, 0, 1, 5, 0}, {1, 60, 0, 1, 6, 0}, {1, 70, 0, 1, 7, 0}};
  test::CodecHarness h;
  ASSERT_TRUE(readRIFFImage(h.args(riffFile(2, 1, 2, 0, channels), "p.RIFF")));
  EXPECT_EQ(test::rgbOf(h.rgba()), (Bytes{50, 60, 70, 55, 66, 77}));

  // Colour mode 1: message 2 with the name; versions, sizes and extensions refused quietly.
  test::CodecHarness mode;
  EXPECT_FALSE(readRIFFImage(mode.args(riffFile(2, 1, 1, 0, channels), "odd.rif")));
  EXPECT_NE(mode.context->messageStr.find("Can't open the RIFF document \"odd.rif\""), std::string::npos)
      << mode.context->messageStr;
  for (const auto& [file, name] : std::vector<std::pair<Bytes, std::string>>{
           {riffFile(2, 1, 2, 0, channels, 0, 0x00030000), "p.rif"},
           {riffFile(2049, 1, 2, 0, channels), "p.rif"},
           {riffFile(2, 1, 2, 0, channels, 4), "p.rif"},
           {riffFile(2, 1, 2, 0, channels), "p.tif"}}) {
    test::CodecHarness r;
    EXPECT_FALSE(readRIFFImage(r.args(file, name))) << name;
  }
  // A row type outside the set ends the channel: the rows after it stay 0 (index 1 after
  // the differences, black; index 0 would be grey 127).
  test::CodecHarness bad;
  ASSERT_TRUE(readRIFFImage(bad.args(riffFile(2, 2, 0, 2, {{1, 1, 0, 1, 0, 0, 9, 1, 0, 0}}), "p.rif")));
  EXPECT_EQ(iplabGreys(bad), (Bytes{0, 0, 0, 0}));
}

// Sizes, offsets and lengths the data cannot back: declined, or read as far as the
// bytes go; never read past the data (the sanitizer build checks) nor a picture larger
// than the data can buy.
TEST(IPLabRIFFQuantel, HostileFilesDeclinedOrReadAsFarAsTheyGo) {
  Bytes hugeHeader = taggedIPLab(true, 1, 1, 1, 0, {1});
  hugeHeader[4] = 0xF0, hugeHeader[7] = 0x7F;  // "data" far past the end
  const Bytes enormous = taggedIPLab(false, 0x7FFFFFFF, 0x7FFFFFFF, 1, 1, {1, 2});
  const Bytes manyPlanes = taggedIPLab(true, 2, 1, 0x7FFFFFFF, 1, {5, 9, 1});
  Bytes macHuge = macIPLab(2, 0x40000000, 0x40000000, {1, 2, 3});
  struct Case {
    const char* what;
    Bytes file;
    bool opens;
  };
  for (const Case& c : {Case{"IPLab header past the data", hugeHeader, false},
                        Case{"IPLab size the data cannot buy", enormous, false},
                        Case{"IPLab planes past the data", manyPlanes, true},
                        Case{"IPLab Macintosh size the data cannot buy", macHuge, false}}) {
    test::CodecHarness h;
    EXPECT_EQ(readIPLabImage(h.args(c.file, "h.ipl")), c.opens) << c.what;
  }
  // Planes past the data: the range of the samples that arrived, the picture theirs.
  test::CodecHarness planes;
  ASSERT_TRUE(readIPLabImage(planes.args(manyPlanes, "h.ipl")));
  EXPECT_EQ(planes.rec()->BitsProPixel, 64);

  // Painter: channel offsets and row lengths past the data, and every cut of a file.
  const std::vector<Bytes> channels = {{2, 1, 0xFF, 0xFF, 1, 3}, {0, 1, 0, 9, 0xFF}, {9}};
  Bytes far = riffFile(3, 2, 2, 0, channels);
  far[24] = 0x7F;  // the third channel's offset far past the end
  test::CodecHarness h;
  EXPECT_TRUE(readRIFFImage(h.args(far, "h.rif")));
  const Bytes whole = riffFile(4, 2, 0, 256, {{2, 10, 0, 3, 1, 3, 7, 0xEE, 0, 1, 0, 2, 0xB6, 0xC0}});
  for (std::size_t n = 0; n < whole.size(); ++n) {
    test::CodecHarness cut;
    EXPECT_EQ(readRIFFImage(cut.args(Bytes(whole.begin(), whole.begin() + long(n)), "c.rif")), n >= 28) << n;
  }
  const Bytes tagged = taggedIPLab(true, 2, 2, 1, 1, {-5, 3, 7, 9});
  for (std::size_t n = 0; n < tagged.size(); ++n) {
    test::CodecHarness cut;
    EXPECT_EQ(readIPLabImage(cut.args(Bytes(tagged.begin(), tagged.begin() + long(n)), "c.ipl")), n >= 46) << n;
  }
}

Bytes qntFrame(const Bytes& firstGroup) {
  Bytes b(829440, 0);
  for (std::size_t i = 0; i < b.size(); i += 6) std::memcpy(b.data() + i, "\x10\x80\x10\x80\x10\x80", 6);
  std::memcpy(b.data(), firstGroup.data(), 6);
  return b;
}

TEST(IPLabRIFFQuantel, QNTFrames) {
  test::CodecHarness h;
  ASSERT_TRUE(readQNTImage(h.args(qntFrame({255, 128, 255, 255, 255, 128}), "f.qnt")));
  EXPECT_EQ(h.rec()->Breite, 720);
  EXPECT_EQ(h.rec()->Hoehe, 576);
  const Bytes rgb = test::rgbOf(h.rgba());
  // Y 255 with Cr 255: red 255, green 255 - 88.6 = 166, blue 255.
  EXPECT_EQ(Bytes(rgb.begin(), rgb.begin() + 3), (Bytes{255, 166, 255}));
  EXPECT_EQ(Bytes(rgb.begin() + 9, rgb.begin() + 12), (Bytes{16, 16, 16}));
  EXPECT_EQ(h.verfahren(), "QNT");
  EXPECT_EQ(h.rec()->Format, FOUR_CHAR_CODE("QNT "));

  Bytes longer = qntFrame({16, 128, 16, 128, 16, 128});
  longer.push_back(0);
  test::CodecHarness one;
  EXPECT_FALSE(readQNTImage(one.args(longer, "f.qnt")));
  test::CodecHarness name;
  EXPECT_FALSE(readQNTImage(name.args(qntFrame({16, 128, 16, 128, 16, 128}), "f.yuv")));

  // A cancel: false, the cancel byte set, no image.
  test::CancellingProgress stop;
  test::CodecHarness cancelled;
  EXPECT_FALSE(readQNTImage(cancelled.args(qntFrame({16, 128, 16, 128, 16, 128}), "f.qnt", &stop.reporter)));
  EXPECT_EQ(cancelled.cancel, 1);
  EXPECT_EQ(getCurrentImageContext(cancelled.document.get()), nullptr);
}

}  // namespace
}  // namespace od
