#include "Browser/FileSystemModel/BaseModel/ODDropFolderItem.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Backend/Utils/Files/TestFolder.h"
#include "Bridge/Runtime/MainQueueTestSupport.h"
#include "Browser/FileSystemModel/BaseModel/ItemTestSupport.h"

namespace od {
namespace {

using namespace std::chrono_literals;
using test::PostCounter;

class ODDropFolderItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    drainMainQueue();
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) write(name);
  }
  void write(const std::string& name) { std::ofstream(dir.at(name), std::ios::binary) << name; }
  std::string order() const {
    std::string out;
    for (const ODItem::Ptr& item : drop->allItems()) out += item->fileName().substr(0, 1);
    return out;
  }
  test::TestFolder dir;
  std::shared_ptr<ODDropFolderItem> drop = ODDropFolderItem::make(nullptr);
};

TEST_F(ODDropFolderItemTest, InsertionsKeepTheGivenOrderAndNeverListAPathTwice) {
  PostCounter changed(kODFolderDidChangeNotification, drop.get());
  ASSERT_TRUE(drop->insertItemsWithPathes({dir.at("a.jpg"), dir.at("b.jpg"), dir.at("c.jpg")}, 0));
  EXPECT_EQ(order(), "abc");
  const ODItem::Ptr c = drop->itemAtIndex(2);
  struct Case {
    const char* name;
    std::vector<std::string> paths;
    std::size_t index;
    bool changed;
    const char* order;
  } cases[] = {
      {"two present paths move between them, in the order given", {"c.jpg", "a.jpg"}, 1, true, "cab"},
      {"an entry already at the index stays; a new path lands in front of it", {"a.jpg", "d.jpg"}, 1, true, "cdab"},
      {"an unreachable path changes nothing", {"missing.jpg"}, 0, false, "cdab"},
      {"a present path moves to the front", {"b.jpg"}, 0, true, "bcda"},
  };
  for (const Case& k : cases) {
    std::vector<std::string> paths;
    for (const std::string& p : k.paths) paths.push_back(dir.at(p));
    EXPECT_EQ(drop->insertItemsWithPathes(paths, k.index), k.changed) << k.name;
    EXPECT_EQ(order(), k.order) << k.name;
  }
  EXPECT_FALSE(drop->insertItemsWithPathes({dir.at("c.jpg")}, 1));  // already there
  EXPECT_EQ(drop->itemAtIndex(1), c);  // moved entries keep their identity
  const int before = changed.count;
  EXPECT_FALSE(drop->insertItemsNewOnlyWithPathes({dir.at("a.jpg"), dir.at("b.jpg")}, 0));
  EXPECT_EQ(order(), "bcda");
  EXPECT_EQ(changed.count, before);  // nothing changed, nothing told
  EXPECT_FALSE(drop->removeItems({}));
  EXPECT_EQ(drop->childrenOnlyVisible(false).size(), 4u);  // the views list the entries
}

TEST_F(ODDropFolderItemTest, ABurstOfEventsRefreshesOnceAndRepairsTheEntries) {
  test::SteppedMainQueueClock clock;
  drop->insertItemsWithPathes({dir.at("a.jpg"), dir.at("b.jpg"), dir.at("c.jpg")}, 0);
  const ODItem::Ptr b = drop->itemAtIndex(1);
  // The events are the test's own: the shared listener's (inotify's) would come at times
  // of their own.
  ODFileSystemListener::sharedListener().removeObserver(
      std::static_pointer_cast<ODFileSystemObserver>(std::static_pointer_cast<ODFolderItem>(drop)));
  drainMainQueue();
  PostCounter refreshed(kODFolderDidChangeNotification, drop.get());
  std::filesystem::remove(dir.at("a.jpg"));
  // The old b.jpg lives on outside the folder, so that the new one cannot take its freed
  // file number (file systems hand a freed number out again at once) and is a new file.
  test::TestFolder elsewhere;
  std::filesystem::create_hard_link(dir.at("b.jpg"), elsewhere.at("old-b.jpg"));
  std::filesystem::remove(dir.at("b.jpg"));
  write("b.jpg");  // replaced in place by a new file
  const ODNotificationCenter::Notification event{kODFileSystemListenerDidChangeAtPathNotification, nullptr, {}};
  for (int i = 0; i < 3; ++i) {
    drop->folderDidChange(event);
    clock.step(100ms);
    drainMainQueue();
  }
  EXPECT_EQ(refreshed.count, 0);  // not before half a second after the last event
  clock.step(500ms);
  drainMainQueue();
  EXPECT_EQ(refreshed.count, 1);
  EXPECT_EQ(order(), "bc");
  EXPECT_NE(drop->itemAtIndex(0), b);  // the replaced file's entry is made again, in place
}

}  // namespace
}  // namespace od
