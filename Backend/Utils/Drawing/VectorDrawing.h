// Drawing operations shared by the readers of metafile and drawing formats, which give
// top-down geometry (origin top left): flipped shapes and text, the MacDraw object
// renderer, the Photoshop path mask and geometry strings ("640x480+10-20").
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Backend/Utils/ODGWorld.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// A top-down rectangle: y grows downwards.
struct TopDownRect {
  std::int64_t x = 0, y = 0, width = 0, height = 0;
};

CGRect flipRectToBottomUp(const TopDownRect& r, double height);
CGRect getFlippedRect(CGContextRef c, const TopDownRect& r, double height);
void fillFlippedRect(CGContextRef c, const TopDownRect& r, double height);
void strokeFlippedRect(CGContextRef c, const TopDownRect& r, double height);
void fillFlippedEllipse(CGContextRef c, const TopDownRect& r, double height);
void strokeFlippedEllipse(CGContextRef c, const TopDownRect& r, double height);
void strokeFlippedLine(CGContextRef c, double x1, double y1, double x2, double y2, double height);
void strokeFlippedArc(CGContextRef c, const TopDownRect& r, double startAngle, double arcAngle, double height);
/// r in Quartz coordinates already.
void strokeArcAndFillEllipse(CGContextRef c, CGRect r, double startAngle, double arcAngle);
void addFlippedRoundedRectPath(CGContextRef c, const TopDownRect& r, double rx, double ry, double height);
void fillFlippedRoundedRect(CGContextRef c, const TopDownRect& r, double rx, double ry, double height);
void strokeFlippedRoundedRect(CGContextRef c, const TopDownRect& r, double rx, double ry, double height);
/// Lines of Mac Roman text separated by CR or LF in the classic Macintosh font of the
/// number (getMacDrawFontName), the first baseline at top-down y + size x 3 / 4, each
/// further one 1.1 x size lower, starting at x.
void drawTextLinesWithMacFont(CGContextRef c, const char* text, long length, double x, double y, double height,
                              int fontNumber, double size);
/// The fontconfig family that stands for a classic Macintosh font: "Geneva" and
/// "Helvetica" are "Sans", "Times" is "Serif", "Monaco" and "Courier" "Monospace"; other
/// names are passed on for fontconfig to match.
std::string fontconfigFamilyForMacFont(std::string_view macName);
/// drawTextLinesWithMacFont at whole-pixel coordinates and sizes.
void drawFlippedText(CGContextRef c, const std::uint8_t* text, long length, long x, long y, double height,
                     int fontCode, long size);
/// The arc of the ellipse inscribed in r: start clockwise from 12 o'clock, positive
/// arc angles clockwise (degrees).
void addQuickDrawArc(CGContextRef c, CGRect r, double startAngle, double arcAngle);
void setFillAndStrokeRGBColor(CGContextRef c, RGBColor colour);
void setFillAndStrokeComponents(CGContextRef c, double r, double g, double b, double a);
void setLineWidthFromTable(CGContextRef c, int index, double scale);
/// 9, 10, 12, 14, 18, 24, 36, 48 points for indices 1 to 8; 12 otherwise.
int getMacDrawFontSize(int index);
/// "Chicago", "New York", "Monaco", "Venice", "London", else "Geneva".
const char* getMacDrawFontName(int code);

void swapBytes16(std::uint8_t* p);

/// Draws the objects from start to end (see the file format); returns where it stopped.
/// Fields are byte-swapped in place as they are used; nothing beyond end is touched.
std::size_t renderMacDrawObjects(CGContextRef c, std::uint8_t* data, std::size_t end, std::size_t start, int scale,
                                 double height);
void drawMacDrawIntoODGWorld(ODGWorld* world, std::uint8_t* data, std::size_t length, int scale);

/// Fills the path's area black on white in the mask and reports its bounds and which
/// edges it touches (1 when touched).
void renderPhotoshopPathMask(CGContextRef mask, Handle records, std::size_t length, int* touchTop, int* touchLeft,
                             int* touchBottom, int* touchRight, int* minX, int* minY, int* maxX, int* maxY);
void updatePathEdgeContacts(int x, int y, int width, int height, int* touchTop, int* touchLeft, int* touchBottom,
                            int* touchRight, int* minX, int* minY, int* maxX, int* maxY);
/// The big-endian 8.24 fixed-point value at data + *position; the position advances by 4.
double readPathFixed(const std::uint8_t* data, std::size_t* position);

struct GeometryRecord {
  SInt32 valid = 0;
  SInt32 width = 0, widthPresent = 0;
  SInt32 height = 0, heightPresent = 0;
  SInt32 x = 0, xSign = 0;  // sign: 0 absent, 1 plus, 2 minus
  SInt32 y = 0, ySign = 0;
};
bool parseGeometryString(GeometryRecord* out, const char* text);
bool parseDecimalNumber(const char** text, SInt32* value);

}  // namespace od
