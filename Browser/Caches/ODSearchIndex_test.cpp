/*
 * Tests the search index on a small tree of real files, with the texts of each file given by the
 * test and not read from photos. Each test starts from a fresh tree and an opened, still empty
 * index, so it has to crawl before it searches. The reader handed to the crawl counts its calls
 * for each path, which shows what a repeat crawl read again.
 */
#include "Browser/Caches/ODSearchIndex.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/ToolSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

struct Texts {
  std::string keywords, caption, title, place, camera, tags;
  // The values are passed by position, so their order has to stay that of the fields of
  // ODSearchAttributes.
  operator ODSearchAttributes() const { return {keywords, caption, title, place, camera, tags}; }
};
Texts keywords(std::string k) { return {std::move(k), "", "", "", "", ""}; }

// A tree of files whose texts a reader of the test gives (the program's readers are
// driven through real photos by the desktop search journey).
class SearchIndex : public ::testing::Test {
 protected:
  // Makes seven visible files, one hidden file and six folders: a, a/deep, a2, b, b/Lighthouse
  // Keeper and c. Several checks below rest on these numbers and names.
  void SetUp() override {
    put("a/IMG_0001.jpg", Texts{"Beach;Summer", "Sunset at the Lighthouse", "", "", "", ""});
    put("a/IMG_0002.jpg", Texts{"sea; sun", "", "", "Zürich Switzerland", "", ""});
    put("a/Café Bleu.jpg", Texts{});
    put("a/deep/IMG_0003.jpg", Texts{"", "", "Harbour", "", "Canon EOS 5D", ""});
    put("a2/beach towel.jpg", Texts{});
    put("b/notes.txt", Texts{"", "", "", "", "", "holiday"});
    put("b/.hidden beach.jpg", keywords("beach"));
    put("c/beachball.png", Texts{"", "toy", "", "", "", ""});
    fs::create_directories(dir.file("tree/b/Lighthouse Keeper"));
    index = ODSearchIndex::open(dir.file("Search.sqlite"));
    ASSERT_TRUE(index);
  }
  // Writes the file with its own name as content and notes the texts that the reader will return
  // for that path.
  void put(const std::string& name, const ODSearchAttributes& texts) {
    const std::string path = dir.file("tree/" + name);
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << name;
    attributes[path] = texts;
  }
  // Walks the whole tree; a file without noted texts is indexed by its name alone.
  ODSearchIndex::CrawlCounts crawl(std::stop_token stop = {}) {
    return index->crawl({dir.file("tree")}, [this](const std::string& path) {
      ++reads[path];
      auto it = attributes.find(path);
      return it == attributes.end() ? ODSearchAttributes{} : it->second;
    }, stop);
  }
  // Gives the hits as paths relative to the tree, with a slash at the end of folders. A scope such
  // as "/a" begins with its slash, as it is appended to the tree's path.
  std::vector<std::string> found(const std::vector<std::string>& terms, const std::string& below = "") {
    std::vector<std::string> names;
    for (const ODSearchHit& hit : index->find(terms, {dir.file("tree" + below)}))
      names.push_back(hit.path.substr(dir.file("tree/").size()) + (hit.folder ? "/" : ""));
    return names;
  }

  test::ScratchFolder dir;
  // Declared after dir and so destroyed before it: the database is closed while its folder object
  // still exists.
  std::unique_ptr<ODSearchIndex> index;
  std::map<std::string, ODSearchAttributes> attributes;
  std::map<std::string, int> reads;
};

TEST_F(SearchIndex, TermsMatchWordBeginningsInEveryTextWithoutRegardToCaseOrDiacritics) {
  const ODSearchIndex::CrawlCounts counts = crawl();
  EXPECT_TRUE(counts.complete);
  EXPECT_EQ(counts.read, 7u);  // the visible files
  // Seven files and six folders make 13; the root itself and the hidden file are not counted.
  EXPECT_EQ(counts.seen, 13u);  // and six folders
  struct Case {
    std::vector<std::string> terms;
    std::vector<std::string> expected;
  };
  // A match may come from any column: "sun" finds one file by its caption's Sunset and another by
  // its keyword. "img_0003" is split at the underscore and searched as the phrase img 0003. The
  // lone star holds no word, so it leaves no expression and lists everything in byte order,
  // capitals before small letters.
  const Case cases[] = {
      {{"beach"}, {"a/IMG_0001.jpg", "a2/beach towel.jpg", "c/beachball.png"}},  // keyword, name, name prefix
      {{"each"}, {}},                                                             // words, not any part of them
      {{"LIGHT"}, {"a/IMG_0001.jpg", "b/Lighthouse Keeper/"}},                    // caption, a folder's name
      {{"zurich"}, {"a/IMG_0002.jpg"}},
      {{"cafe", "bleu"}, {"a/Café Bleu.jpg"}},
      {{"sea", "sun"}, {"a/IMG_0002.jpg"}},  // every term must match
      {{"sun"}, {"a/IMG_0001.jpg", "a/IMG_0002.jpg"}},
      {{"at the lighthouse"}, {"a/IMG_0001.jpg"}},  // a quoted phrase
      {{"the sunset"}, {}},
      {{"img_0003"}, {"a/deep/IMG_0003.jpg"}},
      {{"canon"}, {"a/deep/IMG_0003.jpg"}},
      {{"harbour"}, {"a/deep/IMG_0003.jpg"}},
      {{"Holiday"}, {"b/notes.txt"}},
      // Query syntax in a term is text to look for.
      {{"beach\" OR \"notes"}, {}},
      {{"NEAR(beach notes)"}, {}},
      {{"*"}, {"a/", "a/Café Bleu.jpg", "a/IMG_0001.jpg", "a/IMG_0002.jpg", "a/deep/", "a/deep/IMG_0003.jpg", "a2/",
               "a2/beach towel.jpg", "b/", "b/Lighthouse Keeper/", "b/notes.txt", "c/", "c/beachball.png"}},
  };
  for (const Case& c : cases) EXPECT_EQ(found(c.terms), c.expected) << testing::PrintToString(c.terms);
  // The scope: below a folder only, not beside it ("a2" begins like "a").
  EXPECT_EQ(found({"beach"}, "/a"), std::vector<std::string>{"a/IMG_0001.jpg"});
  // One hit from each of the two roots: the keyword in a and the name in c.
  EXPECT_EQ(index->find({"beach"}, {dir.file("tree/a"), dir.file("tree/c")}).size(), 2u);
  // Three entries match, but the maximum is one.
  EXPECT_EQ(index->find({"beach"}, {dir.file("tree")}, 1).size(), 1u);
}

TEST_F(SearchIndex, TheExpressionQuotesEveryTermAndLeavesOutTermsWithoutWords) {
  struct Case {
    std::vector<std::string> terms;
    std::string expected;
  };
  // A term of nothing but quotes or punctuation is left out, while a quote beside letters is
  // doubled and kept. When no term remains the result is empty, which find takes as a wish for all
  // entries.
  const Case cases[] = {
      {{"sea", "sun"}, "\"sea\"* AND \"sun\"*"},
      {{"a\"b"}, "\"a\"\"b\"*"},
      {{"\"\"", "sea"}, "\"sea\"*"},
      {{"--", ")"}, ""},
      {{"Zürich"}, "\"Zürich\"*"},
  };
  for (const Case& c : cases) EXPECT_EQ(ODSearchIndex::matchExpression(c.terms), c.expected);
}

TEST_F(SearchIndex, ARepeatCrawlReadsOnlyChangedFilesAndDropsTheGoneOnes) {
  crawl();
  // Forgets the reads of the first crawl, so the map shows just those of the second.
  reads.clear();
  ODSearchIndex::CrawlCounts again = crawl();
  EXPECT_EQ(again.read, 0u);
  EXPECT_TRUE(reads.empty());

  const std::string changed = dir.file("tree/a/IMG_0002.jpg");
  // Appending changes the size, so the file counts as changed even if the clock gives it the same
  // time.
  std::ofstream(changed, std::ios::app) << "more";
  attributes[changed] = keywords("storm");
  fs::remove(dir.file("tree/c/beachball.png"));
  again = crawl();
  EXPECT_EQ(again.read, 1u);
  EXPECT_EQ(reads[changed], 1);
  // The deleted beachball.png; the changed file keeps its entry and is not counted.
  EXPECT_EQ(again.removed, 1u);
  EXPECT_EQ(found({"storm"}), std::vector<std::string>{"a/IMG_0002.jpg"});
  // The old texts were replaced, not added to.
  EXPECT_TRUE(found({"zurich"}).empty());
  EXPECT_EQ(found({"beach"}), (std::vector<std::string>{"a/IMG_0001.jpg", "a2/beach towel.jpg"}));

  // A stopped crawl drops nothing: what it did not meet may still be there.
  fs::remove(dir.file("tree/a2/beach towel.jpg"));
  std::stop_source stopped;
  // The stop is requested before the walk begins, so it ends at its first check and the root
  // counts as incomplete.
  stopped.request_stop();
  again = crawl(stopped.get_token());
  EXPECT_FALSE(again.complete);
  EXPECT_EQ(again.removed, 0u);
  // The file is gone from the disk, yet its entry stays until a complete crawl.
  EXPECT_EQ(found({"towel"}).size(), 1u);

  // Another index object over the same file sees the same entries.
  const auto second = ODSearchIndex::open(dir.file("Search.sqlite"));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->find({"storm"}, {dir.file("tree")}).size(), 1u);
}

TEST_F(SearchIndex, HostileTreesAndTextsAndADamagedIndex) {
  // A link loop, a link to a folder outside (listed, not entered), an unreadable folder
  // and 64 KB of keywords.
  fs::create_directory_symlink(dir.file("tree"), dir.file("tree/a/loop"));
  fs::create_directories(dir.file("outside"));
  std::ofstream(dir.file("outside/beach outside.jpg")) << "x";
  fs::create_directory_symlink(dir.file("outside"), dir.file("tree/b/elsewhere"));
  fs::create_directories(dir.file("tree/locked"));
  put("locked/beach locked.jpg", Texts{});
  ::chmod(dir.file("tree/locked").c_str(), 0);
  // One round is 22 bytes, so 2979 rounds make 65538 bytes, about twice what the index keeps of
  // one field.
  std::string many;
  while (many.size() < 64 * 1024) many += "Beachcomber;Ünïcode;";
  put("a/many.jpg", keywords(many));
  const ODSearchIndex::CrawlCounts counts = crawl();
  ::chmod(dir.file("tree/locked").c_str(), 0700);
  // An unreadable folder or a link that is not entered does not make the walk incomplete.
  EXPECT_TRUE(counts.complete);
  EXPECT_EQ(found({"loop"}), std::vector<std::string>{"a/loop/"});
  // The link is listed by its own name and, since its target is a folder, as a folder.
  EXPECT_EQ(found({"elsewhere"}), std::vector<std::string>{"b/elsewhere/"});
  EXPECT_TRUE(found({"outside"}).empty());
  // The kept first part of the long text holds the word many times, and it is found without its
  // diacritics.
  EXPECT_EQ(found({"unicode"}), std::vector<std::string>{"a/many.jpg"});

  // Bytes that are no database: the index is made anew.
  index.reset();
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(dir.file(std::string("Search.sqlite") + suffix));
  std::ofstream(dir.file("Search.sqlite")) << std::string(8192, 'x');
  index = ODSearchIndex::open(dir.file("Search.sqlite"));
  ASSERT_TRUE(index);
  // The new index is usable but empty until the next crawl.
  EXPECT_TRUE(found({"beach"}).empty());
  crawl();
  // With no entries left to compare with, the files are read again.
  EXPECT_EQ(found({"sunset"}), std::vector<std::string>{"a/IMG_0001.jpg"});
}

}  // namespace
}  // namespace od
