// Writing the current image as a Windows bitmap: palette images (optionally run-length
// coded), 16-bit 5-5-5 pixels and 24- or 32-bit pixels, with an optional OS/2 array
// header in front. The layout, header and row steps also serve writers that embed
// device-independent bitmaps without the file header.
#pragma once

#include <string>
#include <vector>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
class ODUserDefaultsStore;
struct ProgressReporter;
struct ReducedBitmap;

/// Sizes of one bitmap as it is written.
struct BMPLayout {
  SInt64 headerBytes = 0;     // file and info header plus colour table (array header not counted)
  SInt32 sourceBits = 0;      // 1 with the reduced bitmap, else the context's bits per pixel
  SInt64 sourceRowBytes = 0;  // the reduced bitmap's or the context's bytes per row
  SInt32 fileBits = 0;        // the source bits; 4 for a 2-bit source
  SInt64 fileRowBytes = 0;    // aligned row bytes of the source bits; (width + 1) / 2 for 2 bits
};

/// Appends a 16- or 32-bit field little-endian (the BMP headers and the metafile records
/// that carry them).
void appendLittleEndian16(std::vector<UInt8>& out, UInt32 value);
void appendLittleEndian32(std::vector<UInt8>& out, UInt32 value);

/// The layout of the context (or of the reduced bitmap when one is given).
BMPLayout computeBMPLayout(CGContextRef image, SInt64 width, const ReducedBitmap* reduced);

/// Bytes of one uncoded file row (padded to a multiple of 4); withAlpha for 32-bit sources.
SInt64 bmpPaddedRowBytes(const BMPLayout& layout, SInt64 width, bool withAlpha);

/// Writes the array header (version 1), the file header (withFileHeader), the info
/// header and the colour table to the fork and adds their length to *bytesWritten.
/// compression 1 codes 4- and 8-bit rows as RLE4 and RLE8. False when a write failed.
bool writeBMPHeaders(ODBContextManager* context, ODDocumentData* document, FSIORefNum fork, SInt64 width,
                     SInt64 height, const BMPLayout& layout, SInt64* bytesWritten, int version, bool withFileHeader,
                     int compression, int alertMode);

/// Writes the pixel rows, the image's last row first; false after a failed write or a
/// cancel through the progress reporter.
bool writeBMPPixelRows(ODBContextManager* context, ODDocumentData* document, FSIORefNum fork, SInt64 width,
                       SInt64 height, const BMPLayout& layout, CGContextRef image, SInt64* bytesWritten,
                       int compression, int alertMode, ProgressReporter* progress, const ReducedBitmap* reduced);

/// One row of 8-bit (pixelsPerByte 1) or 4-bit (2) pixels run-length coded, ending with
/// 0, 0, or 0, 1 for the last row of the image. Appends the coded bytes to out.
void encodeBMPRunLengthRow(const UInt8* row, SInt64 rowBytes, int pixelsPerByte, bool lastRow, std::vector<UInt8>& out);

/// Saves the image context as a bitmap file name in parentFolder (type 'BMP ', creator
/// 'ODLT'), through a temporary file that replaces the target only when complete.
/// Options (may be null): "ODSaveOptionBMPReduce", "ODSaveOptionBMPVersion",
/// "ODSaveOptionBMPCompression". True when the file was written and not cancelled.
bool writeBMPImage(ODBContextManager* context, ODDocumentData* document, CGContextRef image, SInt64 width,
                   SInt64 height, const FSRef* parentFolder, const std::string& name, FSRef* savedFile,
                   const ODUserDefaultsStore* options, int alertMode, ProgressReporter* progress);

}  // namespace od
