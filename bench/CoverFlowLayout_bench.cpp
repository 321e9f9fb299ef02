// One 1,920 x 1,080-point frame of the browser's cover flow over a folder of 10,000
// items: the strip laid out for a new selection (only the items of the stage) and painted
// as the view paints it, every item through its perspective with its reflection, over
// pictures already scaled to the pixels they cover (the view's cache). Beside it, the
// same pictures of the same items drawn as a plain QPainter::drawImage grid over the
// frame, without perspective or overlap.
#include <benchmark/benchmark.h>

#include <QPainter>

#include <cmath>
#include <vector>

#include "Browser/Views/ODFlowView.h"
#include "Browser/Views/ODFlowViewRules.h"
#include "bench/WidgetBenchmarks.h"

namespace {

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
constexpr std::int64_t kItems = 10000;
constexpr int kPictures = 16;

QImage picture(QSize size, int seed, bool reflection) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < size.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    const int fade = reflection ? 255 - 255 * y / std::max(1, size.height()) : 255;
    for (int x = 0; x < size.width(); ++x)
      row[x] = qRgba((x + 7 * seed) * fade / 255 % 256, y * fade / 255 % 256, (40 * seed) * fade / 255 % 256, 255);
  }
  return image;
}

struct Scene {
  od::ODScrollLayer strip;
  std::vector<od::ODFlowPicture> pictures;
  QImage shading = od::ODFlowView::makeShading();

  Scene() {
    const QSizeF icon = od::ODFlowViewRules::iconSize(QSizeF(kScreenWidth, kScreenHeight));
    strip.spacing = QSizeF(48, 48);
    strip.imageLayerSize = icon;
    strip.layersCount = kItems;
    strip.bounds = QRectF(0, 0, kScreenWidth, kScreenHeight);
    strip.sublayers.resize(std::size_t(kItems));
    for (std::int64_t i = 0; i < kItems; ++i) {
      od::ODFlowItemLayers& l = strip.sublayers[std::size_t(i)];
      l.container.frame = l.image.frame = QRectF(QPointF(), icon);
      l.image.index = l.reflection.index = i;
    }
    // 4:3 pictures, as the cache holds them: the width of the square, three quarters high.
    const QSize pixels(int(icon.width()), int(icon.height() * 3 / 4));
    for (int i = 0; i < kPictures; ++i) {
      od::ODFlowPicture made{nullptr, picture(pixels, i, false), picture(pixels, i, true), true};
      made.opaque = od::ODFlowPicture::isOpaque(made.image) && od::ODFlowPicture::isOpaque(made.reflection);
      pictures.push_back(std::move(made));
    }
  }
  void select(std::int64_t index) {
    const od::ODCoverFlowLayoutManager& manager = od::ODCoverFlowLayoutManager::layoutManager();
    strip.selected = index;
    strip.bounds.moveLeft(manager.positionOfSelectedDesktopImageInLayer(strip) - kScreenWidth / 2.0);
    manager.layoutSublayersOfLayer(strip);
  }
  od::ODFlowRange stage() const {
    const QRectF b = strip.bounds;
    return od::ODCoverFlowLayoutManager::layoutManager().visibleImagesRangeOfLayer(
        strip, QRectF(b.x() - b.width() / 2, b.y(), 2 * b.width(), b.height()));
  }
};

void BM_CoverFlowFrame(benchmark::State& state) {
  Scene scene;
  QImage screen(kScreenWidth, kScreenHeight, QImage::Format_ARGB32_Premultiplied);
  std::int64_t selected = 5000;
  for (auto _ : state) {
    scene.select(selected);
    selected = selected == 5000 ? 5001 : 5000;
    QPainter p(&screen);
    od::ODFlowView::paintStrip(
        p, screen.rect(), scene.strip,
        [&scene](std::int64_t i) -> const od::ODFlowPicture& { return scene.pictures[std::size_t(i % kPictures)]; },
        scene.shading);
    p.end();
    benchmark::DoNotOptimize(screen.constBits());
  }
  state.counters["items"] = double(scene.stage().length);
}

void BM_DrawImageGrid(benchmark::State& state) {
  Scene scene;
  scene.select(5000);
  const od::ODFlowRange range = scene.stage();
  const int n = int(range.length);
  const int columns = int(std::ceil(std::sqrt(double(n) * kScreenWidth / kScreenHeight)));
  const int rows = (n + columns - 1) / columns;
  const QSizeF cell(double(kScreenWidth) / columns, double(kScreenHeight) / rows);
  QImage screen(kScreenWidth, kScreenHeight, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter p(&screen);
    p.fillRect(screen.rect(), Qt::black);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (int i = 0; i < n; ++i) {
      const od::ODFlowPicture& picture = scene.pictures[std::size_t((range.location + i) % kPictures)];
      const QRectF target(cell.width() * (i % columns), cell.height() * (i / columns), cell.width(), cell.height() / 2);
      p.drawImage(target, picture.image);
      p.drawImage(target.translated(0, cell.height() / 2), picture.reflection);
    }
    p.end();
    benchmark::DoNotOptimize(screen.constBits());
  }
  state.counters["items"] = double(n);
}

BENCHMARK(BM_CoverFlowFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DrawImageGrid)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return od::bench::runWidgetBenchmarks(argc, argv); }
