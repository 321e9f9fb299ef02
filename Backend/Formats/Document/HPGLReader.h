// HP-GL and HP-GL/2 plot files (with the PCL escapes HP-GL/2 files carry). The command
// stream (HPGLStream.cpp) cuts a plot into two-letter commands; the measuring pass
// (HPGLReader.cpp) finds the extent in plotter units (0.025 mm), counts the pages and
// collects the pen colours; the drawing pass (HPGLDrawing.cpp) draws one page into a
// transparent bitmap of that extent at the chosen resolution.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
struct ProgressReporter;
struct DetectionRequest;
struct FSRef;

/// Pens a plot may define with NP; larger counts are held to it.
inline constexpr SInt64 kHPGLMaxPens = 256;
/// Bytes the rows of one PCL raster picture may hold.
inline constexpr SInt64 kHPGLMaxRasterBytes = SInt64(1) << 26;
/// Pixels a plot's bitmap may have; a larger one fails with -41 before its bitmap.
inline constexpr SInt64 kHPGLMaxPixels = SInt64(1) << 28;

/// The reader's options, read once per read from the user defaults.
struct HPGLOptions {
  double resolution = 300;
  double scaleFactor = 1;
  bool minPixelSize = true;
  bool supportSCIP = false;
  double p1x = 0, p1y = 0, p2x = 9640, p2y = 7120;
  bool ignoreIllegalValues = true;
  SInt16 rotation = 0;
  bool mirrorVertical = false;
  std::string fontName;
  double penWidths[8] = {0.25, 0.35, 0.5, 0.7, 1.0, 1.2, 1.2, 1.2};
  RGBColor penColours[8] = {};
};

struct HPGLPen {
  UInt16 red = 0, green = 0, blue = 0;  // 8-bit components
  double width = 0.1;  // millimetres
};

struct HPGLPlotState {
  HPGLOptions options;
  // Input
  SInt64 dataLength = 0;
  UInt16 mnemonic = 0;
  SInt64 parameterStart = 0, parameterEnd = 0;
  // Pen
  double penX = 0, penY = 0;
  bool penDown = false, absolute = true;
  SInt16 selectedPen = 1, lineType = 1;
  SInt64 penCount = 1;
  std::vector<HPGLPen> pens;  // empty until NP
  double defaultWidths[8] = {};
  bool penApplied = false;
  // Extent
  double minX = 1e20, maxX = -1e20, minY = 1e20, maxY = -1e20;
  double offsetX = 0, offsetY = 0;
  double fx = 1, fy = 1;
  // Coordinate system
  double scaleX = 1, scaleY = 1;
  double p1x = 0, p1y = 0, p2x = 0, p2y = 0;
  // Labels
  double direction = 0;
  double charWidth = 2.5, charHeight = 3.5;
  SInt16 labelOrigin = 1;
  UInt8 terminator = 3;
  SInt32 font = 277;
  // Polygon
  bool polygonMode = false, subPolygon = false, firstPointPending = false;
  double polygonStartX = 0, polygonStartY = 0;
  // PCL
  bool cidGiven = false;
  UInt16 cid[6] = {};
  SInt64 rasterWidth = 0, rasterHeight = 0, destinationWidth = 0, destinationHeight = 0;
  SInt32 compression = -1;
  double rasterResolution = 72;
  SInt64 pclX = 0, pclY = 0;
  SInt64 rasterRows = 0;
  SInt64 rasterRowBytes = 0;
  std::vector<UInt8> rasterData;
  bool measuring = false;
  // Pages: every PG's start is kept (the first is the start of the file).
  SInt64 pageCount = 0;
  std::vector<SInt64> pageStarts;
  // Drawing
  CGContextRef drawing = nullptr;
  double contextHeight = 0;
  double xdpi = 300;
  // Colours collected into the palette
  SInt32 colourCount = 0;
};

constexpr UInt16 hpglMnemonic(char a, char b) { return UInt16(UInt16(UInt8(a)) << 8 | UInt8(b)); }

/// The options of the context's user defaults (their registered defaults when absent).
HPGLOptions readHPGLOptions(ODBContextManager* context);

// ---- The command stream (HPGLStream.cpp) ---------------------------------------------

/// Reads the next command into the state (mnemonic, parameter range) and moves the
/// position behind it; the mnemonic is 0 when the data ended first.
void readNextHPGLCommand(HPGLPlotState& state, ODDocumentData* document, const UInt8* bytes, SInt64* position);
void skipHPGLParameterSeparators(HPGLPlotState& state, const UInt8* bytes);
/// The next number of the parameter range; gotNumber false (value 0) once it is used up.
double readHPGLNumber(HPGLPlotState& state, const UInt8* bytes, bool* gotNumber);
/// The next PE number at the position (sevenBit: base 32); every read stops at length.
SInt64 readHPGLEncodedNumber(const UInt8* bytes, SInt64 length, SInt64* position, bool sevenBit);
/// The label of the parameter range, HP Roman-8 letters made Latin-1, as UTF-8.
std::string decodeHPGLLabelText(const HPGLPlotState& state, const UInt8* bytes);
void addHPGLPaletteColour(HPGLPlotState& state, ODDocumentData* document, UInt8 red, UInt8 green, UInt8 blue);
/// Pen state as after IN; PCL state as at the start of a pass.
void resetHPGLPenState(HPGLPlotState& state);
void resetHPGLPCLState(HPGLPlotState& state);
/// The pair (x, y) scaled and turned by the rotation option.
void transformHPGLPair(const HPGLPlotState& state, double* x, double* y);
/// DI, DT, IP, SC, SD, SI, SR and SS, which both passes read alike; false for any other
/// command.
bool applyHPGLSettingCommand(HPGLPlotState& state, const UInt8* bytes);
/// The end of a PCL raster picture: measured or drawn by the pass.
void finishHPGLRaster(HPGLPlotState& state, ODDocumentData* document);

// ---- The passes ----------------------------------------------------------------------

/// The measuring pass; false when the file does not start with an accepted command.
bool measureHPGLPlot(ODBContextManager* context, HPGLPlotState& state, ODDocumentData* document, const UInt8* bytes,
                     SInt64 position, const volatile UInt8* cancel);
/// Extent limits, offsets and pixels per plotter unit once measured.
void prepareHPGLDrawing(HPGLPlotState& state, ODDocumentData* document);
/// The bitmap size W x H (without the 4-pixel margin) within 32 and 8000; may lower the
/// pixels per plotter unit.
void computeHPGLImageSize(HPGLPlotState& state, SInt64* width, SInt64* height);
/// Draws the page into state.drawing (height state.contextHeight).
void drawHPGLPage(ODBContextManager* context, HPGLPlotState& state, ODDocumentData* document, const UInt8* bytes,
                  const volatile UInt8* cancel, SInt64 pageIndex);

/// Reads the plot into the document; probeOnly (detection) takes only the plot file
/// extensions.
bool readHPGLImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                   int reportMode, const std::string& fileName, bool probeOnly, ProgressReporter* progress,
                   void* subImageState);

/// Writes the plot file as the PDF file name in the folder, a page per plot page (one
/// without PG), each the page's bitmap at the HPGL resolution on a media box of its
/// pixel size. False, and nothing written, when the file cannot be read, is no plot or
/// the PDF cannot be made.
bool convertHPGLToPDF(ODBContextManager* context, const FSRef* sourceFile, const FSRef* destinationFolder,
                      const std::string& name);

bool probeHPGLImageRequest(DetectionRequest& request);
bool readHPGLImageRequest(DetectionRequest& request);

}  // namespace od
