/*
 * Checks the solver on mappings with known answers, against NumPy's least squares on more pairs
 * than a transform needs, and on input it must refuse. Two of the tests run several point sets
 * through one solver and clear the pairs between them, which also shows that nothing of an earlier
 * set leaks into the next solve.
 */
#include "Backend/Shared/ImageOps/PerspectiveSolver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "tests/RequiredTools.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

// Ties the solver to the test's scope, so it is freed even when a failed ASSERT returns early. The
// constructor uses EXPECT because ASSERT's plain return does not compile in a constructor.
struct SolverHolder {
  PerspectiveSolver* solver = nullptr;
  SolverHolder() { EXPECT_TRUE(createPerspectiveSolver(&solver)); }
  ~SolverHolder() { destroyPerspectiveSolver(&solver); }
};

struct Pair {
  double x, y, u, v;
};

TEST(PerspectiveSolver, TranslationAndTrueProjection) {
  SolverHolder h;
  // Pairs added before a clear take no part.
  addPerspectivePointPair(h.solver, 1, 2, 300, 400);
  clearPerspectivePoints(h.solver);
  for (const Pair& p : {Pair{0, 0, 5000, 5000}, {100, 0, 5100, 5000}, {100, 50, 5100, 5050}, {0, 50, 5000, 5050}})
    ASSERT_TRUE(addPerspectivePointPair(h.solver, p.x, p.y, p.u, p.v));
  ASSERT_TRUE(solvePerspectiveTransform(h.solver));
  // A pure shift by 5000 both ways: p1 and p4 keep the scale at 1, p5 and p6 carry the shift, and
  // zeros in p7 and p8 hold the denominator at 1.
  const double expected[8] = {1, 0, 0, 1, 5000, 5000, 0, 0};
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(double(h.solver->coefficients[i]), expected[i], 1e-9) << "p" << i + 1;

  // A trapezoid onto a rectangle passes through every corner.
  const Pair corners[] = {{12, 30, 5000, 5000}, {410, 5, 5400, 5000}, {390, 300, 5400, 5300}, {40, 280, 5000, 5300}};
  clearPerspectivePoints(h.solver);
  for (const Pair& p : corners) addPerspectivePointPair(h.solver, p.x, p.y, p.u, p.v);
  ASSERT_TRUE(solvePerspectiveTransform(h.solver));
  for (const Pair& p : corners) {
    double u = 0, v = 0;
    // Four pairs give eight equations for eight unknowns, so the fit is exact and only rounding
    // separates a mapped corner from its target.
    applyPerspectiveTransform(h.solver, &u, &v, p.x, p.y);
    EXPECT_NEAR(u, p.u, 1e-6);
    EXPECT_NEAR(v, p.v, 1e-6);
  }
}

TEST(PerspectiveSolver, LeastSquaresAgreesWithNumpy) {
  OD_REQUIRE_INSTALLED(test::havePythonModule("numpy"), "Debian's python3-numpy");
  // Nine noisy pairs of a perspective mapping: an over-determined system.
  std::vector<Pair> pairs;
  for (int i = 0; i < 9; ++i) {
    // A 3 by 3 grid, skewed by the terms in i. For i = 4, x is 30 + 97 + 12 = 139 and y is 20 + 71
    // - 8 = 83, so d is 1.0722.
    const double x = 30 + 97 * (i % 3) + 3 * i, y = 20 + 71 * (i / 3) - 2 * i;
    const double d = 0.0004 * x + 0.0002 * y + 1;
    pairs.push_back({x, y, (1.1 * x + 0.2 * y + 5000) / d + 0.3 * std::sin(i), (-0.1 * x + 0.9 * y + 5000) / d +
                                                                                   0.3 * std::cos(i)});
  }
  SolverHolder h;
  for (const Pair& p : pairs) ASSERT_TRUE(addPerspectivePointPair(h.solver, p.x, p.y, p.u, p.v));
  ASSERT_TRUE(solvePerspectiveTransform(h.solver));

  test::ScratchFolder folder;
  std::ostringstream data;
  // Seventeen significant digits carry a double through text unchanged, so both fits start from
  // the same numbers.
  data.precision(17);
  for (const Pair& p : pairs) data << p.x << ' ' << p.y << ' ' << p.u << ' ' << p.v << '\n';
  std::ofstream(folder.file("pairs.txt")) << data.str();
  // The script solves the design rows directly, with u and v not negated, instead of forming
  // normal equations, so it reaches the same minimum by another route. It writes one mapped point
  // per pair, in input order, which the reading loop below relies on.
  const std::string script = R"(import sys, numpy as np
rows, rhs = [], []
for line in open(sys.argv[1]):
    x, y, u, v = map(float, line.split())
    rows.append([x, 0, y, 0, 1, 0, -x*u, -y*u]); rhs.append(u)
    rows.append([0, x, 0, y, 0, 1, -x*v, -y*v]); rhs.append(v)
p = np.linalg.lstsq(np.array(rows), np.array(rhs), rcond=None)[0]
with open(sys.argv[2], 'w') as out:
    for line in open(sys.argv[1]):
        x, y = map(float, line.split()[:2])
        d = p[6]*x + p[7]*y + 1
        out.write('%.12f %.12f\n' % ((p[0]*x + p[2]*y + p[4]) / d, (p[1]*x + p[3]*y + p[5]) / d))
)";
  ASSERT_TRUE(test::runPython(folder.path(), script, folder.file("pairs.txt") + " " + folder.file("mapped.txt")));
  std::ifstream mapped(folder.file("mapped.txt"));
  for (const Pair& p : pairs) {
    double nu = 0, nv = 0, u = 0, v = 0;
    ASSERT_TRUE(mapped >> nu >> nv);
    applyPerspectiveTransform(h.solver, &u, &v, p.x, p.y);
    // The noise keeps the fit from meeting p.u and p.v exactly, so the reference is NumPy's mapped
    // point and not the pair's own target.
    EXPECT_NEAR(u, nu, 1e-3);
    EXPECT_NEAR(v, nv, 1e-3);
  }
}

TEST(PerspectiveSolver, RefusesASixteenthPairAndSingularSystems) {
  SolverHolder h;
  for (int i = 0; i < kPerspectiveMaxPairs; ++i) EXPECT_TRUE(addPerspectivePointPair(h.solver, i, i * i, i, i));
  EXPECT_FALSE(addPerspectivePointPair(h.solver, 99, 99, 99, 99));
  // The refused pair must leave both counts as they were.
  EXPECT_EQ(h.solver->pairCount, kPerspectiveMaxPairs);
  EXPECT_EQ(h.solver->equationCount, 2 * kPerspectiveMaxPairs);

  // Three collinear corners, a repeated point, too few pairs: no transform, and the
  // coefficients stay finite.
  const std::vector<std::vector<Pair>> singular = {
      {{0, 0, 5000, 5000}, {50, 0, 5050, 5000}, {100, 0, 5100, 5000}, {0, 50, 5000, 5050}},
      {{0, 0, 5000, 5000}, {0, 0, 5000, 5000}, {100, 50, 5100, 5050}, {0, 50, 5000, 5050}},
      {{0, 0, 5000, 5000}, {100, 50, 5100, 5050}, {0, 50, 5000, 5050}},
  };
  for (const auto& set : singular) {
    // Needed from the first round on: the solver is still full from the loop above and would
    // refuse every new pair.
    clearPerspectivePoints(h.solver);
    for (const Pair& p : set) addPerspectivePointPair(h.solver, p.x, p.y, p.u, p.v);
    EXPECT_FALSE(solvePerspectiveTransform(h.solver));
    for (long double p : h.solver->coefficients) EXPECT_TRUE(std::isfinite(p));
  }
  PerspectiveSolver* none = nullptr;
  destroyPerspectiveSolver(&none);
}

}  // namespace
}  // namespace od
