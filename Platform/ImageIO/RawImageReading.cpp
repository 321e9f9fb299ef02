#include "Platform/ImageIO/RawImageReading.h"

#include "Platform/ImageIO/LibRawApi.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace od {

namespace {

struct LibRawHolder {
  libraw_data_t* raw = libraw_init(0);
  ~LibRawHolder() {
    if (raw) libraw_close(raw);
  }
};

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
  return libraw_open_file(raw, path.c_str());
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
  int error = 0;
  ProcessedHolder image{libraw_dcraw_make_mem_image(raw, &error)};
  if (!image.image || image.image->type != LIBRAW_IMAGE_BITMAP || image.image->colors != 3) return -11;
  const std::size_t w = image.image->width, h = image.image->height;
  const bool deep = image.image->bits == 16;

  CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
  CGContextRef context =
      deep ? CGBitmapContextCreate(nullptr, w, h, 16, 0, rgb, kCGImageAlphaNoneSkipLast | kCGBitmapByteOrder16Little)
           : CGBitmapContextCreate(nullptr, w, h, 8, 0, rgb, kCGImageAlphaNoneSkipFirst);
  CGColorSpaceRelease(rgb);
  if (!context) return -108;
  auto* out = static_cast<std::uint8_t*>(CGBitmapContextGetData(context));
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(context);
  const std::uint8_t* src = image.image->data;
  for (std::size_t y = 0; y < h; ++y) {
    std::uint8_t* row = out + y * rowBytes;
    if (deep) {
      // LibRaw's 16-bit samples are in the machine's order, as the context's are.
      const auto* s = reinterpret_cast<const std::uint16_t*>(src + y * w * 6);
      auto* d = reinterpret_cast<std::uint16_t*>(row);
      for (std::size_t x = 0; x < w; ++x, s += 3, d += 4) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        d[3] = 0xFFFF;
      }
    } else {
      const std::uint8_t* s = src + y * w * 3;
      for (std::size_t x = 0; x < w; ++x, s += 3, row += 4) {
        row[0] = 255;
        row[1] = s[0];
        row[2] = s[1];
        row[3] = s[2];
      }
    }
  }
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
