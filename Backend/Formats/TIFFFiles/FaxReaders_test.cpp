/*
 * Drives each fax reader with files built in memory and compares the decoded picture, pixel for
 * pixel, with the page the file was coded from. Little byte writers put together the headers, and
 * the coded data come from test encoders, so the expected picture never depends on the reader
 * under test. FAXstf and FaxExpress files are also written to a scratch folder, since their page
 * index is read from a resource fork. The closing tests feed oversized, truncated and garbled
 * input, where a refusal is as good as a picture but a read past the buffer is not.
 */
#include "Backend/Formats/TIFFFiles/FaxReaders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Backend/Formats/Intake/FormatDetection.h"
#include "Backend/Formats/TIFFFiles/FaxTestSupport.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/ResourceForkMap.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;
using test::Page;
using test::ReaderFixture;
using test::ScratchFolder;

// Writes in place when the buffer already reaches past the field, and otherwise grows it just
// enough, with zeros in any gap. A header can thus be patched in a finished file or written field
// by field. Bits of v above the lowest 16 are dropped.
void putLE16(Bytes& b, std::size_t at, UInt32 v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = UInt8(v);
  b[at + 1] = UInt8(v >> 8);
}
// The low half goes first, so 0x00010002 is stored as 02 00 01 00. Growing is left to the 16-bit
// writer.
void faxPutLE32(Bytes& b, std::size_t at, UInt32 v) {
  putLE16(b, at, v & 0xFFFF);
  putLE16(b, at + 2, v >> 16);
}
void putBE16(Bytes& b, std::size_t at, UInt32 v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = UInt8(v >> 8);
  b[at + 1] = UInt8(v);
}
// The high half goes first, so 64 is stored as 00 00 00 40.
void faxPutBE32(Bytes& b, std::size_t at, UInt32 v) {
  putBE16(b, at, v >> 16);
  putBE16(b, at + 2, v & 0xFFFF);
}
// The two buffers must be different objects, because a vector may not insert a range of its own
// elements.
void append(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }

std::string verfahren(ODDocumentData* document) { return stringWithPascalString(document->bildPtr()->Verfahren); }

/// Pages stacked into one page, top to bottom.
Page stack(const std::vector<Page>& pages) {
  // The list must not be empty, and every page must have the width of the first. The rows are
  // copied as whole bytes, so a differing row length would shift all that follows.
  SInt64 rows = 0;
  for (const Page& p : pages) rows += p.height;
  Page out(pages.front().width, rows);
  SInt64 y = 0;
  for (const Page& p : pages) {
    std::copy(p.bits.begin(), p.bits.end(), out.bits.begin() + std::ptrdiff_t(y * out.rowBytes));
    y += p.height;
  }
  return out;
}

// ---- Raw Group 3 ------------------------------------------------------------------------------

TEST(FaxReaders, RawGroup3PagesOfLowResolutionAreShownWithDoubledRows) {
  OD_REQUIRE_INSTALLED(test::haveTool("pbmtog3"), "netpbm's pbmtog3");
  ScratchFolder folder;
  // Both pages end up 2,200 rows high, by different ways: 1,100 is below the reader's limit of
  // 1,768 and is doubled, 2,200 is above it and is shown as it stands.
  struct Case {
    SInt64 rows;
    SInt64 expectedHeight;
  } cases[] = {{1100, 2200}, {2200, 2200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    const Page page = test::patternPage(1768, c.rows);
    const Bytes g3 = test::pbmtog3(folder, page);
    ReaderFixture f;
    ASSERT_TRUE(readFaxG3Image(f.context.get(), f.document.get(), g3.data(), SInt64(g3.size()), "page.g3", true, 0,
                               nullptr));
    EXPECT_EQ(f.rec()->Breite, 1768);
    EXPECT_EQ(f.rec()->Hoehe, c.expectedHeight);
    EXPECT_EQ(f.rec()->Xdpi, 196.0);
    EXPECT_EQ(f.rec()->Ydpi, 196.0);
    EXPECT_EQ(f.rec()->Format, FOUR_CHAR_CODE("FAX3"));
    EXPECT_EQ(verfahren(f.document.get()), "FAX (CCITT3)");
    const Page shown = test::documentPage(f.document.get());
    // The expected height exceeds the coded rows just in the doubled case, so the same table picks
    // the picture to compare with.
    EXPECT_TRUE(shown == (c.expectedHeight > c.rows ? test::doubledRows(page) : page));
  }
}

TEST(FaxReaders, RawGroup3IsTakenByExtensionAndNeverWhenItLooksLikeTIFF) {
  OD_REQUIRE_INSTALLED(test::haveTool("pbmtog3"), "netpbm's pbmtog3");
  ScratchFolder folder;
  const Bytes g3 = test::pbmtog3(folder, test::patternPage(1768, 40));
  Bytes tiffLike = g3;
  // Two bytes 0x49 are "II", the mark of a little-endian TIFF. The rest of the data stays valid
  // fax code, so the refusal can be laid to these two bytes.
  tiffLike[0] = tiffLike[1] = 0x49;
  struct Case {
    const char* name;
    const Bytes* data;
    bool checkExtension;
    bool taken;
  } cases[] = {
      {"page.fax", &g3, true, true},     {"PAGE.FAXVRHUF", &g3, true, true}, {"page.G3", &g3, true, true},
      {"page.txt", &g3, true, false},    {"page.txt", &g3, false, true},     {"page.fax", &tiffLike, true, false},
      {"page.fax", &tiffLike, false, false},
  };
  // The name "page.txt" is refused or taken by checkExtension alone, while the TIFF-like data are
  // refused with the flag on and off, even under a fax extension.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.checkExtension ? " (detection)" : " (dispatch)"));
    ReaderFixture f;
    EXPECT_EQ(readFaxG3Image(f.context.get(), f.document.get(), c.data->data(), SInt64(c.data->size()), c.name,
                             c.checkExtension, 0, nullptr),
              c.taken);
  }
  // The detection entry tests the extension, the dispatch entry does not.
  ReaderFixture f;
  // The request wants a pointer to a non-const data pointer and a pointer to the length. Both
  // locals must therefore outlive the calls below.
  UInt8* data = const_cast<UInt8*>(g3.data());
  SInt64 length = SInt64(g3.size());
  DetectionRequest r;
  r.context = f.context.get();
  r.document = f.document.get();
  r.data = &data;
  r.length = &length;
  r.name = "page.dat";
  // Both entries get the same request. The name "page.dat" has none of the three fax extensions,
  // so the two answers can differ only through the extension test.
  EXPECT_FALSE(readFaxG3ImageProbe(r));
  EXPECT_TRUE(readFaxG3ImageRequest(r));
}

// ---- FAXstf and FaxExpress (page index in the resource fork) -----------------------------------

/// A file whose data fork holds the bytes and whose resource fork the resources.
FSRef writeFileWithResources(const ScratchFolder& folder, const std::string& name, const Bytes& data,
                             const std::vector<ResourceToWrite>& resources) {
  // The data fork is written first, because FSPathMakeRef needs a file that exists.
  const std::string path = folder.file(name);
  test::writeFileBytes(path, data);
  FSRef ref;
  EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr);
  // With an empty list no resource fork is written at all, which is how the tests make a file
  // without an index.
  if (!resources.empty()) {
    const Bytes fork = buildResourceFork(resources);
    FSIORefNum f = 0;
    EXPECT_EQ(openResourceForkRaw(&ref, fsWrPerm, &f), noErr);
    UInt32 done = 0;
    EXPECT_EQ(FSWriteFork(f, fsAtMark, 0, UInt32(fork.size()), fork.data(), &done), noErr);
    EXPECT_EQ(FSCloseFork(f), noErr);
  }
  return ref;
}

TEST(FaxReaders, FAXstfPagesComeFromTheIndexResource) {
  OD_REQUIRE_INSTALLED(test::haveTool("pbmtog3"), "netpbm's pbmtog3");
  ScratchFolder folder;
  // The pages differ in height and pattern, so showing the wrong one, or running one into the
  // other, fails the comparison.
  const Page first = test::patternPage(1768, 30, 1), second = test::patternPage(1768, 50, 2);
  const Bytes a = test::reverseBits(test::pbmtog3(folder, first));
  const Bytes b = test::reverseBits(test::pbmtog3(folder, second));
  Bytes data(64, 0);  // something in front of the pages
  append(data, a);
  append(data, b);
  Bytes index;
  // The index holds 16 bytes for each page, with the start offset at 0 and the end offset at 4,
  // both big-endian. If the first page took 500 bytes, the entries would read 64 to 564 and 564 to
  // the end of the data. The resize to 32 completes the second entry, and 32 / 16 gives the two
  // pages expected below.
  faxPutBE32(index, 0, 64);
  faxPutBE32(index, 4, UInt32(64 + a.size()));
  faxPutBE32(index, 16, UInt32(64 + a.size()));
  faxPutBE32(index, 20, UInt32(data.size()));
  index.resize(32);
  const FSRef file = writeFileWithResources(folder, "fax", data, {{FOUR_CHAR_CODE("PIDX"), 128, "", index}});

  ReaderFixture f;
  // The middle value is the page asked for, counted from 0, so this is the second page.
  SubImageState state{0, 1, 0};
  ASSERT_TRUE(readFAXstfImage(f.context.get(), f.document.get(), data.data(), SInt64(data.size()), &file,
                              FOUR_CHAR_CODE("SFAX"), 0, nullptr, &state));
  EXPECT_EQ(f.rec()->Seiten, 2);
  EXPECT_EQ(f.rec()->AktSeite, 1);
  EXPECT_EQ(f.rec()->Format, FOUR_CHAR_CODE("SFAX"));
  EXPECT_EQ(verfahren(f.document.get()), "FAXstf");
  // The page has 50 rows, far fewer than its 1,768 pixels of width, and so is expected at 100
  // rows.
  EXPECT_TRUE(test::documentPage(f.document.get()) == test::doubledRows(second));

  // Another file type, or no index resource: not a FAXstf document.
  f.reset();
  EXPECT_FALSE(readFAXstfImage(f.context.get(), f.document.get(), data.data(), SInt64(data.size()), &file,
                               FOUR_CHAR_CODE("TEXT"), 0, nullptr, nullptr));
  const FSRef bare = writeFileWithResources(folder, "bare", data, {});
  EXPECT_FALSE(readFAXstfImage(f.context.get(), f.document.get(), data.data(), SInt64(data.size()), &bare,
                               FOUR_CHAR_CODE("RFax"), 0, nullptr, nullptr));

  // A page entry that points past the data decodes from the file's start, within it.
  Bytes wild(16, 0xFF);
  // Just the start offset is made plausible. The other bytes stay 0xFF, so the end offset reads
  // 4,294,967,295, far behind the data.
  faxPutBE32(wild, 0, 64);
  const FSRef damaged = writeFileWithResources(folder, "wild", data, {{FOUR_CHAR_CODE("PIDX"), 128, "", wild}});
  f.reset();
  EXPECT_TRUE(readFAXstfImage(f.context.get(), f.document.get(), data.data(), SInt64(data.size()), &damaged,
                              FOUR_CHAR_CODE("RFax"), 0, nullptr, nullptr));
}

TEST(FaxReaders, FaxExpressGeometryAndPagesComeFromItsResources) {
  OD_REQUIRE_INSTALLED(test::haveTool("pbmtog3"), "netpbm's pbmtog3");
  ScratchFolder folder;
  const Page first = test::patternPage(1728, 40, 3), second = test::patternPage(1728, 60, 4);
  // The flags value 2 marks data stored least significant bit first, and 0 the opposite order. The
  // coded pages are reversed to match.
  struct Case {
    UInt32 flags;
    bool leastSignificantFirst;
  } cases[] = {{0, false}, {2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    Bytes a = test::pbmtog3(folder, first), b = test::pbmtog3(folder, second);
    // The comma joins both assignments into one statement, so the condition governs the reversal
    // of both pages.
    if (c.leastSignificantFirst) a = test::reverseBits(a), b = test::reverseBits(b);
    Bytes data(32, 0);
    append(data, a);
    append(data, b);
    Bytes faxi(18, 0);
    // Offsets 6 and 8 hold the horizontal and vertical resolution, which must come back as Xdpi
    // 204 and Ydpi 196. Offset 10 holds the width. The height of 40 at offset 12 fits the first
    // page alone, and 'PAGL' below gives 40 and 60.
    putBE16(faxi, 6, 204);
    putBE16(faxi, 8, 196);
    putBE16(faxi, 10, 1728);
    putBE16(faxi, 12, 40);
    putBE16(faxi, 16, c.flags);
    // The page count claims more pages than the resource has starts for.
    Bytes pagi;
    // The count says 50, but the resource is 10 bytes long: 2 for the count and 4 for each of two
    // starts. The reader must go by the size, hence the two pages expected.
    putBE16(pagi, 0, 50);
    faxPutBE32(pagi, 2, 32);
    faxPutBE32(pagi, 6, UInt32(32 + a.size()));
    Bytes pagl;
    putBE16(pagl, 0, 40);
    putBE16(pagl, 2, 60);
    const FSRef file = writeFileWithResources(folder, "express" + std::to_string(c.flags), data,
                                              {{FOUR_CHAR_CODE("FAXI"), 0, "", faxi},
                                               {FOUR_CHAR_CODE("PAGI"), 0, "", pagi},
                                               {FOUR_CHAR_CODE("PAGL"), 0, "", pagl}});
    for (SInt32 page : {0, 1}) {
      ReaderFixture f;
      SubImageState state{0, page, 0};
      ASSERT_TRUE(readFaxExpressImage(f.context.get(), f.document.get(), data.data(), SInt64(data.size()), &file,
                                      FOUR_CHAR_CODE("RHUF"), 0, nullptr, &state));
      EXPECT_EQ(f.rec()->Seiten, 2);
      EXPECT_EQ(f.rec()->AktSeite, page);
      EXPECT_EQ(f.rec()->Xdpi, 204.0);
      EXPECT_EQ(f.rec()->Ydpi, 196.0);
      EXPECT_EQ(verfahren(f.document.get()), "FaxExpress");
      // Unlike FAXstf pages, these are expected without doubled rows, although they have just 40
      // and 60 rows at a width of 1,728.
      EXPECT_TRUE(test::documentPage(f.document.get()) == (page == 0 ? first : second));
    }
  }
  // Without 'PAGI' the document is refused.
  Bytes faxi(18, 0);
  const FSRef lacking = writeFileWithResources(folder, "lacking", Bytes(100, 0), {{FOUR_CHAR_CODE("FAXI"), 0, "", faxi}});
  ReaderFixture f;
  Bytes data(100, 0);
  EXPECT_FALSE(readFaxExpressImage(f.context.get(), f.document.get(), data.data(), 100, &lacking,
                                   FOUR_CHAR_CODE("RHUF"), 0, nullptr, nullptr));
}

// ---- SFF --------------------------------------------------------------------------------------

/// A Structured Fax File built from the format's tables. Each page: its width and its
/// records (already encoded).
struct SFFBuilder {
  Bytes file;
  // Writes exactly 20 bytes, so that the first page appended lands on the offset stored at 10.
  // Anything added to this header must change that offset too.
  SFFBuilder() {
    file = {'S', 'f', 'f', 'f', 1, 0, 0, 0};
    putLE16(file, 8, 0);
    putLE16(file, 10, 20);  // the first page header
    faxPutLE32(file, 12, 0);
    faxPutLE32(file, 16, 0);
  }
  // The page header is 18 bytes: the mark 254, a length of 16, and those 16 bytes. Of them just
  // the width is filled in, the rest staying zero. Pages follow each other in the order of the
  // calls.
  void page(UInt32 width, const Bytes& records) {
    Bytes header = {254, 16, 0, 0, 0, 0};
    putLE16(header, 6, width);
    header.resize(18);
    append(file, header);
    append(file, records);
  }
  /// A coded-row record of the row's modified Huffman bytes.
  static Bytes codedRow(const Bytes& coded) {
    Bytes r;
    // One byte can give a length of 1 to 216, as higher values have other meanings, such as 217
    // for a white row. A longer row takes a 0 and a 16-bit length: 300 bytes start with 00 2C 01.
    // The coded row must not be empty, since its length byte 0 would announce the long form.
    if (coded.size() <= 216) {
      r.push_back(UInt8(coded.size()));
    } else {
      r = {0};
      putLE16(r, 1, UInt32(coded.size()));
    }
    append(r, coded);
    return r;
  }
};

/// The records of a page: each row coded least significant bit first, every third row
/// with the 16-bit length form, a skip record and a one-row white skip in between.
Bytes sffRecords(const ScratchFolder& folder, const Page& page, SInt64 whiteAfter) {
  Bytes records;
  for (SInt64 y = 0; y < page.height; ++y) {
    // Rows are encoded one at a time because each needs a record of its own with its own length.
    const Bytes coded = test::encodeRows(folder, test::pageRows(page, y, 1), test::Coding::modifiedHuffman, false);
    // Rows 2, 5, 8 and so on use the long form even when they are short, so the reader meets both
    // forms within one page.
    if (y % 3 == 2) {
      Bytes r = {0};
      putLE16(r, 1, UInt32(coded.size()));
      append(r, coded);
      append(records, r);
    } else {
      append(records, SFFBuilder::codedRow(coded));
    }
    // The mark 255 and the length 3 lead over three bytes that belong to no row. Were they taken
    // for a row, all later rows would move down.
    if (y == 1) append(records, Bytes{255, 3, 'x', 'y', 'z'});
    // A value of whiteAfter outside the page's rows adds no white row.
    if (y == whiteAfter) records.push_back(217);
  }
  return records;
}

/// The page with a white row inserted after row `after`.
Page withWhiteRowAfter(const Page& page, SInt64 after) {
  // The new page is one row higher, and the loop runs over its rows while a second counter runs
  // over the source. With after = 4, rows 0 to 4 are copied as they are, row 5 stays white, and
  // row 6 takes source row 5.
  Page out(page.width, page.height + 1);
  for (SInt64 y = 0, from = 0; y < out.height; ++y) {
    if (y == after + 1) continue;
    std::copy_n(page.bits.begin() + std::ptrdiff_t(from * page.rowBytes), page.rowBytes,
                out.bits.begin() + std::ptrdiff_t(y * out.rowBytes));
    ++from;
  }
  return out;
}

TEST(FaxReaders, SFFPagesAreReadRecordByRecord) {
  ScratchFolder folder;
  const Page wide = test::patternPage(96, 12, 5);   // fewer rows than pixels: 98 lines per inch
  const Page tall = test::patternPage(40, 50, 6);   // more rows than pixels
  SFFBuilder sff;
  sff.page(96, sffRecords(folder, wide, 4));
  sff.page(40, sffRecords(folder, tall, 9));
  // The inserted row counts towards the height: the wide page has 13 rows for 96 pixels and is
  // doubled to 26, the tall one has 51 rows for 40 pixels and stays at 51.
  struct Case {
    SInt32 page;
    Page expected;
  } cases[] = {{0, test::doubledRows(withWhiteRowAfter(wide, 4))}, {1, withWhiteRowAfter(tall, 9)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    ReaderFixture f;
    SubImageState state{0, c.page, 0};
    ASSERT_TRUE(readSFFImage(f.context.get(), f.document.get(), sff.file.data(), SInt64(sff.file.size()), 0,
                             nullptr, &state));
    EXPECT_EQ(f.rec()->Seiten, 2);
    EXPECT_EQ(f.rec()->Format, FOUR_CHAR_CODE(".SFF"));
    EXPECT_EQ(verfahren(f.document.get()), "Structured Fax File (SFF)");
    const Page shown = test::documentPage(f.document.get());
    // Checked apart from the picture, so that a wrong row count is reported with its numbers.
    EXPECT_EQ(shown.height, c.expected.height);
    EXPECT_TRUE(shown == c.expected);
  }
}

TEST(FaxReaders, SFFListsAtMostAHundredPages) {
  SFFBuilder sff;
  // Each page is just two white-row records, enough to make it a page of two rows without an
  // encoder.
  for (int i = 0; i < 101; ++i) sff.page(8, Bytes{217, 217});
  ReaderFixture f;
  // Page 200 lies beyond the list as well as the file, so the last listed page, number 99 counted
  // from 0, must be shown.
  SubImageState state{0, 200, 0};
  ASSERT_TRUE(readSFFImage(f.context.get(), f.document.get(), sff.file.data(), SInt64(sff.file.size()), 0, nullptr,
                           &state));
  EXPECT_EQ(f.rec()->Seiten, 100);
  EXPECT_EQ(f.rec()->AktSeite, 99);
}

// ---- WinFax -----------------------------------------------------------------------------------

Bytes winFaxFile(UInt32 width, UInt32 pageHeight, SInt32 pages, UInt8 resolution, const Bytes& coded) {
  // The header is 120 bytes, zero wherever nothing is set. The value 120 at offset 89 is the place
  // of the coded data, so it must change with the header's length.
  Bytes file(120, 0);
  file[0] = 0x0B;
  file[1] = 0x23;
  file[2] = 0xC8;
  putLE16(file, 3, width);
  putLE16(file, 5, pageHeight);
  faxPutLE32(file, 89, 120);
  putLE16(file, 101, UInt32(pages));
  file[115] = resolution;
  append(file, coded);
  return file;
}

TEST(FaxReaders, WinFaxPagesAreCutFromTheDecodedDocument) {
  OD_REQUIRE_INSTALLED(test::haveTool("pbmtog3"), "netpbm's pbmtog3");
  ScratchFolder folder;
  // Resolution 0 stands for 98 lines per inch and 1 for 196. In both cases the page is expected
  // with its rows as coded, not doubled.
  struct Case {
    SInt64 rows;         // rows of each page
    UInt32 headerHeight;  // the page height the header states
    UInt8 resolution;
    double ydpi;
  } cases[] = {{1000, 1000, 0, 98.0}, {120, 120, 1, 196.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    const std::vector<Page> pages = {test::patternPage(200, c.rows, 7), test::patternPage(200, c.rows, 8),
                                     test::patternPage(200, c.rows, 9)};
    // The pages are encoded as one tall page without a break between them, so just the header's
    // page height tells where to cut. With 1,000 rows a page, page 2 is rows 2,000 to 2,999 of
    // 3,000.
    const Bytes file = winFaxFile(200, c.headerHeight, 3, c.resolution,
                                  test::reverseBits(test::pbmtog3(folder, stack(pages))));
    for (SInt32 page : {0, 2}) {
      ReaderFixture f;
      SubImageState state{0, page, 0};
      ASSERT_TRUE(readWinFaxImage(f.context.get(), f.document.get(), file.data(), SInt64(file.size()), "x.FXM", 0,
                                  nullptr, &state));
      EXPECT_EQ(f.rec()->Seiten, 3);
      EXPECT_EQ(f.rec()->Ydpi, c.ydpi);
      EXPECT_EQ(f.rec()->Format, FOUR_CHAR_CODE(".fxm"));
      EXPECT_TRUE(test::documentPage(f.document.get()) == pages[std::size_t(page)]);
    }
  }
  // The extension and the header's tests decide.
  const Bytes file = winFaxFile(200, 100, 1, 0, Bytes(10, 0));
  ReaderFixture f;
  EXPECT_FALSE(readWinFaxImage(f.context.get(), f.document.get(), file.data(), SInt64(file.size()), "x.fax", 0,
                               nullptr, nullptr));
  // Each round spoils one field in a fresh copy: a width of 4,000, a page height of 0 or a page
  // count of 0. Each must be enough for a refusal by itself.
  for (auto [at, value] : {std::pair{3, 4000u}, std::pair{5, 0u}, std::pair{101, 0u}}) {
    Bytes bad = file;
    putLE16(bad, std::size_t(at), value);
    EXPECT_FALSE(readWinFaxImage(f.context.get(), f.document.get(), bad.data(), SInt64(bad.size()), "x.fxm", 0,
                                 nullptr, nullptr));
  }
}

// ---- JEDMICS C4 -------------------------------------------------------------------------------

struct C4Tile {
  // A flag of 0 means T.6 code, 1 means raw bits.
  UInt8 flag;
  Bytes data;
};

// The directory starts at 128 with 4 bytes for each tile: a zero, the flag and a little-endian
// size. The width is stored in bytes and should be a multiple of 8. The first tile's offset is
// big-endian, unlike the other numbers. A raw tile takes 512 × 512 / 8 = 32,768 bytes, which fits
// the 16-bit size.
Bytes c4File(UInt32 width, UInt32 height, const std::vector<C4Tile>& tiles, UInt32 firstTile = 0) {
  Bytes file(128, 0);
  faxPutLE32(file, 0, 128);
  putLE16(file, 4, height);
  putLE16(file, 6, width / 8);
  // Zero asks for the place right behind the directory, for example 128 + 4 × 4 = 144 for four
  // tiles.
  if (!firstTile) firstTile = UInt32(128 + 4 * tiles.size());
  faxPutBE32(file, 8, firstTile);
  for (const C4Tile& t : tiles) {
    file.push_back(0);
    file.push_back(t.flag);
    file.resize(file.size() + 2);
    putLE16(file, file.size() - 2, UInt32(t.data.size()));
  }
  // Pads with zeros up to a first tile placed further on, but never cuts the directory when the
  // given offset lies inside it.
  file.resize(std::max<std::size_t>(file.size(), firstTile));
  // The tiles lie back to back in directory order, so a tile's place follows from the sizes before
  // it.
  for (const C4Tile& t : tiles) append(file, t.data);
  return file;
}

/// The 512 × 512 tile at (column, row) of the page, white beyond its edges.
Page tileOf(const Page& page, SInt64 column, SInt64 row) {
  // The loops stop at the page's edge. For a page of 600 × 700, tile (1, 1) gets just 88 columns
  // and 188 rows of the picture.
  Page tile(512, 512);
  for (SInt64 y = 0; y < 512 && row * 512 + y < page.height; ++y)
    for (SInt64 x = 0; x < 512 && column * 512 + x < page.width; ++x)
      if (page.black(column * 512 + x, row * 512 + y)) tile.set(x, y);
  return tile;
}

/// The page with the tile at (column, row) cleared to white.
Page withWhiteTile(Page page, SInt64 column, SInt64 row) {
  // A new page is white, so copying the black pixels outside the chosen tile is enough to clear
  // that tile.
  Page out(page.width, page.height);
  for (SInt64 y = 0; y < page.height; ++y)
    for (SInt64 x = 0; x < page.width; ++x)
      if (page.black(x, y) && (x / 512 != column || y / 512 != row)) out.set(x, y);
  return out;
}

TEST(FaxReaders, JEDMICSC4TilesDecodeIntoTheirPlaces) {
  ScratchFolder folder;
  const Page page = test::patternPage(600, 700, 10);
  Bytes damaged = test::encodeRows(folder, tileOf(page, 0, 1), test::Coding::g4);
  damaged.resize(damaged.size() / 3);  // the code stops short of the tile's last rows
  // A page of 600 × 700 needs two columns and two rows of tiles, listed row by row. The directory
  // gives the shortened size of the damaged tile, so the tile after it is still found.
  const std::vector<C4Tile> tiles = {
      {0, test::encodeRows(folder, tileOf(page, 0, 0), test::Coding::g4)},
      {1, tileOf(page, 1, 0).bits},  // raw
      {0, damaged},
      {0, test::encodeRows(folder, tileOf(page, 1, 1), test::Coding::g4)},
  };
  const Bytes file = c4File(600, 700, tiles);
  ReaderFixture f;
  ASSERT_TRUE(readJEDMICSC4Image(f.context.get(), f.document.get(), file.data(), SInt64(file.size()), "d.c4", 0,
                                 nullptr));
  EXPECT_EQ(f.rec()->Xdpi, 200.0);
  EXPECT_EQ(f.rec()->Format, FOUR_CHAR_CODE(".c4."));
  EXPECT_EQ(verfahren(f.document.get()), "JEDMICS C4");
  const Page shown = test::documentPage(f.document.get());
  // The tile whose code was cut is expected wholly white, including the rows its code still
  // covers, and the other three must be untouched by it.
  EXPECT_TRUE(shown == withWhiteTile(page, 0, 1));

  // A directory too small for every tile: the tiles without an entry stay white; the
  // entries are never read from the tile data behind the directory.
  const Bytes shortDirectory = c4File(600, 700, {tiles[0]}, 132);
  f.reset();
  ASSERT_TRUE(readJEDMICSC4Image(f.context.get(), f.document.get(), shortDirectory.data(),
                                 SInt64(shortDirectory.size()), "d.C4", 0, nullptr));
  // The first tile at 132 leaves room for one directory entry, though the page needs four. Black
  // pixels are thus expected only in the first 512 columns and rows.
  Page expected(600, 700);
  for (SInt64 y = 0; y < 512; ++y)
    for (SInt64 x = 0; x < 512; ++x)
      if (page.black(x, y)) expected.set(x, y);
  EXPECT_TRUE(test::documentPage(f.document.get()) == expected);

  // Another extension, another header size, a first tile outside the file: not C4.
  Bytes wrongHeader = file;
  faxPutLE32(wrongHeader, 0, 129);
  Bytes outside = file;
  // An offset equal to the file's size is the first one outside it, which tests the exact edge of
  // the range.
  faxPutBE32(outside, 8, UInt32(file.size()));
  const std::pair<const Bytes*, const char*> refused[] = {{&file, "d.tif"}, {&wrongHeader, "d.c4"}, {&outside, "d.c4"}};
  for (const auto& [bytes, name] : refused) {
    f.reset();
    EXPECT_FALSE(readJEDMICSC4Image(f.context.get(), f.document.get(), bytes->data(), SInt64(bytes->size()), name,
                                    0, nullptr));
  }
}

TEST(FaxReaders, PagesBeyondTheSizeCapFailAsMemoryShortage) {
  // 524,280 × 65,535 pixels claimed by a 200-byte C4 header.
  Bytes file(200, 0);
  faxPutLE32(file, 0, 128);
  // The width of 65,535 bytes makes 524,280 pixels, and the page over 34 thousand million, about
  // 128 times kFaxMaxPixelCount. The product does not fit 32 bits either.
  putLE16(file, 4, 65535);
  putLE16(file, 6, 65535);
  // The first tile lies within the 200 bytes, so the header is in order and the size is what makes
  // the reader fail.
  faxPutBE32(file, 8, 150);
  ReaderFixture f;
  EXPECT_FALSE(readJEDMICSC4Image(f.context.get(), f.document.get(), file.data(), SInt64(file.size()), "big.c4", 1,
                                  nullptr));
  // The failure must leave no world behind in the record.
  EXPECT_EQ(f.rec()->BildODGWorldPtr, nullptr);
}

TEST(FaxReaders, TruncatedAndGarbledFilesNeverReadOutsideTheirData) {
  OD_REQUIRE_INSTALLED(test::haveTool("pbmtog3"), "netpbm's pbmtog3");
  ScratchFolder folder;
  const Page page = test::patternPage(200, 30, 11);
  const Bytes g3 = test::pbmtog3(folder, page);
  SFFBuilder sff;
  sff.page(200, sffRecords(folder, page, 3));
  const Bytes winFax = winFaxFile(200, 30, 1, 1, test::reverseBits(g3));
  const Bytes c4 = c4File(200, 30, {{0, test::encodeRows(folder, tileOf(page, 0, 0), test::Coding::g4)}});
  // Every file goes to all four readers, not just its own, so they also meet data of a foreign
  // kind.
  const Bytes* files[] = {&g3, &sff.file, &winFax, &c4};
  for (const Bytes* original : files) {
    for (std::size_t cut : {std::size_t(1), std::size_t(5), original->size() / 2, original->size() - 1}) {
      for (bool garble : {false, true}) {
        // Each file is copied into a buffer of exactly its length, so that ASan sees any
        // read past it.
        Bytes data(original->begin(), original->begin() + std::ptrdiff_t(std::min(cut, original->size())));
        // Changes bytes 0, 7, 14 and so on. Every byte touched gets a new value, because the
        // difference, 30 times the old value plus 17, is odd and cannot wrap to zero. The first
        // byte of "Sfff", 0x53, becomes 0x1E.
        if (garble)
          for (std::size_t i = 0; i < data.size(); i += 7) data[i] = UInt8(data[i] * 31 + 17);
        const SInt64 n = SInt64(data.size());
        ReaderFixture f;
        // A reader that answers success has made a picture with both sides set.
        const auto answered = [&](const char* reader, bool ok) {
          EXPECT_TRUE(!ok || (f.rec()->Breite > 0 && f.rec()->Hoehe > 0))
              << reader << " on " << data.size() << " bytes" << (garble ? ", garbled" : "") << ": "
              << f.rec()->Breite << " x " << f.rec()->Hoehe;
          f.reset();
        };
        // The reader runs before the lambda's body, as its result is an argument. The check
        // therefore sees the record this reader filled, and the reset afterwards gives the next
        // reader a fresh one.
        answered("G3", readFaxG3Image(f.context.get(), f.document.get(), data.data(), n, "x.g3", true, 1, nullptr));
        answered("SFF", readSFFImage(f.context.get(), f.document.get(), data.data(), n, 1, nullptr, nullptr));
        answered("WinFax",
                 readWinFaxImage(f.context.get(), f.document.get(), data.data(), n, "x.fxm", 1, nullptr, nullptr));
        answered("C4", readJEDMICSC4Image(f.context.get(), f.document.get(), data.data(), n, "x.c4", 1, nullptr));
      }
    }
  }
}

}  // namespace
}  // namespace od
