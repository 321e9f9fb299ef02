// The placement rules the print views and the print preview share: fitting an image of
// an aspect ratio into a box, anchoring a rectangle at one of nine positions, the
// display unit of the print settings, and the pieces a picture is cut into when it is
// printed over several sheets.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Platform/Foundation/AttributedString.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// The largest rectangle of the aspect ratio (width / height) inside the box, centred.
CGRect ODPrintFitRect(double aspect, CGRect box);

/// The rectangle moved to the position (0 top left ... 8 bottom right, rows of three)
/// inside the frame, its size kept; any other position leaves it where it is.
CGRect ODPrintPositionRect(CGRect rect, std::int64_t position, CGRect frame);

/// Display units per inch: 2.54 with metric units, else 1.
double ODPrintInchMulti();
/// A length in the display unit in points.
double ODPrintDisplayUnitToPoints(double value);

/// A resolution for the size and piece formulas: files without one (0, negative or not
/// a number) count as 72 dots per inch rather than dividing by zero.
double ODPrintUsableResolution(double dpi);

/// Pieces of a picture printed over several sheets. The pixel size and resolution are
/// those of the document; pieces are cut to (0, 0, clipWidth, clipHeight), an empty
/// piece becoming a blank sheet (no rectangle). overlap is in points and applies
/// (twice) only in a direction that needs more than one sheet. Rows run from the top
/// of the picture, columns from its left.
struct ODPrintPieces {
  std::int64_t columns = 1, rows = 1;
  std::vector<std::optional<CGRect>> rects;
};
/// At most this many sheets come from one picture: beyond it the job would be a
/// stack of paper nobody meant to print.
inline constexpr std::int64_t kODPrintMaxPieces = 10000;
ODPrintPieces ODPrintPosterPieces(double pixelWidth, double pixelHeight, double xDpi, double yDpi, double scale,
                                  CGSize page, double overlap, double clipWidth, double clipHeight);

/// Pictures drawn onto PDF pages are kept at no more than this many pixels per inch of
/// the page: a printer prints no finer, and a camera picture shrunk to a page would
/// otherwise be written at its full size on every page.
inline constexpr double kODPrintPixelsPerInch = 300;
/// Draws the image into the rectangle of the context, reduced first to the print
/// resolution when the context is a PDF page and the image is finer than that; very
/// large images are drawn in bands.
void ODPrintDrawImage(CGContextRef context, CGImageRef image, CGRect rect);

/// Where one image goes on a page frame of the size (origin (0, 0)): by size mode (0
/// original, 1 fit, 2 custom scale, 3 custom width, 4 custom height), shrunk to the frame
/// in fit mode 1 when too large, with the caption under it (or in a band at the bottom of
/// the frame, the image refitted above it when there is no room), then anchored at the
/// position within the whole frame.
struct ODPrintPlacementInput {
  double pixelWidth = 0, pixelHeight = 0;
  double xDpi = 72, yDpi = 72;
  std::int64_t sizeMode = 1, fitMode = 0, position = 4, customScale = 100;
  /// The custom width or height in points.
  double customPoints = 0;
  std::optional<AttributedString> caption;
};
struct ODPrintPlacement {
  CGRect image = CGRectZero;
  CGRect textBox = CGRectZero;
  std::optional<AttributedString> text;
};
ODPrintPlacement ODPrintPlaceImage(const ODPrintPlacementInput& input, CGSize frame);

}  // namespace od
