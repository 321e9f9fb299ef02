#include "Platform/ImageIO/RawImageReading.h"

#include "Platform/ImageIO/LibRawApi.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <utility>

#include "Platform/CarbonCore/PathKinds.h"
#include "Platform/Quartz/QuartzTasks.h"

namespace od {

namespace {

struct LibRawHolder {
  libraw_data_t* raw = libraw_init(0);
  ~LibRawHolder() {
    if (raw) libraw_close(raw);
  }
  /// The engine, its buffers with it, handed to whoever frees it with releaseEngine.
  libraw_data_t* release() { return std::exchange(raw, nullptr); }
};

/// The release of a context whose pixels are the engine's own developed picture.
void releaseEngine(void* engine, void*) { libraw_close(static_cast<libraw_data_t*>(engine)); }

struct ProcessedHolder {
  libraw_processed_image_t* image = nullptr;
  ~ProcessedHolder() {
    if (image) libraw_dcraw_clear_mem(image);
  }
};

/// Opens the file from memory or its path; 0 or the open's error.
int openRawSource(libraw_data_t* raw, const std::uint8_t* bytes, std::int64_t length, const std::string& path) {
  if (bytes && length > 0) return libraw_open_buffer(raw, const_cast<std::uint8_t*>(bytes), std::size_t(length));
  if (path.empty()) return LIBRAW_IO_ERROR;
  // LibRaw reads the file through a name of its own; the held descriptor's name keeps
  // a named pipe out and the file in place while it reads.
  const UserFileName file(path);
  if (!file) return LIBRAW_IO_ERROR;
  return libraw_open_file(raw, file.name().c_str());
}

}  // namespace

int readRawImageWithLibRaw(const std::uint8_t* bytes, std::int64_t length, const std::string& path,
                           const RawDevelopOptions& options, ImageIOReadResult* result) {
  *result = ImageIOReadResult{};
  if (!librawapi::available()) return -11;
  LibRawHolder holder;
  if (!holder.raw) return -108;
  libraw_data_t* raw = holder.raw;
  raw->params.output_bps = options.sixteenBit ? 16 : 8;
  raw->params.half_size = options.halfSize ? 1 : 0;
  raw->params.user_qual = options.quality;
  raw->params.use_camera_wb = options.cameraWhiteBalance ? 1 : 0;
  raw->params.use_auto_wb = options.autoWhiteBalance ? 1 : 0;
  raw->params.bright = float(options.brightness < 0.1 ? 1.0 : options.brightness);
  raw->params.four_color_rgb = options.fourColor ? 1 : 0;
  raw->params.user_black = options.blackLevel;
  raw->params.output_color = options.outputColor == 2 ? 2 : 1;
  if (options.linear) {
    raw->params.gamm[0] = 1.0;
    raw->params.gamm[1] = 1.0;
    raw->params.no_auto_bright = 1;
  }
  if (openRawSource(raw, bytes, length, path) != LIBRAW_SUCCESS) return -11;
  // The header decides what the development may cost before anything is unpacked.
  const std::int64_t rawPixels = std::int64_t(raw->sizes.raw_width) * raw->sizes.raw_height;
  const std::int64_t pixels = std::int64_t(raw->sizes.width) * raw->sizes.height;
  if (rawPixels <= 0 || pixels <= 0) return -11;
  if (rawPixels > options.maxPixels || pixels > options.maxPixels) return -108;
  if (libraw_unpack(raw) != LIBRAW_SUCCESS) return -11;
  const int processed = libraw_dcraw_process(raw);
  if (processed == LIBRAW_UNSUFFICIENT_MEMORY) return -108;
  if (processed != LIBRAW_SUCCESS) return -11;
  // The developed picture goes straight into the context's rows, no full-size image of
  // the engine's in between: the engine writes each row's 3-sample pixels at the start of
  // the row, and each row is widened in place to the context's 4 components.
  auto* engine = static_cast<LibRaw*>(raw->parent_class);
  int width = 0, height = 0, colors = 0, bps = 0;
  librawapi::api().getMemImageFormat(engine, &width, &height, &colors, &bps);
  if (width <= 0 || height <= 0 || colors != 3 || (bps != 8 && bps != 16)) return -11;
  const std::size_t w = std::size_t(width), h = std::size_t(height);
  const bool deep = bps == 16;

  // A 16-bit development that is not turned holds its pixels as 4 samples of 16 bits,
  // row after row: the context's own layout and size. The output goes over them in
  // place (each pixel's 3 samples written at or before where its 4 were read) and the
  // context takes the engine's buffer over, the engine freed with the context: the
  // picture is held once, not twice.
  const bool inPlace = deep && raw->image && raw->sizes.flip == 0 && std::size_t(raw->sizes.iwidth) == w &&
                       std::size_t(raw->sizes.iheight) == h;
  CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
  CGContextRef context =
      inPlace ? CGBitmapContextCreateWithData(raw->image, w, h, 16, w * 8, rgb,
                                              kCGImageAlphaNoneSkipLast | kCGBitmapByteOrder16Little, releaseEngine,
                                              raw)
      : deep  ? CGBitmapContextCreate(nullptr, w, h, 16, 0, rgb, kCGImageAlphaNoneSkipLast | kCGBitmapByteOrder16Little)
              : CGBitmapContextCreate(nullptr, w, h, 8, 0, rgb, kCGImageAlphaNoneSkipFirst);
  CGColorSpaceRelease(rgb);
  if (!context) return -108;
  if (inPlace) holder.release();
  auto* out = static_cast<std::uint8_t*>(CGBitmapContextGetData(context));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(context);
  if (rowBytes > std::size_t(std::numeric_limits<int>::max()) ||
      librawapi::api().copyMemImage(engine, out, int(rowBytes), 0) != LIBRAW_SUCCESS) {
    CGContextRelease(context);
    return -11;
  }
  struct Widening {
    std::uint8_t* out;
    std::size_t rowBytes, w, h, bands;
    bool deep;
  } widening{out, rowBytes, w, h, std::max<std::size_t>(1, std::min<std::size_t>(quartzTaskBands(), h)), deep};
  // From each row's end towards its start: a pixel's 4 components never reach the samples
  // of a pixel to its left.
  runQuartzTasks(widening.bands, [](void* info, std::size_t band) {
    const Widening& k = *static_cast<const Widening*>(info);
    const std::size_t first = k.h * band / k.bands, end = k.h * (band + 1) / k.bands;
    for (std::size_t y = first; y < end; ++y) {
      std::uint8_t* row = k.out + y * k.rowBytes;
      if (k.deep) {
        // The engine's 16-bit samples are in the machine's order, as the context's are.
        auto* d = reinterpret_cast<std::uint16_t*>(row);
        for (std::size_t x = k.w; x-- > 0;) {
          const std::uint16_t r = d[3 * x], g = d[3 * x + 1], b = d[3 * x + 2];
          d[4 * x] = r, d[4 * x + 1] = g, d[4 * x + 2] = b, d[4 * x + 3] = 0xFFFF;
        }
      } else {
        for (std::size_t x = k.w; x-- > 0;) {
          const std::uint8_t r = row[3 * x], g = row[3 * x + 1], b = row[3 * x + 2];
          row[4 * x] = 255, row[4 * x + 1] = r, row[4 * x + 2] = g, row[4 * x + 3] = b;
        }
      }
    }
  }, &widening);
  result->context = context;
  result->width = std::int64_t(w);
  result->height = std::int64_t(h);
  result->bitsPerPixel = deep ? 64 : 32;
  result->formatName = std::string("RAW ") + raw->idata.make + " " + raw->idata.model;
  return 0;
}

bool isRawFileKnownToLibRaw(const std::uint8_t* bytes, std::int64_t length, const std::string& path) {
  LibRawHolder holder;
  return holder.raw && openRawSource(holder.raw, bytes, length, path) == LIBRAW_SUCCESS &&
         holder.raw->sizes.raw_width > 0 && holder.raw->sizes.raw_height > 0;
}

bool extractRawThumbnailJPEGWithLibRaw(const std::uint8_t* bytes, std::int64_t length, const std::string& path,
                                       std::vector<std::uint8_t>* jpeg) {
  jpeg->clear();
  LibRawHolder holder;
  if (!holder.raw || openRawSource(holder.raw, bytes, length, path) != LIBRAW_SUCCESS) return false;
  if (libraw_unpack_thumb(holder.raw) != LIBRAW_SUCCESS) return false;
  int error = 0;
  ProcessedHolder thumb{libraw_dcraw_make_mem_thumb(holder.raw, &error)};
  if (!thumb.image || thumb.image->type != LIBRAW_IMAGE_JPEG) return false;
  try {
    jpeg->assign(thumb.image->data, thumb.image->data + thumb.image->data_size);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace od
