#include "Backend/Formats/Raster/APNGFrames.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "Backend/Formats/Raster/PNGRows.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/Drawing/Rectangles.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/SizedBlock.h"

namespace od {

bool apngFramesHaveAlpha(const APNGImageInfo& image) {
  return image.colourType == 4 || image.colourType == 6 || image.alphaTable || image.hasColourKey;
}

// ---- One frame ----------------------------------------------------------------------

namespace {

/// One unfiltered row of width pixels as straight R, G, B, A bytes.
void expandRowToRGBA(const APNGImageInfo& im, const UInt8* row, SInt64 width, UInt8* out) {
  const int d = im.bitDepth;
  const std::size_t w = std::size_t(width);
  switch (im.colourType) {
    case 0:
    case 3: {
      const unsigned maxValue = d >= 8 ? 255u : (1u << d) - 1;
      for (std::size_t x = 0; x < w; ++x, out += 4) {
        unsigned raw;
        if (d == 16)
          raw = unsigned(row[2 * x] << 8 | row[2 * x + 1]);
        else if (d == 8)
          raw = row[x];
        else
          raw = (row[x * d / 8] >> (8 - d - int(x * d % 8))) & maxValue;
        if (im.colourType == 3) {
          const RGBColor& c = im.palette[raw & 255];
          out[0] = UInt8(c.red >> 8);
          out[1] = UInt8(c.green >> 8);
          out[2] = UInt8(c.blue >> 8);
          out[3] = im.alphaTable ? im.alphaTable[raw & 255] : 255;
        } else {
          const UInt8 v = d == 16 ? UInt8(raw >> 8) : UInt8(raw * 255 / maxValue);
          out[0] = out[1] = out[2] = v;
          out[3] = im.hasColourKey && raw == im.colourKey[0] ? 0 : 255;
        }
      }
      break;
    }
    case 2:
      for (std::size_t x = 0; x < w; ++x, out += 4) {
        if (d == 16) {
          const UInt8* p = row + 6 * x;
          out[0] = p[0];
          out[1] = p[2];
          out[2] = p[4];
          const bool key = im.hasColourKey && unsigned(p[0] << 8 | p[1]) == im.colourKey[0] &&
                           unsigned(p[2] << 8 | p[3]) == im.colourKey[1] &&
                           unsigned(p[4] << 8 | p[5]) == im.colourKey[2];
          out[3] = key ? 0 : 255;
        } else {
          const UInt8* p = row + 3 * x;
          out[0] = p[0];
          out[1] = p[1];
          out[2] = p[2];
          const bool key = im.hasColourKey && p[0] == im.colourKey[0] && p[1] == im.colourKey[1] &&
                           p[2] == im.colourKey[2];
          out[3] = key ? 0 : 255;
        }
      }
      break;
    case 4: {
      const std::size_t step = d == 16 ? 4 : 2;
      for (std::size_t x = 0; x < w; ++x, out += 4) {
        const UInt8* p = row + step * x;
        out[0] = out[1] = out[2] = p[0];
        out[3] = p[step / 2];
      }
      break;
    }
    case 6: {
      const std::size_t step = d == 16 ? 8 : 4, s = step / 4;
      for (std::size_t x = 0; x < w; ++x, out += 4) {
        const UInt8* p = row + step * x;
        out[0] = p[0];
        out[1] = p[s];
        out[2] = p[2 * s];
        out[3] = p[3 * s];
      }
      break;
    }
  }
}

struct InflateEnd {
  void operator()(z_stream* s) const {
    inflateEnd(s);
    delete s;
  }
};

}  // namespace

bool decodeAPNGFrame(const APNGImageInfo& im, const APNGFrameEntry& frame, std::vector<UInt8>* rgba) {
  // A frame may not be larger than the canvas; this also bounds what it allocates.
  if (frame.width <= 0 || frame.height <= 0 || frame.width > im.width || frame.height > im.height) return false;
  const std::size_t w = std::size_t(frame.width), h = std::size_t(frame.height);
  rgba->assign(w * h * 4, 0);

  const SInt64 fullRow = pngPackedRowBytes(frame.width, im.bitDepth, im.colourType);
  const int bpp = pngFilterBytesPerPixel(im.bitDepth, im.colourType);
  std::vector<UInt8> current(std::size_t(fullRow) + 1), previous(std::size_t(fullRow) + 1), pixels(w * 4);

  std::unique_ptr<z_stream, InflateEnd> stream(new z_stream{});
  if (inflateInit(stream.get()) != Z_OK) {
    delete stream.release();
    return false;
  }
  PNGDataPieces pieces{im.file, frame.offsets.data(), frame.lengths.data(), frame.offsets.size(), 0};

  const bool interlaced = im.interlace == 1;
  for (int pass = interlaced ? 0 : 6; pass < 7; ++pass) {
    const SInt64 passWidth = interlaced ? getAdam7PassWidth(frame.width, pass) : frame.width;
    const SInt64 passRows = interlaced ? getAdam7PassHeight(frame.height, pass) : frame.height;
    if (passWidth == 0 || passRows == 0) continue;
    const std::size_t rowLength = std::size_t(pngPackedRowBytes(passWidth, im.bitDepth, im.colourType));
    std::fill(previous.begin(), previous.end(), 0);
    for (SInt64 r = 0; r < passRows; ++r) {
      const PNGRowStatus status = inflatePNGRow(stream.get(), &pieces, current.data(), rowLength + 1);
      if (status == PNGRowStatus::damaged || status == PNGRowStatus::exhausted) return true;
      unfilterPNGRow(current[0], current.data() + 1, previous.data() + 1, rowLength, bpp);
      expandRowToRGBA(im, current.data() + 1, passWidth, pixels.data());
      const std::size_t y = interlaced ? std::size_t(kAdam7StartY[pass] + r * kAdam7StepY[pass]) : std::size_t(r);
      UInt8* target = rgba->data() + y * w * 4;
      if (interlaced) {
        for (SInt64 i = 0; i < passWidth; ++i)
          std::memcpy(target + std::size_t(kAdam7StartX[pass] + i * kAdam7StepX[pass]) * 4, pixels.data() + i * 4, 4);
      } else {
        std::memcpy(target, pixels.data(), w * 4);
      }
      std::swap(current, previous);
      if (status == PNGRowStatus::streamEnd) return true;
    }
  }
  return true;
}

// ---- The film ------------------------------------------------------------------------

namespace {

/// Frame pixels onto the canvas at (fx, fy), clipped to the canvas. Over blends by the
/// straight-alpha "over" operator; source replaces.
void composeFrame(UInt8* canvas, SInt64 cw, SInt64 ch, const UInt8* frame, SInt64 fw, SInt64 fh, SInt64 fx,
                  SInt64 fy, bool over) {
  const SInt64 x0 = std::max<SInt64>(fx, 0), y0 = std::max<SInt64>(fy, 0);
  const SInt64 x1 = std::min(fx + fw, cw), y1 = std::min(fy + fh, ch);
  if (x0 >= x1 || y0 >= y1) return;
  for (SInt64 y = y0; y < y1; ++y) {
    const UInt8* s = frame + ((y - fy) * fw + (x0 - fx)) * 4;
    UInt8* d = canvas + (y * cw + x0) * 4;
    if (!over) {
      std::memcpy(d, s, std::size_t(x1 - x0) * 4);
      continue;
    }
    for (SInt64 x = x0; x < x1; ++x, s += 4, d += 4) {
      const unsigned sa = s[3];
      if (sa == 0) continue;
      if (sa == 255 || d[3] == 0) {
        std::memcpy(d, s, 4);
        continue;
      }
      const unsigned da = d[3];
      const unsigned keep = da * (255 - sa);           // destination weight × 255
      const unsigned outA255 = sa * 255 + keep;        // output alpha × 255
      for (int c = 0; c < 3; ++c) d[c] = UInt8((s[c] * sa * 255 + d[c] * keep + outA255 / 2) / outA255);
      d[3] = UInt8((outA255 + 127) / 255);
    }
  }
}

void clearRegion(UInt8* canvas, SInt64 cw, SInt64 ch, SInt64 fx, SInt64 fy, SInt64 fw, SInt64 fh) {
  const SInt64 x0 = std::max<SInt64>(fx, 0), y0 = std::max<SInt64>(fy, 0);
  const SInt64 x1 = std::min(fx + fw, cw), y1 = std::min(fy + fh, ch);
  for (SInt64 y = y0; y < y1; ++y)
    if (x0 < x1) std::memset(canvas + (y * cw + x0) * 4, 0, std::size_t(x1 - x0) * 4);
}

/// A context of the canvas: straight alpha first (A, R, G, B) when the frames carry
/// alpha, else grey 8 for grey images and xRGB for the others.
CGContextRef makeFrameContext(const UInt8* canvas, SInt64 width, SInt64 height, bool alpha, bool grey) {
  const bool asGrey = grey && !alpha;
  CGContextRef ctx = ODQCreateBitmapContextForColorModel(std::size_t(width), std::size_t(height), asGrey ? 8 : 32,
                                                         asGrey ? kODQModelGray : kODQModelRGB, alpha);
  if (!ctx) return nullptr;
  auto* base = static_cast<UInt8*>(CGBitmapContextGetData(ctx));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(ctx);
  for (SInt64 y = 0; y < height; ++y) {
    const UInt8* s = canvas + std::size_t(y * width) * 4;
    UInt8* d = base + std::size_t(y) * rowBytes;
    if (asGrey) {
      for (SInt64 x = 0; x < width; ++x) d[x] = s[x * 4];
    } else {
      for (SInt64 x = 0; x < width; ++x, s += 4, d += 4) {
        d[0] = alpha ? s[3] : 0;
        d[1] = s[0];
        d[2] = s[1];
        d[3] = s[2];
      }
    }
  }
  return ctx;
}

}  // namespace

void buildAPNGFilm(ODDocumentData* document, const APNGImageInfo& image, const std::vector<APNGFrameEntry>& frames) {
  T_BildRecS* rec = document->bildPtr();
  if (!rec->FilmPtr) {
    rec->FilmPtr = static_cast<T_FilmRecS*>(allocateSizedBlock(sizeof(T_FilmRecS)));
    if (!rec->FilmPtr) return;
  }
  rec->FilmTyp = FOUR_CHAR_CODE("GIFf");
  rec->FilmLoop = image.plays != 1;
  rec->FilmLoopAnz = image.plays == 0 ? 32000 : image.plays;

  const bool alpha = apngFramesHaveAlpha(image);
  const bool grey = image.colourType == 0 || image.colourType == 4;
  const std::size_t canvasBytes = std::size_t(image.width * image.height) * 4;
  std::vector<UInt8> canvas(canvasBytes, 0), saved, pixels;

  // The film is held to the readers' memory ceiling and to what the file's length can
  // buy, as well as to its own cap.
  const std::uint64_t filmBudget =
      std::min({kAPNGMaxFilmBytes, std::uint64_t(readerMemoryCeiling()),
                std::uint64_t(decodeBudgetForData(SInt64(std::min<std::uint64_t>(image.fileLength, INT64_MAX))))});
  std::uint64_t filmBytes = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const SInt32 n = rec->FilmBilderAnz;
    if (n < 0 || n >= kFilmFrameCapacity) break;
    filmBytes += canvasBytes;
    if (filmBytes > filmBudget) break;
    const APNGFrameEntry& f = frames[i];
    // A few bytes of frame data cannot fill a large region: such a frame, and the frames
    // after it, would each cost a whole canvas for nothing.
    std::uint64_t dataBytes = 0;
    for (std::uint32_t l : f.lengths) dataBytes += l;
    if (pngInflatedImageBytes(f.width, f.height, image.bitDepth, image.colourType, image.interlace == 1) >
        (dataBytes + 1) * kDeflateMaxExpansion)
      break;
    T_FrameRecS& record = rec->FilmPtr->BildArr[n];
    setLongRectangle(&record.FrameRect, 0, 0, SInt32(rec->Breite), SInt32(rec->Hoehe));
    record.FrameBitsProPixel = SInt32(rec->BitsProPixel);
    record.Gueltig = 1;
    const SInt64 denominator = f.delayDenominator <= 0 ? 100 : f.delayDenominator;
    record.DelayZeit = SInt32(SInt64(f.delayNumerator) * 1000 / denominator);
    record.UserInput = 0;
    record.FrameTransparentAktiv = 0;
    record.FrameTransparentIndex = 0;

    // The first frame cannot restore a previous canvas: it clears its region instead.
    UInt8 dispose = f.dispose;
    if (i == 0 && dispose == kAPNGDisposePrevious) dispose = kAPNGDisposeBackground;
    if (dispose == kAPNGDisposePrevious) saved = canvas;

    if (decodeAPNGFrame(image, f, &pixels))
      composeFrame(canvas.data(), image.width, image.height, pixels.data(), f.width, f.height, f.x, f.y,
                   f.blend == kAPNGBlendOver);

    CGContextRef ctx = makeFrameContext(canvas.data(), image.width, image.height, alpha, grey);
    if (ctx) {
      setFilmFrameContext(document, n, ctx);
      CGContextRelease(ctx);
    }
    rec->FilmBilderAnz = n + 1;

    if (dispose == kAPNGDisposeBackground)
      clearRegion(canvas.data(), image.width, image.height, f.x, f.y, f.width, f.height);
    else if (dispose == kAPNGDisposePrevious)
      canvas.swap(saved);
  }
}

}  // namespace od
