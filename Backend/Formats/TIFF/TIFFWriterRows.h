// The pieces the TIFF writer builds a file from: the rows of one strip in the file's
// sample layout, one 12-byte directory entry, the value of a comment key as a TIFF ASCII
// value, and the search for a JFIF marker used by the JFIF extraction tool.
#pragma once

#include <string_view>

#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
struct ReducedBitmap;

/// Fills outBuffer with rowCount rows from firstRow on (cut at the image's and the
/// source's height), converted as packTIFFRowsForWriter converts them. Reads the source
/// only, so that bands of rows may be packed side by side.
void packTIFFRowRangeForWriter(CGContextRef bitmap, SInt64 outBits, SInt64 width, SInt64 imageHeight,
                               SInt64 outRowBytes, SInt64 firstRow, SInt64 rowCount, UInt8* outBuffer,
                               SInt32 predictor, SInt32 photometric, const ReducedBitmap* reduced, bool littleEndian);

/// Fills outBuffer with the rows of strip stripIndex (rowsPerStrip rows, the last strip
/// the rest of the image), each outRowBytes apart, converted from the bitmap (or from
/// the reduced bitmap when one is given) to outBits bits per pixel; with predictor 2 the
/// rows are differenced. The buffer must hold rowsPerStrip × outRowBytes bytes.
void packTIFFRowsForWriter(ODBContextManager* context, SInt64 stripIndex, CGContextRef bitmap, SInt64 outBits,
                           SInt64 width, SInt64 imageHeight, SInt64 outRowBytes, SInt64 stripCount,
                           SInt64 rowsPerStrip, UInt8* outBuffer, SInt32 predictor, SInt32 photometric,
                           const ReducedBitmap* reduced, bool littleEndian);

/// Appends one entry at *cursor (+12) and counts it. BYTE and ASCII values of at most 4
/// bytes are the value's bytes as they stand in memory (see formatCommentKeyAsTIFFASCII);
/// SHORT with count 1 is the 16-bit value and 0; everything else a 32-bit value.
void writeTIFFEntry(UInt8* buffer, SInt64* cursor, bool littleEndian, UInt16 tag, SInt16 type, UInt32 count,
                    UInt32 value, SInt32* entryCounter);

/// The value of the comment key as a NUL-terminated TIFF ASCII value: up to 4 bytes in
/// *outValue (its memory bytes), else written at *cursor (padded to an even length) with
/// *outValue the offset. *outCount includes the NUL; 0 when the key has no value. The
/// key DATE is kept in the form YYYY:MM:DD HH:MM:SS.
void formatCommentKeyAsTIFFASCII(ODDocumentData* document, UInt8* buffer, SInt64* cursor, std::string_view key,
                                 UInt32* outValue, UInt32* outCount);

/// The position of "JFIF" at or after start whose four characters end before end, or -1.
SInt64 findJFIFMarker(const UInt8* data, SInt64 start, SInt64 end);

}  // namespace od
