// Drawing primitives of the line, shape, cross-hair and text tools. They draw into any
// context they are given (a layer's image and alpha contexts, the canvas preview, the
// cross-hair sample, the dash pop-up) and leave colours, line width, blend mode and
// antialiasing to the caller's context state unless said otherwise. Preferences are read
// at every call: lineType (high byte the decoration at the line's start, low byte at its
// end), lineArrowSize (multiples of the pen width), roundedRectXRadius,
// roundedRectYRadius, useBackColorToFillAndForeColorToFrame, and the user default
// "kODToolLineDashType", all of the shared backend context. Empty or inverted rectangles, and kinds, styles and decoration
// types outside the listed ones, draw nothing.
#pragma once

#include <string>
#include <vector>

#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Utils/Drawing/ODQDrawing.h"
#include "Platform/Quartz/CoreGraphics.h"
#include "Platform/Quartz/CoreText.h"

namespace od {

/// Shape kinds of drawShapeInRect.
enum ODShapeKind : int { kODShapeRectangle = 0, kODShapeRoundedRectangle = 1, kODShapeEllipse = 2, kODShapeLine = 3 };

/// The ring between the ellipse inscribed in the rectangle and the one inset by the pen
/// width, in the colour.
inline void ODQFrameEllipse(CGContextRef c, RGBColor colour, bool antialias, double penWidth, CGRect rect) {
  ODQFillEllipseRing(c, colour, antialias, penWidth, rect);
}
/// The ring of a rounded rectangle: the inner radii reduced by the pen width in proportion.
inline void ODQFrameRoundedRect(CGContextRef c, RGBColor colour, bool antialias, double rx, double ry,
                                double penWidth, CGRect rect) {
  ODQFillRoundedRectRing(c, colour, antialias, rx, ry, penWidth, rect);
}

/// Draws a shape in the rectangle (x0, y0, x1 - x0, y1 - y0). Filled shapes take the
/// context's fill, except that with useBackColorToFillAndForeColorToFrame on and no mask
/// flag they are filled with the background colour and framed with the foreground; a
/// framed rectangle lies inside the rectangle, pen width thick. Lines go through
/// drawLineWithArrows. The mask flag marks drawing into an alpha context.
void drawShapeInRect(CGContextRef c, ODDocumentData* document, int kind, bool filled, SInt16 penWidth,
                     RGBColor foreground, double x0, double y0, double x1, double y1, RGBColor background,
                     bool mask, bool antialias);
/// The corner radius a rounded rectangle uses for a preference radius and the
/// rectangle's width (height): at least 1; above twice the extent, half the extent.
double roundedRectRadiusForExtent(SInt64 radius, double extent);

/// Strokes the line in the dash of "kODToolLineDashType", the end that carries a solid
/// decoration shortened so that the line does not show through its tip, then draws the
/// decorations of lineType at the two ends.
void drawLineWithArrows(SInt16 penWidth, CGContextRef c, bool antialias, double x0, double y0, double x1,
                        double y1);
/// The start decoration at (x0, y0) pointing along the line, the end one at (x1, y1).
void drawLineArrowHeads(SInt16 penWidth, CGContextRef c, double x0, double y0, double x1, double y1);
/// One decoration (types 1 to 10) at the end point, its axis towards the other point;
/// its size is lineArrowSize x the pen width.
void drawArrowHead(SInt16 penWidth, int type, CGContextRef c, double endX, double endY, double otherX,
                   double otherY);

/// The dash lengths of a dash type (0 to 7) at a pen width; empty for solid. Antialiased
/// strokes have round caps reaching half a pen width into each gap, so their gaps are one
/// pen width longer.
std::vector<CGFloat> lineDashPattern(int type, bool antialias, double penWidth);
/// Sets the context's dash for the type; other types leave the dash alone.
void setLineDashForType(CGContextRef c, int type, bool antialias, double penWidth);

/// Adds the cross-hair of the style (0 corner, 1 to 4 one to four lines through the
/// centre) to the context's path, with the hole, the inner and the outer circle when
/// asked; the caller strokes it.
void drawCrosshairShape(CGContextRef c, int style, bool hole, bool innerCircle, bool outerCircle, double centerX,
                        double centerY, double radius, double holeFraction);

/// Sets the text in the rectangle (lines broken to its width, running down from its top
/// edge), rotated by the angle (radians) about the rectangle's centre and clipped to it:
/// in its own colours into the image context (the text colour where it has none), and
/// opaque (black) into the alpha context.
/// With eraseBackground the rectangle is first filled with the background colour, and
/// made opaque in the alpha context. Either context may be null.
void drawAttributedTextInContexts(CGContextRef image, CGContextRef alpha, const AttributedString& text,
                                  bool eraseBackground, RGBColor background, RGBColor textColor, double angle,
                                  double x, double y, double width, double height, bool antialias);
/// drawAttributedTextInContexts into the current layer's image and alpha contexts.
void drawTextIntoDocument(ODDocumentData* document, const AttributedString& text, bool eraseBackground,
                          RGBColor background, RGBColor foreground, bool antialias, double angle, double x, double y,
                          double width, double height);

}  // namespace od
