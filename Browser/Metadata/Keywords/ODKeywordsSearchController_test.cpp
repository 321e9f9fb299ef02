/*
 * Checks the keyword search on real files whose keyword texts come from a map instead of their
 * contents. Fixture creates the files and supplies a reader over that map, while Reports records
 * the progress calls and gives the Stop answer. The tests cover the matching rule alone, then a
 * walk past links, a hidden folder and a missing path, and last a search stopped while it is still
 * listing.
 */
#include "Browser/Metadata/Keywords/ODKeywordsSearchController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "tests/ToolSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

// The keyword texts of the fixture's files, by path; files not listed have none.
struct Fixture {
  test::ScratchFolder work;
  std::map<std::string, std::string> texts;
  // The map key is the path spelled exactly as built here, so the search must hand the reader that
  // same spelling or the file counts as having no keywords.
  std::string file(const std::string& relative, const std::optional<std::string>& keywords) {
    const fs::path path = fs::path(work.path()) / relative;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
    if (keywords) texts[path.string()] = *keywords;
    return path.string();
  }
  // The lambda holds this, so the fixture must outlive the reader.
  ODKeywordsSearchController::KeywordReader reader() {
    return [this](const std::string& path) -> std::optional<std::string> {
      const auto it = texts.find(path);
      if (it == texts.end()) return std::nullopt;
      return it->second;
    };
  }
};

struct Reports {
  std::vector<int> values;
  std::vector<std::string> titles;
  std::function<bool()> stopWhen = [] { return false; };
  // Each call is recorded before stopWhen is asked, so a condition on the number of titles already
  // counts the current one.
  ODKeywordsSearchController::Reporter reporter() {
    return {[this](const std::string& t) { titles.push_back(t); return stopWhen(); },
            [this](int v) { values.push_back(v); return stopWhen(); }};
  }
};

// "sea; sun" splits into "SEA" and " SUN", and the leading blank keeps the second from equalling
// "SUN"; "Sunset" fails because a whole part must equal a keyword.
TEST(KeywordsSearch, MatchesUpperCasedPartsWithoutTrimming) {
  struct Case {
    std::string text;
    bool matches;
  } cases[] = {{"BEACH;Sea", true}, {"sun,holiday", true}, {"sea; sun", false}, {"", false}, {"Sunset", false},
               {"café,Éclair", false}};
  ODKeywordsSearchController c;
  c.setKeywords({"sun", "Beach"});
  EXPECT_EQ(c.keywords(), (std::vector<std::string>{"SUN", "BEACH"}));
  for (const Case& k : cases) EXPECT_EQ(keywordTextMatches(k.text, c.keywords()), k.matches) << k.text;
  c.setKeywords({"Café"});
  EXPECT_TRUE(keywordTextMatches("CAFÉ", c.keywords()));
  EXPECT_EQ(flattenedKeywords(ODKeywordNode::group("Holidays", {ODKeywordNode::plain("Summer"),
                                                                ODKeywordNode::group("Winter", {ODKeywordNode::plain("Ski")})})),
            (std::vector<std::string>{"Holidays", "Summer", "Winter", "Ski"}));
}

TEST(KeywordsSearch, WalksEachFolderOnceAndReportsProgress) {
  Fixture f;
  const std::string a = f.file("a.jpg", "Beach;Sea");
  // This file may be met as deep/b.jpg or as again/b.jpg, and only the first is in the map; as
  // Forest is not searched for, the result is the same either way.
  f.file("deep/b.jpg", "Forest");
  const std::string c = f.file(".hidden/c.jpg", "sea,BEACH");
  // A link back to the top folder and one to a sibling: each folder is walked once.
  fs::create_directory_symlink(f.work.path(), fs::path(f.work.path()) / "deep" / "up");
  fs::create_directory_symlink(fs::path(f.work.path()) / "deep", fs::path(f.work.path()) / "again");
  ODKeywordsSearchController search;
  search.setKeywords({"beach"});
  search.setSearchPathes({f.work.path(), (fs::path(f.work.path()) / "missing").string()});
  Reports r;
  ASSERT_TRUE(search.searchKeywords(r.reporter(), f.reader()));
  ASSERT_TRUE(search.results());
  std::vector<std::string> found = *search.results();
  // Directory order is not fixed, so the paths are sorted; '.' comes before 'a', which puts the
  // hidden folder's file first.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{c, a}));
  // The two paths report 0 then 1; three files give 1, 34 and 67; then 100.
  EXPECT_EQ(r.values, (std::vector<int>{0, 1, 1, 34, 67, 100}));
  EXPECT_EQ(r.titles.back(), "Total files: 3 / Found files: 2");
  EXPECT_NE(std::find(r.titles.begin(), r.titles.end(), "Reading File List. Total Files: 3"), r.titles.end());

  // A single file as the search path is checked and counted; an empty folder gives an
  // empty result after 100.
  ODKeywordsSearchController one;
  one.setKeywords({"sea"});
  one.setSearchPathes({a});
  Reports r1;
  ASSERT_TRUE(one.searchKeywords(r1.reporter(), f.reader()));
  EXPECT_EQ(*one.results(), std::vector<std::string>{a});
  EXPECT_EQ(r1.titles.back(), "Total files: 1 / Found files: 1");
  test::ScratchFolder empty;
  ODKeywordsSearchController none;
  none.setSearchPathes({empty.path()});
  Reports r2;
  ASSERT_TRUE(none.searchKeywords(r2.reporter(), f.reader()));
  // A finished search without matches gives a present but empty list, unlike the nullopt of a
  // stopped one.
  EXPECT_TRUE(none.results() && none.results()->empty());
  EXPECT_EQ(r2.values.back(), 100);
}

TEST(KeywordsSearch, StopDuringTheListingKeepsNoResults) {
  Fixture f;
  for (int i = 0; i < 20; ++i) f.file("many/f" + std::to_string(i) + ".jpg", "Beach");
  ODKeywordsSearchController search;
  search.setKeywords({"beach"});
  search.setSearchPathes({f.work.path()});
  Reports r;
  r.stopWhen = [&r] { return r.titles.size() >= 5; };
  EXPECT_FALSE(search.searchKeywords(r.reporter(), f.reader()));
  EXPECT_FALSE(search.results());
  // The listing wound down at once: no matching was reported.
  for (const std::string& t : r.titles) EXPECT_EQ(t.rfind("Reading File List", 0), 0u) << t;
  // The fifth title is the first answered with Stop, so a sixth would mean the search went on
  // reporting after it.
  EXPECT_LE(r.titles.size(), 5u);
}

}  // namespace
}  // namespace od
