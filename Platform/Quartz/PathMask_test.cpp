#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Quartz/PathMask.h"
#include "Platform/Quartz/QuartzTasks.h"

namespace od {
namespace {

using Bytes = std::vector<std::uint8_t>;

// What a grey context of the mask's size with antialiasing off paints of the path, as mask
// rows (the bottom row first).
Bytes paintedByContext(CGPathRef path, bool evenOdd, CGPoint origin, std::size_t w, std::size_t h) {
  CGPtr<CGColorSpace> grey(CGColorSpaceCreateWithName(kCGColorSpaceGenericGray));
  CGPtr<CGContext> c(CGBitmapContextCreate(nullptr, w, h, 8, 0, grey.get(), 0));
  CGContextSetShouldAntialias(c.get(), false);
  CGContextTranslateCTM(c.get(), -origin.x, -origin.y);
  CGContextSetGrayFillColor(c.get(), 1, 1);
  CGContextAddPath(c.get(), path);
  if (evenOdd) CGContextEOFillPath(c.get());
  else CGContextFillPath(c.get());
  const auto* data = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c.get()));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(c.get());
  Bytes rows(w * h);
  for (std::size_t i = 0; i < h; ++i)
    for (std::size_t x = 0; x < w; ++x) rows[i * w + x] = data[(h - 1 - i) * rowBytes + x] >= 128 ? 255 : 0;
  return rows;
}

PathMaskRuns runsOf(const Bytes& rows, std::size_t w, std::size_t h) {
  PathMaskRuns out;
  out.rowStart.push_back(0);
  for (std::size_t i = 0; i < h; ++i) {
    for (std::size_t x = 0; x < w;) {
      if (!rows[i * w + x]) {
        ++x;
        continue;
      }
      const std::size_t first = x;
      while (x < w && rows[i * w + x]) ++x;
      out.runs.emplace_back(std::uint32_t(first), std::uint32_t(x));
    }
    out.rowStart.push_back(out.runs.size());
  }
  return out;
}

PathMaskExtent extentOf(const Bytes& rows, std::size_t w, std::size_t h) {
  PathMaskExtent e{long(w), long(h), 0, 0};
  for (std::size_t i = 0; i < h; ++i)
    for (std::size_t x = 0; x < w; ++x)
      if (rows[i * w + x]) {
        e.x0 = std::min(e.x0, long(x)), e.x1 = std::max(e.x1, long(x) + 1);
        e.y0 = std::min(e.y0, long(i)), e.y1 = std::max(e.y1, long(i) + 1);
      }
  return e.empty() ? PathMaskExtent{} : e;
}

CGPtr<CGPath> polygon(const std::vector<CGPoint>& points) {
  CGPtr<CGPath> p(CGPathCreateMutable());
  CGPathMoveToPoint(p.get(), nullptr, points[0].x, points[0].y);
  for (std::size_t i = 1; i < points.size(); ++i) CGPathAddLineToPoint(p.get(), nullptr, points[i].x, points[i].y);
  CGPathCloseSubpath(p.get());
  return p;
}

// A wavy ring of n points about (cx, cy), turning twice round when twice is set (so that
// the rules differ inside).
CGPtr<CGPath> wavy(double cx, double cy, double r, std::size_t n, bool twice) {
  std::vector<CGPoint> points;
  const double turns = twice ? 2 : 1;
  for (std::size_t i = 0; i < n; ++i) {
    const double a = turns * 2 * M_PI * double(i) / double(n);
    const double q = r * (1 + 0.08 * std::sin(12 * a) + (twice && i >= n / 2 ? -0.3 : 0));
    points.push_back({cx + q * std::cos(a), cy + q * std::sin(a)});
  }
  return polygon(points);
}

// The mask fill covers exactly the pixels the context paints, and reports exactly their
// runs and extent, by both rules, for shapes with edges through pixel centres, shapes
// beyond the mask, curves, and masks large enough to be filled in bands on the runner's
// threads and wider than one cairo surface (whose runs join across the strips).
TEST(PathMask, CoversWhatAContextWithoutAntialiasingPaints) {
  struct Case {
    const char* what;
    CGPtr<CGPath> path;
    CGPoint origin;
    std::size_t width, height;
  };
  CGPtr<CGPath> ellipse(CGPathCreateMutable());
  CGPathAddEllipseInRect(ellipse.get(), nullptr, CGRectMake(10.3, 7.6, 70.25, 41.5));
  CGPtr<CGPath> bigEllipse(CGPathCreateMutable());
  CGPathAddEllipseInRect(bigEllipse.get(), nullptr, CGRectMake(1000, 600, 1100.5, 899.75));
  CGPtr<CGPath> strip(CGPathCreateMutable());
  CGPathAddEllipseInRect(strip.get(), nullptr, CGRectMake(-20, 0.5, 20060, 7));
  Case cases[] = {
      {"a star crossing itself", polygon({{5, 5}, {45.5, 30.25}, {2.5, 30.5}, {40, 2}, {25, 40.5}}), {0, 0}, 50, 44},
      {"edges through pixel centres", polygon({{0.5, 0.5}, {9.5, 0.5}, {9.5, 6.5}, {4.5, 11.5}, {0.5, 6.5}}), {0, 0}, 12, 12},
      {"beyond the mask on every side", polygon({{-30, 10}, {40, -25}, {90, 35}, {20, 80}}), {0, 0}, 60, 50},
      {"a curve in a mask moved away from the origin", CGPtr<CGPath>(CGPathCreateMutableCopy(ellipse.get())), {7, 5}, 80, 48},
      {"a ring of many points turning twice", wavy(600, 500, 420, 5000, true), {0, 0}, 1200, 1000},
      {"a large curve", CGPtr<CGPath>(CGPathCreateMutableCopy(bigEllipse.get())), {990, 580}, 1130, 930},
      {"wider than a cairo surface", CGPtr<CGPath>(CGPathCreateMutableCopy(strip.get())), {0, 0}, 20010, 9},
  };
  QuartzTaskRunner runner;  // bands on threads of their own, started in reverse order
  runner.bands = [] { return 7u; };
  runner.run = [](std::size_t count, void (*task)(void*, std::size_t), void* context) {
    std::vector<std::thread> threads;
    for (std::size_t i = count; i-- > 0;) threads.emplace_back(task, context, i);
    for (std::thread& t : threads) t.join();
  };
  for (const Case& c : cases)
    for (bool evenOdd : {true, false})
      for (bool bands : {false, true}) {
        SCOPED_TRACE(std::string(c.what) + (evenOdd ? ", even-odd" : ", non-zero") + (bands ? ", bands" : ""));
        const std::size_t w = c.width, h = c.height;
        const Bytes expected = paintedByContext(c.path.get(), evenOdd, c.origin, w, h);
        setQuartzTaskRunner(bands ? runner : QuartzTaskRunner{});
        // Replacing: bytes of any value before, exactly the painted pixels after.
        Bytes mask(w * h, 77);
        PathMaskExtent extent;
        PathMaskRuns runs;
        const bool any = fillPathIntoMask(c.path.get(), evenOdd, c.origin, mask.data(), w, w, h,
                                          PathMaskWrite::replace, &extent, &runs);
        // Adding: a pattern stays where nothing is painted.
        Bytes added(w * h);
        for (std::size_t i = 0; i < added.size(); ++i) added[i] = i % 7 == 0 ? 255 : 0;
        Bytes addedExpected = added;
        for (std::size_t i = 0; i < added.size(); ++i) addedExpected[i] |= expected[i];
        fillPathIntoMask(c.path.get(), evenOdd, c.origin, added.data(), w, w, h, PathMaskWrite::add, nullptr);
        setQuartzTaskRunner({});
        const PathMaskExtent want = extentOf(expected, w, h);
        const PathMaskRuns wantRuns = runsOf(expected, w, h);
        EXPECT_TRUE(any);
        EXPECT_TRUE(mask == expected);
        EXPECT_TRUE(runs.rowStart == wantRuns.rowStart && runs.runs == wantRuns.runs);
        EXPECT_TRUE(added == addedExpected);
        EXPECT_EQ(extent.x0, want.x0);
        EXPECT_EQ(extent.y0, want.y0);
        EXPECT_EQ(extent.x1, want.x1);
        EXPECT_EQ(extent.y1, want.y1);
      }
}

// Rows wider than the mask's width are left alone past it; a path that covers nothing
// answers no pixels and replaces every byte with 0.
TEST(PathMask, WritesOnlyTheMaskAndReportsNothingCovered) {
  CGPtr<CGPath> inside = polygon({{1, 1}, {5, 1}, {5, 4}});
  Bytes rows(4 * 10, 9);  // 8 columns used of 10
  EXPECT_TRUE(fillPathIntoMask(inside.get(), false, {0, 0}, rows.data(), 10, 8, 4, PathMaskWrite::replace, nullptr));
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(rows[i * 10 + 8], 9);
    EXPECT_EQ(rows[i * 10 + 9], 9);
  }
  CGPtr<CGPath> away = polygon({{100, 100}, {110, 100}, {110, 110}});
  PathMaskExtent extent{1, 2, 3, 4};
  EXPECT_FALSE(fillPathIntoMask(away.get(), true, {0, 0}, rows.data(), 10, 8, 4, PathMaskWrite::replace, &extent));
  EXPECT_TRUE(extent.empty());
  for (std::size_t i = 0; i < 4; ++i)
    for (std::size_t x = 0; x < 8; ++x) EXPECT_EQ(rows[i * 10 + x], 0);
}

}  // namespace
}  // namespace od
