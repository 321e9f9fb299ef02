/*
 * Fits the eight coefficients of a projective mapping to point pairs through the normal equations.
 * Each pair yields two linear equations; their normal matrix is inverted in place and multiplied
 * by the normal vector. The steps hand results on through the solver's arrays, so they work only
 * in the order solvePerspectiveTransform runs them. Mapping a point afterwards reads nothing but
 * the coefficients.
 */
#include "Backend/Shared/ImageOps/PerspectiveSolver.h"

#include <cmath>
#include <cstdlib>
#include <new>

namespace od {

bool createPerspectiveSolver(PerspectiveSolver** solver) {
  if (!solver) return false;
  *solver = static_cast<PerspectiveSolver*>(std::calloc(1, sizeof(PerspectiveSolver)));
  return *solver != nullptr;
}

void destroyPerspectiveSolver(PerspectiveSolver** solver) {
  if (!solver || !*solver) return;
  std::free(*solver);
  *solver = nullptr;
}

// Resetting the counts is enough, since the loops over pairs and equations stop at them. The
// coefficients of the last solve stay.
void clearPerspectivePoints(PerspectiveSolver* solver) {
  if (!solver) return;
  solver->pairCount = 0;
  solver->equationCount = 0;
}

bool addPerspectivePointPair(PerspectiveSolver* solver, long double x, long double y, long double u, long double v) {
  // The arrays hold fifteen pairs; a sixteenth used to be written past them.
  if (!solver || solver->pairCount < 0 || solver->pairCount >= kPerspectiveMaxPairs) return false;
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(u) || !std::isfinite(v)) return false;
  const int j = solver->pairCount++;
  solver->sourceX[j] = x;
  solver->sourceY[j] = y;
  solver->targetU[j] = u;
  solver->targetV[j] = v;
  solver->equationCount = 2 * solver->pairCount;
  return true;
}

void buildPerspectiveDesignMatrix(PerspectiveSolver* s) {
  for (int j = 0; j < s->pairCount; ++j) {
    const long double x = s->sourceX[j], y = s->sourceY[j], u = s->targetU[j], v = s->targetV[j];
    long double* first = s->design[2 * j];
    long double* second = s->design[2 * j + 1];
    // Multiplying the formula for u by its denominator gives an equation linear in the
    // coefficients: x p1 + y p3 + p5 - x u p7 - y u p8 = u. The pair (2, 3) -> (10, 20) makes the
    // rows 2 0 3 0 1 0 -20 -30 and 0 2 0 3 0 1 -40 -60.
    const long double a[8] = {x, 0, y, 0, 1, 0, -x * u, -y * u};
    const long double b[8] = {0, x, 0, y, 0, 1, -x * v, -y * v};
    for (int k = 0; k < 8; ++k) {
      first[k] = a[k];
      second[k] = b[k];
    }
  }
}

void buildPerspectiveRightSide(PerspectiveSolver* s) {
  for (int j = 0; j < s->pairCount; ++j) {
    // Stored negated; computePerspectiveSolution negates its sums again, so the signs cancel.
    s->rightSide[2 * j] = -s->targetU[j];
    s->rightSide[2 * j + 1] = -s->targetV[j];
  }
}

void computePerspectiveNormalMatrix(PerspectiveSolver* s) {
  for (int i = 0; i < 8; ++i)
    for (int k = 0; k < 8; ++k) {
      long double sum = 0;
      for (int r = 0; r < s->equationCount; ++r) sum += s->design[r][i] * s->design[r][k];
      s->normalMatrix[i][k] = sum;
    }
}

void computePerspectiveNormalVector(PerspectiveSolver* s) {
  for (int i = 0; i < 8; ++i) {
    long double sum = 0;
    for (int r = 0; r < s->equationCount; ++r) sum += s->design[r][i] * s->rightSide[r];
    s->normalVector[i] = sum;
  }
}

bool invertPerspectiveNormalMatrix(PerspectiveSolver* s) {
  auto& n = s->normalMatrix;
  // A pivot is what is left of its diagonal entry after the rows above were taken out;
  // for the positive semi-definite normal matrix it vanishes (up to rounding) exactly
  // when its column depends on the ones before, and dividing by it gave non-finite or
  // meaningless coefficients.
  long double diagonal[8];
  for (int i = 0; i < 8; ++i) diagonal[i] = n[i][i];
  for (int i = 0; i < 8; ++i) {
    const long double pivot = n[i][i];
    // The strict comparison also refuses a zero diagonal, where both sides are 0.
    if (!std::isfinite(pivot) || !(std::fabs(pivot) > std::fabs(diagonal[i]) * 1e-15L)) return false;
    // Writing 1 before the division leaves 1 / pivot here (0.25 for a pivot of 4), so the inverse
    // grows inside the same array.
    n[i][i] = 1;
    for (int k = 0; k < 8; ++k) n[i][k] /= pivot;
    for (int r = 0; r < 8; ++r) {
      if (r == i) continue;
      // Saved because the cell is cleared next, to collect its entry of the inverse, -f / pivot.
      const long double f = n[r][i];
      n[r][i] = 0;
      for (int k = 0; k < 8; ++k) n[r][k] -= f * n[i][k];
    }
  }
  return true;
}

void computePerspectiveSolution(PerspectiveSolver* s) {
  for (int i = 0; i < 8; ++i) {
    long double sum = 0;
    for (int k = 0; k < 8; ++k) sum += s->normalMatrix[i][k] * s->normalVector[k];
    s->coefficients[i] = -sum;
  }
}

bool solvePerspectiveTransform(PerspectiveSolver* s) {
  if (!s) return false;
  // Zeroed before the first check, so the early returns leave no coefficients of an earlier solve.
  for (long double& p : s->coefficients) p = 0;
  if (s->pairCount < 4) return false;
  buildPerspectiveDesignMatrix(s);
  buildPerspectiveRightSide(s);
  computePerspectiveNormalMatrix(s);
  computePerspectiveNormalVector(s);
  if (!invertPerspectiveNormalMatrix(s)) return false;
  computePerspectiveSolution(s);
  for (long double p : s->coefficients)
    if (!std::isfinite(p)) {
      for (long double& q : s->coefficients) q = 0;
      return false;
    }
  return true;
}

void applyPerspectiveTransform(const PerspectiveSolver* s, double* u, double* v, double x, double y) {
  const long double* p = s->coefficients;
  const long double lx = x, ly = y;
  const long double denominator = p[6] * lx + p[7] * ly + 1;
  const double numeratorU = double(p[0] * lx + p[2] * ly + p[4]);
  const double numeratorV = double(p[1] * lx + p[3] * ly + p[5]);
  *u = double(numeratorU / denominator);
  *v = double(numeratorV / denominator);
}

}  // namespace od
