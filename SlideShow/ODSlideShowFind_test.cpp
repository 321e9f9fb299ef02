/*
 * These tests check the search criteria both as query text and as a test on real files, then the
 * regular expression filter, the background search and the settings files. The search reports its
 * end through the main queue, so its test has to drain that queue before it looks at the delegate.
 * The settings test works on the standard user defaults: it writes them to a file, changes them
 * and reads them back.
 */
#include "SlideShow/ODSlideShowFind.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Bridge/BrowserBridge/ODBrowserBridge.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Platform/Foundation/UserDefaults.h"
#include "SlideShow/SlideShowTestSupport.h"
#include "tests/ToolSupport.h"
#include "tests/UndoTestSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

// The name term stays even for an empty text, where it becomes "**", while an empty format list
// and one holding "*" both drop the format term. Labels 255 has bits 0 to 7 set and so gives eight
// ORed terms. A quotation mark in the text must come out with a backslash, or it would end the
// quoted pattern early.
TEST(SlideShowFindPredicate, TermsForTheDialogsChoices) {
  struct Case {
    ODSlideShowFindCriteria criteria;
    const char* text;
  };
  const Case cases[] = {
      {{"", {"*"}, 0, 0}, "(kMDItemContentTypeTree = 'public.data') AND kMDItemDisplayName LIKE[cd] \"**\""},
      {{"beach", {"jpg", "jpeg"}, 0, 0},
       "(kMDItemContentTypeTree = 'public.data') AND kMDItemDisplayName LIKE[cd] \"*beach*\" AND "
       "((kMDItemFSName LIKE[cd] \"*.jpg\") OR (kMDItemFSName LIKE[cd] \"*.jpeg\"))"},
      {{"", {}, 3, 0},
       "(kMDItemContentTypeTree = 'public.data') AND kMDItemDisplayName LIKE[cd] \"**\" AND (kMDItemStarRating >= 3)"},
      {{"a\"b", {}, 0, 255},
       "(kMDItemContentTypeTree = 'public.data') AND kMDItemDisplayName LIKE[cd] \"*a\\\"b*\" AND ((kMDItemFSLabel = 0) "
       "OR (kMDItemFSLabel = 1) OR (kMDItemFSLabel = 2) OR (kMDItemFSLabel = 3) OR (kMDItemFSLabel = 4) OR "
       "(kMDItemFSLabel = 5) OR (kMDItemFSLabel = 6) OR (kMDItemFSLabel = 7))"},
  };
  for (const Case& c : cases) EXPECT_EQ(slideShowFindPredicate(c.criteria), c.text);
}

class SlideShowFind : public testsupport::CoreFixture {
 protected:
  test::OwnUserFolders folders;
  test::ScratchFolder dir;
};

TEST_F(SlideShowFind, FilesPassByNameFormatRatingAndLabel) {
  // All four files get JPEG content, beach.txt too, so only its extension can keep it out of the
  // first case.
  for (const char* name : {"Beach_1.JPG", "beach_2.jpeg", "city.jpg", "beach.txt"})
    test::writeSlideJPEG(dir.file(name), 8, 8);
  ODBrowserBridge::setRatingForPath(4, dir.file("beach_2.jpeg"));
  setLabelForPath(2, dir.file("Beach_1.JPG"));
  struct Case {
    ODSlideShowFindCriteria criteria;
    std::vector<std::string> found;
  };
  // A label mask of 1 << 0 is 1 and asks for files without a label, whereas 0 asks for nothing.
  // The last case therefore leaves out Beach_1.JPG, which has label 2, and the third case, with
  // mask 4, finds only that file.
  const Case cases[] = {
      {{"BEACH", {"jpg", "jpeg"}, 0, 0}, {"Beach_1.JPG", "beach_2.jpeg"}},
      {{"", {"*"}, 3, 0}, {"beach_2.jpeg"}},
      {{"", {}, 0, 1 << 2}, {"Beach_1.JPG"}},
      {{"", {}, 0, 1 << 0}, {"beach.txt", "beach_2.jpeg", "city.jpg"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> found;
    for (const char* name : {"Beach_1.JPG", "beach.txt", "beach_2.jpeg", "city.jpg"})
      if (slideShowFindMatches(c.criteria, dir.file(name))) found.push_back(name);
    EXPECT_EQ(found, c.found) << slideShowFindPredicate(c.criteria);
  }
  bool valid = true;
  EXPECT_EQ(filterPathsByRegex({"/a/IMG_1.jpg", "/a/x.png"}, "IMG_[0-9]", &valid),
            std::vector<std::string>{"/a/IMG_1.jpg"});
  EXPECT_TRUE(valid);
  EXPECT_TRUE(filterPathsByRegex({"/a/IMG_1.jpg"}, "([", &valid).empty());
  EXPECT_FALSE(valid);
}

// The optional tells a search that has not finished from one that finished without finds. The
// paths are copied because the argument is only a reference.
class RecordingSearch final : public ODMetadataQueryControllerDelegate {
 public:
  int started = 0;
  std::optional<std::vector<std::string>> finished;
  void searchControllerDidStartGathering(ODMetadataQueryController&) override { ++started; }
  void searchControllerDidFinish(ODMetadataQueryController&, const std::vector<std::string>& paths) override {
    finished = paths;
  }
};

TEST_F(SlideShowFind, OneSearchAtATimeAndAStoppedSearchReportsNothing) {
  fs::create_directories(dir.file("sub/.hidden"));
  for (const char* name : {"a.jpg", "sub/b.jpg", "sub/.hidden/c.jpg", "sub/d.png"}) std::ofstream(dir.file(name)) << "x";
  RecordingSearch delegate;
  const auto search = ODMetadataQueryController::create();
  search->searchPath = dir.path();
  search->setDelegate(&delegate);
  search->startSearchWithCriteria({"", {"jpg"}, 0, 0});
  // Had this call replaced the first search, sub/d.png would be among the finds below, as it sets
  // no format.
  search->startSearchWithCriteria({"", {}, 0, 0});  // ignored while the first runs
  // Nothing has drained the main queue yet, so the start must be reported from within the call
  // itself.
  EXPECT_EQ(delegate.started, 1);
  ASSERT_TRUE(test::drainSlidesUntil([&] { return delegate.finished.has_value(); }, std::chrono::seconds(20)));
  // The vectors are compared in order, and c.jpg must be missing because its folder's name begins
  // with a dot.
  EXPECT_EQ(*delegate.finished, (std::vector<std::string>{dir.file("a.jpg"), dir.file("sub/b.jpg")}));
  EXPECT_FALSE(search->isActive());

  delegate.finished.reset();
  search->startSearchWithCriteria({"", {}, 0, 0});
  search->stopSearch();
  for (int i = 0; i < 20; ++i) drainMainQueue();
  EXPECT_FALSE(delegate.finished.has_value());
}

TEST_F(SlideShowFind, SettingsFilesKeepWhatIsSetAndApplyMissingKeysAsEmpty) {
  UserDefaults& d = UserDefaults::standardUserDefaults();
  d.setObject(PropertyValue(std::string(dir.path())), "ODSlideShowFindFilesSearchPath");
  d.setInteger(5, "ODSlideShowFindFilesLabels");
  d.setInteger(1, "ODSlideShowFileSortDirection");
  // The sort direction is stored without a sort mode, to show that one is written without the
  // other.
  d.removeObjectForKey("ODSlideShowFileSortMode");
  d.setBool(true, "ODSlideshowMatchByRegex");
  const std::string file = dir.file("mine.slidefind");
  ASSERT_FALSE(writeSlideFindSettings(file, "beach").has_value());
  // The stored values are removed or changed, so the checks after reading can pass only with what
  // the file holds.
  d.removeObjectForKey("ODSlideShowFindFilesSearchPath");
  d.setInteger(0, "ODSlideShowFindFilesLabels");
  d.setInteger(0, "ODSlideShowFileSortDirection");
  std::string text;
  ASSERT_FALSE(readSlideFindSettings(file, &text).has_value());
  EXPECT_EQ(text, "beach");
  EXPECT_EQ(d.stringForKey("ODSlideShowFindFilesSearchPath"), dir.path());
  EXPECT_EQ(d.integerForKey("ODSlideShowFindFilesLabels"), 5);
  EXPECT_EQ(d.integerForKey("ODSlideShowFileSortDirection"), 1);  // written with no sort mode stored
  EXPECT_TRUE(d.objectForKey("ODSlideShowFileSortMode").isNull());

  // A file of the wrong root type changes nothing; an empty dictionary empties the keys.
  std::ofstream(dir.file("array.slidefind")) << "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>";
  // The failed read must leave both the text from the earlier read and the label mask of 5 as they
  // were.
  EXPECT_TRUE(readSlideFindSettings(dir.file("array.slidefind"), &text).has_value());
  EXPECT_EQ(text, "beach");
  EXPECT_EQ(d.integerForKey("ODSlideShowFindFilesLabels"), 5);
  std::ofstream(dir.file("empty.slidefind")) << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>";
  ASSERT_FALSE(readSlideFindSettings(dir.file("empty.slidefind"), &text).has_value());
  EXPECT_EQ(text, "");
  EXPECT_EQ(d.integerForKey("ODSlideShowFindFilesLabels"), 0);
  EXPECT_FALSE(d.boolForKey("ODSlideshowMatchByRegex"));
  EXPECT_TRUE(d.objectForKey("ODSlideShowFindFilesSearchPath").isNull());
  // The last three keys are removed as well, although this test never sets them itself.
  for (const char* key : {"ODSlideShowFindFilesLabels", "ODSlideShowFileSortDirection", "ODSlideshowMatchByRegex",
                          "lastOpenFileTypeIndex", "ODUseRandomOrderForSlideShow", "ODOrderForSlideShowIndex"})
    d.removeObjectForKey(key);
}

}  // namespace
}  // namespace od
