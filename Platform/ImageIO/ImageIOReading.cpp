#include "Platform/ImageIO/ImageIOReading.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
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

/// libtiff's complaints about a damaged file stay quiet: the caller gets an error code.
int quietHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TIFFCloser {
  void operator()(TIFF* t) const {
    if (t) TIFFClose(t);
  }
};

double resolutionInDPI(float value, std::uint16_t unit) {
  if (!(value > 0) || !std::isfinite(value)) return 72;
  return unit == RESUNIT_CENTIMETER ? double(value) * 2.54 : double(value);
}

/// A 32-bit sample (float, unsigned or signed integer) as a 16-bit value.
std::uint16_t wideSample(const std::uint8_t* p, std::uint16_t format) {
  std::uint32_t bits;
  std::memcpy(&bits, p, 4);
  if (format == SAMPLEFORMAT_IEEEFP) {
    float f;
    std::memcpy(&f, &bits, 4);
    if (!(f > 0)) return 0;
    if (f >= 1) return 65535;
    return std::uint16_t(std::lround(f * 65535.0f));
  }
  if (format == SAMPLEFORMAT_INT) return std::uint16_t((std::int64_t(std::int32_t(bits)) + 0x80000000LL) >> 16);
  return std::uint16_t(bits >> 16);
}

/// Images with 32-bit samples: grey into 16-bit grey, colour into 16-bit RGB.
int readWideSamples(TIFF* t, std::uint32_t w, std::uint32_t h, std::uint16_t spp, std::uint16_t format,
                    std::uint16_t planar, ImageIOReadResult* result) {
  if (planar != PLANARCONFIG_CONTIG || spp == 0) return -11;
  const bool grey = spp < 3;
  CGColorSpaceRef space = grey ? CGColorSpaceCreateDeviceGray() : CGColorSpaceCreateDeviceRGB();
  CGContextRef context =
      grey ? CGBitmapContextCreate(nullptr, w, h, 16, 0, space, kCGImageAlphaNone | kCGBitmapByteOrder16Little)
           : CGBitmapContextCreate(nullptr, w, h, 16, 0, space, kCGImageAlphaNoneSkipLast | kCGBitmapByteOrder16Little);
  CGColorSpaceRelease(space);
  if (!context) return -108;
  auto* out = static_cast<std::uint8_t*>(CGBitmapContextGetData(context));
  const std::size_t outRowBytes = CGBitmapContextGetBytesPerRow(context);
  const auto putPixel = [&](std::uint32_t x, std::uint32_t y, const std::uint8_t* sample) {
    std::uint8_t* row = out + std::size_t(y) * outRowBytes;
    if (grey) {
      const std::uint16_t v = wideSample(sample, format);
      row[2 * x] = std::uint8_t(v);
      row[2 * x + 1] = std::uint8_t(v >> 8);
    } else {
      for (int c = 0; c < 3; ++c) {
        const std::uint16_t v = wideSample(sample + 4 * c, format);
        row[8 * std::size_t(x) + 2 * c] = std::uint8_t(v);
        row[8 * std::size_t(x) + 2 * c + 1] = std::uint8_t(v >> 8);
      }
    }
  };
  const std::size_t pixelBytes = 4 * std::size_t(spp);
  if (TIFFIsTiled(t)) {
    std::uint32_t tw = 0, tl = 0;
    TIFFGetField(t, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(t, TIFFTAG_TILELENGTH, &tl);
    const tmsize_t tileSize = TIFFTileSize(t);
    if (tw == 0 || tl == 0 || tileSize <= 0 || std::size_t(tileSize) < std::size_t(tw) * tl * pixelBytes) {
      CGContextRelease(context);
      return -11;
    }
    std::vector<std::uint8_t> tile;
    try {
      tile.resize(std::size_t(tileSize));
    } catch (const std::bad_alloc&) {
      CGContextRelease(context);
      return -108;
    }
    for (std::uint32_t ty = 0; ty < h; ty += tl)
      for (std::uint32_t tx = 0; tx < w; tx += tw) {
        if (TIFFReadTile(t, tile.data(), tx, ty, 0, 0) < 0) continue;
        for (std::uint32_t y = 0; y < tl && ty + y < h; ++y)
          for (std::uint32_t x = 0; x < tw && tx + x < w; ++x)
            putPixel(tx + x, ty + y, tile.data() + (std::size_t(y) * tw + x) * pixelBytes);
      }
  } else {
    const tmsize_t lineSize = TIFFScanlineSize(t);
    if (lineSize <= 0 || std::size_t(lineSize) < std::size_t(w) * pixelBytes) {
      CGContextRelease(context);
      return -11;
    }
    std::vector<std::uint8_t> line(static_cast<std::size_t>(lineSize));
    for (std::uint32_t y = 0; y < h; ++y) {
      if (TIFFReadScanline(t, line.data(), y, 0) < 0) break;
      for (std::uint32_t x = 0; x < w; ++x) putPixel(x, y, line.data() + std::size_t(x) * pixelBytes);
    }
  }
  result->context = context;
  result->bitsPerPixel = grey ? 16 : 64;
  return 0;
}

}  // namespace

int readImageWithImageIO(const std::uint8_t* bytes, std::int64_t length, ImageIOReadResult* result, bool keepAlpha,
                         bool /*lab*/, const std::uint8_t* /*iccProfile*/, std::int64_t /*iccLength*/,
                         std::int32_t imageIndex, bool /*sixteenBit*/, std::int64_t maxPixels) {
  if (!bytes || length < 8 || !result) return -11;
  *result = ImageIOReadResult{};
  MemoryFile file{bytes, toff_t(length), 0};
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return -108;
  TIFFOpenOptionsSetErrorHandlerExtR(options, quietHandler, nullptr);
  TIFFOpenOptionsSetWarningHandlerExtR(options, quietHandler, nullptr);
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

  if (bps == 32) return readWideSamples(t.get(), w, h, spp, format, planar, result);

  char message[1024] = {};
  if (!TIFFRGBAImageOK(t.get(), message)) return -11;
  const bool alpha = keepAlpha && extraCount > 0;
  CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
  CGContextRef context = CGBitmapContextCreate(nullptr, w, h, 8, 0, rgb,
                                               alpha ? kCGImageAlphaPremultipliedFirst : kCGImageAlphaNoneSkipFirst);
  CGColorSpaceRelease(rgb);
  if (!context) return -108;
  std::unique_ptr<std::uint32_t[]> raster(new (std::nothrow) std::uint32_t[std::size_t(w) * h]);
  if (!raster) {
    CGContextRelease(context);
    return -108;
  }
  // A damaged file still gives the rows that could be read.
  TIFFReadRGBAImageOriented(t.get(), w, h, raster.get(), ORIENTATION_TOPLEFT, 0);
  auto* out = static_cast<std::uint8_t*>(CGBitmapContextGetData(context));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(context);
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::uint32_t* src = raster.get() + std::size_t(y) * w;
    std::uint8_t* dst = out + std::size_t(y) * rowBytes;
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint32_t p = src[x];
      dst[4 * x] = alpha ? std::uint8_t(TIFFGetA(p)) : 255;
      dst[4 * x + 1] = std::uint8_t(TIFFGetR(p));
      dst[4 * x + 2] = std::uint8_t(TIFFGetG(p));
      dst[4 * x + 3] = std::uint8_t(TIFFGetB(p));
    }
  }
  result->context = context;
  result->bitsPerPixel = 32;
  return 0;
}

}  // namespace od
