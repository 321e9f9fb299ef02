/*
 * Converts data in buffers and records the caller owns; load timing and sub-image choice keep
 * their state in the document's Zeit field and in a SubImageState the caller passes. Colours have
 * 16 bits per component: bytes are widened by repeating them and narrowed by taking the high byte,
 * and the 8-bit palette and colour helpers rest on that pair. Palette functions cannot see the
 * array's size, so the caller provides room for the entries the depth calls for. Unpacking a whole
 * buffer goes through the span decoder, and rectangle fitting and mapping share the width and
 * height helpers.
 */
#include "Backend/Shared/ImageRecord/RecordHelpers.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>

#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/IgnoreExtensions.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/SaveFormatTypes.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringConversions.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {
namespace {

constexpr int kEntries = 256;

// Counts on the steady clock, so setting the wall clock does not disturb a measurement. The
// starting point is arbitrary: only the difference of two counts has a meaning.
SInt64 tickCount() {
  using namespace std::chrono;
  return duration_cast<duration<SInt64, std::ratio<1, 60>>>(steady_clock::now().time_since_epoch()).count();
}

// Multiplying by 257 repeats the byte in both halves: 0x33 becomes 0x3333 and 0xFF reaches the
// full 0xFFFF. high() gets the byte back.
UInt16 widen(UInt8 v) { return UInt16(v * 257); }
UInt8 high(UInt16 v) { return UInt8(v >> 8); }
RGBColor gray16(UInt16 v) { return RGBColor{v, v, v}; }
RGBColor rgb8(UInt8 r, UInt8 g, UInt8 b) { return RGBColor{widen(r), widen(g), widen(b)}; }

/// Step of the grey ramp with that many entries; 0 for counts without a ramp.
int grayStep(int entries) {
  // The step is 255 / (entries - 1), so the last entry lands on full white: 15 * 17 = 255 for 16
  // entries.
  switch (entries) {
    case 2: return 255;
    case 4: return 85;
    case 16: return 17;
    case 256: return 1;
    default: return 0;
  }
}

// The 16-colour standard table.
constexpr UInt16 kClut4[16][3] = {
    {0xFFFF, 0xFFFF, 0xFFFF}, {0xFC00, 0xF37D, 0x052F}, {0xFFFF, 0x648A, 0x028C}, {0xDD6B, 0x08C2, 0x06A2},
    {0xF2D7, 0x0856, 0x84EC}, {0x46E3, 0x0000, 0xA53E}, {0x0000, 0x0000, 0xD400}, {0x0241, 0xAB54, 0xEAFF},
    {0x1F21, 0xB793, 0x1412}, {0x0000, 0x64AF, 0x11B0}, {0x5600, 0x2C9D, 0x0524}, {0x90D7, 0x7160, 0x3A34},
    {0xC000, 0xC000, 0xC000}, {0x8000, 0x8000, 0x8000}, {0x4000, 0x4000, 0x4000}, {0x0000, 0x0000, 0x0000},
};

}  // namespace

// ---- Record and image helpers --------------------------------------------------

void startLoadTiming(ODDocumentData* document) {
  // Zeit holds a start tick only until stopLoadTiming replaces it with a duration. Each stop
  // therefore needs a start before it; a second stop would take the milliseconds for a tick.
  if (document) document->bildPtr()->Zeit = SInt32(tickCount());
}

void stopLoadTiming(ODDocumentData* document) {
  if (!document) return;
  T_BildRecS* r = document->bildPtr();
  // 32-bit arithmetic that wraps as the tick count does, without overflow faults.
  const UInt32 elapsed = UInt32(tickCount()) - UInt32(r->Zeit);
  // 90 ticks give 90 * 1000 / 60 = 1500 ms. The 32-bit product is exact up to 4,294,967 ticks, a
  // little under 20 hours.
  r->Zeit = SInt32(UInt32(elapsed * 1000u) / 60u);
}

SInt32 nextSubImageIndex(SInt32 count, SInt32 mode, SubImageState* state) {
  if (count < 2 || !state) return 0;
  if (mode == 1) {
    // The first call answers 0 and sets next to 1; later calls answer next and advance it. The
    // index is not compared with count here, so the caller stops after count images.
    if (!state->started) {
      state->started = 1;
      state->count = count;
      state->next = 1;
      return 0;
    }
    return state->next++;
  }
  SInt32 index = state->next;
  // Cleared before the clamping, so a request serves one call and the next call without a new one
  // gets image 0. With a count of 5, a request for 9 gives 4 and a negative one gives 0.
  state->next = 0;
  if (index >= count) index = count - 1;
  return std::max<SInt32>(index, 0);
}

bool isFrameAnimationFilm(const ODDocumentData* document) {
  if (!document) return false;
  static const OSType kinds[] = {FOUR_CHAR_CODE(".MRC"), FOUR_CHAR_CODE(".RM "), FOUR_CHAR_CODE("BioR"),
                                 FOUR_CHAR_CODE("DLdl"), FOUR_CHAR_CODE("EIDI"), FOUR_CHAR_CODE("FITS"),
                                 FOUR_CHAR_CODE("GIFf"), FOUR_CHAR_CODE("ILBM"), FOUR_CHAR_CODE("FLI ")};
  const OSType film = document->bildPtr()->FilmTyp;
  return std::find(std::begin(kinds), std::end(kinds), film) != std::end(kinds);
}

SInt32 isFlagOff(SInt64 value) { return value == 0 ? 1 : 0; }

bool setDocumentFormatCode(ODDocumentData* document, SInt32 saveFormatIndex) {
  if (!document) return true;
  T_BildRecS* r = document->bildPtr();
  // The depth is clamped before it is narrowed to 16 bits, so an outsized value arrives as 64
  // instead of wrapping to some small depth.
  return getFileTypeOfSaveFormat(SInt16(std::clamp<SInt64>(r->BitsProPixel, 0, 64)), saveFormatIndex, &r->Format);
}

void setIgnoreExtensionsFromString(std::string_view text) {
  // The count is 0 while the slots are rewritten and gets its final value after the loop. A text
  // that is empty or all blanks leaves it at 0.
  setIgnoreExtensionCount(0);
  SInt32 count = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && text[at] == ' ') ++at;
    std::size_t end = text.find(' ', at);
    if (end == std::string_view::npos) end = text.size();
    // Trailing blanks bring at to the end of the text, where end equals at and no empty word is
    // stored.
    if (end > at) {
      // The table has a fixed number of slots: further words are dropped.
      if (count >= kIgnoreExtensionSlots) break;
      std::string word(text.substr(at, end - at));
      // Only the letters a to z change, whatever the locale; the bytes of other characters pass
      // through as they are.
      for (char& c : word)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
      setIgnoreExtensionAtIndex(word, count++);
    }
    at = end;
  }
  setIgnoreExtensionCount(count);
}

std::size_t cStringLength(const char* text) { return text ? std::strlen(text) : 0; }

SInt64 readTextInteger(const UInt8* buffer, SInt64* position, SInt64 length) {
  if (!buffer || !position || length <= 0 || *position < 0) return 0;
  // The caller guarantees that length bytes can be read from *position on, as the buffer's own
  // size is not known here. Invalid UTF-8 answers 0 and leaves the position where it was.
  const std::string_view text(reinterpret_cast<const char*>(buffer + *position), std::size_t(length));
  if (!isValidUTF8(text)) return 0;
  SInt64 characters = 0;
  // Continuation bytes (10xxxxxx) are not counted, so a text containing one two-byte character
  // moves the position by length - 1.
  for (char c : text)
    if ((UInt8(c) & 0xC0) != 0x80) ++characters;
  *position += characters;
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  SInt64 value = 0;
  // Capping at 2^40 keeps a long row of digits from overflowing, since ten times the cap still
  // fits in 64 bits. The cap lies beyond the 32-bit range, so the clamp below still answers the
  // limit: 99999999999999 gives 2147483647.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = std::min<SInt64>(value * 10 + (text[i] - '0'), SInt64(1) << 40);
  value = negative ? -value : value;
  return std::clamp<SInt64>(value, INT32_MIN, INT32_MAX);
}

void formatDateToStr255(std::int64_t seconds, bool longStyle, Str255 out) {
  if (!out) return;
  // A failed conversion leaves an empty Pascal string, whose length byte is 0.
  if (!getStr255(makeDateStringFrom1904Seconds(seconds, longStyle), out)) out[0] = 0;
}

double computeClockwiseAngle(double a, double b) {
  if (a == 0 && b == 0) return 0;
  double angle = std::atan2(a, b);
  // atan2 answers -pi to pi, so the negative half is moved up by a full turn: (-1, 0) gives -pi/2
  // and becomes 3 pi/2.
  if (angle < 0) angle += 2 * std::numbers::pi;
  // A tiny negative angle plus 2 pi can round to 2 pi itself, which would fall outside the
  // half-open range; it becomes 0.
  return angle >= 2 * std::numbers::pi ? 0 : angle;
}

// The tolerance is absolute and does not grow with the size of the values.
bool isNearlyEqual(double a, double b) { return std::fabs(a - b) < 0.00001; }

void clampToRange(SInt64* value, SInt64 min, SInt64 max) {
  if (!value) return;
  if (*value < min) *value = min;
  else if (*value > max) *value = max;
}

SInt64 computeAlignedRowBytes(SInt64 depth, SInt64 width) {
  if (depth == 24) depth = 32;
  switch (depth) {
    // The bits are rounded up to whole 32-bit words: 33 pixels at 1 bit give (33 + 31) / 32 = 2
    // words, so 8 bytes. Rows of 32-bit pixels are multiples of 4 anyway and need no padding.
    case 1: case 2: case 4: case 8: case 16: return ((width * depth + 31) / 32) * 4;
    default: return width * depth / 8;
  }
}

SInt64 computePackedRowBytes(SInt64 depth, SInt64 width) {
  if (depth == 24) depth = 32;
  switch (depth) {
    // Ten pixels at 1 bit need (10 + 7) / 8 = 2 bytes. From 8 bits on, the usual depths fill whole
    // bytes and nothing is rounded.
    case 1: case 2: case 4: return (width * depth + 7) / 8;
    default: return width * depth / 8;
  }
}

SInt32 depthForColorCount(SInt64 colors) {
  if (colors < 3) return 1;
  if (colors < 5) return 2;
  if (colors <= 16) return 4;
  if (colors <= 256) return 8;
  return 32;
}

void addScaledToByteClamped(UInt8* buffer, SInt64 position, SInt32 error, SInt32 weight) {
  if (!buffer) return;
  // The division truncates towards zero: an error of -20 with weight 7 is -140 / 16 = -8. Added to
  // a byte of 5 this gives -3, stored as 0.
  const SInt64 v = SInt64(buffer[position]) + SInt64(error) * weight / 16;
  buffer[position] = UInt8(std::clamp<SInt64>(v, 0, 255));
}

void unpackBitsSpan(const UInt8* source, UInt8* destination, SInt64 destinationLength, SInt64* sourcePosition,
                    SInt64* destinationPosition, SInt64 sourceLength) {
  if (!source || !destination || !sourcePosition || !destinationPosition) return;
  SInt64 s = *sourcePosition, d = *destinationPosition;
  // The length counts from the incoming destination position, so a caller can decode piece after
  // piece into one buffer with running positions.
  const SInt64 limit = d + destinationLength;
  while (d < limit && s < sourceLength) {
    const UInt8 n = source[s++];
    if (n == 128) continue;  // a no-op header: writers may pad with it
    if (n > 128) {
      // A repeat header as the last source byte has no value to repeat, so decoding ends without
      // output for it.
      if (s >= sourceLength) break;
      const UInt8 value = source[s++];
      // Header 254 repeats the next byte 257 - 254 = 3 times; 129 gives the longest run, 128
      // bytes.
      for (int i = 0; i < 257 - n; ++i, ++d)
        if (d < limit) destination[d] = value;
    } else {
      // A header n up to 127 is followed by n + 1 literal bytes. They are consumed even when the
      // destination is full, so the source position ends on the next header and not inside a
      // packet.
      for (int i = 0; i <= n && s < sourceLength; ++i, ++s, ++d)
        if (d < limit) destination[d] = source[s];
    }
  }
  *sourcePosition = s;
  *destinationPosition = d;
}

SInt64 unpackBits(const UInt8* source, UInt8* destination, SInt64 sourceLength, SInt64 destinationLength) {
  SInt64 s = 0, d = 0;
  unpackBitsSpan(source, destination, destinationLength, &s, &d, sourceLength);
  // d also counts output dropped past the limit, so it is cut back to the bytes really stored.
  return std::min(d, destinationLength);
}

void invertInt16Values(void* values, SInt64 byteCount) {
  if (!values) return;
  auto* p = static_cast<UInt8*>(values);
  // Complementing both bytes turns a value v into 65535 - v in either byte order and needs no
  // alignment. An odd last byte stays as it is.
  for (SInt64 i = 0; i + 1 < byteCount; i += 2) {
    p[i] = UInt8(~p[i]);
    p[i + 1] = UInt8(~p[i + 1]);
  }
}

void invertColorBytes(UInt8* pixels, SInt64 byteCount) {
  if (!pixels) return;
  for (SInt64 i = 0; i + 3 < byteCount; i += 4) {
    pixels[i + 1] = UInt8(~pixels[i + 1]);
    pixels[i + 2] = UInt8(~pixels[i + 2]);
    pixels[i + 3] = UInt8(~pixels[i + 3]);
  }
}

void invertRGB16Components(void* pixels, SInt64 byteCount) {
  if (!pixels) return;
  auto* p = static_cast<UInt8*>(pixels);
  // An incomplete pixel at the end is left alone.
  for (SInt64 i = 0; i + 7 < byteCount; i += 8)
    for (int k = 0; k < 6; ++k) p[i + k] = UInt8(~p[i + k]);
}

// ---- Palettes and colours -------------------------------------------------------

void clearPalette(RGBColor* palette) {
  if (palette) std::fill(palette, palette + kEntries, RGBColor{0, 0, 0});
}

void widenPaletteComponents(SInt32 depth, RGBColor* palette) {
  if (!palette || depth < 0 || depth > 8) return;
  for (int i = 0; i < (1 << depth); ++i) {
    RGBColor& c = palette[i];
    // A component of 0x12 becomes 0x1212. A component already widened this way keeps its value, so
    // a second pass does no harm.
    c.red = UInt16(c.red | (c.red << 8));
    c.green = UInt16(c.green | (c.green << 8));
    c.blue = UInt16(c.blue | (c.blue << 8));
  }
}

void loadSystemPalette(SInt32 depth, RGBColor* palette) {
  if (!palette) return;
  switch (depth) {
    case 1:
      palette[0] = gray16(0xFFFF);
      palette[1] = gray16(0);
      break;
    case 2: {
      const UInt16 levels[4] = {0xFFFF, 0xACAC, 0x5555, 0x0000};
      for (int i = 0; i < 4; ++i) palette[i] = gray16(levels[i]);
      break;
    }
    case 4:
      for (int i = 0; i < 16; ++i) palette[i] = RGBColor{kClut4[i][0], kClut4[i][1], kClut4[i][2]};
      break;
    case 8: {
      // The colour cube in steps of 0x33 from white, without its black corner; then
      // ramps of red, green, blue and grey over the levels between; black last.
      int n = 0;
      // The parts fill the table exactly: 6 * 6 * 6 - 1 = 215 cube colours at 0 to 214, four ramps
      // of 10 at 215 to 254, and black at 255. The ramp levels are the multiples of 0x11 that are
      // not multiples of 0x33, so no colour appears twice.
      for (int r = 5; r >= 0; --r)
        for (int g = 5; g >= 0; --g)
          for (int b = 5; b >= 0; --b)
            if (r || g || b) palette[n++] = rgb8(UInt8(r * 0x33), UInt8(g * 0x33), UInt8(b * 0x33));
      const UInt8 ramp[10] = {0xEE, 0xDD, 0xBB, 0xAA, 0x88, 0x77, 0x55, 0x44, 0x22, 0x11};
      for (UInt8 v : ramp) palette[n++] = rgb8(v, 0, 0);
      for (UInt8 v : ramp) palette[n++] = rgb8(0, v, 0);
      for (UInt8 v : ramp) palette[n++] = rgb8(0, 0, v);
      for (UInt8 v : ramp) palette[n++] = rgb8(v, v, v);
      palette[n] = gray16(0);
      break;
    }
    default: break;
  }
}

void loadSystemGrayPalette(SInt32 depth, RGBColor* palette) {
  if (!palette || (depth != 1 && depth != 2 && depth != 4 && depth != 8)) return;
  const int entries = 1 << depth;
  // 0xFFFF divides evenly by 1, 3, 15 and 255, so the last entry is exactly black. Depth 2 steps
  // by 0x5555: 0xFFFF, 0xAAAA, 0x5555, 0.
  for (int i = 0; i < entries; ++i) palette[i] = gray16(UInt16(0xFFFF - i * (0xFFFF / (entries - 1))));
}

bool loadResourceColorTable(const char* name, SInt32 count, RGBColor* palette) {
  if (!palette || count < 0 || count > kEntries) return false;
  void* block = nullptr;
  UInt32 length = 0;
  bool loaded = false;
  constexpr UInt64 kHeader = 8, kEntrySize = 8;
  // Both the reported length and the block's own size must cover the table, 8 + 256 * 8 = 2056
  // bytes for 256 colours. The test comes before the first write, which is what keeps the palette
  // unchanged on failure.
  if (readResourcesFileIntoBlock(name, &block, &length) == noErr && block &&
      std::min<UInt64>(length, getSizedBlockSize(block)) >= kHeader + UInt64(count) * kEntrySize) {
    // Each entry: the value (skipped), then red, green and blue, big-endian.
    const auto* p = static_cast<const UInt8*>(block) + kHeader;
    for (SInt32 i = 0; i < count; ++i, p += kEntrySize)
      palette[i] = RGBColor{UInt16(p[2] << 8 | p[3]), UInt16(p[4] << 8 | p[5]), UInt16(p[6] << 8 | p[7])};
    loaded = true;
  }
  // Reached on either outcome, so a block that was read but proved too short is released as well.
  freeSizedBlock(&block);
  return loaded;
}

void loadPalmPalette(RGBColor* palette) { loadResourceColorTable("palm", kEntries, palette); }

void addPaletteColor(const RGBColor& color, SInt32* count, RGBColor* palette) {
  if (!count || !palette) return;
  // The count can exceed the table, so the search is limited to the entries that exist.
  const SInt32 n = std::clamp<SInt32>(*count, 0, kEntries);
  for (SInt32 i = 0; i < n; ++i)
    if (palette[i] == color) return;
  // The table holds 256 entries: beyond them only the count grows.
  if (*count <= 255) {
    // The new colour goes in front of the last entry, which moves up one place and stays last:
    // white, black plus red becomes white, red, black. An empty palette takes the colour at index
    // 0.
    const SInt32 at = std::max<SInt32>(*count, 1) - 1;
    if (*count >= 1) palette[*count] = palette[at];
    palette[*count >= 1 ? at : 0] = color;
  }
  ++*count;
}

SInt32 fillGrayPalette(RGBColor* palette, SInt32 depth, bool whiteFirst) {
  const int entries = depth > 8 ? 256 : 1 << std::max(depth, 0);
  // Without a palette the last index is still answered, so it can be asked for without filling
  // anything.
  if (!palette) return entries - 1;
  const int step = grayStep(entries);
  for (int i = 0; i < entries; ++i) {
    const UInt8 v = UInt8(std::min(i * step, 255));
    // With white first the ramp is written from the back: at depth 2 the levels 0, 85, 170 and 255
    // go to indexes 3, 2, 1 and 0.
    palette[whiteFirst ? entries - 1 - i : i] = gray16(widen(v));
  }
  return entries - 1;
}

bool isGrayRampPalette(const RGBColor* palette, SInt32 depth, bool whiteFirst) {
  if (!palette || depth < 1 || depth > 8) return false;
  const int entries = 1 << depth;
  const int step = grayStep(entries);
  for (int i = 0; i < entries; ++i) {
    const RGBColor& c = palette[whiteFirst ? entries - 1 - i : i];
    const int v = std::min(i * step, 255);
    // Only the high bytes are compared, so 0x5500 passes for level 0x55 just as 0x5555 does.
    if (high(c.red) != v || high(c.green) != v || high(c.blue) != v) return false;
  }
  return true;
}

void setBlackWhitePalette(bool whiteFirst, RGBColor* palette) {
  if (!palette) return;
  palette[0] = gray16(whiteFirst ? 0xFFFF : 0);
  palette[1] = gray16(whiteFirst ? 0 : 0xFFFF);
}

bool isRGBColorGrayLevel(const RGBColor& c, UInt8 level) {
  // Here all 16 bits must match the widened level: 0x8080 is level 128 but 0x8000 is not, while
  // rgbColorMatches8 accepts both.
  const UInt16 v = widen(level);
  return c.red == v && c.green == v && c.blue == v;
}

void assignRGBColor8(RGBColor* color, UInt8 r, UInt8 g, UInt8 b) {
  if (color) *color = rgb8(r, g, b);
}

void splitRGBColor8(const RGBColor& color, UInt8* r, UInt8* g, UInt8* b) {
  if (r) *r = high(color.red);
  if (g) *g = high(color.green);
  if (b) *b = high(color.blue);
}

bool rgbColorMatches8(const RGBColor& c, UInt8 r, UInt8 g, UInt8 b) {
  return high(c.red) == r && high(c.green) == g && high(c.blue) == b;
}

UInt32 rgbColorToRGB24(const RGBColor& c) {
  return UInt32(high(c.red)) << 16 | UInt32(high(c.green)) << 8 | high(c.blue);
}

UInt16 rgbColorToRGB555(const RGBColor& c) {
  // The top 5 bits of each component are kept, red highest, and bit 15 stays 0; white becomes
  // 0x7FFF.
  return UInt16((c.red >> 11) << 10 | (c.green >> 11) << 5 | (c.blue >> 11));
}

// ---- QuickDraw rectangles and codes ----------------------------------------------

SInt32 getQuickDrawRectWidth(const Rect& r) { return SInt32(r.right) - r.left; }
// Computed in 32 bits because the difference of two 16-bit edges can reach 65535.
SInt32 getQuickDrawRectHeight(const Rect& r) { return SInt32(r.bottom) - r.top; }

void normalizeQuickDrawRect(Rect* r) {
  if (!r) return;
  if (r->bottom < r->top) std::swap(r->top, r->bottom);
  if (r->right < r->left) std::swap(r->left, r->right);
}

void getPictFrameRect(Handle pict, Rect* rect) {
  if (!rect) return;
  *rect = Rect{0, 0, 0, 0};
  if (!pict || !*pict || GetHandleSize(pict) < 10) return;
  const auto* p = reinterpret_cast<const UInt8*>(*pict) + 2;
  // Assembling each value from its bytes works on any host byte order and alignment. The four
  // values come in Rect's own order: top, left, bottom, right.
  auto at = [&](int i) { return SInt16(UInt16(p[2 * i] << 8 | p[2 * i + 1])); };
  *rect = Rect{at(0), at(1), at(2), at(3)};
}

void swapRectBytes(Rect* rect) {
  if (!rect) return;
  for (SInt16* f : {&rect->top, &rect->left, &rect->bottom, &rect->right}) swapBytes16(f);
}

void swapBytes16(void* pointer) {
  if (!pointer) return;
  auto* p = static_cast<UInt8*>(pointer);
  std::swap(p[0], p[1]);
}

void swapInt16(SInt16* a, SInt16* b) {
  if (a && b) std::swap(*a, *b);
}
void exchangeInt32(SInt32* a, SInt32* b) {
  if (a && b) std::swap(*a, *b);
}
void swapInt64(SInt64* a, SInt64* b) {
  if (a && b) std::swap(*a, *b);
}
void swapRGBColor(RGBColor* a, RGBColor* b) {
  if (a && b) std::swap(*a, *b);
}

SInt32 readBigEndianInt32(const void* pointer) {
  if (!pointer) return 0;
  const auto* p = static_cast<const UInt8*>(pointer);
  // The bytes 00 00 01 02 give 258 on any host; a first byte from 0x80 on gives a negative number.
  return SInt32(UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | p[3]);
}

void stringToOSType(std::string_view text, OSType* code) {
  if (!code) return;
  std::string padded(text.substr(0, 4));
  // "GIF" becomes "GIF*", 0x4749462A. Longer text was cut to four bytes above, and an empty one
  // becomes four stars.
  padded.resize(4, '*');
  *code = OSType(UInt8(padded[0])) << 24 | OSType(UInt8(padded[1])) << 16 | OSType(UInt8(padded[2])) << 8 |
          UInt8(padded[3]);
}

void formatOSTypeString(OSType code, std::string* text) {
  if (!text) return;
  text->clear();
  for (int shift = 24; shift >= 0; shift -= 8) {
    const UInt8 b = UInt8(code >> shift);
    if (b < 0x80) {
      text->push_back(char(b));
    } else {
      // Two UTF-8 bytes stand for one code byte: 0xE9 becomes 0xC3 0xA9. The text can thus be up
      // to 8 bytes long.
      text->push_back(char(0xC0 | (b >> 6)));
      text->push_back(char(0x80 | (b & 0x3F)));
    }
  }
}

void fitRectCentered(Rect* rect, const Rect& bounds) {
  if (!rect) return;
  // 64-bit sizes are needed because the products below can pass the 32-bit range with sides near
  // 65535.
  SInt64 w = getQuickDrawRectWidth(*rect), h = getQuickDrawRectHeight(*rect);
  const SInt64 bw = getQuickDrawRectWidth(bounds), bh = getQuickDrawRectHeight(bounds);
  if (w <= 0 || h <= 0 || bw <= 0 || bh <= 0) return;
  if (w > bw || h > bh) {
    // Cross-multiplying compares the aspects without division. A 400 by 200 rectangle in 100 by
    // 100 bounds has 40000 > 20000, so h becomes 200 * 100 / 400 = 50 and w 100, with 25 free
    // above and below. The side that is scaled must be computed first, while the other still has
    // its old value.
    if (w * bh > h * bw) {  // wider than the bounds
      h = h * bw / w;
      w = bw;
    } else {
      w = w * bh / h;
      h = bh;
    }
  }
  const SInt64 left = bounds.left + (bw - w) / 2, top = bounds.top + (bh - h) / 2;
  *rect = Rect{SInt16(top), SInt16(left), SInt16(top + h), SInt16(left + w)};
}

void mapRectBetweenFrames(Rect* rect, const Rect& from, const Rect& to) {
  if (!rect) return;
  const double fw = getQuickDrawRectWidth(from), fh = getQuickDrawRectHeight(from);
  // A source frame without width or height has no scale, so the rectangle stays unchanged instead
  // of being divided by zero.
  if (fw == 0 || fh == 0) return;
  const double rx = getQuickDrawRectWidth(to) / fw, ry = getQuickDrawRectHeight(to) / fh;
  const double w = getQuickDrawRectWidth(*rect) * rx, h = getQuickDrawRectHeight(*rect) * ry;
  double cx = (rect->left + rect->right) / 2.0, cy = (rect->top + rect->bottom) / 2.0;
  cx += to.left + (rx - 1) * (cx - from.left);
  cy += to.top + (ry - 1) * (cy - from.top);
  // Edges are rounded to the nearest integer and held in the 16-bit range: 40000 becomes 32767
  // instead of wrapping to a negative value.
  auto clamp16 = [](double v) { return SInt16(std::clamp(std::lround(v), -32768L, 32767L)); };
  *rect = Rect{clamp16(cy - h / 2), clamp16(cx - w / 2), clamp16(cy + h / 2), clamp16(cx + w / 2)};
}

}  // namespace od
