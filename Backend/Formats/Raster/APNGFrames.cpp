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
#include "Platform/ImageIO/FilmCanvas.h"

namespace od {

bool apngFramesHaveAlpha(const APNGImageInfo& image) {
  return image.colourType == 4 || image.colourType == 6 || image.alphaTable || image.hasColourKey;
}

// ---- One frame ----------------------------------------------------------------------

namespace {

/// R, G, B, A of every sample value of an indexed or grey image of up to 8 bits, so
/// that a row is expanded by looking its samples up.
void buildAPNGSampleTable(const APNGImageInfo& im, UInt8 (*table)[4]) {
  const int d = im.bitDepth;
  const unsigned values = 1u << d, maxValue = values - 1;
  for (unsigned raw = 0; raw < values; ++raw) {
    UInt8* out = table[raw];
    if (im.colourType == 3) {
      const RGBColor& c = im.palette[raw];
      out[0] = UInt8(c.red >> 8);
      out[1] = UInt8(c.green >> 8);
      out[2] = UInt8(c.blue >> 8);
      out[3] = im.alphaTable ? im.alphaTable[raw] : 255;
    } else {
      out[0] = out[1] = out[2] = UInt8(raw * 255 / maxValue);
      out[3] = im.hasColourKey && raw == im.colourKey[0] ? 0 : 255;
    }
  }
}

/// One unfiltered row of samples of up to 8 bits (most significant first) through the
/// table of buildAPNGSampleTable.
void expandSmallSamplesToRGBA(const UInt8 (*table)[4], int d, const UInt8* row, SInt64 width, UInt8* out) {
  if (d == 8) {
    for (SInt64 x = 0; x < width; ++x, out += 4) std::memcpy(out, table[row[x]], 4);
    return;
  }
  const unsigned mask = (1u << d) - 1;
  const int perByte = 8 / d;
  for (SInt64 x = 0; x < width; ++row) {
    const unsigned b = *row;
    for (int k = 0; k < perByte && x < width; ++k, ++x, out += 4) std::memcpy(out, table[(b >> (8 - d - k * d)) & mask], 4);
  }
}

/// One unfiltered row of width pixels as straight R, G, B, A bytes; samples of up to 8
/// bits (grey and indexed) through the table of buildAPNGSampleTable.
void expandRowToRGBA(const APNGImageInfo& im, const UInt8 (*table)[4], const UInt8* row, SInt64 width, UInt8* out) {
  const int d = im.bitDepth;
  const std::size_t w = std::size_t(width);
  switch (im.colourType) {
    case 0:
    case 3:
      if (d <= 8) {
        expandSmallSamplesToRGBA(table, d, row, width, out);
        break;
      }
      for (std::size_t x = 0; x < w; ++x, out += 4) {
        const unsigned raw = unsigned(row[2 * x] << 8 | row[2 * x + 1]);
        out[0] = out[1] = out[2] = UInt8(raw >> 8);
        out[3] = im.hasColourKey && raw == im.colourKey[0] ? 0 : 255;
      }
      break;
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

namespace {

/// The rows of one frame as straight R, G, B, A pixels, in the order the data brings
/// them: visit(frame row, pixels, pixel count, first column, column step); Adam7 passes
/// place their pixels apart. Rows the data does not reach (it ends or is damaged) are
/// visited too, with no pixels, so that a caller can tell what stays empty; *whole then
/// becomes false. After the last row the stream must end, its checksum right (data
/// beyond the rows is no damage); codes or a checksum that are wrong, before or after the
/// rows, or a stream that stops before its end, also set *damaged. False when the frame
/// is empty, larger than the canvas, or zlib cannot start.
template <class Visit>
bool visitAPNGFrameRows(const APNGImageInfo& im, const APNGFrameEntry& frame, Visit&& visit, bool* whole = nullptr,
                        bool* damaged = nullptr) {
  if (whole) *whole = false;
  if (damaged) *damaged = false;
  // A frame may not be larger than the canvas; this also bounds what it allocates.
  if (frame.width <= 0 || frame.height <= 0 || frame.width > im.width || frame.height > im.height) return false;
  const SInt64 fullRow = pngPackedRowBytes(frame.width, im.bitDepth, im.colourType);
  const int bpp = pngFilterBytesPerPixel(im.bitDepth, im.colourType);
  std::vector<UInt8> current(std::size_t(fullRow) + 1), previous(std::size_t(fullRow) + 1),
      pixels(std::size_t(frame.width) * 4);

  std::unique_ptr<z_stream, InflateEnd> stream(new z_stream{});
  if (inflateInit(stream.get()) != Z_OK) {
    delete stream.release();
    return false;
  }
  PNGDataPieces pieces{im.file, frame.offsets.data(), frame.lengths.data(), frame.offsets.size(), 0};

  UInt8 table[256][4] = {};
  if ((im.colourType == 0 || im.colourType == 3) && im.bitDepth <= 8) buildAPNGSampleTable(im, table);

  const bool interlaced = im.interlace == 1;
  bool arriving = true, missed = false, broken = false;
  for (int pass = interlaced ? 0 : 6; pass < 7; ++pass) {
    const SInt64 passWidth = interlaced ? getAdam7PassWidth(frame.width, pass) : frame.width;
    const SInt64 passRows = interlaced ? getAdam7PassHeight(frame.height, pass) : frame.height;
    if (passWidth == 0 || passRows == 0) continue;
    const SInt64 firstColumn = interlaced ? kAdam7StartX[pass] : 0, step = interlaced ? kAdam7StepX[pass] : 1;
    const std::size_t rowLength = std::size_t(pngPackedRowBytes(passWidth, im.bitDepth, im.colourType));
    std::fill(previous.begin(), previous.end(), 0);
    for (SInt64 r = 0; r < passRows; ++r) {
      const SInt64 y = interlaced ? kAdam7StartY[pass] + r * kAdam7StepY[pass] : r;
      const PNGRowStatus status =
          arriving ? inflatePNGRow(stream.get(), &pieces, current.data(), rowLength + 1) : PNGRowStatus::exhausted;
      if (status == PNGRowStatus::damaged) broken = true;
      if (status == PNGRowStatus::damaged || status == PNGRowStatus::exhausted) arriving = false;
      if (!arriving) {
        missed = true;
        visit(y, static_cast<const UInt8*>(nullptr), passWidth, firstColumn, step);
        continue;
      }
      unfilterPNGRow(current[0], current.data() + 1, previous.data() + 1, rowLength, bpp);
      expandRowToRGBA(im, table, current.data() + 1, passWidth, pixels.data());
      visit(y, static_cast<const UInt8*>(pixels.data()), passWidth, firstColumn, step);
      std::swap(current, previous);
      if (status == PNGRowStatus::streamEnd) arriving = false;
    }
  }
  // Every row arrived before the stream ended: the rest of it is inflated to its end,
  // where zlib checks the checksum. Some data beyond the rows is no damage.
  if (arriving && !missed) {
    std::vector<UInt8> tail(std::size_t(16) << 10);
    PNGRowStatus status = PNGRowStatus::filled;
    for (int round = 0; round < 64 && status == PNGRowStatus::filled; ++round) {
      std::size_t produced = 0;
      status = inflatePNGData(stream.get(), &pieces, tail.data(), tail.size(), false, &produced);
    }
    if (status == PNGRowStatus::damaged || status == PNGRowStatus::exhausted) missed = broken = true;
  }
  if (whole) *whole = !missed;
  if (damaged) *damaged = broken;
  return true;
}

/// Whether two frames' data (their pieces of the file) hold the same bytes.
bool sameAPNGFrameData(const UInt8* file, const APNGFrameEntry& a, const APNGFrameEntry& b) {
  std::size_t ia = 0, ib = 0;
  std::uint64_t oa = 0, ob = 0;  // bytes used of the current pieces
  while (true) {
    while (ia < a.lengths.size() && oa == a.lengths[ia]) ++ia, oa = 0;
    while (ib < b.lengths.size() && ob == b.lengths[ib]) ++ib, ob = 0;
    if (ia == a.lengths.size() || ib == b.lengths.size()) return ia == a.lengths.size() && ib == b.lengths.size();
    const std::uint64_t n = std::min(a.lengths[ia] - oa, b.lengths[ib] - ob);
    if (std::memcmp(file + a.offsets[ia] + oa, file + b.offsets[ib] + ob, std::size_t(n)) != 0) return false;
    oa += n, ob += n;
  }
}

std::uint64_t apngFrameDataBytes(const APNGFrameEntry& f) {
  std::uint64_t n = 0;
  for (std::uint32_t l : f.lengths) n += l;
  return n;
}

}  // namespace

bool decodeAPNGFrame(const APNGImageInfo& im, const APNGFrameEntry& frame, std::vector<UInt8>* rgba, bool* whole,
                     bool* damaged) {
  if (frame.width <= 0 || frame.height <= 0 || frame.width > im.width || frame.height > im.height) return false;
  const std::size_t w = std::size_t(frame.width);
  rgba->assign(w * std::size_t(frame.height) * 4, 0);
  return visitAPNGFrameRows(im, frame, [&](SInt64 y, const UInt8* pixels, SInt64 count, SInt64 x0, SInt64 step) {
    if (!pixels) return;
    UInt8* target = rgba->data() + std::size_t(y) * w * 4;
    for (SInt64 i = 0; i < count; ++i) std::memcpy(target + std::size_t(x0 + i * step) * 4, pixels + i * 4, 4);
  }, whole, damaged);
}

// ---- The film ------------------------------------------------------------------------

namespace {

/// The frame contexts: A, R, G, B with straight alpha when the frames carry alpha, else
/// grey 8 for grey images and xRGB for the others.
CGContextRef makeAPNGFrameContext(std::size_t width, std::size_t height, bool alpha, bool grey) {
  return ODQCreateBitmapContextForColorModel(width, height, grey ? 8 : 32, grey ? kODQModelGray : kODQModelRGB, alpha);
}

}  // namespace

APNGFilmData buildAPNGFilm(ODDocumentData* document, const APNGImageInfo& image,
                           const std::vector<APNGFrameEntry>& frames) {
  T_BildRecS* rec = document->bildPtr();
  if (!rec->FilmPtr) {
    rec->FilmPtr = static_cast<T_FilmRecS*>(allocateSizedBlock(sizeof(T_FilmRecS)));
    if (!rec->FilmPtr) return APNGFilmData::whole;
  }
  rec->FilmTyp = FOUR_CHAR_CODE("GIFf");
  rec->FilmLoop = image.plays != 1;
  rec->FilmLoopAnz = image.plays == 0 ? 32000 : image.plays;

  // The film is held to the readers' memory ceiling and to what the file's length can
  // buy, as well as to its own cap. It pays for each canvas a frame changes and for the
  // clearing its data does not pay for; a frame that changes nothing shares the canvas.
  const std::uint64_t filmBudget =
      std::min({kAPNGMaxFilmBytes, std::uint64_t(readerMemoryCeiling()),
                std::uint64_t(decodeBudgetForData(SInt64(std::min<std::uint64_t>(image.fileLength, INT64_MAX))))});
  FilmCanvas canvas(image.width, image.height, apngFramesHaveAlpha(image),
                    image.colourType == 0 || image.colourType == 4, filmBudget, makeAPNGFrameContext);
  FilmCanvasRegion pendingClear;  // the region the frame before disposed of
  bool pendingClearCharged = false;
  CGPtr<CGContext> saved;
  bool allWhole = true, anyDamaged = false;
  // Frames drawn over the canvas whose every pixel is transparent: a later frame of the
  // same size and the same data changes nothing either, and is not decoded again (a
  // film of 39 blank frames of 4096 x 4096 spent seconds inflating the same zeros).
  std::vector<const APNGFrameEntry*> invisible;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const SInt32 n = rec->FilmBilderAnz;
    if (n < 0 || n >= kFilmFrameCapacity) break;
    const APNGFrameEntry& f = frames[i];
    const FilmCanvasRegion region = clipToFilmCanvas(f.x, f.y, f.width, f.height, image.width, image.height);
    // A frame whose data cannot fill its region (it ends early) pays for the clearing of
    // the part its data does not reach.
    const std::uint64_t dataBytes = apngFrameDataBytes(f);
    const bool unpaid = pngInflatedImageBytes(f.width, f.height, image.bitDepth, image.colourType,
                                              image.interlace == 1) > (dataBytes + 1) * kDeflateMaxExpansion;
    const std::uint64_t regionBytes =
        region.pixels() * canvas.pixelBytes();

    if (!pendingClear.empty()) {
      if (pendingClearCharged && !canvas.charge(pendingClear.pixels() * canvas.pixelBytes())) break;
      for (SInt64 y = pendingClear.y0; y < pendingClear.y1 && !canvas.exhausted(); ++y)
        canvas.clearSpan(y, pendingClear.x0, pendingClear.x1);
      if (canvas.exhausted()) break;
      pendingClear = FilmCanvasRegion{};
    }

    // The first frame cannot restore a previous canvas: it clears its region instead.
    UInt8 dispose = f.dispose;
    if (i == 0 && dispose == kAPNGDisposePrevious) dispose = kAPNGDisposeBackground;
    if (dispose == kAPNGDisposePrevious) saved = canvas.share();

    const bool over = f.blend == kAPNGBlendOver;
    if (unpaid && !over && !canvas.charge(regionBytes)) break;
    const bool knownInvisible =
        over && std::any_of(invisible.begin(), invisible.end(), [&](const APNGFrameEntry* e) {
          return e->width == f.width && e->height == f.height && apngFrameDataBytes(*e) == dataBytes &&
                 sameAPNGFrameData(image.file, *e, f);
        });
    if (!knownInvisible) {
      bool whole = false, drew = false, damaged = false;
      visitAPNGFrameRows(
          image, f,
          [&](SInt64 y, const UInt8* pixels, SInt64 count, SInt64 x0, SInt64 step) {
            if (over && pixels) {
              bool visible = false;
              for (SInt64 k = 0; k < count && !visible; ++k) visible = pixels[4 * k + 3] != 0;
              if (!visible) return;
            }
            drew = true;
            if (!canvas.exhausted()) canvas.drawSpan(f.y + y, pixels, count, f.x + x0, step, over);
          },
          &whole, &damaged);
      // A frame whose data does not arrive whole is a damaged film.
      if (!whole) allWhole = false;
      if (damaged) anyDamaged = true;
      if (over && whole && !drew && invisible.size() < 8) invisible.push_back(&f);
    }
    if (canvas.exhausted()) break;

    // The frame's context: the canvas as it now is, shared with the frame before when
    // this frame changed nothing.
    CGPtr<CGContext> ctx = canvas.share();
    if (canvas.exhausted()) break;
    T_FrameRecS& record = rec->FilmPtr->BildArr[n];
    setLongRectangle(&record.FrameRect, 0, 0, SInt32(rec->Breite), SInt32(rec->Hoehe));
    record.FrameBitsProPixel = SInt32(rec->BitsProPixel);
    record.Gueltig = 1;
    const SInt64 denominator = f.delayDenominator <= 0 ? 100 : f.delayDenominator;
    record.DelayZeit = SInt32(SInt64(f.delayNumerator) * 1000 / denominator);
    record.UserInput = 0;
    record.FrameTransparentAktiv = 0;
    record.FrameTransparentIndex = 0;
    if (ctx) setFilmFrameContext(document, n, ctx.get());
    rec->FilmBilderAnz = n + 1;

    if (dispose == kAPNGDisposeBackground) {
      pendingClear = region;
      pendingClearCharged = unpaid;
    } else if (dispose == kAPNGDisposePrevious) {
      canvas.restore(std::move(saved));
    }
  }
  return anyDamaged ? APNGFilmData::damaged : allWhole ? APNGFilmData::whole : APNGFilmData::cut;
}

APNGFilmData apngFramesCouldBeWhole(const APNGImageInfo& image, const std::vector<APNGFrameEntry>& frames) {
  for (const APNGFrameEntry& f : frames) {
    if (f.width <= 0 || f.height <= 0 || f.width > image.width || f.height > image.height) return APNGFilmData::cut;
    const std::uint64_t needed =
        pngInflatedImageBytes(f.width, f.height, image.bitDepth, image.colourType, image.interlace == 1);
    if (apngFrameDataBytes(f) == 0 || needed > (apngFrameDataBytes(f) + 1) * kDeflateMaxExpansion)
      return APNGFilmData::cut;
  }
  // Each later frame's data inflated (and its rows unfiltered, then dropped): a stream
  // whose codes or checksum are wrong damages the film as much as one that is missing.
  // A frame of the size and data of the one checked before it is not inflated again.
  const APNGFrameEntry* checked = nullptr;
  for (const APNGFrameEntry& f : frames) {
    if (f.isDefaultImage) continue;
    if (checked && checked->width == f.width && checked->height == f.height && sameAPNGFrameData(image.file, *checked, f))
      continue;
    bool whole = false, damaged = false;
    if (!visitAPNGFrameRows(image, f, [](SInt64, const UInt8*, SInt64, SInt64, SInt64) {}, &whole, &damaged))
      return APNGFilmData::cut;
    if (damaged) return APNGFilmData::damaged;
    if (!whole) return APNGFilmData::cut;
    checked = &f;
  }
  return APNGFilmData::whole;
}

}  // namespace od
