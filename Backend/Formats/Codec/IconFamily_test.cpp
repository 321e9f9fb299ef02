/*
 * Checks the icon family reader and writer against outside tools and hand-built bytes. Pillow
 * makes the source PNGs and decodes the reference pixels, png2icns builds families to read, and
 * icns2png unpacks or lists them for comparison. The tests for wrong lengths and startup screens
 * build their own bytes and need none of these tools. A CodecHarness supplies the read arguments
 * and holds the document that the reader fills, so the assertions look at its record and pixels
 * after the call.
 */
#include "Backend/Formats/Codec/IconFamily.h"

#include <gtest/gtest.h>

#include "Backend/Formats/Codec/CodecTestSupport.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;
using test::CodecHarness;

/// Icons of the sizes given, made by Pillow: colour gradients under varying alpha.
constexpr const char* kMakeIcons = R"PY(
import sys, os
from PIL import Image
os.chdir(sys.argv[1])
for s in map(int, sys.argv[2:]):
    im = Image.new('RGBA', (s, s))
    im.putdata([((x * 255) // s, (y * 255) // s, (x * y) % 256, 255 if (x + y) % 3 else 90)
                for y in range(s) for x in range(s)])
    im.save('i%d.png' % s)
)PY";

/// R, G, B, A bytes of a PNG file as Pillow decodes it.
Bytes pillowRGBA(const std::string& path) {
  bool ok = false;
  // The path lands inside single quotes in the Python code, which itself stands inside the shell's
  // double quotes, so it must hold no quotes, backslashes or dollar signs.
  const std::string out = test::captureCommand(
      "/usr/bin/python3 -c \"import sys; from PIL import Image; "
      "sys.stdout.buffer.write(Image.open('" + path + "').convert('RGBA').tobytes())\"",
      &ok);
  EXPECT_TRUE(ok) << path;
  return Bytes(out.begin(), out.end());
}

/// Colours of transparent pixels are not kept; opaque and partly opaque ones are.
::testing::AssertionResult sameRGBA(const Bytes& actual, const Bytes& expected) {
  // Equal sizes come first because the loop indexes both buffers by the length of the first.
  if (actual.size() != expected.size()) return ::testing::AssertionFailure() << actual.size() << " bytes";
  for (std::size_t i = 0; i < actual.size(); i += 4) {
    const bool same = actual[i + 3] == expected[i + 3] &&
                      (expected[i + 3] == 0 || std::memcmp(&actual[i], &expected[i], 3) == 0);
    if (!same)
      return ::testing::AssertionFailure() << "pixel " << i / 4 << ": " << int(actual[i]) << "," << int(actual[i + 1])
                                           << "," << int(actual[i + 2]) << "," << int(actual[i + 3]) << " expected "
                                           << int(expected[i]) << "," << int(expected[i + 1]) << ","
                                           << int(expected[i + 2]) << "," << int(expected[i + 3]);
  }
  return ::testing::AssertionSuccess();
}

// png2icns writes run-length members with masks up to 128 pixels and JPEG 2000 members
// above; the largest member is read as icns2png extracts it.
TEST(IconFamily, ReadsTheLargestMemberOfPng2icnsFamilies) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("png2icns") && test::haveTool("icns2png"), "icnsutils");
  test::ScratchFolder folder;
  // The script changes into the folder given as its first argument and makes one file for each
  // size after it, i16.png to i512.png.
  ASSERT_TRUE(test::runPython(folder.path(), kMakeIcons, "'" + folder.path() + "' 16 32 48 128 256 512"));
  struct Family {
    const char* sizes;
    int largest;
  };
  // The largest members lie on both sides of the switch between encodings: 32, 48 and 128 pixels
  // test run-length data with masks, 256 and 512 JPEG 2000.
  for (const Family& f : {Family{"16 32", 32}, Family{"16 32 48", 48}, Family{"16 32 48 128", 128},
                          Family{"16 32 128 256", 256}, Family{"16 32 48 128 256 512", 512}}) {
    SCOPED_TRACE(f.sizes);
    std::string inputs;
    // Splits the list at its blanks: "16 32" becomes " i16.png i32.png". The last size has no
    // blank after it, so s moves to the terminating null and the loop ends.
    for (const char* s = f.sizes; *s;) {
      const char* end = std::strchr(s, ' ');
      const std::string size = end ? std::string(s, end) : std::string(s);
      inputs += " i" + size + ".png";
      s = end ? end + 1 : s + std::strlen(s);
    }
    // The out folder is emptied for each family; otherwise a PNG extracted from an earlier one
    // could be the first that ls lists below.
    ASSERT_TRUE(test::runCommand("cd '" + folder.path() + "' && rm -rf out && mkdir out && png2icns fam.icns" + inputs +
                                 " && icns2png -x -s " + std::to_string(f.largest) + "x" + std::to_string(f.largest) + " -o out fam.icns"));
    const Bytes family = test::readFileBytes(folder.file("fam.icns"));
    CodecHarness h;
    ASSERT_TRUE(readIcnsIntoDocument(h.args(family, "fam.icns")));
    EXPECT_EQ(h.rec()->Breite, f.largest);
    EXPECT_EQ(h.rec()->Format, FOUR_CHAR_CODE("icns"));
    EXPECT_EQ(h.verfahren(), "icns");
    const std::string extracted = test::captureCommand("ls '" + folder.file("out") + "'/*.png | head -1");
    ASSERT_FALSE(extracted.empty());
    // The captured line still ends in the newline that head prints, so its last character is
    // dropped to get the path.
    EXPECT_TRUE(sameRGBA(h.rgba(), pillowRGBA(extracted.substr(0, extracted.size() - 1))));
  }
}

// Most significant byte first, as the family's lengths are stored: 264 becomes 0, 0, 1, 8.
Bytes be32(UInt32 v) { return {UInt8(v >> 24), UInt8(v >> 16), UInt8(v >> 8), UInt8(v)}; }
Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// A valid family is read first, so that the refusals after it can be put down to the one thing
// each case changes.
TEST(IconFamily, DeclinesFamiliesWhoseLengthsLie) {
  // Red: runs 0xFD (128 × 200) twice; green: runs of 200 twice; blue: 128 × 7 and 128 × 9.
  Bytes channels = {0xFD, 200, 0xFD, 200, 0xFD, 200, 0xFD, 200, 0x7F};
  // A code byte below 0x80 copies code + 1 literal bytes, so 0x7F announces 128 of them. Two such
  // stretches fill the 16 × 16 = 256 samples of the blue channel, as two runs do for red and
  // green.
  channels.insert(channels.end(), 128, 7);
  channels.push_back(0x7F);
  channels.insert(channels.end(), 128, 9);
  // A member's length counts its own 8-byte head: 8 + 266 bytes of channel data = 274.
  const Bytes member = concat({test::bytesOf("is32"), be32(UInt32(8 + channels.size())), channels});
  // The mask is not run-length coded: one alpha byte for each of the 256 pixels.
  const Bytes mask = concat({test::bytesOf("s8mk"), be32(8 + 256), Bytes(256, 128)});
  // The total counts the family's head as well: 8 + 274 + 264 = 546.
  const UInt32 total = UInt32(8 + member.size() + mask.size());
  {
    CodecHarness h;
    ASSERT_TRUE(readIcnsIntoDocument(h.args(concat({test::bytesOf("icns"), be32(total), member, mask}))));
    const Bytes rgba = h.rgba();
    EXPECT_EQ(h.rec()->Breite, 16);
    // Blue is 7 at the first pixel and 9 at the last, which shows that decoding goes on past the
    // first stretch of 128. The mask's 128 arrives as alpha and leaves the colours unscaled.
    EXPECT_EQ(Bytes(rgba.begin(), rgba.begin() + 4), (Bytes{200, 200, 7, 128}));
    EXPECT_EQ(Bytes(rgba.end() - 4, rgba.end()), (Bytes{200, 200, 9, 128}));
  }
  struct Case {
    const char* name;
    Bytes family;
  };
  Bytes shortRuns = channels;
  // The last literal stretch now has 88 of its 128 bytes. The lengths are computed anew from the
  // shortened data, so only the runs are at fault.
  shortRuns.resize(channels.size() - 40);
  const Bytes shortMember = concat({test::bytesOf("is32"), be32(UInt32(8 + shortRuns.size())), shortRuns});
  // With 546 bytes present, the first case claims 547. The second claims 542, so the mask ends 4
  // bytes too late, and the family is refused although its colour member is whole.
  const std::vector<Case> cases = {
      {"total length past the data", concat({test::bytesOf("icns"), be32(total + 1), member, mask})},
      {"member past the family", concat({test::bytesOf("icns"), be32(total - 4), member, mask})},
      {"member length below its head", concat({test::bytesOf("icns"), be32(16), test::bytesOf("is32"), be32(4)})},
      {"runs ending early", concat({test::bytesOf("icns"), be32(UInt32(8 + shortMember.size())), shortMember})},
      {"not a family", concat({test::bytesOf("icnz"), be32(8)})},
      {"header only", test::bytesOf("icns")},
  };
  for (const Case& c : cases) {
    CodecHarness h;
    EXPECT_FALSE(readIcnsIntoDocument(h.args(c.family))) << c.name;
    // A refusal must leave no image behind, even when the runs end early and part of the pixels
    // could have been decoded.
    EXPECT_EQ(h.rec()->BildODGWorldPtr, nullptr) << c.name;
  }
}

TEST(IconFamily, WritesTheFilledSlotsInOrder) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  OD_REQUIRE_INSTALLED(test::haveTool("icns2png"), "icnsutils");
  test::ScratchFolder folder;
  ASSERT_TRUE(test::runPython(folder.path(), kMakeIcons, "'" + folder.path() + "' 16 32 128"));
  std::array<Bytes, 10> slots;
  // Only 1024 pixels: one 'ic10' element, total = its size + 16.
  slots[9] = test::readFileBytes(folder.file("i128.png"));
  // The slot alone decides the member type: this PNG is 128 pixels wide, yet in slot 9 it becomes
  // 'ic10'. The 16 extra bytes are the heads of the family and the member, 8 each.
  const Bytes single = buildIcnsFromImageSet(slots);
  ASSERT_EQ(single.size(), slots[9].size() + 16);
  EXPECT_EQ(Bytes(single.begin(), single.begin() + 12), concat({test::bytesOf("icns"), be32(UInt32(single.size())),
                                                                  test::bytesOf("ic10")}));
  EXPECT_TRUE(buildIcnsFromImageSet({}).empty());
  // Members beyond two megabytes together: the family holds all of them.
  std::array<Bytes, 10> large;
  // The filler is no PNG data, which works because the builder wraps the bytes as given. Each slot
  // is filled with its own index, so the final byte tells which slot came last.
  for (std::size_t i = 7; i < 10; ++i) large[i] = Bytes(900000, UInt8(i));
  const Bytes big = buildIcnsFromImageSet(large);
  ASSERT_EQ(big.size(), 8 + 3 * (8 + 900000u));
  EXPECT_EQ(big.back(), 9);

  // Clears slot 9, whose 'ic10' member would otherwise be written along with the three below.
  slots = {};
  slots[0] = test::readFileBytes(folder.file("i16.png"));
  slots[2] = test::readFileBytes(folder.file("i32.png"));
  slots[4] = test::readFileBytes(folder.file("i128.png"));
  CodecHarness h;
  FSRef where{};
  ASSERT_EQ(FSRefFromPOSIXPath(folder.path(), &where), noErr);
  ASSERT_TRUE(writeIcnsFromImageSet(h.context.get(), "set.icns", slots, where));
  const std::string listing = test::captureCommand("icns2png -l '" + folder.file("set.icns") + "'");
  for (const char* type : {"'icp4'", "'icp5'", "'ic07'"}) EXPECT_NE(listing.find(type), std::string::npos) << listing;
  const Bytes written = test::readFileBytes(folder.file("set.icns"));
  // Reading back what was just written closes the circle: the 128-pixel member must win over those
  // of 16 and 32.
  ASSERT_TRUE(readIcnsIntoDocument(h.args(written, "set.icns")));
  EXPECT_EQ(h.rec()->Breite, 128);
  EXPECT_TRUE(sameRGBA(h.rgba(), pillowRGBA(folder.file("i128.png"))));
}

TEST(IconFamily, StartupScreensAreExactly21888Bytes) {
  test::ScratchFolder folder;
  Bytes screen(kStartupScreenBytes, 0);
  screen[0] = 0x80;                      // top-left pixel black
  screen[kStartupScreenBytes - 1] = 1;   // bottom-right pixel black
  ASSERT_TRUE(test::writeFileBytes(folder.file("screen"), screen));
  // One byte too many is the smallest excess, and it must already be refused.
  screen.push_back(0);
  ASSERT_TRUE(test::writeFileBytes(folder.file("longer"), screen));
  for (const char* name : {"screen", "longer"}) {
    CodecHarness h;
    FSRef file{};
    ASSERT_EQ(FSRefFromPOSIXPath(folder.file(name), &file), noErr);
    // The data argument stays empty because this reader takes its bytes from args.file, which must
    // point to an FSRef that outlives the call.
    CodecReadArgs args = h.args({}, name);
    args.file = &file;
    const bool isScreen = std::string(name) == "screen";
    ASSERT_EQ(readStartupScreen(args), isScreen) << name;
    if (!isScreen) continue;
    EXPECT_EQ(h.rec()->Breite, 512);
    EXPECT_EQ(h.rec()->Hoehe, 342);
    EXPECT_EQ(h.verfahren(), "Startup Screen");
    const Bytes rgba = h.rgba();
    // These are the red bytes of the first, second and last pixels: black, white, black. They
    // prove that a set bit is black and that the leftmost pixel is a byte's top bit.
    EXPECT_EQ(rgba[0], 0);
    EXPECT_EQ(rgba[4], 255);
    EXPECT_EQ(rgba[rgba.size() - 4], 0);
  }
}

}  // namespace
}  // namespace od
