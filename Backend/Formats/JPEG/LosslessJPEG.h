// The pieces of the JPEG layer that need no JPEG library: the frame scan that picks the
// road a stream takes, the row store shared by every decoder, the quality estimate from
// plain tables, and the lossless (Huffman SOF3) codec with predictors 1 to 7.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "Platform/CarbonCore/MacTypes.h"

namespace od::jpegcodec {

/// What the markers before the first frame header tell.
struct FrameInfo {
  int sofMarker = 0;  // 0xC0..0xCF, 0 when none was found
  int precision = 0;
  int width = 0;
  int height = 0;
  int components = 0;
  int maxHorizontal = 1;
  int maxVertical = 1;
  bool sawJFIF = false;
  bool sawAdobe = false;
  int adobeTransform = 0;
  UInt8 componentIds[4] = {};
  UInt8 sampling[4] = {};  // the first four components' sampling factors, H << 4 | V
};

/// Walks the markers from SOI to the first SOFn; false when the stream has none or its
/// segments run past the data.
bool scanFrame(const UInt8* bytes, std::size_t length, FrameInfo* out);
inline bool isLosslessFrame(int sofMarker) { return sofMarker == 0xC3; }

/// Stores one decoded row of 8-bit samples (componentsPerPixel interleaved, pixelCount
/// pixels) into a destination row of dstBytes by the wanted layout. copyBytesForGrey:
/// wanted 1 copies the samples as they are instead of the first sample of each pixel.
void storeDecodedRow(const UInt8* samples, std::size_t pixelCount, int componentsPerPixel, int wanted, bool invert,
                     bool copyBytesForGrey, UInt8* dst, std::size_t dstBytes);

/// Quality 1..100 or -1 from up to four tables in natural order (null where undefined).
int estimateQualityFromTables(const UInt16* const tables[4]);

/// What a lossless decode found wrong with its scan.
struct LosslessDamage {
  bool ended = false;    // the scan's data ended (the data's end or a marker) before its samples did
  bool corrupt = false;  // a code no table holds, a restart marker missing or out of turn
};

/// Decodes a lossless stream into the destination; the same results as the layer's
/// decoder (1 clean, 2 shifted samples, warnings or damage, -1 for a stream whose
/// headers it cannot decode, the destination then untouched). Components of any
/// sampling interleave by their MCUs; a 9-bit three-component stream holds the
/// reversible colour transform FFmpeg writes for RGB (Y = (R + 2G + B) / 4, the others
/// B − G and R − G offset by 256). damage, when given, says what went wrong.
int decodeLosslessToRows(const UInt8* bytes, std::size_t length, UInt8* destination, std::size_t destinationBytesPerRow,
                         std::size_t destinationRows, int wantedComponents, bool invert, int significantBits,
                         LosslessDamage* damage = nullptr);

/// A marker segment to be written after the frame's own header segments.
struct Segment {
  int marker;
  const UInt8* prefix;
  std::size_t prefixLength;
  const UInt8* data;
  std::size_t dataLength;
};

/// Writes a lossless stream (predictor 1, point transform 0, 8-bit samples) row by row.
class LosslessEncoder {
 public:
  /// components 1 grey, 3 RGB (kept as RGB, marked by an Adobe segment), 4 CMYK.
  LosslessEncoder(std::FILE* file, int width, int height, int components);
  /// SOI, JFIF (when asked), Adobe, the given segments, tables, frame and scan headers.
  /// False when a segment is too long for a marker.
  bool writeHeaders(bool jfif, int horizontalDensity, int verticalDensity, const std::vector<Segment>& segments);
  void encodeRow(const UInt8* row);
  /// Flushes the last bits and EOI; false when a row is missing or a write failed.
  bool finish();

 private:
  void putByte(UInt8 b);
  void putBits(UInt32 code, int count);
  void writeSegment(int marker, const UInt8* prefix, std::size_t prefixLength, const UInt8* data,
                    std::size_t dataLength);
  std::FILE* file_;
  int width_, height_, components_;
  int rowsDone_ = 0;
  std::vector<UInt8> out_;
  std::vector<UInt8> previous_;
  UInt32 bitBuffer_ = 0;
  int bitCount_ = 0;
  bool failed_ = false;
};

}  // namespace od::jpegcodec
