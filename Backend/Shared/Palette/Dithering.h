// Black-and-white renderings: error diffusion (three-neighbour or Atkinson) into an
// 8-bit grey context or packed 1-bit rows, a plain grey threshold, halftone cells of
// N x N dots (N = 2 to 8) and ordered thresholds from a matrix, plus the work
// buffers and single-value gamma curves these and the tone operations use.
//
// Every kernel reads its source through convertRowToGray8 (ColourDepth.h): one 8-bit
// grey value a pixel, colour weighted (30 R + 59 G + 11 B) / 100.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Backend/Utils/ProgressReporter.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;


// ---- Error diffusion ----------------------------------------------------------------

/// Diffuses the source (any depth convertRowToGray8 reads) into the 8-bit grey
/// destination as 0 and 255. False when the work buffer cannot be had.
bool ditherContextToBlackWhite(ODBContextManager* context, CGContextRef source, SInt64 width, SInt64 height,
                               CGContextRef destination, bool threeNeighbour);
/// The same into 1-bit rows (a set bit is black, the first pixel the top bit) of cleared
/// memory; only bits are set. Nothing is written without a work buffer.
void ditherContextToMonoBits(CGContextRef source, SInt64 width, SInt64 height, UInt8* bits, SInt64 bitsRowBytes,
                             bool threeNeighbour);
/// The document's picture replaced by its diffusion into an 8-bit grey picture with a
/// grey palette (black first); kind non-zero is the three-neighbour scheme. False, with
/// file error -1 reported, when the context cannot be made.
bool ditherDocumentByDiffusion(ODBContextManager* context, ODDocumentData* document, SInt32 kind);

// ---- Threshold --------------------------------------------------------------------------

/// Grey values below threshold become black, the others white, in place (colour
/// components only). Nothing for 1-bit contexts or a width of 0.
void applyThresholdToContext(ODBContextManager* context, SInt32 threshold, bool markChanged, ODDocumentData* document,
                             CGContextRef bitmap, SInt32 alertKind);

// ---- Halftone cells ---------------------------------------------------------------------

/// Cell kinds: rows from the bottom, diagonals from the bottom-left, the table file.
inline constexpr SInt32 kCellKindRows = 1;
inline constexpr SInt32 kCellKindDiagonals = 2;
inline constexpr SInt32 kCellKindTableFile = 3;

/// The cell table of size N: for each level N rows of dots (bit x set = dot x black).
struct CellTable {
  int size = 0;
  int levels = 0;
  std::vector<UInt8> rows;  // levels x size
  /// The level grey g selects.
  int levelOf(int g) const;
};
/// The generated table of kind 1 or 2 for N = 2 to 8; empty (size 0) otherwise.
CellTable generateCellTable(int size, SInt32 kind);
/// The table from the bytes of a table file ("dither_NxN.dith"); empty when the bytes
/// are fewer than the table needs.
CellTable parseCellTable(int size, const UInt8* bytes, std::size_t length);
/// The resolution (dots per inch) set for cells of size N; 0 for others.
double cellResolution(int size);

/// Draws every source pixel as an N x N cell of the table into the 8-bit destination
/// (N x width by N x height) and sets the destination document's resolution. The table
/// comes from kind (3: the resources file). False, nothing drawn, when the table file is
/// missing or short.
bool ditherToCells(int size, ODDocumentData* destination, CGContextRef source, SInt64 width, SInt64 height,
                   CGContextRef target, UInt8* grayRow, ProgressReporter* progress, SInt32 kind);
bool ditherToCells2x2(ODDocumentData* destination, CGContextRef source, SInt64 width, SInt64 height,
                      CGContextRef target, UInt8* grayRow, ProgressReporter* progress, SInt32 kind);
bool ditherToCells3x3(ODDocumentData* destination, CGContextRef source, SInt64 width, SInt64 height,
                      CGContextRef target, UInt8* grayRow, ProgressReporter* progress, SInt32 kind);
bool ditherToCells4x4(ODDocumentData* destination, CGContextRef source, SInt64 width, SInt64 height,
                      CGContextRef target, UInt8* grayRow, ProgressReporter* progress, SInt32 kind);
bool ditherToCells5x5(ODDocumentData* destination, CGContextRef source, SInt64 width, SInt64 height,
                      CGContextRef target, UInt8* grayRow, ProgressReporter* progress, SInt32 kind);
bool ditherToCells6x6(ODDocumentData* destination, CGContextRef source, SInt64 width, SInt64 height,
                      CGContextRef target, UInt8* grayRow, ProgressReporter* progress, SInt32 kind);
bool ditherToCells7x7(ODDocumentData* destination, CGContextRef source, SInt64 width, SInt64 height,
                      CGContextRef target, UInt8* grayRow, ProgressReporter* progress, SInt32 kind);
bool ditherToCells8x8(ODDocumentData* destination, CGContextRef source, SInt64 width, SInt64 height,
                      CGContextRef target, UInt8* grayRow, ProgressReporter* progress, SInt32 kind);

/// The source's picture enlarged N times into cells of black and white dots: into the
/// destination document (1; the caller finishes it as a loaded one), or in place into
/// the source (0). 0, with file error -1 reported and neither document changed,
/// when the context cannot be made or the table file is missing or short.
SInt32 ditherToMatrixCells(ODBContextManager* context, ODDocumentData* source, ODDocumentData* destination,
                           SInt32 size, bool inPlace, SInt32 kind);

// ---- Ordered threshold ------------------------------------------------------------------

/// Every pixel whose grey is below the threshold of its cell (y mod N, x mod N) of the
/// ordered table "ordered_NxN.dith" (N = 2, 4, 6) gets the destination byte 1; other
/// bytes keep their value. 0; -50 for another N; -1, no pixel touched, when the file is
/// missing or short.
OSErr orderedDitherToContext(CGContextRef source, SInt64 width, SInt64 height, SInt32 size, CGContextRef destination,
                             UInt8* grayRow, SInt32 unused, ProgressReporter* progress);
/// The same with the table file's bytes given (big-endian 16-bit thresholds, rows of
/// six entries).
OSErr orderedDitherWithTable(CGContextRef source, SInt64 width, SInt64 height, SInt32 size, CGContextRef destination,
                             UInt8* grayRow, const UInt8* table, std::size_t tableLength, ProgressReporter* progress);

// ---- Work buffers and gamma ---------------------------------------------------------------

/// A zero-filled block of length + 128 bytes; the not-enough-memory alert by kind on
/// failure.
bool allocateWorkBuffer(ODBContextManager* context, void** buffer, SInt64 length, SInt32 alertKind);
/// Room for count 16-bit values (2 x count + 128 bytes).
bool allocateShortWorkBuffer(ODBContextManager* context, void** buffer, SInt64 count, SInt32 alertKind);
/// Frees the buffer and clears the pointer.
void freeWorkBuffer(void** buffer);

/// 255 (value / 255)^(1 / gamma), truncated and clamped; a gamma of 0 or less counts as 0.01.
SInt32 applyGamma8(SInt32 value, double gamma);
SInt32 applyGamma16(SInt32 value, double gamma);

}  // namespace od
