/*
 * Converts a document's pixels between bit depths and to grey, and applies a gamma curve to a
 * bitmap. The depth commands go through changeDepth, which picks colour or grey and calls a
 * converter for the current image or for all layers. A converter registers the undo step if asked,
 * makes new contexts, fills them from the old ones and only then installs them. All of them share
 * the document's image record, whose old depth and palette must be read before the new depth is
 * stored. The row functions at the end hold the grey arithmetic.
 */
#include "Backend/Shared/ImageOps/ColourDepth.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/ImageOps/ColourProfiles.h"
#include "Backend/Shared/ImageOps/ContextPixels.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODBitmapLayer.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/Undo/UndoStore.h"
#include "Backend/Utils/ODQColorSync.h"
#include "Backend/Utils/ODQContexts.h"
#include "Platform/ColorSync/ColorSync.h"

namespace od {

namespace {

using ContextPtr = CGPtr<CGContext>;

// Undo state flags of the depth conversions.
constexpr SInt16 kCurrentImageDepthState = 9;
constexpr SInt16 kCurrentImageGrayState = 11;
constexpr SInt16 kAllLayersDepthState = 41;
constexpr SInt16 kAllLayersGrayState = 43;

constexpr SInt32 kGrayColorMode = 3;

CGRect wholeRect(CGContextRef c) {
  return CGRectMake(0, 0, CGFloat(CGBitmapContextGetWidth(c)), CGFloat(CGBitmapContextGetHeight(c)));
}

/// A colour (or grey) context of the depth, no alpha.
CGContextRef createContextForDepth(std::size_t width, std::size_t height, SInt64 bitsPerPixel, bool gray) {
  if (gray) {
    // Grey of 16 bits per pixel keeps 16-bit samples; every shallower grey is 8-bit.
    return ODQCreateGrayBitmapContext(width, height, bitsPerPixel == 16 ? 16 : 8);
  }
  return ODQCreateBitmapContextForColorModel(width, height, std::size_t(bitsPerPixel), kODQModelRGB, false);
}

/// A new grey alpha context of the old one's size when its component size differs from
/// the new image's; null (and *needed false) when the old one can stay.
ContextPtr alphaForComponentSize(CGContextRef oldAlpha, CGContextRef newImage, bool* needed) {
  *needed = oldAlpha && CGBitmapContextGetBitsPerComponent(oldAlpha) != CGBitmapContextGetBitsPerComponent(newImage);
  // Callers tell the two null results apart by *needed: null with true means that a required
  // context could not be made, and they give up before installing anything.
  if (!*needed) return {};
  return ContextPtr(ODQCreateGrayBitmapContext(CGBitmapContextGetWidth(oldAlpha), CGBitmapContextGetHeight(oldAlpha),
                                               CGBitmapContextGetBitsPerComponent(newImage)));
}

// The pairs passed in this code have equal sizes, so nothing is scaled.
void copyWhole(CGContextRef from, CGContextRef to) {
  ODQCopyContextRect(from, to, nullptr, wholeRect(from), wholeRect(to));
}

/// The picture of a context drawn into a grey context of the same size. Colour pixels
/// become grey by the 30/59/11 weights, never through colour management; grey ones are
/// copied.
void drawAsGray(CGContextRef from, CGContextRef to) {
  const std::size_t bits = CGBitmapContextGetBitsPerPixel(from);
  // The weighting below knows only pixels of four samples with 8 or 16 bits each. A 16-bit colour
  // picture, for example, takes the plain copy.
  if (ODQIsBitmapContextGray(from) || (bits != 32 && bits != 64)) {
    copyWhole(from, to);
    return;
  }
  const auto* src = static_cast<const UInt8*>(CGBitmapContextGetData(from));
  auto* dst = static_cast<UInt8*>(CGBitmapContextGetData(to));
  // The smaller size bounds the loop, so neither buffer is overrun if the two contexts differ.
  const std::size_t w = std::min(CGBitmapContextGetWidth(from), CGBitmapContextGetWidth(to));
  const std::size_t h = std::min(CGBitmapContextGetHeight(from), CGBitmapContextGetHeight(to));
  const std::size_t srcRow = CGBitmapContextGetBytesPerRow(from), dstRow = CGBitmapContextGetBytesPerRow(to);
  // The destination alone decides the sample size: a 32-bit picture may well go into 16-bit grey.
  const bool wide = CGBitmapContextGetBitsPerPixel(to) == 16;
  std::vector<UInt16> row(wide ? w : 0);  // one row of 16-bit grey, reused
  for (std::size_t y = 0; src && dst && y < h; ++y) {
    if (wide) {
      // convertRowToGray16 writes through a UInt16 pointer, so it fills the row buffer; memcpy
      // then moves the bytes without asking for any alignment of the destination.
      convertRowToGray16(src + y * srcRow, w, SInt64(bits), row.data());
      std::memcpy(dst + y * dstRow, row.data(), 2 * w);
    } else {
      convertRowToGray8(src + y * srcRow, w, SInt64(bits), dst + y * dstRow);
    }
  }
}

/// A grey of fewer than 8 bits per pixel keeps 8-bit samples (no context holds fewer), so
/// its 2 to the depth levels are made here: each sample becomes the nearest of the levels
/// k x 255 / (levels - 1). Four greys are 0, 85, 170 and 255.
void keepGrayLevels(CGContextRef gray, SInt64 bitsPerPixel) {
  // The table below is indexed by single bytes, so only a context of 8 bits per pixel qualifies.
  // Depths of 8 and more need no reduction.
  if (bitsPerPixel < 1 || bitsPerPixel >= 8 || !gray || CGBitmapContextGetBitsPerPixel(gray) != 8) return;
  const unsigned steps = (1u << bitsPerPixel) - 1;
  UInt8 level[256];
  // With 2 bits, steps is 3: sample 100 gives (300 + 127) / 255 = 1, then 1 * 255 / 3 = 85. Adding
  // 127 rounds to the nearest level, so 42 goes to 0 and 43 to 85. Multiplying by 255 before
  // dividing by steps keeps the top level at exactly 255.
  for (unsigned v = 0; v < 256; ++v) level[v] = UInt8((v * steps + 127) / 255 * 255 / steps);
  auto* base = static_cast<UInt8*>(CGBitmapContextGetData(gray));
  const std::size_t w = CGBitmapContextGetWidth(gray), h = CGBitmapContextGetHeight(gray);
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(gray);
  for (std::size_t y = 0; base && y < h; ++y)
    for (UInt8 *p = base + y * rowBytes, *end = p + w; p < end; ++p) *p = level[*p];
}

void setGrayRampPalette(T_BildRecS* r) {
  // Multiplying by 257 repeats the byte in both halves and so spans the full 16-bit range: 0 stays
  // 0, 128 becomes 32896 and 255 becomes 65535.
  for (int i = 0; i < 256; ++i) r->Palette[i] = RGBColor{UInt16(i * 257), UInt16(i * 257), UInt16(i * 257)};
}

// Saves the palette colour behind the transparent index, which no longer helps once pixels hold
// colours instead of indices. It must run before BitsProPixel is raised, because above 8 bits it
// does nothing. An index outside the palette is ignored.
void keepTransparentColour(T_BildRecS* r) {
  if (r->BitsProPixel <= 8 && r->TransparentAktiv && r->TransparentIndex >= 0 && r->TransparentIndex < kPaletteEntries)
    r->TransparentRGB = r->Palette[r->TransparentIndex];
}

void clearSourceDescription(T_BildRecS* r) {
  r->Verfahren[0] = 0;
  r->Quelllaenge = 0;
}

/// The RGB profile a grey-profiled document takes on: the uncalibrated RGB profile, else
/// sRGB, else the application's own sRGB file.
std::string rgbProfileForGrayDocument() {
  const ProfileLocations& locations = profileLocations();
  // A provider that is not set, or that returns an empty URL, passes the turn to the next one, so
  // the order of this list is the order of preference.
  for (const auto* provider : {&locations.uncalibratedProfileURL, &locations.sRGBProfileURL})
    if (*provider)
      if (std::string url = (*provider)(); !url.empty()) return url;
  if (std::string url = ODQGetUncalibratedProfileURL(); !url.empty()) return url;
  return ColorSyncResourceProfilePath("sRGB.icc");
}

/// Converts every layer with make (the new image context of a layer's size); a layer
/// whose alpha context cannot be made keeps both its contexts.
template <typename Make, typename Draw>
void convertEveryLayer(ODDocumentData* document, Make&& make, Draw&& draw) {
  ODLayerList* layers = getLayerList(document);
  if (!layers) return;
  for (const std::shared_ptr<ODBitmapLayer>& layer : *layers) {
    // A null entry, a layer without an image and a failed allocation each skip that one layer; the
    // loop goes on with the others.
    CGContextRef image = layer ? layer->imageContext() : nullptr;
    if (!image) continue;
    ContextPtr converted(make(CGBitmapContextGetWidth(image), CGBitmapContextGetHeight(image)));
    if (!converted) continue;
    bool needAlpha = false;
    ContextPtr alpha = alphaForComponentSize(layer->imageAlphaContext(), converted.get(), &needAlpha);
    if (needAlpha && !alpha) continue;
    // Both copies must be finished before the setters below replace the contexts they read from.
    draw(image, converted.get());
    if (alpha) copyWhole(layer->imageAlphaContext(), alpha.get());
    layer->setImageContext(converted.get());
    if (alpha) layer->setImageAlphaContext(alpha.get());
  }
}

}  // namespace

// ---- Gamma --------------------------------------------------------------------------------

int applyGammaToContext(CGContextRef context, double gamma) {
  // A null context counts as 0 bits and so leaves by the same exit as an unsupported depth, with
  // nothing changed and the result 1.
  const std::size_t bits = context ? CGBitmapContextGetBitsPerPixel(context) : 0;
  auto* base = context ? static_cast<UInt8*>(CGBitmapContextGetData(context)) : nullptr;
  if (!base || (bits != 8 && bits != 16 && bits != 32 && bits != 64)) return 1;
  // A gamma above 1 brightens: with gamma 2 the exponent is 0.5, and sample 64 becomes trunc(255 *
  // sqrt(64 / 255)) = 127. A gamma of 0 or below is taken as 0.01, which avoids a division by zero
  // and gives the exponent 100.
  const double exponent = 1.0 / (gamma <= 0 ? 0.01 : gamma);
  const std::size_t bytes = CGBitmapContextGetBytesPerRow(context) * CGBitmapContextGetHeight(context);
  if (bits == 8 || bits == 32) {
    UInt8 table[256];
    // One table entry per possible sample keeps pow out of the pixel loop, however large the
    // bitmap is.
    for (int i = 0; i < 256; ++i)
      table[i] = UInt8(std::clamp(std::trunc(255.0 * std::pow(i / 255.0, exponent)), 0.0, 255.0));
    if (bits == 8) {
      for (std::size_t i = 0; i < bytes; ++i) base[i] = table[base[i]];
    } else {
      // Bytes 1 to 3 of every four-byte group, row padding included; byte 0 never.
      for (std::size_t i = 0; i + 3 < bytes; i += 4) {
        base[i + 1] = table[base[i + 1]];
        base[i + 2] = table[base[i + 2]];
        base[i + 3] = table[base[i + 3]];
      }
    }
    return 1;
  }
  // The table takes 128 KB, so it lives on the heap; if it cannot be had, the bitmap stays
  // unchanged and no exception is thrown.
  std::unique_ptr<UInt16[]> table(new (std::nothrow) UInt16[65536]);
  if (!table) return 1;
  for (int i = 0; i < 65536; ++i)
    table[std::size_t(i)] = UInt16(std::clamp(std::trunc(65535.0 * std::pow(i / 65535.0, exponent)), 0.0, 65535.0));
  // A 16-bit pixel is treated as one sample. A 64-bit pixel has its three colour samples first, so
  // the fourth, in bytes 6 and 7, is stepped over.
  const std::size_t step = bits == 16 ? 2 : 8, samples = bits == 16 ? 1 : 3;
  for (std::size_t i = 0; i + step <= bytes; i += step)
    for (std::size_t s = 0; s < samples; ++s) {
      const UInt16 v = table[loadSample16(base + i + 2 * s)];
      std::memcpy(base + i + 2 * s, &v, 2);
    }
  return 1;
}

void applyGammaToDocumentContext(ODBContextManager* context, ODDocumentData* document, CGContextRef bitmap,
                                 double gamma) {
  if (!document) return;
  // The step is registered while the old pixels are still in place.
  registerUndoStep(context, document, kUndoGamma, document->bildPtr()->BitsProPixel <= 8 ? 3 : 2, true);
  applyGammaToContext(bitmap, gamma);
  markDocumentChanged(document);
}

// ---- Depth conversions ---------------------------------------------------------------------

void installImageContextWithDepth(ODDocumentData* document, CGContextRef context) {
  if (!document || !context) return;
  T_BildRecS* r = document->bildPtr();
  clearSourceDescription(r);
  // The depth comes from the context, not from the caller's request: a grey of 4 bits per pixel is
  // held in an 8-bit context and is therefore recorded as 8.
  r->BitsProPixel = SInt64(CGBitmapContextGetBitsPerPixel(context));
  setCurrentImageContext(document, context);
  updateColorMode(document);
}

void resetDrawingColors(ODDocumentData* document) {
  if (!document) return;
  T_BildRecS* r = document->bildPtr();
  r->VFarbe = RGBColor{0, 0, 0};
  r->HFarbe = RGBColor{65535, 65535, 65535};
}

bool convertCurrentImageDepth(ODBContextManager* context, ODDocumentData* document, SInt64 bitsPerPixel,
                              bool recordChange, bool recordUndo, SInt16 undoAction) {
  if (!document) return false;
  T_BildRecS* r = document->bildPtr();
  // An image already at this depth counts as success and gets no undo step.
  if (bitsPerPixel == r->BitsProPixel) return true;
  // recordUndo has an effect only together with recordChange.
  if (recordChange && recordUndo) registerUndoStep(context, document, undoAction, kCurrentImageDepthState, true);
  CGContextRef old = getCurrentImageContext(document);
  if (!old) return false;
  ContextPtr converted(createContextForDepth(CGBitmapContextGetWidth(old), CGBitmapContextGetHeight(old),
                                             bitsPerPixel, false));
  if (!converted) return false;
  CGContextRef oldAlpha = getCurrentAlphaContext(document);
  bool needAlpha = false;
  ContextPtr alpha = alphaForComponentSize(oldAlpha, converted.get(), &needAlpha);
  // This is the last way to fail. Up to here the document still has its old image and alpha
  // contexts; after it both new ones exist and the conversion runs to its end.
  if (needAlpha && !alpha) return false;
  keepTransparentColour(r);
  // The plain copy comes first; a profile match below then writes over it.
  copyWhole(old, converted.get());
  // This reads the old depth, so it must come before installImageContextWithDepth stores the new
  // one. Model 0 is handled as grey: the old pixels are matched into an RGB profile, which becomes
  // the document's own only if the match succeeds. A profile of another model does not fit the new
  // RGB pixels and is dropped.
  if (r->BitsProPixel <= 16 && r->ProfileValid) {
    const std::string profile = document->profileURL();
    if (ODQGetProfileColorModel(profile) != 0) {
      setDocumentProfileURL(document, "");
      r->ProfileValid = 0;
    } else {
      const std::string rgb = rgbProfileForGrayDocument();
      if (matchContextIntoContext(old, converted.get(), profile, rgb, renderingIntentPreference(context)))
        setDocumentProfileURL(document, rgb);
    }
  }
  installImageContextWithDepth(document, converted.get());
  if (alpha) {
    copyWhole(oldAlpha, alpha.get());
    setCurrentAlphaContext(document, alpha.get());
  }
  resetDrawingColors(document);
  markDocumentChanged(document);
  return true;
}

bool convertCurrentImageTo32Bit(ODBContextManager* context, ODDocumentData* document, bool recordChange,
                                bool recordUndo, SInt16 undoAction) {
  return convertCurrentImageDepth(context, document, 32, recordChange, recordUndo, undoAction);
}

int convertCurrentImageToGray(ODBContextManager* context, ODDocumentData* document, SInt64 bitsPerPixel,
                              bool recordChange, bool recordUndo) {
  if (!document) return 1;
  T_BildRecS* r = document->bildPtr();
  // An 8-bit grey document asked for 4 bits does not stop here, since keepGrayLevels still has to
  // reduce it to 16 levels.
  if (isDocumentGray(document) && bitsPerPixel == r->BitsProPixel) return 1;
  if (recordChange && recordUndo) registerUndoStep(context, document, kUndoDepthChange, kCurrentImageGrayState, true);
  CGContextRef old = getCurrentImageContext(document);
  if (!old) return 1;
  ContextPtr converted(createContextForDepth(CGBitmapContextGetWidth(old), CGBitmapContextGetHeight(old),
                                             bitsPerPixel, true));
  if (!converted) return 1;
  CGContextRef oldAlpha = getCurrentAlphaContext(document);
  bool needAlpha = false;
  ContextPtr alpha = alphaForComponentSize(oldAlpha, converted.get(), &needAlpha);
  if (needAlpha && !alpha) return 1;
  drawAsGray(old, converted.get());
  // Reducing the levels has to follow the drawing, because it replaces finished grey samples in
  // place.
  keepGrayLevels(converted.get(), bitsPerPixel);
  installImageContextWithDepth(document, converted.get());
  if (alpha) {
    copyWhole(oldAlpha, alpha.get());
    setCurrentAlphaContext(document, alpha.get());
  }
  // The ramp has 256 entries even for fewer greys, because the samples stay 8 bits wide: of four
  // greys, the level 85 finds entry 85, which is 21845 in each component.
  setGrayRampPalette(r);
  updateColorMode(document);
  markDocumentChanged(document);
  return 1;
}

int convertAllLayersDepth(ODBContextManager* context, ODDocumentData* document, SInt64 bitsPerPixel,
                          bool recordChange, bool recordUndo, SInt16 undoAction) {
  if (!document) return 1;
  T_BildRecS* r = document->bildPtr();
  if (bitsPerPixel == r->BitsProPixel) return 1;
  // The palette entry must be saved while BitsProPixel still holds the old depth, which is
  // overwritten further down.
  keepTransparentColour(r);
  if (recordChange && recordUndo) registerUndoStep(context, document, undoAction, kAllLayersDepthState, true);
  convertEveryLayer(
      document, [&](std::size_t w, std::size_t h) { return createContextForDepth(w, h, bitsPerPixel, false); },
      copyWhole);
  // convertEveryLayer touches only the layers, so the image record is brought up to date here. For
  // the single image, installImageContextWithDepth does this.
  clearSourceDescription(r);
  r->BitsProPixel = bitsPerPixel;
  updateColorMode(document);
  resetDrawingColors(document);
  markDocumentChanged(document);
  return 1;
}

int convertAllLayersToGray(ODBContextManager* context, ODDocumentData* document, SInt64 bitsPerPixel,
                           bool recordChange, bool recordUndo) {
  if (!document) return 1;
  T_BildRecS* r = document->bildPtr();
  if (r->FarbModus == kGrayColorMode && bitsPerPixel == r->BitsProPixel) return 1;
  if (recordChange && recordUndo) registerUndoStep(context, document, kUndoDepthChange, kAllLayersGrayState, true);
  convertEveryLayer(
      document, [&](std::size_t w, std::size_t h) { return createContextForDepth(w, h, bitsPerPixel, true); },
      [bitsPerPixel](CGContextRef from, CGContextRef to) {
        drawAsGray(from, to);
        keepGrayLevels(to, bitsPerPixel);
      });
  clearSourceDescription(r);
  // Records what createContextForDepth gave the layers rather than what was asked for: a request
  // for 4 bits leaves them with 8.
  r->BitsProPixel = bitsPerPixel == 16 ? 16 : 8;
  setGrayRampPalette(r);
  updateColorMode(document);
  markDocumentChanged(document);
  return 1;
}

namespace {

/// The depth command's common ending: a shallow or grey image keeps no colour profile.
void finishDepthCommand(ODDocumentData* document) {
  T_BildRecS* r = document->bildPtr();
  // Only the flag is cleared; the document's profile URL is left as it is.
  if (r->BitsProPixel <= 8 || isDocumentGray(document)) r->ProfileValid = 0;
  updateColorMode(document);
}

// The frame shared by both depth commands. Each passes its two converters as callables, and at
// most one of them runs.
template <typename Colour, typename Gray>
bool changeDepth(ODBContextManager* context, ODDocumentData* document, SInt64 depth, bool allowGray,
                 bool recordChange, Colour&& colour, Gray&& gray) {
  if (!document) return false;
  T_BildRecS* r = document->bildPtr();
  bool result = true;
  // 32 and 64 always mean colour. With allowGray, 16 gives 16-bit grey, and another depth such as
  // 4 gives 8-bit samples; without it, these depths are refused with a message for the script.
  if (depth == 32 || depth == 64) {
    keepTransparentColour(r);
    result = colour();
    if (result) {
      resetDrawingColors(document);
      if (recordChange) touchImageRecord(r);
    }
  } else if (allowGray) {
    gray();
    resetDrawingColors(document);
    if (recordChange) touchImageRecord(r);
  } else {
    if (context) context->scriptResultStr = "invalid bit depth";
    result = false;
  }
  // This must follow the converter, because it judges by the depth and grey state that the
  // converter has stored.
  finishDepthCommand(document);
  return result;
}

}  // namespace

bool changeCurrentImageDepth(ODBContextManager* context, ODDocumentData* document, SInt64 depth, bool allowGray,
                             bool recordChange, bool recordUndo) {
  return changeDepth(
      context, document, depth, allowGray, recordChange,
      [&] { return convertCurrentImageDepth(context, document, depth, recordChange, recordUndo, kUndoDepthChange); },
      [&] { convertCurrentImageToGray(context, document, depth, recordChange, recordUndo); });
}

bool changeAllLayersDepth(ODBContextManager* context, ODDocumentData* document, SInt64 depth, bool allowGray,
                          bool recordChange, bool recordUndo) {
  // convertAllLayersDepth returns 1 on every path, so the comparison only turns its int into the
  // bool that changeDepth expects.
  return changeDepth(
      context, document, depth, allowGray, recordChange,
      [&] { return convertAllLayersDepth(context, document, depth, recordChange, recordUndo, kUndoDepthChange) == 1; },
      [&] { convertAllLayersToGray(context, document, depth, recordChange, recordUndo); });
}

// ---- Grey rows ----------------------------------------------------------------------------

void convertRowToGray8(const void* source, std::size_t count, SInt64 bitsPerPixel, UInt8* destination) {
  const auto* s = static_cast<const UInt8*>(source);
  // A depth that is not listed writes nothing, so the destination keeps what it held.
  switch (bitsPerPixel) {
    case 8:
      std::memcpy(destination, s, count);
      break;
    case 16:
      // 257 is 65535 / 255, so white becomes 255, and a sample widened by convertRowToGray16 comes
      // back exactly.
      for (std::size_t i = 0; i < count; ++i) destination[i] = UInt8(loadSample16(s + 2 * i) / 257);
      break;
    case 32:
      // Byte 0 is not a colour and is skipped. The weights add up to 100, so white stays 255; pure
      // red gives 30 * 255 / 100 = 76.
      for (std::size_t i = 0; i < count; ++i, s += 4)
        destination[i] = UInt8((30u * s[1] + 59u * s[2] + 11u * s[3]) / 100);
      break;
    case 64:
      // Here the colour samples come first in the pixel, unlike at 32 bits. Dividing by 25700 does
      // the weights' 100 and the narrowing by 257 in one step: white gives 6553500 / 25700 = 255.
      // The sums fit easily into 32 bits.
      for (std::size_t i = 0; i < count; ++i, s += 8)
        destination[i] = UInt8((30u * loadSample16(s) + 59u * loadSample16(s + 2) + 11u * loadSample16(s + 4)) / 25700);
      break;
    default:
      break;
  }
}

void convertRowToGray16(const void* source, std::size_t count, SInt64 bitsPerPixel, UInt16* destination) {
  const auto* s = static_cast<const UInt8*>(source);
  switch (bitsPerPixel) {
    // 8-bit samples widen by 257 (the byte repeated), so that 255 is white at 16 bits as
    // well and the narrowing by 257 gives every value back.
    case 8:
      for (std::size_t i = 0; i < count; ++i) destination[i] = UInt16(s[i] * 257);
      break;
    case 16:
      // count is in samples, so the length in bytes is twice that.
      std::memcpy(destination, s, 2 * count);
      break;
    case 32:
      // Dividing by 100 before widening gives the same grey as convertRowToGray8, with its byte
      // repeated: pure red is 76, then 76 * 257 = 19532.
      for (std::size_t i = 0; i < count; ++i, s += 4)
        destination[i] = UInt16((30u * s[1] + 59u * s[2] + 11u * s[3]) / 100 * 257);
      break;
    case 64:
      // The sum is only divided by the weights' 100, so the full 16-bit precision stays: pure red
      // gives 1966050 / 100 = 19660.
      for (std::size_t i = 0; i < count; ++i, s += 8)
        destination[i] = UInt16((30u * loadSample16(s) + 59u * loadSample16(s + 2) + 11u * loadSample16(s + 4)) / 100);
      break;
    default:
      break;
  }
}

}  // namespace od
