#include "Effects/Velcron/CurveTables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using Points = std::vector<SAkimaPoint>;

std::vector<std::uint8_t> bspline(const Points& points, std::uint8_t fill = 7) {
  std::vector<std::uint8_t> table(256, fill);
  std::int16_t n = 0, order = 0;
  buildBSplineCurveTable(&n, &order, points.data(), int(points.size()), table.data());
  return table;
}

std::vector<std::uint8_t> akima(const Points& points, std::uint8_t fill = 7) {
  std::vector<std::uint8_t> table(256, fill);
  buildAkimaCurveTable(points.data(), int(points.size()), table.data());
  return table;
}

std::vector<std::uint8_t> identityTable() {
  std::vector<std::uint8_t> t(256);
  for (int i = 0; i < 256; ++i) t[i] = std::uint8_t(i);
  return t;
}

TEST(CurveTables, StraightAndFlatPointsGiveStraightAndFlatTables) {
  EXPECT_EQ(bspline({{0, 0}, {64, 64}, {128, 128}, {192, 192}, {255, 255}}), identityTable());
  EXPECT_EQ(akima({{0, 0}, {64, 64}, {128, 128}, {192, 192}, {255, 255}}), identityTable());
  EXPECT_EQ(akima({{0, 128}, {85, 128}, {170, 128}, {255, 128}}), std::vector<std::uint8_t>(256, 128));

  // Two points: the line between them, flat outside.
  const auto line = akima({{50, 100}, {150, 200}});
  for (int i = 0; i < 256; ++i) EXPECT_EQ(line[i], std::clamp(i, 50, 150) + 50) << i;
}

TEST(CurveTables, BSplineReportsItsSizeAndEndsOnItsEndPoints) {
  std::vector<std::uint8_t> table(256, 7);
  std::int16_t n = 0, order = 0;
  const Points points = {{0, 0}, {10, 10}, {10, 10}, {250, 242}, {250, 242}, {255, 255}};
  buildBSplineCurveTable(&n, &order, points.data(), 6, table.data());
  EXPECT_EQ(n, 5);
  EXPECT_EQ(order, 4);
  EXPECT_EQ(table[0], 0);
  EXPECT_EQ(table[255], 255);
  // The doubled points pull the curve close to them.
  EXPECT_NEAR(table[10], 10, 2);
  EXPECT_NEAR(table[250], 242, 3);
}

TEST(CurveTables, BSplineDoubledPointsPullHarderThanSingleOnes) {
  const auto single = bspline({{0, 0}, {64, 160}, {192, 96}, {255, 255}});
  const auto doubled = bspline({{0, 0}, {64, 160}, {64, 160}, {192, 96}, {192, 96}, {255, 255}});
  EXPECT_LT(std::abs(doubled[64] - 160), std::abs(single[64] - 160));
  EXPECT_LT(std::abs(doubled[192] - 96), std::abs(single[192] - 96));
}

TEST(CurveTables, BSplineOutsideFourToEightPointsLeavesTheTable) {
  const Points many = {{0, 0},     {30, 40},   {60, 70},   {90, 100}, {120, 130},
                       {150, 160}, {180, 190}, {210, 220}, {255, 255}};
  for (int count : {0, 1, 2, 3, 9}) {
    std::vector<std::uint8_t> table(256, 7);
    std::int16_t n = 0, order = 0;
    buildBSplineCurveTable(&n, &order, many.data(), count, table.data());
    EXPECT_EQ(table, std::vector<std::uint8_t>(256, 7)) << count << " points";
  }
  EXPECT_NE(bspline(Points(many.begin(), many.begin() + 8)), std::vector<std::uint8_t>(256, 7));
}

TEST(CurveTables, AkimaZeroWidthSegmentIsItsPointAlone) {
  // A vertical step: no slope can be divided out of it, and the curve jumps at x = 100.
  const auto table = akima({{0, 0}, {100, 50}, {100, 200}, {255, 255}});
  EXPECT_EQ(table[0], 0);
  EXPECT_EQ(table[255], 255);
  EXPECT_NEAR(table[99], 50, 2);
  EXPECT_EQ(table[100], 200);
  EXPECT_NEAR(table[101], 200, 2);
  for (int i = 1; i < 100; ++i) EXPECT_LE(table[i - 1], table[i] + 1) << i;
}

TEST(CurveTables, AkimaCornerTakesTheMeanOfTheSlopesBesideIt) {
  // Slope +1 into (128, 128) and -1 out of it, each with equal slopes on its side: the
  // slope at the corner is 0, so the curve is level there and symmetric about it.
  const auto table = akima({{0, 0}, {64, 64}, {128, 128}, {192, 64}, {255, 1}});
  EXPECT_EQ(table[128], 128);
  EXPECT_EQ(table[127], table[129]);
  EXPECT_NEAR(table[127], 128, 1);
  EXPECT_EQ(table[64], 64);
}

/// The tables of the builders beside scipy's splines over the same points: the Akima
/// table within 1 of Akima1DInterpolator between its first and last point (for slopes of
/// the curves' usual size: each of the 32 steps of a segment puts its value at the
/// nearest entry, which a steep slope turns into more than 1); the B-spline
/// table within 1 of BSpline on the builder's clamped knots, sampled and filled the same
/// way.
TEST(CurveTables, MatchScipySplines) {
  OD_REQUIRE_INSTALLED(test::havePythonModule("scipy"), "Debian's python3-scipy");
  struct Case {
    const char* kind;
    Points points;
  };
  const std::vector<Case> cases = {
      {"bspline", {{0, 0}, {10, 10}, {10, 10}, {250, 242}, {250, 242}, {255, 255}}},
      {"bspline", {{0, 0}, {40, 30}, {120, 128}, {210, 222}, {255, 255}}},
      {"bspline", {{0, 0}, {30, 60}, {90, 80}, {200, 230}}},
      {"bspline", {{0, 0}, {20, 5}, {50, 80}, {90, 100}, {140, 120}, {170, 200}, {220, 210}, {255, 255}}},
      {"bspline", {{0, 0}, {60, 90}, {128, 128}, {190, 160}, {255, 255}}},
      {"akima", {{0, 20}, {40, 60}, {90, 70}, {140, 130}, {200, 210}, {255, 240}}},
      {"akima", {{5, 10}, {30, 40}, {100, 90}, {130, 125}, {220, 200}, {250, 245}}},
      {"akima", {{0, 130}, {21, 128}, {43, 150}, {64, 128}, {85, 90}, {106, 128}, {128, 128}}},
      {"akima", {{0, 0}, {64, 64}, {128, 128}, {192, 64}, {255, 1}}},
  };
  test::ScratchFolder dir;
  {
    std::ofstream out(dir.file("cases.txt"));
    for (const Case& c : cases) {
      out << c.kind;
      for (const SAkimaPoint& p : c.points) out << ' ' << p.x << ' ' << p.y;
      out << '\n';
    }
  }
  const char* script = R"(
import sys
import numpy as np
from scipy.interpolate import Akima1DInterpolator, BSpline
folder = sys.argv[1]
out = open(folder + '/expected.txt', 'w')
for line in open(folder + '/cases.txt'):
    words = line.split()
    v = [int(w) for w in words[1:]]
    xs, ys = np.array(v[0::2], float), np.array(v[1::2], float)
    table = [-1] * 256
    if words[0] == 'akima':
        f = Akima1DInterpolator(xs, ys)
        for i in range(int(xs[0]), int(xs[-1]) + 1):
            table[i] = int(min(255, max(0, np.floor(f(i) + 0.5))))
    else:
        n = len(xs) - 1
        knots = [0 if j < 4 else (n - 2 if j > n else j - 3) for j in range(n + 5)]
        bx, by = BSpline(knots, xs, 3), BSpline(knots, ys * 257, 3)
        ts = [s * (len(xs) - 3) / 32 for s in range(33)]
        px, py = [float(bx(t)) for t in ts], [float(by(t)) for t in ts]
        for k in range(32):
            a, b = int(px[k] + 0.5), int(px[k + 1] + 0.5)
            if a == b:
                table[b] = min(255, max(0, int(py[k] / 257 + 0.5)))
            elif a < b:
                for i in range(a, b + 1):
                    y = py[k] + (py[k + 1] - py[k]) * (i - a) / (b - a)
                    table[i] = min(255, max(0, int(y / 257 + 0.5)))
    out.write(' '.join(map(str, table)) + '\n')
)";
  ASSERT_TRUE(test::runPython(dir.path(), script, dir.path()));
  std::ifstream expected(dir.file("expected.txt"));
  for (const Case& c : cases) {
    std::string line;
    ASSERT_TRUE(std::getline(expected, line));
    std::istringstream values(line);
    const auto table = std::string(c.kind) == "akima" ? akima(c.points) : bspline(c.points);
    for (int i = 0; i < 256; ++i) {
      int want = 0;
      values >> want;
      if (want >= 0) {
        EXPECT_NEAR(table[i], want, 1) << c.kind << " case " << (&c - cases.data()) << " at " << i;
      }
    }
  }
}

}  // namespace
}  // namespace od
