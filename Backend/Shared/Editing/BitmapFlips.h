// Flips and mirrors of the selection or of the current layer (the halves of a half
// turn work on every layer), the row kernels behind them, and small bitmap and record
// helpers shared by the format readers and the editing engine.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Backend/Shared/ImageRecord/ODDocumentData.h"

namespace od {

class ODBContextManager;

/// Turns the selection or the current layer upside down; without a selection the
/// slice rectangles are mirrored too.
void flipImageVertically(ODBContextManager* context, ODDocumentData* document, bool markChanged, SInt32 alertKind);
/// Mirrors the selection or the current layer left to right.
void flipImageHorizontally(ODBContextManager* context, ODDocumentData* document, bool markChanged);
/// The two halves of a half turn, always run as a pair in this order.
void flipRowsForHalfTurn(ODBContextManager* context, ODDocumentData* document, bool markChanged, SInt32 alertKind);
void mirrorColumnsForHalfTurn(ODBContextManager* context, ODDocumentData* document, bool markChanged);

/// Exchanges the rows of the context in place; nothing (after the memory alert) when
/// the row buffer cannot be had.
void flipBitmapVertically(ODBContextManager* context, CGContextRef bitmap, SInt32 alertKind);
/// Reverses the pixel order of every row in place.
void mirrorBitmapRows(CGContextRef bitmap);
/// The row kernel of mirrorBitmapRows for 1, 2, 4, 8, 16, 32 and 64 bits per pixel
/// (pixels that share a byte leftmost in the high bits); other depths are left alone.
/// Bytes behind a row's used bytes are never touched.
void mirrorPixelRows(std::uint8_t* base, std::size_t rowBytes, std::size_t width, std::size_t height,
                     int bitsPerPixel);
/// Byte i with its pixels in reverse order: code 128 for 4-bit, 129 for 2-bit and 130
/// for 1-bit pixels; null for other codes.
const std::uint8_t* getPixelReversalTable(int code);

/// Bitwise NOT of length bytes (nothing for 0 or less).
void invertBytes(void* buffer, SInt32 length);
/// NOT of every 16-bit word (16 bits per pixel) or byte (8 bits) of a context.
void invertGrayContext(CGContextRef context);
/// For depth 1: exchanges a black-then-white palette (true: invert the pixel bits),
/// then makes entry 1 the opposite of entry 0. False for other depths.
bool normalizeBilevelPalette(SInt32 depth, RGBColor* palette);
/// Makes a world from the handle's rows (24-bit pixels become 32-bit); on success the
/// handle is disposed of and 0 returned; on failure the error is reported and returned
/// and the handle stays with the caller.
int loadODGWorldFromHandle(ODBContextManager* context, ODGWorld** world, SInt64 width, SInt64 height, SInt64 depth,
                           Handle* pixels, SInt64 sourceRowBytes);
/// Fills white, then clears to transparent when the context has alpha.
void clearContextToWhite(CGContextRef context);
/// 32-bit pixels become 0, 255, 255, 255; other depths all bytes 255.
void eraseODGWorldToWhite(ODGWorld* world);

}  // namespace od
