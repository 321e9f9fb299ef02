/*
 * Checks the table import at two levels. The first test feeds bytes straight to the row and list
 * splitters, without touching files. The fixture tests build folders with tables and images, run
 * the whole import, and then judge it by what exiftool reads back and by the captured log lines
 * and alerts.
 */
#include "Backend/Shared/Batch/IPTCTableImport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "Backend/Shared/Batch/BatchTestSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using Bytes = std::vector<unsigned char>;

Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST(IPTCTable, LinesEndAnyWayAndCellsSplitAtTabsOrCommas) {
  using Rows = std::vector<std::vector<std::string>>;
  EXPECT_EQ(readIPTCTableRows(bytesOf("path\tcaption\r\n/a.jpg\tA\r\n/b.jpg\tB"), false),
            (Rows{{"path", "caption"}, {"/a.jpg", "A"}, {"/b.jpg", "B"}}));
  // Mixes a lone CR and a lone LF in one text to show that each ends a line by itself.
  EXPECT_EQ(readIPTCTableRows(bytesOf("path\rx\ny"), false), (Rows{{"path"}, {"x"}, {"y"}}));
  // The quoted comma does not split, and the quotes remain in the cell.
  EXPECT_EQ(readIPTCTableRows(bytesOf("number,caption\n12,\"a, b\""), true), (Rows{{"number", "caption"}, {"12", "\"a, b\""}}));
  // UTF-16 little-endian with its mark.
  EXPECT_EQ(readIPTCTableRows({0xFF, 0xFE, 'p', 0, '\t', 0, 0xE9, 0, '\n', 0}, false), (Rows{{"p", "\xC3\xA9"}}));
  // A row of 10,000 cells keeps its first 30.
  std::string wide;
  // Without the limit the trailing tab would make this 10,001 cells.
  for (int i = 0; i < 10000; ++i) wide += "c\t";
  EXPECT_EQ(readIPTCTableRows(bytesOf(wide), false).front().size(), 30u);
  EXPECT_EQ(splitIPTCListCell(" red, , blue "), (std::vector<std::string>{"red", "blue"}));
}

class IPTCTableRuns : public test::BatchTest {};

// Returns the bare printed values. Error output is discarded, so a missing tag gives an empty
// string, and so does a tool that fails to start.
std::string exiftool(const std::string& args) {
  std::string out;
  if (FILE* p = ::popen(("exiftool -s3 " + args + " 2>/dev/null").c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    ::pclose(p);
  }
  return out;
}

TEST_F(IPTCTableRuns, RowsWriteTheirValuesIntoTheImagesTheyNameInsideTheFolder) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert") && test::haveTool("exiftool"), "ImageMagick and exiftool");
  const std::string folder = makeFolder("shoot");
  const std::string outside = makeFolder("elsewhere");
  for (const std::string& p : {folder + "/a.jpg", folder + "/b.jpg", outside + "/c.jpg"})
    ASSERT_TRUE(test::runCommand("convert -size 8x8 gradient: " + p));
  // The path column stands second, showing that column order is free. The rows cover in turn a
  // line break with a list, a quoted path, a file in another folder, a way out through "..", and a
  // file that does not exist.
  const std::string table = makeFile("shoot/table.txt",
                                     "caption\tpath\tkeywords\tcreation date\r\n"
                                     "A<br>B\t" + folder + "/a.jpg\t red, , blue \t2013-07-04\r\n"
                                     "Second\t\"" + folder + "/b.jpg\"\t\t20130704\r\n"
                                     "Outside\t" + outside + "/c.jpg\t\t\r\n"
                                     "Climbing\t" + folder + "/../elsewhere/c.jpg\t\t\r\n"
                                     "Missing\t" + folder + "/none.jpg\t\t\r\n");
  const FSRef ref = refOf(table);
  importIPTCFromTextFile(context.get(), &ref);
  // With -b the raw value arrives without a closing newline, so the inner line break can be
  // compared exactly.
  EXPECT_EQ(exiftool("-b -IPTC:Caption-Abstract " + folder + "/a.jpg"), "A\nB");
  EXPECT_EQ(exiftool("-IPTC:Keywords -sep , " + folder + "/a.jpg"), "red,blue\n");
  EXPECT_EQ(exiftool("-IPTC:DateCreated " + folder + "/a.jpg"), "");  // ten characters: not taken
  EXPECT_EQ(exiftool("-IPTC:Caption-Abstract " + folder + "/b.jpg"), "Second\n");
  // The tool prints the stored 20130704 with colons.
  EXPECT_EQ(exiftool("-IPTC:DateCreated " + folder + "/b.jpg"), "2013:07:04\n");
  // Two rows aim at this image, one directly and one through "..", so a single check covers both
  // refusals.
  EXPECT_EQ(exiftool("-IPTC:Caption-Abstract " + outside + "/c.jpg"), "");
  EXPECT_TRUE(logged("due missing file"));
  EXPECT_TRUE(logged("outside the table's folder"));
}

TEST_F(IPTCTableRuns, TablesWithoutAPathOrNumberColumnOrOfAnotherKindAreRefused) {
  // The .txt name passes the file kind check, so this table is turned away only at its header.
  const std::string headerless = makeFile("t/table.txt", "caption\tkeywords\nA\tb\n");
  const std::string picture = makeFile("t/picture.jpg", "x");
  for (const std::string& path : {headerless, picture}) {
    const FSRef ref = refOf(path);
    importIPTCFromTextFile(context.get(), &ref);
  }
  // One alert per table, in the order of the loop: the header alert first, then the one for the
  // picture.
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_NE(alerts[0].find("\"path\" or \"number\""), std::string::npos);
  EXPECT_NE(alerts[1].find("seems not to be a text file"), std::string::npos);
}

}  // namespace
}  // namespace od
