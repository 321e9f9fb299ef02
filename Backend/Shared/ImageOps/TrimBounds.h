// Trim detection: the rectangle that remains of a picture when its uniform border
// (the background colour, up to two further trim colours and, for images with alpha,
// transparent pixels, each within a tolerance) is cut away, widened by the trim margin
// preference. Also the colour tolerance tests that find-and-replace and swap colours share.
#pragma once

#include <cstdint>

#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;

// ---- Colour tolerance tests (tolerance on the 8-bit scale, 0 = exact) ------------------

/// Bytes offset+1 … offset+3 (R, G, B of an A, R, G, B pixel) against an 8-bit colour:
/// |ΔR| + |ΔG| + |ΔB| ≤ 3 × tolerance.
bool isRGB8WithinTolerance(const UInt8* pixels, std::size_t offset, int red, int green, int blue, int tolerance);
/// 16-bit components offset … offset+2 against a 16-bit colour: sum ≤ 3 × tolerance × 257.
bool isRGB16WithinTolerance(const UInt16* pixels, std::size_t offset, RGBColor colour, int tolerance);
/// One 16-bit value against a 16-bit grey: |Δ| ≤ tolerance × 257.
bool isGray16WithinTolerance(const UInt16* values, std::size_t index, UInt16 grey, int tolerance);
/// Two 15-bit colours (red bits 10–14, green 5–9, blue 0–4): sum ≤ tolerance × 3 / 8.
bool isRGB555WithinTolerance(UInt16 colourA, UInt16 colourB, int tolerance);
/// table[i] = 1 when |i − index| < tolerance (for tolerance 0: i = index), else 0.
void fillIndexToleranceTable(int tolerance, UInt8 table[256], int index);
/// Whether an alpha counts as transparent for trimming: 0, or below the maximum while the
/// "isTrimAllTransparentParts" preference is on.
bool isTrimTransparentAlpha(UInt8 alpha);
bool isTrimTransparentAlpha(UInt16 alpha);

// ---- Trim detection ---------------------------------------------------------------------

/// Trims the current layer's image; a 32- or 64-bit layer with an alpha context first has
/// its alpha merged into the image, and transparency then counts as background.
/// left/right are columns (right exclusive), top/bottom y coordinates from the bottom; on
/// entry the area to examine, on return the trimmed rectangle. A side moves only when its
/// switch is exactly 1. False when nothing but background remains (then message 15 when
/// showMessage is set).
bool findTrimBounds(ODBContextManager* context, ODDocumentData* document, SInt64* left, SInt64* top, SInt64* right,
                    SInt64* bottom, bool showMessage, int tolerance, int trimLeft, int trimRight, int trimTop,
                    int trimBottom);
/// The same on any bitmap context of the document (8, 16, 32 or 64 bits per pixel; other
/// depths examine nothing and keep the rectangle).
bool findTrimBoundsOfContext(ODBContextManager* context, ODDocumentData* document, CGContextRef imageContext,
                             SInt64* left, SInt64* top, SInt64* right, SInt64* bottom, bool showMessage,
                             int tolerance, int trimLeft, int trimRight, int trimTop, int trimBottom,
                             bool trimTransparent);

}  // namespace od
