/*
 * Changes the colours or the row and column order of a document's current picture. The entries
 * share one path: check the input, record the undo step while the old pixels are still there,
 * raise the depth if the effect needs colour components, rewrite the pixels and mark the document
 * as changed. Work that can fail, such as allocating a buffer or building a table, mostly comes
 * before the step, so that a refusal leaves no empty step behind. Raising the depth can give the
 * document another context, so the picture's context is fetched after it.
 */
#include "Backend/Shared/Entries/FieldColourEntries.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/Editing/PaintingKernels.h"
#include "Backend/Shared/Editing/ToneKernels.h"
#include "Backend/Shared/Entries/ToneEntries.h"
#include "Backend/Shared/ImageOps/ColourDepth.h"
#include "Backend/Shared/ImageOps/TrimBounds.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Palette/Dithering.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ParameterRecFields.h"
#include "Backend/Shared/Undo/UndoStore.h"
#include "Backend/Utils/ODQContexts.h"
#include "Effects/EffectPixels.h"

namespace od {

namespace {

using ContextPtr = CGPtr<CGContext>;

// For entries that rewrite values in place and keep the picture's size and depth.
constexpr SInt16 kFieldFlagsPixels = kUndoPixels;                                       // 2
// For moveGrayIntoColorChannel, which replaces the whole picture with a 32-bit one, so more than
// the pixels has to come back on undo.
constexpr SInt16 kFlagsEverythingAndPalette = kUndoEverything | kUndoPalette;       // 9
// For entries that may raise the depth before they map the pixels.
constexpr SInt16 kFlagsEverything = kUndoEverything | kUndoPixels | kUndoPalette;  // 11

// Null without a context. Callers then fall back to a red tint, an angle of 0 or, for the glass
// blocks, to doing nothing.
T_ParameterRec* parameters(ODBContextManager* context) { return context ? context->paramPtr() : nullptr; }

// ---- Hue permutation ----------------------------------------------------------------------

/// The boundaries H0 to H24 of the hue permutation, fractions of the colour circle.
constexpr double kHueBoundaries[25] = {0.0,    0.0623, 0.0830, 0.1135, 0.1253, 0.1450, 0.1614, 0.1844, 0.2062,
                                       0.2270, 0.3781, 0.411,  0.4469, 0.4705, 0.5013, 0.5289, 0.5608, 0.5922,
                                       0.72,   0.7841, 0.8118, 0.8661, 0.9196, 0.9409, 1.0};

/// Segment j takes the source hues [H j, H j+1] linearly onto [start j, end j].
struct HueMap {
  // An end may lie below its start; the hues of that segment then run backwards.
  double start[24], end[24];

  double apply(double hue) const {
    // Finds the segment that holds the hue. A hue exactly on a boundary belongs to the lower
    // segment, and the limit of 23 keeps j + 1 inside the table even for a hue above 1.
    std::size_t j = 0;
    while (j < 23 && kHueBoundaries[j + 1] < hue) ++j;
    const double low = kHueBoundaries[j], high = kHueBoundaries[j + 1];
    // With action 6, hue 0.03115 is halfway through segment 0, which runs from 1.0 to 0.9409, so
    // it becomes 0.97045.
    const double mapped = start[j] + (hue - low) / (high - low) * (end[j] - start[j]);
    // Brings the result into 0 up to but not including 1. A mapped value of 1.0 becomes 0, the
    // same point on the circle.
    double degrees = std::fmod(mapped * 360.0, 360.0);
    if (degrees < 0) degrees += 360.0;
    return degrees / 360.0;
  }
};

/// The targets T0 to T24 of an action, as indices of the boundaries, and the one
/// segment end that leaves the table to wrap round the circle.
HueMap makeHueMap(SInt32 action) {
  // 24 segments need 25 end points, so the runs of each action must add up to exactly 25 entries.
  // Action 1, for example, gives 13 from 12 down to 0 and 12 from 23 down to 12.
  int targets[25];
  int n = 0;
  auto run = [&](int from, int to) {
    // Counts up or down and includes both ends, so run(0, 0) adds a single entry.
    for (int i = from;; i += from <= to ? 1 : -1) {
      targets[n++] = i;
      if (i == to) break;
    }
  };
  switch (action) {
    case 1: run(12, 0); run(23, 12); break;
    case 2: run(1, 24); run(0, 0); break;
    case 3: run(12, 24); run(1, 12); break;
    case 4: run(14, 0); run(23, 14); break;
    case 5: run(2, 1); run(24, 2); break;
    default: run(24, 0); break;
  }
  HueMap map;
  // Neighbouring segments share a target, which keeps the mapping continuous; the switch below
  // then breaks a shared value where two runs meet.
  for (int j = 0; j < 24; ++j) {
    map.start[j] = kHueBoundaries[targets[j]];
    map.end[j] = kHueBoundaries[targets[j + 1]];
  }
  // Hue 0 and hue 1 are the same colour, but a segment has to use the right one of the two. In
  // action 1, segment 12 goes from target 0 to target 23. Starting at 0.0 it would sweep through
  // nearly the whole circle up to 0.9409; starting at 1.0 it covers only the short piece next to
  // red.
  switch (action) {
    case 1: map.start[12] = 1.0; break;
    case 2: map.end[23] = 1.0; break;
    case 3: map.start[12] = 0.0; break;
    case 4: map.start[14] = 1.0; break;
    case 5: map.end[1] = 0.0; break;
    default: break;
  }
  return map;
}

// ---- Colour negatives ----------------------------------------------------------------------

/// The three curve sets of colour negatives in the words of a curves file: version 1,
/// five curves, then per curve its point count and its (output, input) pairs. Curves 0
/// (the master curve) and 4 are kept but not used; 1 to 3 belong to red, green, blue.
constexpr std::uint16_t kNegativeCurves[3][27] = {
    {1, 5, 2, 0, 0, 255, 255, 2, 255, 69, 0, 248, 2, 255, 46, 0, 167, 2, 255, 44, 0, 141, 2, 0, 0, 255, 255},
    {1, 5, 2, 0, 0, 255, 255, 2, 255, 63, 0, 248, 2, 255, 51, 0, 167, 2, 255, 39, 0, 141, 2, 0, 0, 255, 255},
    {1, 5, 2, 0, 0, 255, 255, 2, 0, 5, 255, 129, 2, 0, 3, 255, 58, 2, 0, 4, 255, 44, 2, 0, 0, 255, 255},
};

// Input comes first here, while the curve words store the output first; negativeCurvePoints swaps
// them.
struct CurvePoint {
  int input, output;
};

/// The points of one curve of a curve set; empty when the words end early.
std::vector<CurvePoint> negativeCurvePoints(SInt32 variant, int curve) {
  // The variant is used as an index without a check, so callers must have limited it to 0 to 2.
  const std::uint16_t* words = kNegativeCurves[variant];
  const std::size_t count = std::size(kNegativeCurves[variant]);
  std::size_t at = 2;
  // A curve takes one word for its count and two for each point. Curve 0 starts at word 2 and has
  // two points, so curve 1 starts at 2 + 1 + 4 = 7.
  for (int c = 0; c < curve && at < count; ++c) at += 1 + 2 * std::size_t(words[at]);
  if (at >= count || at + 1 + 2 * std::size_t(words[at]) > count) return {};
  std::vector<CurvePoint> points;
  // For variant 0 and curve 1 the words 255, 69, 0, 248 become the points 69 to 255 and 248 to 0.
  for (std::size_t i = 0; i < words[at]; ++i) points.push_back({words[at + 2 + 2 * i], words[at + 1 + 2 * i]});
  return points;
}

// ---- Rows ------------------------------------------------------------------------------------

/// Strips of w pixels (vertical: columns from the left; else rows from the top) mirrored
/// within themselves; the narrower rest stays.
void mirrorStrips(const ContextPixels& px, std::size_t w, bool vertical) {
  const std::size_t pixel = px.pixelBytes();
  // A strip below 2 has nothing to mirror, and a width of 0 would keep the loops below from
  // advancing.
  if (!px.valid() || pixel == 0 || w < 2) return;
  if (vertical) {
    for (std::size_t y = 0; y < px.height; ++y) {
      std::uint8_t* row = px.row(y);
      // With 10 columns and strips of 4, columns 0 to 3 and 4 to 7 are mirrored and 8 and 9 stay.
      // In a strip of odd width the middle column keeps its place.
      for (std::size_t x0 = 0; x0 + w <= px.width; x0 += w)
        for (std::size_t j = 0; j < w / 2; ++j)
          std::swap_ranges(row + (x0 + j) * pixel, row + (x0 + j + 1) * pixel, row + (x0 + w - 1 - j) * pixel);
    }
    return;
  }
  // Only the pixels of a row are swapped, not the padding after them.
  const std::size_t used = px.width * pixel;
  for (std::size_t y0 = 0; y0 + w <= px.height; y0 += w)
    for (std::size_t j = 0; j < w / 2; ++j)
      std::swap_ranges(px.row(y0 + j), px.row(y0 + j) + used, px.row(y0 + w - 1 - j));
}

// Both directions are decided in one pass from the pixel's old value; two passes would turn the
// freshly written colour back again. A pixel within tolerance of both colours counts as the first.
// Matches take the other colour exactly, so their small differences are lost. The pixel's first
// byte stays.
void swapColoursInRow32(std::uint8_t* row, std::size_t width, RGBColor a, RGBColor b, int tolerance) {
  for (std::size_t x = 0; x < width; ++x) {
    std::uint8_t* p = row + x * 4;
    const RGBColor* to = isRGB8WithinTolerance(row, x * 4, a.red >> 8, a.green >> 8, a.blue >> 8, tolerance) ? &b
                         : isRGB8WithinTolerance(row, x * 4, b.red >> 8, b.green >> 8, b.blue >> 8, tolerance)
                             ? &a
                             : nullptr;
    if (!to) continue;
    p[1] = std::uint8_t(to->red >> 8);
    p[2] = std::uint8_t(to->green >> 8);
    p[3] = std::uint8_t(to->blue >> 8);
  }
}

void swapColoursInRow64(std::uint8_t* row, std::size_t width, RGBColor a, RGBColor b, int tolerance) {
  for (std::size_t x = 0; x < width; ++x) {
    UInt16 c[4];
    // Copying through a local array avoids assuming that the row is aligned for 16-bit access.
    std::memcpy(c, row + x * 8, 8);
    const RGBColor* to = isRGB16WithinTolerance(c, 0, a, tolerance)   ? &b
                         : isRGB16WithinTolerance(c, 0, b, tolerance) ? &a
                                                                       : nullptr;
    if (!to) continue;
    c[0] = to->red;
    c[1] = to->green;
    c[2] = to->blue;
    // Six bytes are written back, so the fourth component keeps its value.
    std::memcpy(row + x * 8, c, 6);
  }
}

// Grey pictures have one component, so only the red of each colour is compared and written.
void swapColoursInGrayRow16(std::uint8_t* row, std::size_t width, RGBColor a, RGBColor b, int tolerance) {
  for (std::size_t x = 0; x < width; ++x) {
    UInt16 v[1];
    std::memcpy(v, row + 2 * x, 2);
    if (isGray16WithinTolerance(v, 0, a.red, tolerance)) v[0] = b.red;
    else if (isGray16WithinTolerance(v, 0, b.red, tolerance)) v[0] = a.red;
    else continue;
    std::memcpy(row + 2 * x, v, 2);
  }
}

/// 5-5-5 words, big-endian, red highest.
void swapColoursInRow555(std::uint8_t* row, std::size_t width, RGBColor a, RGBColor b, int tolerance) {
  const UInt16 wa = rgbColorToRGB555(a), wb = rgbColorToRGB555(b);
  for (std::size_t x = 0; x < width; ++x) {
    std::uint8_t* p = row + 2 * x;
    // Putting the word together from bytes makes the result independent of the machine's byte
    // order. The top bit is no part of the colour and is masked out before the comparison.
    const UInt16 v = UInt16((p[0] << 8 | p[1]) & 0x7FFF);
    UInt16 to;
    if (isRGB555WithinTolerance(v, wa, tolerance)) to = wb;
    else if (isRGB555WithinTolerance(v, wb, tolerance)) to = wa;
    else continue;
    p[0] = std::uint8_t(to >> 8);
    p[1] = std::uint8_t(to);
  }
}

// The two tables hold a nonzero value for each palette index that counts as a match, so a pixel
// needs only lookups. As in the other rows, the first colour wins when both match.
void swapIndicesInRow(std::uint8_t* row, std::size_t width, const UInt8 first[256], const UInt8 second[256],
                      std::uint8_t index1, std::uint8_t index2) {
  for (std::size_t x = 0; x < width; ++x) {
    if (first[row[x]]) row[x] = index2;
    else if (second[row[x]]) row[x] = index1;
  }
}

}  // namespace

// A picture of 32 bits or more is left alone and no undo step is recorded, even if one was asked
// for; a caller that needs the step in that case records it itself, as colorizeLayer does.
bool raiseToColourDepth(ODBContextManager* context, ODDocumentData* document, bool recordUndo, SInt16 undoAction) {
  if (!document) return false;
  if (document->bildPtr()->BitsProPixel >= 32) return true;
  // 16-bit components go to 64 bits per pixel so that they keep their precision; anything else
  // goes to 32.
  const SInt64 depth = getImageBitsPerComponent(document) == 16 ? 64 : 32;
  return convertCurrentImageDepth(context, document, depth, true, recordUndo, undoAction);
}

// ---- Field lines ---------------------------------------------------------------------------

void duplicateFieldLines(ODBContextManager* context, ODDocumentData* document, bool keepOdd, bool recordUndo) {
  if (!document) return;
  const ContextPixels px(getCurrentImageContext(document));
  if (!px.valid() || px.height < 2) return;
  if (recordUndo) registerUndoStep(context, document, kUndoActionHalf, kFieldFlagsPixels, true);
  // Rows are taken in pairs, 0 with 1, 2 with 3. With an odd height the last row has no partner
  // and stays.
  for (std::size_t even = 0; even + 1 < px.height; even += 2) {
    if (keepOdd) std::memcpy(px.row(even), px.row(even + 1), px.rowBytes);
    else std::memcpy(px.row(even + 1), px.row(even), px.rowBytes);
  }
  markDocumentChanged(document);
}

void swapInterlacedFieldLines(ODBContextManager* context, ODDocumentData* document, bool recordUndo,
                              SInt32 alertKind) {
  if (!document) return;
  const ContextPixels px(getCurrentImageContext(document));
  if (!px.valid() || px.height < 2) return;
  void* buffer = nullptr;
  // The buffer holds a single row. It is allocated before the undo step, so a failure leaves
  // neither a step nor a changed picture.
  if (!allocateWorkBuffer(context, &buffer, SInt64(px.rowBytes), alertKind)) return;
  if (recordUndo) registerUndoStep(context, document, kUndoActionSwapFields, kFieldFlagsPixels, true);
  for (std::size_t even = 0; even + 1 < px.height; even += 2) {
    std::memcpy(buffer, px.row(even), px.rowBytes);
    std::memcpy(px.row(even), px.row(even + 1), px.rowBytes);
    std::memcpy(px.row(even + 1), buffer, px.rowBytes);
  }
  freeWorkBuffer(&buffer);
  markDocumentChanged(document);
}

// ---- Colour effects --------------------------------------------------------------------------

void clipColorsTo5Bits(ODBContextManager* context, ODDocumentData* document) {
  if (!document) return;
  registerUndoStep(context, document, kUndoActionClipTo5Bit, kFieldFlagsPixels, true);
  const EffectPixels px(getCurrentImageContext(document));
  if (px.bitsPerPixel == 32) {
    mapRGBPixels(px, 1, [](int& r, int& g, int& b, int) {
      // Keeps the top five bits and fills the lower three with the top three, so the range still
      // reaches both ends: 255 stays 255, 7 becomes 0, and 155 becomes 152 | 4 = 156.
      r = (r & 0xF8) | (r >> 5);
      g = (g & 0xF8) | (g >> 5);
      b = (b & 0xF8) | (b >> 5);
    });
  }
  markDocumentChanged(document);
}

void colorizeLayer(ODBContextManager* context, ODDocumentData* document) {
  if (!document) return;
  // Exactly one step is recorded either way: here when the depth is already enough, otherwise by
  // the conversion, which then has the picture from before the change of depth.
  if (document->bildPtr()->BitsProPixel >= 32)
    registerUndoStep(context, document, kUndoActionColorize, kFieldFlagsPixels, true);
  else if (!raiseToColourDepth(context, document, true, kUndoActionColorize))
    return;
  const EffectPixels px(getCurrentImageContext(document));
  if (px.bitsPerPixel != 32 && px.bitsPerPixel != 64) return;
  const T_ParameterRec* p = parameters(context);
  const RGBColor tint = p ? getParamColorizeRec(p) : RGBColor{65535, 0, 0};
  // 255 * 257 = 65535, so this factor carries the tint's 8-bit values over to the full 16-bit
  // scale.
  const std::int64_t widen = px.bitsPerPixel == 64 ? 257 : 1;
  const std::int64_t red = (tint.red >> 8) * widen, green = (tint.green >> 8) * widen, blue = (tint.blue >> 8) * widen;
  // Including widen keeps the divisor above zero for a black tint.
  const std::int64_t largest = std::max<std::int64_t>({red, green, blue, widen});
  // Dividing by the largest component lets the tint's strongest channel keep the full grey value.
  // For a tint of 200, 100, 50 and grey 120 that gives 120, 60, 30; dividing by 255 gives the
  // darker 94, 47, 23.
  const std::int64_t divisor =
      standardUserDefaultFlag(context, "ODColorizeLimitColorRange") ? largest : 255 * widen;
  mapRGBPixels(px, 2, [&](int& r, int& g, int& b, int) {
    // The weights add up to 100, so white keeps the maximum. The products need 64 bits, since
    // 65535 * 65535 does not fit a 32-bit int.
    const std::int64_t grey = (30 * std::int64_t(r) + 59 * std::int64_t(g) + 11 * std::int64_t(b)) / 100;
    r = int(grey * red / divisor);
    g = int(grey * green / divisor);
    b = int(grey * blue / divisor);
  });
  markDocumentChanged(document);
}

bool moveGrayIntoColorChannel(ODBContextManager* context, ODDocumentData* document, SInt32 channel,
                              bool recordUndo) {
  // Any other channel would leave the new picture black and throw the old one away.
  if (!document || channel < 0 || channel > 2) return false;
  const ContextPixels source(getCurrentImageContext(document));
  if (!source.valid()) return false;
  // The new picture and, if needed, the 8-bit alpha are created before the undo step, so a failed
  // allocation returns false with the document untouched.
  ContextPtr result(ODQCreateBitmapContextForColorModel(source.width, source.height, 32, kODQModelRGB, false));
  if (!result) return false;
  // An alpha of 16-bit samples would no longer match the 8-bit components.
  CGContextRef alpha = getCurrentAlphaContext(document);
  ContextPtr narrowAlpha;
  if (alpha && CGBitmapContextGetBitsPerComponent(alpha) != 8) {
    narrowAlpha = ContextPtr(
        ODQCreateGrayBitmapContext(CGBitmapContextGetWidth(alpha), CGBitmapContextGetHeight(alpha), 8));
    if (!narrowAlpha) return false;
    ODQCopyContextRect(alpha, narrowAlpha.get(), nullptr, ODQGetBitmapContextBounds(alpha),
                       ODQGetBitmapContextBounds(narrowAlpha.get()));
  }
  if (recordUndo) registerUndoStep(context, document, kUndoActionGrayToChannel, kFlagsEverythingAndPalette, true);
  const ContextPixels target(result.get());
  std::vector<UInt8> grey(source.width);
  for (std::size_t y = 0; y < source.height; ++y) {
    // Each row goes through 8-bit grey whatever the source depth is. The source still points at
    // the document's old picture, so all rows have to be read before the new one is installed.
    convertRowToGray8(source.row(y), source.width, SInt64(source.bitsPerPixel), grey.data());
    std::uint8_t* out = target.row(y);
    for (std::size_t x = 0; x < source.width; ++x, out += 4) {
      out[1] = out[2] = out[3] = 0;
      // The colour bytes follow the pixel's first byte, so channel 0 is written to byte 1 and
      // channel 2 to byte 3.
      out[1 + channel] = grey[x];
    }
  }
  installImageContextWithDepth(document, result.get());
  // Without a narrowed copy the document's existing alpha, if there is one, is left in place.
  if (narrowAlpha) setCurrentAlphaContext(document, narrowAlpha.get());
  markDocumentChanged(document);
  return true;
}

void swapColorsInDocument(ODBContextManager* context, ODDocumentData* document, SInt16 index1, RGBColor colour1,
                          SInt16 index2, RGBColor colour2, int tolerance) {
  if (!document) return;
  // Only a document without a selection gets its step here, before the edit contexts are acquired.
  if (!hasSelectionRegion(document)) registerUndoStep(context, document, kUndoActionSwapColors, kFieldFlagsPixels, false);
  CGContextRef image = nullptr, alpha = nullptr;
  SInt64 width = 0, height = 0;
  bool usedSelection = false, extracted = false;
  acquireEditContexts(context, document, &image, &alpha, &width, &height, true, &usedSelection, &extracted);
  const ContextPixels px(image);
  UInt8 first[256] = {}, second[256] = {};
  // Both indices have to be valid palette positions; otherwise an 8-bit picture stays as it is,
  // since the colours alone do not say which indices to swap.
  const bool indexed = index1 >= 0 && index1 < 256 && index2 >= 0 && index2 < 256;
  if (indexed) {
    fillIndexToleranceTable(tolerance, first, index1);
    fillIndexToleranceTable(tolerance, second, index2);
  }
  // A 16-bit pixel can be one grey sample or a 5-5-5 colour word; the bit count alone does not
  // tell them apart.
  const bool gray = image && ODQIsBitmapContextGray(image);
  // Validity is tested in the loop condition rather than by an early return, so that the contexts
  // acquired above are released in every case.
  for (std::size_t y = 0; px.valid() && y < px.height; ++y) {
    std::uint8_t* row = px.row(y);
    switch (px.bitsPerPixel) {
      case 32: swapColoursInRow32(row, px.width, colour1, colour2, tolerance); break;
      case 64: swapColoursInRow64(row, px.width, colour1, colour2, tolerance); break;
      case 16:
        if (gray) swapColoursInGrayRow16(row, px.width, colour1, colour2, tolerance);
        else swapColoursInRow555(row, px.width, colour1, colour2, tolerance);
        break;
      case 8:
        if (indexed) swapIndicesInRow(row, px.width, first, second, std::uint8_t(index1), std::uint8_t(index2));
        break;
      default: break;
    }
  }
  releaseEditContexts(document, &image, &alpha, usedSelection, extracted, true);
  markDocumentChanged(document);
}

void swapTwoColors(ODBContextManager* context, ODDocumentData* document, SInt16 index1, RGBColor colour1,
                   SInt16 index2, RGBColor colour2, int tolerance) {
  swapColorsInDocument(context, document, index1, colour1, index2, colour2, tolerance);
}

// Gives one output for every possible component value, 256 or 65536 entries, so the caller can
// index it directly with a pixel's component. Inputs outside the curve's points take the output of
// the nearest end point.
std::vector<std::uint16_t> negativeCurveTable(SInt32 variant, int channel, bool sixteenBit) {
  if (variant < 0 || variant > 2 || channel < 0 || channel > 2) return {};
  // Curve 0 is the unused master curve, hence the shift by one.
  std::vector<CurvePoint> points = negativeCurvePoints(variant, channel + 1);
  if (points.empty()) return {};
  const int widen = sixteenBit ? 257 : 1;
  for (CurvePoint& p : points) {
    p.input *= widen;
    p.output *= widen;
  }
  std::vector<std::uint16_t> table(sixteenBit ? 65536 : 256);
  // Moves only forward while x grows, which relies on the curve's points being in order of rising
  // input.
  std::size_t next = 0;  // the first point whose input is not below the entry
  for (std::size_t x = 0; x < table.size(); ++x) {
    while (next < points.size() && points[next].input < int(x)) ++next;
    if (next == 0) {
      table[x] = std::uint16_t(points.front().output);
    } else if (next == points.size()) {
      table[x] = std::uint16_t(points.back().output);
    } else {
      // Here a.input < x <= b.input, so the divisor is positive. For variant 0, red, 8 bits and x
      // = 100, the step is 31 * -255 / 179, about -44, which gives 211.
      const CurvePoint a = points[next - 1], b = points[next];
      const double step = double(std::int64_t(x) - a.input) * (b.output - a.output) / (b.input - a.input);
      table[x] = std::uint16_t(a.output + std::lround(step));
    }
  }
  return table;
}

void invertColorNegative(ODBContextManager* context, ODDocumentData* document, SInt32 variant, bool suppressUndo) {
  if (!document) return;
  if (variant == 3) {
    CGContextRef image = getCurrentImageContext(document);
    // The film base's colour on the picture's own component scale.
    const SInt32 widen = image && CGBitmapContextGetBitsPerComponent(image) == 16 ? 257 : 1;
    // The film base's correction and the inversion are one step of Undo.
    if (!suppressUndo) registerUndoStep(context, document, kUndoActionInvert, kFieldFlagsPixels, true);
    applyWhiteCorrectionToContext(image, false, 210 * widen, 124 * widen, 75 * widen, 0, 0, false);
    invertDocPixels(context, document, true);
    markDocumentChanged(document);
    return;
  }
  if (variant < 0 || variant > 2) return;
  const EffectPixels px(getCurrentImageContext(document));
  if (px.bitsPerPixel != 32 && px.bitsPerPixel != 64) return;
  // The tables must be built for the picture's own depth: an 8-bit table has no entries for 16-bit
  // components.
  const bool wide = px.bitsPerPixel == 64;
  const std::vector<std::uint16_t> red = negativeCurveTable(variant, 0, wide),
                                   green = negativeCurveTable(variant, 1, wide),
                                   blue = negativeCurveTable(variant, 2, wide);
  // Checked before the step is recorded, so missing curve data leaves the document and its undo
  // list alone.
  if (red.empty() || green.empty() || blue.empty()) return;
  if (!suppressUndo) registerUndoStep(context, document, kUndoActionInvert, kFieldFlagsPixels, true);
  mapRGBPixels(px, 1, [&](int& r, int& g, int& b, int) {
    r = red[std::size_t(r)];
    g = green[std::size_t(g)];
    b = blue[std::size_t(b)];
  });
  markDocumentChanged(document);
}

// Actions 1 to 6 go through the table. Any other action returns the hue unchanged, including 7,
// whose rotation needs an angle and is done in permuteDocumentColors.
double permutedHue(SInt32 action, double hue) {
  if (action < 1 || action > 6) return hue;
  return makeHueMap(action).apply(hue);
}

void permuteColors(ODBContextManager* context, ODDocumentData* document, bool recordUndo, SInt32 action) {
  const T_ParameterRec* p = parameters(context);
  // The stored angle matters only for action 7; the other actions pass 0.
  permuteDocumentColors(context, document, recordUndo, action, action == 7 && p ? getParamColorRotationAngle(p) : 0.0);
}

void permuteDocumentColors(ODBContextManager* context, ODDocumentData* document, bool recordUndo, SInt32 action,
                           double angle) {
  // An action outside the table has nothing to map by.
  if (!document || action < 1 || action > 7) return;
  // Recorded before the depth is raised, and the conversion is told not to record its own, so one
  // undo brings back the old depth as well as the old colours.
  if (recordUndo) registerUndoStep(context, document, kUndoActionColorPermutation, kFlagsEverything, true);
  if (!raiseToColourDepth(context, document, false, 0)) return;
  if (action != 7) angle = 0.0;
  const HueMap map = makeHueMap(action);
  mapRGBPixels(EffectPixels(getCurrentImageContext(document)), 32, [&](int& r, int& g, int& b, int maximum) {
    const double m = maximum;
    double hue, saturation, lightness;
    rgbToHSL(r / m, g / m, b / m, &hue, &saturation, &lightness);
    if (hue < 0) return;  // grey: no hue to move
    if (action == 7) {
      // Hue 0.9 is 324 degrees; with an angle of 60 it becomes 384, which wraps to 24. A negative
      // result is lifted by 360: 36 degrees turned by -60 ends at 336.
      double degrees = std::fmod(hue * 360.0 + angle, 360.0);
      if (degrees < 0) degrees += 360.0;
      hue = degrees / 360.0;
    } else {
      hue = map.apply(hue);
    }
    double red, green, blue;
    hslToRGB(hue, saturation, lightness, &red, &green, &blue);
    // Rounding errors in the conversion could put a component just outside its range, so it is
    // limited before it is stored.
    r = int(std::clamp(std::lround(red * m), 0L, long(maximum)));
    g = int(std::clamp(std::lround(green * m), 0L, long(maximum)));
    b = int(std::clamp(std::lround(blue * m), 0L, long(maximum)));
  });
  markDocumentChanged(document);
}

void simulateColorBlindness(ODBContextManager* context, ODDocumentData* document, SInt32 kind) {
  if (!document) return;
  registerUndoStep(context, document, kUndoActionColorBlindness, kFlagsEverything, true);
  if (kind < 0 || kind > 2 || !raiseToColourDepth(context, document, false, 0)) return;
  // Kinds 0 and 1 make red and green equal by copying one over the other. Kind 2 shifts both by
  // the same amount and leaves blue as it is.
  mapRGBPixels(EffectPixels(getCurrentImageContext(document)), 1, [kind](int& r, int& g, int& b, int maximum) {
    if (kind == 0) {
      r = g;
    } else if (kind == 1) {
      g = r;
    } else {
      // For red 200, green 100 and blue 50 the shift is 50 - 100 = -50, giving 150 and 50. The
      // shift can leave the range in both directions, hence the clamps.
      const int f = b - std::abs(g - r);
      r = std::clamp(r + f, 0, maximum);
      g = std::clamp(g + f, 0, maximum);
    }
  });
  markDocumentChanged(document);
}

void applyGlassBlocks(ODBContextManager* context, ODDocumentData* document) {
  if (!document) return;
  const T_ParameterRec* p = parameters(context);
  const SInt32 width = p ? getParamGlassBlockWidth(p) : 0;
  // Also covers the case without parameters, where the width is 0, so p is not null from here on.
  if (width < 2) return;
  const bool vertical = getParamGlassBlockKind(p) != 0;
  registerUndoStep(context, document, kUndoActionGlassBlocks, kFieldFlagsPixels, true);
  mirrorStrips(ContextPixels(getCurrentImageContext(document)), std::size_t(width), vertical);
  // The alpha is mirrored with the same strips; otherwise the transparency would no longer lie
  // over the pixels it belongs to.
  if (CGContextRef alpha = getCurrentAlphaContext(document))
    mirrorStrips(ContextPixels(alpha), std::size_t(width), vertical);
  markDocumentChanged(document);
}

}  // namespace od
