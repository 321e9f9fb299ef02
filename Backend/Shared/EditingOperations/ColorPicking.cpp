/*
 * Samples image colours at a point and hands them to the caller, the tools, the two measurement
 * slots or the transparent-colour state. Points pass through pixelCoordinate first, so the
 * samplers and the floating-selection test agree on which pixel is meant. The point colour,
 * eyedropper and measurement read the ready-to-draw context, refreshed unless a cached one is
 * asked for, and return without a result when there is none. The transparent-colour click samples
 * the document, registers an undo step, and only then changes the record, the film frames or the
 * layer's alpha.
 */
#include "Backend/Shared/EditingOperations/ColorPicking.h"

#include <algorithm>
#include <cmath>

#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/Editing/PaintingKernels.h"
#include "Backend/Shared/Editing/ReadyToDraw.h"
#include "Backend/Shared/ImageOps/AlphaOperations.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Palette/ColorUtilities.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Undo/UndoStore.h"
#include "Backend/Utils/HostServices.h"

namespace od {
namespace {

/// Whole pixels, kept in the 32-bit range (the sampler clamps to the image).
SInt32 pixelCoordinate(double v) {
  // NaN and the infinities become 0. Finite values are clamped before the cast, because converting
  // a double outside the SInt32 range is undefined; the cast then truncates towards zero, so 3.9
  // gives 3 and -0.5 gives 0.
  if (!std::isfinite(v)) return 0;
  return SInt32(std::clamp(v, double(INT32_MIN), double(INT32_MAX)));
}

// Radius r averages a square of side 2r - 1, so 3 means 5 x 5 pixels. Without a parameter record
// the fallback of 1 reads the single pixel.
SInt32 eyedropperRadius(ODBContextManager* context) {
  T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  return p ? getParamEyedropperRadius(p) : 1;
}

// Exact match on the 16-bit components, without tolerance: a difference of 1 in one component
// makes another colour.
bool sameColor(const RGBColor& a, const RGBColor& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

}  // namespace

bool clickReadsFloatingSelection(ODDocumentData* document, double x, double y) {
  if (!document || !hasSelectionContext(document) || !hasSelectionRegion(document)) return false;
  const auto region = copySelectionRegion(document);
  // Tests the truncated pixel, not the raw point, so that the answer is about the same pixel the
  // sampler reads.
  return region && region->hitTest(CGPointMake(double(pixelCoordinate(x)), double(pixelCoordinate(y))));
}

namespace {

/// Asks whether all frames change: true for "Change All".
bool askChangeAllFrames() {
  HostAlert alert;
  alert.message = kTransparentFramesQuestion;
  alert.buttons = {"Change All", "Change Current"};
  // The answer is the index into the buttons above, 0 being the first. The lambda writes to this
  // local by reference, so runOnMain has to finish it before returning.
  int answer = 0;
  hostServices().runOnMain([&] { answer = hostServices().alert(alert); });
  return answer == 0;
}

}  // namespace

void getColorAtImagePoint(ODBContextManager* context, ODDocumentData* document, SInt32* bitsPerComponent,
                          SInt32* red, SInt32* green, SInt32* blue, double x, double y, SInt32* paletteIndex,
                          bool useCached) {
  if (!document) return;
  // The cached context may be older than the document; it spares a refresh for callers that read
  // many points. If none is cached yet, the refresh below happens anyway.
  CGContextRef ready = useCached ? document->bildPtr()->ImageReadyToDraw : nullptr;
  if (!ready) ready = updateReadyToDrawContext(context, document, nullptr);
  if (!ready) return;
  SInt32 index = 0;
  RGBColor c{};
  averageColorInContext(ready, pixelCoordinate(x), pixelCoordinate(y), &index, &c, 1);
  const SInt32 bits = SInt32(CGBitmapContextGetBitsPerComponent(ready));
  // The sampler delivers 16-bit components at either depth. For 8-bit images a value v comes back
  // as v * 257, and the high byte restores it: 30 becomes 7710, and 7710 >> 8 is 30.
  const int shift = bits == 16 ? 0 : 8;
  if (bitsPerComponent) *bitsPerComponent = bits;
  if (red) *red = c.red >> shift;
  if (green) *green = c.green >> shift;
  if (blue) *blue = c.blue >> shift;
  // The index means something only where a pixel is a single 8-bit value; other layouts report 0.
  if (paletteIndex) *paletteIndex = CGBitmapContextGetBitsPerPixel(ready) == 8 ? index : 0;
}

void getAlphaAtPoint(ODDocumentData* document, SInt32* bitsPerComponent, SInt32* value, double x, double y) {
  CGContextRef alpha = getCurrentAlphaContext(document);
  if (!alpha) return;
  RGBColor c{};
  // The alpha context is grey, so red alone carries the level and no index is requested.
  averageColorInContext(alpha, pixelCoordinate(x), pixelCoordinate(y), nullptr, &c, 1);
  const SInt32 bits = SInt32(CGBitmapContextGetBitsPerComponent(alpha));
  if (bitsPerComponent) *bitsPerComponent = bits;
  if (value) *value = bits == 16 ? c.red : c.red >> 8;
}

void pickToolColor(ODBContextManager* context, ODDocumentData* document, double x, double y) {
  if (!document) return;
  T_BildRecS* r = document->bildPtr();
  // Bit 8 of the modifier flags is the Command key.
  const bool background = (hostServices().modifierFlags() >> 8) & 1;
  // Points straight into the record: the sampler writes the new tool colour there, so it must run
  // before propagateToolColors reads both colours. The early return below leaves both as they
  // were.
  RGBColor* target = background ? &r->HFarbe : &r->VFarbe;
  CGContextRef ready = updateReadyToDrawContext(context, document, nullptr);
  if (!ready) return;
  SInt32 index = 0;
  averageColorInContext(ready, pixelCoordinate(x), pixelCoordinate(y), &index, target,
                               eyedropperRadius(context));
  propagateToolColors(context, document, r->VFarbe, r->HFarbe);
  // Stores the pick as the last used colour in the parameters too, in the entry that matches the
  // colour just changed.
  if (T_ParameterRec* p = context ? context->paramPtr() : nullptr)
    background ? setParamLastHColor(p, *target) : setParamLastVColor(p, *target);
}

void pickMeasurementColor(ODBContextManager* context, ODDocumentData* document, SInt64* slot, RGBColor* color,
                          double x, double y) {
  if (!document) return;
  CGContextRef ready = updateReadyToDrawContext(context, document, nullptr);
  if (!ready) return;
  RGBColor c{};
  SInt32 index = 0;
  averageColorInContext(ready, pixelCoordinate(x), pixelCoordinate(y), &index, &c, eyedropperRadius(context));
  T_BildRecS* r = document->bildPtr();
  // The index names the slot to fill next, and a nonzero value counts as 1. From 0, a first pick
  // writes colour 0 and sets the index to 1; the second writes colour 1 and sets it back to 0.
  const SInt64 filled = r->colorMeasurementIndex != 0 ? 1 : 0;
  (filled ? r->colorMeasurementColor1 : r->colorMeasurementColor0) = c;
  r->colorMeasurementIndex = filled ? 0 : 1;
  // Reports the slot just filled, not the one the next pick will use.
  if (slot) *slot = filled;
  if (color) *color = c;
}

void measureColorDifference(ODDocumentData* document, double* luminanceDifference, double* componentDifference) {
  if (!document) return;
  const RGBColor& a = document->bildPtr()->colorMeasurementColor0;
  const RGBColor& b = document->bildPtr()->colorMeasurementColor1;
  // High bytes bring both colours to 0..255, so the luminance difference is at most 255 and the
  // component sum at most 765.
  const double r0 = a.red >> 8, g0 = a.green >> 8, b0 = a.blue >> 8;
  const double r1 = b.red >> 8, g1 = b.green >> 8, b1 = b.blue >> 8;
  if (luminanceDifference)
    *luminanceDifference = std::fabs((299 * r1 + 587 * g1 + 114 * b1) / 1000 - (299 * r0 + 587 * g0 + 114 * b0) / 1000);
  if (componentDifference) *componentDifference = std::fabs(r0 - r1) + std::fabs(g0 - g1) + std::fabs(b0 - b1);
}

SInt64 countColorUsageAtPoint(ODDocumentData* document, SInt32 red, SInt32 green, SInt32 blue) {
  // Without a document the count is 0, the same as for a colour that does not occur.
  return document ? countPixelsOfColor(document, red, green, blue) : 0;
}

void getUsedColors(ODDocumentData* document, UInt8 table[256]) {
  // Without a document the caller's table keeps its contents.
  if (document && table) markUsedPaletteIndices(document, table);
}

bool colorAClickMakesTransparent(ODBContextManager* context, ODDocumentData* document, double x, double y,
                                 RGBColor* color) {
  if (!document) return false;
  const T_BildRecS* r = document->bildPtr();
  T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  // Images of 8 bits or less name a transparent palette index instead of having pixels made alpha,
  // and with the option off only the record changes; neither clears pixels.
  if (r->BitsProPixel <= 8 || !p || !getParamConvertTransparencyToAlpha(p)) return false;
  if (isFrameAnimationFilm(document) && r->FilmPtr) return false;
  SInt32 index = 0;
  RGBColor c{};
  // Same sampling call and radius as in setTransparentColorAtPoint, so the colour announced here
  // is the one a click there would take.
  averageDocumentColorAtPoint(document, pixelCoordinate(x), pixelCoordinate(y), &index, &c, 1);
  // A second click on the transparent colour turns it off instead.
  if (r->TransparentAktiv && sameColor(r->TransparentRGB, c)) return false;
  if (color) *color = c;
  return true;
}

void setTransparentColorAtPoint(ODBContextManager* context, ODDocumentData* document, double x, double y) {
  if (!document) return;
  SInt32 index = 0;
  RGBColor c{};
  averageDocumentColorAtPoint(document, pixelCoordinate(x), pixelCoordinate(y), &index, &c, 1);
  T_BildRecS* r = document->bildPtr();
  T_ParameterRec* p = context ? context->paramPtr() : nullptr;
  // Both parts matter: the frame code below indexes FilmPtr, so a film type without a frame table
  // is handled like a still picture.
  const bool animation = isFrameAnimationFilm(document) && r->FilmPtr;
  // The transparent colour is part of every step; the pixels only when they change (the
  // colour made alpha, or a film's frames), not a copy of the whole layer at each click.
  const bool pixelsChange = animation || (r->BitsProPixel > 8 && p && getParamConvertTransparencyToAlpha(p));
  // Has to come before the first write to the record, the frames or the pixels, since Undo
  // restores the state captured here.
  registerUndoStep(context, document, kUndoActionTransparency, pixelsChange ? kUndoPixels : kUndoSelectionOnly, true);
  const int frameCount = clampFilmFrameCount(r->FilmBilderAnz);
  // The inner max keeps the upper bound at 0 or more when there are no frames; std::clamp is
  // undefined if its upper bound lies below its lower one.
  const int current = std::clamp<int>(r->FilmAktBild, 0, std::max(frameCount - 1, 0));

  if (r->BitsProPixel > 8 && !animation) {
    // Remembered for choosing the conversion below. After a turn-off, or for a click on the
    // floating selection, the layer's pixel at the point is not the colour to clear, so the
    // conversion is left to the record's state.
    bool turnedOff = false;
    if (r->TransparentAktiv && sameColor(r->TransparentRGB, c)) {
      r->TransparentAktiv = 0;
      turnedOff = true;
    } else {
      r->TransparentRGB = c;
      r->TransparentAktiv = 1;
      // Grey images are also matched by index, so the grey level is stored there, at 16 bits.
      if (isDocumentGray(document)) r->TransparentIndex = c.red;
    }
    // With the option off the work ends at the record, which is why the undo step above kept no
    // pixels for this case.
    if (!p || !getParamConvertTransparencyToAlpha(p)) return;
    // The clicked pixel's own colour is what becomes clear: on CMYK the stored colour
    // holds three of the four inks, so the pixels are matched on the layer's whole sample.
    if (turnedOff || clickReadsFloatingSelection(document, x, y))
      convertTransparentColorToAlpha(document);
    else
      convertColorOfPixelToAlpha(document, pixelCoordinate(x), pixelCoordinate(y));
    return;
  }
  // Still pictures above 8 bits have returned already, so this is a film whose layer has an alpha
  // context. The colour is set without toggling, the layer is converted, and no question about
  // frames is asked.
  if (r->BitsProPixel > 8 && getCurrentAlphaContext(document)) {
    r->TransparentRGB = c;
    r->TransparentAktiv = 1;
    convertTransparentColorToAlpha(document);
    return;
  }
  if (!animation) {
    // The toggle compares indices, not colours, because two palette entries may hold the same
    // colour.
    if (r->TransparentAktiv && r->TransparentIndex == index) {
      r->TransparentAktiv = 0;
    } else {
      r->TransparentIndex = index;
      r->TransparentRGB = c;
      r->TransparentAktiv = 1;
    }
    return;
  }
  const bool all = askChangeAllFrames();
  // The clicked colour is toggled on the current frame first; the record and the other frames then
  // copy the outcome. With "Change All", a click that turns this frame off therefore turns them
  // all off, whatever they held before.
  T_FrameRecS& frame = r->FilmPtr->BildArr[current];
  if (r->BitsProPixel > 8) {
    if (frame.FrameTransparentAktiv && sameColor(frame.FrameTransparentRGB, c)) {
      frame.FrameTransparentAktiv = 0;
    } else {
      frame.FrameTransparentRGB = c;
      frame.FrameTransparentIndex = index;
      frame.FrameTransparentAktiv = 1;
    }
  } else {
    // The comma joins both assignments under the else. The frame's RGB is left alone at these
    // depths, where the index decides.
    if (frame.FrameTransparentAktiv && frame.FrameTransparentIndex == index) frame.FrameTransparentAktiv = 0;
    else frame.FrameTransparentIndex = index, frame.FrameTransparentAktiv = 1;
  }
  // The record follows frame 0, so changing that frame alone updates it too. Changing only frame 3
  // leaves the record as it was.
  if (all || current == 0) {
    // Above 8 bits a turn-off leaves the frame's stored index untouched, so the record takes the
    // frame's value rather than the fresh sample.
    r->TransparentIndex = r->BitsProPixel > 8 ? frame.FrameTransparentIndex : index;
    r->TransparentAktiv = frame.FrameTransparentAktiv;
    r->TransparentRGB = c;
  }
  if (!all) return;
  for (int i = 0; i < frameCount; ++i) {
    T_FrameRecS& f = r->FilmPtr->BildArr[i];
    f.FrameTransparentIndex = r->TransparentIndex;
    f.FrameTransparentAktiv = r->TransparentAktiv;
    if (r->BitsProPixel > 8) f.FrameTransparentRGB = r->TransparentRGB;
  }
}

}  // namespace od
