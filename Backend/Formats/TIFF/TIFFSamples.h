// TIFF samples as the strip and tile decoders produce them (chunky pixels, or one plane
// at a time) turned into the pixel layouts of the document's ODGWorld:
//   1, 2, 4 bits  packed pixels, most significant first (grey levels or palette indices)
//   8 bits        grey level or palette index
//   16 bits       one grey value, big-endian
//   32 bits       alpha (0 when none), red, green, blue; or cyan, magenta, yellow, black
//   64 bits       red, green, blue, alpha (or C, M, Y, K), 16 bits each, little-endian
// Source rows are read only within their row bytes and the data length left; the
// destination must hold the rows asked for.
#pragma once

#include "Backend/Formats/TIFF/TIFFDirectory.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

struct ODGWorld;

/// Bytes of one decoded row at world depth worldBits for width pixels, computed in 64
/// bits; 0 when that row, times nothing more, already exceeds the world budget or the
/// arguments are negative.
SInt64 computeTIFFRowBytes(SInt64 worldBits, SInt64 width, const SInt32* bitsPerSample, SInt32 bitsPerSampleCount);

/// Converts rowCount rows. dataLeft (0 for none) is how many source bytes from the first
/// row on may be read; fifthChannel (or null) receives a CMYK image's fifth sample,
/// inverted, fifthRowBytes apart. With predictor 2 and LZW the source rows are undone
/// in place first.
void convertTIFFRowsToWorld(UInt8* source, SInt64 sourceRowBytes, SInt64 rowCount, SInt64 worldBits,
                            UInt8* destination, SInt64 destinationRowBytes, SInt32 samplesPerPixel, SInt64 width,
                            const T_TIFFDirRecS& dir, SInt64 dataLeft, bool chunky, SInt32 plane,
                            bool littleEndian, UInt8* fifthChannel, SInt64 fifthRowBytes);

/// One chunky row (or one-sample row) into row rowIndex of the world; nothing for a row
/// outside it.
void convertTIFFRowToWorld(const T_TIFFDirRecS& dir, ODDocumentData* document, SInt64 rowIndex, UInt8* row,
                           SInt64 rowBytes, ODGWorld* world, bool littleEndian);

/// Merges rowCount rows of one plane into the world's pixels (worlds of 8 bits or fewer
/// bit by bit after the earlier planes' bits; 32-bit worlds into the plane's byte).
void mergeTIFFPlaneRows(UInt8* planeRows, SInt64 rowBytes, SInt64 rowCount, SInt64 worldBits, UInt8* destination,
                        SInt64 destinationRowBytes, SInt64 width, SInt32 plane, const T_TIFFDirRecS& dir,
                        bool littleEndian);

/// Associated (premultiplied) colours of a 32-bit (alpha first) or 64-bit (alpha
/// fourth) world made straight: each colour divided by its alpha, rounded, at most full;
/// fully transparent pixels become black.
void unpremultiplyTIFFWorld(ODGWorld* world);

}  // namespace od
