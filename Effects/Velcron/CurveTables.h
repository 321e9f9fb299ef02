// The curve builders: 256-entry u8 tables through a few control points. The B-spline
// smooths (it passes through its first and last point and is pulled toward the others);
// the Akima spline passes through every point. Used by Velcron, Mordane and the editing
// engine's highlights and shadows.
#pragma once

#include <cstdint>

#include "Effects/Velcron/Velcron.h"

namespace od {

/// Fills the table from a uniform clamped cubic B-spline over 4 to 8 points and reports
/// count - 1 and the order 4. Entries the curve does not reach keep their content; with
/// fewer than 4 or more than 8 points the table is left unchanged.
void buildBSplineCurveTable(std::int16_t* pointsMinusOne, std::int16_t* order, const SAkimaPoint* points,
                            int count, std::uint8_t* table);

/// Fills the table with the Akima spline through the points (with fewer than 3, the line
/// through the first two; at most 64 points are read); outside the points' span the end
/// values continue flat. A segment whose x falls writes nothing but shapes its
/// neighbours' slopes; a segment of zero width is its first point alone.
void buildAkimaCurveTable(const SAkimaPoint* points, int count, std::uint8_t* table);

}  // namespace od
