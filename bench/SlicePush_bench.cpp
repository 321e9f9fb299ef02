// Moving one slice across a grid of 400 slices with the slice tool: each mouse-drag step
// is the push search (up to four pushes out of the slices it meets, each a scan of the
// slice list) and the redraw areas, through the view without a widget. Beside it in the
// same run: a plain QRegion intersection scan of the same 400 rectangles against the
// moved rectangle, the least any overlap test must do per step.
#include <benchmark/benchmark.h>

#include <QRegion>
#include <cmath>
#include <memory>
#include <vector>

#include "Backend/Shared/Core/StartCore.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/SizedBlock.h"
#include "Bridge/DataBridge/ODDataBridgeStandIns.h"
#include "Views/ImageViews/ODImageView.h"
#include "bench/BenchViewport.h"

namespace {

constexpr std::size_t kWidth = 2100, kHeight = 2100;
// A 20 x 20 grid of 100 x 100 slices with 5-pixel gaps, less the one that moves.
constexpr int kGrid = 20, kCell = 100, kGap = 5;

struct Scene {
  std::shared_ptr<od::bench::BenchViewport> viewport = std::make_shared<od::bench::BenchViewport>();
  std::shared_ptr<od::ODImageDocumentDataBridge> data;
  std::unique_ptr<od::ODImageView> view;
  std::vector<od::CGRect> rects;
  Scene() {
    if (!od::currentParameterRecord()) {
      auto* p = static_cast<od::T_ParameterRec*>(od::allocateSizedBlock(sizeof(od::T_ParameterRec)));
      od::assignParameterRecordDefaultValues(p);
      od::setCurrentParameterRecord(p);
    }
    od::startCore();
    data = od::ODImageDocumentDataBridge::create();
    od::setImageDimensions(data->docData().get(), kWidth, kHeight);
    data->silentSetDisplayXFactor(1);
    data->silentSetDisplayYFactor(1);
    view = std::make_unique<od::ODImageView>(viewport);
    view->setImageData(data);
    for (int row = 0; row < kGrid; ++row)
      for (int column = 0; column < kGrid; ++column) {
        const od::CGRect r = od::CGRectMake(column * (kCell + kGap), row * (kCell + kGap), kCell, kCell);
        rects.push_back(r);
        if (row || column) view->addSlice(od::ODSlice::sliceWithRect(r));
      }
    data->setCurrentTool(25);
  }
};

Scene& scene() {
  static Scene s;
  return s;
}

od::ODImageViewEvent at(od::ODImageView& view, od::CGPoint p) {
  od::ODImageViewEvent e;
  const od::CGPoint v = view.viewPointFromImagePoint(p);
  e.locationInWindow = od::CGPointMake(v.x + 0.5, v.y + 0.5);
  return e;
}

// The moving slice (the grid's first) follows a diagonal through the grid; every drag
// step meets its neighbours and is pushed clear or refused.
void BM_SliceToolMoveStep(benchmark::State& state) {
  Scene& s = scene();
  od::ODImageView& view = *s.view;
  auto first = od::ODSlice::sliceWithRect(od::CGRectMake(0, 0, kCell, kCell));
  view.addSlice(first);
  view.mouseDown(at(view, od::CGPointMake(50, 50)));
  int step = 0;
  for (auto _ : state) {
    const double t = double(step++ % 1800);
    view.mouseDragged(at(view, od::CGPointMake(50 + t, 50 + t * 0.7)));
  }
  view.mouseUp(at(view, od::CGPointMake(50, 50)));
  view.removeSlice(view.sliceArray().back());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SliceToolMoveStep)->Unit(benchmark::kMicrosecond);

// The same path, only a QRegion scan of the 400 rectangles against the moved one.
void BM_QRegionScanStep(benchmark::State& state) {
  Scene& s = scene();
  std::vector<QRegion> regions;
  for (std::size_t i = 1; i < s.rects.size(); ++i)
    regions.emplace_back(QRect(int(s.rects[i].origin.x), int(s.rects[i].origin.y), kCell, kCell));
  int step = 0;
  for (auto _ : state) {
    const double t = double(step++ % 1800);
    const QRect moved(int(t), int(t * 0.7), kCell, kCell);
    int hits = 0;
    for (const QRegion& r : regions) hits += r.intersects(moved);
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QRegionScanStep)->Unit(benchmark::kMicrosecond);

}  // namespace

