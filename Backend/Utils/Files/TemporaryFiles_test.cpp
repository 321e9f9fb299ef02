#include "Backend/Utils/Files/TemporaryFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "Backend/Utils/Files/SaveFiles.h"

namespace od {
namespace {

namespace fs = std::filesystem;

TEST(TemporaryFiles, FolderIsPrivate) {
  const std::string folder = getAppTempFolderURL();
  ASSERT_FALSE(folder.empty());
  struct stat st;
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  FSRef ref;
  ASSERT_EQ(getTempFolderRef(&ref), noErr);
  EXPECT_EQ(POSIXPathOfFSRef(&ref), folder);
}

TEST(TemporaryFiles, NumberedNamesSkipTakenOnesAndClaimTheirName) {
  const std::string folder = getAppTempFolderURL();
  std::ofstream(folder + "/photo 1.tif") << "taken";
  FSRef ref;
  std::optional<std::string> name = makeUniqueTempName("photo", "tif", &ref);
  ASSERT_TRUE(name);
  EXPECT_EQ(*name, "photo 2.tif");
  EXPECT_EQ(POSIXPathOfFSRef(&ref), folder);
  EXPECT_TRUE(fs::exists(folder + "/photo 2.tif"));
  EXPECT_EQ(makeUniqueTempName("photo", "tif", nullptr), "photo 3.tif");
  EXPECT_FALSE(makeUniqueTempName("a/b", "tif", nullptr));
  for (const char* n : {"photo 1.tif", "photo 2.tif", "photo 3.tif"}) fs::remove(folder + "/" + n);
}

TEST(TemporaryFiles, ParallelNamesAreUniqueAndCreatedExclusively) {
  std::mutex lock;
  std::set<std::string> names, paths, numbered;
  std::vector<std::thread> jobs;
  for (int t = 0; t < 8; ++t)
    jobs.emplace_back([&] {
      for (int i = 0; i < 25; ++i) {
        std::optional<std::string> url = makeUniqueAppTempURL(i % 5 == 0, "od-", ".tmp");
        std::optional<std::string> n = makeUniqueTempName("step", "undo", nullptr);
        FSRef folder;
        std::string tempName;
        OSErr e = prepareTempFile("raw", &folder, &tempName);
        std::lock_guard g(lock);
        ASSERT_TRUE(url && n);
        ASSERT_EQ(e, noErr);
        paths.insert(*url);
        numbered.insert(*n);
        names.insert(tempName);
      }
    });
  for (std::thread& j : jobs) j.join();
  EXPECT_EQ(paths.size(), 200u);
  EXPECT_EQ(numbered.size(), 200u);
  EXPECT_EQ(names.size(), 200u);
  const std::string folder = getAppTempFolderURL();
  for (const std::string& p : paths) {
    EXPECT_EQ(p.rfind(folder + "/od-", 0), 0u) << p;
    EXPECT_EQ(p.size(), folder.size() + 1 + 3 + 13 + 4) << p;
    EXPECT_TRUE(fs::exists(p)) << "the name is claimed by an item made for it";
    fs::remove(p);
  }
  for (const std::string& n : numbered) fs::remove(folder + "/" + n);
}

TEST(TemporaryFiles, UniqueURLRefusesPathsThatDoNotFit) {
  struct Case {
    std::string prefix;
    bool fits;
  };
  const std::string folder = getAppTempFolderURL();
  const Case cases[] = {
      {"", true},
      {std::string(200, 'p'), true},
      {std::string(1024 - folder.size() - 1 - 13, 'p'), false},  // a path of 1024 bytes
      {"a/b", false},
  };
  for (const Case& c : cases) {
    std::optional<std::string> p = makeUniqueTempURL(false, folder, c.prefix, "");
    EXPECT_EQ(p.has_value(), c.fits) << c.prefix.size();
    if (p) fs::remove(*p);
  }
}

TEST(TemporaryFiles, CopyIntoFolderReplacesTheOldItem) {
  const std::string root = *makeUniqueAppTempURL(true, "copy-", "");
  fs::create_directories(root + "/src");
  fs::create_directories(root + "/dst");
  std::ofstream(root + "/src/a.txt") << "new";
  std::ofstream(root + "/dst/a.txt") << "old";
  FSRef source, folder, missing;
  ASSERT_EQ(FSRefFromPOSIXPath(root + "/src/a.txt", &source), noErr);
  ASSERT_EQ(FSRefFromPOSIXPath(root + "/dst", &folder), noErr);
  EXPECT_TRUE(copyFileIntoFolderReplacing(&source, &folder));
  std::ifstream in(root + "/dst/a.txt");
  std::string text;
  in >> text;
  EXPECT_EQ(text, "new");
  EXPECT_FALSE(fs::exists(root + "/dst/a.txt.DeleteMe"));
  ASSERT_EQ(FSRefFromPOSIXPathUnchecked(root + "/src/none.txt", &missing), noErr);
  EXPECT_FALSE(copyFileIntoFolderReplacing(&missing, &folder));
  fs::remove_all(root);
}

}  // namespace
}  // namespace od

namespace od {
namespace {

// Run in a child process: afterwards the folder is gone for the rest of the process.
TEST(TemporaryFilesDeathTest, TerminationDeletesTheFolderWithItsItems) {
  EXPECT_EXIT(
      {
        const std::string folder = getAppTempFolderURL();
        std::filesystem::create_directory(folder + "/sub");
        std::ofstream(folder + "/0G;Temp;") << "step";
        std::ofstream(folder + "/sub/item") << "x";
        const bool ok = deleteAppTempFolder() == noErr && !std::filesystem::exists(folder);
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace od
