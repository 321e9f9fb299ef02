/*
 * Checks the vector path's rectangle test, its conversion to and from Core Graphics, polygon point
 * removal, insets, snapping, and the rounded rectangle added to a context. Polygons come from one
 * small builder, so a case is a point list and a flag; curved paths are put together by hand. Each
 * test makes its own paths, and no state passes between tests. The ASSERT lines stop a test before
 * later lines index or dereference a result that is not there.
 */
#include "Extensions/GraphicsCore/ODBezierPathExtensions.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Backend/Utils/Drawing/ODQDrawing.h"
#include "Backend/Utils/ODQContexts.h"

namespace od {
namespace {

// The first point becomes the move and the others lines. A close adds an element of its own, so
// three points with close give four elements.
std::shared_ptr<ODBezierPath> polygon(std::initializer_list<CGPoint> points, bool close) {
  auto p = ODBezierPath::bezierPath();
  bool first = true;
  for (CGPoint pt : points) {
    if (first) p->moveToPoint(pt);
    else p->lineToPoint(pt);
    first = false;
  }
  if (close) p->closePath();
  return p;
}

TEST(ODBezierPath, RectangleTestTakesEdgePointsButNotInnerPointsOrCurves) {
  struct Case {
    const char* name;
    std::shared_ptr<ODBezierPath> path;
    bool rectangular;
  };
  auto rounded = ODBezierPath::bezierPath();
  rounded->moveToPoint({0, 5});
  // The end point comes first in the call, although the stored element keeps it last. This curve
  // cuts the corner (0, 0), so that corner of the bounds is missing from the points too.
  rounded->curveToPoint({5, 0}, {0, 2}, {2, 0});
  rounded->lineToPoint({10, 0});
  rounded->lineToPoint({10, 10});
  rounded->lineToPoint({0, 10});
  rounded->closePath();
  // In "three corners only" every point lies on an edge, so only the four-corner rule turns it
  // down. The flat line's bounds have no height and their corners fall together on its two points,
  // yet the answer must still be false.
  const Case cases[] = {
      {"plain", polygon({{0, 0}, {10, 0}, {10, 5}, {0, 5}}, true), true},
      {"extra point on top edge", polygon({{0, 0}, {10, 0}, {10, 5}, {5, 5}, {0, 5}}, true), true},
      {"point inside", polygon({{0, 0}, {10, 0}, {10, 5}, {5, 2}, {0, 5}}, true), false},
      {"three corners only", polygon({{0, 0}, {10, 0}, {10, 5}}, true), false},
      {"curves", rounded, false},
      {"empty", ODBezierPath::bezierPath(), false},
      {"a line", polygon({{0, 0}, {10, 0}}, false), false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.path->isRectangular(), c.rectangular) << c.name;
}

TEST(ODBezierPath, NewCGPathClosesTheLastSubpath) {
  auto open = polygon({{0, 0}, {10, 0}, {10, 10}}, false);
  // The caller owns the new path, so a CGPtr takes it at once; the cast only removes the const of
  // CGPathRef.
  CGPtr<CGPath> cg(const_cast<CGPath*>(open->newCGPath()));
  ASSERT_TRUE(cg);
  std::vector<int> types;
  // The callback is a plain C function pointer, so the lambda captures nothing and reaches the
  // list through the info argument.
  CGPathApply(cg.get(), &types,
              [](void* info, const CGPathElement* e) { static_cast<std::vector<int>*>(info)->push_back(e->type); });
  EXPECT_EQ(types, (std::vector<int>{kCGPathElementMoveToPoint, kCGPathElementAddLineToPoint,
                                     kCGPathElementAddLineToPoint, kCGPathElementCloseSubpath}));
  EXPECT_EQ(ODBezierPath::bezierPath()->newCGPath(), nullptr);
}

TEST(ODBezierPath, FromCGPathTurnsQuadraticsIntoCubicsWithOneControlPoint) {
  CGPtr<CGPath> cg(CGPathCreateMutable());
  CGPathMoveToPoint(cg.get(), nullptr, 0, 0);
  // Control point (5, 10), end (10, 0). Using that control point twice makes a fuller curve: its
  // middle reaches y 7.5, where the quadratic's reaches 5.
  CGPathAddQuadCurveToPoint(cg.get(), nullptr, 5, 10, 10, 0);
  CGPathCloseSubpath(cg.get());
  auto p = ODBezierPath::bezierPathWithCGPath(cg.get());
  ASSERT_TRUE(p);
  ASSERT_EQ(p->elementCount(), 3u);
  const auto& curve = p->elements()[1];
  EXPECT_EQ(curve.type, kODCurveToBezierPathElement);
  EXPECT_EQ(curve.points[0], (CGPoint{5, 10}));
  EXPECT_EQ(curve.points[1], (CGPoint{5, 10}));
  EXPECT_EQ(curve.points[2], (CGPoint{10, 0}));
  EXPECT_EQ(ODBezierPath::bezierPathWithCGPath(nullptr), nullptr);
}

TEST(ODBezierPath, RemoveLastPointDropsTheCloseMarkerAndTheLastPoint) {
  auto p = polygon({{0, 0}, {10, 0}, {10, 10}}, true);
  // The point list has four entries, the last being the close marker. Dropping two leaves (0, 0)
  // and (10, 0), with no close.
  p->removeLastPoint();
  ASSERT_EQ(p->elementCount(), 2u);
  EXPECT_EQ(p->elements()[0].type, kODMoveToBezierPathElement);
  EXPECT_EQ(p->elements()[0].points[0], (CGPoint{0, 0}));
  EXPECT_EQ(p->elements()[1].type, kODLineToBezierPathElement);
  EXPECT_EQ(p->elements()[1].points[0], (CGPoint{10, 0}));

  auto two = polygon({{0, 0}, {10, 0}}, false);
  // An open path has no marker, so the two entries dropped are its two points and nothing remains.
  two->removeLastPoint();
  EXPECT_TRUE(two->isEmpty());
}

TEST(ODBezierPath, ControlPointsListClosesAsMarkerAndRefusesCurves) {
  auto p = polygon({{1, 2}, {3, 4}}, true);
  std::vector<CGPoint> points;
  std::size_t count = 0;
  ASSERT_TRUE(p->getControlPoints(&points, &count));
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(points[2], kODClosePathMarker);

  auto curved = ODBezierPath::bezierPath();
  curved->moveToPoint({0, 0});
  curved->curveToPoint({10, 0}, {3, 3}, {6, 3});
  // Recognisable values, so that any write to the results by the refused call would show.
  std::vector<CGPoint> untouched{{7, 7}};
  std::size_t keep = 42;
  EXPECT_FALSE(curved->getControlPoints(&untouched, &keep));
  EXPECT_EQ(keep, 42u);
  EXPECT_EQ(untouched.size(), 1u);
  // Removing a point of a curved path leaves it alone.
  curved->removeLastPoint();
  EXPECT_EQ(curved->elementCount(), 2u);
}

TEST(ODBezierPath, InsetScalesAboutTheCentreEmptiesOrLeavesFlatPathsAlone) {
  auto r = ODBezierPath::bezierPath();
  r->appendBezierPathWithRect(CGRectMake(0, 0, 100, 50));
  // The target is 90 by 40, so the scales are 0.9 and 0.8 about (50, 25): the left edge goes to 50
  // - 45 = 5 and the other origin coordinate to 25 - 20 = 5.
  r->insetX(5, 5);
  EXPECT_EQ(r->bounds(), CGRectMake(5, 5, 90, 40));

  auto gone = ODBezierPath::bezierPath();
  gone->appendBezierPathWithRect(CGRectMake(0, 0, 100, 50));
  // Width 40 would remain, but the height would be 50 - 60 = -10; one used-up side is enough to
  // empty the path.
  gone->insetX(30, 30);
  EXPECT_TRUE(gone->isEmpty());

  // A line has no height to scale: an outset used to divide by zero and fill it with
  // infinities.
  auto line = polygon({{0, 10}, {40, 10}}, false);
  line->insetX(-5, -5);
  ASSERT_EQ(line->elementCount(), 2u);
  EXPECT_EQ(line->elements()[1].points[0], (CGPoint{40, 10}));
  EXPECT_TRUE(std::isfinite(line->bounds().size.width));
}

TEST(ODBezierPath, MakeIntegralRoundsDownAndOffsetMoves) {
  // The negative coordinate tells rounding down from cutting off the fraction: -0.5 must become
  // -1, not 0.
  auto p = polygon({{2.7, -0.5}}, false);
  p->makeIntegral();
  EXPECT_EQ(p->elements()[0].points[0], (CGPoint{2, -1}));
  p->offsetX(3, 4);
  EXPECT_EQ(p->elements()[0].points[0], (CGPoint{5, 3}));
}

TEST(ODBezierPath, RoundedRectPathIsAPlainRectangleWithoutRadius) {
  CGPtr<CGContext> c(ODQCreateARGBBitmapContext(40, 40));
  ASSERT_TRUE(c);
  addRoundedRectPath(c.get(), CGRectMake(5, 5, 20, 10), 0, 7);
  CGPtr<CGPath> plain(const_cast<CGPath*>(CGContextCopyPath(c.get())));
  ASSERT_TRUE(plain);
  EXPECT_TRUE(ODQIsPathAxisAlignedRectangle(plain.get()));
  // Copying leaves the context's path in place; without this the next rectangle would be added to
  // the first one.
  CGContextBeginPath(c.get());

  // With radii the corners are quarter ellipses in device space: the path is no
  // rectangle, its bounds are the rectangle, and a corner point lies outside the fill.
  CGContextScaleCTM(c.get(), 1, 1);
  addRoundedRectPath(c.get(), CGRectMake(5, 5, 20, 10), 4, 2);
  CGPtr<CGPath> rounded(const_cast<CGPath*>(CGContextCopyPath(c.get())));
  ASSERT_TRUE(rounded);
  EXPECT_FALSE(ODQIsPathAxisAlignedRectangle(rounded.get()));
  const CGRect b = CGPathGetPathBoundingBox(rounded.get());
  EXPECT_NEAR(b.origin.x, 5, 1e-6);
  EXPECT_NEAR(b.size.width, 20, 1e-6);
  EXPECT_NEAR(b.size.height, 10, 1e-6);
  // The corner ellipse has its centre at (9, 7) and radii 4 and 2. For (5.3, 5.3) the sum is 0.86
  // + 0.72 = 1.58, above 1 and so outside, though the plain rectangle would hold the point.
  EXPECT_FALSE(CGPathContainsPoint(rounded.get(), nullptr, CGPointMake(5.3, 5.3), false));
  EXPECT_TRUE(CGPathContainsPoint(rounded.get(), nullptr, CGPointMake(15, 10), false));
  // The context's transform is as before.
  EXPECT_TRUE(CGAffineTransformIsIdentity(CGContextGetCTM(c.get())));
}

}  // namespace
}  // namespace od
