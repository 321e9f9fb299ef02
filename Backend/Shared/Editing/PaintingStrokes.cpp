#include "Backend/Shared/Editing/PaintingStrokes.h"

#include "Backend/Shared/Editing/ShapeDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/Editing/PaintingKernels.h"
#include "Backend/Shared/Editing/PenOverlay.h"
#include "Backend/Shared/Editing/ReadyToDraw.h"
#include "Backend/Shared/Editing/RoundSegments.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/OpenDocuments.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/Undo/UndoStore.h"
#include "Backend/Utils/Drawing/ODQDrawing.h"
#include "Backend/Utils/ODQAlpha.h"
#include "Backend/Utils/ODQContexts.h"

namespace od {
namespace {

// ---- Calls into parts built elsewhere ------------------------------------------------------
// The transparent-colour tool's operation lives above this layer, with the colour picking.

/// The settings of the cross-hair tool, read when it paints.
struct CrossHairSettings {
  double radius = 0;
  double holeRadius = 0;  // a fraction of the radius
  long linesType = 0;
  bool centerHole = false, innerCircle = false, outerCircle = false;
};

/// The cross-hair of the tool's settings around the centre, added to the path.
void addCrossHair(CGContextRef c, CGPoint centre, const CrossHairSettings& settings) {
  drawCrosshairShape(c, int(settings.linesType), settings.centerHole, settings.innerCircle, settings.outerCircle,
                     centre.x, centre.y, settings.radius, settings.holeRadius);
}

/// The transparent-colour tool's work, which lives above this library.
TransparencyToolAction& transparencyToolAction() {
  static TransparencyToolAction action = nullptr;
  return action;
}

/// The rectangle the last press of a one-click tool changed, with its document (known by
/// address only to be compared). Main thread only.
struct PaintingChange {
  const ODDocumentData* document = nullptr;
  CGRect rect = CGRectNull;
};

PaintingChange& lastPaintingChange() {
  static PaintingChange change;
  return change;
}

// ---- Stroke state --------------------------------------------------------------------------

/// What a pen stroke has painted so far, in tiles of 64 x 64 pixels made as the stroke
/// reaches them: each pixel's largest coverage yet (0..256) and its colour and alpha
/// before the stroke. A pixel the stroke passes again is painted from its colour before
/// the stroke at the larger coverage, so the stroke covers every pixel once, as one
/// path would, however many mouse moves meet there.
struct PenCoverage {
  static constexpr long kTile = 64;
  struct Tile {
    std::uint16_t cover[kTile * kTile];
    std::uint8_t colour[kTile * kTile * 3];
    std::uint8_t alpha[kTile * kTile];
  };
  CGPtr<CGContext> image, alpha;  // the contexts the tiles belong to
  long width = 0, height = 0, tilesAcross = 0;
  std::vector<std::unique_ptr<Tile>> tiles;
  bool intoAlpha = false;  // read once a stroke: the pen paints every mouse move
  RoundSegment previous;   // the last segment painted, its inner pixels wholly covered

  /// The tile holding the memory row and column, made (nothing covered) when first reached.
  Tile& tileAt(long row, long x) {
    std::unique_ptr<Tile>& t = tiles[(std::size_t(row) / kTile) * std::size_t(tilesAcross) + std::size_t(x) / kTile];
    if (!t) {
      t = std::make_unique_for_overwrite<Tile>();
      std::fill_n(t->cover, kTile * kTile, std::uint16_t(0));
    }
    return *t;
  }
};

struct StrokeState {
  const ODDocumentData* owner = nullptr;
  std::weak_ptr<ODDocumentData> ownerRef;  // set when the owner is an open document
  bool ownerIsOpen = false;
  SInt16 tool = 0;
  std::shared_ptr<ODDocumentData> stampSource;
  CGPtr<CGContext> sourceImage, sourceAlpha;
  CGPtr<CGContext> toolMask;
  CGPoint start{};
  std::unique_ptr<PenCoverage> pen;
};

StrokeState& strokeState() {
  static StrokeState state;
  return state;
}

/// The state of the stroke the document prepared; null when it belongs to another
/// document (or to one that is gone).
StrokeState* strokeStateOf(ODDocumentData* document, SInt16 tool) {
  StrokeState& s = strokeState();
  if (!document || s.owner != document || s.tool != tool) return nullptr;
  if (!s.ownerIsOpen) return &s;  // not an open document: known by address only while the stroke runs
  const auto live = s.ownerRef.lock();
  return live.get() == document ? &s : nullptr;
}

StrokeState& beginStrokeState(ODDocumentData* document, SInt16 tool) {
  StrokeState& s = strokeState();
  s = StrokeState();
  s.owner = document;
  s.tool = tool;
  for (const auto& open : getOpenDocuments())
    if (open.get() == document) s.ownerRef = open, s.ownerIsOpen = true;
  return s;
}

ODUserDefaultsBridge* strokePreferences(ODBContextManager* context) { return context ? context->userDefaults() : nullptr; }

std::int64_t strokePreference(ODBContextManager* context, const std::string& key) {
  ODUserDefaultsBridge* p = strokePreferences(context);
  return p ? p->integerForKey(key) : 0;
}

bool drawsInOpacifier(ODBContextManager* context) {
  static const std::string key = "canDrawInOpacifier";  // made once: read for every dab
  return strokePreference(context, key) != 0;
}

/// Pen width, stroke colour VFarbe, fill VFarbe (or its pattern on HFarbe), for the
/// pen-like tools.
void preparePenContext(CGContextRef c, ODDocumentData* document, bool pattern) {
  const T_BildRecS* r = document->bildPtr();
  CGContextSetLineWidth(c, r->StiftBreite);
  ODQSetStrokeRGBColor(c, r->VFarbe);
  ODQSetFillRGBColor(c, r->VFarbe);
  if (pattern) {
    CGPtr<CGColor> fg(ODQCreateCGColorFromRGBColor(r->VFarbe));
    CGPtr<CGColor> bg(ODQCreateCGColorFromRGBColor(r->HFarbe));
    ODQSetContextFillPattern(c, r->FuellMuster, fg.get(), bg.get());
  }
}

void setPenStyle(CGContextRef c, bool antialias) {
  CGContextSetShouldAntialias(c, antialias);
  if (antialias) {
    CGContextSetLineJoin(c, kCGLineJoinRound);
    CGContextSetLineCap(c, kCGLineCapRound);
  }
}

/// Runs imageDraw on the current layer's image context and, when the layer has an alpha
/// context and painting into it is on, alphaDraw on that; each between a save and a
/// restore of its graphics state.
template <class ImageDraw, class AlphaDraw>
void paintLayerAndAlpha(ODBContextManager* context, ODDocumentData* document, ImageDraw&& imageDraw,
                        AlphaDraw&& alphaDraw) {
  if (CGContextRef image = getCurrentImageContext(document)) {
    CGContextSaveGState(image);
    imageDraw(image);
    CGContextRestoreGState(image);
  }
  CGContextRef alpha = getCurrentAlphaContext(document);
  if (alpha && drawsInOpacifier(context)) {
    CGContextSaveGState(alpha);
    alphaDraw(alpha);
    CGContextRestoreGState(alpha);
  }
}

// ---- Eraser -----------------------------------------------------------------------------------

void eraseDab(ODBContextManager* context, ODDocumentData* document, bool antialias, double x, double y) {
  const T_BildRecS* r = document->bildPtr();
  double w = double(strokePreference(context, "eraserToolWidth"));
  double h = double(strokePreference(context, "eraserToolHeight"));
  if (strokePreference(context, "isEraserActualSize")) {
    // Screen pixels: the dab keeps its size on screen at any zoom, never below a pixel.
    const double zx = r->displayXFak > 0 ? r->displayXFak : 1, zy = r->displayYFak > 0 ? r->displayYFak : 1;
    w = std::max(1.0, std::round(w / zx));
    h = std::max(1.0, std::round(h / zy));
  }
  const std::int64_t iw = std::int64_t(w), ih = std::int64_t(h);
  const CGRect dab = CGRectMake(x - double(iw / 2), y - double(ih / 2), double(iw), double(ih));
  // The stroke's undo step keeps the tiles each dab reaches before it changes them.
  keepUndoTilesInRect(document, CGRectInset(dab, -2, -2));
  const bool elliptic = strokePreference(context, "isEraserToolElliptic") != 0;
  auto fillDab = [&](CGContextRef c) {
    if (elliptic) CGContextFillEllipseInRect(c, dab);
    else CGContextFillRect(c, dab);
  };
  paintLayerAndAlpha(
      context, document,
      [&](CGContextRef image) {
        CGContextSetShouldAntialias(image, antialias);
        applyToolColorsToContext(image, document, false);
        fillDab(image);
      },
      [&](CGContextRef alpha) {
        CGContextSetShouldAntialias(alpha, antialias);
        CGContextSetGrayFillColor(alpha, 1, 1);  // transparent
        fillDab(alpha);
      });
}

void eraseAlongLine(ODBContextManager* context, ODDocumentData* document, bool antialias, double x0, double y0,
                    double x1, double y1) {
  walkStrokeLine(x0, y0, x1, y1, [&](double x, double y) { eraseDab(context, document, antialias, x, y); });
}

// ---- Pen --------------------------------------------------------------------------------------

/// Whether a context can take the pen's own row kernel: 8-bit xRGB (colour) or grey 8
/// (alpha), nothing set on it that the kernel would ignore (transform, clip).
bool takesPenKernel(CGContextRef c, bool grey) {
  if (!c || CGBitmapContextGetBitsPerComponent(c) != 8) return false;
  if (grey ? CGBitmapContextGetBitsPerPixel(c) != 8
           : CGBitmapContextGetBitsPerPixel(c) != 32 || CGBitmapContextGetAlphaInfo(c) != kCGImageAlphaNoneSkipFirst)
    return false;
  const CGColorSpaceModel model = CGColorSpaceGetModel(CGBitmapContextGetColorSpace(c));
  if (model != (grey ? kCGColorSpaceModelMonochrome : kCGColorSpaceModelRGB)) return false;
  return CGAffineTransformIsIdentity(CGContextGetCTM(c)) &&
         CGContextGetClipBoundingBox(c) == ODQGetBitmapContextBounds(c);
}

/// Paints the segment: paint(memory row, column, coverage 0..256) for the pixels of its
/// edge, fill(memory row, from, to) for its wholly covered runs. The columns of each row
/// that done has wholly covered already (the stroke's previous segment) are passed over.
template <class Paint, class Fill>
void paintRoundSegment(long ch, const RoundSegment& segment, const RoundSegment& done, Paint&& paint, Fill&& fill) {
  sweepRoundSegment(
      ch, segment, done,
      [&](long row, long y, long f, long t) {
        for (long x = f; x < t; ++x)
          if (const std::uint32_t c = segment.cover(y, x)) paint(row, x, c);
      },
      fill);
}

void drawPenLine(ODBContextManager* context, ODDocumentData* document, bool antialias, double x0, double y0,
                 double x1, double y1, double pressure) {
  const T_BildRecS* r = document->bildPtr();
  const double w = double(r->StiftBreite) * pressure;
  const double shift = double(r->StiftBreite / 2);
  // The common stroke (antialiased, normal blend, 8-bit layer) goes through the pen's own
  // row kernel: a mouse stroke is thousands of short segments, each a path for the
  // general drawing.
  CGContextRef image = getCurrentImageContext(document);
  CGContextRef alphaContext = getCurrentAlphaContext(document);
  StrokeState* state = strokeStateOf(document, 9);
  PenCoverage* pen = state ? state->pen.get() : nullptr;
  const bool drawAlpha = alphaContext && (pen ? pen->intoAlpha : drawsInOpacifier(context));
  if (antialias && r->blendMode == kCGBlendModeNormal && takesPenKernel(image, false) &&
      (!drawAlpha || (takesPenKernel(alphaContext, true) &&
                      CGBitmapContextGetWidth(alphaContext) == CGBitmapContextGetWidth(image) &&
                      CGBitmapContextGetHeight(alphaContext) == CGBitmapContextGetHeight(image)))) {
    const CGPoint a = CGPointMake(x0 - shift + w / 2, y0 - shift + w / 2);
    const CGPoint b = CGPointMake(x1 - shift + w / 2, y1 - shift + w / 2);
    const std::uint32_t colour[3] = {std::uint32_t((r->VFarbe.red + 128) / 257),
                                     std::uint32_t((r->VFarbe.green + 128) / 257),
                                     std::uint32_t((r->VFarbe.blue + 128) / 257)};
    auto* imageBase = static_cast<std::uint8_t*>(CGBitmapContextGetData(image));
    const std::size_t imageRowBytes = CGBitmapContextGetBytesPerRow(image);
    std::uint8_t* alphaBase = nullptr;
    std::size_t alphaRowBytes = 0;
    const long cw = long(CGBitmapContextGetWidth(image)), ch = long(CGBitmapContextGetHeight(image));
    if (drawAlpha) {
      alphaBase = static_cast<std::uint8_t*>(CGBitmapContextGetData(alphaContext));
      alphaRowBytes = CGBitmapContextGetBytesPerRow(alphaContext);
    }
    if (pen) {
      // The stroke's coverage so far belongs to the contexts it was painted into: another
      // layer (or a context made anew by an undo) starts it afresh.
      CGContextRef alphaTarget = drawAlpha ? alphaContext : nullptr;
      if (pen->image.get() != image || pen->alpha.get() != alphaTarget || pen->width != cw || pen->height != ch) {
        pen->image = CGPtr<CGContext>::retained(image);
        pen->alpha = CGPtr<CGContext>::retained(alphaTarget);
        pen->width = cw;
        pen->height = ch;
        pen->tilesAcross = (cw + PenCoverage::kTile - 1) / PenCoverage::kTile;
        pen->tiles.clear();
        pen->tiles.resize(std::size_t(pen->tilesAcross * ((ch + PenCoverage::kTile - 1) / PenCoverage::kTile)));
        pen->previous = RoundSegment();
      }
      const auto paint = [&](long row, long x, std::uint32_t cover) {
        PenCoverage::Tile& tile = pen->tileAt(row, x);
        const std::size_t i = (std::size_t(row) % PenCoverage::kTile) * PenCoverage::kTile +
                              std::size_t(x) % PenCoverage::kTile;
        if (cover <= tile.cover[i]) return;
        std::uint8_t* q = imageBase + std::size_t(row) * imageRowBytes + std::size_t(x) * 4;
        std::uint8_t* before = tile.colour + 3 * i;
        std::uint8_t* t = alphaBase ? alphaBase + std::size_t(row) * alphaRowBytes + std::size_t(x) : nullptr;
        if (tile.cover[i] == 0) {
          before[0] = q[1], before[1] = q[2], before[2] = q[3];
          if (t) tile.alpha[i] = *t;
        }
        tile.cover[i] = std::uint16_t(cover);
        for (int k = 0; k < 3; ++k)
          q[1 + k] = std::uint8_t((before[k] * (256 - cover) + colour[k] * cover + 128) >> 8);
        if (t) *t = std::uint8_t((tile.alpha[i] * (256 - cover) + 128) >> 8);
      };
      const auto fill = [&](long row, long from, long to) {
        // Tile by tile: the run's pixels not yet wholly covered take the colour.
        const std::size_t inTile = (std::size_t(row) % PenCoverage::kTile) * PenCoverage::kTile;
        std::uint8_t* q = imageBase + std::size_t(row) * imageRowBytes;
        std::uint8_t* t = alphaBase ? alphaBase + std::size_t(row) * alphaRowBytes : nullptr;
        for (long x = from; x < to;) {
          PenCoverage::Tile& tile = pen->tileAt(row, x);
          const long end = std::min(to, (x / PenCoverage::kTile + 1) * PenCoverage::kTile);
          for (; x < end; ++x) {
            const std::size_t i = inTile + std::size_t(x) % PenCoverage::kTile;
            if (tile.cover[i] == 256) continue;
            std::uint8_t* p = q + std::size_t(x) * 4;
            if (tile.cover[i] == 0) {
              std::uint8_t* before = tile.colour + 3 * i;
              before[0] = p[1], before[1] = p[2], before[2] = p[3];
              if (t) tile.alpha[i] = t[x];
            }
            tile.cover[i] = 256;
            p[1] = std::uint8_t(colour[0]), p[2] = std::uint8_t(colour[1]), p[3] = std::uint8_t(colour[2]);
            if (t) t[x] = 0;
          }
        }
      };
      const RoundSegment segment(cw, ch, a, b, w);
      paintRoundSegment(ch, segment, pen->previous, paint, fill);
      pen->previous = segment;
      return;
    }
    const auto paint = [&](long row, long x, std::uint32_t cover) {
      std::uint8_t* q = imageBase + std::size_t(row) * imageRowBytes + std::size_t(x) * 4;
      for (int k = 0; k < 3; ++k) q[1 + k] = std::uint8_t((q[1 + k] * (256 - cover) + colour[k] * cover + 128) >> 8);
      if (alphaBase) {
        std::uint8_t* t = alphaBase + std::size_t(row) * alphaRowBytes + std::size_t(x);
        *t = std::uint8_t((*t * (256 - cover) + 128) >> 8);  // towards 0: opaque
      }
    };
    paintRoundSegment(ch, RoundSegment(cw, ch, a, b, w), RoundSegment(), paint, [&](long row, long from, long to) {
      for (long x = from; x < to; ++x) paint(row, x, 256u);
    });
    return;
  }
  auto stroke = [&](CGContextRef c) {
    CGContextTranslateCTM(c, w / 2, w / 2);
    CGContextSetLineWidth(c, w);
    CGContextSetLineCap(c, kCGLineCapRound);
    CGContextSetShouldAntialias(c, antialias);
    CGContextBeginPath(c);
    CGContextMoveToPoint(c, x0 - shift, y0 - shift);
    CGContextAddLineToPoint(c, x1 - shift, y1 - shift);
    CGContextStrokePath(c);
  };
  paintLayerAndAlpha(
      context, document,
      [&](CGContextRef c) {
        applyToolColorsToContext(c, document, false);
        CGContextSetBlendMode(c, CGBlendMode(r->blendMode));
        stroke(c);
      },
      [&](CGContextRef c) {
        CGContextSetGrayStrokeColor(c, 0, 1);  // opaque
        CGContextSetBlendMode(c, kCGBlendModeNormal);
        stroke(c);
      });
}

// ---- Shapes and cross-hair -----------------------------------------------------------------

void paintShape(ODBContextManager* context, ODDocumentData* document, SInt16 tool, bool antialias, double x0,
                double y0, double x1, double y1) {
  if (x0 == x1 && y0 == y1) return;
  int kind = 0;
  bool filled = false;
  switch (tool) {
    case 12: kind = 3; break;
    case 14: filled = true; [[fallthrough]];
    case 15: kind = 0; break;
    case 16: filled = true; [[fallthrough]];
    case 17: kind = 1; break;
    case 18: filled = true; [[fallthrough]];
    case 19: kind = 2; break;
    default: return;
  }
  // Line 4, filled rectangle 5, rectangle 6 ... circle 10, in tool order.
  const SInt16 step = SInt16(tool == 12 ? 4 : tool - 9);
  registerUndoStep(context, document, step, kUndoPixels, true);
  const T_BildRecS* r = document->bildPtr();
  paintLayerAndAlpha(
      context, document,
      [&](CGContextRef image) {
        preparePenContext(image, document, filled);
        CGContextSetBlendMode(image, CGBlendMode(r->blendMode));
        setPenStyle(image, antialias);
        drawShapeInRect(image, document, kind, filled, r->StiftBreite, r->VFarbe, x0, y0, x1, y1, r->HFarbe, false,
                        antialias);
      },
      [&](CGContextRef alpha) {
        CGContextSetGrayStrokeColor(alpha, 0, 1);
        CGContextSetGrayFillColor(alpha, 0, 1);
        CGContextSetLineWidth(alpha, r->StiftBreite);
        setPenStyle(alpha, antialias);
        drawShapeInRect(alpha, document, kind, filled, r->StiftBreite, RGBColor{0, 0, 0}, x0, y0, x1, y1,
                        RGBColor{65535, 65535, 65535}, true, antialias);
      });
}

void paintCrossHair(ODBContextManager* context, ODDocumentData* document, bool antialias, double x, double y) {
  registerUndoStep(context, document, kUndoActionCrossHair, kUndoPixels, true);
  const T_BildRecS* r = document->bildPtr();
  const CGPoint centre = CGPointMake(std::floor(x) + 0.5, std::floor(y) + 0.5);
  CrossHairSettings settings;
  if (ODUserDefaultsStore* defaults = context ? context->stdUserDefaults() : nullptr) {
    settings.radius = defaults->doubleForKey("ODToolCrossHairRadiusLast");
    settings.holeRadius = defaults->doubleForKey("ODToolCrossHairHoleRadius");
    settings.linesType = long(defaults->integerForKey("ODToolCrossHairLinesType"));
    settings.centerHole = defaults->boolForKey("ODToolCrossHairCenterHole");
    settings.innerCircle = defaults->boolForKey("ODToolCrossHairInnerCircle");
    settings.outerCircle = defaults->boolForKey("ODToolCrossHairOuterCircle");
  }
  paintLayerAndAlpha(
      context, document,
      [&](CGContextRef image) {
        preparePenContext(image, document, false);
        CGContextSetBlendMode(image, CGBlendMode(r->blendMode));
        setPenStyle(image, antialias);
        addCrossHair(image, centre, settings);
        CGContextStrokePath(image);
      },
      [&](CGContextRef alpha) {
        CGContextSetGrayStrokeColor(alpha, 0, 1);
        CGContextSetLineWidth(alpha, r->StiftBreite);
        setPenStyle(alpha, antialias);
        addCrossHair(alpha, centre, settings);
        CGContextStrokePath(alpha);
      });
}

// ---- Stamp --------------------------------------------------------------------------------------

std::shared_ptr<ODDocumentData> findStampSourceDocument() {
  for (const auto& d : getOpenDocuments()) {
    const T_BildRecS* r = d->bildPtr();
    if (r->StampX != -1 && r->StampY != -1 && d->stampLayer()) return d;
  }
  return nullptr;
}

void prepareStamp(ODBContextManager* context, ODDocumentData* document, double x, double y) {
  StrokeState& s = beginStrokeState(document, 22);
  s.stampSource = findStampSourceDocument();
  if (!s.stampSource) return;
  CGContextRef mask = nullptr;
  createRoundToolMask(&mask, UInt32(std::clamp<std::int64_t>(strokePreference(context, "stampRadius"), 0, UINT32_MAX)),
                      false, SInt32(strokePreference(context, "stampSmoothness")));
  s.toolMask = CGPtr<CGContext>(mask);
  if (s.stampSource.get() != document || strokePreference(context, "useUnstampedImageAsMaster")) {
    const auto layer = s.stampSource->stampLayer();
    s.sourceImage = CGPtr<CGContext>::retained(layer->imageContext());
    s.sourceAlpha = CGPtr<CGContext>::retained(layer->imageAlphaContext());
  }
  registerTiledUndoStep(context, document, kUndoActionStamp, true);
  s.start = CGPointMake(x, y);
}

/// Draws the source square into the layer at the destination square through the stamp
/// mask. A source square reaching beyond its context is cut to the part inside, with the
/// destination and the mask cut alike, so nothing is stretched.
void drawStampDab(ODDocumentData* document, const StrokeState& s, CGContextRef sourceImage, CGContextRef sourceAlpha,
                  bool intoAlpha, CGRect source, CGRect destination) {
  const CGRect inside = CGRectIntersection(source, ODQGetBitmapContextBounds(sourceImage));
  if (CGRectIsNull(inside) || CGRectIsEmpty(inside)) return;
  keepUndoTilesInRect(document, CGRectInset(destination, -2, -2));
  const CGPoint cut = CGPointMake(inside.origin.x - source.origin.x, inside.origin.y - source.origin.y);
  const CGRect target = CGRectMake(destination.origin.x + cut.x, destination.origin.y + cut.y, inside.size.width,
                                   inside.size.height);
  CGPtr<CGContext> maskPart;
  CGContextRef mask = s.toolMask.get();
  if (mask && !(inside == source)) {
    const double scale = double(CGBitmapContextGetWidth(mask)) / source.size.width;
    maskPart = CGPtr<CGContext>(ODQCreateCroppedBitmapContext(
        mask, CGRectMake(cut.x * scale, cut.y * scale, inside.size.width * scale, inside.size.height * scale)));
    mask = maskPart.get();
  }
  CGContextRef image = getCurrentImageContext(document);
  CGContextRef alpha = getCurrentAlphaContext(document);
  // A dab of the whole square on whole pixels is drawn by rows, straight from the source's
  // pixels (a stroke places one at every pixel it passes); any other dab takes images.
  const bool byRows = mask && inside == source;
  const bool plainDab = alpha || !sourceAlpha;
  if (!(image && plainDab && byRows && ODQDrawContextRectThroughMaskByRows(sourceImage, inside, mask, image, target))) {
    CGPtr<CGImage> dab(plainDab ? ODQCreateImageFromContextRect(sourceImage, false, inside)
                                : ODQCreateMaskedImageOfContextRect(sourceImage, sourceAlpha, false, inside));
    if (dab && image) ODQDrawImageThroughMask(dab.get(), mask, image, nullptr, target);
  }
  if (!alpha || !intoAlpha) return;
  if (byRows && ODQDrawContextRectThroughMaskByRows(sourceAlpha, inside, mask, alpha, target)) return;
  if (sourceAlpha) {
    CGPtr<CGImage> alphaDab(ODQCreateImageFromContextRect(sourceAlpha, false, inside));
    if (alphaDab) ODQDrawImageThroughMask(alphaDab.get(), mask, alpha, nullptr, target);
  } else {
    CGPtr<CGContext> opaque(ODQCreateBitmapContextLike(alpha, std::size_t(target.size.width),
                                                       std::size_t(target.size.height)));
    if (opaque) {
      std::fill_n(static_cast<std::uint8_t*>(CGBitmapContextGetData(opaque.get())),
                  CGBitmapContextGetBytesPerRow(opaque.get()) * CGBitmapContextGetHeight(opaque.get()), 0);
      ODQDrawContextThroughMask(opaque.get(), mask, alpha, nullptr, target);
    }
  }
}

void stampAlongLine(ODBContextManager* context, ODDocumentData* document, double x0, double y0, double x1,
                    double y1) {
  StrokeState* s = strokeStateOf(document, 22);
  if (!s || !s->stampSource) return;
  const auto sourceLayer = s->stampSource->stampLayer();
  if (!sourceLayer) return;
  const double radius = double(std::clamp<std::int64_t>(strokePreference(context, "stampRadius"), 0, 1 << 20));
  const T_BildRecS* src = s->stampSource->bildPtr();
  const CGPoint layerOrigin = sourceLayer->position();
  const CGPoint o = CGPointMake(src->StampX * double(src->Breite) - layerOrigin.x,
                                src->StampY * double(src->Hoehe) - layerOrigin.y);
  ODUserDefaultsStore* defaults = context ? context->stdUserDefaults() : nullptr;
  static const std::string dontMoveKey = "ODStampDontMoveSource";  // made once: read at every step
  const bool dontMove = defaults && defaults->boolForKey(dontMoveKey);
  const bool intoAlpha = drawsInOpacifier(context);  // read once for the segment's dabs
  walkStrokeLine(x0, y0, x1, y1, [&](double px, double py) {
    CGContextRef sourceImage = s->sourceImage ? s->sourceImage.get() : sourceLayer->imageContext();
    CGContextRef sourceAlpha = s->sourceImage ? s->sourceAlpha.get() : sourceLayer->imageAlphaContext();
    if (!sourceImage) return;
    const CGPoint c = dontMove ? o : CGPointMake(o.x + px - s->start.x, o.y + py - s->start.y);
    drawStampDab(document, *s, sourceImage, sourceAlpha, intoAlpha,
                 CGRectMake(c.x - radius, c.y - radius, 2 * radius, 2 * radius),
                 CGRectMake(px - radius, py - radius, 2 * radius, 2 * radius));
  });
}

// ---- Smudge ---------------------------------------------------------------------------------------

void prepareSmudge(ODBContextManager* context, ODDocumentData* document) {
  StrokeState& s = beginStrokeState(document, 24);
  CGContextRef mask = nullptr;
  createRoundToolMask(&mask, UInt32(std::clamp<std::int64_t>(strokePreference(context, "smudgeRadius"), 0, UINT32_MAX)),
                      true, SInt32(strokePreference(context, "stampSmoothness")));
  s.toolMask = CGPtr<CGContext>(mask);
  if (mask) registerTiledUndoStep(context, document, kUndoActionSmudge, true);
}

void smudgeAlongLine(ODBContextManager* context, ODDocumentData* document, double x0, double y0, double x1,
                     double y1) {
  StrokeState* s = strokeStateOf(document, 24);
  CGContextRef image = getCurrentImageContext(document);
  if (!image) return;
  CGContextRef mask = s ? s->toolMask.get() : nullptr;
  const double radius = double(std::clamp<std::int64_t>(strokePreference(context, "smudgeRadius"), 0, 1 << 20));
  const CGRect bounds = ODQGetBitmapContextBounds(image);
  walkStrokeLine(x0, y0, x1, y1, [&](double px, double py) {
    const CGRect dab = CGRectMake(px - radius - 1, py - radius - 1, 2 * radius + 2, 2 * radius + 2);
    const CGRect part = CGRectIntersection(dab, bounds);
    if (CGRectIsNull(part) || CGRectIsEmpty(part)) return;
    CGPtr<CGContext> crop(ODQCreateCroppedBitmapContext(image, part));
    if (!crop) return;
    keepUndoTilesInRect(document, CGRectInset(part, -1, -1));
    DoSmudge(crop.get());
    ODQDrawContextThroughMask(crop.get(), mask, image, nullptr, part);
  });
}

// ---- Pen overlay --------------------------------------------------------------------------------

std::shared_ptr<ODBitmapLayer> penLayerHolder(ODDocumentData* document) {
  ODLayerList* layers = getLayerList(document);
  const UInt64 index = getCurrentLayerIndex(document);
  return layers && index < layers->size() ? (*layers)[index] : nullptr;
}

std::shared_ptr<ODPenOverlay> currentPenOverlay(ODDocumentData* document) {
  ODBitmapLayer* layer = getCurrentLayer(document);
  return layer ? std::dynamic_pointer_cast<ODPenOverlay>(layer->overlay()) : nullptr;
}

/// The drag's overlay on the current layer: the pen width, the colour VFarbe (or, for
/// fill patterns from 2 on, the pattern in VFarbe on HFarbe), the document's blend mode.
/// False when the layer or its overlay bitmap cannot be had; the pen then paints into
/// the layer directly.
bool attachPenOverlay(ODBContextManager* context, ODDocumentData* document) {
  auto layer = penLayerHolder(document);
  if (!layer) return false;
  auto overlay = ODPenOverlay::initWithLayer(layer);
  if (!overlay->context()) return false;
  const T_BildRecS* r = document->bildPtr();
  overlay->setOpacity(1);
  overlay->setBlendMode(r->blendMode);
  overlay->setWidth(double(r->StiftBreite));
  overlay->setCanDrawInOpacifier(drawsInOpacifier(context));
  CGPtr<CGColor> foreground(ODQCreateCGColorFromRGBColor(r->VFarbe));
  if (r->FuellMuster < 2) {
    overlay->setColor(foreground.get());
  } else {
    CGPtr<CGColor> background(ODQCreateCGColorFromRGBColor(r->HFarbe));
    CGPtr<CGPattern> pattern(ODQCreatePatternForNumber(r->FuellMuster, foreground.get(), background.get()));
    overlay->setPattern(pattern.get());
  }
  layer->setOverlay(overlay);
  // A document shown straight from its layer shows the stroke inked into the layer.
  prepareReadyToDrawForOverlay(context, document);
  return true;
}

/// Merges the drag's overlay into its layer and lets it go.
void mergePenOverlay(ODDocumentData* document) {
  ODBitmapLayer* layer = getCurrentLayer(document);
  if (!layer || !std::dynamic_pointer_cast<ODPenOverlay>(layer->overlay())) return;
  endOverlayInkInLayer(document);
  // The merge changes the dirty rectangle alone (with a pixel of the edges' coverage).
  auto& overlay = static_cast<ODPenOverlay&>(*layer->overlay());
  keepUndoTilesInRect(document, CGRectInset(overlay.dirtyRect(), -2, -2));
  overlay.mergeIntoLayer();
  layer->setOverlay(nullptr);
  layer->dropPreviewImage();
}

}  // namespace

// ---- Dispatch ---------------------------------------------------------------------------------------

void installTransparencyToolAction(TransparencyToolAction action) { transparencyToolAction() = action; }

CGRect lastPaintingChangedRect(ODDocumentData* document) {
  const PaintingChange& change = lastPaintingChange();
  return document && change.document == document ? change.rect : CGRectNull;
}

void preparePainting(ODBContextManager* context, ODDocumentData* document, SInt32 whitePointKind,
                     bool hasMasterDocument, bool antialias, double x, double y, double pressure) {
  (void)whitePointKind;
  if (!document) return;
  lastPaintingChange() = {document, CGRectNull};
  switch (document->bildPtr()->Werkzeug) {
    case 8:
      // A stroke's step holds the tiles it reaches, not a copy of the whole layer.
      registerTiledUndoStep(context, document, kUndoActionErase, true);
      eraseAlongLine(context, document, antialias, x, y, x, y);
      break;
    case 9:
      if (attachPenOverlay(context, document)) {
        // The layer changes only at the release, within the overlay's dirty rectangle.
        registerTiledUndoStep(context, document, kUndoActionDraw, true);
        currentPenOverlay(document)->drawLineFromPoint(CGPointMake(x, y), CGPointMake(x, y), antialias, pressure);
        break;
      }
      registerUndoStep(context, document, kUndoActionDraw, kUndoPixels, true);
      beginStrokeState(document, 9).pen = std::make_unique<PenCoverage>();
      strokeStateOf(document, 9)->pen->intoAlpha = drawsInOpacifier(context);
      drawPenLine(context, document, antialias, x, y, x, y, pressure);
      break;
    case 11: lastPaintingChange().rect = fillAtPoint(context, document, x, y); break;
    case 21:
      if (!hasMasterDocument && transparencyToolAction()) transparencyToolAction()(context, document, x, y);
      break;
    case 22: prepareStamp(context, document, x, y); break;
    case 24: prepareSmudge(context, document); break;
    case 26: lastPaintingChange().rect = removeRedEyeAtPoint(context, document, x, y); break;
    case 27: {
      ODUserDefaultsStore* defaults = context ? context->stdUserDefaults() : nullptr;
      correctWhitePointAtImagePoint(context, document, SInt32(defaults ? defaults->integerForKey("ODWhitePointKind") : 0),
                                    x, y);
      break;
    }
    default: break;
  }
}

void doPainting(ODBContextManager* context, ODDocumentData* document, bool antialias, double x0, double y0, double x1,
                double y1, double pressure) {
  if (!document) return;
  const SInt16 tool = document->bildPtr()->Werkzeug;
  switch (tool) {
    case 8: eraseAlongLine(context, document, antialias, x0, y0, x1, y1); break;
    case 9:
      if (auto overlay = currentPenOverlay(document))
        overlay->drawLineFromPoint(CGPointMake(x0, y0), CGPointMake(x1, y1), antialias, pressure);
      else
        drawPenLine(context, document, antialias, x0, y0, x1, y1, pressure);
      break;
    case 12:
    case 14:
    case 15:
    case 16:
    case 17:
    case 18:
    case 19: paintShape(context, document, tool, antialias, x0, y0, x1, y1); break;
    case 22: stampAlongLine(context, document, x0, y0, x1, y1); break;
    case 24: smudgeAlongLine(context, document, x0, y0, x1, y1); break;
    case 34: paintCrossHair(context, document, antialias, x0, y0); break;
    default: break;
  }
}

void finishPainting(ODDocumentData* document) {
  if (!document) return;
  const SInt16 tool = document->bildPtr()->Werkzeug;
  if (tool == 9) mergePenOverlay(document);
  endTiledUndoStep(document);
  if (tool != 9 && tool != 22 && tool != 24) return;
  if (StrokeState* s = strokeStateOf(document, tool)) {
    s->pen.reset();
    // The stamp source is let go as well: held until the next stamp start, a closed
    // document would keep all its pixels alive for nothing (every start looks it up anew).
    s->stampSource.reset();
    s->sourceImage = {};
    s->sourceAlpha = {};
    s->toolMask = {};
    s->owner = nullptr;
    s->ownerRef.reset();
    s->ownerIsOpen = false;
  }
}

}  // namespace od
