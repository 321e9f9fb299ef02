// Opening a folder of 10,000 JPEGs (hard links to 50 Pillow pictures) in the icon view of
// a 1,920 x 1,080 viewport: from setCurrentPath to the first painted screen and to every
// visible thumbnail in the preview cache, with the thumbnail database empty (cold) and
// holding the visible thumbnails (warm). Cold, the order in which previews arrive is
// checked: the visible ones in reading order, no hidden item's before them. Beside it,
// QFileSystemModel with a QListView in icon mode to its first painted screen with items.
#include <QApplication>
#include <QFileSystemModel>
#include <QListView>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Browser/Caches/ODDatabaseManager.h"
#include "Browser/Caches/ODSharedCache.h"
#include "Browser/FileSystemModel/BaseModel/ODItem.h"
#include "Browser/Views/ODBrowserDisplayModeProvider.h"
#include "Browser/Views/ODIconView.h"
#include "Browser/Wrappers/ODPreviewImage.h"
#include "Platform/Foundation/UserDefaults.h"
#include "bench/BrowserFolder.h"

namespace {

using od::bench::fit;
using od::bench::kHeight;
using od::bench::kItems;
using od::bench::kWidth;
using od::bench::msSince;
using Clock = std::chrono::steady_clock;

// The keys in the order the cache announced them.
struct Arrivals : od::ODSharedCacheListener {
  std::vector<std::string> keys;
  void imagesWithKeysDidCache(const std::vector<std::string>& k) override { keys.insert(keys.end(), k.begin(), k.end()); }
};

struct OpenFigures {
  double listed = 0, reloaded = 0, firstScreen = 0, visible = -1;
  int visibleCount = 0, inversions = 0, hiddenBefore = 0;
};

bool hasPreview(const od::ODItem::Ptr& item) {
  const auto group = item->cacheGroup();
  const auto record = std::dynamic_pointer_cast<od::ODPreviewImage>(group->objectForKey(item->path()));
  return record && record->image();
}

OpenFigures openFolder(const std::string& folder, const std::shared_ptr<Arrivals>& arrivals) {
  auto group = od::ODSharedCache::cacheGroup("ODImagePreviewCacheGroup");
  group->removeAllObjects();
  od::bench::pumpEvents();
  arrivals->keys.clear();
  od::ODIconView view("ODIconView", &od::ODBrowserDisplayModeProvider::fileBrowserColor);
  fit(view);
  view.setViewVisible(true);
  OpenFigures f;
  const auto t0 = Clock::now();
  auto source = od::ODItemDataSource::make();
  view.setDataSource(source);
  source->setCurrentPath(folder);
  f.listed = msSince(t0);
  view.reloadData();
  f.reloaded = msSince(t0);
  view.viewport()->repaint();
  f.firstScreen = msSince(t0);
  if (view.numberOfItems() != kItems) {
    std::fprintf(stderr, "the view shows %lld items, not %d\n", (long long)view.numberOfItems(), kItems);
    std::exit(1);
  }
  // The visible items in reading order.
  std::vector<od::ODItem::Ptr> visible;
  for (std::int64_t i = 0; i < kItems; ++i) {
    if (!view.rectForItemWithIndex(i).intersects(view.visibleRect())) {
      if (!visible.empty()) break;
      continue;
    }
    visible.push_back(view.itemAtIndex(i));
  }
  f.visibleCount = int(visible.size());
  while (msSince(t0) < 60000) {
    if (std::all_of(visible.begin(), visible.end(), hasPreview)) {
      view.viewport()->repaint();
      f.visible = msSince(t0);
      break;
    }
    od::bench::pumpEvents();
  }
  // Order of arrival: the visible positions of the announced keys.
  std::map<std::string, int> position;
  for (std::size_t i = 0; i < visible.size(); ++i) position[visible[i]->path()] = int(i);
  int last = -1, seenVisible = 0;
  for (const auto& key : arrivals->keys) {
    const auto it = position.find(key);
    if (it == position.end()) {
      if (seenVisible < f.visibleCount) ++f.hiddenBefore;
      continue;
    }
    ++seenVisible;
    if (it->second < last) ++f.inversions;
    last = std::max(last, it->second);
  }
  return f;
}

double peerFirstScreen(const std::string& folder) {
  QFileSystemModel model;
  QListView view;
  view.setViewMode(QListView::IconMode);
  view.setIconSize(QSize(128, 128));
  view.setGridSize(QSize(136, 160));
  view.setUniformItemSizes(true);
  view.setModel(&model);
  fit(view);
  const auto t0 = Clock::now();
  const QModelIndex root = model.setRootPath(QString::fromStdString(folder));
  view.setRootIndex(root);
  while (model.rowCount(root) == 0 && msSince(t0) < 60000) QApplication::processEvents(QEventLoop::AllEvents, 1);
  view.viewport()->repaint();
  return msSince(t0);
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  od::bench::startBrowserBenchCore();
  od::UserDefaults& defaults = od::UserDefaults::standardUserDefaults();
  defaults.setBool(false, "ODBrowserAutomaticVolumesDiscovery");

  od::bench::BrowserFolder folder(kItems);
  const std::string store = folder.root.path().toStdString() + "/store";
  std::filesystem::create_directories(store);
  od::ODDatabaseManager::setCustomLocationProvider([store] { return std::optional<std::string>(store); });
  defaults.setBool(true, "ODBrowserUsesCustomCacheLocation");
  defaults.setBool(true, "ODBrowserCacheOnDisk");
  od::ODDatabaseManager* database = od::ODDatabaseManager::sharedManager();
  if (!database) {
    std::fprintf(stderr, "no thumbnail database\n");
    return 1;
  }
  if (database->location() != store) database->updateLocation();
  od::ODItem::startThreads();
  auto arrivals = std::make_shared<Arrivals>();
  auto group = od::ODSharedCache::cacheGroup("ODImagePreviewCacheGroup");
  group->setMaxCachedObjects(4 * kItems);
  group->addCacheListener(arrivals);

  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::printf("%d JPEGs, %dx%d viewport, best of %d runs\n", kItems, kWidth, kHeight, runs);
  double peer = 1e9;
  for (int r = 0; r < runs; ++r) peer = std::min(peer, peerFirstScreen(folder.folder));
  for (const bool warm : {false, true}) {
    OpenFigures best;
    best.firstScreen = 1e9;
    for (int r = 0; r < runs; ++r) {
      if (!warm) database->clearAll();
      // The database's queue has done the clearing and the last run's saving before the
      // clock starts (a question on the queue waits for the work before it).
      database->getDatabaseSize();
      const OpenFigures f = openFolder(folder.folder, arrivals);
      if (warm) database->saveChanges();
      if (f.firstScreen < best.firstScreen) best = f;
      if (!warm) database->saveChanges();
    }
    std::printf("%-5s listed %7.1f, reloaded %7.1f, first screen %7.1f ms (QFileSystemModel + QListView %7.1f ms, ratio %.2f); "
                "%d visible thumbnails at %7.1f ms (+%.1f); arrivals out of reading order %d, hidden before the "
                "last visible %d\n",
                warm ? "warm" : "cold", best.listed, best.reloaded, best.firstScreen, peer, best.firstScreen / peer, best.visibleCount,
                best.visible, best.visible - best.firstScreen, best.inversions, best.hiddenBefore);
    std::fflush(stdout);
  }
  group->removeCacheListener(arrivals);
  od::ODItem::stopThreads();
  return 0;
}
