#include "Backend/Shared/Batch/SortIntoFolders.h"
#include "Backend/Formats/Open/SelectionPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "Backend/Shared/Batch/BatchTestSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

class SortIntoFolders : public test::BatchTest {
 protected:
  /// JPEGs written by Pillow whose EXIF DateTimeOriginal exiftool sets to the date given
  /// for each name (one exiftool run for all).
  void writeDatedJPEGs(const std::string& folder, const std::map<std::string, std::string>& dates) {
    std::string names, arguments;
    for (const auto& [name, date] : dates) {
      names += "'" + name + "',";
      arguments += "-overwrite_original\n-DateTimeOriginal=" + date + "\n" + folder + "/" + name + "\n-execute\n";
    }
    const std::string script = "import sys, os\nfrom PIL import Image\nfor name in [" + names + "]:\n"
                               "    Image.new('RGB', (16, 12), (10, 200, 30)).save(os.path.join(sys.argv[1], name))\n";
    ASSERT_TRUE(test::runCommand("/usr/bin/python3 -c " + test::shellQuoted(script) + " " + test::shellQuoted(folder)));
    const std::string argfile = scratch.file("exiftool-arguments.txt");
    std::ofstream(argfile) << arguments;
    ASSERT_TRUE(test::runCommand("exiftool -q -@ " + test::shellQuoted(argfile)));
    std::filesystem::remove(argfile);
  }
  std::vector<FSRef> refsOfFolder(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().string());
    std::sort(names.begin(), names.end());
    std::vector<FSRef> refs;
    for (const std::string& n : names) refs.push_back(refOf(n));
    return refs;
  }
  /// Every file below the folder as its path relative to it.
  static std::vector<std::string> tree(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
      if (e.is_regular_file()) files.push_back(fs::relative(e.path(), folder).string());
    std::sort(files.begin(), files.end());
    return files;
  }
};

// The nested date tree of 300 photos over two years is the one exiftool names from the
// same dates.
TEST_F(SortIntoFolders, DateTreeMatchesExiftool) {
  OD_REQUIRE_INSTALLED(test::havePillow() && test::haveTool("exiftool"), "python3-pil and exiftool");
  const std::string folder = makeFolder("photos");
  std::map<std::string, std::string> dates;
  for (int i = 0; i < 300; ++i) {
    char name[32], date[32];
    std::snprintf(name, sizeof name, "p%03d.jpg", i);
    std::snprintf(date, sizeof date, "%04d:%02d:%02d 12:%02d:00", 2019 + i % 2, 1 + (i * 7) % 12, 1 + (i * 13) % 28,
                  i % 60);
    dates[name] = date;
  }
  writeDatedJPEGs(folder, dates);
  bool ok = false;
  const std::string listed = test::captureCommand(
      "exiftool -q -d %Y/%-m/%-d -p '$DateTimeOriginal/$FileName' " + test::shellQuoted(folder), &ok);
  ASSERT_TRUE(ok);
  std::vector<std::string> expected;
  std::istringstream lines(listed);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) expected.push_back(line);
  std::sort(expected.begin(), expected.end());
  ASSERT_EQ(expected.size(), 300u);
  const std::vector<FSRef> refs = refsOfFolder(folder);
  sortFilesIntoFolders(context.get(), refs.data(), int(refs.size()), 1);
  EXPECT_EQ(tree(folder), expected);
}

TEST_F(SortIntoFolders, DateKindsAndLeadingCharacters) {
  OD_REQUIRE_INSTALLED(test::havePillow() && test::haveTool("exiftool"), "python3-pil and exiftool");
  struct Case {
    int kind;
    bool zeros;
    const char* where;
  };
  const Case cases[] = {
      {1, false, "2014/3/7/a.jpg"},  {5, false, "2014/3/a.jpg"},       {2, false, "2014_3_7/a.jpg"},
      {4, false, "20140307/a.jpg"},  {1, true, "2014/03/07/a.jpg"},    {2, true, "2014_03_07/a.jpg"},
      {3, false, "JPG/a.jpg"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    const std::string folder = makeFolder("kind" + std::to_string(n++));
    writeDatedJPEGs(folder, {{"a.jpg", "2014:03:07 10:00:00"}});
    context->stdUserDefaults()->setBool(c.zeros, "ODImageCaptureLeadingZeros");
    const std::vector<FSRef> refs = refsOfFolder(folder);
    sortFilesIntoFolders(context.get(), refs.data(), int(refs.size()), c.kind);
    EXPECT_EQ(tree(folder), std::vector<std::string>{c.where});
  }
  context->stdUserDefaults()->setBool(false, "ODImageCaptureLeadingZeros");
}

// Names whose stems, less their trailing digits, are shared go into the stem's folder;
// a stem of one file, a name without digits and a file without extension stay.
TEST_F(SortIntoFolders, ByNameAndByExtension) {
  const std::string folder = makeFolder("names");
  for (const char* name : {"IMG_0001.jpg", "IMG_0002.jpg", "DSC1.jpg", "plain.jpg", "noext"}) makeFile("names/" + std::string(name));
  std::vector<FSRef> refs = refsOfFolder(folder);
  sortFilesIntoFolders(context.get(), refs.data(), int(refs.size()), 0);
  EXPECT_EQ(tree(folder), (std::vector<std::string>{"DSC1.jpg", "IMG/IMG_0001.jpg", "IMG/IMG_0002.jpg", "noext",
                                                    "plain.jpg"}));
  const std::string other = makeFolder("ext");
  for (const char* name : {"a.jpg", "b.Png", "noext"}) makeFile("ext/" + std::string(name));
  refs = refsOfFolder(other);
  sortFilesIntoFolders(context.get(), refs.data(), int(refs.size()), 3);
  EXPECT_EQ(tree(other), (std::vector<std::string>{"JPG/a.jpg", "PNG/b.Png", "noext"}));
}

// A file whose name the target folder already holds stays where it was, the other item
// as it was, and the run names the file with its reason.
TEST_F(SortIntoFolders, AClashingNameIsNamedAndNothingIsReplaced) {
  const std::string folder = makeFolder("clash");
  makeFolder("clash/JPG");
  for (const char* name : {"a.jpg", "b.jpg", "JPG/b.jpg"}) makeFile("clash/" + std::string(name));
  const std::vector<FSRef> refs = refsOfFolder(folder);
  LeftOutFiles leftOut;
  sortFilesIntoFolders(context.get(), refs.data(), int(refs.size()), 3, &leftOut);
  EXPECT_EQ(tree(folder), (std::vector<std::string>{"JPG/a.jpg", "JPG/b.jpg", "b.jpg"}));
  EXPECT_NE(leftOut.notice().find("b.jpg was not moved: an item of its name is already in \u201CJPG\u201D"),
            std::string::npos)
      << leftOut.notice();
  EXPECT_EQ(leftOut.notice().find("a.jpg"), std::string::npos) << leftOut.notice();
}

// Over entries of every kind, each file moves once and every entry left where it was is
// named with its reason; nothing is read of what is no file.
TEST_F(SortIntoFolders, EveryEntryLeftWhereItWasIsNamed) {
  const std::string folder = makeFolder("kinds");
  for (const char* name : {"a.jpg", "noext"}) makeFile("kinds/" + std::string(name));
  fs::create_symlink(folder + "/a.jpg", folder + "/link.jpg");
  fs::create_symlink(folder + "/gone.jpg", folder + "/dangling.jpg");
  ASSERT_TRUE(test::runCommand("mkfifo " + test::shellQuoted(folder + "/pipe.jpg")));
  std::vector<std::string> paths;
  for (const char* name : {"a.jpg", "link.jpg", "dangling.jpg", "pipe.jpg", "noext"})
    paths.push_back(folder + "/" + name);
  LeftOutFiles leftOut;
  sortPathsIntoFolders(context.get(), paths, 3, &leftOut);
  EXPECT_TRUE(fs::exists(folder + "/JPG/a.jpg"));
  for (const char* stays : {"link.jpg", "dangling.jpg", "pipe.jpg", "noext"})
    EXPECT_TRUE(fs::exists(fs::symlink_status(folder + "/" + stays))) << stays;
  EXPECT_TRUE(fs::exists(folder + "/link.jpg") && fs::equivalent(folder + "/link.jpg", folder + "/JPG/a.jpg"));
  const std::string notice = leftOut.notice();
  for (const char* sentence :
       {"link.jpg is the same file as a.jpg", "dangling.jpg was not moved: it is a dangling link",
        "pipe.jpg was not moved: it is a named pipe", "noext was not moved: its name has no extension"})
    EXPECT_NE(notice.find(sentence), std::string::npos) << sentence << " in: " << notice;
  EXPECT_EQ(notice.find("a.jpg was not"), std::string::npos) << notice;
}

// A link is moved as a link, and every selected link still reaches its file after the
// sort: a link whose file moves too stays (named as the same file) and follows it, a link
// moved alone keeps reaching the file that stayed, relative or absolute as it was.
TEST_F(SortIntoFolders, SelectedLinksStillReachTheirFiles) {
  struct Case {
    const char* name;
    bool relative;
    std::vector<std::string> selected;  // in the order selected
    std::string linkAfter, fileAfter;   // where the link and the file are after the sort
  };
  const Case cases[] = {
      {"relboth", true, {"link.jpg", "a.jpg"}, "link.jpg", "JPG/a.jpg"},
      {"absboth", false, {"a.jpg", "link.jpg"}, "link.jpg", "JPG/a.jpg"},
      {"relalone", true, {"link.jpg"}, "JPG/link.jpg", "a.jpg"},
      {"absalone", false, {"link.jpg"}, "JPG/link.jpg", "a.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = makeFolder(c.name);
    makeFile(std::string(c.name) + "/a.jpg");
    fs::create_symlink(c.relative ? fs::path("a.jpg") : fs::path(folder + "/a.jpg"), folder + "/link.jpg");
    std::vector<std::string> paths;
    for (const std::string& name : c.selected) paths.push_back(folder + "/" + name);
    LeftOutFiles leftOut;
    sortPathsIntoFolders(context.get(), paths, 3, &leftOut);
    const std::string link = folder + "/" + c.linkAfter, file = folder + "/" + c.fileAfter;
    ASSERT_TRUE(fs::is_symlink(fs::symlink_status(link))) << leftOut.notice();
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file))) << leftOut.notice();
    EXPECT_TRUE(fs::exists(link) && fs::equivalent(link, file)) << leftOut.notice();
    EXPECT_EQ(fs::read_symlink(link).is_relative(), c.relative);
    if (c.selected.size() == 2)
      EXPECT_NE(leftOut.notice().find("link.jpg is the same file as a.jpg"), std::string::npos) << leftOut.notice();
    else
      EXPECT_TRUE(leftOut.empty()) << leftOut.notice();
  }
}

}  // namespace
}  // namespace od
