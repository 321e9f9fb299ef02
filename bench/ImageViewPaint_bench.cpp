// The image window's full repaint where the user waits for it: the scroll view's
// viewport repainted through its paint event into the window's backing store (the image
// view's drawing into the viewport-sized buffer and that buffer's copy into the backing
// store), 1,920 x 1,080 points of a 6,000 x 4,000 picture at fixed zooms. Beside it, in
// the same process, the image view's drawing alone into the same buffer, and Qt's own
// view of a picture: QPainter::drawImage of the shown part, already scaled, into the
// same backing store (a lower bound for any viewer).
//
// Arguments: zoom in per cent, threads (1, 2, or 0 for one per core). The backing scale
// is the program's first argument (--backing-scale=N, 2 unless given); pin the process
// to two cores for the two-thread figures (taskset -c 2,3).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "Backend/Utils/RowBands.h"
#include "Views/ImageWidgets/ODCentralScrollView.h"
#include "bench/BenchViewport.h"

namespace {

constexpr std::size_t kWidth = 6000;
constexpr std::size_t kHeight = 4000;
using od::bench::kViewHeight;
using od::bench::kViewWidth;

struct Window {
  std::shared_ptr<od::ODDictionaryUserDefaults> defaults;
  std::shared_ptr<od::ODImageDocumentDataBridge> data;
  std::shared_ptr<od::ODImageView> view;
  std::unique_ptr<od::ODCentralScrollView> scroll;

  Window() {
    defaults = od::bench::startBenchCore();
    data = od::bench::benchDocument(kWidth, kHeight, [](std::size_t x, std::size_t y, std::uint8_t* p) {
      p[1] = std::uint8_t(x * 3 + y);
      p[2] = std::uint8_t(y * 5);
      p[3] = std::uint8_t((x ^ y) * 7);
    });
    defaults->setBool(false, "ODGradientFrame");
    scroll = std::make_unique<od::ODCentralScrollView>();
    view = std::make_shared<od::ODImageView>();
    view->setImageData(data);
    scroll->setImageView(view);
    scroll->show();
    // The viewport gets the benchmark's size whatever the frame and scroll bars take.
    const QSize frame = scroll->size() - scroll->viewport()->size();
    scroll->resize(int(kViewWidth) + frame.width(), int(kViewHeight) + frame.height());
    QApplication::processEvents();
  }
  ~Window() {
    scroll.reset();
    od::ODBContextManager::sharedInstance()->setStandardUserDefaults(nullptr);
  }
  void zoom(double percent) {
    const double scale = scroll->viewport()->devicePixelRatioF();
    data->silentSetDisplayXFactor(percent / 100 * scale);
    data->silentSetDisplayYFactor(percent / 100 * scale);
    view->invalidateSize();
    view->clearCachedScaledImage();
    scroll->tile();
    // The middle of the picture, as after scrolling there.
    scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->maximum() / 2);
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 2);
    QApplication::processEvents();
  }
};

Window& window() {
  static Window w;
  return w;
}

// Qt's view of a picture: the shown part, scaled once beforehand, drawn into the same
// backing store through a paint event.
class PeerView final : public QWidget {
 public:
  QImage picture;
  void paintEvent(QPaintEvent* e) override {
    QPainter p(this);
    p.drawImage(QRectF(e->rect()), picture,
                QRectF(e->rect().x() * picture.devicePixelRatio(), e->rect().y() * picture.devicePixelRatio(),
                       e->rect().width() * picture.devicePixelRatio(), e->rect().height() * picture.devicePixelRatio()));
  }
};

PeerView* peerView() {
  static PeerView* peer = [] {
    auto* v = new PeerView;
    v->setAttribute(Qt::WA_OpaquePaintEvent);
    v->resize(int(kViewWidth), int(kViewHeight));
    v->show();
    QApplication::processEvents();
    const double dpr = v->devicePixelRatioF();
    QImage im(int(kViewWidth * dpr), int(kViewHeight * dpr), QImage::Format_RGB32);
    for (int y = 0; y < im.height(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(im.scanLine(y));
      for (int x = 0; x < im.width(); ++x) row[x] = qRgb(x * 3 + y, y * 5, (x ^ y) * 7);
    }
    im.setDevicePixelRatio(dpr);
    v->picture = im;
    return v;
  }();
  return peer;
}

void BM_QtDrawImageThroughPaintEvent(benchmark::State& state) {
  PeerView* peer = peerView();
  for (auto _ : state) peer->repaint();
}

void BM_ImageWindowRepaintThroughPaintEvent(benchmark::State& state) {
  od::rowBandThreadLimit = unsigned(state.range(1));
  Window& w = window();
  w.zoom(double(state.range(0)));
  QWidget* port = w.scroll->viewport();
  port->repaint();  // the caches are built once, as by the first frame
  const auto started = std::chrono::steady_clock::now();
  for (auto _ : state) port->repaint();
  const double ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count() /
                      double(std::max<benchmark::IterationCount>(1, state.iterations()));
  // Qt's drawImage of a picture of the same size, timed right after in the same way.
  PeerView* peer = peerView();
  peer->repaint();
  constexpr int kPeerRuns = 10;
  const auto peerStarted = std::chrono::steady_clock::now();
  for (int i = 0; i < kPeerRuns; ++i) peer->repaint();
  const double theirs =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - peerStarted).count() / kPeerRuns;
  state.counters["backing_scale"] = port->devicePixelRatioF();
  state.counters["x_qt_drawImage"] = ours / theirs;
  od::rowBandThreadLimit = 0;
}

// The image view's own drawing into the buffer the paint event uses, without the copy
// into the backing store.
void BM_ImageWindowDrawIntoBufferAlone(benchmark::State& state) {
  od::rowBandThreadLimit = unsigned(state.range(1));
  Window& w = window();
  w.zoom(double(state.range(0)));
  QWidget* port = w.scroll->viewport();
  port->repaint();
  QImage buffer = w.scroll->paintBuffer();
  buffer.detach();
  const double dpr = port->devicePixelRatioF();
  const od::CGRect shown = w.scroll->visibleRect();
  for (auto _ : state)
    w.view->drawIntoBuffer(buffer.bits(), std::size_t(buffer.width()), std::size_t(buffer.height()),
                           std::size_t(buffer.bytesPerLine()), dpr, shown, shown);
  od::rowBandThreadLimit = 0;
}

void arguments(benchmark::internal::Benchmark* b) {
  for (int threads : {1, 2, 0})
    for (int percent : {25, 85, 100}) b->Args({percent, threads});
}

BENCHMARK(BM_ImageWindowRepaintThroughPaintEvent)->Apply(arguments)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ImageWindowDrawIntoBufferAlone)->Apply(arguments)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QtDrawImageThroughPaintEvent)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  std::string scale = "2";
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--backing-scale=", 16) == 0) {
      scale = argv[i] + 16;
      for (int k = i; k + 1 < argc; ++k) argv[k] = argv[k + 1];
      --argc;
      break;
    }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("QT_SCALE_FACTOR", scale.c_str(), 1);
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  window().scroll.reset();
  return 0;
}
