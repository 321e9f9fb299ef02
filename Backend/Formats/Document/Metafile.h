// Windows metafiles (WMF, placeable or plain) and enhanced metafiles (EMF) read by their
// own records: the bounds pass finds the drawing's extent, its colours and its
// coordinate set-up; the drawing pass (MetafileDrawing.cpp) plays the records into a
// white 32-bit bitmap of that extent at the chosen resolution.
//
// Every count, size and offset comes from the file and is held to the record that
// carries it: a record never reads past its own end or the file's.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
struct ProgressReporter;
struct DetectionRequest;

inline constexpr UInt32 kPlaceableMetafileKey = 0x9AC6CDD7;
/// Message 61: "The document "#" contains an empty image (width and/or height are/is 0)."
inline constexpr SInt32 kMetafileEmptyImageMessage = 61;
/// More objects than this and the file is not walked.
inline constexpr SInt32 kMetafileMaxObjects = 999;
inline constexpr int kMetafileMaxSavedStates = 100;
inline constexpr int kMetafileMaxIgnoredRecords = 100;
inline constexpr int kMetafileMaxMissingFonts = 20;
/// Bitmaps inside a metafile wider or higher than this are not drawn.
inline constexpr SInt64 kMetafileMaxBitmapSide = 8096;
/// Pixels a metafile's picture may have; larger targets fail with -41 before any bitmap.
inline constexpr SInt64 kMetafileMaxPixels = SInt64(1) << 28;

/// One object of the table (pen, brush, font, palette, region or pattern brush).
struct MetafileObject {
  UInt16 recordNumber = 0;
  UInt16 style = 0;
  UInt16 penWidth = 0;
  UInt16 hatch = 0;
  RGBColor colour{};
  SInt32 fontHeight = 0, width = 0, escapement = 0, orientation = 0, weight = 0;
  UInt8 styleBits = 0;  // 1 bold, 2 italic, 4 underline (QuickDraw style bits)
  SInt32 charSet = 0, outputPrecision = 0, clipPrecision = 0, quality = 0;
  UInt8 pitch = 0, family = 0;
  SInt16 fontFamilyNumber = 0;
  std::string faceName;
};

/// The state of one metafile across both passes.
struct MetafileState {
  bool placeable = false;
  bool emf = false;
  UInt32 firstWord = 0;
  SInt32 boundsLeft = 32000, boundsTop = 32000, boundsRight = -32000, boundsBottom = -32000;
  SInt16 boxLeft = 0, boxTop = 0, boxRight = 0, boxBottom = 0;
  UInt16 unitsPerInch = 0;
  double scale = 1;
  UInt16 type = 0, headerSize = 0, version = 0;
  UInt32 fileSize = 0;
  SInt32 objectCount = 0;
  UInt32 largestRecord = 0;
  SInt32 polygonFillMode = 2, rasterOperation = 1;
  double fontSize = 12;
  SInt32 textAngle = 0;  // tenths of a degree
  int fontStyle = 0;     // QuickDraw style bits
  SInt16 fontFamily = 0;
  std::string fontName;
  SInt32 textAlignment = 0;
  RGBColor textColour{}, brushColour{}, penColour{}, backgroundColour{0xFFFF, 0xFFFF, 0xFFFF};
  SInt32 brushStyle = 0, brushHatch = 0;
  double penWidth = 1;
  SInt32 backgroundMode = 1;
  SInt64 recordsStart = 0;
  std::vector<std::optional<MetafileObject>> objects;
  std::vector<MetafileObject> savedStates;
  std::vector<UInt16> ignoredRecords;
  std::array<RGBColor, 257> palette{};
  SInt32 paletteCount = 0;
  std::vector<std::string> missingFonts;
  // EMF header values
  SInt32 emfBounds[4] = {}, emfFrame[4] = {};
  UInt32 emfSignature = 0, emfFileSize = 0, emfRecordCount = 0;
  UInt16 emfHandleCount = 0;
  UInt32 emfFurther[7] = {};
  // Bounds-pass findings
  SInt32 bitmapRecords = 0;
  SInt32 firstBitmapX = 0, firstBitmapY = 0, firstBitmapWidth = 0, firstBitmapHeight = 0;
  bool sawText = false;
  /// The records ran into the end of the data before the end record: a damaged file.
  bool dataEndedEarly = false;
  SInt32 mapMode = 0;
  bool sawWindowOrigin = false, sawWindowExtent = false;
  SInt32 windowOriginX = 0, windowOriginY = 0, windowExtentX = 0, windowExtentY = 0;
  bool viewportOriginSet = false;
  SInt32 viewportOriginX = 0, viewportOriginY = 0;
  bool flipY = false;
  SInt64 imageHeight = 0;
  bool nullPen = false;
  // The user's settings: "ODWMFUseWindowOrg", "ODWMFIgnoreBlackWhite", "ODWMFResolution"
  // and the font scale "fontScaleMetafileGEM".
  bool useWindowOrigin = false, ignoreBlackWhite = true;
  double resolution = 150, fontScale = 0.8;
  /// The bounds pass walks without the object scaling of the drawing pass.
  bool drawing = false;
  /// Faces asked about, and the family of the font family number.
  std::map<std::string, bool> installedFonts;
  std::string numberedFamily;
  SInt32 numberedFamilyOf = -1;
  /// Text lines for the image record's comment, gathered by the passes.
  std::string comment;
};

/// The file's key and header: placeable header, WMF header or (first record type 1)
/// EMF header; a file without the placeable key must be named .WMF or .EMF. False when
/// the file is not one this reader takes.
bool readMetafileHeaders(MetafileState& state, const UInt8* bytes, SInt64 length, const std::string& fileName);

/// The user's settings into the state.
void readMetafileSettings(ODBContextManager* context, MetafileState& state);

/// Opens the metafile into the document. fit: draw at most maxWidth × maxHeight pixels
/// (previews); *emptyImage (may be null) is set when the extent is empty (message 61).
bool readWMFImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                  const std::string& fileName, int reportMode, ProgressReporter* progress, bool fit,
                  SInt32 maxWidth, SInt32 maxHeight, UInt8* emptyImage);

/// The bounds pass; true when the file holds drawing records.
bool scanMetafileBounds(ODBContextManager* context, MetafileState& state, ODDocumentData* document,
                        const UInt8* bytes, SInt64 position, SInt64 length);

/// The drawing pass into target, a bottom-up context as tall as the picture.
void renderMetafileRecords(ODBContextManager* context, MetafileState& state, ODDocumentData* document,
                           const UInt8* bytes, SInt64 position, SInt64 length, int reportMode,
                           ProgressReporter* progress, CGContextRef target);

/// Draws the device-independent bitmap whose header is at bytes[position] (the record
/// ends at recordEnd) into the destination rectangle (top-down, pixels). Bitmaps over
/// the limits are skipped.
void drawMetafileBitmap(MetafileState& state, const UInt8* bytes, SInt64 position, SInt64 recordEnd,
                        int colourUsage, SInt64 x, SInt64 y, SInt64 width, SInt64 height, CGContextRef target);

/// The object table, shared by both passes. Parameters are read from bytes[at, end).
void createMetafileObject(MetafileState& state, UInt16 record, const UInt8* bytes, SInt64 at, SInt64 end,
                          SInt32 emfIndex);
void selectMetafileObject(MetafileState& state, SInt64 index);
void applyMetafileObject(MetafileState& state, const MetafileObject& object);
void deleteMetafileObject(MetafileState& state, SInt64 index);
void resetMetafilePalette(MetafileState& state);
void addMetafilePaletteColour(MetafileState& state, RGBColor colour);

/// The text of a record: at most 255 bytes, bytes below 32 dropped, a leading "%%u"
/// loses two characters, Windows Latin bytes turned into Mac Roman ("?" when none);
/// answered as UTF-8.
std::string readMetafileText(const UInt8* bytes, SInt64 at, SInt64 count, SInt64 end);
/// Widens the bounds by the four corners of the text at (x, y) in the state's font.
void measureMetafileText(MetafileState& state, const std::string& text, SInt32 x, SInt32 y);
/// Adds the colours of a bitmap's colour table to the palette.
void collectMetafileBitmapColours(MetafileState& state, const UInt8* bytes, SInt64 at, SInt64 end,
                                  int colourUsage);

/// Pages of converted metafiles are at most this many points wide and high.
inline constexpr double kMetafileMaxPageSide = 8096;

/// Writes the metafile as a one-page PDF named pdfName into the destination folder: the
/// drawing pass on the page of a PDF context, one point per metafile unit, so lines,
/// shapes and text stay vectors. Drawings larger than 8096 units either way are scaled to
/// fit 8096 points. False, and nothing written, when the file cannot be read, is no
/// metafile, or holds an empty drawing.
bool convertMetafileToPDF(ODBContextManager* context, const std::string& pdfName, const FSRef* sourceFile,
                          const FSRef* destinationFolder);

/// Degrees clockwise from 12 o'clock of the point seen from the rectangle's centre.
double PtToAngle(double left, double top, double right, double bottom, double x, double y);

bool readWMFImageRequest(DetectionRequest& request);

}  // namespace od
