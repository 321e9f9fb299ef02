/*
 * Table-driven GoogleTest checks for PackBits decoding, row sizes, four-character codes, sub-image
 * choice, palettes, rectangles and small pixel arithmetic. Several tests list inputs and expected
 * results in a local struct array and loop over it, so a new case there is one more row. The
 * ignore-extension and memory-alert tests work on shared state instead: setting the extension list
 * replaces the previous one, and AlertRecorder installs host services that record alerts until its
 * destructor resets them.
 */
#include "Backend/Shared/ImageRecord/RecordHelpers.h"

#include <gtest/gtest.h>

#include <vector>

#include "Backend/Shared/ImageRecord/MemoryAlerts.h"
#include "Backend/Shared/Preferences/IgnoreExtensions.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/SizedBlock.h"

namespace od {
namespace {

TEST(RecordHelpers, PackBitsDecoding) {
  struct Case {
    std::vector<UInt8> in;
    SInt64 limit;
    std::vector<UInt8> out;
    SInt64 sourceEnd, destinationEnd;
  };
  // A header of 0xFE repeats the next byte 257 - 254 = 3 times, while 0x02 copies the next 2 + 1 =
  // 3 bytes. In the third row the pieces add up to 1 + 128 + 2 = 131 bytes.
  const Case cases[] = {
      {{0xFE, 0xAA}, 8, {0xAA, 0xAA, 0xAA}, 2, 3},
      {{0x02, 0x01, 0x02, 0x03}, 8, {1, 2, 3}, 4, 3},
      {{0x00, 0x07, 0x81, 0x00, 0x01, 0x05, 0x06}, 200, {7, 0, 0}, 7, 131},
      // Output past the limit is dropped but counted.
      {{0xFD, 0x09, 0x01, 0x01, 0x02}, 2, {9, 9}, 2, 4},
      // A copy running past the source's end stops there; a lone count byte ends it.
      {{0x05, 0x01, 0x02}, 8, {1, 2}, 3, 2},
      {{0x80}, 8, {}, 1, 0},
      // 0x80 is a no-op header between runs, not a run of 129.
      {{0x80, 0xFE, 0xAA, 0x80, 0x00, 0x07}, 8, {0xAA, 0xAA, 0xAA}, 6, 4},
  };
  for (const Case& c : cases) {
    // Four bytes of 0x55 lie beyond the limit, so a write that overshoots by one changes the guard
    // byte checked below.
    std::vector<UInt8> out(std::size_t(c.limit) + 4, 0x55);
    SInt64 s = 0, d = 0;
    unpackBitsSpan(c.in.data(), out.data(), c.limit, &s, &d, SInt64(c.in.size()));
    EXPECT_EQ(s, c.sourceEnd);
    EXPECT_EQ(d, c.destinationEnd);
    if (c.out.size() <= 3) {
      EXPECT_EQ(std::vector<UInt8>(out.begin(), out.begin() + SInt64(c.out.size())), c.out);
    }
    EXPECT_EQ(out[std::size_t(c.limit)], 0x55) << "nothing is written past the limit";
    // The last two arguments are source size, then limit, whereas unpackBitsSpan takes the limit
    // first and the size last. The result counts stored bytes only: the fourth row gives min(4, 2)
    // = 2.
    EXPECT_EQ(unpackBits(c.in.data(), out.data(), SInt64(c.in.size()), c.limit), std::min(c.destinationEnd, c.limit));
  }
}

TEST(RecordHelpers, RowBytesAndDepths) {
  struct Case {
    SInt64 depth, width, aligned, packed;
  };
  // In rows up to 16 bits deep the aligned size is a multiple of 4: 33 one-bit pixels need 5 bytes
  // and take 8. A 24-bit pixel is sized at four bytes, like a 32-bit one, and three 48-bit pixels
  // stay at 18 without padding.
  const Case cases[] = {
      {1, 33, 8, 5}, {2, 9, 4, 3}, {4, 9, 8, 5}, {8, 5, 8, 5}, {16, 3, 8, 6},
      {24, 10, 40, 40}, {32, 10, 40, 40}, {48, 3, 18, 18}, {64, 3, 24, 24},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(computeAlignedRowBytes(c.depth, c.width), c.aligned) << c.depth << "x" << c.width;
    EXPECT_EQ(computePackedRowBytes(c.depth, c.width), c.packed) << c.depth << "x" << c.width;
  }
  struct Colors {
    SInt64 n;
    SInt32 depth;
  };
  // Depth 3 is not on offer, so 5 colours already get 4 bits, and 257 colours leave the indexed
  // depths for 32.
  for (const Colors& c : {Colors{2, 1}, {3, 2}, {5, 4}, {16, 4}, {17, 8}, {256, 8}, {257, 32}})
    EXPECT_EQ(depthForColorCount(c.n), c.depth) << c.n;
}

TEST(RecordHelpers, FourCharacterCodes) {
  struct Case {
    const char* text;
    OSType code;
  };
  // Short text is filled up with asterisks and long text is cut after four characters; letter case
  // and a real trailing space are kept.
  const Case cases[] = {{"AB", FOUR_CHAR_CODE("AB**")}, {"PNGFX", FOUR_CHAR_CODE("PNGF")}, {"", FOUR_CHAR_CODE("****")},
                        {"GIFf", FOUR_CHAR_CODE("GIFf")}, {"FLI ", FOUR_CHAR_CODE("FLI ")}};
  for (const Case& c : cases) {
    OSType code = 0;
    stringToOSType(c.text, &code);
    EXPECT_EQ(code, c.code) << c.text;
  }
  std::string text;
  formatOSTypeString(FOUR_CHAR_CODE("8BIM"), &text);
  EXPECT_EQ(text, "8BIM");
  formatOSTypeString(0x41E94200u, &text);  // a high byte becomes its Latin-1 character
  // The literal is in two pieces because a B right after \xA9 would be read as part of the hex
  // escape. The zero byte is appended separately because construction from a literal stops at the
  // first zero.
  EXPECT_EQ(text, std::string("A\xC3\xA9" "B") + '\0');
  EXPECT_EQ(readBigEndianInt32("\x80\x00\x01\x02"), SInt32(0x80000102u));
}

TEST(RecordHelpers, SubImageChoice) {
  struct Case {
    SInt32 count, mode, next, expected, nextAfter;
  };
  // Mode 2 uses the requested index once and resets it to 0; a request of 5 or 7 among 5 images is
  // held at the last index, 4. With a single image the request stays pending, so next is still 3.
  const Case cases[] = {{5, 2, 5, 4, 0}, {5, 2, 7, 4, 0}, {5, 2, 3, 3, 0}, {1, 2, 3, 0, 3}, {5, 0, -2, 0, 0}};
  for (const Case& c : cases) {
    SubImageState s{0, c.next, 0};
    EXPECT_EQ(nextSubImageIndex(c.count, c.mode, &s), c.expected);
    EXPECT_EQ(s.next, c.nextAfter);
  }
  // Mode 1 steps through the images from a zeroed state, one per call. Without a state there is no
  // position to keep, so the result is 0.
  SubImageState all{};
  for (SInt32 i = 0; i < 4; ++i) EXPECT_EQ(nextSubImageIndex(4, 1, &all), i);
  EXPECT_EQ(nextSubImageIndex(4, 1, nullptr), 0);
}

TEST(RecordHelpers, GrayRampsAndPalettes) {
  RGBColor p[256];
  for (SInt32 depth : {1, 2, 4, 8}) {
    for (bool whiteFirst : {false, true}) {
      clearPalette(p);
      const SInt32 last = fillGrayPalette(p, depth, whiteFirst);
      EXPECT_EQ(last, (1 << depth) - 1);
      EXPECT_TRUE(isGrayRampPalette(p, depth, whiteFirst));
      EXPECT_FALSE(isGrayRampPalette(p, depth, !whiteFirst));
      EXPECT_EQ(p[whiteFirst ? 0 : last], (RGBColor{0xFFFF, 0xFFFF, 0xFFFF}));
    }
    loadSystemGrayPalette(depth, p);
    EXPECT_TRUE(isGrayRampPalette(p, depth, true)) << depth;
  }
  fillGrayPalette(p, 4, false);
  // This flips the lowest bit of blue's high byte, so a single entry that is off by one 8-bit
  // level must be enough to reject the ramp.
  p[3].blue ^= 0x0100;
  EXPECT_FALSE(isGrayRampPalette(p, 4, false));

  loadSystemPalette(8, p);
  EXPECT_EQ(p[0], (RGBColor{0xFFFF, 0xFFFF, 0xFFFF}));
  EXPECT_EQ(p[215], (RGBColor{0xEEEE, 0, 0}));
  EXPECT_EQ(p[255], (RGBColor{0, 0, 0}));

  // A new colour takes the last entry's place, which moves up; a known one is skipped.
  setBlackWhitePalette(true, p);
  SInt32 count = 2;
  addPaletteColor(RGBColor{0xFFFF, 0, 0}, &count, p);
  addPaletteColor(RGBColor{0, 0, 0}, &count, p);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(p[1], (RGBColor{0xFFFF, 0, 0}));
  EXPECT_EQ(p[2], (RGBColor{0, 0, 0}));
  count = 256;
  addPaletteColor(RGBColor{1, 2, 3}, &count, p);  // beyond the table only the count grows
  EXPECT_EQ(count, 257);

  RGBColor c;
  assignRGBColor8(&c, 0x12, 0xF0, 0x08);
  EXPECT_EQ(c, (RGBColor{0x1212, 0xF0F0, 0x0808}));
  EXPECT_EQ(rgbColorToRGB24(c), 0x12F008u);
  // The fields are 2, 30 and 1, which pack to 2048 + 960 + 1 = 0x0BC1.
  EXPECT_EQ(rgbColorToRGB555(c), UInt16((0x12 >> 3) << 10 | (0xF0 >> 3) << 5 | (0x08 >> 3)));
  EXPECT_TRUE(rgbColorMatches8(c, 0x12, 0xF0, 0x08));
}

TEST(RecordHelpers, RectanglesAndPixels) {
  Rect r{10, 20, 0, 5};
  normalizeQuickDrawRect(&r);
  EXPECT_EQ(r, (Rect{0, 5, 10, 20}));
  // Rect lists top, left, bottom, right. This one is 400 wide and 100 high, so it halves to 200 by
  // 50 and is centred at top (200 - 50) / 2 = 75.
  Rect fit{0, 0, 100, 400};
  fitRectCentered(&fit, Rect{0, 0, 200, 200});
  EXPECT_EQ(fit, (Rect{75, 0, 125, 200}));
  Rect small{0, 0, 10, 10};
  fitRectCentered(&small, Rect{0, 0, 100, 50});
  EXPECT_EQ(small, (Rect{45, 20, 55, 30})) << "never enlarged";

  UInt8 px[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Seven bytes hold one whole four-byte pixel. Its first byte is kept, the next three are
  // inverted, and bytes 4 to 6 stay as they were.
  invertColorBytes(px, 7);  // only whole pixels
  EXPECT_EQ(px[0], 1);
  EXPECT_EQ(px[1], UInt8(~2));
  EXPECT_EQ(px[5], 6);
  UInt8 level[2] = {250, 3};
  addScaledToByteClamped(level, 0, 40, 7);
  addScaledToByteClamped(level, 1, -40, 7);
  EXPECT_EQ(level[0], 255);
  EXPECT_EQ(level[1], 0);
  SInt64 v = 17;
  roundUpToMultiple(&v, 8);
  EXPECT_EQ(v, 24);
  EXPECT_NEAR(computeClockwiseAngle(1, 0), 1.5707963, 1e-6);
  EXPECT_NEAR(computeClockwiseAngle(0, -1), 3.1415926, 1e-6);
  EXPECT_EQ(computeClockwiseAngle(0, 0), 0);
  SInt64 at = 1;
  // Reading starts at offset 1, skips the space, takes the sign and digits, and leaves the offset
  // on the y.
  EXPECT_EQ(readTextInteger(reinterpret_cast<const UInt8*>("x -42y"), &at, 4), -42);
  EXPECT_EQ(at, 5);
}

TEST(RecordHelpers, IgnoreExtensionsKeepToTheirSlots) {
  // The double space must not produce an empty entry, and names are stored in upper case.
  setIgnoreExtensionsFromString("pdf  psd xmp");
  EXPECT_EQ(getIgnoreExtensionCount(), 3);
  EXPECT_EQ(copyIgnoreExtensionAt(1), "PSD");
  std::string many;
  for (int i = 0; i < 200; ++i) many += "e" + std::to_string(i) + " ";
  setIgnoreExtensionsFromString(many);
  EXPECT_EQ(getIgnoreExtensionCount(), kIgnoreExtensionSlots);
  EXPECT_EQ(copyIgnoreExtensionAt(128), "E128");
  EXPECT_EQ(copyIgnoreExtensionAt(129), "");
  setIgnoreExtensionsFromString("");
  EXPECT_EQ(getIgnoreExtensionCount(), 0);
}

// The installed callback captures this, so the object must stay in place and outlive every call
// that may raise an alert. The answer field is the button index handed back to the code that
// raised it.
struct AlertRecorder {
  std::vector<HostAlert> alerts;
  int answer = 0;
  AlertRecorder() {
    HostServices s;
    s.alert = [this](const HostAlert& a) {
      alerts.push_back(a);
      return answer;
    };
    installHostServices(std::move(s));
  }
  ~AlertRecorder() { resetHostServices(); }
};

TEST(MemoryAlerts, FailuresAlertAndSetTheScriptError) {
  AlertRecorder host;
  auto job = ODBContextManager::privateInstance();
  // The pointer starts as a bogus non-null value, so success has to overwrite it without reading
  // or freeing what it held.
  void* block = reinterpret_cast<void*>(1);
  ASSERT_TRUE(allocateBlockWithAlert(job.get(), &block, 0, 0, 0));
  EXPECT_EQ(getSizedBlockSize(block), 0u);
  freeSizedBlock(&block);
  EXPECT_TRUE(host.alerts.empty());

  host.answer = 1;  // "Stop"
  EXPECT_FALSE(allocateBlockWithAlert(job.get(), &block, std::uint64_t(1) << 62, 16, kAlertKindBatch));
  EXPECT_EQ(block, nullptr);
  ASSERT_EQ(host.alerts.size(), 1u);
  EXPECT_EQ(host.alerts[0].buttons.size(), 2u);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(host.alerts[0].message.rfind("Not enough memory!\nRequired: ", 0), 0u);
  EXPECT_TRUE(job->abortValue);
  EXPECT_EQ(job->scriptFehler, -108);
  EXPECT_EQ(job->scriptResultStr, "out of memory");

  // An overflowing size plus extra is refused, not wrapped round.
  Handle h = nullptr;
  // Added without a check, the maximum value plus 2 would wrap to 1, a size that is easily
  // granted.
  EXPECT_FALSE(allocateHandleWithAlert(job.get(), &h, ~std::uint64_t(0), 2, 0));
  EXPECT_EQ(host.alerts.size(), 2u);
  EXPECT_EQ(host.alerts[1].buttons.size(), 1u);

  job->scriptActive = true;
  // Clearing the code left by the earlier failures proves that the next failure sets it again.
  job->scriptFehler = 0;
  EXPECT_FALSE(allocateBlockWithAlert(job.get(), &block, std::uint64_t(1) << 62, 0, 0));
  EXPECT_EQ(host.alerts.size(), 2u) << "no alert during a script";
  EXPECT_EQ(job->scriptFehler, -108);

  ASSERT_TRUE(allocateHandleOrScriptError(job.get(), &h, 10));
  dropHandleRef(&h);
  EXPECT_EQ(h, nullptr);
  dropHandleRef(&h);
}

}  // namespace
}  // namespace od
