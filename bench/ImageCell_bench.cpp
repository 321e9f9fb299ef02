// A dark table of 10,000 image cells (500 rows of 20 cells of 96 × 80 points, each a
// thumbnail with a title and, on every third cell, a colour label) filling a 1080p
// window, scrolled one page per frame and repainted into an image. Beside it, the same
// table and rows painted by QStyledItemDelegate's default painting (icon and text).
// Goal: the image cells within 1.5 times the default delegate, 60 frames a second.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>

#include <cstdlib>
#include <memory>

#include "Backend/Shared/Core/StartCore.h"
#include "Views/Kit/Drawn/ODDrawnTables.h"
#include "bench/WidgetBenchmarks.h"

namespace {

constexpr int kRows = 500, kColumns = 20;

std::unique_ptr<QStandardItemModel> thumbnails() {
  auto model = std::make_unique<QStandardItemModel>(kRows, kColumns);
  // A few distinct thumbnails, shared as a browser's cache shares them.
  QImage pictures[4];
  for (int i = 0; i < 4; ++i) {
    pictures[i] = QImage(128, 96 - 16 * i, QImage::Format_ARGB32_Premultiplied);
    pictures[i].fill(QColor::fromHsv(i * 80, 160, 200));
  }
  const QColor labels[] = {Qt::red, Qt::green, Qt::blue};
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) {
      auto* item = new QStandardItem(QStringLiteral("IMG_%1.JPG").arg(r * kColumns + c, 5, 10, QLatin1Char('0')));
      item->setData(pictures[(r + c) % 4], Qt::DecorationRole);
      if ((r + c) % 3 == 0) item->setData(labels[(r + c) % 3], od::ODImageCell::ColorLabelRole);
      model->setItem(r, c, item);
    }
  return model;
}

void scrollAndPaint(benchmark::State& state, QAbstractItemDelegate* delegate) {
  od::startCore();
  std::unique_ptr<QStandardItemModel> model = thumbnails();
  od::ODGrayTransparentTableView table;
  table.setModel(model.get());
  table.setItemDelegate(delegate);
  table.horizontalHeader()->hide();
  table.verticalHeader()->hide();
  table.horizontalHeader()->setDefaultSectionSize(96);
  table.verticalHeader()->setDefaultSectionSize(80);
  table.resize(1920, 1080);
  table.show();
  QWidget* viewport = table.viewport();
  QImage frame(viewport->size(), QImage::Format_ARGB32_Premultiplied);
  QScrollBar* bar = table.verticalScrollBar();
  int page = 0;
  for (auto _ : state) {
    bar->setValue((page++ * bar->pageStep()) % (bar->maximum() + 1));
    viewport->render(&frame);
    benchmark::DoNotOptimize(frame.constBits());
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ImageCells(benchmark::State& state) {
  od::ODImageCell cell;
  scrollAndPaint(state, &cell);
}
BENCHMARK(BM_ImageCells)->Unit(benchmark::kMillisecond);

void BM_DefaultDelegate(benchmark::State& state) {
  QStyledItemDelegate cell;
  scrollAndPaint(state, &cell);
}
BENCHMARK(BM_DefaultDelegate)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return od::bench::runWidgetBenchmarks(argc, argv); }
