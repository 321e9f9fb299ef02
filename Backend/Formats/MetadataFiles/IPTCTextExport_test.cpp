/*
 * Runs the exporter on real files in a scratch folder and compares the output byte for byte, so
 * column order, quoting and line ends are all fixed by the tests. The row writer is called twice
 * on one open fork, since whether the header appears depends on what the fork already holds. The
 * label names are checked separately, without files.
 */
#include "Backend/Formats/MetadataFiles/IPTCTextExport.h"

#include <gtest/gtest.h>

#include "Backend/Formats/Metadata/IPTCTestSupport.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using test::setText;

TEST(IPTCTextExport, TwoFilesGiveTheHeaderOnceThenTheirLines) {
  test::ScratchFolder folder;
  ASSERT_TRUE(test::writeFileBytes(folder.file("a.jpg"), {1}));
  ASSERT_TRUE(test::writeFileBytes(folder.file("b.jpg"), {1}));
  ASSERT_TRUE(test::writeFileBytes(folder.file("out.txt"), {}));
  FSRef a{}, b{}, out{};
  ASSERT_EQ(FSRefFromPOSIXPath(folder.file("a.jpg"), &a), noErr);
  ASSERT_EQ(FSRefFromPOSIXPath(folder.file("b.jpg"), &b), noErr);
  ASSERT_EQ(FSRefFromPOSIXPath(folder.file("out.txt"), &out), noErr);

  test::ScopedIPTCRecord rec;
  // The CR and the LF each become a "<br>", so this pair gives two; the quotes vanish and the tab
  // turns into a blank.
  setText(&rec->caption, "line one\r\nsaid \"hi\"\tthere");
  setText(&rec->headline, "H");
  // An entry's own comma must go because commas end entries: "b,c" comes out as "bc", and the list
  // as "a,bc,qz,".
  for (const char* k : {"a", "b,c", "\"q\"\nz"}) appendIPTCListEntry(&rec->keywords, &rec->keywordCount, k, std::strlen(k));
  rec->urgency = -1;
  rec->rating = 0;
  // The label is length-prefixed: the count in byte 0, then the characters without a terminator.
  rec->label[0] = 3;
  std::memcpy(rec->label + 1, "Red", 3);

  FSIORefNum fork = 0;
  ASSERT_EQ(openDataFork(&out, 3, &fork), noErr);
  EXPECT_EQ(writeIPTCTextExportRow(nullptr, rec.r, fork, &a), noErr);
  EXPECT_EQ(writeIPTCTextExportRow(nullptr, nullptr, fork, &b), noErr);
  closeFork(fork);

  const std::string header =
      "\"filename\"\t\"path\"\t\"caption\"\t\"caption writer\"\t\"headline\"\t\"special instructions\"\t\"by line\"\t"
      "\"by line title\"\t\"credit\"\t\"source\"\t\"object name\"\t\"creation date\"\t\"city\"\t\"state\"\t"
      "\"country\"\t\"reference\"\t\"category\"\t\"sub categories\"\t\"keywords\"\t\"copyright\"\t\"rating\"\t"
      "\"label\"\t\"urgency\"\t\"peoples\"\t\"event\"\t\"status\"\t\"location\"\t\n";
  std::string first = "\"a.jpg\"\t\"" + folder.file("a.jpg") + "\"\t\"line one<br><br>said hi there\"\t\"\"\t\"H\"\t";
  // The twelve empty columns from "special instructions" to "category".
  for (int i = 0; i < 12; ++i) first += "\"\"\t";
  first += "\"\"\t\"a,bc,qz,\"\t\"\"\t\"0\"\t\"Red\"\t\"-1\"\t\"\"\t\"\"\t\"\"\t\"\"\t\n";
  const std::string second = "\"b.jpg\"\t\"" + folder.file("b.jpg") + "\"\t\n";
  const std::vector<std::uint8_t> bytes = test::readFileBytes(folder.file("out.txt"));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), header + first + second);
}

TEST(IPTCTextExport, LabelNames) {
  // 0, 8 and -1 lie just outside the named range and must give empty text.
  const std::pair<SInt64, const char*> cases[] = {{0, ""}, {1, "Gray"}, {2, "Green"}, {3, "Purple"}, {4, "Blue"},
                                                  {5, "Yellow"}, {6, "Red"}, {7, "Orange"}, {8, ""}, {-1, ""}};
  for (const auto& [index, name] : cases) EXPECT_EQ(labelNameForIndex(index), name) << index;
}

}  // namespace
}  // namespace od
