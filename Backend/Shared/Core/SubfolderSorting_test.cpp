/*
 * Checks sortIntoSubfolder against real files: a table gives the sorting kind, three folder-name
 * settings, the files to create and the paths expected afterwards. All photos are copies of one
 * dated JPEG, so the date folders are predictable. The settings reach the sorter through a
 * defaults store installed in the shared context, which must be in place before the first sort and
 * is taken out at the end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Backend/Shared/Core/BridgeServices.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"

namespace od {
namespace {

// A JPEG taken on 1 June 2015 at noon (its EXIF original date), made once.
const std::string& datedPhoto() {
  static test::TestFolder folder;
  // The static initialiser runs the two tools on the first call only; the static folder keeps the
  // file in place for later copies.
  static const std::string path = [] {
    const std::string p = folder.at("dated.jpg");
    test::runCommand("convert -size 8x8 gradient: " + p);
    test::runCommand("exiftool -q -overwrite_original -EXIF:DateTimeOriginal='2015:06:01 12:00:00' " + p);
    return p;
  }();
  return path;
}

// Every name gets the same JPEG bytes, so "DSC1.NEF" or "plain" differs from the others in name
// only. The parent folder comes first because copy_file creates none.
void writeDated(const test::TestFolder& folder, const std::string& name) {
  std::filesystem::create_directories(std::filesystem::path(folder.at(name)).parent_path());
  std::filesystem::copy_file(datedPhoto(), folder.at(name));
}

TEST(FolderSorting, EachKindMakesItsFolders) {
  OD_REQUIRE_INSTALLED(test::haveTool("convert") && test::haveTool("exiftool"), "ImageMagick and exiftool");
  // Standard user defaults of the test's own, whatever ran before in this program.
  auto defaults = std::make_shared<ODDictionaryUserDefaults>();
  ODBContextManager::sharedInstance()->setStandardUserDefaults(defaults);
  struct Case {
    int kind;
    bool monthName, zeros, blanks;
    std::vector<std::string> names;
    std::vector<std::string> expected;
  };
  // In the first row IMG and x are each shared by two files and become folders, while DSC1.NEF and
  // holiday.jpg stand alone and stay put. Kind 9 is expected to move nothing.
  const Case cases[] = {
      {0, false, false, false, {"IMG_0001.JPG", "IMG_0002.JPG", "DSC1.NEF", "holiday.jpg", "x-1.png", "x-2.png"},
       {"IMG/IMG_0001.JPG", "IMG/IMG_0002.JPG", "DSC1.NEF", "holiday.jpg", "x/x-1.png", "x/x-2.png"}},
      {1, false, false, false, {"a.jpg"}, {"2015/6/1/a.jpg"}},
      {1, true, true, false, {"a.jpg"}, {"2015/06 June/01/a.jpg"}},
      {1, false, true, true, {"a.jpg"}, {"2015/06/01/a.jpg"}},  // a folder's name never begins with a blank
      {2, false, false, true, {"a.jpg"}, {"2015_06_01/a.jpg"}},
      {2, false, false, false, {"a.jpg"}, {"2015_6_1/a.jpg"}},
      {2, false, true, false, {"a.jpg"}, {"2015_06_01/a.jpg"}},
      {3, false, false, false, {"a.jpg", "b.Tif", "plain", "kept/x"}, {"JPG/a.jpg", "TIF/b.Tif", "plain"}},
      {4, false, false, false, {"a.jpg"}, {"20150601/a.jpg"}},
      {5, false, false, false, {"a.jpg"}, {"2015/6/a.jpg"}},
      {9, false, false, false, {"a.jpg"}, {"a.jpg"}},
  };
  for (const Case& c : cases) {
    defaults->setBool(c.monthName, "ODImageCaptureAddMonthName");
    defaults->setBool(c.zeros, "ODImageCaptureLeadingZeros");
    defaults->setBool(c.blanks, "ODImageCaptureLeadingSpaces");
    // A new folder for each row, so files sorted by an earlier row cannot satisfy a later one.
    test::TestFolder folder;
    std::vector<std::string> paths;
    // An extension folder already there is used as it is.
    std::filesystem::create_directories(folder.at("JPG"));
    folder.write("JPG/old.jpg", "x");
    for (const std::string& n : c.names) {
      if (n == "kept/x") continue;
      writeDated(folder, n);
      paths.push_back(folder.at(n));
    }
    sortIntoSubfolder(paths, c.kind);
    for (const std::string& e : c.expected)
      EXPECT_TRUE(folder.exists(e)) << "kind " << c.kind << (c.monthName ? " with month names: " : ": ") << e;
    EXPECT_TRUE(folder.exists("JPG/old.jpg"));
  }
  // Removes the test's store from the shared context, so later tests in this program do not read
  // its settings.
  ODBContextManager::sharedInstance()->setStandardUserDefaults(nullptr);
}

}  // namespace
}  // namespace od
