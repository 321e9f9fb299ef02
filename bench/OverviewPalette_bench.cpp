// The overview and detail palettes while the overview's frame is dragged over a
// 50-megapixel picture: each step moves the visible part, and both views repaint
// (the overview its reduced picture with the frame, the detail its magnified pixels
// under a new pointer position). Beside it, QPainter::drawImage of the same picture
// reduced to the overview's size with Qt::SmoothTransformation, in the same process.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <memory>

#include "Backend/Shared/Core/StartCore.h"
#include "Extensions/Graphics/ODQtGraphics.h"
#include "Views/Palettes/ODDetailPalette.h"
#include "Views/Palettes/ODOverviewPalette.h"
#include "bench/WidgetBenchmarks.h"

namespace {

using namespace od;

constexpr int kWidth = 8660, kHeight = 5774;  // 50 megapixels

QImage& bigPicture() {
  static QImage picture = [] {
    QImage im(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < kHeight; ++y) {
      auto* row = reinterpret_cast<QRgb*>(im.scanLine(y));
      for (int x = 0; x < kWidth; ++x) row[x] = qRgb(x & 255, y & 255, (x ^ y) & 255);
    }
    return im;
  }();
  return picture;
}

// An image view at 100 %, scrolled by the drag.
class BenchBaseView final : public od::ODBaseImageView {
 public:
  BenchBaseView() : image_(od::newCGImageFromQImage(bigPicture())) {}
  CGImageRef contentImage() override { return image_.get(); }
  bool hasHorizontalScroll() const override { return true; }
  bool hasVerticalScroll() const override { return true; }
  CGRect visibleRect() const override { return CGRectMake(origin_.x, origin_.y, 1200, 800); }
  CGRect bounds() const override { return CGRectMake(0, 0, kWidth, kHeight); }
  void scrollToPoint(CGPoint p) override {
    origin_ = CGPointMake(std::clamp(p.x, 0.0, double(kWidth - 1200)), std::clamp(p.y, 0.0, double(kHeight - 800)));
  }
  od::ODKeyValueObservable& baseViewObservable() override { return observable_; }

 private:
  od::CGPtr<od::CGImage> image_;
  CGPoint origin_{0, 0};
  od::ODKeyValueObservable observable_;
};

void BM_OverviewAndDetailDragStep(benchmark::State& state) {
  od::startCore();
  auto base = std::make_shared<BenchBaseView>();
  od::ODOverviewView overview;
  overview.resize(240, 180);
  od::ODDetailView detail;
  detail.resize(200, 200);
  overview.setBaseView(base);
  detail.setBaseView(base);
  QImage overviewTarget(overview.size(), QImage::Format_ARGB32_Premultiplied);
  QImage detailTarget(detail.size(), QImage::Format_ARGB32_Premultiplied);
  overview.render(&overviewTarget);  // the first paint reduces the picture once
  int step = 0;
  for (auto _ : state) {
    ++step;
    base->scrollToPoint(CGPointMake(double((step * 37) % (kWidth - 1200)), double((step * 23) % (kHeight - 800))));
    detail.setPosition(CGPointMake(double((step * 53) % kWidth), double((step * 31) % kHeight)));
    overview.render(&overviewTarget);
    detail.render(&detailTarget);
    benchmark::DoNotOptimize(overviewTarget.constBits());
    benchmark::DoNotOptimize(detailTarget.constBits());
  }
}
BENCHMARK(BM_OverviewAndDetailDragStep)->Unit(benchmark::kMillisecond);

void BM_PlainSmoothDrawImage(benchmark::State& state) {
  QImage target(240, 180, QImage::Format_ARGB32_Premultiplied);
  const QImage& picture = bigPicture();
  for (auto _ : state) {
    QPainter painter(&target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRectF(0.5, 62.5, 239, 159), picture.scaled(239, 159, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    painter.end();
    benchmark::DoNotOptimize(target.constBits());
  }
}
BENCHMARK(BM_PlainSmoothDrawImage)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return od::bench::runWidgetBenchmarks(argc, argv); }
