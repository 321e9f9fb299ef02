// Hover highlighting across a 40-cell tool matrix (20 rows by 2 columns of the toolbox's
// cells): each mouse move finds the cell under the pointer and marks the region to
// repaint, as the widget does it, beside a plain scan of the 40 cell rectangles with
// QRect::contains in the same process. Goal: under 0.2 ms per move.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <QRect>
#include <cmath>
#include <vector>

#include "Views/Kit/ODToolMatrix.h"
#include "bench/WidgetBenchmarks.h"

namespace od {
namespace {

constexpr int kRows = 20, kColumns = 2;

// A pointer path across the matrix and a little beyond it, one point per move.
std::vector<QPointF> hoverPath() {
  std::vector<QPointF> points;
  const double w = kColumns * ODToolMatrix::kCellSize, h = kRows * ODToolMatrix::kCellSize;
  for (int i = 0; i < 400; ++i) points.emplace_back(std::fmod(i * 7.3, w + 10) - 5, std::fmod(i * 11.9, h + 10) - 5);
  return points;
}

void BM_ToolMatrixHover(benchmark::State& state) {
  ODToolMatrix matrix(kRows, kColumns);
  for (int i = 0; i < kRows * kColumns; ++i)
    matrix.putCell(ODToolCell::cellWithEntry(ODToolEntry{i % 35, "Tool_Pen", "", "", {}}), i / kColumns, i % kColumns);
  matrix.show();
  QApplication::processEvents();
  const std::vector<QPointF> path = hoverPath();
  std::size_t i = 0;
  for (auto _ : state) {
    const QPointF p = path[i++ % path.size()];
    QMouseEvent move(QEvent::MouseMove, p, matrix.mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&matrix, &move);
    benchmark::DoNotOptimize(matrix.highlightedIndex());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ToolMatrixHover);

void BM_PlainRectContainsScan(benchmark::State& state) {
  std::vector<QRect> cells;
  const int side = int(ODToolMatrix::kCellSize);
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kColumns; ++c) cells.emplace_back(c * side, r * side, side, side);
  const std::vector<QPointF> path = hoverPath();
  std::size_t i = 0;
  int found = -1;
  for (auto _ : state) {
    const QPoint p = path[i++ % path.size()].toPoint();
    found = -1;
    for (std::size_t k = 0; k < cells.size(); ++k)
      if (cells[k].contains(p)) {
        found = int(k);
        break;
      }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainRectContainsScan);

}  // namespace
}  // namespace od

int main(int argc, char** argv) { return od::bench::runWidgetBenchmarks(argc, argv); }
