#include "Platform/ImageIO/ImageIOReading.h"

#include "Platform/ImageIO/EXRSource.h"

#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace od {

namespace {

struct MemoryFile {
  const std::uint8_t* data;
  toff_t size;
  toff_t position;
};

tmsize_t readMemory(thandle_t h, void* buffer, tmsize_t n) {
  auto* f = static_cast<MemoryFile*>(h);
  if (n <= 0 || f->position >= f->size) return 0;
  const toff_t count = std::min<toff_t>(toff_t(n), f->size - f->position);
  std::memcpy(buffer, f->data + f->position, std::size_t(count));
  f->position += count;
  return tmsize_t(count);
}
tmsize_t writeMemory(thandle_t, void*, tmsize_t) { return 0; }
toff_t seekMemory(thandle_t h, toff_t offset, int whence) {
  auto* f = static_cast<MemoryFile*>(h);
  toff_t base = whence == SEEK_CUR ? f->position : whence == SEEK_END ? f->size : 0;
  f->position = base + offset;
  return f->position;
}
int closeMemory(thandle_t) { return 0; }
toff_t sizeMemory(thandle_t h) { return static_cast<MemoryFile*>(h)->size; }
int mapMemory(thandle_t, void**, toff_t*) { return 0; }
void unmapMemory(thandle_t, void*, toff_t) {}

/// libtiff's warnings stay quiet: they name what a reader may pass over (a tag of no
/// known type, an extra sample of no stated kind), never pixels it failed to decode.
int quietHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

/// libtiff's errors stay quiet too, but each is counted: one raised while the pixels are
/// read is damage, whatever the call that raised it returned.
int countingHandler(TIFF*, void* user, const char*, const char*, va_list) {
  if (user) ++*static_cast<int*>(user);
  return 1;
}

/// libtiff's PackBits decoder answers a run that reaches past its row or its data with a
/// warning and goes on, the bytes after it read as other rows: counted as an error.
int packBitsWarningHandler(TIFF*, void* user, const char* module, const char*, va_list) {
  if (user && module && std::strcmp(module, "PackBitsDecode") == 0) ++*static_cast<int*>(user);
  return 1;
}

struct TIFFCloser {
  void operator()(TIFF* t) const {
    if (t) TIFFClose(t);
  }
};

double resolutionInDPI(float value, std::uint16_t unit) {
  if (!(value > 0) || !std::isfinite(value)) return 72;
  return unit == RESUNIT_CENTIMETER ? double(value) * 2.54 : double(value);
}

/// An IEEE half-precision value.
double halfValue(std::uint16_t h) {
  const int exponent = (h >> 10) & 0x1F;
  const double mantissa = h & 0x3FF;
  const double magnitude = exponent == 0    ? std::ldexp(mantissa, -24)
                           : exponent == 31 ? (mantissa == 0 ? HUGE_VAL : NAN)
                                            : std::ldexp(mantissa + 1024, exponent - 25);
  return h & 0x8000 ? -magnitude : magnitude;
}

/// A float 0…1 as a 16-bit value (clamped; NaN as 0).
std::uint16_t unitSample(double f) {
  if (!(f > 0)) return 0;
  if (f >= 1) return 65535;
  return std::uint16_t(std::lround(f * 65535.0));
}

/// A wide sample (a float of 16, 32 or 64 bits, an unsigned or signed integer of 32 or
/// 64 bits, a signed one of 8 or 16) as a 16-bit value, signed ones shifted by half their
/// range.
std::uint16_t wideSample(const std::uint8_t* p, std::uint16_t format, std::size_t sampleBytes) {
  if (format == SAMPLEFORMAT_INT && sampleBytes == 1) return std::uint16_t((p[0] ^ 0x80) * 257);
  if (format == SAMPLEFORMAT_INT && sampleBytes == 2) {
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return std::uint16_t(v ^ 0x8000);
  }
  if (format != SAMPLEFORMAT_IEEEFP && sampleBytes == 8) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if (format == SAMPLEFORMAT_INT) v ^= std::uint64_t(1) << 63;
    return std::uint16_t(v >> 48);
  }
  if (format == SAMPLEFORMAT_IEEEFP && sampleBytes == 2) {
    std::uint16_t h;
    std::memcpy(&h, p, 2);
    return unitSample(halfValue(h));
  }
  if (format == SAMPLEFORMAT_IEEEFP && sampleBytes == 8) {
    double d;
    std::memcpy(&d, p, 8);
    return unitSample(d);
  }
  std::uint32_t bits;
  std::memcpy(&bits, p, 4);
  if (format == SAMPLEFORMAT_IEEEFP) {
    float f;
    std::memcpy(&f, &bits, 4);
    return unitSample(double(f));
  }
  if (format == SAMPLEFORMAT_INT) return std::uint16_t((std::int64_t(std::int32_t(bits)) + 0x80000000LL) >> 16);
  return std::uint16_t(bits >> 16);
}

/// False when strile (a strip or a tile) is Deflate data that does not inflate to its
/// end with its checksum: libtiff stops inflating once its buffer is full, so a stream
/// whose bytes were changed or that stops short would pass. Data beyond the file is left
/// to libtiff, which reports it.
bool deflateStrileWhole(TIFF* t, std::uint32_t strile) {
  std::uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
  if (compression != COMPRESSION_ADOBE_DEFLATE && compression != COMPRESSION_DEFLATE) return true;
  const auto* file = static_cast<const MemoryFile*>(TIFFClientdata(t));
  const std::uint64_t offset = TIFFGetStrileOffset(t, strile), bytes = TIFFGetStrileByteCount(t, strile);
  if (!file || bytes == 0 || offset > file->size || bytes > file->size - offset) return true;
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return true;
  std::uint8_t spare[16384];
  std::uint64_t given = 0;
  int status = Z_OK;
  while (status == Z_OK) {
    if (z.avail_in == 0 && given < bytes) {
      const std::uint64_t piece = std::min<std::uint64_t>(bytes - given, 1u << 30);
      z.next_in = const_cast<Bytef*>(file->data + offset + given);
      z.avail_in = uInt(piece);
      given += piece;
    }
    z.next_out = spare;
    z.avail_out = uInt(sizeof spare);
    status = inflate(&z, Z_NO_FLUSH);
  }
  inflateEnd(&z);
  return status == Z_STREAM_END;
}

/// Hands put(x, y, sample bytes of the pixel) every pixel of a contiguous page (or of
/// one plane of a separate one), from
/// strips or tiles, up to the first row or tile libtiff cannot decode: there the walk
/// stops and damage says where. 0, -11 for a layout libtiff cannot walk, -108 when
/// memory is short.
template <class Put>
int walkPixelSamples(TIFF* t, std::uint32_t w, std::uint32_t h, std::size_t pixelBytes, std::string* damage,
                     Put&& put, std::uint16_t plane = 0) {
  if (TIFFIsTiled(t)) {
    std::uint32_t tw = 0, tl = 0;
    TIFFGetField(t, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(t, TIFFTAG_TILELENGTH, &tl);
    const tmsize_t tileSize = TIFFTileSize(t);
    if (tw == 0 || tl == 0 || tileSize <= 0 || std::size_t(tileSize) < std::size_t(tw) * tl * pixelBytes) return -11;
    std::vector<std::uint8_t> tile;
    try {
      tile.resize(std::size_t(tileSize));
    } catch (const std::bad_alloc&) {
      return -108;
    }
    for (std::uint32_t ty = 0; ty < h; ty += tl)
      for (std::uint32_t tx = 0; tx < w; tx += tw) {
        if (!deflateStrileWhole(t, TIFFComputeTile(t, tx, ty, 0, plane)) ||
            TIFFReadTile(t, tile.data(), tx, ty, 0, plane) < 0) {
          *damage = "its tile at " + std::to_string(tx) + ", " + std::to_string(ty) + " does not decode";
          return 0;
        }
        for (std::uint32_t y = 0; y < tl && ty + y < h; ++y)
          for (std::uint32_t x = 0; x < tw && tx + x < w; ++x)
            put(tx + x, ty + y, tile.data() + (std::size_t(y) * tw + x) * pixelBytes);
      }
    return 0;
  }
  const tmsize_t lineSize = TIFFScanlineSize(t);
  if (lineSize <= 0 || std::size_t(lineSize) < std::size_t(w) * pixelBytes) return -11;
  std::vector<std::uint8_t> line;
  try {
    line.resize(static_cast<std::size_t>(lineSize));
  } catch (const std::bad_alloc&) {
    return -108;
  }
  std::uint32_t rowsPerStrip = h;
  TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
  rowsPerStrip = std::max<std::uint32_t>(rowsPerStrip, 1);
  for (std::uint32_t y = 0; y < h; ++y) {
    const bool stripStarts = y % rowsPerStrip == 0;
    if ((stripStarts && !deflateStrileWhole(t, TIFFComputeStrip(t, y, plane))) ||
        TIFFReadScanline(t, line.data(), y, plane) < 0) {
      *damage = "its row " + std::to_string(y + 1) + " does not decode";
      return 0;
    }
    for (std::uint32_t x = 0; x < w; ++x) put(x, y, line.data() + std::size_t(x) * pixelBytes);
  }
  return 0;
}

/// The context made, or the error of the walk (the context then released).
int finishWalk(int walked, CGContextRef context, std::int64_t bitsPerPixel, ImageIOReadResult* result) {
  if (walked != 0) {
    CGContextRelease(context);
    return walked;
  }
  result->context = context;
  result->bitsPerPixel = bitsPerPixel;
  return 0;
}

/// 16-bit colours (4 words a pixel, the fourth left) made straight from colours
/// premultiplied by the alpha beside them (16-bit inverted alpha, as the layer keeps it).
void unpremultiplyDeep(CGContextRef colours, CGContextRef invertedAlpha) {
  const std::size_t w = CGBitmapContextGetWidth(colours), h = CGBitmapContextGetHeight(colours);
  auto* out = static_cast<std::uint8_t*>(CGBitmapContextGetData(colours));
  const auto* alpha = static_cast<const std::uint8_t*>(CGBitmapContextGetData(invertedAlpha));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(colours);
  const std::size_t alphaRowBytes = CGBitmapContextGetBytesPerRow(invertedAlpha);
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      std::uint16_t inverted = 0;
      std::memcpy(&inverted, alpha + y * alphaRowBytes + 2 * x, 2);
      const std::uint32_t a = 65535u - inverted;
      std::uint8_t* q = out + y * rowBytes + 8 * x;
      for (int c = 0; c < 3; ++c) {
        std::uint16_t premultiplied = 0;
        std::memcpy(&premultiplied, q + 2 * c, 2);
        const std::uint16_t straight =
            std::uint16_t(a == 0 ? 0 : std::min<std::uint32_t>(65535u, (premultiplied * 65535u + a / 2) / a));
        std::memcpy(q + 2 * c, &straight, 2);
      }
    }
}

/// Images with wide samples (see wideSample): grey into 16-bit grey, colour into 16-bit
/// RGB. With alphaContext, the extra sample after the grey or the three colours is the
/// alpha: the colours (grey in all three) go into 16-bit RGB, the alpha inverted into a
/// 16-bit grey context of its own, and associated colours are made straight.
int readWideSamples(TIFF* t, std::uint32_t w, std::uint32_t h, std::uint16_t bps, std::uint16_t spp,
                    std::uint16_t format, std::uint16_t planar, bool associated, CGContextRef* alphaContext,
                    ImageIOReadResult* result) {
  if (spp == 0 || (format != SAMPLEFORMAT_UINT && format != SAMPLEFORMAT_INT && format != SAMPLEFORMAT_IEEEFP)) {
    result->damage = "its samples are complex numbers or of a kind Ordalith does not read";
    return -11;
  }
  const std::size_t sampleBytes = bps / 8;
  const bool grey = spp < 3;
  const int colours = grey ? 1 : 3;
  const bool withAlpha = alphaContext && spp > colours;
  const bool greyOut = grey && !withAlpha;
  CGColorSpaceRef space = greyOut ? CGColorSpaceCreateDeviceGray() : CGColorSpaceCreateDeviceRGB();
  CGContextRef context =
      greyOut ? CGBitmapContextCreate(nullptr, w, h, 16, 0, space, kCGImageAlphaNone | kCGBitmapByteOrder16Little)
              : CGBitmapContextCreate(nullptr, w, h, 16, 0, space,
                                      kCGImageAlphaNoneSkipLast | kCGBitmapByteOrder16Little);
  CGColorSpaceRelease(space);
  if (!context) return -108;
  CGContextRef alpha = nullptr;
  if (withAlpha) {
    CGColorSpaceRef greySpace = CGColorSpaceCreateDeviceGray();
    alpha = CGBitmapContextCreate(nullptr, w, h, 16, 0, greySpace, kCGImageAlphaNone | kCGBitmapByteOrder16Little);
    CGColorSpaceRelease(greySpace);
    if (!alpha) {
      CGContextRelease(context);
      return -108;
    }
  }
  auto* out = static_cast<std::uint8_t*>(CGBitmapContextGetData(context));
  const std::size_t outRowBytes = CGBitmapContextGetBytesPerRow(context);
  auto* alphaOut = alpha ? static_cast<std::uint8_t*>(CGBitmapContextGetData(alpha)) : nullptr;
  const std::size_t alphaRowBytes = alpha ? CGBitmapContextGetBytesPerRow(alpha) : 0;
  // Sample k of the pixel at x, y: a colour (grey to all three but without alpha), or,
  // as k = colours, the alpha.
  const auto store = [&](std::uint32_t x, std::uint32_t y, int k, std::uint16_t v) {
    if (k == colours) {
      const std::uint16_t inverted = std::uint16_t(65535 - v);
      std::memcpy(alphaOut + std::size_t(y) * alphaRowBytes + 2 * std::size_t(x), &inverted, 2);
      return;
    }
    std::uint8_t* row = out + std::size_t(y) * outRowBytes;
    if (greyOut) {
      std::memcpy(row + 2 * std::size_t(x), &v, 2);
      return;
    }
    for (int c = grey ? 0 : k; c <= (grey ? 2 : k); ++c)
      std::memcpy(row + 8 * std::size_t(x) + 2 * std::size_t(c), &v, 2);
  };
  const int samples = colours + (withAlpha ? 1 : 0);
  int walked = 0;
  if (planar == PLANARCONFIG_CONTIG) {
    walked = walkPixelSamples(t, w, h, sampleBytes * spp, &result->damage,
                              [&](std::uint32_t x, std::uint32_t y, const std::uint8_t* sample) {
                                for (int k = 0; k < samples; ++k)
                                  store(x, y, k,
                                        wideSample(sample + sampleBytes * std::size_t(k), format, sampleBytes));
                              });
  } else {
    // Separate planes: each walked on its own.
    for (int plane = 0; plane < samples && walked == 0 && result->damage.empty(); ++plane)
      walked = walkPixelSamples(
          t, w, h, sampleBytes, &result->damage,
          [&](std::uint32_t x, std::uint32_t y, const std::uint8_t* sample) {
            store(x, y, plane, wideSample(sample, format, sampleBytes));
          },
          std::uint16_t(plane));
  }
  if (walked == 0 && alpha && associated) unpremultiplyDeep(context, alpha);
  walked = finishWalk(walked, context, greyOut ? 16 : 64, result);
  if (alpha) {
    if (walked == 0)
      *alphaContext = alpha;
    else
      CGContextRelease(alpha);
  }
  return walked;
}

/// A sample of 8 or 16 bits (the machine's order, as libtiff hands it).
inline std::uint16_t sampleAt(const std::uint8_t* p, int index, bool sixteen) {
  if (!sixteen) return p[index];
  std::uint16_t v;
  std::memcpy(&v, p + 2 * index, 2);
  return v;
}

/// Grey, CMYK and deep RGB pages in their own layout (see ImageIOReadOptions); 1 when
/// the page is none of those and goes the RGB way.
int readOwnModel(TIFF* t, std::uint32_t w, std::uint32_t h, std::uint16_t bps, std::uint16_t spp,
                 std::uint16_t format, std::uint16_t planar, bool alphaKept, bool sixteenBit,
                 CGContextRef* alphaContext, ImageIOReadResult* result) {
  std::uint16_t photometric = PHOTOMETRIC_RGB, inkset = INKSET_CMYK;
  TIFFGetFieldDefaulted(t, TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetFieldDefaulted(t, TIFFTAG_INKSET, &inkset);
  if (planar != PLANARCONFIG_CONTIG || (bps != 8 && bps != 16) || format != SAMPLEFORMAT_UINT || spp == 0) return 1;
  const bool sixteen = bps == 16;
  const std::size_t pixelBytes = std::size_t(spp) * (sixteen ? 2 : 1);
  const bool greyPage = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
  const bool cmykPage = photometric == PHOTOMETRIC_SEPARATED && inkset == INKSET_CMYK && spp >= 4;
  const bool deepRGB = photometric == PHOTOMETRIC_RGB && spp >= 3 && sixteen && sixteenBit && !alphaKept;

  if (greyPage && !alphaKept) {
    // Grey keeps its depth with sixteenBit, else its high byte.
    const bool wide = sixteen && sixteenBit;
    const bool invert = photometric == PHOTOMETRIC_MINISWHITE;
    CGColorSpaceRef space = CGColorSpaceCreateDeviceGray();
    CGContextRef context = CGBitmapContextCreate(nullptr, w, h, wide ? 16 : 8, 0, space,
                                                 kCGImageAlphaNone | (wide ? kCGBitmapByteOrder16Little : 0));
    CGColorSpaceRelease(space);
    if (!context) return -108;
    auto* out = static_cast<std::uint8_t*>(CGBitmapContextGetData(context));
    const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(context);
    const auto put = [&](std::uint32_t x, std::uint32_t y, const std::uint8_t* p) {
      std::uint8_t* row = out + std::size_t(y) * rowBytes;
      std::uint16_t v = sampleAt(p, 0, sixteen);
      if (wide) {
        if (invert) v = std::uint16_t(65535 - v);
        row[2 * x] = std::uint8_t(v);
        row[2 * x + 1] = std::uint8_t(v >> 8);
      } else {
        std::uint8_t b = sixteen ? std::uint8_t(v >> 8) : std::uint8_t(v);
        row[x] = invert ? std::uint8_t(255 - b) : b;
      }
    };
    return finishWalk(walkPixelSamples(t, w, h, pixelBytes, &result->damage, put), context, wide ? 16 : 8, result);
  }
  if (cmykPage) {
    // Component k in byte k, 8 bits whatever the depth; a kept alpha (the fifth
    // sample) goes inverted into a grey context of its own when one is asked.
    CGColorSpaceRef space = CGColorSpaceCreateDeviceCMYK();
    CGContextRef context = CGBitmapContextCreate(nullptr, w, h, 8, 0, space, kCGImageAlphaNone);
    CGColorSpaceRelease(space);
    if (!context) return -108;
    CGContextRef alpha = nullptr;
    if (alphaKept && alphaContext && spp >= 5) {
      CGColorSpaceRef grey = CGColorSpaceCreateDeviceGray();
      alpha = CGBitmapContextCreate(nullptr, w, h, 8, 0, grey, kCGImageAlphaNone);
      CGColorSpaceRelease(grey);
      if (!alpha) {
        CGContextRelease(context);
        return -108;
      }
    }
    auto* out = static_cast<std::uint8_t*>(CGBitmapContextGetData(context));
    const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(context);
    auto* alphaOut = alpha ? static_cast<std::uint8_t*>(CGBitmapContextGetData(alpha)) : nullptr;
    const std::size_t alphaRowBytes = alpha ? CGBitmapContextGetBytesPerRow(alpha) : 0;
    const auto high = [&](const std::uint8_t* p, int k) {
      const std::uint16_t v = sampleAt(p, k, sixteen);
      return sixteen ? std::uint8_t(v >> 8) : std::uint8_t(v);
    };
    const auto put = [&](std::uint32_t x, std::uint32_t y, const std::uint8_t* p) {
      std::uint8_t* q = out + std::size_t(y) * rowBytes + 4 * std::size_t(x);
      for (int k = 0; k < 4; ++k) q[k] = high(p, k);
      if (alphaOut) alphaOut[std::size_t(y) * alphaRowBytes + x] = std::uint8_t(255 - high(p, 4));
    };
    const int walked = walkPixelSamples(t, w, h, pixelBytes, &result->damage, put);
    if (walked != 0 && alpha) CGContextRelease(alpha);
    if (walked == 0 && alpha) *alphaContext = alpha;
    return finishWalk(walked, context, 32, result);
  }
  if (deepRGB) {
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef context =
        CGBitmapContextCreate(nullptr, w, h, 16, 0, space, kCGImageAlphaNoneSkipLast | kCGBitmapByteOrder16Little);
    CGColorSpaceRelease(space);
    if (!context) return -108;
    auto* out = static_cast<std::uint8_t*>(CGBitmapContextGetData(context));
    const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(context);
    const auto put = [&](std::uint32_t x, std::uint32_t y, const std::uint8_t* p) {
      auto* q = reinterpret_cast<std::uint16_t*>(out + std::size_t(y) * rowBytes) + 4 * std::size_t(x);
      for (int c = 0; c < 3; ++c) q[c] = sampleAt(p, c, true);
      q[3] = 65535;
    };
    return finishWalk(walkPixelSamples(t, w, h, pixelBytes, &result->damage, put), context, 64, result);
  }
  return 1;
}

/// The context at width × height (every pixel taken from its nearest source pixel),
/// or null when it cannot be made.
CGContextRef scaledCopy(CGContextRef source, std::size_t width, std::size_t height) {
  const std::size_t sw = CGBitmapContextGetWidth(source), sh = CGBitmapContextGetHeight(source);
  const std::size_t bytesPerPixel = CGBitmapContextGetBitsPerPixel(source) / 8;
  if (sw == 0 || sh == 0 || bytesPerPixel == 0) return nullptr;
  CGContextRef scaled = CGBitmapContextCreate(nullptr, width, height, CGBitmapContextGetBitsPerComponent(source), 0,
                                              CGBitmapContextGetColorSpace(source),
                                              CGBitmapContextGetBitmapInfo(source));
  if (!scaled) return nullptr;
  const auto* in = static_cast<const std::uint8_t*>(CGBitmapContextGetData(source));
  auto* out = static_cast<std::uint8_t*>(CGBitmapContextGetData(scaled));
  const std::size_t inRow = CGBitmapContextGetBytesPerRow(source), outRow = CGBitmapContextGetBytesPerRow(scaled);
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* from = in + (y * sh / height) * inRow;
    std::uint8_t* to = out + y * outRow;
    for (std::size_t x = 0; x < width; ++x)
      std::memcpy(to + x * bytesPerPixel, from + (x * sw / width) * bytesPerPixel, bytesPerPixel);
  }
  return scaled;
}

/// The thumbnail rule of ImageIOReadOptions over a decoded picture.
void applyThumbnailRule(const ImageIOReadOptions& options, std::int64_t length, ImageIOReadResult* result,
                        CGContextRef* alphaContext) {
  if (options.fullImage || !result->context) return;
  const std::int64_t w = result->width, h = result->height, longer = std::max(w, h);
  const std::int64_t limit = options.thumbnailMaxSize > 0 ? std::min(options.thumbnailMaxSize, longer) : longer;
  std::int64_t tw = std::max<std::int64_t>(1, w * limit / longer), th = std::max<std::int64_t>(1, h * limit / longer);
  if (tw < 512 || th < 512) {
    tw = std::max<std::int64_t>(1, w / 4);
    th = std::max<std::int64_t>(1, h / 4);
  }
  if (length > 1000000000) {
    tw = std::max<std::int64_t>(1, tw / 2);
    th = std::max<std::int64_t>(1, th / 2);
  }
  if (tw == w && th == h) return;
  const auto replace = [&](CGContextRef* context) {
    if (!*context) return;
    if (CGContextRef scaled = scaledCopy(*context, std::size_t(tw), std::size_t(th))) {
      CGContextRelease(*context);
      *context = scaled;
    }
  };
  replace(&result->context);
  if (alphaContext) replace(alphaContext);
  result->width = std::int64_t(CGBitmapContextGetWidth(result->context));
  result->height = std::int64_t(CGBitmapContextGetHeight(result->context));
}

}  // namespace

int readImageWithImageIO(const std::uint8_t* bytes, std::int64_t length, ImageIOReadResult* result, bool keepAlpha,
                         bool lab, const std::uint8_t* iccProfile, std::int64_t iccLength, std::int32_t imageIndex,
                         bool sixteenBit, std::int64_t maxPixels) {
  return readImageWithImageIO(bytes, length, result, keepAlpha, lab, iccProfile, iccLength, imageIndex, sixteenBit,
                              maxPixels, ImageIOReadOptions{});
}

int readImageWithImageIO(const std::uint8_t* bytes, std::int64_t length, ImageIOReadResult* result, bool keepAlpha,
                         bool /*lab*/, const std::uint8_t* /*iccProfile*/, std::int64_t /*iccLength*/,
                         std::int32_t imageIndex, bool sixteenBit, std::int64_t maxPixels,
                         const ImageIOReadOptions& request) {
  if (request.alphaContext) *request.alphaContext = nullptr;
  if (!bytes || length < 8 || !result) return -11;
  *result = ImageIOReadResult{};
  if (isEXRData(bytes, length)) {
    const int exr = readEXRData(bytes, length, result, maxPixels, keepAlpha ? request.alphaContext : nullptr);
    if (exr == 0) applyThumbnailRule(request, length, result, keepAlpha ? request.alphaContext : nullptr);
    return exr;
  }
  MemoryFile file{bytes, toff_t(length), 0};
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return -108;
  int libraryErrors = 0;
  TIFFOpenOptionsSetErrorHandlerExtR(options, countingHandler, &libraryErrors);
  TIFFOpenOptionsSetWarningHandlerExtR(options, packBitsWarningHandler, &libraryErrors);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(std::max<std::int64_t>(maxPixels, 1) * 8 + (1 << 20)));
  std::unique_ptr<TIFF, TIFFCloser> t(TIFFClientOpenExt("memory", "rm", &file, readMemory, writeMemory, seekMemory,
                                                        closeMemory, sizeMemory, mapMemory, unmapMemory, options));
  TIFFOpenOptionsFree(options);
  if (!t) return -11;
  if (imageIndex > 0 && !TIFFSetDirectory(t.get(), tdir_t(imageIndex))) return -11;
  std::uint32_t w = 0, h = 0;
  std::uint16_t bps = 1, spp = 1, format = SAMPLEFORMAT_UINT, planar = PLANARCONFIG_CONTIG, unit = RESUNIT_INCH;
  std::uint16_t extraCount = 0;
  std::uint16_t* extra = nullptr;
  float xres = 0, yres = 0;
  TIFFGetField(t.get(), TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t.get(), TIFFTAG_IMAGELENGTH, &h);
  TIFFGetFieldDefaulted(t.get(), TIFFTAG_BITSPERSAMPLE, &bps);
  TIFFGetFieldDefaulted(t.get(), TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(t.get(), TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(t.get(), TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(t.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
  TIFFGetFieldDefaulted(t.get(), TIFFTAG_EXTRASAMPLES, &extraCount, &extra);
  TIFFGetField(t.get(), TIFFTAG_XRESOLUTION, &xres);
  TIFFGetField(t.get(), TIFFTAG_YRESOLUTION, &yres);
  if (w == 0 || h == 0 || std::int64_t(w) * h > maxPixels) return w == 0 || h == 0 ? -11 : -108;
  result->width = w;
  result->height = h;
  result->xResolution = resolutionInDPI(xres, unit);
  result->yResolution = resolutionInDPI(yres, unit);
  result->formatName = "TIFF";

  // Errors raised from here on are the pixels' (those of opening the directory were
  // answered by TIFFClientOpen and TIFFSetDirectory).
  const int errorsBeforePixels = libraryErrors;
  const auto noteLibraryErrors = [&] {
    if (result->damage.empty() && libraryErrors > errorsBeforePixels) result->damage = "libtiff could not decode it";
  };

  const bool associated = extraCount > 0 && extra && tiffExtraSampleIsAssociated(extra[0]);
  if (isWideTIFFSample(bps, format)) {
    CGContextRef* alphaContext = keepAlpha && extraCount > 0 ? request.alphaContext : nullptr;
    const int wide = readWideSamples(t.get(), w, h, bps, spp, format, planar, associated, alphaContext, result);
    noteLibraryErrors();
    if (wide == 0) applyThumbnailRule(request, length, result, alphaContext);
    return wide;
  }
  {
    std::uint32_t iccLength = 0;
    void* iccData = nullptr;
    if (TIFFGetField(t.get(), TIFFTAG_ICCPROFILE, &iccLength, &iccData) && iccData && iccLength > 0 &&
        std::int64_t(iccLength) <= length) {
      const auto* icc = static_cast<const std::uint8_t*>(iccData);
      result->iccProfile.assign(icc, icc + iccLength);
    }
  }
  std::uint16_t pagePhotometric = PHOTOMETRIC_RGB;
  TIFFGetFieldDefaulted(t.get(), TIFFTAG_PHOTOMETRIC, &pagePhotometric);
  const bool deepGreyPage = request.deepSamples && bps == 16 && spp == 1 &&
                            (pagePhotometric == PHOTOMETRIC_MINISBLACK || pagePhotometric == PHOTOMETRIC_MINISWHITE);
  if (request.ownColourModels || deepGreyPage) {
    const int own = readOwnModel(t.get(), w, h, bps, spp, format, planar, keepAlpha && extraCount > 0, sixteenBit,
                                 request.alphaContext, result);
    noteLibraryErrors();
    if (own == 0) applyThumbnailRule(request, length, result, request.alphaContext);
    if (own != 1) return own;
  }

  const bool alpha = keepAlpha && extraCount > 0;
  std::uint16_t photometric = PHOTOMETRIC_RGB, inkset = INKSET_CMYK;
  TIFFGetFieldDefaulted(t.get(), TIFFTAG_PHOTOMETRIC, &photometric);
  TIFFGetFieldDefaulted(t.get(), TIFFTAG_INKSET, &inkset);
  if (photometric == PHOTOMETRIC_SEPARATED && inkset == INKSET_CMYK && (bps == 16 || (bps == 8 && alpha && spp >= 5)) &&
      spp >= 4 && format == SAMPLEFORMAT_UINT && planar == PLANARCONFIG_CONTIG) {
    // libtiff's RGBA reading has no 16-bit CMYK (it leaves the picture black), nor the
    // alpha of 8-bit CMYK: converted here as it converts 8-bit CMYK, (1 − C)(1 − K) and
    // so on, at 16 bits. The alpha (the fifth sample), when kept, goes at 16 bits into a
    // context of its own with deepSamples, else the colours are premultiplied by it at 8
    // bits.
    const bool sixteen = bps == 16;
    const auto ink = [&](const std::uint8_t* p, int k) {
      const std::uint16_t v = sampleAt(p, k, sixteen);
      return std::uint32_t(sixteen ? v : v * 257u);
    };
    const bool withAlpha = alpha && spp >= 5;
    const bool alphaApart = withAlpha && request.deepSamples && request.alphaContext && sixteenBit;
    const bool wide = sixteenBit && (!withAlpha || alphaApart);
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef context =
        wide ? CGBitmapContextCreate(nullptr, w, h, 16, 0, space, kCGImageAlphaNoneSkipLast | kCGBitmapByteOrder16Little)
             : CGBitmapContextCreate(nullptr, w, h, 8, 0, space,
                                     withAlpha ? kCGImageAlphaPremultipliedFirst : kCGImageAlphaNoneSkipFirst);
    CGColorSpaceRelease(space);
    if (!context) return -108;
    CGContextRef alphaOut = nullptr;
    if (alphaApart) {
      CGColorSpaceRef grey = CGColorSpaceCreateDeviceGray();
      alphaOut = CGBitmapContextCreate(nullptr, w, h, 16, 0, grey, kCGImageAlphaNone | kCGBitmapByteOrder16Little);
      CGColorSpaceRelease(grey);
      if (!alphaOut) {
        CGContextRelease(context);
        return -108;
      }
    }
    auto* out = static_cast<std::uint8_t*>(CGBitmapContextGetData(context));
    const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(context);
    auto* alphaBytes = alphaOut ? static_cast<std::uint8_t*>(CGBitmapContextGetData(alphaOut)) : nullptr;
    const std::size_t alphaRowBytes = alphaOut ? CGBitmapContextGetBytesPerRow(alphaOut) : 0;
    const auto put = [&](std::uint32_t x, std::uint32_t y, const std::uint8_t* p) {
      const std::uint32_t white = 65535u - ink(p, 3);
      std::uint32_t rgb[3];
      for (int c = 0; c < 3; ++c) rgb[c] = (65535u - ink(p, c)) * white / 65535u;
      if (wide) {
        auto* q = reinterpret_cast<std::uint16_t*>(out + std::size_t(y) * rowBytes) + 4 * std::size_t(x);
        for (int c = 0; c < 3; ++c) q[c] = std::uint16_t(rgb[c]);
        q[3] = 65535;
        if (alphaBytes) {
          const std::uint16_t inverted = std::uint16_t(65535u - ink(p, 4));
          std::memcpy(alphaBytes + std::size_t(y) * alphaRowBytes + 2 * std::size_t(x), &inverted, 2);
        }
        return;
      }
      const std::uint32_t a = withAlpha ? ink(p, 4) : 65535u;
      std::uint8_t* q = out + std::size_t(y) * rowBytes + 4 * std::size_t(x);
      q[0] = std::uint8_t((a * 255u + 32767u) / 65535u);
      for (int c = 0; c < 3; ++c)
        q[1 + c] = std::uint8_t((std::uint64_t(rgb[c]) * a / 65535u * 255u + 32767u) / 65535u);
    };
    const std::size_t pixelBytes = std::size_t(spp) * (sixteen ? 2 : 1);
    const int walked =
        finishWalk(walkPixelSamples(t.get(), w, h, pixelBytes, &result->damage, put), context, wide ? 64 : 32, result);
    noteLibraryErrors();
    if (walked != 0) {
      if (alphaOut) CGContextRelease(alphaOut);
      return walked;
    }
    if (alphaOut) *request.alphaContext = alphaOut;
    applyThumbnailRule(request, length, result, alphaOut ? request.alphaContext : nullptr);
    return walked;
  }
  const bool greyPage = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
  // The extra sample is the alpha whatever it says it is; only an associated one has
  // premultiplied colours.
  const bool straightRGB = extra && !associated && photometric == PHOTOMETRIC_RGB && spp >= 4;
  // 16-bit RGB with associated alpha, whose 16 bits libtiff's RGBA reading would drop: its
  // colours are made straight here, at 16 bits.
  const bool deepAssociatedRGB = request.deepSamples && sixteenBit && associated &&
                                 photometric == PHOTOMETRIC_RGB && spp >= 4 && bps == 16;
  const bool greyWithAlpha = extra && greyPage && spp >= 2;
  // 16-bit RGB without a kept alpha, whose 16 bits libtiff's RGBA reading would drop.
  const bool deepRGBOnly = request.deepSamples && sixteenBit && !alpha && bps == 16 && format == SAMPLEFORMAT_UINT &&
                           photometric == PHOTOMETRIC_RGB && spp >= 3;
  if ((alpha && request.alphaContext && (straightRGB || greyWithAlpha || deepAssociatedRGB) && (bps == 8 || bps == 16) &&
       format == SAMPLEFORMAT_UINT) ||
      deepRGBOnly) {
    // Straight alpha stays straight (associated alpha over grey is made straight): the
    // colours as they are, and the alpha (inverted) in a grey context of its own, from
    // contiguous samples or separate planes alike. libtiff's RGBA reading would
    // premultiply them, and the colours under a low alpha would be lost. Grey with alpha
    // keeps its 16 bits, as our own decoders keep them, and so does RGB with deepSamples.
    const bool sixteen = bps == 16;
    const bool deep = (greyWithAlpha || request.deepSamples) && sixteen && sixteenBit;
    const bool keepsAlpha = !deepRGBOnly;
    const int colours = greyWithAlpha ? 1 : 3;
    const std::size_t sampleBytes = sixteen ? 2 : 1;
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef context =
        deep ? CGBitmapContextCreate(nullptr, w, h, 16, 0, space, kCGImageAlphaNoneSkipLast | kCGBitmapByteOrder16Little)
             : CGBitmapContextCreate(nullptr, w, h, 8, 0, space, kCGImageAlphaNoneSkipFirst);
    CGColorSpaceRelease(space);
    if (!context) return -108;
    CGContextRef alphaOut = nullptr;
    if (keepsAlpha) {
      CGColorSpaceRef grey = CGColorSpaceCreateDeviceGray();
      alphaOut = CGBitmapContextCreate(nullptr, w, h, deep ? 16 : 8, 0, grey,
                                       kCGImageAlphaNone | (deep ? kCGBitmapByteOrder16Little : 0));
      CGColorSpaceRelease(grey);
      if (!alphaOut) {
        CGContextRelease(context);
        return -108;
      }
    }
    auto* out = static_cast<std::uint8_t*>(CGBitmapContextGetData(context));
    const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(context);
    auto* alphaBytes = alphaOut ? static_cast<std::uint8_t*>(CGBitmapContextGetData(alphaOut)) : nullptr;
    const std::size_t alphaRowBytes = alphaOut ? CGBitmapContextGetBytesPerRow(alphaOut) : 0;
    const int samples = colours + (keepsAlpha ? 1 : 0);
    const bool invertGrey = photometric == PHOTOMETRIC_MINISWHITE;
    // Sample k of the pixel at x, y, widened to 16 bits: a colour (grey to all three) or,
    // as k = colours, the alpha.
    const auto store = [&](std::uint32_t x, std::uint32_t y, int k, std::uint16_t v) {
      if (k == colours) {
        std::uint8_t* a = alphaBytes + std::size_t(y) * alphaRowBytes;
        if (deep) {
          const std::uint16_t inverted = std::uint16_t(65535 - v);
          std::memcpy(a + 2 * std::size_t(x), &inverted, 2);
        } else {
          a[x] = std::uint8_t(255 - (v >> 8));
        }
        return;
      }
      if (greyWithAlpha && invertGrey) v = std::uint16_t(65535 - v);
      for (int c = greyWithAlpha ? 0 : k; c <= (greyWithAlpha ? 2 : k); ++c) {
        if (deep)
          std::memcpy(out + std::size_t(y) * rowBytes + 8 * std::size_t(x) + 2 * std::size_t(c), &v, 2);
        else
          out[std::size_t(y) * rowBytes + 4 * std::size_t(x) + 1 + std::size_t(c)] = std::uint8_t(v >> 8);
      }
      if (!deep) out[std::size_t(y) * rowBytes + 4 * std::size_t(x)] = 255;
    };
    const auto wide = [&](const std::uint8_t* p, int k) {
      const std::uint16_t v = sampleAt(p, k, sixteen);
      return sixteen ? v : std::uint16_t(v * 257);
    };
    int walked = 0;
    if (planar == PLANARCONFIG_CONTIG) {
      walked = walkPixelSamples(t.get(), w, h, std::size_t(spp) * sampleBytes, &result->damage,
                                [&](std::uint32_t x, std::uint32_t y, const std::uint8_t* p) {
                                  for (int k = 0; k < samples; ++k) store(x, y, k, wide(p, k));
                                });
    } else {
      for (int plane = 0; plane < samples && walked == 0 && result->damage.empty(); ++plane)
        walked = walkPixelSamples(
            t.get(), w, h, sampleBytes, &result->damage,
            [&](std::uint32_t x, std::uint32_t y, const std::uint8_t* p) { store(x, y, plane, wide(p, 0)); },
            std::uint16_t(plane));
    }
    if (walked == 0 && greyWithAlpha && associated) {
      // Associated alpha: the grey divided by it.
      for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
          const std::uint8_t* a = alphaBytes + std::size_t(y) * alphaRowBytes;
          std::uint16_t inverted = 0;
          if (deep) std::memcpy(&inverted, a + 2 * std::size_t(x), 2);
          const std::uint32_t alphaValue = deep ? 65535u - inverted : (255u - a[x]) * 257u;
          std::uint8_t* q = out + std::size_t(y) * rowBytes + (deep ? 8 : 4) * std::size_t(x);
          std::uint16_t g = 0;
          if (deep) std::memcpy(&g, q, 2);
          const std::uint32_t premultiplied = deep ? g : q[1] * 257u;
          const std::uint16_t straight = std::uint16_t(
              alphaValue == 0 ? 0 : std::min<std::uint32_t>(65535u, (premultiplied * 65535u + alphaValue / 2) / alphaValue));
          store(x, y, 0, invertGrey ? std::uint16_t(65535 - straight) : straight);
        }
    }
    if (walked == 0 && deepAssociatedRGB && deep) unpremultiplyDeep(context, alphaOut);
    walked = finishWalk(walked, context, deep ? 64 : 32, result);
    noteLibraryErrors();
    if (walked != 0) {
      if (alphaOut) CGContextRelease(alphaOut);
      return walked;
    }
    if (alphaOut) *request.alphaContext = alphaOut;
    applyThumbnailRule(request, length, result, alphaOut ? request.alphaContext : nullptr);
    return 0;
  }
  char message[1024] = {};
  if (!TIFFRGBAImageOK(t.get(), message)) return -11;
  CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
  CGContextRef context = CGBitmapContextCreate(nullptr, w, h, 8, 0, rgb,
                                               alpha ? kCGImageAlphaPremultipliedFirst : kCGImageAlphaNoneSkipFirst);
  CGColorSpaceRelease(rgb);
  if (!context) return -108;
  std::unique_ptr<std::uint32_t[]> raster(new (std::nothrow) std::uint32_t[std::size_t(w) * h]());
  if (!raster) {
    CGContextRelease(context);
    return -108;
  }
  for (std::uint32_t s = 0; s < TIFFNumberOfStrips(t.get()) && result->damage.empty(); ++s)
    if (!deflateStrileWhole(t.get(), s)) result->damage = "its Deflate data does not decode";
  // A damaged file gives the rows before the damage, and says so.
  if (!TIFFReadRGBAImageOriented(t.get(), w, h, raster.get(), ORIENTATION_TOPLEFT, 1) && result->damage.empty())
    result->damage = "libtiff could not decode it";
  noteLibraryErrors();
  auto* out = static_cast<std::uint8_t*>(CGBitmapContextGetData(context));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(context);
  // libtiff takes an unspecified extra sample beside three or more colours for an
  // associated alpha and hands its colours as they are: straight, premultiplied here.
  const bool premultiplyHere = alpha && !associated && extra && extra[0] == EXTRASAMPLE_UNSPECIFIED && spp > 3;
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::uint32_t* src = raster.get() + std::size_t(y) * w;
    std::uint8_t* dst = out + std::size_t(y) * rowBytes;
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint32_t p = src[x];
      const std::uint32_t a = alpha ? TIFFGetA(p) : 255;
      const auto colour = [&](std::uint32_t c) {
        return std::uint8_t(premultiplyHere ? (c * a + 127) / 255 : c);
      };
      dst[4 * x] = std::uint8_t(a);
      dst[4 * x + 1] = colour(TIFFGetR(p));
      dst[4 * x + 2] = colour(TIFFGetG(p));
      dst[4 * x + 3] = colour(TIFFGetB(p));
    }
  }
  result->context = context;
  result->bitsPerPixel = 32;
  applyThumbnailRule(request, length, result, nullptr);
  return 0;
}

namespace {

/// Keeps the first error libtiff raises, in its own words.
int recordingHandler(TIFF*, void* user, const char*, const char* format, va_list args) {
  auto* reason = static_cast<std::string*>(user);
  if (reason && reason->empty()) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    *reason = text;
    if (reason->empty()) *reason = "libtiff cannot read its directory";
  }
  return 1;
}

}  // namespace

std::string tiffDirectoryError(const std::uint8_t* bytes, std::int64_t length, std::int32_t imageIndex) {
  if (!bytes || length < 8) return "it is too short to hold a directory";
  MemoryFile file{bytes, toff_t(length), 0};
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return {};
  std::string reason;
  TIFFOpenOptionsSetErrorHandlerExtR(options, recordingHandler, &reason);
  TIFFOpenOptionsSetWarningHandlerExtR(options, quietHandler, nullptr);
  // The header alone: the directory asked for is the only one read, and its strip
  // arrays are loaded as the pixels would ask for them, not here.
  std::unique_ptr<TIFF, TIFFCloser> t(TIFFClientOpenExt("memory", "rmhD", &file, readMemory, writeMemory,
                                                        seekMemory, closeMemory, sizeMemory, mapMemory, unmapMemory,
                                                        options));
  TIFFOpenOptionsFree(options);
  if (!t) return reason.empty() ? "libtiff cannot open it" : reason;
  if (!TIFFSetDirectory(t.get(), tdir_t(std::max(imageIndex, 0))) && reason.empty())
    reason = "libtiff cannot read its directory";
  return reason;
}

bool tiffExtraSampleIsAssociated(int extraSample) { return extraSample == EXTRASAMPLE_ASSOCALPHA; }

bool isWideTIFFSample(int bitsPerSample, int sampleFormat) {
  return bitsPerSample == 32 || bitsPerSample == 64 || bitsPerSample == 128 ||
         (sampleFormat == SAMPLEFORMAT_INT && (bitsPerSample == 8 || bitsPerSample == 16)) ||
         (sampleFormat == SAMPLEFORMAT_IEEEFP && bitsPerSample == 16) || sampleFormat == SAMPLEFORMAT_COMPLEXINT ||
         sampleFormat == SAMPLEFORMAT_COMPLEXIEEEFP;
}

bool platformReaderDecodesCompression(int compression) {
  return compression > 0 && compression <= 0xFFFF && TIFFIsCODECConfigured(std::uint16_t(compression)) != 0;
}

std::vector<int> platformReaderCompressions() {
  std::vector<int> codes;
  if (TIFFCodec* codecs = TIFFGetConfiguredCODECs()) {
    for (const TIFFCodec* c = codecs; c->name; ++c) codes.push_back(int(c->scheme));
    _TIFFfree(codecs);
  }
  return codes;
}

}  // namespace od
