// Plane projective transform from point pairs, by linear least squares in extended
// precision. The unskew operation pairs the four marked corners of a picture with the
// corners of its target rectangle, solves, and maps every target pixel back with the
// eight coefficients:
//   u = (p1 x + p3 y + p5) / (p7 x + p8 y + 1),  v = (p2 x + p4 y + p6) / (p7 x + p8 y + 1).
#pragma once

namespace od {

/// Pairs one solver holds at most.
inline constexpr int kPerspectiveMaxPairs = 15;

struct PerspectiveSolver {
  int pairCount;
  int equationCount;  // always twice pairCount
  long double sourceX[kPerspectiveMaxPairs];
  long double sourceY[kPerspectiveMaxPairs];
  long double targetU[kPerspectiveMaxPairs];
  long double targetV[kPerspectiveMaxPairs];
  long double design[2 * kPerspectiveMaxPairs][8];
  long double rightSide[2 * kPerspectiveMaxPairs];
  long double normalMatrix[8][8];
  long double normalVector[8];
  long double coefficients[8];  // p1 to p8
};

/// A zero-filled solver in *solver; false (and null) when it cannot be allocated.
bool createPerspectiveSolver(PerspectiveSolver** solver);
/// Frees the solver and sets the pointer to null; nothing for null.
void destroyPerspectiveSolver(PerspectiveSolver** solver);
void clearPerspectivePoints(PerspectiveSolver* solver);
/// Appends the pair (x, y) -> (u, v). A pair beyond the capacity, or one with a
/// coordinate that is not finite, is refused (false) and the solver keeps its pairs.
bool addPerspectivePointPair(PerspectiveSolver* solver, long double x, long double y, long double u, long double v);
/// Solves for p1 to p8 (kept in the solver). False when the pairs do not fix a
/// transform (fewer than four, repeated points, three collinear corners): the
/// elimination meets a vanishing pivot, and the coefficients are then all zero.
bool solvePerspectiveTransform(PerspectiveSolver* solver);
/// Maps one point with the solved coefficients.
void applyPerspectiveTransform(const PerspectiveSolver* solver, double* u, double* v, double x, double y);

// The steps of the solve, in their order.
void buildPerspectiveDesignMatrix(PerspectiveSolver* solver);
void buildPerspectiveRightSide(PerspectiveSolver* solver);
void computePerspectiveNormalMatrix(PerspectiveSolver* solver);
void computePerspectiveNormalVector(PerspectiveSolver* solver);
/// Gauss-Jordan inversion in place without pivoting; false on a vanishing pivot.
bool invertPerspectiveNormalMatrix(PerspectiveSolver* solver);
void computePerspectiveSolution(PerspectiveSolver* solver);

}  // namespace od
