// Scroll frames of the browser's views over a folder of 10,000 pictures whose 256-pixel
// previews are all in the preview cache, in a 1,920 x 1,080 viewport: the icon view at
// zoom 1 and 2 and the list view, one row and one page at a time downwards. A frame is
// the scroll (the view's sweep of old requests and its requests for the new range) and
// the synchronous paint of what the scroll uncovered. Beside each, a QListView over a
// QAbstractListModel with the same pictures as icons, the same grid and the same steps.
//
// Each case runs twice over the same range: the first pass meets every preview for the
// first time (the cells make their screen-sized copy of each item's picture once, where
// the peer's icons share the 50 pictures and so 50 scaled copies); the second pass finds
// the copies made. The views scale the next screen's pictures between frames (in the
// event pump after each frame, outside the timed part), as between a real scroll's
// frames. Prints one line per pass: frames, mean and worst frame and the frames over
// 16 ms for both, and the ratio of the means.
#include <QAbstractListModel>
#include <QApplication>
#include <QImage>
#include <QListView>
#include <QPixmap>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Browser/FileSystemModel/BaseModel/ODItem.h"
#include "Browser/Views/ODBrowserDisplayModeProvider.h"
#include "Browser/Views/ODIconView.h"
#include "Browser/Views/ODListView.h"
#include "Browser/Wrappers/ODPreviewImage.h"
#include "Extensions/Graphics/ODQtGraphics.h"
#include "Platform/Foundation/UserDefaults.h"
#include "bench/BrowserFolder.h"

namespace {

using od::bench::fit;
using od::bench::kHeight;
using od::bench::kItems;
using od::bench::kWidth;
using od::bench::msSince;
using Clock = std::chrono::steady_clock;

struct Figures {
  int frames = 0, late = 0;  // late: frames over 16 ms
  double total = 0, worst = 0, scroll = 0, paint = 0, between = 0;
  void add(double s, double p) {
    ++frames;
    late += s + p > 16 ? 1 : 0;
    scroll += s;
    paint += p;
    total += s + p;
    worst = std::max(worst, s + p);
  }
  double mean() const { return frames ? total / frames : 0; }
};

// One frame: the scroll bar moves by step (the view sweeps and asks in its scroll
// handler), then the uncovered strip is painted at once.
Figures scrollFrames(QAbstractScrollArea& view, int step, int frames) {
  QScrollBar* bar = view.verticalScrollBar();
  bar->setValue(0);
  od::bench::pumpEvents();
  Figures f;
  for (int i = 0; i < frames && bar->value() + step <= bar->maximum(); ++i) {
    const auto t0 = Clock::now();
    bar->setValue(bar->value() + step);
    const double s = msSince(t0);
    const auto t1 = Clock::now();
    const int strip = std::min(step, view.viewport()->height());
    view.viewport()->repaint(QRect(0, view.viewport()->height() - strip, view.viewport()->width(), strip));
    f.add(s, msSince(t1));
    const auto t2 = Clock::now();
    od::bench::pumpEvents();  // outside the frame: what the scroll queued
    f.between += msSince(t2);
  }
  return f;
}

class PictureModel : public QAbstractListModel {
 public:
  PictureModel(const std::vector<QPixmap>& pictures, QSize grid) : pictures_(pictures), grid_(grid) {}
  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : kItems; }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    if (role == Qt::DisplayRole) return QString::asprintf("IMG_%05d.jpg", index.row());
    if (role == Qt::DecorationRole) return pictures_[std::size_t(index.row() % 50)];
    if (role == Qt::SizeHintRole) return grid_;
    return {};
  }

 private:
  const std::vector<QPixmap>& pictures_;
  QSize grid_;
};

void report(const char* name, const char* step, const char* pass, const Figures& ours, const Figures& peer) {
  std::printf("%-12s %-4s %-6s frames %4d  ours mean %6.2f ms worst %6.2f ms over 16 ms %3d (scroll %5.2f paint %5.2f, between frames %5.2f)  "
              "QListView mean %6.2f worst %6.2f over 16 ms %3d  ratio %.2f\n",
              name, step, pass, ours.frames, ours.mean(), ours.worst, ours.late,
              ours.frames ? ours.scroll / ours.frames : 0, ours.frames ? ours.paint / ours.frames : 0,
              ours.frames ? ours.between / ours.frames : 0, peer.mean(),
              peer.worst, peer.late, peer.mean() > 0 ? ours.mean() / peer.mean() : 0);
  std::fflush(stdout);
}

std::pair<Figures, Figures> peerFrames(const std::vector<QPixmap>& pictures, QSize grid, QSize icon, bool iconMode,
                                      int step, int frames) {
  PictureModel model(pictures, grid);
  QListView peer;
  peer.setViewMode(iconMode ? QListView::IconMode : QListView::ListMode);
  peer.setIconSize(icon);
  peer.setGridSize(grid);
  peer.setUniformItemSizes(true);
  peer.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  peer.setModel(&model);
  fit(peer);
  peer.viewport()->repaint();
  const Figures first = scrollFrames(peer, step, frames);
  return {first, scrollFrames(peer, step, frames)};
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication application(argc, argv);
  od::bench::startBrowserBenchCore();
  od::UserDefaults::standardUserDefaults().setBool(false, "ODBrowserCacheOnDisk");
  od::UserDefaults::standardUserDefaults().setBool(false, "ODBrowserAutomaticVolumesDiscovery");

  od::bench::BrowserFolder folder(kItems);
  std::vector<QPixmap> pixmaps;
  std::vector<od::CGPtr<od::CGImage>> images;
  for (int i = 0; i < 50; ++i) {
    QImage picture(QString::fromStdString(folder.picture(i)));
    picture = picture.scaled(256, 256, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                  .convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    pixmaps.push_back(QPixmap::fromImage(picture));
    images.emplace_back(od::newCGImageFromQImage(picture));
  }

  auto source = od::ODItemDataSource::make();
  source->setCurrentPath(folder.folder);
  od::bench::pumpEvents();

  od::ODIconView icons("ODIconView", &od::ODBrowserDisplayModeProvider::fileBrowserColor);
  icons.setDataSource(source);
  fit(icons);
  icons.setViewVisible(true);
  icons.reloadData();
  if (icons.numberOfItems() != kItems) {
    std::fprintf(stderr, "the view shows %lld items, not %d\n", (long long)icons.numberOfItems(), kItems);
    return 1;
  }
  // Every item's 256-pixel preview in the cache, as after the previews came in.
  for (std::int64_t i = 0; i < kItems; ++i) {
    const auto item = icons.itemAtIndex(i);
    auto record = od::ODPreviewImage::imageWithPath(item->path(), {256, 256}, od::kODPreviewTypeRecordOnly,
                                                    item->displayName(), *item);
    record->setImage(images[std::size_t(i % 50)].get());
    const auto group = item->cacheGroup();
    group->setMaxCachedObjects(4 * kItems);
    group->setObject(record, item->path());
  }
  od::bench::pumpEvents();

  const int frames = argc > 1 ? std::atoi(argv[1]) : 120;
  std::printf("%d items, %dx%d viewport, %d frames a case\n", kItems, kWidth, kHeight, frames);
  for (const double zoom : {1.0, 2.0}) {
    icons.setZoom(zoom);
    od::bench::pumpEvents();
    icons.viewport()->repaint();
    const int row = int(icons.cellHeight());
    const QSize grid(int(icons.cellWidth() + icons.horizontalSpacing()), row);
    const QSize icon(int(128 * zoom), int(128 * zoom));
    for (const bool page : {false, true}) {
      const int step = page ? icons.viewport()->height() : row;
      const Figures first = scrollFrames(icons, step, frames);
      const Figures again = scrollFrames(icons, step, frames);
      const auto peer = peerFrames(pixmaps, grid, icon, true, step, frames);
      const std::size_t requests = [&] {
        std::lock_guard held(od::ODItem::globalQueue());
        return od::ODItem::queue(icons.identifier()).size();
      }();
      if (requests) std::printf("  %zu requests left in the view's queue (all previews were cached)\n", requests);
      report(zoom == 1 ? "icon zoom 1" : "icon zoom 2", page ? "page" : "row", "first", first, peer.first);
      report(zoom == 1 ? "icon zoom 1" : "icon zoom 2", page ? "page" : "row", "again", again, peer.second);
    }
  }
  icons.hide();

  od::ODListView list("ODListView", &od::ODBrowserDisplayModeProvider::fileBrowserColor);
  list.setDataSource(source);
  fit(list);
  list.setViewVisible(true);
  list.reloadData();
  od::bench::pumpEvents();
  list.viewport()->repaint();
  const int row = int(list.cellHeight());
  for (const bool page : {false, true}) {
    const int step = page ? list.viewport()->height() : row;
    const Figures first = scrollFrames(list, step, frames);
    const Figures again = scrollFrames(list, step, frames);
    const auto peer = peerFrames(pixmaps, QSize(kWidth, row), QSize(128, 128), false, step, frames);
    report("list", page ? "page" : "row", "first", first, peer.first);
    report("list", page ? "page" : "row", "again", again, peer.second);
  }
  return 0;
}
