/*
 * Tests loading, saving and exporting slices with files in a scratch folder. Most inputs are built
 * byte by byte by sliceFile rather than by saveSlicesToFile, so the reader is checked against the
 * format itself and can be given false counts and cut records. The fixture loads them into a 100 x
 * 100 document and turns its slice table into strings to compare; problem reports are looked for
 * in the context's scriptResultStr. Round-trip tests then check that what the writer makes reads
 * back the same.
 */
#include "Backend/Shared/Editing/SliceFiles.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Backend/Shared/Entries/SliceEntries.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Platform/CarbonCore/MacMemory.h"
#include "tests/CoreContextSupport.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

// The edges stand in the file's order, top, left, bottom, right, so the lists in the tests read
// like the records.
struct SliceSpec {
  SInt16 top, left, bottom, right;
  std::string url, name;
};

void put16(std::vector<std::uint8_t>& out, SInt16 v) {
  out.push_back(std::uint8_t(v));
  out.push_back(std::uint8_t(std::uint16_t(v) >> 8));
}

// A negative count means the true number of slices; any other is written as given, so that the
// header can promise more or fewer records than follow. Texts must not exceed 255 bytes.
std::vector<std::uint8_t> sliceFile(int revision, const std::vector<SliceSpec>& slices, SInt32 count = -1) {
  const std::string magic = revision == 2 ? "SLICES REV.2" : "SLICES REV.1";
  std::vector<std::uint8_t> out(magic.begin(), magic.end());
  const std::uint32_t n = std::uint32_t(count < 0 ? SInt32(slices.size()) : count);
  for (int k = 0; k < 4; ++k) out.push_back(std::uint8_t(n >> (8 * k)));
  for (const SliceSpec& s : slices) {
    put16(out, s.top), put16(out, s.left), put16(out, s.bottom), put16(out, s.right);
    if (revision == 2) {
      for (const std::string* str : {&s.url, &s.name}) {
        std::uint8_t field[256] = {};
        field[0] = std::uint8_t(str->size());
        std::memcpy(field + 1, str->data(), str->size());
        out.insert(out.end(), field, field + 256);
      }
    } else {
      // The ignored bytes of a revision 1 record are filled with a non-zero value, so a reader
      // that took them for texts would show it.
      out.insert(out.end(), 16, 0xEE);
    }
  }
  return out;
}

// A missing handle gets a text of its own, which tells it from a handle holding an empty string.
std::string pascal(Handle h) {
  if (!h) return "(none)";
  const auto* p = reinterpret_cast<const std::uint8_t*>(*h);
  return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

// Each test gets a fresh context and document. The expected rectangles depend on the 100 x 100
// image size set here, and job must be set before doc, which is created from it.
class SliceFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::startCoreAsInstalled();
    job = ODBContextManager::privateInstance();
    job->messageNormal = true;
    job->scriptActive = true;
    doc = ODDocumentData::create(job.get());
    doc->bildPtr()->Breite = 100;
    doc->bildPtr()->Hoehe = 100;
  }
  // Writes the bytes over the same scratch file each time and appends to the same document, so a
  // second load in a test meets the slices of the first.
  void load(const std::vector<std::uint8_t>& bytes) {
    const std::string path = folder.file("slices.sli");
    ASSERT_TRUE(test::writeFileBytes(path, bytes));
    FSRef ref;
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr);
    loadSliceFileIntoDocument(job.get(), &ref, doc.get());
  }
  /// "top left bottom right url name" of every slice in the table.
  std::vector<std::string> table() const {
    std::vector<std::string> out;
    const T_BildRecS* r = doc->bildPtr();
    for (SInt32 i = 0; i < r->SliceAnz; ++i) {
      const T_SliceRecS& s = r->SliceArr[i];
      out.push_back(std::to_string(s.FrameRect.top) + " " + std::to_string(s.FrameRect.left) + " " +
                    std::to_string(s.FrameRect.bottom) + " " + std::to_string(s.FrameRect.right) + " " +
                    pascal(s.URLStr) + " " + pascal(s.NameStr));
    }
    return out;
  }

  test::ScratchFolder folder;
  std::shared_ptr<ODBPrivateContextManager> job;
  std::shared_ptr<ODDocumentData> doc;
};

using Table = std::vector<std::string>;

TEST_F(SliceFilesTest, AppendsSlicesThatFitAndDoNotOverlap) {
  // The second slice shares the area from 10 to 50 with the first and is skipped without a report.
  load(sliceFile(2, {{0, 0, 50, 50, "a.html", "first"}, {10, 10, 60, 60, "b.html", "second"}}));
  EXPECT_EQ(table(), (Table{"0 0 50 50 a.html first"}));
  EXPECT_TRUE(job->scriptResultStr.empty()) << job->scriptResultStr;
  EXPECT_EQ(doc->bildPtr()->Geaendert, 1);

  // The same slice now overlaps its own earlier copy in the table.
  load(sliceFile(2, {{0, 0, 50, 50, "a.html", "first"}}));
  EXPECT_EQ(table(), (Table{"0 0 50 50 a.html first"})) << "a second load adds nothing";
}

TEST_F(SliceFilesTest, RectanglesAreCheckedAgainstTheImage) {
  // The names say what is wrong with each record, so a failure shows which check let it through.
  // Left or top 99 is not below 100 - 1; the right edge 300 is cut to 100. The last record has a
  // link but no name, and the one before the bad ones a name but no link, so each handle is seen
  // missing alone.
  load(sliceFile(2, {{0, 99, 10, 120, "", "at width - 1"},
                     {99, 0, 120, 10, "", "at height - 1"},
                     {0, 60, 10, 300, "", "cut"},
                     {20, 20, 10, 30, "", "inverted"},
                     {-5, 20, 10, 30, "", "negative"},
                     {20, 20, 20, 30, "", "empty"},
                     {80, 0, 90, 10, "u", ""}}));
  EXPECT_EQ(table(), (Table{"0 60 10 100 (none) cut", "80 0 90 10 u (none)"}));
}

TEST_F(SliceFilesTest, RevisionOneSlicesHaveNoStrings) {
  load(sliceFile(1, {{0, 0, 10, 10, "", ""}, {0, 20, 10, 30, "", ""}}));
  EXPECT_EQ(table(), (Table{"0 0 10 10 (none) (none)", "0 20 10 30 (none) (none)"}));
}

TEST_F(SliceFilesTest, BadFiles) {
  std::vector<std::uint8_t> bad = sliceFile(2, {{0, 0, 10, 10, "", ""}});
  // Changes the R of REV, so the text no longer matches either revision.
  bad[7] = 'X';
  load(bad);
  EXPECT_TRUE(table().empty());
  EXPECT_NE(job->scriptResultStr.find("does not contain any valid slice information"), std::string::npos)
      << job->scriptResultStr;
  EXPECT_EQ(doc->bildPtr()->Geaendert, 0);

  // A count past the end and a record cut short: the whole records are taken, the
  // partial one dropped (not completed from the record before it), then the file is said
  // to end early.
  job->scriptResultStr.clear();
  std::vector<std::uint8_t> shortFile = sliceFile(2, {{0, 0, 10, 10, "a", "one"}, {0, 20, 10, 30, "b", "two"}}, 1000);
  // Of 1,056 bytes 756 remain: the magic, the count and the first record take 536, which leaves
  // 220 of the second record's 520. Its rectangle is complete, but the record must still be
  // dropped.
  shortFile.resize(shortFile.size() - 300);
  load(shortFile);
  EXPECT_EQ(table(), (Table{"0 0 10 10 a one"}));
  EXPECT_NE(job->scriptResultStr.find("is damaged: its data ends before it should"), std::string::npos)
      << job->scriptResultStr;

  job->scriptResultStr.clear();
  // Three bytes end inside the magic, so the read error is reported here as well.
  load(std::vector<std::uint8_t>{'S', 'L', 'I'});
  EXPECT_NE(job->scriptResultStr.find("is damaged: its data ends before it should"), std::string::npos)
      << job->scriptResultStr;
}

// What the slices command writes reads back whole: rectangles, links and names, in order,
// and an existing file of the name is replaced.
TEST_F(SliceFilesTest, WrittenFilesReadBackTheSlices) {
  // The link holds an ampersand to show that slice files store texts unescaped, unlike the image
  // map.
  load(sliceFile(2, {{0, 0, 50, 40, "http://a.example/?x=1&y=2", "first"}, {60, 10, 90, 99, "", "second"}}));
  const std::string path = folder.file("written.slices");
  // The target exists already, with shorter and different content, so the save has to replace it.
  ASSERT_TRUE(test::writeFileBytes(path, {'o', 'l', 'd'}));
  ASSERT_TRUE(saveSlicesToFile(job.get(), path, doc.get()));
  FSRef ref;
  ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr);
  const std::vector<SliceFileEntry> read = loadSlicesFromFile(job.get(), &ref, 100, 100);
  ASSERT_EQ(read.size(), 2u);
  const Rect a = read[0].frame, b = read[1].frame;
  EXPECT_EQ((std::vector<int>{a.top, a.left, a.bottom, a.right, b.top, b.left, b.bottom, b.right}),
            (std::vector<int>{0, 0, 50, 40, 60, 10, 90, 99}));
  EXPECT_EQ(read[0].url, "http://a.example/?x=1&y=2");
  EXPECT_EQ(read[0].name, "first");
  EXPECT_EQ(read[1].url, "");
  EXPECT_EQ(read[1].name, "second");
  // Read for a smaller picture, the slices are fitted to it: the second starts at its
  // last row and is dropped.
  const std::vector<SliceFileEntry> fitted = loadSlicesFromFile(job.get(), &ref, 30, 61);
  ASSERT_EQ(fitted.size(), 1u);
  EXPECT_EQ(fitted[0].frame.right, 30);
  EXPECT_EQ(fitted[0].frame.bottom, 50);
  // The parent folder does not exist, so the save fails before a file is created.
  EXPECT_FALSE(saveSlicesToFile(job.get(), folder.file("no such folder/x.slices"), doc.get()));
}

// An image without slices writes the 16-byte file (magic and a count of 0); a file of
// 450 slices gives 400; a count of 2^31 - 1 over two records takes the two and tells of the
// early end, whatever the count promised.
TEST_F(SliceFilesTest, CountsAreBoundedByTheTableAndTheFile) {
  const std::string path = folder.file("empty.slices");
  ASSERT_TRUE(saveSlicesToFile(job.get(), path, doc.get()));
  const std::vector<std::uint8_t> empty = test::readFileBytes(path);
  EXPECT_EQ(empty, (std::vector<std::uint8_t>{'S', 'L', 'I', 'C', 'E', 'S', ' ', 'R', 'E', 'V', '.', '2', 0, 0, 0, 0}));

  struct Case {
    std::size_t records;
    SInt32 count;
    std::size_t read;
    bool damaged;
  } cases[] = {{450, 450, 400, false}, {2, SInt32(0x7FFFFFFF), 2, true}, {3, 0, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    std::vector<SliceSpec> many;
    // All records share one rectangle. loadSlicesFromFile does not test for overlap, so they still
    // reach the limit of 400.
    for (std::size_t i = 0; i < c.records; ++i) many.push_back({0, 0, 10, 10, std::string(255, 'u'), "n"});
    const std::string file = folder.file("many.slices");
    ASSERT_TRUE(test::writeFileBytes(file, sliceFile(2, many, c.count)));
    FSRef ref;
    ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(file.c_str()), &ref, nullptr), noErr);
    job->scriptResultStr.clear();
    const std::vector<SliceFileEntry> read = loadSlicesFromFile(job.get(), &ref, 100, 100);
    EXPECT_EQ(read.size(), c.read);
    if (!read.empty()) {
      // A link of 255 bytes fills its field, so an error in the length or the offset of the name
      // behind it would show.
      EXPECT_EQ(read.back().url, std::string(255, 'u'));
    }
    EXPECT_EQ(job->scriptResultStr.find("ends before it should") != std::string::npos, c.damaged)
        << job->scriptResultStr;
  }
}

// A full table set through the slice entries, 255-byte links and names (the most a
// Pascal string holds), writes and reads back byte for byte; a count past the table
// holds 400.
TEST_F(SliceFilesTest, FullTableOfLongestTextsRoundTrips) {
  setDocSliceCount(doc.get(), 401);
  ASSERT_EQ(getDocSliceCount(doc.get()), 400);
  // 254 equal letters and a digit make exactly 255 bytes, and the digit shows that the last byte
  // survives. Neighbouring slices differ, and lower case for links against upper case for names
  // would reveal swapped fields.
  const auto text = [](char first, int i) { return std::string(254, char(first + i % 26)) + char('0' + i % 10); };
  for (int i = 0; i < 400; ++i) {
    // Tiles of 5 x 5, twenty to a row, fill the 100 x 100 image without overlap: slice 27 lies at
    // top 5, left 35, and slice 399 at 95, 95, ending at the image's edge.
    const SInt16 top = SInt16(i / 20 * 5), left = SInt16(i % 20 * 5);
    setDocSliceRect(doc.get(), i, Rect{top, left, SInt16(top + 5), SInt16(left + 5)});
    setDocSliceURL(doc.get(), i, text('a', i));
    setDocSliceName(doc.get(), i, text('A', i));
    ASSERT_EQ(getDocSliceURL(doc.get(), i), text('a', i));
  }
  const std::string path = folder.file("full.slices");
  ASSERT_TRUE(saveSlicesToFile(job.get(), path, doc.get()));
  // The header's 16 bytes and 400 records of 520 make 208,016 bytes.
  EXPECT_EQ(test::readFileBytes(path).size(), 16u + 400u * 520u);
  FSRef ref;
  ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr), noErr);
  const std::vector<SliceFileEntry> read = loadSlicesFromFile(job.get(), &ref, 100, 100);
  ASSERT_EQ(read.size(), 400u);
  for (int i = 0; i < 400; ++i) {
    EXPECT_EQ(read[std::size_t(i)].url, text('a', i)) << i;
    EXPECT_EQ(read[std::size_t(i)].name, text('A', i)) << i;
    EXPECT_EQ(read[std::size_t(i)].frame.left, i % 20 * 5) << i;
  }
}

TEST_F(SliceFilesTest, ImageMapHasOneAreaPerSlice) {
  // Without slices the map element is still written, only empty.
  EXPECT_EQ(sliceImageMap(doc.get()), "<MAP NAME=\"navmap\">\r</MAP>\r");
  // The records give top before left, the map left before top: 0, 0, 50, 40 becomes 0,0,40,50. The
  // first link needs both its ampersand and its quotes escaped; the second slice has none and
  // still gets its area, with an empty HREF.
  load(sliceFile(2, {{0, 0, 50, 40, "a.html?x=1&y=\"2\"", ""}, {60, 10, 90, 99, "", ""}}));
  EXPECT_EQ(sliceImageMap(doc.get()),
            "<MAP NAME=\"navmap\">\r"
            "<AREA SHAPE=RECT COORDS=\"0,0,40,50\" HREF=\"a.html?x=1&amp;y=&quot;2&quot;\">\r"
            "<AREA SHAPE=RECT COORDS=\"10,60,99,90\" HREF=\"\">\r"
            "</MAP>\r");
}

}  // namespace
}  // namespace od
