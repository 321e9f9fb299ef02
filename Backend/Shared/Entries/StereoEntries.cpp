/*
 * Turns films, side-by-side pairs and plain images into other stereo layouts, filmstrips or
 * channel mixes. The frame packing, half side-by-side and interleaved conversions take two views
 * of the document, draw them into a new black picture and install it only at the end, because
 * installing disposes of the film frames the views point into. Swapping views and reversing frames
 * work in place instead, on the frame records or the pixel rows. Some conversions build on others:
 * an anaglyph of a film first becomes a filmstrip.
 */
#include "Backend/Shared/Entries/StereoEntries.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Backend/Formats/Pipeline/PipelineHelpers.h"
#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/Entries/EntrySupport.h"
#include "Backend/Shared/Film/FilmFrames.h"
#include "Backend/Shared/ImageOps/ColourDepth.h"
#include "Backend/Shared/ImageOps/DocumentScaling.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Undo/UndoStore.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/ODQContexts.h"

namespace od {

namespace {

using ContextPtr = CGPtr<CGContext>;

/// One view of a stereo pair: the pixels and their part.
struct StereoView {
  CGContextRef context = nullptr;
  PixelRect rect;
};

enum class StereoSource { Film, SideBySide, Single };

int filmFrameCount(ODDocumentData* document) {
  const T_BildRecS* r = document->bildPtr();
  return r->FilmPtr ? std::min(clampFilmFrameCount(r->FilmBilderAnz), kMaxFilmFrames) : 0;
}

// A film takes precedence over the _is3D flag, and a film of a single frame does not count as one:
// it falls through to the flag and then to Single.
StereoSource stereoSourceOf(ODDocumentData* document) {
  if (filmFrameCount(document) >= 2) return StereoSource::Film;
  if (document->bildPtr()->_is3D != 0) return StereoSource::SideBySide;
  return StereoSource::Single;
}

// Borrows the context from the document, so a view is usable only until the film is disposed of or
// the image replaced. The index must be 0 or 1.
StereoView stereoView(ODDocumentData* document, int index) {
  const T_BildRecS* r = document->bildPtr();
  switch (stereoSourceOf(document)) {
    case StereoSource::Film: {
      CGContextRef frame = r->FilmPtr->BildArr[index].frameContext;
      return StereoView{frame, contextBounds(frame)};
    }
    case StereoSource::SideBySide: {
      CGContextRef image = getCurrentImageContext(document);
      const PixelRect whole = contextBounds(image);
      // An odd width loses its last column: 201 pixels give halves of 100, and column 200 belongs
      // to neither view.
      const std::int64_t half = whole.width / 2;
      const bool leftFirst = r->_3DMode == 0;
      // With _3DMode 0, index 0 gives left and 1 gives right; with any other mode the result
      // flips, so index 0 gives right.
      const bool left = (index == 0) == leftFirst;
      return StereoView{image, PixelRect{left ? 0 : half, 0, half, whole.height}};
    }
    case StereoSource::Single:
      break;
  }
  CGContextRef image = getCurrentImageContext(document);
  return StereoView{image, contextBounds(image)};
}

bool swapFramesDuringConversion(ODBContextManager* context) {
  return standardUserDefaultFlag(context, kSwapFramesDuringConversionKey);
}

void placeView(const StereoView& view, CGContextRef destination, const PixelRect& target) {
  copyContextPart(view.context, view.rect, destination, fitRectInto(view.rect.width, view.rect.height, target));
}

/// The common ending of the conversions that make a new picture: no undo history, no
/// frames, the new context and size. An alpha context of another size would no longer
/// fit the picture, so it goes.
void installConvertedPicture(ODDocumentData* document, CGContextRef picture) {
  T_BildRecS* r = document->bildPtr();
  discardUndoHistory(document);
  if (r->FilmTyp != kBlankFourCharCode) disposeFilmFrames(&r->FilmPtr, &r->FilmBilderAnz, &r->FilmTyp);
  r->FilmAktBild = 0;
  // Compared before setImageDimensions overwrites Breite and Hoehe, while they still describe the
  // picture being replaced.
  const SInt64 w = SInt64(CGBitmapContextGetWidth(picture)), h = SInt64(CGBitmapContextGetHeight(picture));
  if (w != r->Breite || h != r->Hoehe) removeDocAlphaMask(document);
  setCurrentImageContext(document, picture);
  setImageDimensions(document, w, h);
}

// Clearing the frame count and _is3D makes the result a Single source for later conversions; with
// _is3D left set, the finished picture would be cut into halves again. The depth is 32 because
// createBlackPicture asks for nothing else.
void finishStereoPicture(ODDocumentData* document, CGContextRef picture) {
  installConvertedPicture(document, picture);
  T_BildRecS* r = document->bildPtr();
  r->BitsProPixel = 32;
  r->FilmBilderAnz = 0;
  r->_is3D = 0;
  markDocumentChanged(document);
}

CGContextRef createBlackPicture(SInt64 width, SInt64 height) {
  CGContextRef c = createBitmapContextForDepth(std::size_t(width), std::size_t(height), 32, 0);
  fillContextBlack(c);
  return c;
}

// r, g and b are component positions within a four-component pixel. The fourth component is not
// written and keeps what the destination held. The mean is taken on wider integers, so two 16-bit
// values of 65535 add up to 131070 without wrapping.
template <typename T>
void anaglyphPixels(const T* red, const T* other, T* out, std::size_t width, int r, int g, int b, bool redBlue) {
  for (std::size_t x = 0; x < width; ++x) {
    const std::size_t p = x * 4;
    out[p + std::size_t(r)] = red[p + std::size_t(r)];
    out[p + std::size_t(g)] = redBlue ? T((unsigned(other[p + std::size_t(g)]) + red[p + std::size_t(g)]) / 2)
                                      : other[p + std::size_t(g)];
    out[p + std::size_t(b)] = other[p + std::size_t(b)];
  }
}

std::string documentName(ODDocumentData* document) { return document->displayName(); }

}  // namespace

bool convertStereoToFramePacking(ODBContextManager* context, ODDocumentData* document) {
  if (!document || !getCurrentImageContext(document)) return false;
  ContextPtr picture(createBlackPicture(kFramePackingWidth, kFramePackingHeight));
  if (!picture) return false;
  const bool swap = swapFramesDuringConversion(context);
  // For a film, view 0 goes on top with swap off; for a side-by-side image it is view 1, so swap
  // has the opposite sense there. A single image gives the same picture twice.
  int topView = 0;
  switch (stereoSourceOf(document)) {
    case StereoSource::Film: topView = swap ? 1 : 0; break;
    case StereoSource::SideBySide: topView = swap ? 0 : 1; break;
    case StereoSource::Single: topView = 0; break;
  }
  // (2205 - 45) / 2 = 1080: the top view has rows 0 to 1079, the gap of rows 1080 to 1124 stays
  // black, and the bottom view's area starts at row 1125.
  const SInt64 viewHeight = (kFramePackingHeight - kFramePackingGap) / 2;
  placeView(stereoView(document, topView), picture.get(), PixelRect{0, 0, kFramePackingWidth, viewHeight});
  placeView(stereoView(document, 1 - topView), picture.get(),
            PixelRect{0, viewHeight + kFramePackingGap, kFramePackingWidth, viewHeight});
  // finishStereoPicture drops the alpha only when the size changes; here it goes even from a
  // picture that is already 1920 x 2205.
  removeDocAlphaMask(document);
  finishStereoPicture(document, picture.get());
  return true;
}

bool convertStereoToHalfSideBySide(ODBContextManager* context, ODDocumentData* document) {
  if (!document || !getCurrentImageContext(document)) return false;
  constexpr SInt64 w = 1920, h = 1080;
  ContextPtr picture(createBlackPicture(w, h));
  if (!picture) return false;
  const bool swap = swapFramesDuringConversion(context);
  // With swap off a film shows frame 0 on the right and frame 1 on the left, while a side-by-side
  // image puts view 1 on the right.
  int rightView = 0;
  switch (stereoSourceOf(document)) {
    case StereoSource::Film: rightView = swap ? 1 : 0; break;
    case StereoSource::SideBySide: rightView = swap ? 0 : 1; break;
    case StereoSource::Single: rightView = 0; break;
  }
  for (int half = 0; half < 2; ++half) {
    const StereoView view = stereoView(document, half == 1 ? rightView : 1 - rightView);
    // Fitted to the full frame first and only then squeezed to half width, so a display that
    // stretches each half restores the proportions. A 100 x 100 view fits at x 910, becomes 50
    // wide at x 455, and in the second half lands at 1415.
    PixelRect place = fitRectInto(view.rect.width, view.rect.height, PixelRect{0, 0, w, h});
    place.x = place.x / 2 + half * (w / 2);
    place.width = std::max<std::int64_t>(1, place.width / 2);
    copyContextPart(view.context, view.rect, picture.get(), place);
  }
  finishStereoPicture(document, picture.get());
  return true;
}

bool convertStereoToInterleaved(ODBContextManager* context, ODDocumentData* document, bool to1080) {
  if (!document || !getCurrentImageContext(document)) return false;
  const T_BildRecS* r = document->bildPtr();
  const StereoSource source = stereoSourceOf(document);
  SInt64 w = to1080 ? 1920 : r->Breite, h = to1080 ? 1080 : r->Hoehe;
  if (!to1080 && source == StereoSource::SideBySide) w /= 2;
  if (w < 1 || h < 1) return false;
  ContextPtr picture(createBlackPicture(w, h));
  // Each buffer holds one view at half height, rounded down. A height of 1 gives no buffer rows,
  // so both loops are skipped and the picture stays black.
  const SInt64 bufferHeight = h / 2;
  ContextPtr buffers[2];
  if (!picture) return false;
  const bool swap = swapFramesDuringConversion(context);
  for (int k = 0; k < 2 && bufferHeight > 0; ++k) {
    buffers[k] = ContextPtr(createBlackPicture(w, bufferHeight));
    if (!buffers[k]) return false;
    int index = k;
    // Buffer 0 supplies the even rows. For a film with swap off it holds frame 1; other sources
    // keep view k in buffer k, whatever swap says.
    if (source == StereoSource::Film) index = swap ? k : 1 - k;
    const StereoView view = stereoView(document, index);
    PixelRect place = fitRectInto(view.rect.width, view.rect.height, PixelRect{0, 0, w, h});
    place.y /= 2;
    place.height = std::max<std::int64_t>(1, place.height / 2);
    copyContextPart(view.context, view.rect, buffers[k].get(), place);
  }
  auto* out = static_cast<std::uint8_t*>(CGBitmapContextGetData(picture.get()));
  const std::size_t outRow = CGBitmapContextGetBytesPerRow(picture.get()), rowBytes = std::size_t(w) * 4;
  for (SInt64 row = 0; row < h && bufferHeight > 0; ++row) {
    // Output rows 0 and 1 both come from row 0 of their buffers, rows 2 and 3 from row 1. With an
    // odd height of 5 the buffers have 2 rows, so row 4 ends the loop and stays black.
    const SInt64 bufferRow = row / 2;
    if (bufferRow >= bufferHeight) break;
    CGContextRef buffer = buffers[row % 2].get();
    const auto* in = static_cast<const std::uint8_t*>(CGBitmapContextGetData(buffer));
    std::memcpy(out + std::size_t(row) * outRow, in + std::size_t(bufferRow) * CGBitmapContextGetBytesPerRow(buffer),
                rowBytes);
  }
  finishStereoPicture(document, picture.get());
  return true;
}

// The component order depends on the depth: 16-bit pixels hold red first (positions 0, 1, 2),
// 8-bit pixels hold it second (1, 2, 3).
void anaglyphRow(const std::uint8_t* redHalf, const std::uint8_t* otherHalf, std::uint8_t* destination,
                 std::size_t width, int bitsPerComponent, bool redBlue) {
  if (bitsPerComponent == 16)
    anaglyphPixels(reinterpret_cast<const std::uint16_t*>(redHalf), reinterpret_cast<const std::uint16_t*>(otherHalf),
                   reinterpret_cast<std::uint16_t*>(destination), width, 0, 1, 2, redBlue);
  else
    anaglyphPixels(redHalf, otherHalf, destination, width, 1, 2, 3, redBlue);
}

bool convertStereoToAnaglyph(ODBContextManager* context, ODDocumentData* document, bool redBlue, bool noUndo) {
  if (!document) return false;
  T_BildRecS* r = document->bildPtr();
  if (stereoSourceOf(document) == StereoSource::Film) {
    if (!convertFilmToFilmstrip(context, document)) return false;
    // The strip has frame 0 on the left; swapping puts it on the right, and mode 1 takes red from
    // the right half, so a two-frame film gets its red from frame 0.
    swapStereoViews(context, document);
    r->_3DMode = 1;
  }
  if (!noUndo) registerUndoStep(context, document, kUndoActionAnaglyph, kUndoPixels | kUndoPixelsAndSlices, true);
  // The depth change comes before the context is fetched, so that bpp and the sizes below describe
  // the converted image; the row code handles only 32 and 64-bit pixels.
  if (r->BitsProPixel < 32) changeCurrentImageDepth(context, document, 32, false, true, false);
  CGContextRef image = getCurrentImageContext(document);
  const std::size_t bpp = image ? CGBitmapContextGetBitsPerPixel(image) : 0;
  const std::size_t w = image ? CGBitmapContextGetWidth(image) : 0, h = image ? CGBitmapContextGetHeight(image) : 0;
  ContextPtr picture;
  if ((bpp == 32 || bpp == 64) && w >= 2) picture = ContextPtr(ODQCreateBitmapContextLike(image, w / 2, h));
  if (!picture) {
    reportFileError(context, -1, documentName(document), 0);
    return false;
  }
  // anaglyphRow writes only three of the four components; the fourth keeps the value of this fill.
  fillContextWithColor(picture.get(), RGBColor{65535, 65535, 65535});
  const std::size_t half = w / 2, pixelBytes = bpp / 8;
  const bool redFromRight = r->_3DMode == 1;
  const int bpc = int(CGBitmapContextGetBitsPerComponent(image));
  auto* in = static_cast<const std::uint8_t*>(CGBitmapContextGetData(image));
  auto* out = static_cast<std::uint8_t*>(CGBitmapContextGetData(picture.get()));
  const std::size_t inRow = CGBitmapContextGetBytesPerRow(image), outRow = CGBitmapContextGetBytesPerRow(picture.get());
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* left = in + y * inRow;
    const std::uint8_t* right = left + half * pixelBytes;
    anaglyphRow(redFromRight ? right : left, redFromRight ? left : right, out + y * outRow, half, bpc, redBlue);
  }
  // The picture is set directly, since installConvertedPicture would discard the undo step
  // registered above. The alpha has to go here as well because the halved width no longer matches
  // it.
  removeDocAlphaMask(document);
  setCurrentImageContext(document, picture.get());
  setImageDimensions(document, SInt64(half), SInt64(h));
  r->_is3D = 0;
  markDocumentChanged(document);
  return true;
}

void swapStereoViews(ODBContextManager* context, ODDocumentData* document) {
  if (!document) return;
  T_BildRecS* r = document->bildPtr();
  // Whole frame records change places, so rectangles and delays go with the pixels. This branch
  // returns early and registers no undo step; it discards the history.
  if (r->FilmPtr && r->FilmBilderAnz == 2) {
    std::swap(r->FilmPtr->BildArr[0], r->FilmPtr->BildArr[1]);
    r->FrameGeaendert = 0;
    discardUndoHistory(document);
    showFilmFrame(document, 0);
    return;
  }
  registerUndoStep(context, document, kUndoActionSwapViews, kUndoPixels, true);
  CGContextRef image = getCurrentImageContext(document);
  if (!image) return;
  const std::size_t w = CGBitmapContextGetWidth(image), h = CGBitmapContextGetHeight(image);
  const std::size_t halfBytes = (w / 2) * (CGBitmapContextGetBitsPerPixel(image) / 8);
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(image);
  auto* base = static_cast<std::uint8_t*>(CGBitmapContextGetData(image));
  for (std::size_t y = 0; base && y < h; ++y)
    std::swap_ranges(base + y * rowBytes, base + y * rowBytes + halfBytes, base + y * rowBytes + halfBytes);
  markDocumentChanged(document);
}

bool convertFilmToFilmstrip(ODBContextManager*, ODDocumentData* document) {
  if (!document) return false;
  T_BildRecS* r = document->bildPtr();
  const int frames = filmFrameCount(document);
  // Dividing the limit instead of multiplying the width keeps the test free of overflow and
  // ensures that Breite * frames fits within kMaxCanvasSide.
  if (frames < 1 || r->Breite < 1 || r->Hoehe < 1 || r->Breite > kMaxCanvasSide / frames) return false;
  SInt64 depth = 32;
  for (int i = 0; i < frames; ++i)
    if (CGContextRef f = r->FilmPtr->BildArr[i].frameContext)
      depth = std::max<SInt64>(depth, SInt64(CGBitmapContextGetBitsPerPixel(f)));
  ContextPtr strip(createBitmapContextForDepth(std::size_t(r->Breite * frames), std::size_t(r->Hoehe),
                                               std::size_t(depth > 32 ? 64 : 32), 0));
  if (!strip) return false;
  for (int i = 0; i < frames; ++i) {
    const T_FrameRecS& f = r->FilmPtr->BildArr[i];
    if (!f.frameContext) continue;
    const PixelRect source = contextBounds(f.frameContext);
    // Each frame gets a cell as wide as the image and sits in it at its FrameRect offset: with
    // Breite 100, frame 2 with left 10 starts at 210.
    copyContextPart(f.frameContext, source, strip.get(),
                    PixelRect{r->Breite * i + f.FrameRect.left, f.FrameRect.top, source.width, source.height});
  }
  installConvertedPicture(document, strip.get());
  r->BitsProPixel = SInt64(CGBitmapContextGetBitsPerPixel(strip.get()));
  r->FilmBilderAnz = 0;
  markDocumentChanged(document);
  return true;
}

bool convertTwoImagesToSideBySide(ODBContextManager* context, ODDocumentData* document) {
  // The film is gone after this call, so swapStereoViews takes its pixel branch and exchanges the
  // halves of the strip.
  if (!convertFilmToFilmstrip(context, document)) return false;
  swapStereoViews(context, document);
  return true;
}

namespace {

/// A frame pixel's contribution to one colour channel, as a 16-bit value.
std::uint16_t frameChannelValue(const std::uint8_t* pixel, std::size_t bitsPerPixel, bool gray, int channel) {
  // The factor 257 spreads a byte over the 16-bit range: 255 becomes 65535, and 100 becomes 25700,
  // from which the later shift by 8 gives 100 again.
  if (gray) return bitsPerPixel == 16 ? *reinterpret_cast<const std::uint16_t*>(pixel) : std::uint16_t(pixel[0] * 257);
  if (bitsPerPixel == 64) return reinterpret_cast<const std::uint16_t*>(pixel)[channel];
  return std::uint16_t(pixel[1 + channel] * 257);
}

}  // namespace

bool convertFilmToRGBChannels(ODBContextManager* context, ODDocumentData* document) {
  if (!document) return false;
  T_BildRecS* r = document->bildPtr();
  if (filmFrameCount(document) < 3 || r->Breite < 1 || r->Hoehe < 1) return false;
  CGContextRef first = r->FilmPtr->BildArr[0].frameContext;
  const bool deep = first && CGBitmapContextGetBitsPerComponent(first) == 16;
  ContextPtr picture(createBitmapContextForDepth(std::size_t(r->Breite), std::size_t(r->Hoehe), deep ? 64 : 32, 0));
  if (!picture) {
    reportFileError(context, -1, documentName(document), 0);
    return false;
  }
  auto* out = static_cast<std::uint8_t*>(CGBitmapContextGetData(picture.get()));
  const std::size_t outRow = CGBitmapContextGetBytesPerRow(picture.get());
  const std::size_t W = std::size_t(r->Breite), H = std::size_t(r->Hoehe);
  for (std::size_t y = 0; y < H; ++y) std::memset(out + y * outRow, 0xFF, W * (deep ? 8 : 4));
  for (int k = 0; k < 3; ++k) {
    const T_FrameRecS& f = r->FilmPtr->BildArr[k];
    CGContextRef frame = f.frameContext;
    if (!frame) continue;
    const std::size_t fbpp = CGBitmapContextGetBitsPerPixel(frame);
    if (fbpp != 8 && fbpp != 16 && fbpp != 32 && fbpp != 64) continue;
    const bool gray = ODQIsBitmapContextGray(frame);
    const auto* in = static_cast<const std::uint8_t*>(CGBitmapContextGetData(frame));
    const std::size_t inRow = CGBitmapContextGetBytesPerRow(frame);
    // A frame covers only its FrameRect: it is read there, at its own size, and the
    // rest of the channel stays white rather than being read beyond the frame's rows.
    const SInt64 fw = SInt64(CGBitmapContextGetWidth(frame)), fh = SInt64(CGBitmapContextGetHeight(frame));
    const SInt64 left = std::max<SInt64>(0, f.FrameRect.left), top = std::max<SInt64>(0, f.FrameRect.top);
    // Three limits apply: the picture, the rectangle and the frame's own pixels. A 2-pixel frame
    // at left 2 in a 4-pixel picture covers x 2 and 3; a frame at left -3 starts at x 0 with its
    // column 3.
    const SInt64 right = std::min<SInt64>({SInt64(W), SInt64(f.FrameRect.right), f.FrameRect.left + fw});
    const SInt64 bottom = std::min<SInt64>({SInt64(H), SInt64(f.FrameRect.bottom), f.FrameRect.top + fh});
    for (SInt64 y = top; y < bottom; ++y) {
      const std::uint8_t* src = in + std::size_t(y - f.FrameRect.top) * inRow;
      std::uint8_t* dst = out + std::size_t(y) * outRow;
      for (SInt64 x = left; x < right; ++x) {
        const std::uint16_t v = frameChannelValue(src + std::size_t(x - f.FrameRect.left) * (fbpp / 8), fbpp, gray, k);
        if (deep)
          reinterpret_cast<std::uint16_t*>(dst)[std::size_t(x) * 4 + std::size_t(k)] = v;
        else
          dst[std::size_t(x) * 4 + 1 + std::size_t(k)] = std::uint8_t(v >> 8);
      }
    }
  }
  installConvertedPicture(document, picture.get());
  r->BitsProPixel = deep ? 64 : 32;
  r->FilmBilderAnz = 0;
  markDocumentChanged(document);
  return true;
}

void reverseFilmFrameOrder(ODBContextManager* context, ODDocumentData* document, bool) {
  if (!document) return;
  T_BildRecS* r = document->bildPtr();
  if (r->_is3D != 0 || !r->FilmPtr) return;
  const int frames = filmFrameCount(document);
  // Pending edits are stored before the order changes, while the current frame number still points
  // at the record they belong to.
  if (r->FrameGeaendert) {
    storeRectAsFilmFrame(context, document, LongRectangleS{0, 0, SInt32(r->Breite), SInt32(r->Hoehe)});
    r->FrameGeaendert = 0;
  }
  std::reverse(r->FilmPtr->BildArr, r->FilmPtr->BildArr + frames);
  discardUndoHistory(document);
  showFilmFrame(document, 0);
  markDocumentChanged(document);
}

}  // namespace od
