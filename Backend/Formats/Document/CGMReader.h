// Computer Graphics Metafiles in the binary encoding (ISO/IEC 8632-3): the extent pass
// takes the precisions and finds the picture's bounds, the drawing pass (CGMDrawing.cpp)
// draws the supported primitives into a white 32-bit bitmap of that size. Both read the
// element stream through one decoder that follows long-form partitions.
#pragma once

#include <string>
#include <vector>

#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
struct ProgressReporter;
struct DetectionRequest;

/// "The CGM file "#" contains no elements. So, it will not be opened."
inline constexpr SInt32 kCGMNoElementsMessage = 127;
/// The note that the file does not say whether its coordinates are integers or reals.
inline constexpr SInt32 kCGMNoVDCTypeNote = 13;

struct CGMRealPrecision {
  UInt16 type = 0;  // 0 floating, 1 fixed
  UInt16 whole = 0;  // exponent or whole-part bits
  UInt16 fraction = 0;
};

struct CGMDecoderState {
  // Current element
  UInt16 elementClass = 0, elementId = 0;
  UInt16 shortLength = 0;
  SInt64 totalLength = 0;
  SInt64 partitionLeft = 0;
  bool continues = false;
  SInt64 parameterStart = 0;
  // Metafile descriptor
  UInt16 version = 0;
  UInt16 vdcType = 0;
  UInt16 integerPrecision = 16;
  CGMRealPrecision realPrecision{0, 9, 23};
  UInt16 indexPrecision = 16, colourPrecision = 8, colourIndexPrecision = 8;
  UInt16 maximumColourIndex = 0;
  double colourMinimum = 0, colourMaximum = 255;
  // Picture descriptor
  UInt16 scalingMode = 0, colourSelectionMode = 0;
  UInt16 lineWidthMode = 0, markerSizeMode = 0, edgeWidthMode = 0;
  // Control
  UInt16 vdcIntegerPrecision = 0;
  CGMRealPrecision vdcRealPrecision{0, 0, 0};
  // Extent
  double minX = 32000, minY = 32000, maxX = -32000, maxY = -32000;
  double offsetX = 0, offsetY = 0, scale = 1;
  SInt64 imageWidth = 0, imageHeight = 0;
  bool sawVDCType = false;
  /// Set when the file holds a value the decoder cannot read (a precision outside the
  /// standard's); the file is refused.
  bool invalid = false;
  /// Set when the data ends before END METAFILE, or inside an element: a damaged file,
  /// shown as far as it goes.
  bool truncated = false;
  // Drawing attributes
  RGBColor lineColour{}, markerColour{}, textColour{}, fillColour{}, edgeColour{};
  SInt32 interiorStyle = 1, edgeVisibility = 0;
  double characterHeight = 12;
  UInt16 textAlignment[2] = {0, 0};
  double textAngle = 0;
  std::vector<UInt8> colourTable;  // R, G, B entries
  std::vector<UInt16> ignored;
  std::string comment;
};

/// Reads the file into the document; probeOnly (detection) takes only files named .CGM.
bool readCGMImage(ODBContextManager* context, ODDocumentData* document, const UInt8* bytes, SInt64 length,
                  const std::string& fileName, bool probeOnly, int reportMode, ProgressReporter* progress);

// The element decoder; every read at or past the end gives 0.
void readCGMElementHeader(const UInt8* bytes, SInt64 length, SInt64* position, CGMDecoderState& state);
UInt8 readCGMParameterByte(const UInt8* bytes, SInt64 length, SInt64* position, CGMDecoderState& state);
UInt64 readCGMUnsigned(const UInt8* bytes, SInt64 length, SInt64* position, CGMDecoderState& state, int bits);
SInt64 readCGMSignedInteger(const UInt8* bytes, SInt64 length, SInt64* position, CGMDecoderState& state, int bits);
double readCGMReal(const UInt8* bytes, SInt64 length, SInt64* position, CGMDecoderState& state,
                   const CGMRealPrecision& precision);
double readCGMVDCValue(const UInt8* bytes, SInt64 length, SInt64* position, CGMDecoderState& state);
void readCGMPoint(const UInt8* bytes, SInt64 length, SInt64* position, CGMDecoderState& state, double* x,
                  double* y);
void readCGMDirectColour(const UInt8* bytes, SInt64 length, SInt64* position, CGMDecoderState& state, UInt8 rgb[3]);
void skipCGMElement(const UInt8* bytes, SInt64 length, SInt64* position, CGMDecoderState& state);
/// Bits of one VDC value.
int cgmVDCBits(const CGMDecoderState& state);

/// The extent pass; true when the picture has a size.
bool scanCGMExtent(ODBContextManager* context, const UInt8* bytes, SInt64* position, CGMDecoderState& state,
                   ODDocumentData* document, const std::string& fileName, int reportMode, SInt64 length);
/// The drawing pass into the white context of the image's size.
void renderCGMElements(const UInt8* bytes, SInt64 length, CGMDecoderState& state, ProgressReporter* progress,
                       CGContextRef context, ODDocumentData* document);

bool probeCGMImageRequest(DetectionRequest& request);
bool readCGMImageRequest(DetectionRequest& request);

}  // namespace od
