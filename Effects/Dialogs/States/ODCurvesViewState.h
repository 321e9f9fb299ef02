// The rules of the tone-curve editor without a toolkit: one of the four colour curves of
// the curve store (0 master, 1 red, 2 green, 3 blue) as points on a 256 by 256 grid,
// picked, added, dragged, merged and shifted with the mouse, written back to the store at
// mouse-up (an edited master curve into all four). View coordinates have their origin at
// the bottom left; the grid's origin sits at (gridOffset, gridOffset). The widget feeds
// mouse events and paints what this answers.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// An opaque colour of a look, components 0..1.
struct ODLookColor {
  double red = 0, green = 0, blue = 0;
  bool operator==(const ODLookColor&) const = default;
};

/// The overridable look of a curves editor (a subclass of the view answers its own).
struct ODCurvesViewLook {
  double gridOffset = 27.5;
  double gradientFieldSize = 17;
  bool eraseHistogramArea = false;
  bool frameHistogramArea = false;
  ODLookColor histogramAreaBackgroundColor{1, 1, 1};
  ODLookColor histogramGridColor{0, 0, 0};
  ODLookColor splineColor{0, 0, 0};
  bool solidGrid = false;
};

/// Where an editor takes its points from and writes them to: the curve store, or its
/// delegate (checkout asks updatePoints, which answers with setPoints; commit only tells
/// didUpdate).
enum class ODCurvesPointSource { curveStore, delegate };

/// A straight line of a grid or outline, in view coordinates.
struct ODLine {
  CGPoint from, to;
};

class ODCurvesViewState {
 public:
  using Histogram = std::array<std::uint32_t, 256>;
  /// Fills the master (or luminance), red, green and blue counts.
  using HistogramSource = std::function<void(Histogram&, Histogram&, Histogram&, Histogram&)>;

  explicit ODCurvesViewState(ODCurvesViewLook look = {}, ODCurvesPointSource source = ODCurvesPointSource::curveStore);

  const ODCurvesViewLook& look() const { return look_; }
  std::vector<CGPoint> points() const { return points_; }
  /// Replaces the points (not the store); the first time also the state revert returns to.
  void setPoints(const std::vector<CGPoint>& points);
  int currentCurveIndex() const { return currentCurveIndex_; }
  /// Shows another curve: its points are checked out of the store.
  void setCurrentCurveIndex(int index);
  int selectedPointIndex() const { return selectedPointIndex_; }

  ODCurvesPointSource pointSource() const { return source_; }
  /// Told after each commit (curvesViewDidUpdate).
  std::function<void()> didUpdate;
  /// Asked for the points when a delegate supplies them (curvesViewUpdatePoints).
  std::function<void()> updatePoints;
  HistogramSource histogramSource;
  /// Told whenever the picture changes.
  std::function<void()> needsDisplay;

  CGPoint locationAtX(double x) const;
  /// The curve's outline in grid coordinates as it is drawn (empty for fewer than two points).
  std::vector<CGPoint> splinePath() const;

  bool selectPoint(CGPoint gridPoint);
  bool addPoint(CGPoint gridPoint);
  CGPoint convertViewPointToGridPoint(CGPoint viewPoint) const;
  CGPoint convertGridPointToViewPoint(CGPoint gridPoint) const;
  CGPoint layoutPointInGrid(CGPoint gridPoint) const;
  void tryToConcatPointsWithPoint(int index);

  void reset();
  void revert();
  void checkoutPoints();
  void commitPoints();
  void submitChanges();

  /// A left mouse-down in view coordinates: true when a drag begins (a point was picked
  /// or added). Option matters only to the drag's steps.
  bool mouseDown(CGPoint viewPoint, bool option = false);
  /// One dragged event of the drag in hand: with Option every point moves down by deltaY
  /// (the event's y delta, positive downward), clamped; else the selected point follows.
  void mouseDragged(CGPoint viewPoint, double deltaY, bool option);
  /// Ends the drag: neighbours merged, the curve committed.
  void mouseUp();
  bool tracking() const { return tracking_; }

  /// The four histogram outlines (master, red, green, blue) in view coordinates, built
  /// once until updateHistograms; an all-zero channel gives an empty outline.
  const std::array<std::vector<CGPoint>, 4>& histograms();
  void updateHistograms();
  /// Nine lines each way, every 32 levels.
  std::vector<ODLine> gridPath() const;

 private:
  void changed() const;

  ODCurvesViewLook look_;
  ODCurvesPointSource source_;
  std::vector<CGPoint> points_;
  std::vector<CGPoint> oldPoints_;
  bool haveOld_ = false;
  int oldCurveIndex_ = 0;
  int currentCurveIndex_ = 0;
  int selectedPointIndex_ = 0;
  bool tracking_ = false;
  bool haveHistograms_ = false;
  std::array<std::vector<CGPoint>, 4> histograms_;
};

/// Whether two knob squares of the given side, centred on the points, intersect (open
/// intersection, as rectangles do: touching edges do not).
bool curveKnobsIntersect(CGPoint a, CGPoint b, double side);
/// The merging rule of the curve editors: point `index` is removed when a neighbour lies
/// within its 2 by 2 square (with at least three points); the selected index follows.
void concatCurvePoints(std::vector<CGPoint>* points, int index, int* selectedIndex);
/// A point for index `index` held between its neighbours (x at least the previous x + 1,
/// 0 for the first; at most the next x - 1, 255 for the last) and y within 0..255.
CGPoint holdCurvePoint(const std::vector<CGPoint>& points, int index, CGPoint p);
/// The Option drag: every point's y minus deltaY, held within 0..255.
void shiftCurvePoints(std::vector<CGPoint>* points, double deltaY);

}  // namespace od
