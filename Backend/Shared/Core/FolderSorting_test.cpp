/*
 * Runs the sorter on small dated files in a temporary folder and checks where each one ends up.
 * The files hold no image data, so their folders come from the modification date that writeDated
 * sets.
 */
#include "Backend/Shared/Core/FolderSorting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "Backend/Shared/Core/BridgeServices.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/TestFolder.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"

namespace od {
namespace {

// A file dated 1 June 2015 at noon, local time.
void writeDated(const test::TestFolder& folder, const std::string& name) {
  // Written before it is dated, since writing would set the modification time to now.
  folder.write(name, "x");
  std::tm t{};
  // Years count from 1900 and months from 0, so 115 and 5 mean June 2015.
  t.tm_year = 115;
  t.tm_mon = 5;
  t.tm_mday = 1;
  t.tm_hour = 12;
  // Lets mktime work out whether daylight saving applies on that day.
  t.tm_isdst = -1;
  const auto when = std::chrono::system_clock::from_time_t(std::mktime(&t));
  std::filesystem::last_write_time(folder.at(name), std::chrono::file_clock::from_sys(when));
}

TEST(FolderSorting, EachKindMakesItsFolders) {
  // Standard user defaults of the test's own, whatever ran before in this program.
  auto defaults = std::make_shared<ODDictionaryUserDefaults>();
  ODBContextManager::sharedInstance()->setStandardUserDefaults(defaults);
  struct Case {
    int kind;
    bool monthName;  // "ODImageCaptureAddMonthName"
    std::vector<std::string> names;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {0, false, {"trip01.jpg", "trip02.jpg", "x.png"}, {"trip/trip01.jpg", "trip/trip02.jpg", "x/x.png"}},
      {1, false, {"a.jpg"}, {"2015/6/1/a.jpg"}},
      {1, true, {"a.jpg"}, {"2015/6 June/1/a.jpg"}},
      {3, false, {"a.jpg", "b.Tif", "plain"}, {"JPG/a.jpg", "TIF/b.Tif", "plain"}},
      {4, false, {"a.jpg", "a.thm"}, {"20150601/a.jpg", "20150601/a.thm"}},
      {5, false, {"a.jpg"}, {"2015/6/a.jpg"}},
      {5, true, {"a.jpg"}, {"2015/6 June/a.jpg"}},
      {9, false, {"a.jpg"}, {"a.jpg"}},
  };
  for (const Case& c : cases) {
    // Set for every case, clear ones too, because the store is shared and would carry the flag
    // over from the case before.
    defaults->setBool(c.monthName, "ODImageCaptureAddMonthName");
    test::TestFolder folder;
    std::vector<std::string> paths;
    for (const std::string& n : c.names) {
      writeDated(folder, n);
      // The sidecar is created but not passed on, so finding it in "20150601" shows that it moved
      // along with a.jpg.
      if (n != "a.thm") paths.push_back(folder.at(n));
    }
    sortIntoSubfolder(paths, c.kind);
    for (const std::string& e : c.expected) EXPECT_TRUE(folder.exists(e)) << "kind " << c.kind << (c.monthName ? " with month names: " : ": ") << e;
  }
  // Takes the test's store out of the shared context again, so later tests don't read its flags.
  ODBContextManager::sharedInstance()->setStandardUserDefaults(nullptr);
}

}  // namespace
}  // namespace od
