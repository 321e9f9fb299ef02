#include "Backend/Formats/Scientific/YUVFrames.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Backend/Formats/Codec/MonochromeRows.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Backend/Utils/CommentText.h"
#include "Backend/Utils/ImportQuestions.h"
#include "Backend/Utils/ODGWorld.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/RowBands.h"
#include "Backend/Utils/StringLists/MessageReporting.h"

namespace od {

namespace {

constexpr SInt64 kYUVMaxSide = 32000;

std::string upperExtension(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return {};
  std::string e = name.substr(dot + 1);
  for (char& c : e) c = char(std::toupper(static_cast<unsigned char>(c)));
  return e;
}

bool interactive(int mode) { return mode == 0 || mode == 5; }

/// A refusal or a cut frame is told in the open's report mode (a batch logs it); the
/// thumbnails' quiet reads (mode 3) tell nothing.
void tell(const CodecReadArgs& args, const std::string& message) {
  if (args.context && args.alertKind != 3) reportMessageByMode(*args.context, message, SInt16(args.alertKind));
}

/// The 10-bit samples: one bit stream, most significant bit first, each value cut to 8.
int tenBitSample(const UInt8* bytes, SInt64 index) {
  const SInt64 bit = index * 10;
  const SInt64 at = bit / 8;
  const unsigned pair = unsigned(bytes[at]) << 8 | bytes[at + 1];
  return int((pair >> (6 - bit % 8)) & 0x3FF) / 4;
}

/// The conversion of yuvPixelToRGB as per-sample terms in fixed point: each channel is
/// the sum of a luminance and one or two colour-difference terms in units of 2^-32 (the
/// luminance term carries the half that rounds), held to 0..255 by a table. With 32 bits
/// of fraction the sums give yuvPixelToRGB's result for every sample triple of both
/// matrices (20 bits missed 13 of them by one).
struct YUVTables {
  static constexpr int kFractionBits = 32, kClampOffset = 384;
  SInt64 y[256], rCr[256], gCb[256], gCr[256], bCb[256];
  UInt8 clamped[1024];
  static SInt64 fixed(double v) { return SInt64(std::llround(v * double(SInt64(1) << kFractionBits))); }
  explicit YUVTables(bool bt709) {
    for (int v = 0; v < 256; ++v) {
      const double c = v - 128;
      y[v] = fixed(1.164383562 * (v - 16) + 0.5);
      rCr[v] = fixed((bt709 ? 1.792741071 : 1.596026786) * c);
      gCb[v] = fixed(-(bt709 ? 0.2132486143 : 0.3917622901) * c);
      gCr[v] = fixed(-(bt709 ? 0.5329093286 : 0.8129676472) * c);
      bCb[v] = fixed((bt709 ? 2.112401786 : 2.017232143) * c);
    }
    for (int i = 0; i < 1024; ++i) clamped[i] = UInt8(std::clamp(i - kClampOffset, 0, 255));
  }
  UInt8 channel(SInt64 sum) const { return clamped[(sum >> kFractionBits) + kClampOffset]; }
  void pixel(int yy, int cb, int cr, UInt8* rgb) const {
    const SInt64 l = y[yy];
    rgb[0] = channel(l + rCr[cr]);
    rgb[1] = channel(l + gCb[cb] + gCr[cr]);
    rgb[2] = channel(l + bCb[cb]);
  }
  void pair(int y0, int y1, int cb, int cr, UInt8* out) const {
    const SInt64 r = rCr[cr], g = gCb[cb] + gCr[cr], b = bCb[cb], l0 = y[y0], l1 = y[y1];
    out[0] = 0, out[1] = channel(l0 + r), out[2] = channel(l0 + g), out[3] = channel(l0 + b);
    out[4] = 0, out[5] = channel(l1 + r), out[6] = channel(l1 + g), out[7] = channel(l1 + b);
  }
};

/// The pair of pixels x and x + 1 of file row i: Y0, Y1, Cb, Cr.
struct Pair {
  int y0, y1, cb, cr;
};
Pair pairAt(const UInt8* data, const YUVFrameSize& s, int kind, SInt64 row, SInt64 x) {
  if (kind == kYUVNV12 && !s.tenBit) {
    const UInt8* luma = data + row * s.width + x;
    const UInt8* chroma = data + s.width * s.height + s.width * (row / 2) + (x / 2) * 2;
    return {luma[0], x + 1 < s.width ? luma[1] : luma[0], chroma[0], chroma[1]};
  }
  const SInt64 sample = row * s.width * 2 + (x / 2) * 4;
  if (s.tenBit) {
    return {tenBitSample(data, sample + 1), tenBitSample(data, sample + 3), tenBitSample(data, sample),
            tenBitSample(data, sample + 2)};
  }
  const UInt8* g = data + sample;
  if (kind == kYUVYUYV) return {g[0], g[2], g[1], g[3]};
  return {g[1], g[3], g[0], g[2]};
}

}  // namespace

std::optional<int> yuvKindForExtension(const std::string& fileName) {
  const std::string e = upperExtension(fileName);
  if (e == "YUV") return kYUVFields;
  if (e == "YUVS") return kYUVYUYV;
  if (e == "2VUY" || e == "YUV10") return kYUVUYVY;
  if (e == "NV12") return kYUVNV12;
  return std::nullopt;
}

std::optional<YUVFrameSize> yuvFrameSizeForLength(SInt64 length) {
  struct Entry {
    SInt64 length;
    YUVFrameSize size;
  };
  static constexpr Entry kTable[] = {
      {614400, {640, 480, false, 0}},     {699840, {720, 486, false, 0}},  {753664, {800, 600, false, 0}},
      {829440, {720, 576, false, 0}},     {829442, {720, 576, false, 1}},  {874800, {720, 486, true, 0}},
      {1036800, {720, 576, true, 0}},     {8294400, {1920, 1080, true, 0}},
  };
  for (const Entry& e : kTable)
    if (e.length == length) return e.size;
  return std::nullopt;
}

SInt64 yuvFrameBytes(const YUVFrameSize& s, int kind) {
  if (s.width < 1 || s.height < 1 || s.width > kYUVMaxSide || s.height > kYUVMaxSide) return 0;
  const SInt64 w = s.width, h = s.height;
  if (kind == kYUVNV12 && !s.tenBit) return w * h + w * ((h - 1) / 2) + ((w - 1) / 2) * 2 + 2;
  // Packed pairs: the last pair of the last row is read whole (an odd width reads one
  // pair past its row's end).
  const SInt64 samples = ((h - 1) * w + (w - 1) / 2 * 2) * 2 + 4;
  return s.tenBit ? (samples * 10 + 7) / 8 : samples;
}

void yuvPixelToRGB(int y, int cb, int cr, bool bt709, UInt8* rgb) {
  const double yy = 1.164383562 * (y - 16), b = cb - 128, r = cr - 128;
  const double red = bt709 ? yy + 1.792741071 * r : yy + 1.596026786 * r;
  const double green = bt709 ? yy - 0.2132486143 * b - 0.5329093286 * r : yy - 0.3917622901 * b - 0.8129676472 * r;
  const double blue = bt709 ? yy + 2.112401786 * b : yy + 2.017232143 * b;
  rgb[0] = UInt8(std::clamp(std::lround(red), 0L, 255L));
  rgb[1] = UInt8(std::clamp(std::lround(green), 0L, 255L));
  rgb[2] = UInt8(std::clamp(std::lround(blue), 0L, 255L));
}

bool readYUVImage(const CodecReadArgs& args, YUVRememberedSize remembered) {
  const std::optional<int> kindOfName = yuvKindForExtension(args.fileName);
  if (!args.document || !args.bytes || args.length <= 0 || !kindOfName) return false;
  int kind = *kindOfName;
  const T_ParameterRec* params = args.context ? args.context->paramPtr() : nullptr;
  const bool askAlways = params && getParamAskAlwaysYUV(params) != 0;
  const bool bt709 = params && getParamConversionYUV(params) != 0;

  std::optional<YUVFrameSize> size = yuvFrameSizeForLength(args.length);
  if ((askAlways || !size) && interactive(args.alertKind)) {
    if (remembered.set && *remembered.set && remembered.width && remembered.height) {
      size = YUVFrameSize{*remembered.width, *remembered.height, false, 0};
    } else if (const auto& ask = importQuestions().yuvImport) {
      ODUserDefaultsStore* defaults = args.context ? args.context->stdUserDefaults() : nullptr;
      const SInt64 proposed = defaults && !defaults->objectForKey("ODAskYUVWidth").isNull()
                                  ? defaults->integerForKey("ODAskYUVWidth")
                                  : 1280;
      std::int64_t width = proposed, height = 0;
      const std::optional<std::int64_t> answer = ask(proposed, kind, args.length, &width, &height);
      if (answer) {
        if (*answer != 1) {
          if (args.cancelOut) *args.cancelOut = 1;
          return false;
        }
        size = YUVFrameSize{SInt64(width), SInt64(height), false, 0};
        if (remembered.set && remembered.width && remembered.height) {
          *remembered.set = 1;
          *remembered.width = SInt32(std::clamp<SInt64>(width, 0, kYUVMaxSide));
          *remembered.height = SInt32(std::clamp<SInt64>(height, 0, kYUVMaxSide));
        }
      }
    }
  }
  codecSetFormat(args.document, "Diskus", FOUR_CHAR_CODE(".YUV"));
  if (!size) {
    tell(args, "The frame size of \"" + args.fileName + "\" is unknown: its length matches no video frame.");
    return false;
  }
  if (size->width < 1 || size->height < 1 || size->width > kYUVMaxSide || size->height > kYUVMaxSide) {
    tell(args, "A video frame of " + std::to_string(size->width) + " × " + std::to_string(size->height) +
                   " pixels cannot be read.");
    return false;
  }
  // A frame of 720 rows or more is never stored in fields.
  if (kind == kYUVFields && size->height >= 720) kind = kYUVUYVY;
  const SInt64 available = args.length - size->offset;
  if (yuvFrameBytes(*size, kind) > available) {
    // Rows one after the other can be cut to the rows present; fields and planes lie
    // where the full height puts them, so a short file of those is refused.
    SInt64 rows = 0;
    if (kind != kYUVFields && kind != kYUVNV12) {
      const SInt64 height = size->height;
      for (SInt64 lo = 0, hi = height; lo <= hi;) {
        const SInt64 mid = (lo + hi) / 2;
        YUVFrameSize cut = *size;
        cut.height = mid;
        if (mid == 0 || yuvFrameBytes(cut, kind) <= available) {
          rows = mid;
          lo = mid + 1;
        } else {
          hi = mid - 1;
        }
      }
    }
    if (rows < 1) {
      tell(args, "The file \"" + args.fileName + "\" holds too little data for a video frame of " +
                     std::to_string(size->width) + " × " + std::to_string(size->height) + " pixels.");
      return false;
    }
    tell(args, "The data holds " + std::to_string(rows) + " of the " + std::to_string(size->height) +
                   " rows of the frame; the picture has " + std::to_string(rows) + " rows.");
    size->height = rows;
  }

  const SInt64 width = size->width, height = size->height;
  if (!codecCreateWorld(args, width, height, 32)) return false;
  T_BildRecS* rec = args.document->bildPtr();
  setImageDimensions(args.document, width, height);
  rec->BitsProPixel = 32;
  startLoadTiming(args.document);
  ODGWorld* world = rec->BildODGWorldPtr;
  const UInt8* data = args.bytes + size->offset;
  // The first field (the even rows) holds the first half of the file's rows, rounded up
  // so that an odd height keeps every row inside the picture.
  const SInt64 firstField = (height + 1) / 2;
  const YUVTables tables(bt709);
  const auto convertRow = [&](SInt64 i) {
    const SInt64 target = kind != kYUVFields ? i : i < firstField ? 2 * i : 2 * (i - firstField) + 1;
    UInt8* out = world->pixels + target * world->rowBytes;
    const SInt64 pairs = width / 2;
    if (!size->tenBit && kind == kYUVNV12) {
      const UInt8* luma = data + i * width;
      const UInt8* chroma = data + width * height + width * (i / 2);
      for (SInt64 k = 0; k < pairs; ++k, luma += 2, chroma += 2, out += 8) tables.pair(luma[0], luma[1], chroma[0], chroma[1], out);
    } else if (!size->tenBit) {
      // Packed pairs: Y0 Cb Y1 Cr, or Cb Y0 Cr Y1.
      const UInt8* g = data + i * width * 2;
      const bool yuyv = kind == kYUVYUYV;
      for (SInt64 k = 0; k < pairs; ++k, g += 4, out += 8)
        yuyv ? tables.pair(g[0], g[2], g[1], g[3], out) : tables.pair(g[1], g[3], g[0], g[2], out);
    } else {
      for (SInt64 k = 0; k < pairs; ++k, out += 8) {
        const Pair p = pairAt(data, *size, kind, i, 2 * k);
        tables.pair(p.y0, p.y1, p.cb, p.cr, out);
      }
    }
    if (width % 2) {
      // The last pixel of an odd row takes its own pair's colour differences.
      const Pair p = pairAt(data, *size, kind, i, width - 1);
      out[0] = 0;
      tables.pixel(p.y0, p.cb, p.cr, out + 1);
    }
  };
  // Rows go in runs of a sixteenth of the frame, each run over the cores in bands (every
  // row written by one thread, so the pixels are those of one thread); progress and the
  // cancel are asked after each run.
  const SInt64 run = std::max<SInt64>(16, (height + 15) / 16);
  for (SInt64 first = 0; first < height; first += run) {
    const SInt64 end = std::min(height, first + run);
    forRowBands(std::size_t(end - first), std::size_t(width) * 8, [&](std::size_t from, std::size_t to) {
      for (std::size_t i = from; i < to; ++i) convertRow(first + SInt64(i));
    });
    if (codecRowCancelled(args, end, height)) {
      stopLoadTiming(args.document);
      return false;
    }
  }
  commitODGWorldToCurrentLayer(args.document, false, false);
  codecSetFormat(args.document, "Diskus", FOUR_CHAR_CODE(".YUV"));
  stopLoadTiming(args.document);
  return true;
}

// ---- SWS ---------------------------------------------------------------------------------

namespace {

constexpr SInt64 kSWSHeaderBytes = 512, kSWSMinimumBytes = 1024, kSWSGroupBytes = 16;

UInt32 swsWordBE(const UInt8* p) { return UInt32(p[0]) << 24 | UInt32(p[1]) << 16 | UInt32(p[2]) << 8 | p[3]; }

/// One pixel from 10-bit samples taken as value / 4 (BT.601, unrounded before the matrix).
void swsPixelToRGB(UInt32 y10, UInt32 cb10, UInt32 cr10, UInt8* rgb) {
  const double yy = 1.164383562 * (y10 * 0.25 - 16), b = cb10 * 0.25 - 128, r = cr10 * 0.25 - 128;
  rgb[0] = UInt8(std::clamp(std::lround(yy + 1.596026786 * r), 0L, 255L));
  rgb[1] = UInt8(std::clamp(std::lround(yy - 0.3917622901 * b - 0.8129676472 * r), 0L, 255L));
  rgb[2] = UInt8(std::clamp(std::lround(yy + 2.017232143 * b), 0L, 255L));
}

}  // namespace

bool readSWSImage(const CodecReadArgs& args) {
  if (!args.document || !args.bytes || args.length < kSWSMinimumBytes || upperExtension(args.fileName) != "SWS")
    return false;
  const UInt8* b = args.bytes;
  const SInt64 width = swsWordBE(b + 400), height = swsWordBE(b + 404);
  if (b[439] != 16 || width < 1 || height < 1) return false;
  // Every group of a row is read whole, so the rows the test admits are held to their
  // groups' bytes (the length a row of width × 16 / 6 bytes would give is too short
  // for widths that are not a multiple of six).
  const SInt64 groups = (width + 5) / 6, rowBytes = groups * kSWSGroupBytes;
  if ((args.length - kSWSHeaderBytes) / rowBytes < height) return false;
  T_BildRecS* rec = args.document->bildPtr();
  for (const SInt64 at : {0, 32, 64, 236, 252, 264, 328, 360}) {
    const UInt8* text = b + at;
    const void* zero = std::memchr(text, 0, std::size_t(kSWSHeaderBytes - at));
    const SInt64 n = zero ? static_cast<const UInt8*>(zero) - text : kSWSHeaderBytes - at;
    if (n > 0) appendBytesToComment(text, n, true, &rec->KommentarPtr, false);
  }
  if (!codecCreateWorld(args, width, height, 32)) return false;
  setImageDimensions(args.document, width, height);
  rec->BitsProPixel = 32;
  startLoadTiming(args.document);
  ODGWorld* world = rec->BildODGWorldPtr;
  for (SInt64 y = 0; y < height; ++y) {
    const UInt8* row = b + kSWSHeaderBytes + y * rowBytes;
    UInt8* out = world->pixels + y * world->rowBytes;
    for (SInt64 g = 0; g < groups; ++g) {
      UInt32 v[12];
      for (int w = 0; w < 4; ++w) {
        const UInt32 word = swsWordBE(row + g * kSWSGroupBytes + 4 * w);
        v[3 * w] = word & 0x3FF, v[3 * w + 1] = (word >> 10) & 0x3FF, v[3 * w + 2] = (word >> 20) & 0x3FF;
      }
      // Cb0 Y0 Cr0 | Y1 Cb1 Y2 | Cr1 Y3 Cb2 | Y4 Cr2 Y5
      const UInt32 ys[6] = {v[1], v[3], v[5], v[7], v[9], v[11]};
      const UInt32 cbs[3] = {v[0], v[4], v[8]}, crs[3] = {v[2], v[6], v[10]};
      for (int k = 0; k < 6; ++k) {
        const SInt64 x = g * 6 + k;
        if (x >= width) break;
        out[4 * x] = 0;
        swsPixelToRGB(ys[k], cbs[k / 2], crs[k / 2], out + 4 * x + 1);
      }
    }
    if (codecRowCancelled(args, y + 1, height)) {
      stopLoadTiming(args.document);
      return false;
    }
  }
  codecSetFormat(args.document, "SWS", FOUR_CHAR_CODE(".YUV"));
  stopLoadTiming(args.document);
  commitODGWorldToCurrentLayer(args.document, false, false);
  return true;
}

// ---- The written frame -----------------------------------------------------------------

void packYUVRow(const UInt8* p, SInt64 width, UInt8* out) {
  // The four sums' fractions and the colour differences' last term of the pair before.
  // The first pair has none before it: its first pixel stands in, so that its colour
  // differences keep their full weight (a zero term would pull the row's first two
  // pixels a quarter of the way to grey).
  SInt32 carryY0 = 0, carryY1 = 0, carryCb = 0, carryCr = 0;
  SInt32 lastCb = width > 1 ? 7191 * p[3] - 4765 * p[2] - 2426 * p[1] : 0;
  SInt32 lastCr = width > 1 ? 7193 * p[1] - 6023 * p[2] - 1170 * p[3] : 0;
  for (SInt64 x = 0; x + 1 < width; x += 2, p += 8, out += 4) {
    const SInt32 r0 = p[1], g0 = p[2], b0 = p[3], r1 = p[5], g1 = p[6], b1 = p[7];
    const SInt32 y0 = 16829 * r0 + 33039 * g0 + 6416 * b0 + carryY0;
    const SInt32 y1 = 16829 * r1 + 33039 * g1 + 6416 * b1 + carryY1;
    const SInt32 cbSecond = 7191 * b1 - 4765 * g1 - 2426 * r1;
    const SInt32 crSecond = 7193 * r1 - 6023 * g1 - 1170 * b1;
    const SInt32 cb = (14383 * b0 - 9530 * g0 - 4853 * r0) + cbSecond + lastCb + carryCb;
    const SInt32 cr = (14386 * r0 - 12046 * g0 - 2340 * b0) + crSecond + lastCr + carryCr;
    carryY0 = y0 & 0xFFFF, carryY1 = y1 & 0xFFFF, carryCb = cb & 0xFFFF, carryCr = cr & 0xFFFF;
    lastCb = cbSecond, lastCr = crSecond;
    out[0] = UInt8(std::clamp((cb >> 16) + 128, 0, 255));
    out[1] = UInt8(std::min((y0 >> 16) + 16, 255));
    out[2] = UInt8(std::clamp((cr >> 16) + 128, 0, 255));
    out[3] = UInt8(std::min((y1 >> 16) + 16, 255));
  }
}

bool writeYUVImage(const CodecWriteArgs& args) {
  if (!args.image) return false;
  constexpr SInt64 kFrameWidth = 720;
  const SInt64 height = codecOptionInteger(args, "ODSaveOptionYUVFormat", 0) == 1 ? 486 : 576;
  CGPtr<CGContext> frame(createFittedWhiteCanvas(args.image, kFrameWidth, height));
  if (!frame) return false;
  const auto* base = static_cast<const UInt8*>(CGBitmapContextGetData(frame.get()));
  const SInt64 rowBytes = SInt64(CGBitmapContextGetBytesPerRow(frame.get()));
  if (!base) return false;
  std::vector<UInt8> file;
  try {
    file.resize(std::size_t(kFrameWidth * 2 * height));
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The even rows of the frame first, then the odd rows.
  const SInt64 half = height / 2;
  for (SInt64 v = 0; v < height; ++v) {
    const SInt64 row = v < half ? 2 * v : 2 * (v - half) + 1;
    packYUVRow(base + row * rowBytes, kFrameWidth, file.data() + v * kFrameWidth * 2);
  }
  return codecWriteFile(args, FOUR_CHAR_CODE(".YUV"), file.data(), SInt64(file.size()));
}

}  // namespace od
