// Opening a folder in the icon view: the previews of the items on screen are asked for
// first, each once and in reading order, and they all arrive before any preview of an
// item off the screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Bridge/Runtime/MainQueueTestSupport.h"
#include "Browser/Caches/CachedKeysTestSupport.h"
#include "Browser/FileSystemModel/BaseModel/HeldItemTestSupport.h"
#include "Browser/Views/ODBrowserDisplayModeProvider.h"
#include "Browser/Views/ODIconView.h"
#include "Browser/Wrappers/ODPreviewImage.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/CoreContextSupport.h"
#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

UserDefaults& openingDefaults() { return UserDefaults::standardUserDefaults(); }

class IconViewOpening : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureTestApplication();
    test::startCoreAsInstalled();
    drainMainQueue();
    openingDefaults().setBool(false, "ODBrowserAutomaticVolumesDiscovery");
    openingDefaults().setBool(false, "ODBrowserCacheOnDisk");
    dir = users.home() + "/Opening";
    fs::create_directories(dir);
  }
  void TearDown() override {
    test::HeldItem::releaseAll();
    // The preview workers stop here, as the program stops them when it quits: a worker
    // still making a preview of the screen ahead at exit would use statics already gone.
    ODItem::stopThreads();
    view.reset();
    for (const char* key : {"ODBrowserAutomaticVolumesDiscovery", "ODBrowserCacheOnDisk"})
      openingDefaults().removeObjectForKey(key);
    drainMainQueue();
  }

  test::OwnUserFolders users;
  std::string dir;
  ODItemDataSource::Ptr source;
  std::unique_ptr<ODIconView> view;
};

TEST_F(IconViewOpening, ItemsOnScreenAreAskedOnceInReadingOrderAndArriveBeforeAnyOther) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "Debian's python3-pil");
  constexpr int kFiles = 48;
  const std::string script =
      "import sys\nfrom PIL import Image\n"
      "for i in range(int(sys.argv[2])):\n"
      "    Image.new('RGB', (640, 480), ((i * 37) % 256, (i * 91) % 256, 90)).save(sys.argv[1] + '/p%03d.jpg' % i)\n";
  ASSERT_TRUE(test::runPython(users.home(), script, "'" + dir + "' " + std::to_string(kFiles)));

  // The workers are held while the folder opens, so that the requests wait in the queue.
  const auto busy = test::HeldItem::holdEveryWorker(users.home());
  ASSERT_FALSE(busy.empty());
  source = ODItemDataSource::make();
  source->setCurrentPath(dir);
  view = std::make_unique<ODIconView>("ODIconView", &ODBrowserDisplayModeProvider::fileBrowserColor);
  view->setDataSource(source);
  view->resize(int(std::ceil(view->cellWidth() * 4.5)) + view->verticalScrollBar()->sizeHint().width(),
               int(std::floor(view->cellHeight() * 2.5)));
  view->show();
  QApplication::processEvents();
  view->setViewVisible(true);
  view->reloadData();
  ASSERT_EQ(view->numberOfItems(), kFiles);

  std::vector<std::string> shown, hidden;
  for (std::int64_t i = 0; i < kFiles; ++i)
    (view->rectForItemWithIndex(i).intersects(view->visibleRect()) ? shown : hidden).push_back(view->itemAtIndex(i)->path());
  ASSERT_EQ(shown.size(), 12u);  // three rows of four, the third one half shown

  // Requests: each item on screen once, in reading order; none for the others.
  {
    std::lock_guard held(ODItem::globalQueue());
    EXPECT_EQ(ODItem::queue(view->identifier()), shown);
    for (const std::string& key : hidden) EXPECT_FALSE(ODItem::globalQueue().taskForKey(key)) << key;
  }

  // Arrivals: every item on screen once, before any other item's.
  auto arrivals = std::make_shared<test::CachedKeys>();
  const auto group = view->itemAtIndex(0)->cacheGroup();
  group->addCacheListener(arrivals);
  test::HeldItem::releaseAll();
  auto hasPreview = [&](const std::string& key) {
    const auto record = std::dynamic_pointer_cast<ODPreviewImage>(group->objectForKey(key));
    return record && record->image();
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!std::all_of(shown.begin(), shown.end(), hasPreview) && std::chrono::steady_clock::now() < until) {
    QApplication::processEvents();
    drainMainQueue();
  }
  // A while longer, for any preview asked for later.
  for (int turn = 0; turn < 20; ++turn) {
    QApplication::processEvents();
    drainMainQueue();
    ODItem::sweepImageQueue(view->identifier());
  }
  group->removeCacheListener(arrivals);

  const std::vector<std::string> keys = arrivals->copy();
  std::map<std::string, int> count;
  std::size_t lastShown = 0, firstHidden = keys.size();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    ++count[keys[i]];
    if (std::find(shown.begin(), shown.end(), keys[i]) != shown.end()) lastShown = i;
    else firstHidden = std::min(firstHidden, i);
  }
  for (const std::string& key : shown) EXPECT_EQ(count[key], 1) << key;
  EXPECT_LT(lastShown, firstHidden);
}

}  // namespace
}  // namespace od
