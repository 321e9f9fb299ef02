#include "Browser/Duplicates/ODFindDuplicateResults.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Platform/CarbonCore/MacErrors.h"
#include "tests/CoreContextSupport.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

ODFileCompareWrapper::Ptr wrapper(const std::string& path, std::uint64_t size = 1,
                                  std::optional<double> created = std::nullopt) {
  return std::make_shared<ODFileCompareWrapper>(path, size, created, std::nullopt);
}

/// Services that record what the dialog asks instead of touching files.
struct FakeServices {
  std::vector<std::string> removed, aliased, removedInOperation;
  std::vector<int> errors;
  int failWith = 0;
  std::string desktop;
  ODDuplicateResultsServices make() {
    ODDuplicateResultsServices s;
    s.removeFile = [this](const std::string& path, bool) {
      if (failWith) return failWith;
      removed.push_back(path);
      return 0;
    };
    s.showError = [this](int code) { errors.push_back(code); };
    s.makeAliases = [this](const std::vector<std::string>& files, const std::string&) { aliased = files; };
    s.removeFiles = [this](const std::vector<std::string>& files, bool) { removedInOperation = files; };
    s.desktopFolder = [this] { return desktop; };
    s.moveToTrash = [] { return true; };
    return s;
  }
};

class FindDuplicateResults : public ::testing::Test {
 protected:
  void SetUp() override { test::startCoreAsInstalled(); }
  FakeServices fake;
};

// No groups: an empty table, no pair, every action unavailable.
TEST_F(FindDuplicateResults, WithoutGroupsNothingIsAvailable) {
  ODFindDuplicateResults results({}, fake.make());
  EXPECT_EQ(results.numberOfRows(), 0u);
  EXPECT_EQ(results.groupIndex(), -1);
  EXPECT_EQ(results.pairIndex(), -1);
  EXPECT_EQ(results.pairIndexString(), "");
  EXPECT_FALSE(results.forwardActionAvailable() || results.backwardActionAvailable() ||
               results.deleteLeftActionAvailable() || results.automaticModeActionAvailable() ||
               results.isSelectedGroupAliased());
  EXPECT_FALSE(results.deleteRight());
  EXPECT_FALSE(results.createAliasesOnDesktop());
}

// Pairs of a group of two and of four, the table's columns, and deleting: the right file
// of the second pair leaves three files and the first pair; the last but one file of a
// group takes the group away.
TEST_F(FindDuplicateResults, PairsAndDeletions) {
  ODFindDuplicateResults results({{wrapper("/p/a.jpg"), wrapper("/p/b.jpg")},
                                  {wrapper("/q/1.jpg"), wrapper("/q/2.jpg"), wrapper("/q/3.jpg"), wrapper("/q/4.jpg")}},
                                 fake.make());
  EXPECT_EQ(results.objectValue("name", 1), "1.jpg");
  EXPECT_EQ(results.objectValue("count", 1), "3");
  EXPECT_EQ(results.objectValue("other", 1), std::nullopt);
  EXPECT_EQ(results.pairIndexString(), "1 of 1");
  EXPECT_FALSE(results.forwardActionAvailable() || results.backwardActionAvailable());
  results.setGroupIndexPairIndex(1, 0);
  struct Step {
    std::string text;
    bool forward, backward;
  } steps[] = {{"1 of 3", true, false}, {"2 of 3", true, true}, {"3 of 3", false, true}};
  for (const Step& step : steps) {
    EXPECT_EQ(results.pairIndexString(), step.text);
    EXPECT_EQ(results.forwardActionAvailable(), step.forward) << step.text;
    EXPECT_EQ(results.backwardActionAvailable(), step.backward) << step.text;
    results.forward();
  }
  EXPECT_EQ(results.pairIndex(), 2);  // clamped at the last pair
  results.setGroupIndexPairIndex(1, 1);
  ASSERT_TRUE(results.deleteRight());
  EXPECT_EQ(fake.removed, std::vector<std::string>{"/q/3.jpg"});
  EXPECT_EQ(results.pairIndexString(), "1 of 2");
  // A failure (here the trash's) is shown and changes nothing.
  fake.failWith = -5000;
  EXPECT_FALSE(results.deleteLeft());
  EXPECT_EQ(fake.errors, std::vector<int>{-5000});
  EXPECT_EQ(results.groupAtIndex(1)->size(), 3u);
  fake.failWith = 0;
  results.setGroupIndexPairIndex(0, 0);
  ASSERT_TRUE(results.deleteLeft());
  EXPECT_EQ(results.numberOfRows(), 1u);
  EXPECT_EQ(results.groupIndex(), 0);
  EXPECT_EQ(results.objectValue("name", 0), "1.jpg");
  const ODDuplicateSideTexts left = ODFindDuplicateResults::sideTexts(results.leftWrapper().get());
  EXPECT_EQ(left.fileName, "1.jpg");
  EXPECT_EQ(left.directory, "/q");
  EXPECT_EQ(left.creationDate, "");
}

// The automatic modes keep the largest, smallest, latest or earliest created file, the
// first of equals, and delete the others as one operation.
TEST_F(FindDuplicateResults, AutomaticModesKeepOneFilePerGroup) {
  ODFindDuplicateResults results(
      {{wrapper("/s/5", 5), wrapper("/s/9a", 9), wrapper("/s/9b", 9)},
       {wrapper("/d/mid", 1, 200.0), wrapper("/d/new", 1, 300.0), wrapper("/d/old", 1, 100.0), wrapper("/d/new2", 1, 300.0)}},
      fake.make());
  const auto doomed = [&](std::int32_t mode) {
    std::vector<std::string> paths;
    for (const auto& f : results.filesToDeleteInMode(mode)) paths.push_back(f->path());
    return paths;
  };
  using P = std::vector<std::string>;
  EXPECT_EQ(doomed(0), (P{"/s/5", "/s/9b", "/d/new", "/d/old", "/d/new2"}));
  EXPECT_EQ(doomed(1), (P{"/s/9a", "/s/9b", "/d/new", "/d/old", "/d/new2"}));
  EXPECT_EQ(doomed(2), (P{"/s/9a", "/s/9b", "/d/mid", "/d/old", "/d/new2"}));
  EXPECT_EQ(doomed(3), (P{"/s/9a", "/s/9b", "/d/mid", "/d/new", "/d/new2"}));
  EXPECT_TRUE(doomed(4).empty());
  EXPECT_TRUE(results.deleteFilesInMode(1));
  EXPECT_EQ(fake.removedInOperation, doomed(1));
}

// The aliases' folder: "Duplicate files 2" when the plain name and " 1" are taken, the
// same folder for the dialog's life; a folder that cannot be made marks nothing.
TEST_F(FindDuplicateResults, AliasFolderOnTheDesktop) {
  test::ScratchFolder desktop;
  fake.desktop = desktop.path();
  fs::create_directory(desktop.file("Duplicate files"));
  std::ofstream(desktop.file("Duplicate files 1")) << "a file";
  ODFindDuplicateResults results({{wrapper("/p/a.jpg"), wrapper("/p/b.jpg")}, {wrapper("/p/c"), wrapper("/p/d")}},
                                 fake.make());
  ASSERT_TRUE(results.createAliasesOnDesktop());
  EXPECT_TRUE(fs::is_directory(desktop.file("Duplicate files 2")));
  EXPECT_EQ(fake.aliased, (std::vector<std::string>{"/p/a.jpg", "/p/b.jpg"}));
  EXPECT_TRUE(results.isSelectedGroupAliased());
  results.setGroupIndexPairIndex(1, 0);
  EXPECT_FALSE(results.isSelectedGroupAliased());
  ASSERT_TRUE(results.createAliasesOnDesktop());
  EXPECT_EQ(results.duplicatesPath(), desktop.file("Duplicate files 2"));

  FakeServices blocked;
  blocked.desktop = desktop.file("Duplicate files 1");  // a file: nothing can be made below it
  ODFindDuplicateResults refused({{wrapper("/p/a.jpg"), wrapper("/p/b.jpg")}}, blocked.make());
  EXPECT_FALSE(refused.createAliasesOnDesktop());
  EXPECT_FALSE(refused.isSelectedGroupAliased());
  EXPECT_EQ(blocked.errors.size(), 1u);
  EXPECT_TRUE(blocked.aliased.empty());
}

// The progress dialogs' rules: the tolerance by compare data, the step marks, the
// histogram outline and grid.
TEST_F(FindDuplicateResults, ProgressRules) {
  ODFindDuplicateSettings s;
  s.duplicateTolerance = 3;
  EXPECT_EQ(similarSearchTolerance(s), 3.0);
  s.compareGrayscale = 1;
  EXPECT_EQ(similarSearchTolerance(s), 0.75);
  s.duplicateUseMoreMemory = 1;
  EXPECT_EQ(similarSearchTolerance(s), 72.0);
  ODDuplicateStepMarks marks;
  applyDuplicateStep(marks, 0);
  applyDuplicateStep(marks, 1);
  EXPECT_TRUE(marks.done[0] && !marks.spinning[0] && marks.spinning[1] && !marks.done[1]);
  applyDuplicateStep(marks, 5);
  EXPECT_TRUE(marks.spinning[1]);
  std::vector<std::uint8_t> h(512, 0);
  h[3] = 100;
  h[7] = 50;
  const auto outline = histogramOutline(h);
  ASSERT_EQ(outline.size(), 1026u);
  EXPECT_EQ(outline[2 + 2 * 3], (std::pair<double, double>(3, 512)));
  EXPECT_EQ(outline[2 + 2 * 7], (std::pair<double, double>(7, 256)));
  EXPECT_TRUE(histogramOutline(std::nullopt).empty());
  const ODCompareHistogramGrid grid = compareHistogramGrid(200, 100);  // rows 6, columns 12
  EXPECT_EQ(grid.ys.size(), 5u);
  EXPECT_EQ(grid.xs.size(), 11u);
}

}  // namespace
}  // namespace od
