/*
 * Checks readCALSImage on a file written by ImageMagick and on files built in memory from text
 * records and a G4 coded page. headerRecords supplies the eleven records, calsFile lays them out
 * in front of the coded data, and the reader loads the result into a ReaderFixture's document. The
 * tests then compare that document's pixels, size, resolution and comment with what went into the
 * file. The last test also reads a damage mark that is kept outside the fixture, so it has to
 * clear that mark around its load.
 */
#include "Backend/Formats/TIFFFiles/CALSReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Backend/Formats/TIFFFiles/FaxTestSupport.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/SizedBlock.h"
#include "tests/RequiredTools.h"

namespace od {
namespace {

using test::Bytes;
using test::Page;
using test::ReaderFixture;
using test::ScratchFolder;

// The block knows its own size, so the text is taken by length and needs no terminator; a record
// without a comment gives an empty string.
std::string commentOf(ODDocumentData* document) {
  const void* block = document->bildPtr()->KommentarPtr;
  return block ? std::string(static_cast<const char*>(block), std::size_t(getSizedBlockSize(block))) : std::string();
}

/// A CALS file: the records (each padded with blanks to 128 bytes), the header padded to
/// 2,048 bytes, then the coded page.
Bytes calsFile(const std::vector<std::string>& records, const Bytes& coded) {
  Bytes file;
  for (const std::string& r : records) {
    std::string padded = r;
    // Pads or cuts the record to exactly 128 bytes, so that record i starts at byte i * 128.
    padded.resize(128, ' ');
    file.insert(file.end(), padded.begin(), padded.end());
  }
  // Eleven records take 1,408 bytes; blanks fill the other 640, so the coded page starts at byte
  // 2,048.
  file.resize(2048, ' ');
  file.insert(file.end(), coded.begin(), coded.end());
  return file;
}

// The order matters: the orientation record comes just before the pel count, so its 270 is the
// value read last when a pel count has an empty width.
std::vector<std::string> headerRecords(const std::string& pelCount, const std::string& density) {
  return {"srcdocid: NONE", "dstdocid: NONE", "txtfilid: NONE", "figid: NONE",   "srcgph: NONE", "doccls: NONE",
          "rtype: 1",       "rorient: 000,270", pelCount,        density,         "notes: NONE"};
}

TEST(CALSReader, FilesWrittenByImageMagickDecodeEqualWithTheirRecordsInTheComment) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert"), "ImageMagick");
  ScratchFolder folder;
  const Page page = test::patternPage(333, 211, 4);
  test::writeFileBytes(folder.file("page.pbm"), test::pbmBytes(page));
  ASSERT_TRUE(test::runCommand("convert '" + folder.file("page.pbm") + "' 'cals:" + folder.file("page.cal") + "'"));
  const Bytes file = test::readFileBytes(folder.file("page.cal"));
  // The loop over the records takes 1,408 bytes straight from this buffer, so the test must stop
  // here if the file is too short.
  ASSERT_GT(file.size(), 2048u);

  ReaderFixture f;
  ASSERT_TRUE(readCALSImage(f.context.get(), f.document.get(), file.data(), SInt64(file.size()), 0, nullptr));
  EXPECT_TRUE(test::documentPage(f.document.get()) == page);
  EXPECT_EQ(f.rec()->Format, FOUR_CHAR_CODE("CALS"));
  EXPECT_EQ(stringWithPascalString(f.rec()->Verfahren), "CALS");
  EXPECT_EQ(f.rec()->BitsProPixel, 1);
  EXPECT_EQ(f.rec()->Xdpi, 200.0);  // ImageMagick's "rdensty: 0200"
  // Every record read, trimmed, in file order.
  std::string records;
  for (int i = 0; i < 11; ++i) {
    std::string r(reinterpret_cast<const char*>(file.data()) + i * 128, 128);
    // For an all-blank record find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
    // string is erased.
    r.erase(r.find_last_not_of(' ') + 1);
    records += (i ? "\r" : "") + r;
  }
  EXPECT_EQ(commentOf(f.document.get()), records);
  EXPECT_NE(records.find("rpelcnt: 000333,000211"), std::string::npos);
}

TEST(CALSReader, HeaderRecordsGiveSizeAndResolution) {
  ScratchFolder folder;
  const Bytes small = test::encodeRows(folder, test::patternPage(40, 30, 2), test::Coding::g4);
  const Bytes fax = test::encodeRows(folder, Page(1728, 2200), test::Coding::g4);
  struct Case {
    const char* pelCount;
    const char* density;
    const Bytes* coded;
    bool read;
    SInt64 width, height;
    double dpi;  // 72: left as it was
  } cases[] = {
      {"rpelcnt: 000040,000030", "rdensty: 0300", &small, true, 40, 30, 300.0},
      {"RPELCNT: 1728,2200", "rdensty: 0", &fax, true, 1728, 2200, 72.0},
      {"rpelcnt 40,30", "rdensty 0200", &small, true, 40, 30, 200.0},  // no space: values from the start
      {"notes: no pel count", "rdensty: 0300", &small, false, 0, 0, 0},
      {"rpelcnt: 000040", "rdensty: 0300", &small, false, 0, 0, 0},  // no height
      // An empty value keeps the value read last: the orientation record's 270.
      {"rpelcnt: ,000030", "rdensty: 0040", &small, true, 270, 30, 40.0},
  };
  // No pixels are compared in these cases: the one with width 270 uses a page coded 40 pels wide,
  // and the reader must still return true for it.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pelCount) + " / " + c.density);
    const Bytes file = calsFile(headerRecords(c.pelCount, c.density), *c.coded);
    ReaderFixture f;
    // A known resolution is set first, so that a density of 0 can be seen to leave both values
    // alone.
    f.rec()->Xdpi = f.rec()->Ydpi = 72.0;
    EXPECT_EQ(readCALSImage(f.context.get(), f.document.get(), file.data(), SInt64(file.size()), 0, nullptr), c.read);
    if (!c.read) continue;
    EXPECT_EQ(f.rec()->Breite, c.width);
    EXPECT_EQ(f.rec()->Hoehe, c.height);
    EXPECT_EQ(f.rec()->Xdpi, c.dpi);
    EXPECT_EQ(f.rec()->Ydpi, c.dpi);
  }
}

TEST(CALSReader, ShortFilesAreRefusedAndDamagedPagesReported) {
  ScratchFolder folder;
  const Page page = test::patternPage(40, 30, 2);
  const Bytes coded = test::encodeRows(folder, page, test::Coding::g4);
  const Bytes file = calsFile(headerRecords("rpelcnt: 40,30", "rdensty: 200"), coded);

  // A file that ends inside its 2,048-byte header is never read, whatever it claims;
  // each is copied to a buffer of exactly its length.
  for (std::size_t length : {std::size_t(9), std::size_t(600), std::size_t(2047)}) {
    // Nine bytes hold just the signature "srcdocid:", and 2,047 is one byte less than
    // kCALSHeaderSize, so both ends of the refused range are tried.
    const Bytes shortFile(file.begin(), file.begin() + std::ptrdiff_t(length));
    ReaderFixture f;
    EXPECT_FALSE(readCALSImage(f.context.get(), f.document.get(), shortFile.data(), SInt64(length), 0, nullptr));
  }
  // Another signature: declined without a message.
  Bytes other = file;
  // Only the case of the first letter changes: the signature must match exactly, while a record
  // name in capitals such as RPELCNT is accepted.
  other[0] = 'S';
  ReaderFixture f;
  EXPECT_FALSE(readCALSImage(f.context.get(), f.document.get(), other.data(), SInt64(other.size()), 0, nullptr));
  EXPECT_TRUE(f.context->messageStr.empty());

  // Coded data cut short: message 45, the rows decoded so far, the result true, and the
  // load marked damaged.
  const Bytes cut(file.begin(), file.begin() + 2048 + std::ptrdiff_t(coded.size() / 2));
  // The mark belongs to no document or context. It is cleared before the load so that a true
  // result can only come from this file, and again afterwards so that it does not reach later
  // tests.
  clearIncompleteImageData();
  ASSERT_TRUE(readCALSImage(f.context.get(), f.document.get(), cut.data(), SInt64(cut.size()), 1, nullptr));
  EXPECT_NE(f.context->messageStr.find("illegal Huffman code"), std::string::npos);
  EXPECT_TRUE(damagedImageDataReported());
  clearIncompleteImageData();
  const Page shown = test::documentPage(f.document.get());
  // The image keeps the height given in the header although half the coded bytes are gone. Only
  // row 0 is compared, since the cut falls at a byte count and not at a known row.
  EXPECT_EQ(shown.height, 30);
  EXPECT_EQ(shown.row(0), page.row(0));
}

}  // namespace
}  // namespace od
