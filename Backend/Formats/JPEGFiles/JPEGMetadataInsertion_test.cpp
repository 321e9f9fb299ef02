/*
 * The tests join byte-exact JPEG files out of a small source picture, run one insertion on each
 * file and compare the whole result, or every byte of a refused file, with an expected string of
 * segments. The fixture cuts the source at its first table into the leading JFIF segment and the
 * image part, and the tests put old segments between the two. insert() turns a filled Insert into
 * the call under test. Photoshop blocks are also checked directly, without a file, and two tests
 * have exiftool read the written files as an independent check.
 */
#include "Backend/Formats/JPEGFiles/JPEGMetadataInsertion.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Backend/Formats/JPEGFiles/JPEGSegmentRewrite.h"
#include "Backend/Formats/JPEGFiles/JPEGSegmentsTestSupport.h"
#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Backend/Formats/Metadata/IPTCTestSupport.h"
#include "Backend/Formats/Metadata/IPTCWriter.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "tests/CoreContextSupport.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using Record = test::ScopedIPTCRecord;
using test::Bytes;
using test::bytesOfText;
using test::operator+;

// The zero is added as a char because a std::string made from a plain literal ends at its first
// zero. It belongs to the signature: 28 characters and the zero make 29 bytes ahead of the packet.
const std::string kXMPSignature = std::string("http://ns.adobe.com/xap/1.0/") + '\0';

// Owns a sized block holding exactly the text's bytes, with no terminator, so the block's size is
// the comment's length. Inserts borrow b, so the Block has to outlive the insertion. Pass the
// pointer on, not a copy of the struct, since each copy's destructor would free the same block.
struct Block {
  void* b = nullptr;
  explicit Block(const std::string& text) {
    b = allocateSizedBlock(text.size());
    std::memcpy(b, text.data(), text.size());
  }
  ~Block() { freeSizedBlock(&b); }
};

// Owns a Handle the way Block owns its block. A Handle points to a pointer, so the packet is
// copied to *h, and the Handle must stay alive until the insertion has returned.
struct XMPHandle {
  Handle h = nullptr;
  explicit XMPHandle(const std::string& packet) {
    h = NewHandle(Size(packet.size()));
    std::memcpy(*h, packet.data(), packet.size());
  }
  ~XMPHandle() { DisposeHandle(h); }
};

// The options of one insertion; everything absent by default.
struct Insert {
  const void* comment = nullptr;
  bool replaceComment = false;
  const T_IPTCRecS* iptc = nullptr;
  bool replaceIPTC = false;
  // Profile and EXIF bytes are held by value and an empty vector stands for none given, while the
  // comment, record and XMP handle are borrowed.
  Bytes icc;
  bool replaceICC = false;
  // There is no replace flag beside it: giving new EXIF is by itself what drops the old segment.
  Bytes exif;
  Handle xmp = nullptr;
  bool replaceXMP = false;
  // With 0 the file's name alone decides whether it counts as a JPEG.
  OSType fileType = 0;
};

// Runs one insertion with a null context. A path that gives no FSRef returns fnfErr, a code none
// of the tests expects, so a missing file cannot pass for one of the refusals.
OSErr insert(const std::string& path, const Insert& o) {
  FSRef ref;
  if (FSRefFromPOSIXPath(path, &ref) != noErr) return fnfErr;
  // Empty vectors go in as an explicit null with length 0, because data() of an empty vector may
  // or may not be null.
  return insertMetadataIntoJPEGFile(nullptr, o.comment, o.replaceComment, o.iptc, o.replaceIPTC,
                                    o.icc.empty() ? nullptr : o.icc.data(), &ref, o.icc.size(), o.replaceICC,
                                    o.exif.empty() ? nullptr : o.exif.data(), o.exif.size(), o.xmp, o.replaceXMP,
                                    o.fileType);
}

class JPEGMetadataInsertionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::startCoreAsInstalled();
    ODBContextManager::sharedInstance()->stdUserDefaults()->setInteger(0, "ODIPTCExportConversionKind");
    jpeg = test::smallJPEG(folder);
    // A fatal failure in SetUp makes GoogleTest skip the test body, and it returns here before the
    // slices below take iterators into an empty vector.
    ASSERT_FALSE(jpeg.empty());
    // Splits the source into SOI (bytes 0 and 1), app0 (from 2 up to the table) and image (the
    // rest). With the 18-byte JFIF segment the table is at offset 20.
    table = test::firstTableOffset(jpeg);
    image = Bytes(jpeg.begin() + std::ptrdiff_t(table), jpeg.end());
    app0 = Bytes(jpeg.begin() + 2, jpeg.begin() + std::ptrdiff_t(table));
    // 18 bytes are the marker (2), the length field (2) and 14 bytes of JFIF payload. Any further
    // segment in app0 would change what the replace flags find to drop, and the expected files
    // would no longer hold.
    ASSERT_EQ(app0.size(), 18u) << "the library layer writes a JFIF segment";
  }
  // Uses EXPECT because the ASSERT macros return without a value and so cannot stand in a function
  // that returns a string.
  std::string write(const std::string& name, const Bytes& bytes) {
    EXPECT_TRUE(test::writeFileBytes(folder.file(name), bytes));
    return folder.file(name);
  }
  // Each test gets a fixture of its own and with it a fresh folder, which already holds the source
  // picture that smallJPEG leaves there.
  test::ScratchFolder folder;
  Bytes jpeg, image, app0;
  std::size_t table = 0;
};

// SOI is a bare marker with no length field, so it is prepended as two bytes and not built as a
// segment.
const Bytes kSOI = {0xFF, 0xD8};

TEST_F(JPEGMetadataInsertionTest, NewSegmentsStandBeforeTheFirstTable) {
  // The explicit length keeps the zeros inside the literal: 4 letters, 2 zeros and 3 more letters
  // make 9.
  const Bytes oldExif = test::segment(0xE1, std::string("Exif\0\0old", 9));
  const Bytes oldXMP = test::segment(0xE1, kXMPSignature + "<old/>");
  const Bytes adobe = test::segment(0xEE, std::string("Adobe\0\x64\0\0\0\0\1", 12));
  const Bytes comment = test::segment(0xFE, "old comment");
  const std::string path = write("photo.JPG", kSOI + app0 + oldExif + oldXMP + adobe + comment + image);

  const Bytes exif = bytesOfText(std::string("Exif\0\0MM\0*\0\0\0\x08\0\0", 16));
  XMPHandle xmp("<x:xmpmeta xmlns:x='adobe:ns:meta/'/>");
  Insert o;
  o.exif = exif;
  o.xmp = xmp.h;
  // Needed for the old XMP to go; the old comment stays because its own flag is left false.
  o.replaceXMP = true;
  ASSERT_EQ(insert(path, o), noErr);
  const Bytes newExif = test::segment(0xE1, exif);
  const Bytes newXMP = test::segment(0xE1, kXMPSignature + "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>");
  // Kept segments hold their old order, and the new ones follow them as EXIF, then XMP, directly
  // before the first table.
  EXPECT_EQ(test::readFileBytes(path), kSOI + app0 + adobe + comment + newExif + newXMP + image);

  // The replace flags drop segments without new data; IPTC and comments without their
  // flag are added beside the old ones.
  Record rec;
  test::setText(&rec->caption, "Caption");
  Block text("new comment");
  Insert more;
  more.iptc = rec.r;
  more.comment = text.b;
  // The flag is set with no packet given, so the XMP segment of the first insertion is removed and
  // nothing takes its place. The EXIF segment survives because this call brings no new EXIF.
  more.replaceXMP = true;
  ASSERT_EQ(insert(path, more), noErr);
  // The expected payload comes from the block builder itself, so this comparison settles the
  // block's place and framing. Its inner layout is spelled out in
  // PhotoshopBlockOrderAndCarriedResources.
  void* photoshop = buildPhotoshopResourceBlock(nullptr, rec.r, nullptr);
  const std::string ps(static_cast<const char*>(photoshop), getSizedBlockSize(photoshop));
  freeSizedBlock(&photoshop);
  EXPECT_EQ(test::readFileBytes(path), kSOI + app0 + adobe + comment + newExif + test::segment(0xED, bytesOfText(ps)) +
                                           test::segment(0xFE, "new comment") + image);

  // Nothing to do: untouched.
  EXPECT_EQ(insert(path, Insert{}), noErr);
}

// A long file: the part from the first table on is copied from the file itself (by the
// kernel) after the new segments, byte for byte and at the right offsets.
TEST_F(JPEGMetadataInsertionTest, LongFilesAreCopiedWhole) {
  Bytes longImage = image;
  // The shifted term makes the 256-byte cycle drift, so a piece copied from the wrong offset shows
  // up: the byte 4,096 places further on is 8 higher, modulo 256. The whole pattern repeats only
  // after 131,072 bytes.
  for (std::size_t i = 0; i < 300000; ++i) longImage.push_back(UInt8(i * 131 + (i >> 9)));
  const Bytes oldComment = test::segment(0xFE, "old comment");
  const Bytes adobe = test::segment(0xEE, std::string("Adobe\0\x64\0\0\0\0\1", 12));
  const std::string path = write("long.jpg", kSOI + app0 + oldComment + adobe + longImage);
  Block text("new comment");
  Insert o;
  o.comment = text.b;
  o.replaceComment = true;
  ASSERT_EQ(insert(path, o), noErr);
  EXPECT_EQ(test::readFileBytes(path), kSOI + app0 + adobe + test::segment(0xFE, "new comment") + longImage);
}

TEST_F(JPEGMetadataInsertionTest, ProfilesAreChunked) {
  Bytes profile(70000);
  for (std::size_t i = 0; i < profile.size(); ++i) profile[i] = UInt8(i * 31 + 7);
  // The old APP2 payload has no ICC signature, which shows that replaceICC drops APP2 segments by
  // their marker.
  const std::string path = write("photo.jpeg", kSOI + app0 + test::segment(0xE2, "old") + image);
  Insert o;
  o.icc = profile;
  o.replaceICC = true;
  ASSERT_EQ(insert(path, o), noErr);
  Bytes expected = kSOI + app0;
  const std::size_t sizes[] = {32000, 32000, 6000};
  // The comma expression adds the size of the chunk just handled before i moves on, so start runs
  // 0, 32,000, 64,000. Chunk numbers count from 1, and every chunk carries the total of 3.
  for (std::size_t i = 0, start = 0; i < 3; start += sizes[i], ++i)
    expected = expected + test::segment(0xE2, bytesOfText(std::string("ICC_PROFILE\0", 12)) + Bytes{UInt8(i + 1), 3} +
                                            Bytes(profile.begin() + std::ptrdiff_t(start),
                                                  profile.begin() + std::ptrdiff_t(start + sizes[i])));
  EXPECT_EQ(test::readFileBytes(path), expected + image);

  // An odd length: one chunk with a pad byte, length field 1,018.
  const std::string odd = write("odd.jpe", jpeg);
  Insert one;
  one.icc = Bytes(1001, 0x5A);
  ASSERT_EQ(insert(odd, one), noErr);
  const Bytes out = test::readFileBytes(odd);
  // Offset of the new APP2 marker, 2 + 18 = 20. The length field counts itself (2), the signature
  // and chunk numbers (14), 1,001 profile bytes and the pad, which gives 1,018.
  const std::size_t app2 = 2 + app0.size();
  ASSERT_GT(out.size(), app2 + 1022);
  EXPECT_EQ(out[app2 + 1], 0xE2);
  EXPECT_EQ(out[app2 + 2] << 8 | out[app2 + 3], 1018);
  EXPECT_EQ(out[app2 + 4 + 14 + 1000], 0x5A);
  EXPECT_EQ(out[app2 + 4 + 14 + 1001], 0x00);
  // The segment takes 2 marker bytes plus 1,018, so the image resumes 1,020 bytes after the
  // marker, at offset 1,040.
  EXPECT_EQ(Bytes(out.begin() + std::ptrdiff_t(app2 + 1020), out.end()), image);
}

TEST_F(JPEGMetadataInsertionTest, PhotoshopBlockOrderAndCarriedResources) {
  Record rec;
  test::setText(&rec->caption, "C");
  test::setText(&rec->url, "https://example.org/");
  const Bytes d1 = {1, 2, 3};
  // The resources are added out of order on purpose. The carried 1028 must give way to the
  // record's own IIM block, and 32,500 lies above the 32,000 limit, so neither appears in the
  // expected block.
  for (const auto& [id, name] : std::vector<std::pair<SInt16, std::string>>{
           {2100, ""}, {1028, ""}, {1000, "ab"}, {SInt16(32500), ""}, {2000, "p"}, {1036, ""}, {1030, ""}}) {
    Str255 pascal = {UInt8(name.size())};
    std::memcpy(pascal + 1, name.data(), name.size());
    addCarriedImageResource(id, pascal, d1.data(), SInt64(d1.size()), &rec.r);
  }
  void* iim = buildIPTCDataFromRecord(nullptr, rec.r);
  // The bytes are copied out because the block is freed on the next line, while the expected
  // values below need them twice.
  const Bytes iimBytes(static_cast<UInt8*>(iim), static_cast<UInt8*>(iim) + getSizedBlockSize(iim));
  freeSizedBlock(&iim);
  // Spells out one resource independently of the writer. For 1000 with the name "ab" and 3 data
  // bytes: signature 4, ID 2, name 4 with its pad, size 4, data 3 and a pad, 18 bytes in all.
  const auto res = [](UInt16 id, const std::string& name, const Bytes& data) {
    Bytes out = Bytes{'8', 'B', 'I', 'M', UInt8(id >> 8), UInt8(id), UInt8(name.size())} + bytesOfText(name);
    // The length byte counts towards the even size, so an empty name takes two bytes and a
    // one-letter name needs no pad.
    if ((1 + name.size()) % 2) out.push_back(0);
    const std::size_t n = data.size();
    // The size field holds the unpadded length; the pad byte that follows odd data is not counted
    // in it.
    out = out + Bytes{UInt8(n >> 24), UInt8(n >> 16), UInt8(n >> 8), UInt8(n)} + data;
    if (n % 2) out.push_back(0);
    return out;
  };
  const std::string url = "https://example.org/";
  // 1036 was added before 1030 yet stands after it, because the carried resources are written in
  // ID ranges around 1028 and 1035.
  const Bytes expected = bytesOfText(std::string("Photoshop 3.0\0", 14)) + res(1000, "ab", d1) +
                         res(1028, "", iimBytes) + res(1030, "", d1) + res(1035, "", bytesOfText(url)) +
                         res(1036, "", d1) + res(2000, "p", d1) + res(2100, "", d1);
  // With no document given, the carried path resource 2000 is written back.
  void* block = buildPhotoshopResourceBlock(nullptr, rec.r, nullptr);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(Bytes(static_cast<UInt8*>(block), static_cast<UInt8*>(block) + getSizedBlockSize(block)), expected);
  freeSizedBlock(&block);

  // Without a URL of the record's own, the one the file carried goes back in its place.
  Record carriedURL;
  test::setText(&carriedURL->caption, "C");
  const Bytes urlBytes = bytesOfText(url);
  addCarriedImageResource(1035, nullptr, urlBytes.data(), SInt64(urlBytes.size()), &carriedURL.r);
  addCarriedImageResource(1036, nullptr, d1.data(), SInt64(d1.size()), &carriedURL.r);
  block = buildPhotoshopResourceBlock(nullptr, carriedURL.r, nullptr);
  ASSERT_NE(block, nullptr);
  // The IIM bytes of the first record serve again although only that record had a URL of its own:
  // the URL goes into resource 1035 and leaves the IIM block as it was.
  EXPECT_EQ(Bytes(static_cast<UInt8*>(block), static_cast<UInt8*>(block) + getSizedBlockSize(block)),
            bytesOfText(std::string("Photoshop 3.0\0", 14)) + res(1028, "", iimBytes) + res(1035, "", urlBytes) +
                res(1036, "", d1));
  freeSizedBlock(&block);

  // A record of no datasets carries its resources back alone; with none, no block.
  Record resourcesOnly;
  addCarriedImageResource(1037, nullptr, d1.data(), SInt64(d1.size()), &resourcesOnly.r);
  block = buildPhotoshopResourceBlock(nullptr, resourcesOnly.r, nullptr);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(Bytes(static_cast<UInt8*>(block), static_cast<UInt8*>(block) + getSizedBlockSize(block)),
            bytesOfText(std::string("Photoshop 3.0\0", 14)) + res(1037, "", d1));
  freeSizedBlock(&block);
  Record none;
  EXPECT_EQ(buildPhotoshopResourceBlock(nullptr, none.r, nullptr), nullptr);
}

TEST_F(JPEGMetadataInsertionTest, RefusalsLeaveTheFileUnchanged) {
  // One byte over the limit. The 16-bit length field counts its own 2 bytes, so 65,535 - 2 =
  // 65,533 bytes of payload are the most a segment can hold.
  Block longComment(std::string(65534, 'c'));
  Block fits(std::string(65533, 'c'));
  // The options borrow the comment block, so fits is declared before the cases and outlives them.
  struct Case {
    const char* what;
    std::string name;
    Bytes input;
    Insert options;
    OSErr expected;
  };
  std::vector<Case> cases;
  // The last parameter is auto because every lambda passed in has a type of its own; it fills the
  // options once the case has been built.
  const auto add = [&](const char* what, std::string name, Bytes input, OSErr expected, auto set) {
    Case c{what, std::move(name), std::move(input), {}, expected};
    set(c.options);
    cases.push_back(std::move(c));
  };
  add("not a JPEG by name", "photo.tiff", jpeg, paramErr, [&](Insert& o) { o.comment = fits.b; });
  add("EXIF over 65,533 bytes", "b.jpg", jpeg, paramErr, [&](Insert& o) { o.exif = Bytes(70000, 1); });
  // The first byte is 00 where a marker has to start with FF.
  add("no marker", "d.jpg", Bytes{0x00, 0xD8} + image, -1, [&](Insert& o) { o.comment = fits.b; });
  // The length field says 7FFF, or 32,767 bytes, while only two payload bytes follow it.
  add("length past the end", "e.jpg", kSOI + Bytes{0xFF, 0xE1, 0x7F, 0xFF, 'E', 'x'}, -1,
      [&](Insert& o) { o.comment = fits.b; });
  // The segments end cleanly but no table follows, so there is no marker to put the new segments
  // in front of.
  add("no image data", "f.jpg", kSOI + app0, -1, [&](Insert& o) { o.comment = fits.b; });
  for (const Case& c : cases) {
    const std::string path = write(c.name, c.input);
    EXPECT_EQ(insert(path, c.options), c.expected) << c.what;
    EXPECT_EQ(test::readFileBytes(path), c.input) << c.what;
  }
  // A locked file (its owner may not write it) is refused as locked, whoever runs the writer.
  const std::string locked = write("locked.jpg", jpeg);
  ASSERT_EQ(::chmod(locked.c_str(), 0444), 0);
  Insert lockedInsert;
  lockedInsert.comment = fits.b;
  EXPECT_EQ(insert(locked, lockedInsert), fLckdErr);
  EXPECT_EQ(test::readFileBytes(locked), jpeg);
  // The type decides over the name; the longest comment fits.
  const std::string tiff = write("photo2.tiff", jpeg);
  Insert typed;
  typed.comment = fits.b;
  typed.fileType = FOUR_CHAR_CODE("JPEG");
  EXPECT_EQ(insert(tiff, typed), noErr);
  EXPECT_EQ(test::readFileBytes(tiff), kSOI + app0 + test::segment(0xFE, std::string(65533, 'c')) + image);
  // A longer comment goes on in a second segment, nothing of it lost.
  const std::string more = write("long.jpg", jpeg);
  Insert longer;
  longer.comment = longComment.b;
  EXPECT_EQ(insert(more, longer), noErr);
  EXPECT_EQ(test::readFileBytes(more),
            kSOI + app0 + test::segment(0xFE, std::string(65533, 'c')) + test::segment(0xFE, "c") + image);
  // A character across the segment's end goes whole into the next segment (here the
  // 65,533rd byte would cut "€" after its first byte).
  const std::string euro = std::string(65532, 'c') + "\xE2\x82\xAC" + "d";
  Block utf8(euro);
  const std::string split = write("utf8.jpg", jpeg);
  Insert character;
  character.comment = utf8.b;
  EXPECT_EQ(insert(split, character), noErr);
  // The text is 65,532 + 3 + 1 = 65,536 bytes, and the first segment stops one byte short of full
  // so that the character stays whole. The literal is split before "d" because a hex escape takes
  // in every hex digit after it, and d is one.
  EXPECT_EQ(test::readFileBytes(split), kSOI + app0 + test::segment(0xFE, std::string(65532, 'c')) +
                                            test::segment(0xFE, "\xE2\x82\xAC" "d") + image);
}

// A Photoshop block longer than one segment holds goes on in the next APP13 segments,
// as ExifTool writes and reads it: every dataset is in the file.
TEST_F(JPEGMetadataInsertionTest, PhotoshopBlockLongerThanASegmentGoesOnInTheNext) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "exiftool");
  Record big;
  // Ten keywords of 8,001 bytes make 80,010, more than one segment's 65,533 and less than two
  // segments' 131,066. The leading digit keeps the keywords distinct.
  for (int i = 0; i < 10; ++i) {
    const std::string entry = std::to_string(i) + std::string(8000, 'k');
    appendIPTCListEntry(&big->keywords, &big->keywordCount, entry.data(), entry.size());
  }
  test::setText(&big->headline, "HL");
  const std::string path = write("c.jpg", jpeg);
  Insert o;
  o.iptc = big.r;
  ASSERT_EQ(insert(path, o), noErr);
  const std::string quoted = " '" + path + "'";
  EXPECT_EQ(test::captureCommand("exiftool -v1" + quoted + " | grep -c APP13"), "2\n");
  // 10 × 8,001 keyword bytes, 9 separating commas and the final newline make 80,020, so a lost or
  // cut keyword changes the count.
  EXPECT_EQ(test::captureCommand("exiftool -m -s3 -sep , -IPTC:Keywords" + quoted + " | wc -c"), "80020\n");
  EXPECT_EQ(test::captureCommand("exiftool -m -s3 -IPTC:Headline" + quoted), "HL\n");
}

TEST_F(JPEGMetadataInsertionTest, FileIsReplacedWholeAndKeepsItsDate) {
  const std::string path = write("dated.jpg", jpeg);
  // Taken for the inode number, which setting the times below does not change.
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  // A modification date in the past.
  const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  FileServices services = fileServices();
  // The services are shared by the whole process, so the installed set is kept to be put back
  // after the one call.
  const FileServices saved = services;
  services.keepsFileDateAfterChangeOfMetadata = [](ODBContextManager*) { return true; };
  installFileServices(services);
  Block text("kept date");
  Insert o;
  o.comment = text.b;
  // The result is checked only after the saved services are back, since a failing ASSERT returns
  // at once and would leave the override in place for later tests.
  const OSErr e = insert(path, o);
  installFileServices(saved);
  ASSERT_EQ(e, noErr);
  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, 1000000000);
  // A new inode shows that another file took the name and the old one was not written over in
  // place.
  EXPECT_NE(after.st_ino, before.st_ino);
  // Only the file itself is in the folder: no temporary left, no copies made.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
    names.push_back(entry.path().filename().string());
  // Directory iteration has no fixed order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"dated.jpg", "small-source.jpg"}));
}

TEST_F(JPEGMetadataInsertionTest, ExiftoolSeesTheSegments) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "exiftool");
  const Bytes adobe = test::segment(0xEE, std::string("Adobe\0\x64\0\0\0\0\1", 12));
  const std::string path = write("tool.jpg", kSOI + app0 + test::segment(0xE1, std::string("Exif\0\0old", 9)) + adobe + image);
  // A profile exiftool can name: the header's size field and signature.
  Bytes profile(70000, 0);
  // The profile size in big-endian order: 00 01 11 70 is 65,536 + 4,464 = 70,000.
  profile[0] = 0x00, profile[1] = 0x01, profile[2] = 0x11, profile[3] = 0x70;
  std::memcpy(profile.data() + 36, "acsp", 4);
  for (std::size_t i = 128; i < profile.size(); ++i) profile[i] = UInt8(i);
  profile[128] = profile[129] = profile[130] = profile[131] = 0;  // no tags
  XMPHandle xmp(
      "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
      "<rdf:Description rdf:about='' xmlns:xmp='http://ns.adobe.com/xap/1.0/' xmp:Rating='3'/></rdf:RDF>"
      "</x:xmpmeta>");
  Record rec;
  test::setText(&rec->caption, "Tool caption");
  Insert o;
  // A minimal EXIF block: big-endian TIFF header and an empty IFD0.
  o.exif = bytesOfText(std::string("Exif\0\0MM\0*\0\0\0\x08\0\0\0\0\0\0", 20));
  o.icc = profile;
  o.xmp = xmp.h;
  o.replaceXMP = true;
  o.iptc = rec.r;
  ASSERT_EQ(insert(path, o), noErr);

  const std::string verbose = test::captureCommand("exiftool -v3 '" + path + "'");
  std::vector<std::string> markers;
  // Collects the word after each "JPEG " in exiftool's verbose listing, which is the marker's
  // name, in file order.
  for (std::size_t p = 0; (p = verbose.find("JPEG ", p)) != std::string::npos; ++p) {
    const std::size_t end = verbose.find_first_of(" \n", p + 5);
    markers.push_back(verbose.substr(p + 5, end - p - 5));
  }
  // Guards begin() + 8 in the next check and prints the listing when fewer markers were found.
  ASSERT_GE(markers.size(), 8u) << verbose;
  // APP0 and APP14 are kept and the old EXIF is gone. The new EXIF, three profile chunks,
  // Photoshop block and XMP follow in the order the segments are written.
  EXPECT_EQ(std::vector<std::string>(markers.begin(), markers.begin() + 8),
            (std::vector<std::string>{"APP0", "APP14", "APP1", "APP2", "APP2", "APP2", "APP13", "APP1"}))
      << verbose;
  EXPECT_NE(verbose.find("JPEG DQT"), std::string::npos);
  EXPECT_NE(verbose.find("ICC_Profile"), std::string::npos) << verbose;

  // exiftool joins the three chunks again, so equality here also confirms their numbering and
  // total.
  const std::string extracted = test::captureCommand("exiftool -b -ICC_Profile '" + path + "'");
  EXPECT_EQ(Bytes(extracted.begin(), extracted.end()), profile);
  const std::string json = test::captureCommand("exiftool -j -IPTC:Caption-Abstract -XMP:Rating '" + path + "'");
  EXPECT_NE(json.find("\"Caption-Abstract\": \"Tool caption\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"Rating\": 3"), std::string::npos) << json;
  // The image data from the first table on is untouched.
  const Bytes out = test::readFileBytes(path);
  ASSERT_GE(out.size(), image.size());
  // Measured back from the end of the file, so the check needs no total for the segments in front.
  EXPECT_EQ(Bytes(out.end() - std::ptrdiff_t(image.size()), out.end()), image);
}

}  // namespace
}  // namespace od
