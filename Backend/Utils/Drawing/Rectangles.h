// Arithmetic on the core's rectangles (LongRectangleS and the QuickDraw Rect), small
// layout routines for Core Graphics rectangles, the rounded-rectangle path and one line
// of styled text.
#pragma once

#include <string>

#include "Backend/Utils/LongRectangleS.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

void setLongRectangle(LongRectangleS* r, SInt32 left, SInt32 top, SInt32 right, SInt32 bottom);
void offsetLongRectangle(LongRectangleS* r, SInt32 dh, SInt32 dv);
void insetLongRectangle(LongRectangleS* r, SInt32 dh, SInt32 dv);
SInt32 getLongRectangleWidth(const LongRectangleS& r);
SInt32 getLongRectangleHeight(const LongRectangleS& r);
void unionLongRectangles(const LongRectangleS& a, const LongRectangleS& b, LongRectangleS* out);
/// True and the intersection when it is not empty; otherwise false and all zero.
bool intersectLongRectangles(const LongRectangleS& a, const LongRectangleS& b, LongRectangleS* out);
bool equalLongRectangles(const LongRectangleS& a, const LongRectangleS& b);
bool isLongRectangleZero(const LongRectangleS& r);
/// Maps r from the source frame to the destination frame. A source frame of zero width
/// (height) maps every x (y) to the destination's left (top) edge.
void mapLongRectangle(LongRectangleS* r, const LongRectangleS& source, const LongRectangleS& destination);
void longRectangleToQDRect(const LongRectangleS& r, Rect* out);
void qdRectToLongRectangle(const Rect& r, LongRectangleS* out);
void setQDRect(Rect* r, SInt16 left, SInt16 top, SInt16 right, SInt16 bottom);
void setRGBColorFrom8Bit(RGBColor* c, UInt8 red, UInt8 green, UInt8 blue);
CGRect insetCGRect(CGRect r, CGFloat dx, CGFloat dy);

/// The main screen's usable area, top-left origin, menu bar included (the screen size
/// comes from the host; headless it is empty).
CGRect getMainScreenUsableRect();
void scaleRectToFitCentered(CGRect* rect, CGRect frame);
/// Returns round(content width / content height x 100).
int fitSizeCentered(CGRect* out, double containerWidth, double containerHeight, double contentWidth,
                    double contentHeight);
void addRoundedRectToPath(CGContextRef c, double cornerWidth, double cornerHeight, CGRect r);

/// QuickDraw style bits of drawStyledTextLine.
enum : int { kStyleBold = 0x01, kStyleItalic = 0x02, kStyleUnderline = 0x04, kStyleOutline = 0x08,
             kStyleShadow = 0x10, kStyleCondensed = 0x20 };
/// Alignments: horizontal 1 centred, 2 right; vertical 1 centred, 2 below.
void drawStyledTextLine(CGContextRef c, const std::string& family, RGBColor colour, int style, int hAlign,
                        int vAlign, double x, double y, double angle, double size, const std::string& text,
                        bool flip);

}  // namespace od
