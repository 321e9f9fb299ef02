/*
 * Feeds small files as byte strings through the import, compares most trees by the short text that
 * shape makes, and sends one sample tree through export and save and back. The sample is one level
 * deeper than the text import keeps, so export flattens it where save does not. Further cases
 * cover very large input and replacing a file on disk.
 */
#include "Browser/Metadata/Keywords/ODKeywordLists.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "Backend/Utils/Files/TestFolder.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/PropertyList.h"

namespace od {
namespace {

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// A compact picture of a tree: "a(b,c(d)),e" with groups as name(children).
std::string shape(const ODKeywordTree& tree) {
  std::string out;
  for (const ODKeywordNode& node : tree) {
    if (!out.empty()) out += ',';
    if (node.kind == ODKeywordNode::Kind::other) {
      out += '?';
      continue;
    }
    out += node.name;
    // Parentheses are written for a childless group too, so "Empty()" and "Empty" tell a group
    // from a plain keyword.
    if (node.isGroup()) out += "(" + shape(node.subkeys) + ")";
  }
  return out;
}

// In "\t\tB\nC\n" no entry stands before B, so it rises from level 2 to the top and C follows as
// its sibling.
TEST(KeywordListFiles, ImportReadsEachFormat) {
  const struct {
    const char* text;
    const char* shape;  // "" for a file the import refuses
  } cases[] = {
      {"Keywords\n\tA\n\t\tB\n\t\tC\n\tD\n", "A(B,C),D"},
      {"Keywords\r\n\tA\r\n\t\tB\r\n", "A(B)"},
      {"Keywords\n\tA\n\n\tB\n", "A"},                 // an empty line ends the list
      {"Keywords\n\n\tA\n", ""},                       // nothing before it
      {"Keywords\n", ""},
      {"Keywords", ""},
      {"Keywords\nplain\n\tA\n", ""},                  // a line without a tab ends it
      {"Keywords\n\t  sp ace \t\n", "  sp ace "},      // only tabs are trimmed
      {"one\ntwo\nthree\n", "one,two,three"},
      {"A\n\tB\n\n\t\t\n\tC\nD\n", "A(B,C),D"},        // the plain list skips empty lines
      {"", ""},
      {"\n\n\t\n", ""},
      // Irregular indentation is repaired rather than refused.
      {"Keywords\n\t\t\tdeep\n\tA\n", "deep,A"},
      {"A\n\t\t\tB\n\tC\n", "A(B,C)"},
      {"\t\tB\nC\n", "B,C"},
      {"Keywords\n\tA\n\t\t\tB\n\t\tC\n", "A(B,C)"},
      // Six tabs and more count as five.
      {"Keywords\n\tL0\n\t\tL1\n\t\t\tL2\n\t\t\t\tL3\n\t\t\t\t\tL4\n\t\t\t\t\t\tL5\n\t\t\t\t\t\t\t\t\tL6\n",
       "L0(L1(L2(L3(L4,L5,L6))))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto tree = keywordsFromListFile(bytesOf(c.text));
    if (*c.shape == '\0') {
      EXPECT_FALSE(tree);
    } else {
      ASSERT_TRUE(tree);
      EXPECT_EQ(shape(*tree), c.shape);
    }
  }
}

// 0xFF never occurs in UTF-8, so the whole file is read as Mac OS Roman, where 0x8E is é, 0xFF the
// caron and 0xFE the ogonek.
TEST(KeywordListFiles, TextFallsBackToMacRoman) {
  const auto tree = keywordsFromListFile({'C', 'a', 'f', 0x8E, '\n', 0xFF, 0xFE});
  ASSERT_TRUE(tree);
  EXPECT_EQ(shape(*tree), "Caf\u00E9,\u02C7\u02DB");
}

// Six levels, Top to L5. Export gives L5 six tabs, which count as five like those of L4, so the
// two become siblings on import.
ODKeywordTree sampleTree() {
  ODKeywordNode top = ODKeywordNode::group(
      "Top", {ODKeywordNode::group("Empty"),
              ODKeywordNode::group("L1", {ODKeywordNode::group(
                                              "L2", {ODKeywordNode::group(
                                                        "L3", {ODKeywordNode::group("L4", {ODKeywordNode::plain("L5")})})})})});
  top.expanded = false;
  return {top, ODKeywordNode::plain("Loose")};
}

TEST(KeywordListFiles, ExportAndImportAgain) {
  const std::string text = keywordsTextList(sampleTree());
  EXPECT_EQ(text, "Keywords\n\tTop\n\t\tEmpty\n\t\tL1\n\t\t\tL2\n\t\t\t\tL3\n\t\t\t\t\tL4\n\t\t\t\t\t\tL5\n\tLoose\n");
  const auto back = keywordsFromListFile(bytesOf(text));
  ASSERT_TRUE(back);
  // Childless groups come back plain, level 5 lands on level 4, no expansion flags.
  EXPECT_EQ(shape(*back), "Top(Empty,L1(L2(L3(L4,L5)))),Loose");
  EXPECT_FALSE((*back)[0].expanded);
}

TEST(KeywordListFiles, SaveAndImportAgainIsExact) {
  const std::vector<std::uint8_t> saved = keywordsPropertyList(sampleTree());
  const auto back = keywordsFromListFile(saved);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, sampleTree());

  // The marker may stand anywhere; numbers are kept but count as no keyword.
  PropertyValue::Array array = {PropertyValue(kODKeywordListMarker), PropertyValue("A"), PropertyValue(7)};
  auto moved = keywordsFromListFile(dataFromPropertyList(PropertyValue(array), PropertyListFormat::xml));
  ASSERT_TRUE(moved);
  EXPECT_EQ(shape(*moved), "A,?");

  auto dict = ODOrderedDictionary::dictionary();
  dict->setObject(PropertyValue(kODKeywordListMarker), "marker");
  // The array is refused for lacking the marker, the dictionary although it holds it, since the
  // root must be an array.
  const PropertyValue refused[] = {PropertyValue(PropertyValue::Array{PropertyValue("A")}), PropertyValue(dict)};
  for (const PropertyValue& value : refused)
    EXPECT_FALSE(keywordsFromListFile(dataFromPropertyList(value, PropertyListFormat::xml)));
  // The first line selects the property list reader, and its failure ends the import; the text is
  // not tried as a tabbed list.
  EXPECT_FALSE(keywordsFromListFile(bytesOf("<?xml version=\"1.0\"?>\n<plist><array><string>broken")));
}

TEST(KeywordListFiles, HostileListsEndQuickly) {
  std::string many = "Keywords\n";
  many.reserve(8'000'000);
  // Every third line is a top entry; the two after it, at eight tabs, count as level five and hang
  // below it. i runs from 0 to 999,999, which gives 333,334 multiples of three.
  for (int i = 0; i < 1'000'000; ++i) many += (i % 3 == 0) ? "\tk\n" : "\t\t\t\t\t\t\t\tk\n";
  const auto tree = keywordsFromListFile(bytesOf(many));
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->size(), 333'334u);

  // The 1000 tabs count as five; deep then rises through the levels without entries to hang below
  // x, and the line of tabs alone is skipped.
  const std::string tabs = std::string(1000, '\t') + "deep\n" + std::string(1000, '\t') + "\n";
  const auto flat = keywordsFromListFile(bytesOf("x\n" + tabs));
  ASSERT_TRUE(flat);
  EXPECT_EQ(shape(*flat), "x(deep)");
}

TEST(KeywordListFiles, WritingReplacesTheFileWholeOrReportsIt) {
  test::TestFolder folder;
  const std::string path = folder.at("Keywords.xml");
  folder.write("Keywords.xml", "old content");
  std::string error;
  ASSERT_TRUE(writeKeywordListFile(path, bytesOf("new"), &error));
  EXPECT_EQ(folder.read("Keywords.xml"), "new");
  // One entry is left in the folder: the temporary became the target.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path), {}), 1);

  // The folder none does not exist, so creating the temporary fails; the message carries the file
  // name without its folder.
  const std::string missing = folder.at("none/Keywords.txt");
  EXPECT_FALSE(writeKeywordListFile(missing, bytesOf("x"), &error));
  EXPECT_NE(error.find("\"Keywords.txt\""), std::string::npos);
  EXPECT_EQ(invalidKeywordListMessage("a.txt"), "Sorry, the file \"a.txt\" doesn't contain a valid keywords list.");
}

}  // namespace
}  // namespace od
