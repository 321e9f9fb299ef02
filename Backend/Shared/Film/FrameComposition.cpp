#include "Backend/Shared/Film/FrameComposition.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Backend/Shared/Film/FilmFrames.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/ODQAlpha.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/ODQContexts.h"

namespace od {

namespace {

using ContextPtr = CGPtr<CGContext>;
using ColorPtr = CGPtr<CGColor>;

T_BildRecS* recordOf(ODDocumentData* document) { return document->bildPtr(); }

SInt64 framesIn(const T_BildRecS* r) {
  if (!r->FilmPtr || r->FilmBilderAnz < 0) return 0;
  return std::min<SInt64>(r->FilmBilderAnz, kMaxFilmFrames);
}

/// A rectangle in image coordinates (top left origin, y down), clipped to the image;
/// empty when nothing of it is inside.
struct PixelRect {
  SInt64 x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
};

PixelRect clipToImage(const LongRectangleS& r, SInt64 width, SInt64 height) {
  return PixelRect{std::max<SInt64>(r.left, 0), std::max<SInt64>(r.top, 0), std::min<SInt64>(r.right, width),
                   std::min<SInt64>(r.bottom, height)};
}

/// The rectangle in the Quartz coordinates of an image height rows high.
CGRect quartzRect(SInt64 left, SInt64 top, SInt64 width, SInt64 height, SInt64 imageHeight) {
  return CGRectMake(CGFloat(left), CGFloat(imageHeight - top - height), CGFloat(width), CGFloat(height));
}

void fillImageRect(CGContextRef image, const PixelRect& area, SInt64 imageHeight, RGBColor colour) {
  if (!image || area.empty()) return;
  CGContextSaveGState(image);
  CGContextSetBlendMode(image, kCGBlendModeCopy);
  CGContextSetRGBFillColor(image, colour.red / 65535.0, colour.green / 65535.0, colour.blue / 65535.0, 1.0);
  CGContextFillRect(image, quartzRect(area.x0, area.y0, area.x1 - area.x0, area.y1 - area.y0, imageHeight));
  CGContextRestoreGState(image);
}

/// Sets the area of an inverted-alpha context (8 or 16 bits) to fully transparent
/// (bytes 0xFF) or fully opaque (bytes 0).
void setAlphaRect(CGContextRef alpha, const PixelRect& area, bool transparent) {
  auto* base = static_cast<UInt8*>(CGBitmapContextGetData(alpha));
  if (!base || area.empty()) return;
  const std::size_t bytesPerPixel = CGBitmapContextGetBitsPerPixel(alpha) / 8;
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(alpha);
  const SInt64 w = SInt64(CGBitmapContextGetWidth(alpha)), h = SInt64(CGBitmapContextGetHeight(alpha));
  const SInt64 x0 = std::max<SInt64>(area.x0, 0), x1 = std::min(area.x1, w);
  for (SInt64 y = std::max<SInt64>(area.y0, 0); y < std::min(area.y1, h) && x0 < x1; ++y)
    std::memset(base + std::size_t(y) * rowBytes + std::size_t(x0) * bytesPerPixel, transparent ? 0xFF : 0,
                std::size_t(x1 - x0) * bytesPerPixel);
}

/// Adds the frame's opacity to the inverted-alpha context over the frame's place: a
/// pixel stays opaque where the image was opaque already (a transparent frame pixel
/// shows what lies beneath, so it must not make that transparent).
void addFrameOpacity(CGContextRef frame, CGContextRef alpha, SInt64 left, SInt64 top) {
  const auto* source = static_cast<const UInt8*>(CGBitmapContextGetData(frame));
  auto* mask = static_cast<UInt8*>(CGBitmapContextGetData(alpha));
  if (!source || !mask || CGBitmapContextGetBitsPerPixel(alpha) != 8) return;
  const SInt64 fw = SInt64(CGBitmapContextGetWidth(frame)), fh = SInt64(CGBitmapContextGetHeight(frame));
  const SInt64 aw = SInt64(CGBitmapContextGetWidth(alpha)), ah = SInt64(CGBitmapContextGetHeight(alpha));
  const std::size_t frameRow = CGBitmapContextGetBytesPerRow(frame), maskRow = CGBitmapContextGetBytesPerRow(alpha);
  const SInt64 x0 = std::max<SInt64>(0, -left), x1 = std::min(fw, aw - left);
  for (SInt64 y = std::max<SInt64>(0, -top); y < std::min(fh, ah - top) && x0 < x1; ++y) {
    const UInt8* s = source + std::size_t(y) * frameRow;
    UInt8* m = mask + std::size_t(y + top) * maskRow + left;
    for (SInt64 x = x0; x < x1; ++x) m[x] = UInt8((unsigned(m[x]) * (255u - s[4 * x]) + 127) / 255);
  }
}

bool isFrameAlphaFirst32(CGContextRef frame) {
  return ODQHasBitmapContextAlpha(frame) && ODQIsBitmapContextAlphaFirst(frame) &&
         CGBitmapContextGetBitsPerPixel(frame) == 32;
}

/// What the image looked like before a frame with disposal method 3 was drawn, kept by
/// the expansion (which composes the frames in order) so that the next frame sees the
/// frame's place restored.
struct RestoreState {
  SInt64 frame = -1;
  ContextPtr image;
  ContextPtr alpha;
};

/// Copies the area's rows from the saved copy back (same layout: a duplicate).
void restoreRect(CGContextRef saved, CGContextRef context, const PixelRect& area) {
  if (!saved || !context || area.empty()) return;
  const auto* s = static_cast<const UInt8*>(CGBitmapContextGetData(saved));
  auto* d = static_cast<UInt8*>(CGBitmapContextGetData(context));
  const std::size_t bytesPerPixel = CGBitmapContextGetBitsPerPixel(context) / 8;
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(context);
  if (!s || !d || CGBitmapContextGetBytesPerRow(saved) != rowBytes ||
      CGBitmapContextGetHeight(saved) != CGBitmapContextGetHeight(context))
    return;
  const SInt64 w = SInt64(CGBitmapContextGetWidth(context)), h = SInt64(CGBitmapContextGetHeight(context));
  const SInt64 x0 = std::max<SInt64>(area.x0, 0), x1 = std::min(area.x1, w);
  for (SInt64 y = std::max<SInt64>(area.y0, 0); y < std::min(area.y1, h) && x0 < x1; ++y) {
    const std::size_t at = std::size_t(y) * rowBytes + std::size_t(x0) * bytesPerPixel;
    std::memcpy(d + at, s + at, std::size_t(x1 - x0) * bytesPerPixel);
  }
}

/// The disposal method that applies before frame k is drawn, and the area it applies to:
/// the place of the frame before (its place before expansion, once expanded); before
/// frames 0 and 1, frame 0's method over the whole image.
SInt32 disposalBefore(const T_FrameRecS* frames, SInt64 k, SInt64 width, SInt64 height, LongRectangleS* area) {
  *area = LongRectangleS{0, 0, SInt32(width), SInt32(height)};
  if (k < 2) return frames[0].DisposalMethod;
  const T_FrameRecS& before = frames[k - 1];
  const LongRectangleS& o = before.OrgFrameRect;
  *area = (o.left == 0 && o.top == 0 && o.right == 0 && o.bottom == 0) ? before.FrameRect : o;
  return before.DisposalMethod;
}

/// The smallest rectangle holding both (an empty one counts as nothing).
PixelRect unite(const PixelRect& a, const PixelRect& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return PixelRect{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

/// Everything that drawing frame k (after the disposal of the frame before) may change:
/// the disposed area and the frame's place, clipped to the image.
PixelRect areaFrameMayChange(ODDocumentData* document, SInt64 k) {
  T_BildRecS* r = recordOf(document);
  const T_FrameRecS* frames = r->FilmPtr->BildArr;
  LongRectangleS area;
  const SInt32 disposal = disposalBefore(frames, k, r->Breite, r->Hoehe, &area);
  PixelRect changed;
  if (disposal == kGIFDisposalBackground || disposal == kGIFDisposalPrevious)
    changed = clipToImage(area, r->Breite, r->Hoehe);
  if (CGContextRef pixels = frames[k].frameContext) {
    const LongRectangleS& at = frames[k].FrameRect;
    const LongRectangleS place{at.left, at.top, SInt32(at.left + SInt64(CGBitmapContextGetWidth(pixels))),
                               SInt32(at.top + SInt64(CGBitmapContextGetHeight(pixels)))};
    changed = unite(changed, clipToImage(place, r->Breite, r->Hoehe));
  }
  return changed;
}

/// The bytes of a context's rows within area, one after another.
std::vector<UInt8> rowsWithin(CGContextRef context, const PixelRect& area) {
  std::vector<UInt8> bytes;
  const auto* base = context ? static_cast<const UInt8*>(CGBitmapContextGetData(context)) : nullptr;
  if (!base || area.empty()) return bytes;
  const std::size_t bytesPerPixel = CGBitmapContextGetBitsPerPixel(context) / 8;
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(context);
  const std::size_t span = std::size_t(area.x1 - area.x0) * bytesPerPixel;
  bytes.reserve(span * std::size_t(area.y1 - area.y0));
  for (SInt64 y = area.y0; y < area.y1; ++y) {
    const UInt8* row = base + std::size_t(y) * rowBytes + std::size_t(area.x0) * bytesPerPixel;
    bytes.insert(bytes.end(), row, row + span);
  }
  return bytes;
}

void composeFrames(ODDocumentData* document, SInt64 target, RestoreState* restore);

}  // namespace

void composeFilmFramesUpTo(ODDocumentData* document, SInt64 target) { composeFrames(document, target, nullptr); }

namespace {

void composeFrames(ODDocumentData* document, SInt64 target, RestoreState* restore) {
  if (!document) return;
  T_BildRecS* r = recordOf(document);
  const SInt64 count = framesIn(r);
  if (target < 0 || target >= count) return;
  T_FrameRecS* frames = r->FilmPtr->BildArr;

  // Local colour tables: the target frame's table becomes the image's.
  bool localTables = false;
  for (SInt64 i = 0; i < count; ++i) localTables |= frames[i].FrameCustomColorTable != 0;
  if (localTables && frames[target].FramePalettePtr) {
    const SInt64 entries = SInt64(1) << std::clamp<SInt64>(r->BitsProPixel, 1, 8);
    std::copy(frames[target].FramePalettePtr, frames[target].FramePalettePtr + entries, r->Palette);
  }

  const SInt64 width = r->Breite, height = r->Hoehe;
  CGContextRef image = getCurrentImageContext(document);
  CGContextRef alpha = getCurrentAlphaContext(document);
  const SInt64 first = r->FilmAktBild < target ? SInt64(r->FilmAktBild) + 1 : 0;
  for (SInt64 k = std::max<SInt64>(first, 0); k <= target; ++k) {
    const T_FrameRecS& frame = frames[k];
    CGContextRef pixels = frame.frameContext;

    // The colour a disposed area takes, and the colour a transparent frame leaves out.
    RGBColor fill = r->HFarbe;
    if (frame.FrameTransparentAktiv)
      fill = (pixels && ODQIsBitmapContextGray(pixels)) ? r->Palette[std::clamp(frame.FrameTransparentIndex, 0, 255)]
                                                        : frame.FrameTransparentRGB;

    // Disposal of the frame before.
    LongRectangleS area;
    const SInt32 disposal = disposalBefore(frames, k, width, height, &area);
    if (disposal == kGIFDisposalBackground) {
      const PixelRect clipped = clipToImage(area, width, height);
      fillImageRect(image, clipped, height, fill);
      if (k > 0 && alpha) setAlphaRect(alpha, clipped, true);
    } else if (disposal == kGIFDisposalPrevious && restore && k >= 1 && restore->frame == k - 1) {
      // Only while frames are composed in order is the picture before the frame known;
      // otherwise the frame stays, as with method 1.
      const PixelRect clipped = clipToImage(area, width, height);
      restoreRect(restore->image.get(), image, clipped);
      restoreRect(restore->alpha.get(), alpha, clipped);
    }
    // The first frame has no picture before it: the image already holds it, so it stays
    // (as ImageMagick composes such files).
    if (restore && frame.DisposalMethod == kGIFDisposalPrevious) {
      restore->frame = k;
      restore->image = ContextPtr(ODQDuplicateBitmapContext(image));
      restore->alpha = ContextPtr(alpha ? ODQDuplicateBitmapContext(alpha) : nullptr);
    }

    // The frame at its place; what reaches outside the image is cut by the image.
    if (!pixels || !image) continue;
    const SInt64 fw = SInt64(CGBitmapContextGetWidth(pixels)), fh = SInt64(CGBitmapContextGetHeight(pixels));
    const CGRect source = CGRectMake(0, 0, CGFloat(fw), CGFloat(fh));
    const CGRect destination = quartzRect(frame.FrameRect.left, frame.FrameRect.top, fw, fh, height);
    if (!frame.FrameTransparentAktiv || ODQHasBitmapContextAlpha(pixels)) {
      ODQCopyContextRect(pixels, image, nullptr, source, destination);
      if (alpha && ODQHasBitmapContextAlpha(pixels)) {
        if (isFrameAlphaFirst32(pixels))
          addFrameOpacity(pixels, alpha, frame.FrameRect.left, frame.FrameRect.top);
        else
          ODQFillMaskFromInvertedAlpha(pixels, alpha, source, destination);
      } else if (alpha) {
        // An opaque frame makes its place opaque.
        const PixelRect placed = clipToImage(
            LongRectangleS{frame.FrameRect.left, frame.FrameRect.top, SInt32(frame.FrameRect.left + fw),
                           SInt32(frame.FrameRect.top + fh)},
            width, height);
        setAlphaRect(alpha, placed, false);
      }
    } else {
      ColorPtr key(CGColorCreateGenericRGB(fill.red / 65535.0, fill.green / 65535.0, fill.blue / 65535.0, 1.0));
      ODQCopyContextRectMaskingColor(pixels, image, nullptr, key.get(), source, destination);
    }
  }
  r->FilmAktBild = SInt16(target);
}

}  // namespace

void expandFramesToFullCanvas(ODDocumentData* document, SInt64 budget) {
  if (!document) return;
  T_BildRecS* r = recordOf(document);
  const SInt64 count = framesIn(r);
  if (count <= 0 || r->Breite <= 0 || r->Hoehe <= 0 || !getCurrentImageContext(document)) return;
  const SInt64 shown = r->FilmAktBild;
  const SInt64 canvasPixels = r->Breite * r->Hoehe;
  RestoreState restore;
  ContextPtr previous;  // the composite of the frame before
  SInt64 spent = 0, kept = count;
  for (SInt64 j = 0; j < count; ++j) {
    T_FrameRecS& frame = r->FilmPtr->BildArr[j];
    // A frame that leaves the picture as the frame before left it shares that frame's
    // composite. What it may change is kept before it is drawn and compared after, when
    // that is a small part of the picture (a large one is taken to change it).
    const PixelRect changes = j > 0 && previous ? areaFrameMayChange(document, j) : PixelRect{};
    const bool compare = j > 0 && previous &&
                         (changes.empty() || (changes.x1 - changes.x0) * (changes.y1 - changes.y0) <= canvasPixels / 2);
    std::vector<UInt8> imageBefore, alphaBefore;
    if (compare) {
      imageBefore = rowsWithin(getCurrentImageContext(document), changes);
      alphaBefore = rowsWithin(getCurrentAlphaContext(document), changes);
    }
    frame.OrgFrameRect = frame.FrameRect;
    composeFrames(document, j, &restore);
    frame.FrameRect = LongRectangleS{0, 0, SInt32(r->Breite), SInt32(r->Hoehe)};
    if (compare && rowsWithin(getCurrentImageContext(document), changes) == imageBefore &&
        rowsWithin(getCurrentAlphaContext(document), changes) == alphaBefore) {
      setFilmFrameContext(document, j, previous.get());
      continue;
    }
    ContextPtr composite(copyCurrentImageWithAlpha(document));
    if (!composite) continue;
    const SInt64 bytes = SInt64(CGBitmapContextGetBytesPerRow(composite.get())) *
                         SInt64(CGBitmapContextGetHeight(composite.get()));
    // The film ends before the first frame whose picture the budget cannot pay for.
    if (budget >= 0 && j > 0 && spent + bytes > budget) {
      kept = j;
      break;
    }
    spent += bytes;
    setFilmFrameContext(document, j, composite.get());
    previous = std::move(composite);
  }
  for (SInt64 j = kept; j < count; ++j) {
    T_FrameRecS& frame = r->FilmPtr->BildArr[j];
    setFilmFrameContext(document, j, nullptr);
    freeSizedBlock(&frame.FramePalettePtr);
    frame = T_FrameRecS{};
  }
  r->FilmBilderAnz = SInt32(kept);
  // The image shows the frame it showed before (the first for a document that showed
  // frame 0). Every frame is whole now, so showing one is copying it with its alpha;
  // composing frame 0 again over the last frame would keep what frame 0 leaves
  // transparent.
  showFilmFrame(document, shown > 0 && shown < kept ? shown : 0);
}

void enlargeCanvasForFrames(ODDocumentData* document, SInt64 addLeft, SInt64 addTop, SInt64 addRight,
                            SInt64 addBottom, SInt32 fillIndex) {
  if (!document) return;
  T_BildRecS* r = recordOf(document);
  const SInt64 width = r->Breite + addLeft + addRight, height = r->Hoehe + addTop + addBottom;
  if (width <= 0 || height <= 0) return;
  CGContextRef image = getCurrentImageContext(document);
  ContextPtr grown(createContextLikeDocument(document, std::size_t(width), std::size_t(height), false));
  if (!grown) return;
  fillImageRect(grown.get(), PixelRect{0, 0, width, height}, height, r->Palette[std::clamp(fillIndex, 0, 255)]);
  if (image)
    ODQCopyContextRect(image, grown.get(), nullptr, CGRectMake(0, 0, CGFloat(r->Breite), CGFloat(r->Hoehe)),
                       quartzRect(addLeft, addTop, r->Breite, r->Hoehe, height));
  // The alpha context keeps the size of the image: the margins are transparent.
  if (CGContextRef alpha = getCurrentAlphaContext(document)) {
    ContextPtr grownAlpha(ODQCreateBitmapContextLike(alpha, std::size_t(width), std::size_t(height)));
    if (grownAlpha) {
      setAlphaRect(grownAlpha.get(), PixelRect{0, 0, width, height}, true);
      const auto* s = static_cast<const UInt8*>(CGBitmapContextGetData(alpha));
      auto* d = static_cast<UInt8*>(CGBitmapContextGetData(grownAlpha.get()));
      const std::size_t bytesPerPixel = CGBitmapContextGetBitsPerPixel(alpha) / 8;
      const std::size_t sRow = CGBitmapContextGetBytesPerRow(alpha), dRow = CGBitmapContextGetBytesPerRow(grownAlpha.get());
      const SInt64 aw = SInt64(CGBitmapContextGetWidth(alpha)), ah = SInt64(CGBitmapContextGetHeight(alpha));
      for (SInt64 y = 0; s && d && y < ah; ++y) {
        const SInt64 dy = y + addTop;
        const SInt64 x0 = std::max<SInt64>(0, -addLeft), x1 = std::min(aw, width - addLeft);
        if (dy < 0 || dy >= height || x0 >= x1) continue;
        std::memcpy(d + std::size_t(dy) * dRow + std::size_t(x0 + addLeft) * bytesPerPixel,
                    s + std::size_t(y) * sRow + std::size_t(x0) * bytesPerPixel, std::size_t(x1 - x0) * bytesPerPixel);
      }
      setCurrentAlphaContext(document, grownAlpha.get());
    }
  }
  setCurrentImageContext(document, grown.get());
  setImageDimensions(document, width, height);
}

}  // namespace od
