// The rules of the histograms view and of the centre brightness curve editor, without a
// toolkit. The histograms view shows one channel's 256 counts (0 luminance or grey, 1
// red, 2 green, 3 blue), marks a range of levels with the mouse and answers the range's
// count, the mean levels and the pixel count; its table and graph go to the clipboard.
// The centre brightness editor edits the single curve of the curve store and writes it
// back after every mouse event.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Effects/Dialogs/States/ODCurvesViewState.h"

namespace od {

class ODHistogramsViewState {
 public:
  using Histogram = std::array<std::int32_t, 256>;
  /// Fills luminance, red, green and blue.
  std::function<void(Histogram&, Histogram&, Histogram&, Histogram&)> histogramSource;
  /// Width × height of the document; 0 without one.
  std::function<std::int64_t()> pixelsSource;
  std::function<bool()> isGrayImage;
  /// Told of each recomputation with the four arrays (updateTableView).
  std::function<void(const std::array<Histogram, 4>&)> updateTableView;
  std::function<void()> changed;

  void updateValues();
  void refresh();
  const std::array<Histogram, 4>& values() const { return values_; }
  /// Bars (k, 0) .. (k, min(256, count / s × 256)); s = mean + sd with clipped peaks, else
  /// the largest count. An all-zero channel gives no bars.
  const std::array<std::vector<ODLine>, 4>& histograms(bool clipPeaks);
  static std::vector<ODLine> gridPath();

  int currentCurveIndex() const { return currentCurveIndex_; }
  void setCurrentCurveIndex(int index);
  std::int64_t startLevel() const { return std::min(start_, end_); }
  std::int64_t endLevel() const { return std::max(start_, end_); }
  void setStartLevel(std::int64_t level);
  void setEndLevel(std::int64_t level);
  std::int64_t count() const;
  std::int64_t pixels() const { return pixelsSource ? pixelsSource() : 0; }
  double red() const { return meanOf(1); }
  double green() const { return meanOf(2); }
  double blue() const { return meanOf(3); }
  /// The stored ends as drawn (the inverted range runs from start to end).
  std::int64_t storedStart() const { return start_; }
  std::int64_t storedEnd() const { return end_; }

  /// The level of a mouse x: truncated toward zero, held to 0..255.
  static std::int64_t levelOfX(double x);
  void mouseDown(double x);
  void mouseDragged(double x);
  void mouseUp(double x);
  /// Moves, entries and exits follow the mouse only while no range is marked.
  void mouseMoved(double x);

  /// One line per level: "i\tluminance\n" for grey images, else with red, green, blue.
  std::string tableText() const;

 private:
  double meanOf(int channel) const;
  void notify() const {
    if (changed) changed();
  }

  std::array<Histogram, 4> values_{};
  std::array<std::vector<ODLine>, 4> paths_;
  bool havePaths_ = false;
  bool pathsClipped_ = false;
  int currentCurveIndex_ = 0;
  std::int64_t start_ = 0, end_ = 0;
};

class ODCenterBrightnessCurveViewState {
 public:
  static constexpr double kGridOffset = 4.5;
  ODCenterBrightnessCurveViewState();

  std::vector<CGPoint> points() const { return points_; }
  int selectedPointIndex() const { return selectedPointIndex_; }
  std::function<void()> didUpdate;  // curveViewDidUpdate
  std::function<void()> changed;

  void checkoutPoints();
  void commitPoints();
  void submitChanges();
  void reset();
  void revert();
  /// Within 4.5 in x of the click, the nearest point.
  bool selectPoint(CGPoint gridPoint);
  /// The click itself inserted in x order; nothing with 100 points.
  void addPoint(CGPoint gridPoint);
  CGPoint gridPointFromViewPoint(CGPoint viewPoint) const;
  void tryToConcatPointsWithPoint(int index);
  /// The outline as drawn, in grid coordinates.
  std::vector<CGPoint> splinePath() const;
  static std::vector<ODLine> gridPath();

  /// A press inside (0, 0, 265, 265): picks or adds, then the drag runs in either case,
  /// beginning with the press itself (which, with Option held, moves nothing).
  bool mouseDown(CGPoint viewPoint, bool option = false);
  bool tracking() const { return tracking_; }
  void mouseDragged(CGPoint viewPoint, double deltaY, bool option);
  void mouseUp();

 private:
  void notify() const {
    if (changed) changed();
  }
  std::vector<CGPoint> points_;
  std::vector<CGPoint> oldPoints_;
  bool haveOld_ = false;
  int selectedPointIndex_ = 0;
  bool tracking_ = false;
};

}  // namespace od
