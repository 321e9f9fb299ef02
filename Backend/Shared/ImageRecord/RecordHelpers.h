// Small shared helpers of the image record and the format readers and writers: load
// timing, sub-image choice, row sizes, PackBits decoding, palettes and colours,
// QuickDraw rectangles and four-character codes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Platform/CarbonCore/MacTypes.h"
#include "Backend/Utils/ByteStreams.h"  // roundUpToMultiple

namespace od {

class ODDocumentData;

// ---- Record and image helpers --------------------------------------------------

/// Zeit = the tick count (1/60 s) / Zeit = the ticks since then in milliseconds.
void startLoadTiming(ODDocumentData* document);
void stopLoadTiming(ODDocumentData* document);

/// The state a reader of a multi-image file keeps between calls; zeroed before the
/// first call.
struct SubImageState {
  UInt8 started;
  SInt32 next;
  SInt32 count;
};
/// Mode 1 reads every image in turn (0, 1, 2, ...); other modes take the requested
/// index from state->next (clamped to the last image) and reset it. 0 for a count
/// below 2 or no state.
SInt32 nextSubImageIndex(SInt32 count, SInt32 mode, SubImageState* state);

/// Whether FilmTyp is a film whose frames are handled like GIF frames.
bool isFrameAnimationFilm(const ODDocumentData* document);
/// 1 for 0, else 0.
SInt32 isFlagOff(SInt64 value);
/// Stores the file type of a save format index into Format; false only for the
/// palette format with more than 8 bits per pixel.
bool setDocumentFormatCode(ODDocumentData* document, SInt32 saveFormatIndex);
/// Empties the ignore-extension list and adds every blank-separated word, upper-cased.
void setIgnoreExtensionsFromString(std::string_view text);
/// The bytes before the terminating zero (a null text has none).
std::size_t cStringLength(const char* text);
/// Reads length bytes at buffer + *position as a decimal text (leading blanks and a
/// sign allowed), advances *position by the text's length in characters; its value.
SInt64 readTextInteger(const UInt8* buffer, SInt64* position, SInt64 length);
/// The date of seconds since 1904 (no time), long or short style, as a Pascal string.
void formatDateToStr255(std::int64_t seconds, bool longStyle, Str255 out);
/// Angle of (a, b) in radians in [0, 2 pi): 0 along +b, pi/2 along +a; 0 for (0, 0).
double computeClockwiseAngle(double a, double b);
bool isNearlyEqual(double a, double b);
void clampToRange(SInt64* value, SInt64 min, SInt64 max);
/// Bytes per row padded to 4 bytes at 1, 2, 4, 8 and 16 bits; 24 bits count as 32;
/// other depths width * depth / 8.
SInt64 computeAlignedRowBytes(SInt64 depth, SInt64 width);
/// Bytes per row rounded up to whole bytes at 1, 2 and 4 bits; 24 bits count as 32.
SInt64 computePackedRowBytes(SInt64 depth, SInt64 width);
/// 1, 2, 4, 8 or 32 bits for that many colours.
SInt32 depthForColorCount(SInt64 colors);
/// buffer[position] + error * weight / 16, clamped to 0..255 and stored.
void addScaledToByteClamped(UInt8* buffer, SInt64 position, SInt32 error, SInt32 weight);

/// PackBits decoding from source[*sourcePosition] into destination from
/// *destinationPosition until destinationLength bytes have been produced or the
/// source (sourceLength bytes) ends. A header of 128 (0x80) is a no-op and
/// skipped. Output past the limit is dropped but counted in
/// the positions; a run or copy reaching past the source's end stops at it.
void unpackBitsSpan(const UInt8* source, UInt8* destination, SInt64 destinationLength, SInt64* sourcePosition,
                    SInt64* destinationPosition, SInt64 sourceLength);
/// A whole buffer, positions from 0; answers the bytes written.
SInt64 unpackBits(const UInt8* source, UInt8* destination, SInt64 sourceLength, SInt64 destinationLength);

void invertInt16Values(void* values, SInt64 byteCount);
/// Per 4-byte pixel, bytes 2 to 4 inverted; the first stays.
void invertColorBytes(UInt8* pixels, SInt64 byteCount);
/// Per 8-byte pixel, the first three 16-bit values inverted; the fourth stays.
void invertRGB16Components(void* pixels, SInt64 byteCount);

// ---- Palettes and colours (256 entries) ------------------------------------------

void clearPalette(RGBColor* palette);
/// 8-bit components of the first 2^depth entries (depth at most 8) widened to 16 bits.
void widenPaletteComponents(SInt32 depth, RGBColor* palette);
/// The Macintosh standard colour table of depth 1, 2, 4 or 8 (white first).
void loadSystemPalette(SInt32 depth, RGBColor* palette);
/// The Macintosh standard grey table of depth 1, 2, 4 or 8 (white first).
void loadSystemGrayPalette(SInt32 depth, RGBColor* palette);
/// The first count colours (at most 256) of a colour table of the resources in the
/// classic layout: an 8-byte header, then 8-byte entries of value, red, green and blue,
/// 16 bits each, big-endian. False, and the palette as it was, for a missing or short
/// table.
bool loadResourceColorTable(const char* name, SInt32 count, RGBColor* palette);
/// 256 colours from the resource file "palm"; nothing when it cannot be read.
void loadPalmPalette(RGBColor* palette);
/// Adds the colour unless one of the first *count entries equals it.
void addPaletteColor(const RGBColor& color, SInt32* count, RGBColor* palette);
/// The grey ramp of 2^depth entries (256 above 8 bits); answers the last index.
SInt32 fillGrayPalette(RGBColor* palette, SInt32 depth, bool whiteFirst);
/// Whether the first 2^depth entries (depth at most 8) are exactly that ramp.
bool isGrayRampPalette(const RGBColor* palette, SInt32 depth, bool whiteFirst);
void setBlackWhitePalette(bool whiteFirst, RGBColor* palette);
bool isRGBColorGrayLevel(const RGBColor& color, UInt8 level);
void assignRGBColor8(RGBColor* color, UInt8 r, UInt8 g, UInt8 b);
void splitRGBColor8(const RGBColor& color, UInt8* r, UInt8* g, UInt8* b);
bool rgbColorMatches8(const RGBColor& color, UInt8 r, UInt8 g, UInt8 b);
UInt32 rgbColorToRGB24(const RGBColor& color);
UInt16 rgbColorToRGB555(const RGBColor& color);

// ---- QuickDraw rectangles and codes ----------------------------------------------

SInt32 getQuickDrawRectWidth(const Rect& rect);
SInt32 getQuickDrawRectHeight(const Rect& rect);
void normalizeQuickDrawRect(Rect* rect);
/// The frame of PICT data: the 8 big-endian bytes after the 2-byte size; a zero
/// rectangle for a null handle or data shorter than 10 bytes.
void getPictFrameRect(Handle pict, Rect* rect);
void swapRectBytes(Rect* rect);
void swapBytes16(void* pointer);
void swapInt16(SInt16* a, SInt16* b);
void exchangeInt32(SInt32* a, SInt32* b);
void swapInt64(SInt64* a, SInt64* b);
void swapRGBColor(RGBColor* a, RGBColor* b);
SInt32 readBigEndianInt32(const void* pointer);
/// The text padded with '*' to four characters, first character most significant.
void stringToOSType(std::string_view text, OSType* code);
/// The code's four bytes as characters (bytes from 0x80 as Latin-1, in UTF-8).
void formatOSTypeString(OSType code, std::string* text);
/// The largest size of rect's aspect that fits bounds without enlarging, centred.
void fitRectCentered(Rect* rect, const Rect& bounds);
/// rect scaled by toFrame's size over fromFrame's and moved with the frames.
void mapRectBetweenFrames(Rect* rect, const Rect& fromFrame, const Rect& toFrame);

}  // namespace od
