/*
 * Checks how tags of a TIFF's first directory are set, overwritten and removed, in memory and in
 * files on disk. A test builds a small image with tiffWith or bigTiffWith, or has outside tools
 * make one, hands it to a writer and inspects the result. firstDirectory parses the bytes with
 * code of its own, so a mistake in the writers is not repeated in the check, and tagsOf, entryOf
 * and dataOf pick the parts to compare. The fixture tests work on files in a scratch folder and go
 * as far as the resource fork; two of them let libtiff's tools and ExifTool judge the result.
 */
#include "Backend/Formats/TIFFFiles/TIFFMetadataRewrite.h"

#include <gtest/gtest.h>

#include "Backend/Formats/Metadata/IPTCTestSupport.h"
#include "Backend/Formats/Metadata/XMPServices.h"
#include "Backend/Formats/MetadataFiles/FileMetadataBlocks.h"
#include "Backend/Formats/TIFFFiles/TIFFMetadataTestSupport.h"
#include "Backend/Shared/Core/StartCore.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/PreferencesTestSupport.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using namespace mdtest;

/// The first directory of a file image as (tag, type, count, value) entries, and its
/// offset and next-directory offset; a BigTIFF's (8-byte counts and values) too.
struct Directory {
  // Counted from the start of the image, at the directory's entry count; a writer that moves the
  // directory changes it.
  std::uint64_t offset = 0;
  // 0 ends the chain of directories.
  std::uint64_t next = 0;
  // Kept in file order and never sorted here, so that a comparison of the tags also tests their
  // order.
  std::vector<TIFFEntry> entries;
};
// Follows offsets and counts without checking them against the size of f, so the image must be
// well formed. The refusal test therefore compares whole byte vectors instead of parsing its
// broken files.
Directory firstDirectory(const Bytes& f) {
  const bool big = f[0] == 'M';
  // The bytes 01 02 give 258 in a big-endian file and 513 in a little-endian one.
  auto u16 = [&](std::size_t at) { return big ? unsigned(f[at]) << 8 | f[at + 1] : unsigned(f[at + 1]) << 8 | f[at]; };
  auto u32 = [&](std::size_t at) {
    return big ? std::uint32_t(u16(at)) << 16 | u16(at + 2) : std::uint32_t(u16(at + 2)) << 16 | u16(at);
  };
  const bool wide = u16(2) == 43;
  // An offset or count as wide as the format has it: 4 bytes in a classic file, 8 in a BigTIFF.
  auto field = [&](std::size_t at) -> std::uint64_t {
    if (!wide) return u32(at);
    return big ? std::uint64_t(u32(at)) << 32 | u32(at + 4) : std::uint64_t(u32(at + 4)) << 32 | u32(at);
  };
  // An entry is tag (2), type (2), count and value: 2 + 2 + 4 + 4 = 12 bytes in a classic file, 2
  // + 2 + 8 + 8 = 20 in a BigTIFF.
  const std::size_t countBytes = wide ? 8 : 2, entryBytes = wide ? 20 : 12, fieldBytes = wide ? 8 : 4;
  Directory d;
  // A BigTIFF has its offset size and a zero word at bytes 4 to 7, which moves the first offset to
  // byte 8.
  d.offset = field(wide ? 8 : 4);
  const std::size_t n = wide ? std::size_t(field(d.offset)) : u16(d.offset);
  for (std::size_t i = 0; i < n; ++i) {
    // The second entry (i = 1) of a classic directory at 8 starts at 8 + 2 + 12 = 22, that of a
    // BigTIFF directory at 16 starts at 16 + 8 + 20 = 44.
    const std::size_t e = d.offset + countBytes + entryBytes * i;
    const std::uint16_t type = std::uint16_t(u16(e + 2));
    const std::size_t value = e + 4 + fieldBytes;
    // A SHORT stands at the front of its value field. Read as a whole field, the 8 of a big-endian
    // classic file would come out as 8 << 16 = 524288. For other types the field is taken as it
    // stands, be it a value or an offset, and cut to 32 bits, which is enough for images this
    // small.
    d.entries.push_back({std::uint16_t(u16(e)), type, std::uint32_t(field(e + 4)),
                         type == 3 ? u16(value) : std::uint32_t(field(value))});
  }
  d.next = field(d.offset + countBytes + entryBytes * n);
  return d;
}

/// A BigTIFF with one directory of the entries after its header, then the data blocks
/// (a value of ~0 marks "offset of the next data block"), and a second directory that
/// the first leads to.
Bytes bigTiffWith(bool big, const std::vector<TIFFEntry>& entries, const std::vector<Bytes>& data) {
  Bytes f = big ? text("MM") : text("II");
  // Appends the low bytes of v in the file's order: put(43, 2) gives 00 2B in a big-endian file
  // and 2B 00 in a little-endian one.
  auto put = [&](std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) f.push_back(std::uint8_t(v >> (8 * (big ? bytes - 1 - i : i))));
  };
  // The 16-byte header: version 43, offsets of 8 bytes, a zero word, and the first directory at
  // 16, right behind it.
  put(43, 2), put(8, 2), put(0, 2), put(16, 8);
  put(entries.size(), 8);
  // The first data block follows header, entry count, entries and next-directory offset. With four
  // entries that is 16 + 8 + 80 + 8 = 112.
  std::uint64_t next = 16 + 8 + 20 * entries.size() + 8;
  std::size_t d = 0;
  for (const TIFFEntry& e : entries) {
    put(e.tag, 2), put(e.type, 2), put(e.count, 8);
    // Blocks are handed out in entry order, so data must be listed in the order of the marked
    // entries. A marker left over once the blocks are used up is written as a plain value.
    if (e.value == ~0u && d < data.size()) {
      put(next, 8);
      next += data[d++].size();
    } else {
      // An inline value stands at the front of the 8-byte field, and zeros fill the rest.
      put(e.value, e.type == 3 ? 2 : 4), put(0, e.type == 3 ? 6 : 4);
    }
  }
  // By now next has passed the last data block and is where the second directory will start.
  // Written before the loop it would point at the first block instead.
  put(next, 8);
  for (const Bytes& b : data) f.insert(f.end(), b.begin(), b.end());
  // The second directory: one entry, tag 256 as a SHORT of 4, and a next offset of 0. It gives the
  // first directory a nonzero next offset, so a writer that drops the chain is noticed.
  put(1, 8), put(256, 2), put(3, 2), put(1, 8), put(4, 2), put(0, 6), put(0, 8);
  return f;
}
std::vector<unsigned> tagsOf(const Directory& d) {
  std::vector<unsigned> tags;
  for (const TIFFEntry& e : d.entries) tags.push_back(e.tag);
  return tags;
}
/// The entry of the tag; tag 0 when there is none.
TIFFEntry entryOf(const Directory& d, unsigned tag) {
  // The first match wins; the empty entry returned otherwise has count and value 0 as well.
  for (const TIFFEntry& e : d.entries)
    if (e.tag == tag) return e;
  return {};
}
// Takes the count for a number of bytes and the value for an offset. That holds for one-byte types
// whose data lie outside the entry, not for SHORT or LONG entries or data stored inline.
Bytes dataOf(const Bytes& f, const TIFFEntry& e) {
  return Bytes(f.begin() + std::ptrdiff_t(e.value), f.begin() + std::ptrdiff_t(e.value + e.count));
}

// A fifth entry needs 12 more bytes than the old directory has, so a larger one is expected behind
// it, with 33723 sorted in between 700 and 34377.
TEST(TIFFMetadataRewrite, NewTagGetsANewDirectoryInTagOrder) {
  for (bool big : {false, true}) {
    Bytes f = tiffWith(big, {{256, 3, 1, 8}, {700, 1, 4, 0}, {34377, 7, 4, 0}, {34665, 4, 1, 0}}, {});
    const Directory before = firstDirectory(f);
    ASSERT_EQ(setTIFFTagDataInMemory(&f, "IPTCDATA!", 9, 33723, 1, false), noErr);
    const Directory after = firstDirectory(f);
    EXPECT_EQ(tagsOf(after), (std::vector<unsigned>{256, 700, 33723, 34377, 34665}));
    EXPECT_GT(after.offset, before.offset);
    // TIFF wants directories at even offsets. The nine bytes of new data are an odd number on
    // purpose: put behind the 300-byte image, they end at 309 and call for a pad byte.
    EXPECT_EQ(after.offset % 2, 0u);
    EXPECT_EQ(after.next, before.next);
    EXPECT_EQ(dataOf(f, entryOf(after, 33723)), text("IPTCDATA!"));
    // The old directory stays where it was.
    Bytes old = f;
    // An image without entries serves as a source of header bytes: its bytes 4 to 7 hold the
    // offset 8 in the byte order under test.
    const Bytes header = tiffWith(big, {}, {});
    // Pointing the copy's header back to 8 makes firstDirectory read the old directory, which
    // shows that the writer did not write over it.
    std::copy_n(header.begin() + 4, 4, old.begin() + 4);
    EXPECT_EQ(tagsOf(firstDirectory(old)), tagsOf(before));
  }
}

// A BigTIFF keeps its header (version, offset size) and gets a directory of its own
// kind: 8-byte counts, 20-byte entries, the first offset at byte 8.
TEST(TIFFMetadataRewrite, BigTIFFGetsBigTIFFDirectories) {
  for (bool big : {false, true}) {
    SCOPED_TRACE(big ? "big-endian" : "little-endian");
    // The length 6 takes in the NUL that ends "title". The blocks lie at 112 and 118, and the
    // second directory at 112 + 6 + 12 = 130.
    const Bytes original = bigTiffWith(big, {{256, 3, 1, 8}, {270, 2, 6, ~0u}, {700, 1, 12, ~0u}, {34665, 4, 1, 0}},
                                       {text(std::string("title", 6)), Bytes(12, 'x')});
    const Directory before = firstDirectory(original);
    Bytes f = original;
    ASSERT_EQ(setTIFFTagDataInMemory(&f, "IPTCDATA!", 9, 33723, 1, false), noErr);
    // The comparison stops at byte 8, because the first-directory offset behind it has to change.
    EXPECT_TRUE(std::equal(original.begin(), original.begin() + 8, f.begin()));
    const Directory after = firstDirectory(f);
    EXPECT_EQ(tagsOf(after), (std::vector<unsigned>{256, 270, 700, 33723, 34665}));
    EXPECT_GT(after.offset, before.offset);
    EXPECT_EQ(after.next, before.next);
    EXPECT_EQ(entryOf(after, 256).value, 8u);
    EXPECT_EQ(dataOf(f, entryOf(after, 33723)), text("IPTCDATA!"));
    EXPECT_EQ(dataOf(f, entryOf(after, 270)), text(std::string("title", 6)));
    // Data that fit are written where the old stood; a removed tag leaves the rest.
    ASSERT_EQ(setTIFFTagDataInMemory(&f, "<x:xmp/>", 9, 700, 1, false), noErr);
    // Nine bytes, the NUL included, fit the 12-byte block, so the offset stays. The count drops to
    // 9, as the next check shows by reading exactly that many bytes.
    EXPECT_EQ(entryOf(firstDirectory(f), 700).value, entryOf(before, 700).value);
    EXPECT_EQ(dataOf(f, entryOf(firstDirectory(f), 700)), text(std::string("<x:xmp/>", 9)));
    bool found = false;
    ASSERT_EQ(removeTIFFTagInMemory(&f, 270, &found), noErr);
    EXPECT_TRUE(found);
    EXPECT_EQ(tagsOf(firstDirectory(f)), (std::vector<unsigned>{256, 700, 33723, 34665}));
    // Removal closes the list by one entry, and the next-directory offset has to move up with it;
    // the link to the second directory must survive.
    EXPECT_EQ(firstDirectory(f).next, before.next);
    bool changed = false;
    ASSERT_EQ(overwriteTIFFTagInMemory(&f, "ab", 2, 700, &changed), noErr);
    EXPECT_TRUE(changed);
    // The padding goes up to the entry's present count of 9, not the 12 bytes it began with: two
    // letters and seven spaces.
    EXPECT_EQ(dataOf(f, entryOf(firstDirectory(f), 700)), text("ab       "));
  }
}

// Covers an entry that exists already: data are written in place or put elsewhere, and the entry's
// type and count are brought up to date in both cases.
TEST(TIFFMetadataRewrite, ExistingTagData) {
  struct Case {
    const char* what;
    std::uint16_t oldType;
    std::uint32_t oldCount;
    std::string data;
    // True when the new data take the place of the old: neither the file's size nor the entry's
    // offset may change then. False expects both to change.
    bool sameLength;
  } cases[] = {
      {"shorter data are written over the old", 1, 20, "new iptc", true},
      {"longer data are appended", 1, 8, "much longer than before", false},
      {"a LONG entry becomes a BYTE entry counted in bytes", 4, 5, "twenty bytes exactly", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The old block is sized by the type: five LONGs make 20 bytes. The new text of the last case
    // is 20 bytes long too, yet a new place is expected for it, since the old count of 5 is not
    // its length in bytes.
    Bytes f = tiffWith(false, {{256, 3, 1, 8}, {33723, c.oldType, c.oldCount, ~0u}}, {Bytes(c.oldCount * (c.oldType == 4 ? 4 : 1), 'o')});
    const std::size_t size = f.size();
    const std::uint32_t oldOffset = entryOf(firstDirectory(f), 33723).value;
    ASSERT_EQ(setTIFFTagDataInMemory(&f, c.data.data(), c.data.size(), 33723, 1, false), noErr);
    const Directory d = firstDirectory(f);
    const TIFFEntry e = entryOf(d, 33723);
    ASSERT_EQ(e.tag, 33723);
    EXPECT_EQ(e.type, 1);
    EXPECT_EQ(e.count, c.data.size());
    EXPECT_EQ(dataOf(f, e), text(c.data));
    EXPECT_EQ(f.size() == size, c.sameLength);
    EXPECT_EQ(e.value == oldOffset, c.sameLength);
  }
}

// New IPTC replaces the copy in the Photoshop resources of the file.
TEST(TIFFMetadataRewrite, IPTCLeavesThePhotoshopResources) {
  // One Photoshop resource: signature, id, an empty name padded to two bytes, a big-endian length
  // and the data. These fields are big-endian whatever the byte order of the TIFF.
  auto res = [](unsigned id, const Bytes& data) {
    Bytes r = join({text("8BIM"), be16(id), {0, 0}, be32(std::uint32_t(data.size())), data});
    // Odd data get a pad byte that the length leaves out: 7 bytes are stored as 8 with a length of
    // 7.
    if (data.size() % 2) r.push_back(0);
    return r;
  };
  const Bytes kept = res(1005, Bytes(16, 1));
  // The IPTC resource, 1028, stands between two others and has an odd length. Removing it has to
  // take 12 + 7 + 1 = 20 bytes; with the pad left behind, the resource after it would start one
  // byte late.
  const Bytes blocks = join({kept, res(1028, Bytes(7, 2)), res(1036, Bytes(4, 3))});
  Bytes f = tiffWith(true, {{34377, 7, std::uint32_t(blocks.size()), ~0u}}, {blocks});
  ASSERT_EQ(setTIFFTagDataInMemory(&f, "IIM....", 7, 33723, 1, false), noErr);
  // The entry's count has to shrink with the block, from 28 + 20 + 16 = 64 bytes to 44, as dataOf
  // reads by the count.
  EXPECT_EQ(dataOf(f, entryOf(firstDirectory(f), 34377)), join({kept, res(1036, Bytes(4, 3))}));

  // Resources that held only the IPTC leave no empty block behind, in classic and big files.
  for (const bool big : {false, true}) {
    const Bytes only = res(1028, Bytes(8, 2));
    Bytes g = tiffWith(big, {{256, 3, 1, 8}, {34377, 7, std::uint32_t(only.size()), ~0u}}, {only});
    ASSERT_EQ(setTIFFTagDataInMemory(&g, "IIM....", 7, 33723, 1, false), noErr);
    // The whole entry 34377 has to go, not just its data, while 33723 comes in.
    EXPECT_EQ(tagsOf(firstDirectory(g)), (std::vector<unsigned>{256, 33723})) << big;
    EXPECT_EQ(dataOf(g, entryOf(firstDirectory(g), 33723)), text("IIM....")) << big;
  }
}

TEST(TIFFMetadataRewrite, RemoveAndOverwriteInMemory) {
  Bytes f = tiffWith(false, {{256, 3, 1, 8}, {270, 2, 6, ~0u}, {700, 1, 12, ~0u}}, {text("title"), Bytes(12, 'x')});
  bool found = false;
  // The last entry goes; the next-directory offset follows the shortened list.
  Bytes g = f;
  ASSERT_EQ(removeTIFFTagInMemory(&g, 700, &found), noErr);
  EXPECT_TRUE(found);
  EXPECT_EQ(tagsOf(firstDirectory(g)), (std::vector<unsigned>{256, 270}));
  EXPECT_EQ(firstDirectory(g).next, 0u);
  // Removal works inside the image: the freed bytes stay, and the file does not get shorter.
  EXPECT_EQ(g.size(), f.size());

  bool changed = false;
  g = f;
  // Four bytes go into an entry of 12, and eight spaces fill the rest, so the old text leaves no
  // tail.
  ASSERT_EQ(overwriteTIFFTagInMemory(&g, "<x/>", 4, 700, &changed), noErr);
  EXPECT_TRUE(changed);
  EXPECT_EQ(dataOf(g, entryOf(firstDirectory(g), 700)), text("<x/>        "));
  g = f;
  // One byte more than the 12 there are: the call still returns noErr and reports the outcome
  // through changed. That flag is true from the call before, so the function itself has to reset
  // it.
  ASSERT_EQ(overwriteTIFFTagInMemory(&g, "thirteen byte", 13, 700, &changed), noErr);
  EXPECT_FALSE(changed);
  EXPECT_EQ(g, f);
}

// Structures outside the file are refused before anything is written.
TEST(TIFFMetadataRewrite, StructuresOutsideTheFileAreRefused) {
  // Each image breaks one structure. The directory offset 0xFFF0 (65520) lies beyond a 48-byte
  // file, and 200 entries would need 2400 bytes in a file of 40. Two BigTIFF cases use 2^32 as
  // offset and 2^56 as entry count: the low 32 bits of both are 0, so code that narrows them would
  // miss the fault.
  struct Case {
    // Also the name of the case's file on disk, so it must be unique and fit for a file name.
    const char* what;
    Bytes file;
  } cases[] = {
      {"directory", join({text("II"), {42, 0}, {0xF0, 0xFF, 0, 0}, Bytes(40, 0)})},
      {"entries", join({text("II"), {42, 0}, {8, 0, 0, 0}, {200, 0}, Bytes(30, 0)})},
      {"resources", tiffWith(false, {{34377, 7, 4000, 100}}, {}, 300)},
      {"old data", tiffWith(false, {{33723, 1, 64, 0xFFFFFF00u}}, {}, 300)},
      // The resources would lose their IPTC copy before the old data are found outside.
      {"old data behind resources",
       tiffWith(false, {{33723, 1, 64, 0xFFFFFF00u}, {34377, 7, 20, ~0u}},
                {join({text("8BIM"), be16(1028), {0, 0}, be32(8), Bytes(8, 2)})}, 300)},
      {"BigTIFF offset size", join({text("II"), {43, 0}, {4, 0, 0, 0}, {8, 0, 0, 0}, Bytes(40, 0)})},
      {"BigTIFF directory", join({text("MM"), {0, 43, 0, 8, 0, 0}, {0, 0, 0, 1, 0, 0, 0, 0}, Bytes(40, 0)})},
      {"BigTIFF entries", join({text("II"), {43, 0, 8, 0, 0, 0}, {16, 0, 0, 0, 0, 0, 0, 0},
                                {0, 0, 0, 0, 0, 0, 0, 1}, Bytes(40, 0)})},
  };
  test::ScratchFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes f = c.file;
    EXPECT_EQ(setTIFFTagDataInMemory(&f, "0123456789", 10, 33723, 1, false), kTIFFStructureOutsideFileErr);
    // The error code alone is not enough: a refusal that comes after a partial change would leave
    // a file half rewritten.
    EXPECT_EQ(f, c.file);
    const std::string path = folder.file(std::string(c.what) + ".tif");
    ASSERT_TRUE(test::writeFileBytes(path, c.file));
    FSRef ref{};
    ASSERT_EQ(FSRefFromPOSIXPath(path, &ref), noErr);
    // The same image once more through the function that works on a file, which must give the same
    // error and leave the file as it was.
    EXPECT_EQ(replaceTIFFTagContents(nullptr, "0123456789", 10, 33723, 1, 0, &ref), kTIFFStructureOutsideFileErr);
    EXPECT_EQ(test::readFileBytes(path), c.file);
  }
}

// GoogleTest makes a new fixture object for each test, so each has a scratch folder of its own and
// files of the same name do not meet.
class TIFFMetadataFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::resetCurrentParameterRecord();
    startCore();
  }
  // The file must exist already, since an FSRef cannot name a missing one. A failure is recorded
  // with EXPECT, because ASSERT needs a function that returns void; the test then goes on with the
  // zeroed reference.
  FSRef ref(const std::string& path) {
    FSRef r{};
    EXPECT_EQ(FSRefFromPOSIXPath(path, &r), noErr);
    return r;
  }
  test::ScratchFolder folder;
};

// IPTC and XMP into a TIFF that libtiff wrote: libtiff lists the new directory in tag
// order, the pixels are unchanged and ExifTool reads the metadata back.
TEST_F(TIFFMetadataFileTest, MetadataIntoALibtiffFile) {
  OD_REQUIRE_INSTALLED(test::haveTool("tiffcp") && test::haveTool("tiffdump") && test::haveTool("tiffcmp") &&
                           test::haveTool("exiftool") && test::haveTool("convert"),
                       "libtiff-tools, exiftool and ImageMagick");
  const std::string original = folder.file("orig.tif");
  const std::string path = folder.file("a.tif");
  // The comment given to convert becomes the ImageDescription that is looked for below. tiffcp
  // writes the file anew through libtiff, and the untouched copy is kept for tiffcmp.
  ASSERT_TRUE(test::runCommand("convert -size 32x16 gradient:red-blue -set comment x " + folder.file("m.tif") +
                               " && tiffcp -c lzw " + folder.file("m.tif") + " " + original + " && cp " + original +
                               " " + path));
  test::ScopedIPTCRecord rec;
  test::setText(&rec->headline, "Written");
  test::setText(&rec->city, "Graz");
  const std::string packet =
      "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
      "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmp:Rating='4'/></rdf:RDF></x:xmpmeta>";
  // Sized to the text without a terminating NUL. The handle remains the test's own and is disposed
  // of after the write.
  Handle xmp = NewHandle(Size(packet.size()));
  std::memcpy(*xmp, packet.data(), packet.size());
  const FSRef file = ref(path);
  EXPECT_EQ(writeTIFFMetadataTags(nullptr, rec.r, xmp, true, &file), noErr);
  DisposeHandle(xmp);

  // The tags of the first directory as tiffdump lists them: "Name (tag) TYPE (n) ..." for
  // the tags it knows, "tag (0xhex) TYPE (n) ..." for the others.
  const std::string dump = test::captureCommand("tiffdump " + path);
  std::istringstream lines(dump);
  std::vector<unsigned> tags;
  int directories = 0;
  for (std::string line; std::getline(lines, line);) {
    // A search from the end that may match at position 0 only: a test for the start of the line.
    if (line.rfind("Directory ", 0) == 0) {
      ++directories;
      continue;
    }
    unsigned tag = 0;
    // A line that starts with a digit is a tag unknown to tiffdump, and %u stops at the blank
    // behind the number. Lines of later directories are passed over.
    if (directories == 1 && !line.empty() && std::isdigit(static_cast<unsigned char>(line[0])) &&
        std::sscanf(line.c_str(), "%u", &tag) == 1) {
      tags.push_back(tag);
      continue;
    }
    // The first parenthesis holds the tag and a later one the count: "ImageWidth (256) SHORT (3)
    // 1<32>" gives 256.
    const std::size_t open = line.find(" (");
    if (directories == 1 && open != std::string::npos && std::sscanf(line.c_str() + open, " (%u)", &tag) == 1)
      tags.push_back(tag);
  }
  EXPECT_TRUE(std::is_sorted(tags.begin(), tags.end())) << dump;
  EXPECT_NE(std::find(tags.begin(), tags.end(), 33723u), tags.end()) << dump;
  EXPECT_NE(std::find(tags.begin(), tags.end(), 700u), tags.end()) << dump;
  // The file's own description stays: the write brought no caption.
  EXPECT_NE(std::find(tags.begin(), tags.end(), 270u), tags.end()) << dump;
  EXPECT_TRUE(test::runCommand("tiffcmp " + original + " " + path));
  EXPECT_EQ(test::captureCommand("exiftool -s3 -IPTC:Headline -IPTC:City -XMP-xmp:Rating " + path), "Written\nGraz\n4\n");
}

// A BigTIFF as libtiff writes it (its first directory at the end) and one whose first
// directory follows the header, of each colour model: libtiff still opens it, the
// pixels are unchanged and ExifTool reads the metadata back.
TEST_F(TIFFMetadataFileTest, MetadataIntoBigTIFFFiles) {
  OD_REQUIRE_INSTALLED(test::haveTool("tiffinfo") && test::haveTool("tiffcmp") && test::haveTool("exiftool") &&
                           test::haveTool("convert") && test::havePythonModule("tifffile"),
                       "libtiff-tools, exiftool, ImageMagick and Debian's python3-tifffile");
  struct Case {
    const char* name;
    const char* make;  // a command given the path
  } cases[] = {
      {"rgb.tif", "convert -size 32x16 gradient:red-blue TIFF64:"},
      {"cmyk16.tif", "convert -size 32x16 gradient:red-blue -colorspace CMYK -depth 16 TIFF64:"},
      {"front.tif", "/usr/bin/python3 -c \"import sys, numpy, tifffile; tifffile.imwrite(sys.argv[1], "
                    "numpy.arange(16 * 32 * 4, dtype='uint16').reshape(16, 32, 4), photometric='separated', "
                    "bigtiff=True)\" "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.file(c.name), original = folder.file(std::string("orig-") + c.name);
    // The path is joined on directly: the convert commands end in "TIFF64:", which must touch the
    // file name, while the Python command brings its own blank.
    ASSERT_TRUE(test::runCommand(std::string(c.make) + original + " && cp " + original + " " + path));
    test::ScopedIPTCRecord rec;
    test::setText(&rec->headline, "Wide");
    const std::string packet =
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmp:Rating='3'/></rdf:RDF></x:xmpmeta>";
    Handle xmp = NewHandle(Size(packet.size()));
    std::memcpy(*xmp, packet.data(), packet.size());
    const FSRef file = ref(path);
    EXPECT_EQ(writeTIFFMetadataTags(nullptr, rec.r, xmp, true, &file), noErr);
    DisposeHandle(xmp);
    EXPECT_TRUE(test::runCommand("tiffinfo " + path + " >/dev/null"));
    EXPECT_TRUE(test::runCommand("tiffcmp " + original + " " + path));
    EXPECT_EQ(test::captureCommand("exiftool -s3 -IPTC:Headline -XMP-xmp:Rating " + path), "Wide\n3\n");
  }
}

// The file's own description (tag 270) survives a write of other fields, classic and
// BigTIFF; a different caption, however short, becomes its text.
TEST_F(TIFFMetadataFileTest, DescriptionIsKeptUnlessTheCaptionChanges) {
  const std::string description = "Sunset over the bay";
  const Bytes data = join({text(description), Bytes{0}});
  const std::vector<TIFFEntry> entries = {{256, 3, 1, 8}, {270, 2, std::uint32_t(data.size()), ~0u}};
  // A null headline or caption leaves that field of the record unset. The description may change
  // only in the rows that bring another caption; a caption equal to it counts as no change.
  struct Case {
    const char* name;
    bool wide;
    const char* headline;
    const char* caption;
    bool xmp;
    bool kept;
  } cases[] = {
      {"headline.tif", false, "Head", nullptr, false, true},
      {"headline-big.tif", true, "Head", nullptr, false, true},
      {"xmp-only.tif", false, nullptr, nullptr, true, true},
      {"xmp-only-big.tif", true, nullptr, nullptr, true, true},
      {"same-caption.tif", false, "Head", "Sunset over the bay", false, true},
      {"new-caption.tif", false, nullptr, "Dawn", false, false},
      {"new-caption-big.tif", true, nullptr, "Dawn", true, false},
      {"short-caption.tif", false, nullptr, "Up", false, false},
      {"longer-caption-big.tif", true, nullptr, "Sunset over the bay, from the pier at low tide", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.file(c.name);
    ASSERT_TRUE(test::writeFileBytes(path, c.wide ? bigTiffWith(false, entries, {data}) : tiffWith(false, entries, {data})));
    test::ScopedIPTCRecord rec;
    if (c.headline) test::setText(&rec->headline, c.headline);
    if (c.caption) test::setText(&rec->caption, c.caption);
    const std::string packet =
        "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmp:Rating='2'/></rdf:RDF></x:xmpmeta>";
    Handle xmp = c.xmp ? NewHandle(Size(packet.size())) : nullptr;
    if (xmp) std::memcpy(*xmp, packet.data(), packet.size());
    const FSRef file = ref(path);
    EXPECT_EQ(writeTIFFMetadataTags(nullptr, rec.r, xmp, true, &file), noErr);
    if (xmp) DisposeHandle(xmp);
    const Bytes after = test::readFileBytes(path);
    const Directory d = firstDirectory(after);
    // Searched with find_if, as a missing entry must fail the test here, while entryOf would
    // return an empty one.
    const auto e = std::find_if(d.entries.begin(), d.entries.end(), [](const TIFFEntry& t) { return t.tag == 270; });
    ASSERT_NE(e, d.entries.end());
    // The value is used as an offset whatever the count, so it is checked before the bytes are
    // read; a value that is no offset fails here instead of reading outside the vector.
    ASSERT_LE(std::uint64_t(e->value) + e->count, after.size());
    std::string written(after.begin() + std::ptrdiff_t(e->value), after.begin() + std::ptrdiff_t(e->value + e->count));
    while (!written.empty() && written.back() == 0) written.pop_back();
    EXPECT_EQ(written, c.kept ? description : std::string(c.caption));
  }
}

// A TIFF may hold its IPTC twice, in the IPTC tag and in the Photoshop resources, one of
// them cut short (a converter that keeps the resources writes a few datasets into the
// tag), and at the very end of the file. Every reader takes the fuller of the two: the
// record read is whole, and a write of it (a city added) keeps the file's own description
// for the caption it already held.
TEST_F(TIFFMetadataFileTest, TheFullerOfTheTwoIPTCBlocksIsTheFilesRecord) {
  // One IPTC dataset: the marker 0x1C, record 2, the dataset number and a 16-bit big-endian length
  // before the value. "head" takes 5 + 4 = 9 bytes.
  auto dataset = [](unsigned id, const std::string& value) {
    return join({Bytes{0x1C, 2, std::uint8_t(id)}, be16(unsigned(value.size())), text(value)});
  };
  auto resources = [](const Bytes& iim) {
    Bytes r = join({text("8BIM"), be16(1028), {0, 0}, be32(std::uint32_t(iim.size())), iim});
    if (iim.size() % 2) r.push_back(0);
    return r;
  };
  const Bytes shortRecord = dataset(105, "head");
  // Dataset 120, the caption, is in this record alone, so finding it after the read proves which
  // of the two blocks was taken.
  const Bytes fullRecord = join({dataset(105, "head"), dataset(120, "iptc caption")});
  const Bytes description = join({text("own description"), Bytes{0}});
  struct Case {
    const char* name;
    // An empty tag block means that the file gets no entry 33723 at all.
    Bytes tag, resources;
  } cases[] = {
      {"cut-tag.tif", shortRecord, resources(fullRecord)},
      {"cut-resources.tif", fullRecord, resources(shortRecord)},
      {"resources-only.tif", {}, resources(fullRecord)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A software name long enough for the file to be taken for a picture.
    const Bytes software = join({Bytes(120, 's'), Bytes{0}});
    std::vector<TIFFEntry> entries = {{256, 3, 1, 8},
                                      {270, 2, std::uint32_t(description.size()), ~0u},
                                      {305, 2, std::uint32_t(software.size()), ~0u}};
    std::vector<Bytes> data = {description, software};
    // Entry and block are added together, because tiffWith pairs markers and blocks by their
    // order; 33723 goes in before 34377 to keep the tags ascending.
    if (!c.tag.empty()) entries.push_back({33723, 7, std::uint32_t(c.tag.size()), ~0u}), data.push_back(c.tag);
    entries.push_back({34377, 1, std::uint32_t(c.resources.size()), ~0u}), data.push_back(c.resources);
    const std::string path = folder.file(c.name);
    // A minimum size of 0 turns off the zero padding, so the resources end with the last byte of
    // the file and a reader that asks for more than is there would miss them.
    ASSERT_TRUE(test::writeFileBytes(path, tiffWith(false, entries, data, 0)));
    test::LazyIPTCRecord read;
    readFileIPTCRecord(nullptr, path, &read.r, false);
    ASSERT_NE(read.r, nullptr);
    EXPECT_EQ(test::bytesOf(read->caption), "iptc caption");
    // A change that leaves the caption alone. The record's caption differs from the file's
    // description, but the file held it before, so the write must not copy it into tag 270.
    test::setText(&read->city, "Nice");
    const FSRef file = ref(path);
    EXPECT_EQ(writeTIFFMetadataTags(nullptr, read.r, nullptr, true, &file), noErr);
    const Bytes after = test::readFileBytes(path);
    EXPECT_EQ(dataOf(after, entryOf(firstDirectory(after), 270)), description);
  }
}

// A raw camera file other than DNG keeps its contents: the IPTC goes to the resource fork.
TEST_F(TIFFMetadataFileTest, RawFilesGetTheirIPTCInTheResourceFork) {
  // The bytes are those of a plain TIFF; the extension of the name below is what marks the file as
  // camera raw.
  const Bytes nef = tiffWith(false, {{256, 3, 1, 8}}, {}, 400);
  const std::string path = folder.file("photo.NEF");
  ASSERT_TRUE(test::writeFileBytes(path, nef));
  test::ScopedIPTCRecord rec;
  test::setText(&rec->caption, "In the fork");
  const FSRef file = ref(path);
  EXPECT_EQ(writeTIFFMetadataTags(nullptr, rec.r, nullptr, true, &file), noErr);
  EXPECT_EQ(test::readFileBytes(path), nef);
  ResourceMapFile* map = nullptr;
  ASSERT_EQ(openResourceMapFile(&file, 1, &map), noErr);
  // The IPTC is expected as resource 'ANPA' 10000; together with the unchanged data fork this
  // shows where the caption went.
  EXPECT_NE(findResourceInMapFile(map, FOUR_CHAR_CODE("ANPA"), 10000), nullptr);
  closeResourceMapFile(&map);
}

TEST_F(TIFFMetadataFileTest, RawXMPInPlaceAndICCProfile) {
  const std::string old = std::string(40, 'o');
  // Tag 40000 lies above the profile's 34675, so the profile added later has to be sorted in and
  // cannot just be put last.
  const Bytes dng = tiffWith(false, {{256, 3, 1, 8}, {700, 1, 40, ~0u}, {40000, 3, 1, 1}}, {text(old)});
  const std::string path = folder.file("shot.DNG");
  ASSERT_TRUE(test::writeFileBytes(path, dng));
  const FSRef file = ref(path);
  ODBContextManager* context = ODBContextManager::sharedInstance();
  // Set on the shared context, which outlives this test, so it is removed again below. The checks
  // in between are EXPECTs, which do not leave the test early.
  context->stdUserDefaults()->setBool(true, "ODBrowserNEFAndDNGInsertIPTC");
  Handle longer = NewHandle(41);
  std::memset(*longer, 'L', 41);
  // 41 bytes do not fit the 40 of the XMP entry. The function returns nothing, so the unchanged
  // file is the one sign that it held back.
  updateRawFileXMPInPlace(context, longer, &file);
  EXPECT_EQ(test::readFileBytes(path), dng);
  Handle shorter = NewHandle(3);
  std::memcpy(*shorter, "new", 3);
  updateRawFileXMPInPlace(context, shorter, &file);
  Bytes f = test::readFileBytes(path);
  EXPECT_EQ(f.size(), dng.size());
  // Three letters and 37 spaces fill the old 40 bytes, and the file keeps its size, so no offset
  // in it has to move.
  EXPECT_EQ(dataOf(f, entryOf(firstDirectory(f), 700)), text("new" + std::string(37, ' ')));
  DisposeHandle(longer);
  DisposeHandle(shorter);
  context->stdUserDefaults()->removeObjectForKey("ODBrowserNEFAndDNGInsertIPTC");

  const Bytes profile(130, 0x5A);
  EXPECT_EQ(replaceTIFFICCProfileSilently(nullptr, profile.data(), profile.size(), 0, 0, &file), noErr);
  f = test::readFileBytes(path);
  const Directory d = firstDirectory(f);
  EXPECT_EQ(tagsOf(d), (std::vector<unsigned>{256, 700, 34675, 40000}));
  // Type 7 is UNDEFINED, the type an ICC profile has in TIFF.
  EXPECT_EQ(entryOf(d, 34675).type, 7);
  EXPECT_EQ(dataOf(f, entryOf(d, 34675)), profile);
}

}  // namespace
}  // namespace od
