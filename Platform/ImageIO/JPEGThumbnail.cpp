/*
 * Decodes JPEG bytes from memory through libjpeg at a reduced scale, turns the pixels by the
 * orientation and wraps them in a CGImage; a second entry point stops after the header and reports
 * what it found. Both set up error handling the same way: a fatal libjpeg error jumps back to the
 * setjmp of the function that was called, which destroys the decompressor and answers null or
 * false. In the thumbnail path the pixels live in a malloc'd buffer that passes from the decode
 * through the optional turn to the data provider.
 */
#include "Platform/ImageIO/JPEGThumbnail.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

namespace od {
namespace {

// libjpeg reports errors by longjmp: nothing with a destructor lives across the decode.
struct ThumbnailJpegError {
  // Must stay the first member: libjpeg knows only this part, and thumbnailJpegErrorExit casts its
  // address back to the whole struct.
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return, and its default ends the process.
void thumbnailJpegErrorExit(j_common_ptr c) {
  std::longjmp(reinterpret_cast<ThumbnailJpegError*>(c->err)->jump, 1);
}
// Silences libjpeg's text on standard error; warnings still count in num_warnings, which the
// thumbnail checks.
void thumbnailJpegQuietMessage(j_common_ptr) {}

void freeThumbnailPixels(void*, const void* data, std::size_t) { std::free(const_cast<void*>(data)); }

// Rounds up as libjpeg does: a side of 801 at 1/8 gives (801 + 7) / 8 = 101. The product is 64-bit
// so that a large side cannot overflow.
std::uint32_t scaledSide(std::uint32_t side, int m) { return std::uint32_t((std::uint64_t(side) * m + 7) / 8); }

// Turns a top-down, tightly packed picture of `channels` bytes per pixel by the EXIF
// orientation into a new buffer; swaps width and height for the turns by a quarter.
std::uint8_t* orientThumbnailPixels(const std::uint8_t* src, std::uint32_t w, std::uint32_t h, int channels,
                                    int orientation, std::uint32_t* outW, std::uint32_t* outH) {
  const bool swap = orientation >= 5 && orientation <= 8;
  const std::uint32_t ow = swap ? h : w, oh = swap ? w : h;
  auto* dst = static_cast<std::uint8_t*>(std::malloc(std::size_t(ow) * oh * channels));
  if (!dst) return nullptr;
  for (std::uint32_t y = 0; y < oh; ++y) {
    std::uint8_t* row = dst + std::size_t(y) * ow * channels;
    for (std::uint32_t x = 0; x < ow; ++x) {
      // The stored pixel shown at (x, y).
      std::uint32_t sx = x, sy = y;
      switch (orientation) {
        case 2: sx = w - 1 - x; break;
        case 3: sx = w - 1 - x; sy = h - 1 - y; break;
        case 4: sy = h - 1 - y; break;
        case 5: sx = y; sy = x; break;
        // A stored 3 x 2 picture comes out 2 x 3 here: (0, 0) takes the stored (0, 1), the bottom
        // left, and (1, 0) takes (0, 0).
        case 6: sx = y; sy = h - 1 - x; break;
        case 7: sx = w - 1 - y; sy = h - 1 - x; break;
        case 8: sx = w - 1 - y; sy = x; break;
        default: break;
      }
      std::memcpy(row + std::size_t(x) * channels, src + (std::size_t(sy) * w + sx) * channels, channels);
    }
  }
  *outW = ow;
  *outH = oh;
  return dst;
}

}  // namespace

int ODJPEGThumbnailScale(std::uint32_t width, std::uint32_t height, std::uint32_t maxPixelSize) {
  // For 800 x 600 and a target of 256, 2/8 gives 200 and 3/8 gives 300, so the answer is 3.
  for (int m = 1; m < 8; ++m) {
    if (scaledSide(width, m) >= maxPixelSize || scaledSide(height, m) >= maxPixelSize) return m;
  }
  return 8;
}

CGImageRef ODCreateJPEGThumbnail(const std::uint8_t* data, std::size_t length, std::uint32_t maxPixelSize,
                                 int orientation) {
  // The upper bound keeps the cast to unsigned long lossless even where that type has 32 bits.
  if (!data || length < 4 || length > 0xFFFFFFFFu) return nullptr;
  jpeg_decompress_struct cinfo;
  ThumbnailJpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = thumbnailJpegErrorExit;
  err.mgr.output_message = thumbnailJpegQuietMessage;
  // Volatile: changed between setjmp and a possible longjmp.
  std::uint8_t* volatile pixels = nullptr;
  // Armed before the first libjpeg call that can fail. pixels is null until its malloc, so the
  // free also holds for errors in the header.
  if (setjmp(err.jump)) {
    std::free(pixels);
    jpeg_destroy_decompress(&cinfo);
    return nullptr;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(length));
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&cinfo);
    return nullptr;
  }
  const std::uint64_t blocksAcross = (std::uint64_t(cinfo.image_width) + 7) / 8;
  const std::uint64_t blocksDown = (std::uint64_t(cinfo.image_height) + 7) / 8;
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  // 2,048 bytes allow 16,384 blocks, while a frame of 65,535 x 65,535 claims 8,192 x 8,192 =
  // 67,108,864 and is refused.
  if (cmyk || blocksAcross * blocksDown > std::uint64_t(length) * 8) {
    jpeg_destroy_decompress(&cinfo);
    return nullptr;
  }
  const bool grey = cinfo.num_components == 1;
  // Reading the header sets defaults for the output, so colour space and scale are chosen after it
  // and before jpeg_start_decompress, which fixes the output size.
  cinfo.out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  cinfo.scale_num = unsigned(ODJPEGThumbnailScale(cinfo.image_width, cinfo.image_height, maxPixelSize));
  cinfo.scale_denom = 8;
  jpeg_start_decompress(&cinfo);
  const std::uint32_t w = cinfo.output_width, h = cinfo.output_height;
  const int channels = cinfo.output_components;
  const std::size_t rowBytes = std::size_t(w) * channels;
  pixels = static_cast<std::uint8_t*>(std::malloc(rowBytes * h));
  if (!pixels) {
    jpeg_destroy_decompress(&cinfo);
    return nullptr;
  }
  while (cinfo.output_scanline < h) {
    // output_scanline advances as rows are delivered, so the target address is worked out afresh
    // for each one.
    JSAMPROW row = pixels + rowBytes * cinfo.output_scanline;
    // Rows that do not come leave output_scanline short: the thumbnail is refused below.
    if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
  }
  // A truncated file reads as grey padding with a warning; a thumbnail of it is refused.
  const bool damaged = cinfo.output_scanline < h || err.mgr.num_warnings > 0;
  jpeg_destroy_decompress(&cinfo);
  // No libjpeg call follows, so no jump can come and a plain pointer will do.
  std::uint8_t* buffer = pixels;
  if (damaged) {
    std::free(buffer);
    return nullptr;
  }
  std::uint32_t ow = w, oh = h;
  if (orientation >= 2 && orientation <= 8) {
    std::uint8_t* turned = orientThumbnailPixels(buffer, w, h, channels, orientation, &ow, &oh);
    // The unturned buffer goes whether or not the turn succeeded; orientThumbnailPixels never
    // frees its source.
    std::free(buffer);
    if (!turned) return nullptr;
    buffer = turned;
  }
  const std::size_t size = std::size_t(ow) * oh * channels;
  // From here the buffer belongs to the provider, which releases it through freeThumbnailPixels.
  CGPtr<CGDataProvider> provider(CGDataProviderCreateWithData(nullptr, buffer, size, freeThumbnailPixels));
  CGPtr<CGColorSpace> space(CGColorSpaceCreateWithName(grey ? kCGColorSpaceGenericGray : kCGColorSpaceGenericRGB));
  return CGImageCreate(ow, oh, 8, 8 * std::size_t(channels), std::size_t(ow) * channels, space.get(),
                       kCGImageAlphaNone, provider.get(), nullptr, true, kCGRenderingIntentDefault);
}

bool ODReadJPEGProperties(const std::uint8_t* data, std::size_t length, ODJPEGProperties* properties) {
  if (!data || !properties || length < 4 || length > 0xFFFFFFFFu) return false;
  jpeg_decompress_struct cinfo;
  ThumbnailJpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = thumbnailJpegErrorExit;
  err.mgr.output_message = thumbnailJpegQuietMessage;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(length));
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  // The result is written only once the header has been read; on false the caller's struct is
  // unchanged.
  properties->width = cinfo.image_width;
  properties->height = cinfo.image_height;
  properties->colorModel = cinfo.num_components == 1                                                    ? "Gray"
                           : cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK ? "CMYK"
                                                                                                       : "RGB";
  // Unit 1 is dots per inch and unit 2 dots per centimetre: 118 per centimetre gives 299.72 per
  // inch. Without a unit both densities become 0.
  const double perInch = cinfo.density_unit == 1 ? 1.0 : cinfo.density_unit == 2 ? 2.54 : 0.0;
  properties->xDpi = cinfo.X_density * perInch;
  properties->yDpi = cinfo.Y_density * perInch;
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace od
