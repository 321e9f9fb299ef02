/*
 * Turns samples without a header into a document's picture, and further images behind it into film
 * frames. importRawPixelData normalises a copy of the parameters, cuts the height to the rows
 * present where the layout allows it, creates the world, measures the range of deep grey samples
 * with deepRange and lets decodeImage fill the pixels before they are committed to the current
 * layer. Each further frame runs through the same range and decode steps from its own start.
 * readRawImage and renderRawImportPreview lead into that path, one with the stored settings, the
 * other with a temporary document. Row counts, deep sample positions and frame distances rest on
 * sourceBits, so a new layout has to be entered there too.
 */
#include "Backend/Formats/Codec/RawPixelImport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Shared/Film/FilmFrames.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/ImportQuestions.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/ProgressReporter.h"

namespace od {

namespace {

// The film table holds this many frames.
constexpr SInt64 kMaxRawFrames = 4097;

// The key is looked up as an object first, because boolForKey alone could not tell a stored false
// from a key that was never set. A null context also gives the fallback.
bool rawFlag(ODBContextManager* context, const char* key, bool fallback) {
  ODUserDefaultsStore* d = context ? context->stdUserDefaults() : nullptr;
  if (!d || d->objectForKey(key).isNull()) return fallback;
  return d->boolForKey(key);
}

SInt64 rawInteger(ODBContextManager* context, const char* key, SInt64 fallback) {
  ODUserDefaultsStore* d = context ? context->stdUserDefaults() : nullptr;
  if (!d || d->objectForKey(key).isNull()) return fallback;
  return d->integerForKey(key);
}

bool isGrayDeep(const RawImportParameters& p) { return p.colorMode == kRawColorGray && p.mode >= kRawGrayUnsigned16; }
// The mode is not looked at: a mosaic sub mode overrides both direct modes, so code that branches
// on p.mode has to test for mosaics first.
bool isMosaic(const RawImportParameters& p) {
  return p.colorMode == kRawColorDirect && (p.subMode == kRawMosaicRedFirst || p.subMode == kRawMosaicGreenFirst);
}

// Bits of one source sample (grey) or pixel (direct) as a frame's size counts them.
SInt64 sourceBits(const RawImportParameters& p) {
  // A result of 0 marks a mode or sub mode outside the tables. Callers that divide by the size or
  // step by it test for that or have refused such layouts before.
  if (p.colorMode == kRawColorGray) {
    static constexpr SInt64 kBits[] = {1, 2, 4, 8, 16, 16, 32, 32, 32, 64};
    return p.mode >= 0 && p.mode <= 9 ? kBits[p.mode] : 0;
  }
  if (p.mode == kRawDirect16Bit && !isMosaic(p)) return 16;
  static constexpr SInt64 kBits[] = {24, 24, 32, 32, 16, 16};
  return p.subMode >= 0 && p.subMode <= 5 ? kBits[p.subMode] : 0;
}

// A view of the caller's bytes that does not own them. Positions are absolute within the data, so
// the import offset must already be part of at.
struct Source {
  const UInt8* bytes;
  SInt64 length;
  bool little;
  UInt8 byte(SInt64 at) const { return at >= 0 && at < length ? bytes[at] : 0; }
  // A sample at or past the end reads as 0.
  bool has(SInt64 at, SInt64 count) const { return at >= 0 && at <= length - count; }
  // Builds the value from its least significant byte up. The bytes 01 2C read big-endian take 2C
  // first and then 01 << 8, which is 300; little-endian they give 2C01, which is 11,265.
  UInt64 word(SInt64 at, int count) const {
    if (!has(at, count)) return 0;
    UInt64 v = 0;
    for (int i = 0; i < count; ++i) v |= UInt64(bytes[at + (little ? i : count - 1 - i)]) << (8 * i);
    return v;
  }
};

// A deep grey sample as a double, and whether it counts for the range.
double deepSample(const Source& s, SInt32 mode, SInt64 at, bool* counts) {
  *counts = true;
  // Samples that do not count are still returned and drawn, but must not widen the range. isnormal
  // rejects NaN, infinities and denormals, and also plain 0.0, so a zero background does not set
  // the minimum of a float image.
  switch (mode) {
    case kRawGrayUnsigned16: return double(s.word(at, 2));
    case kRawGraySigned16: {
      // The step through UInt16 and SInt16 brings the sign back: FFFF becomes -1, not 65,535.
      const double v = double(SInt16(UInt16(s.word(at, 2))));
      *counts = v != -32768;
      return v;
    }
    case kRawGrayFloat: {
      const UInt32 w = UInt32(s.word(at, 4));
      float f;
      std::memcpy(&f, &w, 4);
      *counts = std::isnormal(f);
      return double(f);
    }
    case kRawGrayDouble: {
      const UInt64 w = s.word(at, 8);
      double d;
      std::memcpy(&d, &w, 8);
      *counts = std::isnormal(d);
      return d;
    }
    // Both signed 32-bit modes end here, and each of their samples counts. Converting to double
    // loses nothing at this width.
    default: return double(SInt32(UInt32(s.word(at, 4))));
  }
}

// The seeds are crossed on purpose: if no sample counts, minimum stays above maximum and the scale
// becomes 0. The maximum never ends below 1e-10 in the plain range, so samples from -100 to -50
// span -100 to about 0.
struct DeepRange {
  double minimum = 1e10;
  double maximum = 1e-10;
  double scale = 0;
};

// Scaling by statistics (signed 16-bit, float and double samples, when the parameter
// record asks for it): the range becomes mean - belowDeviations .. mean +
// aboveDeviations, which keeps a few extreme samples from flattening the picture.
// Calls visit(sample, counts) for every deep grey sample of the image from start that
// lies inside the data, in order.
template <class Visit>
void forEachDeepSample(const Source& s, const RawImportParameters& p, SInt64 start, Visit visit) {
  const SInt64 bytes = sourceBits(p) / 8;
  const SInt64 total = p.width * p.height;
  for (SInt64 i = 0; i < total; ++i) {
    const SInt64 at = start + i * bytes;
    // Stops at the first sample that starts past the end. One that starts inside but is cut off is
    // still visited, with the value 0 that Source::word returns for it.
    if (at >= s.length) break;
    bool counts = false;
    const double v = deepSample(s, p.mode, at, &counts);
    visit(v, counts);
  }
}

// Works in one or two passes over the same samples: the first finds the extremes, the sum and the
// count, the second needs the finished mean to add up the squared distances. Unsigned 16-bit and
// signed 32-bit data keep the extremes whatever the statistics setting says.
DeepRange deepRange(const Source& s, const RawImportParameters& p, SInt64 start, const DeepSampleStretch& statistics) {
  DeepRange r;
  const bool summed = p.mode == kRawGraySigned16 || p.mode == kRawGrayFloat || p.mode == kRawGrayDouble;
  double sum = 0;
  SInt64 count = 0;
  forEachDeepSample(s, p, start, [&](double v, bool counts) {
    // Every signed 16-bit sample is summed, -32768 too; floats only when they count.
    if (summed && (counts || p.mode == kRawGraySigned16)) {
      sum += v;
      ++count;
    }
    if (!counts) return;
    r.minimum = std::min(r.minimum, v);
    r.maximum = std::max(r.maximum, v);
  });
  // Example: the samples 100 and 300 have the mean 200 and the deviation 100. With 1 deviation
  // below and 3 above, the range becomes 100 to 500 and the scale 255 / 400 = 0.6375, so 300 is
  // drawn as 127.5 before rounding.
  if (summed && statistics.statistic && count > 0) {
    const double mean = sum / double(count);
    double squares = 0;
    forEachDeepSample(s, p, start, [&](double v, bool counts) {
      // Signed 16-bit zeros add nothing to the squares yet stay in count, so a picture with many
      // zeros gets a smaller deviation and a tighter range. The numpy reference in the test
      // computes it the same way.
      if (p.mode == kRawGraySigned16 ? v != 0 : counts) squares += (v - mean) * (v - mean);
    });
    const double deviation = std::sqrt(squares / double(count));
    r.maximum = mean + statistics.aboveDeviations * deviation;
    r.minimum = mean - statistics.belowDeviations * deviation;
  }
  // An empty or one-level range maps everything to black instead of dividing by zero.
  r.scale = r.maximum > r.minimum ? 255.0 / (r.maximum - r.minimum) : 0;
  return r;
}

// Maps to 0..255 as a double first and widens last, so 8 and 16 bits share one curve. With a range
// of 100 to 1,100 the sample 600 gives 500 × 0.255 = 127.5: 128 at 8 bits, and 127.5 × 255 =
// 32,512.5, rounded to 32,513, at 16. With normalFloats the measured range is ignored and 0..1 is
// stretched directly.
UInt16 deepValue(double s, SInt32 mode, const DeepRange& r, bool sixteen, bool normalFloats) {
  double x;
  if ((mode == kRawGrayFloat || mode == kRawGrayDouble) && normalFloats)
    x = s * 255;
  else
    x = (s - r.minimum) * r.scale;
  // Written as a negated comparison because a comparison with NaN is false. With x <= 0 a NaN
  // would get through to lround, which has no defined result for it.
  if (!(x > 0)) return 0;  // NaN too
  // Signed 16-bit samples beyond the range (-32768 is left out of it) saturate; the range's
  // own maximum, a rounding error above 255, stays 255 (65,025 at 16 bits).
  if (x > 255 + 1e-9 && mode == kRawGraySigned16) return sixteen ? 65535 : 255;
  // Needed for floats above 1 and for samples above a statistical range; a positive infinity ends
  // at 255 here as well.
  x = std::min(x, 255.0);
  return UInt16(std::lround(sixteen ? x * 255 : x));
}

// Decodes one image (the data from start) into the world.
bool decodeImage(const CodecReadArgs& args, const Source& s, const RawImportParameters& p, SInt64 start,
                 const DeepRange& range, ODGWorld* world, bool reportProgress) {
  // Rows and columns run over the world, whose sides must be those of p after rounding and
  // cutting, since source positions are computed from the same width.
  const SInt64 width = world->width, height = world->height;
  const bool sixteen = world->bitsPerPixel == 16;
  const bool normalFloats = rawFlag(args.context, "ODDicomImportNormalFloatAndDouble", true);
  // The branches below skip pixels the data do not reach, so the world has to start out as zeros
  // or they would show whatever the memory held.
  for (SInt64 y = 0; y < height; ++y) std::memset(world->pixels + y * world->rowBytes, 0, std::size_t(world->rowBytes));
  auto rowOf = [&](SInt64 y) { return world->pixels + y * world->rowBytes; };
  // Progress is reported for the main picture alone. Without it this is never true, and as a
  // cancel is the one way to return false, decoding a film frame cannot fail.
  auto cancelled = [&](SInt64 y) { return reportProgress && codecRowCancelled(args, y + 1, height); };

  if (p.colorMode == kRawColorGray && p.mode <= kRawGray8Bit) {
    // Packed samples already have the layout of the world's rows, so they are copied as bytes. At
    // 1 bit a width of 16 takes (16 + 7) / 8 = 2 bytes per row.
    const SInt64 rowBytes = (width * sourceBits(p) + 7) / 8;
    for (SInt64 y = 0; y < height; ++y) {
      const SInt64 at = start + y * rowBytes;
      // The clamp gives 0 for a row beyond the data and a shorter copy for one the data end in;
      // the rest of such a row keeps its zeros.
      const SInt64 n = std::clamp<SInt64>(s.length - at, 0, rowBytes);
      if (n > 0) std::memcpy(rowOf(y), s.bytes + at, std::size_t(n));
      // Every packed sample inverted at once: ~v of an n-bit field is (2^n - 1) - v.
      if (p.whiteIsZero)
        for (UInt8 *b = rowOf(y), *end = b + rowBytes; b < end; ++b) *b = UInt8(~*b);
      if (cancelled(y)) return false;
    }
    return true;
  }
  if (isGrayDeep(p)) {
    const SInt64 bytes = sourceBits(p) / 8;
    for (SInt64 y = 0; y < height; ++y) {
      UInt8* row = rowOf(y);
      for (SInt64 x = 0; x < width; ++x) {
        const SInt64 at = start + (y * width + x) * bytes;
        bool counts = false;
        // A sample that does not lie wholly within the data skips the mapping and becomes 0. It is
        // still inverted below, so it shows white when 0 means white.
        const UInt16 v = s.has(at, bytes) ? deepValue(deepSample(s, p.mode, at, &counts), p.mode, range, sixteen,
                                                      normalFloats)
                                          : 0;
        // The inversion at 16 bits starts from 65,535 although mapped values normally stop at
        // 65,025, so the brightest sample becomes 510 rather than 0.
        const UInt16 shown = p.whiteIsZero ? UInt16((sixteen ? 65535 : 255) - v) : v;
        if (sixteen) {
          // A 16-bit grey world holds its samples high byte first, whatever the byte order of the
          // source was.
          row[2 * x] = UInt8(shown >> 8);
          row[2 * x + 1] = UInt8(shown);
        } else {
          row[x] = UInt8(shown);
        }
      }
      if (cancelled(y)) return false;
    }
    return true;
  }
  if (isMosaic(p)) {
    const bool bytesOnly = s.length + p.offset < 2 * width * height;
    const bool deep = world->bitsPerPixel == 64;
    const SInt64 rowStride = bytesOnly ? width : 2 * width;
    auto sample = [&](SInt64 x, SInt64 y) -> UInt32 {
      const SInt64 at = start + y * rowStride + x * (bytesOnly ? 1 : 2);
      // Two-byte samples are put together low byte first here; p.byteOrder plays no part in
      // mosaics.
      return bytesOnly ? s.byte(at) : UInt32(s.byte(at) | s.byte(at + 1) << 8);
    };
    auto put = [&](SInt64 x, SInt64 y, UInt32 r, UInt32 g, UInt32 b) {
      // The loop below works in blocks of 2 × 2, so with an odd width or height the last block
      // reaches over the edge. Without this test it would write past the row or the world.
      if (x >= width || y >= height) return;
      UInt8* d = rowOf(y) + x * (deep ? 8 : 4);
      if (deep) {
        // Both forms take full scale to full scale: 255 × 257 = 65,535 for bytes, and for 12-bit
        // samples 4,095 × 16 + 15 = 65,535. Larger samples saturate.
        auto widen = [&](UInt32 v) { return bytesOnly ? UInt16(v * 257) : UInt16(std::min<UInt32>(v * 16 + v / 256, 65535)); };
        const UInt16 c[3] = {widen(r), widen(g), widen(b)};
        // The 64-bit world takes red, green and blue low byte first; the last two bytes of the
        // pixel keep the zeros from the start.
        for (int k = 0; k < 3; ++k) d[2 * k] = UInt8(c[k]), d[2 * k + 1] = UInt8(c[k] >> 8);
      } else {
        auto narrow = [&](UInt32 v) { return bytesOnly ? UInt8(v) : UInt8(std::min<UInt32>(v / 16, 255)); };
        d[0] = 0, d[1] = narrow(r), d[2] = narrow(g), d[3] = narrow(b);
      }
    };
    // Each block holds one red, one blue and two green samples. Its four pixels share the red and
    // the blue, while the upper and the lower row each take their own green, so colour has half
    // the resolution in both directions.
    for (SInt64 y = 0; y < height; y += 2) {
      for (SInt64 x = 0; x < width; x += 2) {
        const UInt32 tl = sample(x, y), tr = sample(x + 1, y), bl = sample(x, y + 1), br = sample(x + 1, y + 1);
        UInt32 r, b, gUpper, gLower;
        // One-byte mosaics have a fixed arrangement with blue at the top left and red at the
        // bottom right; the sub mode matters for two-byte samples alone.
        if (bytesOnly) {
          b = tl, r = br, gUpper = tr, gLower = bl;
        } else if (p.subMode == kRawMosaicRedFirst) {
          r = tl, b = br, gUpper = tr, gLower = bl;
        } else {
          r = bl, b = tr, gUpper = tl, gLower = br;
        }
        put(x, y, r, gUpper, b), put(x + 1, y, r, gUpper, b);
        put(x, y + 1, r, gLower, b), put(x + 1, y + 1, r, gLower, b);
      }
      // Two rows are finished per step, so the lower one is reported, held to the last row when
      // the height is odd.
      if (cancelled(std::min(y + 1, height - 1))) return false;
    }
    return true;
  }
  if (p.mode == kRawDirect16Bit) {
    for (SInt64 y = 0; y < height; ++y) {
      UInt8* row = rowOf(y);
      for (SInt64 x = 0; x < width; ++x) {
        const SInt64 at = start + 2 * (y * width + x);
        if (!s.has(at, 2)) continue;
        const UInt32 v = UInt32(s.word(at, 2));
        UInt8* d = row + 4 * x;
        // Multiplying by 17 repeats the four bits, so 15 becomes 255. The pixel 1234 in hex gives
        // red 17, green 34, blue 51 and alpha 68.
        if (p.direct16BitMode == 0) {
          d[1] = UInt8((v >> 12 & 15) * 17), d[2] = UInt8((v >> 8 & 15) * 17), d[3] = UInt8((v >> 4 & 15) * 17);
          d[0] = UInt8((v & 15) * 17);
        } else {
          // Fills the low bits from the high ones, so 31 becomes 248 + 7 = 255 and 16 becomes 132;
          // a plain shift would end at 248.
          auto five = [](UInt32 c) { return UInt8(c * 8 + c / 4); };
          d[0] = 0, d[1] = five(v >> 10 & 31), d[2] = five(v >> 5 & 31), d[3] = five(v & 31);
        }
      }
      if (cancelled(y)) return false;
    }
    return true;
  }
  // Byte channels: which byte of the output pixel (0 alpha, 1 red, 2 green, 3 blue) each
  // source channel fills, and for planes which plane feeds it.
  // The same for interleaved channels and for planes: BGRA's planes are blue, green, red, alpha.
  static constexpr int kTarget[4][4] = {{1, 2, 3, -1}, {3, 2, 1, -1}, {0, 1, 2, 3}, {3, 2, 1, 0}};
  // The three-channel layouts stop before the -1 in the table and leave the alpha byte 0. The
  // importer has refused sub modes outside 0..3, so the table is never indexed beyond its rows.
  const int channels = p.subMode <= kRawBGR ? 3 : 4;
  const SInt64 plane = width * height;
  for (SInt64 y = 0; y < height; ++y) {
    UInt8* row = rowOf(y);
    for (SInt64 x = 0; x < width; ++x) {
      UInt8* d = row + 4 * x;
      const SInt64 i = y * width + x;
      if (p.interleaved) {
        const SInt64 at = start + i * channels;
        if (!s.has(at, channels)) continue;
        for (int c = 0; c < channels; ++c) d[kTarget[p.subMode][c]] = s.bytes[at + c];
      } else {
        // Planes lie width × height bytes apart, so at 13 × 7 the second begins 91 bytes after the
        // first. A plane the data do not reach reads as 0.
        for (int c = 0; c < channels; ++c) d[kTarget[p.subMode][c]] = s.byte(start + c * plane + i);
      }
    }
    if (cancelled(y)) return false;
  }
  return true;
}

}  // namespace

bool importRawPixelData(ODBContextManager* context, ODDocumentData* document, OSType formatCode,
                        const UInt8* bytes, SInt64 length, const RawImportParameters& parameters, int alertKind,
                        ProgressReporter* progress) {
  if (!document || (!bytes && length > 0) || length < 0) return false;
  RawImportParameters p = parameters;
  p.offset = p.offset < 0 ? -p.offset : p.offset;
  // Mosaics are exempt from the mode check because they ignore the mode. For the rest this test is
  // what keeps the table lookups in sourceBits and decodeImage within range.
  if (p.colorMode == kRawColorGray ? (p.mode < 0 || p.mode > 9)
                                   : p.colorMode != kRawColorDirect ||
                                         (!isMosaic(p) && (p.mode < 0 || p.mode > 1 || p.subMode < 0 || p.subMode > 3)))
    return false;
  // The limits also keep the arithmetic below small: 16,384 × 16,384 pixels of 64 bits are 2^34
  // bits, far within SInt64.
  p.width = std::clamp<SInt64>(p.width, 1, 16384);
  p.height = std::clamp<SInt64>(p.height, 1, 16384);
  const bool deepGray = rawFlag(context, "ODRAWImportDeepGray", true);
  SInt64 depth = 32;
  if (p.colorMode == kRawColorGray) {
    depth = p.mode <= kRawGray8Bit ? sourceBits(p) : deepGray ? 16 : 8;
    // Packed rows are whole bytes.
    const SInt64 perByte = 8 / std::min<SInt64>(depth, 8);
    // The rounded width counts from here on, for rows and frame distances alike: 10 pixels of 1
    // bit become 16, and 10 of 2 bits become 12.
    if (depth < 8) p.width = (p.width + perByte - 1) / perByte * perByte;
  } else if (isMosaic(p) && deepGray) {
    depth = 64;
  }
  // The user's height is held to the rows the data holds before anything is allocated:
  // a taller picture would be padding only. Planar colour keeps its planes' places.
  if (p.interleaved || p.colorMode == kRawColorGray || p.mode == kRawDirect16Bit) {
    const SInt64 rowBits = p.width * sourceBits(p);
    // An offset at or past the end leaves nothing available, which leads to the refusal below
    // instead of a negative row count.
    const SInt64 available = length > p.offset ? length - p.offset : 0;
    // Counted in bits because packed pixels are smaller than a byte. For 1,050 bytes of 8-bit grey
    // 100 wide, 8,400 / 800 gives 10 rows; the half row left over is dropped.
    const SInt64 rows = rowBits > 0 ? std::min<SInt64>(p.height, available * 8 / rowBits) : 0;
    if (rows < 1) {
      if (context && (alertKind == 0 || alertKind == 5))
        reportMessageByMode(*context, "The data does not hold one row of pixels of that width.", SInt16(alertKind));
      return false;
    }
    if (rows < p.height) {
      if (context && (alertKind == 0 || alertKind == 5))
        reportMessageByMode(*context,
                            "The data holds " + std::to_string(rows) + " of the " + std::to_string(p.height) +
                                " rows asked for; the picture has " + std::to_string(rows) + " rows.",
                            SInt16(alertKind));
      p.height = rows;
    }
  }

  CodecReadArgs args;
  args.context = context;
  args.document = document;
  args.bytes = bytes;
  args.length = length;
  args.alertKind = alertKind;
  args.progress = progress;
  T_BildRecS* rec = document->bildPtr();
  if (!codecCreateWorld(args, p.width, p.height, depth)) return false;
  rec->BitsProPixel = SInt16(depth);
  setImageDimensions(document, p.width, p.height);
  startLoadTiming(document);
  const Source s{bytes, length, p.byteOrder == kRawByteOrderLittleEndian};
  const DeepSampleStretch statistics = deepSampleStretch(context);
  // The range must be complete before the first pixel is mapped, since a late extreme sample
  // changes the scale of the early ones.
  const DeepRange range = isGrayDeep(p) ? deepRange(s, p, p.offset, statistics) : DeepRange{};
  ODGWorld* world = rec->BildODGWorldPtr;
  if (!decodeImage(args, s, p, p.offset, range, world, true)) {
    // After a cancel the half-filled image is taken off the document. The timing begun above is
    // ended on this path as well.
    setCurrentImageContext(document, nullptr);
    rec->Format = formatCode;
    stopLoadTiming(document);
    return false;
  }
  // The palette does not depend on whiteIsZero, because decodeImage has already inverted the
  // samples themselves.
  if (depth <= 8) fillGrayPalette(rec->Palette, SInt32(depth), false);
  const bool alpha = p.colorMode == kRawColorDirect && !isMosaic(p) &&
                     (p.mode == kRawDirect16Bit ? p.subMode == 0 : p.subMode >= kRawARGB);
  commitODGWorldToCurrentLayer(document, alpha, false);

  // Further images of the same size one after the other: frames of an animation, as many
  // as end within the data and the film table holds, within one picture's budget overall.
  const SInt64 imageBytes = p.width * sourceBits(p) * p.height / 8;
  if (p.frames && imageBytes > 0) {
    const SInt64 layerBytes = std::max<SInt64>(pictureBytesWithinBudget(p.width, p.height, layerBitsForWorld(depth),
                                                                        readerMemoryCeiling()),
                                               1);
    const SInt64 budgetFrames = readerMemoryCeiling() / layerBytes;
    // k counts images from the main picture as 0, so the picture takes up one place of both the
    // film table and the memory budget.
    for (SInt64 k = 1; k < kMaxRawFrames && k < budgetFrames; ++k) {
      const SInt64 start = p.offset + k * imageBytes;
      // A frame must be complete. With images of 12 bytes in 30 bytes of data, k = 1 starts at 12,
      // within the limit of 18; k = 2 would start at 24 and ends the loop.
      if (start > length - imageBytes) break;
      ODGWorld* frame = nullptr;
      // Running out of memory ends the series but keeps the picture and the frames already
      // inserted; the import still succeeds.
      if (createODGWorld(&frame, p.width, p.height, depth) != 0) break;
      // Each frame gets a range of its own, so the same sample value can have different greys in
      // two frames.
      const DeepRange frameRange = isGrayDeep(p) ? deepRange(s, p, start, statistics) : DeepRange{};
      decodeImage(args, s, p, start, frameRange, frame, false);
      insertFilmFrameFromODGWorld(context, frame, document);
      disposeODGWorld(&frame);
    }
  }
  rec->Format = formatCode;
  stopLoadTiming(document);
  return true;
}

RawImportParameters storedRawImportParameters(ODBContextManager* context) {
  RawImportParameters p;
  p.width = rawInteger(context, "importRawWidth", 512);
  p.height = rawInteger(context, "importRawHeight", 512);
  p.offset = rawInteger(context, "importRawOffset", 0);
  p.colorMode = SInt32(rawInteger(context, "importRawColorMode", 0));
  // Grey and direct modes are kept under separate keys, so colorMode has to be read first. Without
  // stored values this gives 8-bit grey or byte channels. The values are not checked here;
  // importRawPixelData does that.
  p.mode = p.colorMode ? SInt32(rawInteger(context, "importRawDirectMode", 1))
                       : SInt32(rawInteger(context, "importRawGrayscaleMode", 3));
  p.subMode = SInt32(rawInteger(context, "importRawDirectSubMode", 0));
  // A setting never stored means planes here, unlike the default of the struct, which is
  // interleaved.
  p.interleaved = rawInteger(context, "importRawDirectInterlaced", 0) != 0;
  p.byteOrder = SInt32(rawInteger(context, "importRawNumberFormat", 0));
  p.frames = rawInteger(context, "rawImportFrames", 0) != 0;
  p.direct16BitMode = SInt32(rawInteger(context, "ODRAWImportDirect16BitMode", 0));
  // The stored value says that 0 is black, the opposite of the field, hence the comparison with 0.
  p.whiteIsZero = rawInteger(context, "rawBlackIs00", 1) == 0;
  return p;
}

bool renderRawImportPreview(ODBContextManager* context, const RawImportRecord& record,
                            const RawImportParameters& parameters, CGContextRef* outContext, CGRect* outRect) {
  // The results are emptied before anything can fail, so each return of false leaves them that
  // way.
  if (outContext) *outContext = nullptr;
  if (outRect) *outRect = CGRectZero;
  if (!outContext) return false;
  auto document = ODDocumentData::create(context);
  if (!document || !importRawPixelData(context, document.get(), FOUR_CHAR_CODE("RAW "), record.bytes, record.length,
                                       parameters, /*alertKind quiet*/ 1))
    return false;
  // The context belongs to the temporary document, which goes away on return. It is retained below
  // so that it outlives the document, and the caller has to release it.
  CGContextRef image = getCurrentImageContext(document.get());
  if (!image) return false;
  *outContext = CGContextRetain(image);
  if (outRect)
    *outRect = CGRectMake(0, 0, CGFloat(CGBitmapContextGetWidth(image)), CGFloat(CGBitmapContextGetHeight(image)));
  return true;
}

SInt64 rawImportRecordDataSize(const RawImportRecord& record) {
  return record.bytes && record.length > 0 ? record.length : 0;
}

bool readRawImage(const CodecReadArgs& args, bool probing, bool asked, SInt32* runAnswered) {
  if (!args.document || !args.bytes || args.length <= 0) return false;
  const std::string ext = getUpperCaseExtension(args.fileName);
  if (probing && ext != "RAW" && ext != "RGB") return false;
  // Read before the next line sets it; the other way round the question would never be asked when
  // a batch flag is given. As the flag is set before the answer is known, a declined question is
  // not repeated for the following files either.
  const bool batchAnswered = runAnswered && *runAnswered;
  if (runAnswered) *runAnswered = 1;
  // The question is asked once per batch; without an interface the stored settings apply.
  if (!asked && !batchAnswered) {
    const auto& ask = importQuestions().rawImport;
    const std::optional<std::int64_t> answer = ask ? ask(args.bytes, args.length) : std::nullopt;
    // An answer other than 1 stops the import, while no answer at all goes on with the stored
    // settings. These are read after the question, so changes made to them while it was open take
    // effect.
    if (answer && *answer != 1) return false;
  }
  if (!importRawPixelData(args.context, args.document, FOUR_CHAR_CODE("RAW "), args.bytes, args.length,
                          storedRawImportParameters(args.context), args.alertKind, args.progress))
    return false;
  getStr255("RAW", args.document->bildPtr()->Verfahren);
  return true;
}

// Without a parameter record the defaults of the struct apply. Fix2X turns 16.16 fixed-point
// numbers into doubles, so 0x00018000 means 1.5 deviations.
DeepSampleStretch deepSampleStretch(ODBContextManager* context) {
  DeepSampleStretch st;
  const T_ParameterRec* params = context ? context->paramPtr() : nullptr;
  if (!params) return st;
  st.statistic = params->fITSStatistic != 0;
  st.belowDeviations = Fix2X(params->fITSMin);
  st.aboveDeviations = Fix2X(params->fITSMax);
  // At least 1, so that a loop advancing by step always moves on.
  st.step = std::max<SInt64>(1, SInt32(params->fITSPoints));
  return st;
}

}  // namespace od
