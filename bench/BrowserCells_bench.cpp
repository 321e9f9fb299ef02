// A 1,920 x 1,080-point screen of browser cells painted into an image at zoom 1 and 2
// (128 and 256-point icons over 256-pixel thumbnails; each cell with four indicators,
// three stars and two info lines under its title), as the item view paints its visible
// cells. Beside it, a QListView in icon mode painting the same screen of items (the same
// pictures as icons, the title and the two info lines as text) with its
// QStyledItemDelegate. Both are warm: every picture has been drawn at its size once.
//
// Arguments: zoom (1 or 2).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QListView>
#include <QPainter>
#include <QStandardItemModel>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Backend/Shared/Core/StartCore.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Shared/UserDefaults/ODUserDefaults.h"
#include "Browser/Views/ODBrowserCell.h"
#include "Extensions/Graphics/ODQtGraphics.h"
#include "bench/WidgetBenchmarks.h"

namespace {

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
constexpr int kPictures = 24;

QImage thumbnail(int i) {
  QImage image(256, 192, QImage::Format_RGBA8888_Premultiplied);
  for (int y = 0; y < image.height(); ++y) {
    auto* row = image.scanLine(y);
    for (int x = 0; x < image.width(); ++x) {
      row[4 * x] = std::uint8_t(x + 9 * i);
      row[4 * x + 1] = std::uint8_t(y + 5 * i);
      row[4 * x + 2] = std::uint8_t((x + y) / 2);
      row[4 * x + 3] = 255;
    }
  }
  return image;
}

struct Scene {
  std::shared_ptr<od::ODDictionaryUserDefaults> defaults;
  std::vector<std::shared_ptr<od::ODPreviewImage>> records;
  std::vector<QImage> pictures;

  Scene() {
    // The preferences are the registered ones.
    od::startCore();
    defaults = std::make_shared<od::ODDictionaryUserDefaults>(od::ODUserDefaults::defaultsToRegister());
    od::ODBContextManager::sharedInstance()->setStandardUserDefaults(defaults);
    for (int i = 0; i < kPictures; ++i) {
      pictures.push_back(thumbnail(i));
      auto record = std::make_shared<od::ODPreviewImage>();
      record->setName("IMG_" + std::to_string(1000 + i) + ".JPG");
      od::CGPtr<od::CGImage> cg(od::newCGImageFromQImage(pictures.back()));
      record->setImage(cg.get());
      record->setRating(3);
      record->setFileSize(std::uint64_t(2400000 + 1000 * i));
      record->setFileModificationDate(7.0e8 + 86400.0 * i);
      od::ODPreviewInformation info;
      info[od::kODPreviewImagePropertyExifGPSAvailableKey] = od::PropertyValue(true);
      info[od::kODPreviewImagePropertyExifFlashKey] = od::PropertyValue(true);
      info[od::kODPreviewImagePropertyIPTCCaptionKeywordsKey] = od::PropertyValue(true);
      info[od::kODPreviewImagePropertyHasEXIF] = od::PropertyValue(true);
      record->setFileInfo(info);
      records.push_back(std::move(record));
    }
  }
};

Scene& scene() {
  static Scene s;
  return s;
}

void configure(od::ODIconCell& cell) {
  cell.setShowRating(true);
  cell.setShowFileSize(true);
  cell.setShowModificationDate(true);
}

// Paints every cell that meets the screen, as the view's paint event does.
void paintCells(QImage& screen, od::ODIconCell& cell, QSizeF icon) {
  Scene& s = scene();
  screen.fill(Qt::white);
  QPainter p(&screen);
  const QSizeF size = cell.cellSizeForImageSize(icon);
  const int columns = std::max(1, int(kScreenWidth / size.width()));
  const int rows = int(std::ceil(kScreenHeight / size.height()));
  for (int index = 0; index < rows * columns; ++index) {
    cell.setPreviewImage(s.records[std::size_t(index % kPictures)]);
    cell.setSelected(index == 3);
    cell.setItemIndex(std::uint64_t(index));
    const QRectF frame(double(index % columns) * size.width(), double(index / columns) * size.height(), size.width(),
                       size.height());
    cell.drawWithFrame(p, frame);
  }
  cell.setPreviewImage(nullptr);
}

void BM_BrowserCells(benchmark::State& state) {
  const double zoom = double(state.range(0));
  const QSizeF icon(128 * zoom, 128 * zoom);
  od::ODIconCell cell;
  configure(cell);
  QImage screen(kScreenWidth, kScreenHeight, QImage::Format_ARGB32_Premultiplied);
  paintCells(screen, cell, icon);  // the scaled pictures are made once
  for (auto _ : state) {
    paintCells(screen, cell, icon);
    benchmark::DoNotOptimize(screen.constBits());
  }
  const QSizeF size = cell.cellSizeForImageSize(icon);
  state.counters["cells"] = double(int(kScreenWidth / size.width()) * int(std::ceil(kScreenHeight / size.height())));
}

void BM_ListViewDelegate(benchmark::State& state) {
  Scene& s = scene();
  const int zoom = int(state.range(0));
  const QSize icon(128 * zoom, 128 * zoom);
  od::ODIconCell cell;
  configure(cell);
  const QSize grid = cell.cellSizeForImageSize(QSizeF(icon)).toSize();
  const int count = int(kScreenWidth / grid.width()) * int(std::ceil(double(kScreenHeight) / grid.height()));
  QStandardItemModel model;
  for (int i = 0; i < count; ++i) {
    const auto& record = s.records[std::size_t(i % kPictures)];
    auto* item = new QStandardItem(QIcon(QPixmap::fromImage(s.pictures[std::size_t(i % kPictures)])),
                                   QString::fromStdString(record->name() + "\n" + record->fileSize() + "\n19 Mar 2023 10:00:00"));
    model.appendRow(item);
  }
  QListView view;
  view.setViewMode(QListView::IconMode);
  view.setIconSize(icon);
  view.setGridSize(grid);
  view.setUniformItemSizes(true);
  view.setModel(&model);
  view.resize(kScreenWidth, kScreenHeight);
  view.selectionModel()->select(model.index(3, 0), QItemSelectionModel::Select);
  view.show();
  QApplication::processEvents();  // the items are laid out
  QImage screen(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
  view.viewport()->render(&screen);  // the icons' scaled pixmaps are made once
  for (auto _ : state) {
    view.viewport()->render(&screen);
    benchmark::DoNotOptimize(screen.constBits());
  }
  state.counters["cells"] = double(count);
}

BENCHMARK(BM_BrowserCells)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListViewDelegate)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return od::bench::runWidgetBenchmarks(argc, argv); }
