/*
 * Changes the pixel size of a document: of its single image, of each layer, or of the frames of a
 * frame animation. The public functions settle the target size or the factors and the quality
 * settings, then hand over to a body for one image or for layers, which ends the floating
 * selection, records undo, replaces the bitmaps and writes the new size into the record. Each
 * bitmap is made either by the resampler or by a drawing scaler, chosen by algorithm, depth and
 * target size. The drawing scaler can also work strip by strip, handing back source memory as it
 * goes, or put off the drawing until rows are asked for.
 */
#include "Backend/Shared/ImageOps/DocumentScaling.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/Film/FilmFrames.h"
#include "Backend/Shared/ImageOps/AlphaOperations.h"
#include "Backend/Shared/ImageOps/Resampling.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Shared/Undo/UndoStore.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/WorkerPool.h"
#include "Platform/CarbonCore/HugePages.h"

namespace od {

namespace {

using ContextPtr = CGPtr<CGContext>;

constexpr SInt16 kUndoCurrentLayer = kUndoPixelsAndSlices;                  // 4
constexpr SInt16 kUndoEveryLayer = kUndoAllLayers | kUndoPixelsAndSlices;  // 36

// Both ends are allowed. The value scaledSide gives for an oversized result, kMaxCanvasSide + 1,
// is refused here, so an overflow ends as a failed scaling.
bool validSide(std::int64_t side) { return side >= 1 && side <= kMaxCanvasSide; }

/// The algorithm, gamma and dither settings of a parameter record (none: drawing with
/// high interpolation, no gamma, no dither).
struct ScalingPrefs {
  // 1 draws without interpolation, 2 with the default one, 3 with high; 4 and above ask for the
  // resampler, which takes only some bitmaps (usesResamplerPath).
  SInt32 algorithm = 3;
  bool gammaAware = false;
  bool dither = false;
};
ScalingPrefs prefsOf(ODUserDefaultsBridge* bridge) {
  ScalingPrefs s;
  // A missing bridge and a missing record both leave the defaults above in force.
  if (T_ParameterRec* p = bridge ? bridge->paramPtr() : nullptr) {
    s.algorithm = getParamScalingAlgorithm(p);
    s.gammaAware = getParamUsesGammaAware(p) != 0;
    s.dither = getParamScaleWithDither(p) != 0;
  }
  return s;
}
// The settings of the job's own context. scaleDocument and scaleOwnDocument take algorithm and
// gamma from the shared defaults instead, but dither is read through here for all drawing.
ScalingPrefs jobPrefs(ODBContextManager* context) { return prefsOf(context ? context->userDefaults() : nullptr); }

bool isNoFilm(const T_BildRecS* r) { return r->FilmTyp == kBlankFourCharCode; }

/// The transparent-colour rule, the floating selection's end and the undo step that
/// every scaler starts with, in the single-layer scaler's order.
void convertTransparentColorIfAsked(ODBContextManager* context, ODDocumentData* document) {
  // Has to run before the alpha is fetched for scaling, so that an alpha made here is scaled along
  // with the image.
  if (document->bildPtr()->TransparentAktiv && standardUserDefaultFlag(context, "ODScaleConvertTransparentColorToOpacifier"))
    convertTransparentColorToAlpha(document);
}

/// Scales a layer's image (by the path rule) and its alpha (drawn without
/// interpolation); installs whatever comes back. False when either could not be made.
bool scaleLayer(ODBContextManager* context, ODBitmapLayer* layer, std::int64_t width, std::int64_t height,
                SInt32 algorithm, bool gammaAware, SInt32 reportMode) {
  // A bitmap the layer doesn't have counts as done. One that could not be scaled stays in the
  // layer at its old size, and the other is still attempted.
  bool complete = true;
  if (CGContextRef image = layer->imageContext()) {
    ContextPtr scaled(createContextScaledByPathRule(context, image, width, height,
                                                    std::int64_t(CGBitmapContextGetBitsPerPixel(image)), algorithm,
                                                    gammaAware, reportMode));
    if (scaled) layer->setImageContext(scaled.get());
    complete = bool(scaled);
  }
  if (CGContextRef alpha = layer->imageAlphaContext()) {
    ContextPtr scaled(createScaledContext(context, alpha, width, height,
                                          std::int64_t(CGBitmapContextGetBitsPerPixel(alpha)), 1, gammaAware));
    if (scaled) layer->setImageAlphaContext(scaled.get());
    complete = complete && bool(scaled);
  }
  return complete;
}

// Strong reductions round to nothing: a side of 3 at factor 0.1 gives 0.3, rounded to 0, and
// becomes 1 here.
std::int64_t atLeastOne(std::int64_t side) { return std::max<std::int64_t>(side, 1); }

}  // namespace

// Rounds halves away from zero (5 * 0.5 gives 3) and saturates before the conversion, because
// turning an out-of-range double into an integer is undefined. The upper stop lies one beyond the
// limit so that it can't be mistaken for a valid side. Negative results are kept, since frame
// coordinates pass through here too.
std::int64_t scaledSide(double size, double factor) {
  const double v = std::round(size * factor);
  if (!(v <= double(kMaxCanvasSide))) return kMaxCanvasSide + 1;  // also NaN
  if (v < -double(kMaxCanvasSide)) return -kMaxCanvasSide;
  return std::int64_t(v);
}

// Width and height are the target's, not the source's. A 32-bit picture reduced to 200 x 15 with
// algorithm 5 is therefore drawn, because its height is under 16.
bool usesResamplerPath(SInt32 algorithm, std::int64_t bitsPerPixel, std::int64_t width, std::int64_t height) {
  return algorithm >= 4 && bitsPerPixel >= 32 && width >= 16 && height >= 16;
}

namespace {

/// Source rows beyond the one under a destination row's centre that the drawing scaler
/// may read: its widest filter (Lanczos 3) reaches three source pixels, or three
/// destination pixels' worth when reducing; two more for rounding.
double drawnSourceReach(double sourceRowsPerRow) { return 3 * std::max(1.0, sourceRowsPerRow) + 2; }

/// The plain drawing of createScaledContext (no linear light) for a source the caller
/// gives up: strips of destination rows, top to bottom, each clipped from the drawing of
/// the whole, so every row comes out as the whole drawing gives it; after each strip the
/// source rows that no later strip reads go back to the system, so that the source and
/// the result are never held whole at once. The source's pixels read as zero afterwards.
struct GivingBackScaling {
  // Neither context is retained by this struct; whoever uses it must keep both alive until the
  // last strip is drawn.
  CGContextRef source = nullptr, scaled = nullptr;
  SInt32 algorithm = 2;
  bool dither = false;
  std::size_t width = 0, height = 0, sourceHeight = 0, sourceRowBytes = 0, stripRows = 1;
  double sourceRowsPerRow = 1;
  CGRect bounds{};
  std::size_t released = 0;  // source rows above this one are given back

  GivingBackScaling(CGContextRef from, CGContextRef to, SInt32 algorithmIndex, bool antialias)
      : source(from), scaled(to), algorithm(algorithmIndex), dither(antialias) {
    width = CGBitmapContextGetWidth(scaled), height = CGBitmapContextGetHeight(scaled);
    sourceHeight = CGBitmapContextGetHeight(source), sourceRowBytes = CGBitmapContextGetBytesPerRow(source);
    bounds = ODQGetBitmapContextBounds(scaled);
    const std::size_t rowBytes = std::max<std::size_t>(1, CGBitmapContextGetBytesPerRow(scaled));
    const std::size_t asked = givingBackStripRows.load(std::memory_order_relaxed);
    // Unless a row count is set from outside, a strip holds about 8 MiB of destination rows, but
    // at least 64 rows per core. With rows of 16000 bytes that is 524 rows, and on 16 cores the
    // minimum of 1024 wins.
    stripRows = asked ? asked : std::max<std::size_t>((std::size_t(8) << 20) / rowBytes, 64 * coreCount());
    // The height can't be zero here: scaledContextOf refuses such a target before it makes the
    // context.
    sourceRowsPerRow = double(sourceHeight) / double(height);
  }

  /// Destination rows [y0, y1) drawn. A source whose rows are made in order is asked for
  /// the rows the strip reads first, and only those are read.
  void drawStrip(std::size_t y0, std::size_t y1, bool sourceRowsOnDemand) {
    std::uint8_t* sourceRows = nullptr;
    std::optional<CGBitmapContextRowReads> reads;
    if (sourceRowsOnDemand) {
      // A generous upper bound on the source rows this strip reads. Reducing 4 : 1 with y1 = 100
      // gives 100.5 * 4 + 14 + 2 = 418 rows. Too small a bound would let the filter read rows that
      // haven't been made.
      const double lastRead = (double(y1) + 0.5) * sourceRowsPerRow + drawnSourceReach(sourceRowsPerRow) + 2;
      const auto needed = std::size_t(std::clamp(std::ceil(lastRead), 0.0, double(sourceHeight)));
      sourceRows = static_cast<std::uint8_t*>(CGBitmapContextGetDataRows(source, needed));
      reads.emplace(source);
    } else {
      sourceRows = static_cast<std::uint8_t*>(CGBitmapContextGetData(source));
    }
    CGContextSaveGState(scaled);
    // Rows count from the top but the context's origin is at the bottom left, so the strip starts
    // at height - y1: rows 0 to 30 of 100 lie at y = 70.
    CGContextClipToRect(scaled, CGRectMake(0, CGFloat(height - y1), CGFloat(width), CGFloat(y1 - y0)));
    drawContextScaledLinear(source, scaled, false, algorithm, dither, bounds);
    CGContextRestoreGState(scaled);
    // After the last strip there is no further drawing to make room for, so nothing more is handed
    // back.
    if (!sourceRows || y1 == height) return;
    // The counterpart of lastRead: the first source row a later strip can still read. At 4 : 1 and
    // y1 = 100 that is 402 - 14 - 1 = 387, so rows 0 to 386 may go. Raising the filter's reach
    // means raising drawnSourceReach, or later strips read emptied rows.
    const double firstRead = (double(y1) + 0.5) * sourceRowsPerRow - drawnSourceReach(sourceRowsPerRow) - 1;
    const auto needed = std::size_t(std::clamp(std::floor(firstRead), 0.0, double(sourceHeight)));
    // When enlarging, a strip may free no new row; without this test the unsigned difference below
    // could wrap round.
    if (needed <= released) return;
    // The range covers whole row strides, including bytes beyond the visible pixels, so nothing
    // else may still need the memory between the source's rows.
    releaseBufferPages(sourceRows + released * sourceRowBytes, (needed - released) * sourceRowBytes);
    released = needed;
  }
};

// Draws everything before returning. The interpolation and antialiasing must already be set on the
// target, as scaledContextOf does; each strip restores the state it found.
void drawScaledGivingBackSource(CGContextRef source, CGContextRef scaled, SInt32 algorithm, bool dither) {
  GivingBackScaling scaling(source, scaled, algorithm, dither);
  for (std::size_t y0 = 0; y0 < scaling.height; y0 += scaling.stripRows)
    scaling.drawStrip(y0, std::min(scaling.height, y0 + scaling.stripRows), false);
}

/// The interpolation of the drawing scaler's algorithm.
CGInterpolationQuality drawingInterpolation(SInt32 algorithm) {
  // Algorithms of 4 and above that the resampler doesn't take end up here and draw with high
  // interpolation.
  return algorithm == 1 ? kCGInterpolationNone : algorithm == 2 ? kCGInterpolationDefault : kCGInterpolationHigh;
}

/// A scaling whose source makes its rows in order makes its own rows in order too: each
/// strip is drawn when a reader first asks for its rows, from the source rows it needs,
/// and gives back those no later strip reads.
struct ScaledRowsOnDemand {
  GivingBackScaling scaling;
  // Rows of the result finished so far. It only grows, so no strip is drawn twice; a second
  // drawing would find its source rows already given back.
  std::size_t drawn = 0;
  // The source is retained because the document replaces its image with the result while rows are
  // still undrawn. The result is not retained: this object is handed to it together with the
  // release function.
  ScaledRowsOnDemand(CGContextRef source, CGContextRef scaled, SInt32 algorithm, bool dither)
      : scaling(CGContextRetain(source), scaled, algorithm, dither) {}
  ~ScaledRowsOnDemand() { CGContextRelease(scaling.source); }

  // Draws whole strips until row end is covered and returns how far it got, which may be more than
  // was asked. With strips of 500 rows and a height of 1200, end = 501 draws two strips and
  // returns 1000.
  static std::size_t fill(void* info, std::uint8_t*, std::size_t, std::size_t, std::size_t end) {
    auto* self = static_cast<ScaledRowsOnDemand*>(info);
    GivingBackScaling& s = self->scaling;
    while (self->drawn < end) {
      const std::size_t y1 = std::min(s.height, self->drawn + s.stripRows);
      // The state set in scaledContextOf has been restored by the time a reader asks for rows, so
      // interpolation and antialiasing are set again for each strip.
      CGContextSaveGState(s.scaled);
      CGContextSetInterpolationQuality(s.scaled, drawingInterpolation(s.algorithm));
      if (s.dither) CGContextSetShouldAntialias(s.scaled, true);
      s.drawStrip(self->drawn, y1, true);
      CGContextRestoreGState(s.scaled);
      self->drawn = y1;
    }
    return self->drawn;
  }
  static void release(void* info) { delete static_cast<ScaledRowsOnDemand*>(info); }
};

/// createScaledContext; with giveBackSource a plain drawing hands the source's memory
/// back as it goes (drawScaledGivingBackSource).
CGContextRef scaledContextOf(ODBContextManager* context, CGContextRef source, std::int64_t width, std::int64_t height,
                             std::int64_t bitsPerPixel, SInt32 algorithm, bool gammaAware, bool giveBackSource);

/// createContextScaledByPathRule; with giveBackSource the drawing path gives the
/// source's memory back as it goes.
CGContextRef contextScaledByPathRule(ODBContextManager* context, CGContextRef source, std::int64_t width,
                                     std::int64_t height, std::int64_t bitsPerPixel, SInt32 algorithm,
                                     bool gammaAware, SInt32 reportMode, bool giveBackSource) {
  // The resampler numbers its algorithms two lower: 4 here is 2 there. It gets neither gammaAware
  // nor giveBackSource, so those two matter only on the drawing path.
  if (usesResamplerPath(algorithm, bitsPerPixel, width, height))
    return createResampledContext(context, source, width, height, algorithm - 2, true, reportMode);
  return scaledContextOf(context, source, width, height, bitsPerPixel, algorithm, gammaAware, giveBackSource);
}

}  // namespace

// The source's pixels stay intact. The caller owns the returned context; null means it could not
// be made.
CGContextRef createContextScaledByPathRule(ODBContextManager* context, CGContextRef source, std::int64_t width,
                                           std::int64_t height, std::int64_t bitsPerPixel, SInt32 algorithm,
                                           bool gammaAware, SInt32 reportMode) {
  return contextScaledByPathRule(context, source, width, height, bitsPerPixel, algorithm, gammaAware, reportMode,
                                 false);
}

CGContextRef createScaledContext(ODBContextManager* context, CGContextRef source, std::int64_t width,
                                 std::int64_t height, std::int64_t bitsPerPixel, SInt32 algorithm, bool gammaAware) {
  return scaledContextOf(context, source, width, height, bitsPerPixel, algorithm, gammaAware, false);
}

namespace {

// bitsPerPixel only selects the way of drawing; the new bitmap's layout comes from the source
// itself. The caller owns the result, which is null for a missing source, a side out of range or a
// failed allocation.
CGContextRef scaledContextOf(ODBContextManager* context, CGContextRef source, std::int64_t width, std::int64_t height,
                             std::int64_t bitsPerPixel, SInt32 algorithm, bool gammaAware, bool giveBackSource) {
  if (!source || !validSide(width) || !validSide(height)) return nullptr;
  const std::size_t sourceWidth = CGBitmapContextGetWidth(source);
  if (sourceWidth == 0) return nullptr;
  // From the layout: the source's rows may be longer than its pixels (a view into a
  // wider picture), and the scaled copy is made tight.
  const std::size_t pixelBytes = CGBitmapContextGetBitsPerPixel(source) / 8;
  std::size_t rowBytes = 0;
  if (__builtin_mul_overflow(pixelBytes, std::size_t(width), &rowBytes)) return nullptr;
  CGContextRef scaled = CGBitmapContextCreate(nullptr, std::size_t(width), std::size_t(height),
                                              CGBitmapContextGetBitsPerComponent(source), rowBytes,
                                              CGBitmapContextGetColorSpace(source), CGBitmapContextGetBitmapInfo(source));
  if (!scaled) return nullptr;
  const CGRect bounds = ODQGetBitmapContextBounds(scaled);
  // Below 32 bits the pixels are copied into the new rectangle, and algorithm, gamma, dither and
  // giveBackSource have no effect. An 8-bit alpha goes this way.
  if (bitsPerPixel < 32) {
    ODQCopyContextRect(source, scaled, nullptr, ODQGetBitmapContextBounds(source), bounds);
    return scaled;
  }
  const bool dither = jobPrefs(context).dither;
  CGContextSaveGState(scaled);
  CGContextSetInterpolationQuality(scaled, drawingInterpolation(algorithm));
  if (dither) CGContextSetShouldAntialias(scaled, true);
  // Gamma-aware scaling is kept out of both strip variants because drawStrip draws with linear
  // light off. If the source still has rows to make, the result is set up to make its own later,
  // instead of forcing the whole source into memory now.
  if (giveBackSource && !gammaAware && source != scaled && CGBitmapContextHasPendingRows(source)) {
    auto* rows = new ScaledRowsOnDemand(source, scaled, algorithm, dither);
    // Once accepted, the row filler belongs to the new context and is deleted through release.
    // When refused it is still ours: deleting it drops its hold on the source, and the picture is
    // drawn at once.
    if (!CGBitmapContextSetRowFill(scaled, ScaledRowsOnDemand::fill, ScaledRowsOnDemand::release, rows)) {
      delete rows;
      drawScaledGivingBackSource(source, scaled, algorithm, dither);
    }
  } else if (giveBackSource && !gammaAware && source != scaled) {
    drawScaledGivingBackSource(source, scaled, algorithm, dither);
  } else {
    drawContextScaledLinear(source, scaled, gammaAware, algorithm, dither, bounds);
  }
  CGContextRestoreGState(scaled);
  return scaled;
}

}  // namespace

// Null for a null source or when the new context can't be made; otherwise the caller owns the
// copy.
CGContextRef createXRGBCopyOfContext(CGContextRef source) {
  if (!source) return nullptr;
  CGContextRef copy = ODQCreateXRGBBitmapContext(CGBitmapContextGetWidth(source), CGBitmapContextGetHeight(source));
  if (copy) ODQCopyContextRect(source, copy, nullptr, ODQGetBitmapContextBounds(source), ODQGetBitmapContextBounds(copy));
  return copy;
}

namespace {

// The scalers' bodies: true when every bitmap got its new size.

bool scaleImageOfDocument(ODBContextManager* context, ODDocumentData* document, std::int64_t width,
                          std::int64_t height, bool useSize, bool recordUndo, double xFactor, double yFactor,
                          SInt32 reportMode, SInt32 algorithm, bool gammaAware, bool giveBackSource = false) {
  if (!document) return false;
  T_BildRecS* r = document->bildPtr();
  convertTransparentColorIfAsked(context, document);
  // Comes before the undo step and before the image is fetched, so that both see the document with
  // no selection floating over it.
  endFloatingSelection(context, document, true);
  // Must precede the first replacement of a bitmap, since the step has to hold the old pixels.
  if (recordUndo) registerUndoStep(context, document, kUndoActionScale, kUndoCurrentLayer, true);
  if (!isNoFilm(r) && !isFrameAnimationFilm(document)) return false;
  // Without useSize the width and height passed in are ignored. A picture of 1000 x 1 at factor
  // 0.25 becomes 250 x 1, its height held at one pixel.
  if (!useSize) {
    width = atLeastOne(scaledSide(double(r->Breite), xFactor));
    height = atLeastOne(scaledSide(double(r->Hoehe), yFactor));
  }
  CGContextRef image = getCurrentImageContext(document);
  if (!image) return false;
  ContextPtr scaled(contextScaledByPathRule(context, image, width, height, r->BitsProPixel, algorithm, gammaAware,
                                            reportMode, giveBackSource));
  // Neither image nor size has been replaced yet, so the record still matches its picture when the
  // scaling fails.
  if (!scaled) return false;
  setCurrentImageContext(document, scaled.get());
  setImageDimensions(document, width, height);
  // Unconditional here; the layered scaler resets the display scale only when a user default asks
  // for it.
  r->displayXFak = r->displayYFak = 1;
  bool complete = true;
  if (CGContextRef alpha = getCurrentAlphaContext(document)) {
    ContextPtr scaledAlpha(createScaledContext(context, alpha, width, height,
                                               std::int64_t(CGBitmapContextGetBitsPerPixel(alpha)), 1, gammaAware));
    if (scaledAlpha) setCurrentAlphaContext(document, scaledAlpha.get());
    complete = bool(scaledAlpha);
  }
  touchImageRecord(r);
  return complete;
}

bool scaleLayersOfDocument(ODBContextManager* context, ODDocumentData* document, std::int64_t width,
                           std::int64_t height, bool useSize, bool recordUndo, double xFactor, double yFactor,
                           SInt32 reportMode, SInt32 algorithm, bool gammaAware) {
  if (!document) return false;
  T_BildRecS* r = document->bildPtr();
  endFloatingSelection(context, document, true);
  convertTransparentColorIfAsked(context, document);
  if (recordUndo) registerUndoStep(context, document, kUndoActionScale, kUndoEveryLayer, true);
  if (!isNoFilm(r) && !isFrameAnimationFilm(document)) return false;
  // Layers differ in size, so a target size is turned into factors that apply to each of them.
  // Going from 400 x 300 to 200 x 150 gives 0.5, and a layer of 100 x 80 at (40, 20) becomes 50 x
  // 40 at (20, 10). An old side of zero gives an infinite or NaN factor, which is refused below.
  if (useSize) {
    xFactor = double(width) / double(r->Breite);
    yFactor = double(height) / double(r->Hoehe);
  } else {
    width = atLeastOne(scaledSide(double(r->Breite), xFactor));
    height = atLeastOne(scaledSide(double(r->Hoehe), yFactor));
  }
  // A canvas no context can be made for changes nothing (rather than a record whose
  // size no longer matches its layers).
  if (!validSide(width) || !validSide(height) || !std::isfinite(xFactor) || !std::isfinite(yFactor)) return false;
  bool complete = true;
  for (const auto& layer : *getLayerList(document)) {
    if (!layer) continue;
    const CGRect bounds = layer->bounds();
    // scaleLayer stands left of the && so that it runs for the remaining layers even after one has
    // failed.
    complete = scaleLayer(context, layer.get(), atLeastOne(scaledSide(bounds.size.width, xFactor)),
                          atLeastOne(scaledSide(bounds.size.height, yFactor)), algorithm, gammaAware, reportMode) &&
               complete;
    // Positions are not rounded, unlike the sides: x = 3 at factor 0.5 becomes 1.5.
    const CGPoint at = layer->position();
    layer->setPosition(CGPoint{at.x * xFactor, at.y * yFactor});
  }
  setImageDimensions(document, width, height);
  if (standardUserDefaultFlag(context, "ODResetDisplayScaleTo100PercentAfterScale")) r->displayXFak = r->displayYFak = 1;
  touchImageRecord(r);
  return complete;
}

/// A frame animation's scaling (scaleFilmDocument); false for any other document.
bool scaleFilm(ODBContextManager* context, ODDocumentData* document, std::int64_t width, std::int64_t height,
               bool useSize, bool recordUndo, double xFactor, double yFactor, bool allFrames, SInt32 reportMode,
               bool layered) {
  if (!document || !isFrameAnimationFilm(document)) return false;
  T_BildRecS* r = document->bildPtr();
  // Remembered before frame 0 is selected, because the scaling runs on that frame and the user's
  // frame is selected again at the end.
  const SInt16 current = r->FilmAktBild;
  selectFilmFrame(document, 0);
  // The frames always follow the picture, by the picture's factors: a size given for
  // the picture is no size for a frame placed inside it, and frames left at the old
  // size would be composed again over the scaled picture, showing earlier frames
  // through the later ones (or only part of each).
  if (useSize && r->Breite > 0 && r->Hoehe > 0)
    scaleFilmFrames(context, document, 0, 0, false, double(width) / double(r->Breite),
                    double(height) / double(r->Hoehe));
  else
    scaleFilmFrames(context, document, width, height, useSize, xFactor, yFactor);
  // The frames come first because their factors are worked out from the picture's old size, which
  // the scaling below overwrites in the record.
  const ScalingPrefs prefs = jobPrefs(context);
  const bool complete =
      layered ? scaleLayersOfDocument(context, document, width, height, useSize, recordUndo, xFactor, yFactor,
                                      reportMode, prefs.algorithm, prefs.gammaAware)
              : scaleImageOfDocument(context, document, width, height, useSize, recordUndo, xFactor, yFactor,
                                     reportMode, prefs.algorithm, prefs.gammaAware);
  // allFrames doesn't decide whether frames are scaled; they are in either case. Without it they
  // are expanded as well, which has to wait until the record holds the new canvas size.
  if (!allFrames) expandFramesToFullCanvas(document);
  selectFilmFrame(document, current);
  markDocumentChanged(document);
  return complete;
}

}  // namespace

// Returns 0 whether or not the scaling worked, as do scaleLayeredDocument and scaleFilmDocument.
// Callers that need the outcome get it from scaleDocument.
SInt16 scaleDocumentImage(ODBContextManager* context, ODDocumentData* document, std::int64_t width,
                          std::int64_t height, bool useSize, bool recordUndo, double xFactor, double yFactor,
                          SInt32 reportMode, SInt32 algorithm, bool gammaAware) {
  scaleImageOfDocument(context, document, width, height, useSize, recordUndo, xFactor, yFactor, reportMode,
                       algorithm, gammaAware);
  return 0;
}

SInt16 scaleLayeredDocument(ODBContextManager* context, ODDocumentData* document, std::int64_t width,
                            std::int64_t height, bool useSize, bool recordUndo, double xFactor, double yFactor,
                            SInt32 reportMode, SInt32 algorithm, bool gammaAware) {
  scaleLayersOfDocument(context, document, width, height, useSize, recordUndo, xFactor, yFactor, reportMode,
                        algorithm, gammaAware);
  return 0;
}

// Scales each frame's own bitmap and moves its rectangle to match. The picture and the record's
// size are left alone; scaleFilm deals with those.
void scaleFilmFrames(ODBContextManager* context, ODDocumentData* document, std::int64_t width, std::int64_t height,
                     bool useSize, double xFactor, double yFactor) {
  if (!document) return;
  T_BildRecS* r = document->bildPtr();
  if (!r->FilmPtr) return;
  const bool gammaAware = jobPrefs(context).gammaAware;
  for (int i = 0; i < clampFilmFrameCount(r->FilmBilderAnz); ++i) {
    LongRectangleS& frame = r->FilmPtr->BildArr[i].FrameRect;
    // Subtracted as doubles, so that 32-bit coordinates far apart can't overflow.
    const double frameWidth = std::fabs(double(frame.right) - frame.left);
    const double frameHeight = std::fabs(double(frame.bottom) - frame.top);
    // With useSize each frame gets the same given size, yet left and top are still multiplied by
    // the factors.
    std::int64_t w = width, h = height;
    if (!useSize) {
      w = scaledSide(frameWidth, xFactor);
      h = scaledSide(frameHeight, yFactor);
      if (w == 0) w = 1;
      if (h == 0) h = 1;
    }
    // A frame of 60 x 40 at (20, 10) scaled by 0.5 lands at (10, 5) with 30 x 20 pixels. A result
    // that is too large comes back as kMaxCanvasSide + 1 and fails the next test, which skips the
    // frame.
    const std::int64_t left = scaledSide(frame.left, xFactor), top = scaledSide(frame.top, yFactor);
    // The moved rectangle must still fit the record's 32-bit coordinates.
    if (std::abs(left) + w > kMaxCanvasSide || std::abs(top) + h > kMaxCanvasSide) continue;
    ContextPtr scaled(createScaledContext(context, getFilmFrameContext(document, i), w, h, r->BitsProPixel, 2,
                                          gammaAware));
    // A skipped frame keeps both its old bitmap and its old rectangle; the rectangle is rewritten
    // only after the new bitmap is in place, so the two agree.
    if (!scaled) continue;
    setFilmFrameContext(document, i, scaled.get());
    frame = LongRectangleS{SInt32(left), SInt32(top), SInt32(left + w), SInt32(top + h)};
  }
}

SInt16 scaleFilmDocument(ODBContextManager* context, ODDocumentData* document, std::int64_t width,
                         std::int64_t height, bool useSize, bool recordUndo, double xFactor, double yFactor,
                         bool allFrames, SInt32 reportMode, bool layered) {
  scaleFilm(context, document, width, height, useSize, recordUndo, xFactor, yFactor, allFrames, reportMode, layered);
  return 0;
}

// Picks the body by the kind of document: frame animation first, then plain single image, then
// layers. An undo step is requested in each case, and the factors count only when useSize is off.
bool scaleDocument(ODBContextManager* context, ODDocumentData* document, std::int64_t width, std::int64_t height,
                   bool useSize, SInt32 reportMode, double xFactor, double yFactor) {
  if (!document) return false;
  const bool single = isPlainSingleLayer(document);
  bool complete = false;
  if (isFrameAnimationFilm(document)) {
    complete = scaleFilm(context, document, width, height, useSize, true, xFactor, yFactor,
                         standardUserDefaultFlag(context, "ODScaleMovie"), reportMode, !single);
  } else {
    // Frame animations don't come here: scaleFilm reads its algorithm and gamma from the job's
    // context.
    const ScalingPrefs prefs = prefsOf(ODUserDefaultsBridge::sharedUserDefaults());
    if (single)
      complete = scaleImageOfDocument(context, document, width, height, useSize, true, xFactor, yFactor, reportMode,
                                      prefs.algorithm, prefs.gammaAware);
    else
      complete = scaleLayersOfDocument(context, document, width, height, useSize, true, xFactor, yFactor,
                                       reportMode, prefs.algorithm, prefs.gammaAware);
  }
  markDocumentChanged(document);
  return complete;
}

// For a document whose old image nobody needs any more: on the drawing path its pixels may be
// given back and then read as zero. Frame animations and layered documents take the ordinary way,
// which leaves the source bitmaps whole.
bool scaleOwnDocument(ODBContextManager* context, ODDocumentData* document, std::int64_t width, std::int64_t height,
                      SInt32 reportMode) {
  if (!document || isFrameAnimationFilm(document) || !isPlainSingleLayer(document))
    return scaleDocument(context, document, width, height, true, reportMode, 0, 0);
  const ScalingPrefs prefs = prefsOf(ODUserDefaultsBridge::sharedUserDefaults());
  const bool complete = scaleImageOfDocument(context, document, width, height, true, true, 0, 0, reportMode,
                                             prefs.algorithm, prefs.gammaAware, true);
  markDocumentChanged(document);
  return complete;
}

namespace {

void scaleToPixelCount(ODBContextManager* context, ODDocumentData* document, double pixelCount, bool recordUndo,
                       SInt32 algorithm, bool layered) {
  if (!document) return;
  const T_BildRecS* r = document->bildPtr();
  const double factor = pixelCountScaleFactor(double(r->Breite), double(r->Hoehe), pixelCount);
  // A factor of 0 means an empty picture or no usable target; the document is then neither scaled
  // nor marked as changed.
  if (!(factor > 0)) return;
  const SInt32 mode = recordUndo ? 0 : 1;
  // The size arguments are zero because useSize is off and the factor decides. The algorithm given
  // by the caller reaches only the other two branches; a frame animation uses the one from the
  // settings.
  if (isFrameAnimationFilm(document))
    scaleFilmDocument(context, document, 0, 0, false, recordUndo, factor, factor, true, mode, layered);
  else if (layered)
    scaleLayeredDocument(context, document, 0, 0, false, recordUndo, factor, factor, mode, algorithm, false);
  else
    scaleDocumentImage(context, document, 0, 0, false, recordUndo, factor, factor, mode, algorithm, false);
  markDocumentChanged(document);
}

}  // namespace

// The area grows with the square of the factor, hence the root: 4000 x 3000 brought to 3,000,000
// pixels gives sqrt(0.25) = 0.5, so 2000 x 1500.
double pixelCountScaleFactor(double width, double height, double pixelCount) {
  // The product in floating point: two 32-bit sides multiplied in 32 bits wrap.
  const double pixels = height * width;
  // Written as negated comparisons so that NaN also ends in 0.
  if (!(pixels > 0) || !(pixelCount > 0)) return 0;
  return std::sqrt(pixelCount / pixels);
}

void scaleDocumentToPixelCount(ODBContextManager* context, ODDocumentData* document, double pixelCount,
                               bool recordUndo, SInt32 algorithm) {
  scaleToPixelCount(context, document, pixelCount, recordUndo, algorithm, false);
}

void scaleLayeredDocumentToPixelCount(ODBContextManager* context, ODDocumentData* document, double pixelCount,
                                      bool recordUndo, SInt32 algorithm) {
  scaleToPixelCount(context, document, pixelCount, recordUndo, algorithm, true);
}

// Turns the display scale into real pixels: a document of 800 x 600 shown at 0.5 becomes 400 x 300
// shown at 1. Algorithm 3 is fixed, so the layers are drawn and never go to the resampler.
void applyDisplayScaleToLayers(ODBContextManager* context, ODDocumentData* document, bool recordUndo) {
  if (!document) return;
  T_BildRecS* r = document->bildPtr();
  endFloatingSelection(context, document, true);
  if (recordUndo) registerUndoStep(context, document, kUndoActionScale, kUndoEveryLayer, true);
  const double fx = r->displayXFak, fy = r->displayYFak;
  const bool gammaAware = jobPrefs(context).gammaAware;
  for (const auto& layer : *getLayerList(document)) {
    if (!layer) continue;
    const CGRect bounds = layer->bounds();
    const std::int64_t w = atLeastOne(scaledSide(bounds.size.width, fx));
    const std::int64_t h = atLeastOne(scaledSide(bounds.size.height, fy));
    // Image and alpha get the same size, worked out before either is replaced. One that is absent
    // or can't be scaled is passed over, and the layer keeps what it had.
    for (bool alpha : {false, true}) {
      CGContextRef c = alpha ? layer->imageAlphaContext() : layer->imageContext();
      if (!c) continue;
      ContextPtr scaled(createScaledContext(context, c, w, h, std::int64_t(CGBitmapContextGetBitsPerPixel(c)), 3,
                                            gammaAware));
      if (!scaled) continue;
      if (alpha)
        layer->setImageAlphaContext(scaled.get());
      else
        layer->setImageContext(scaled.get());
    }
    const CGPoint at = layer->position();
    layer->setPosition(CGPoint{at.x * fx, at.y * fy});
  }
  setImageDimensions(document, scaledSide(double(r->Breite), fx), scaledSide(double(r->Hoehe), fy));
  // The pixels now carry the scale; left in place, it would be applied a second time on display.
  r->displayXFak = r->displayYFak = 1;
  markDocumentChanged(document);
  touchImageRecord(r);
}

}  // namespace od
