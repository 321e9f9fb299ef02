/*
 * Tests the resource readers on small forks built in scratch files. The builders colourIcon,
 * picture and icnsOf16 write resources byte by byte, ResourceFile puts them into a file's fork,
 * and each load gets a fresh CodecHarness whose record and pixels are then compared. The cases
 * cover pixels and masks, the choice of page, the list limit, the startup screen fallback, and
 * forks damaged through writeForkBytes.
 */
#include "Backend/Formats/Codec/ResourceFiles.h"

#include <gtest/gtest.h>

#include "Backend/Formats/Codec/CodecTestSupport.h"
#include "Backend/Formats/Codec/IconFamily.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/ODQContexts.h"

namespace od {
namespace {

using test::Bytes;
using test::be16;
using test::CodecHarness;

struct Resource {
  OSType type;
  SInt16 id;
  Bytes data;
};

/// A file whose resource fork holds the resources (padded to the 4 KB forks the
/// reader takes) and whose data fork holds data.
struct ResourceFile {
  test::ScratchFolder folder;
  // The tests point args.file at this member, so the ResourceFile has to outlive the reads.
  FSRef ref{};
  explicit ResourceFile(const std::vector<Resource>& resources, const Bytes& data = {}) {
    const std::string path = folder.file("file");
    test::writeFileBytes(path, data);
    FSRefFromPOSIXPath(path, &ref);
    // Without resources no fork is written, which the startup screen test needs; the damaged-fork
    // test writes its own bytes instead.
    if (resources.empty()) return;
    ResourceMapFile* fork = nullptr;
    openResourceMapFile(&ref, 3, &fork);
    for (const Resource& r : resources) addResourceToMapFile(fork, r.type, r.id, "", r.data.data(), r.data.size());
    // 'TEXT' is not among the listed types, so the filler enlarges the fork without adding to
    // lists or page counts.
    const Bytes filler(4096, 0);
    addResourceToMapFile(fork, FOUR_CHAR_CODE("TEXT"), 1, "", filler.data(), filler.size());
    closeResourceMapFile(&fork);
  }
};

/// A colour icon of 4 × 2 pixels at 2 bits: indices 0 1 2 3 / 3 2 1 0, a mask whose
/// left half is opaque and a four-entry colour table.
Bytes colourIcon(bool truncateRows = false) {
  Bytes b(4, 0);
  be16(b, 0x8000 | 1);                  // row bytes 1 with the pixel-map flag
  for (int v : {0, 0, 2, 4}) be16(b, v);  // bounds
  b.insert(b.end(), 2 + 2 + 4 + 8 + 2, 0);
  be16(b, 2);  // pixel size
  // These 16 bytes complete the 50-byte pixel map (4 + 2 + 8 + 18 + 2 + 16). The bit maps then
  // start at 50 and 64 and the mask rows at 82, the offsets readColorIconFromMap uses.
  b.insert(b.end(), 2 + 2 + 4 + 4 + 4, 0);
  for (int map = 0; map < 2; ++map) {  // mask and icon bit maps: 1 row byte, 2 rows
    b.insert(b.end(), 4, 0);
    be16(b, 1);
    for (int v : {0, 0, 2, 4}) be16(b, v);
  }
  b.insert(b.end(), 4, 0);           // icon data handle
  b.insert(b.end(), {0xC0, 0xC0});   // mask rows
  b.insert(b.end(), {0x00, 0x00});   // icon rows (not used)
  b.insert(b.end(), 6, 0);
  be16(b, 3);  // four entries: black, red, green, white
  const int colours[4][3] = {{0, 0, 0}, {0xFFFF, 0, 0}, {0, 0xFFFF, 0}, {0xFFFF, 0xFFFF, 0xFFFF}};
  for (int i = 0; i < 4; ++i) {
    be16(b, i);
    for (int c : colours[i]) be16(b, c);
  }
  b.insert(b.end(), {0x1B, 0xE4});  // 00 01 10 11 / 11 10 01 00
  // The whole icon has 128 bytes, with its two pixel rows at 126 and 127. Dropping one byte leaves
  // the header and colour table intact, so just the row bound can decline it.
  if (truncateRows) b.pop_back();
  return b;
}

TEST(ResourceFiles, ReadsColourIconsWithTheirMask) {
  ResourceFile file({{FOUR_CHAR_CODE("cicn"), 128, colourIcon()}});
  CodecHarness h;
  CodecReadArgs args = h.args({}, "file");
  args.file = &file.ref;
  ASSERT_TRUE(readColorIconResource(args, 128, true));
  EXPECT_EQ(h.verfahren(), "cicn");
  EXPECT_EQ(h.rec()->Format, FOUR_CHAR_CODE("cicn"));
  // The mask 0xC0 covers columns 0 and 1, so columns 2 and 3 have alpha 0 but keep their colours.
  // Row 0 is black, red, green, white, and row 1 is the reverse.
  EXPECT_EQ(h.rgba(), (Bytes{0, 0, 0, 255, 255, 0, 0, 255, 0, 255, 0, 0, 255, 255, 255, 0,  //
                             255, 255, 255, 255, 0, 255, 0, 255, 255, 0, 0, 0, 0, 0, 0, 0}));

  // Rows reaching past the resource are declined.
  ResourceFile shorter({{FOUR_CHAR_CODE("cicn"), 128, colourIcon(true)}});
  CodecHarness h2;
  args = h2.args({}, "file");
  args.file = &shorter.ref;
  EXPECT_FALSE(readColorIconResource(args, 128, true));
}

TEST(ResourceFiles, ReadsEightBitAndBlackAndWhiteIcons) {
  Bytes icl8(1024);
  for (std::size_t i = 0; i < icl8.size(); ++i) icl8[i] = UInt8(i % 32 == 0 ? 255 : 0);  // left column black
  Bytes icnList(256, 0);
  icnList[0] = 0x80;                                              // top-left pixel black
  // Steps by the 4 bytes of a mask row and fills the first of them, so columns 0 to 7 are opaque
  // and 8 to 31 are not.
  for (int i = 128; i < 256; i += 4) icnList[std::size_t(i)] = 0xFF;  // mask: left 8 columns
  struct Case {
    const char* name;
    std::vector<Resource> resources;
    bool eightBit;
    bool read;
    bool alpha;
  };
  const std::vector<Case> cases = {
      {"icl8 with its ICN# mask", {{FOUR_CHAR_CODE("icl8"), 128, icl8}, {FOUR_CHAR_CODE("ICN#"), 128, icnList}}, true,
       true, true},
      {"icl8 without a partner has no alpha", {{FOUR_CHAR_CODE("icl8"), 128, icl8}}, true, true, false},
      {"icl8 shorter than 1,024 bytes", {{FOUR_CHAR_CODE("icl8"), 128, Bytes(1023, 0)}}, true, false, false},
      {"ICN#", {{FOUR_CHAR_CODE("ICN#"), 128, icnList}}, false, true, true},
      {"ICN# shorter than 256 bytes", {{FOUR_CHAR_CODE("ICN#"), 128, Bytes(255, 0)}}, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResourceFile file(c.resources);
    CodecHarness h;
    CodecReadArgs args = h.args({}, "file");
    args.file = &file.ref;
    ASSERT_EQ(c.eightBit ? readIcl8Resource(args, 128, true) : readIconListResource(args, 128, true), c.read);
    if (!c.read) continue;
    EXPECT_EQ(h.verfahren(), c.eightBit ? "icl8" : "ICN#");
    const Bytes rgba = h.rgba();
    EXPECT_EQ(Bytes(rgba.begin(), rgba.begin() + 3), Bytes(3, 0));     // top-left black
    EXPECT_EQ(Bytes(rgba.begin() + 4, rgba.begin() + 7), Bytes(3, 255));  // next white
    // Pixel 0 lies inside the mask, or there is none, so it is opaque in each case that reads.
    // Column 20 tells the two apart.
    EXPECT_EQ(rgba[3], 255);
    EXPECT_EQ(rgba[4 * 20 + 3], c.alpha ? 0 : 255);  // column 20 lies outside the mask
  }
}

// A version-1 picture of w × 1 black pixels.
Bytes picture(int width) {
  Bytes b;
  // The size field stays 0. Rectangles are written top, left, bottom, right, so {0, 0, 1, width}
  // is one row of the given width.
  be16(b, 0);
  for (int v : {0, 0, 1, width}) be16(b, v);
  b.insert(b.end(), {0x11, 0x01, 0x90});
  // Two row bytes hold up to 16 pixels, enough for the widths 3, 5 and 7 used here. The closing FF
  // FF FF is those two bytes of black plus the end-of-picture opcode.
  be16(b, 2);
  for (int i = 0; i < 3; ++i)
    for (int v : {0, 0, 1, width}) be16(b, v);
  be16(b, 0);
  b.insert(b.end(), {0xFF, 0xFF, 0xFF});
  return b;
}

Bytes icnsOf16() {
  // In icon family run-length coding 0xFD repeats the next byte 0xFD - 125 = 128 times. Two runs
  // fill the 256 pixels of a 16 × 16 channel, and six pairs make three channels.
  Bytes channels = {0xFD, 9, 0xFD, 9, 0xFD, 9, 0xFD, 9, 0xFD, 9, 0xFD, 9};
  Bytes b = test::bytesOf("icns");
  for (UInt32 v : {UInt32(8 + 8 + channels.size())}) b.insert(b.end(), {UInt8(v >> 24), UInt8(v >> 16), UInt8(v >> 8), UInt8(v)});
  b.insert(b.end(), {'i', 's', '3', '2', 0, 0, 0, UInt8(8 + channels.size())});
  b.insert(b.end(), channels.begin(), channels.end());
  return b;
}

TEST(ResourceFiles, ChoosesTheBestIconFamilyByDefault) {
  ResourceFile file({{FOUR_CHAR_CODE("PICT"), 128, picture(3)}, {FOUR_CHAR_CODE("icns"), 200, icnsOf16()}});
  // The PICT is page 0 and the icns page 1. With the preference on, the last entry wins; with it
  // off, choosePageToOpen settles on page 0 here. The differing widths, 16 and 3, show which one
  // was read.
  for (const SInt64 best : {1, 0}) {
    CodecHarness h;
    h.context->paramPtr()->bestByDefaultICO = best;
    CodecReadArgs args = h.args({}, "file");
    args.file = &file.ref;
    ASSERT_TRUE(readResourceFile(args)) << best;
    EXPECT_EQ(h.rec()->Format, best ? FOUR_CHAR_CODE("icns") : FOUR_CHAR_CODE("PICT"));
    EXPECT_EQ(h.rec()->Breite, best ? 16 : 3);
    EXPECT_EQ(h.rec()->Seiten, 2);
    EXPECT_EQ(h.rec()->AktSeite, best ? 1 : 0);
    const std::string name(reinterpret_cast<const char*>(h.rec()->RSRC_NameTypStr + 1), h.rec()->RSRC_NameTypStr[0]);
    EXPECT_EQ(name, best ? "icns_200" : "PICT_128");
  }
}

TEST(ResourceFiles, ListsAtMost5000Resources) {
  ResourceForkMap map;
  for (int i = 0; i < 6000; ++i) map.entries.push_back({FOUR_CHAR_CODE("PICT"), i, 0});
  std::vector<ResourceListEntry> list;
  collectResourcesOfType(&list, FOUR_CHAR_CODE("PICT"), &map);
  // The first call stops at ID 4999 of 6000. The second adds nothing, which shows that the limit
  // holds for the whole list and not per call.
  collectResourcesOfType(&list, FOUR_CHAR_CODE("PICT"), &map);
  EXPECT_EQ(list.size(), 5000u);
  EXPECT_EQ(list.back().id, 4999);
}

TEST(ResourceFiles, AFileWithoutForkMayBeAStartupScreen) {
  ResourceFile screen({}, Bytes(kStartupScreenBytes, 0));
  // One byte more than a startup screen has, so the fallback declines it and the fork error has to
  // be reported.
  ResourceFile other({}, Bytes(kStartupScreenBytes + 1, 0));
  CodecHarness h;
  CodecReadArgs args = h.args({}, "file");
  args.file = &screen.ref;
  ASSERT_TRUE(readResourceFile(args));
  EXPECT_EQ(h.rec()->Breite, 512);
  CodecHarness h2;
  args = h2.args({}, "file");
  args.file = &other.ref;
  EXPECT_FALSE(readResourceFile(args));
  EXPECT_FALSE(h2.context->messageStr.empty());
}

/// Replaces the file's resource fork by the bytes as they stand (damaged ones too).
void writeForkBytes(const FSRef& ref, const Bytes& bytes) {
  HFSUniStr255 forkName;
  FSGetResourceForkName(&forkName);
  FSIORefNum fork;
  // A failing ASSERT leaves this helper alone, not the test that called it.
  ASSERT_EQ(FSOpenFork(&ref, forkName.length, forkName.unicode, 3, &fork), noErr);
  UInt32 written = 0;
  // Emptied first, so a shorter replacement leaves no tail of the old fork behind.
  ASSERT_EQ(FSSetForkSize(fork, fsFromStart, 0), noErr);
  ASSERT_EQ(FSWriteFork(fork, fsFromStart, 0, UInt32(bytes.size()), bytes.data(), &written), noErr);
  ASSERT_EQ(FSCloseFork(fork), noErr);
}

TEST(ResourceFiles, ListsAndReadsTheChosenImageResource) {
  // Types the reader cannot read ('ppat', 'ICON', 'TEXT') are left out of the list.
  ResourceFile file({{FOUR_CHAR_CODE("PICT"), 128, picture(3)},
                     {FOUR_CHAR_CODE("ppat"), 5, Bytes(40, 0)},
                     {FOUR_CHAR_CODE("PICT"), -2, picture(7)},
                     {FOUR_CHAR_CODE("icns"), 200, icnsOf16()}});
  std::vector<ResourceListEntry> list;
  ASSERT_EQ(listResourceFileImages(&file.ref, &list), noErr);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].type, FOUR_CHAR_CODE("PICT"));
  EXPECT_EQ(list[0].id, 128);
  EXPECT_EQ(list[1].id, -2);
  EXPECT_EQ(list[2].type, FOUR_CHAR_CODE("icns"));

  const struct {
    ResourceListEntry entry;
    bool read;
    SInt32 width;
  } cases[] = {
      {{FOUR_CHAR_CODE("PICT"), -2}, true, 7},
      {{FOUR_CHAR_CODE("PICT"), 128}, true, 3},
      {{FOUR_CHAR_CODE("icns"), 200}, true, 16},
      {{FOUR_CHAR_CODE("PICT"), 129}, false, 0},  // not in the fork (a stale list)
      {{FOUR_CHAR_CODE("ppat"), 5}, false, 0},    // listed by the file reader, not readable
      {{FOUR_CHAR_CODE("TEXT"), 1}, false, 0},
  };
  // 'TEXT' 1 does exist in the fork, as the filler, and 'ppat' 5 as well: both are refused for
  // their type, while 'PICT' 129 is refused because it is absent.
  for (const auto& c : cases) {
    CodecHarness h;
    CodecReadArgs args = h.args({}, "file");
    args.file = &file.ref;
    EXPECT_EQ(readResourceFileEntry(args, c.entry), c.read) << c.entry.id;
    if (!c.read) continue;
    EXPECT_EQ(h.rec()->Breite, c.width) << c.entry.id;
    EXPECT_EQ(h.rec()->Seiten, 1) << c.entry.id;  // one image, not a page of the file
  }
}

TEST(ResourceFiles, DamagedForksListAndReadNothing) {
  const Bytes good = buildResourceFork({{FOUR_CHAR_CODE("PICT"), 128, "", picture(5)}});
  ASSERT_GT(good.size(), 300u);
  auto forged = [&](std::size_t at, std::initializer_list<UInt8> bytes) {
    Bytes b = good;
    std::copy(bytes.begin(), bytes.end(), b.begin() + std::ptrdiff_t(at));
    return b;
  };
  // The fork header holds the map offset at byte 4 and the data length at byte 8, both big-endian.
  // The first resource's length stands at 256, and the type count minus one at map offset + 28, so
  // FF FF there means 65536 types.
  const UInt32 mapOffset = (UInt32(good[4]) << 24) | (UInt32(good[5]) << 16) | (UInt32(good[6]) << 8) | good[7];
  const struct {
    const char* what;
    Bytes fork;
    bool listed;  // the map is sound, only the resource is not
  } cases[] = {
      {"empty", {}, false},
      {"truncated in the map", Bytes(good.begin(), good.end() - 10), false},
      {"truncated in the data", Bytes(good.begin(), good.begin() + 270), false},
      {"map offset past the end", forged(4, {0x7F, 0xFF, 0xFF, 0xF0}), false},
      {"data length past the end", forged(8, {0x7F, 0xFF, 0xFF, 0xF0}), false},
      {"type count 65536", forged(mapOffset + 28, {0xFF, 0xFF}), false},
      {"resource length 4 GB", forged(256, {0xFF, 0xFF, 0xFF, 0xF0}), true},
  };
  for (const auto& c : cases) {
    ResourceFile file({});
    writeForkBytes(file.ref, c.fork);
    std::vector<ResourceListEntry> list;
    // The returned error is left unchecked; what counts is that the list stays empty unless the
    // map itself is sound.
    listResourceFileImages(&file.ref, &list);
    EXPECT_EQ(list.size(), c.listed ? 1u : 0u) << c.what;
    CodecHarness h;
    CodecReadArgs args = h.args({}, "file");
    args.file = &file.ref;
    EXPECT_FALSE(readResourceFileEntry(args, {FOUR_CHAR_CODE("PICT"), 128})) << c.what;
  }
  // The sound fork reads.
  ResourceFile file({});
  // Shows that the failures above come from the damage and not from the picture. This fork has no
  // filler and is far below 4 KB, which readResourceFileEntry accepts.
  writeForkBytes(file.ref, good);
  CodecHarness h;
  CodecReadArgs args = h.args({}, "file");
  args.file = &file.ref;
  ASSERT_TRUE(readResourceFileEntry(args, {FOUR_CHAR_CODE("PICT"), 128}));
  EXPECT_EQ(h.rec()->Breite, 5);
}

}  // namespace
}  // namespace od
