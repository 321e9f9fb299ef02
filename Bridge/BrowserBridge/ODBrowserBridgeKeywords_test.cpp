#include <gtest/gtest.h>

#include <string>

#include "Backend/BrowserCommands/IPTCKeywordChanges.h"
#include "Backend/Formats/Metadata/IPTCRecord.h"
#include "Bridge/BrowserBridge/ODBrowserBridge.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UndoTestSupport.h"

namespace od {
namespace {

using test::captureCommand;
using test::runCommand;

class KeywordCommands : public testsupport::CoreFixture {
 protected:
  test::ScratchFolder dir;

  // A JPEG with the keywords as IPTC (and as XMP subjects when asked), made by exiftool.
  std::string photo(const std::string& name, const std::vector<std::string>& keywords, bool withXMP = true) {
    const std::string path = dir.file(name);
    std::string tags;
    for (const std::string& k : keywords) {
      // Each keyword becomes an assignment of its own, which exiftool gathers into one list in the
      // order given. The text goes between single quotes for the shell, so a keyword must not
      // contain one.
      tags += " '-IPTC:Keywords=" + k + "'";
      if (withXMP) tags += " '-XMP:Subject=" + k + "'";
    }
    // With no keywords exiftool is not run at all, which leaves a JPEG without either record.
    EXPECT_TRUE(runCommand("convert -size 16x16 xc:teal '" + path + "'" +
                           (tags.empty() ? std::string() : " && exiftool -q -overwrite_original" + tags + " '" + path + "'")));
    return path;
  }
  /// The IPTC keywords and the XMP subjects as exiftool reads them, one per line.
  static std::string keywordsOf(const std::string& path) {
    // A tag that is absent prints no line, so a file with neither record gives an empty string.
    return captureCommand("exiftool -s3 -sep '|' -IPTC:Keywords -XMP:Subject '" + path + "'");
  }
  // Reading from standard input keeps the path out of the output, so the digest depends on the
  // bytes alone.
  static std::string digest(const std::string& path) { return captureCommand("sha256sum < '" + path + "'"); }
};

TEST_F(KeywordCommands, AddingAKeywordThatIsThereInOtherCaseWritesNothing) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "ExifTool");
  const std::string path = photo("a.jpg", {"beach", "sea"});
  const std::string before = digest(path);
  // A keyword already present counts as success, although nothing is written.
  EXPECT_TRUE(ODBrowserBridge::addRemoveIPTCKeywordsAtPath(path, "Beach", true));
  EXPECT_EQ(digest(path), before);
}

TEST_F(KeywordCommands, RemovingTakesEveryEntryEqualInAnyCase) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "ExifTool");
  const std::string path = photo("a.jpg", {"Sea", "sand", "SEA"});
  EXPECT_TRUE(ODBrowserBridge::addRemoveIPTCKeywordsAtPath(path, "sea", false));
  EXPECT_EQ(keywordsOf(path), "sand\nsand\n");
  // The bridge ends even a single keyword with a semicolon. The "-" makes a missing result fail
  // the comparison.
  EXPECT_EQ(ODBrowserBridge::iptcKeywordsAtPath(path).value_or("-"), "sand;");
}

TEST_F(KeywordCommands, AFileWithoutIPTCGetsItInBothRecords) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "ExifTool");
  const std::string path = photo("plain.jpg", {});
  ASSERT_EQ(keywordsOf(path), "");
  EXPECT_TRUE(ODBrowserBridge::addRemoveIPTCKeywordsAtPath(path, "harbour", true));
  EXPECT_EQ(keywordsOf(path), "harbour\nharbour\n");
}

TEST_F(KeywordCommands, ReplaceChangesEveryEqualEntryInPlace) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "ExifTool");
  const std::string path = photo("a.jpg", {"old", "x", "OLD"});
  EXPECT_TRUE(ODBrowserBridge::replaceIPTCKeywordsAtPath(path, "old", "new"));
  // Three entries stay three: the two replacements keep their positions and are not merged as
  // duplicates.
  EXPECT_EQ(keywordsOf(path), "new|x|new\nnew|x|new\n");
}

TEST_F(KeywordCommands, ChangeRemovesThenAddsAndCopyrightIsWritten) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "ExifTool");
  const std::string path = photo("a.jpg", {"one", "two"});
  // "ONE" takes out "one"; "Two" matches the remaining "two", which keeps its spelling, so only
  // "three" is added.
  EXPECT_TRUE(ODBrowserBridge::changeIPTCKeywordsAtPath(path, {"ONE"}, {"three", "Two"}));
  EXPECT_EQ(keywordsOf(path), "two|three\ntwo|three\n");
  EXPECT_TRUE(ODBrowserBridge::addIPTCCopyrightAtPath(path, "© 2026 Someone"));
  EXPECT_EQ(captureCommand("exiftool -s3 -IPTC:CopyrightNotice -XMP:Rights '" + path + "'"),
            "© 2026 Someone\n© 2026 Someone\n");
  EXPECT_FALSE(ODBrowserBridge::iptcCopyrightURLAtPath(path));
  ASSERT_TRUE(runCommand("exiftool -q -overwrite_original -XMP-xmpRights:WebStatement=https://example.org/rights '" +
                         path + "'"));
  EXPECT_EQ(ODBrowserBridge::iptcCopyrightURLAtPath(path).value_or("-"), "https://example.org/rights");
}

TEST_F(KeywordCommands, AFullListRefusesAnotherKeywordAndWritesNothing) {
  OD_REQUIRE_INSTALLED(test::haveTool("exiftool"), "ExifTool");
  std::vector<std::string> many;
  // The keywords are all different, so none is dropped as a duplicate and the list is exactly
  // full.
  for (int i = 0; i < kIPTCListCapacity; ++i) many.push_back("k" + std::to_string(i));
  const std::string path = dir.file("full.jpg");
  ASSERT_TRUE(runCommand("convert -size 16x16 xc:teal '" + path + "'"));
  ASSERT_TRUE(ODBrowserBridge::changeIPTCKeywordsAtPath(path, {}, many));
  const std::string before = digest(path);
  EXPECT_FALSE(ODBrowserBridge::addRemoveIPTCKeywordsAtPath(path, "one too many", true));
  EXPECT_FALSE(ODBrowserBridge::changeIPTCKeywordsAtPath(path, {}, {"one too many"}));
  EXPECT_EQ(digest(path), before);
}

TEST(KeywordComparison, WholeAndCaseInsensitive) {
  // These differ only at character 301, so a comparison that stopped at a shorter prefix would
  // wrongly call them equal.
  const std::string longA = std::string(300, 'a') + "x", longB = std::string(300, 'A') + "y";
  struct Case {
    std::string a, b;
    bool equal;
  } cases[] = {
      {"Beach", "beach", true}, {"STRASSE", "strasse", true}, {"Ölberg", "ölberg", true},
      {"sea", "seas", false},  {longA, longB, false},        {std::string(1100, 'q'), std::string(1100, 'Q'), true},
  };
  for (const Case& c : cases) EXPECT_EQ(iptcKeywordsEqual(c.a, c.b), c.equal) << c.a.substr(0, 12) << " " << c.b.substr(0, 12);
}

}  // namespace
}  // namespace od
