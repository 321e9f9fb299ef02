// PNG reading through libpng: the whole image decoded into one buffer laid out as the
// core's contexts want it, then handed to a CGImage that owns the buffer.
#include <png.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "Platform/ImageIO/CGImageSource.h"

namespace od {
namespace {

// Given to libpng as its limit for width and height, so a larger header fails inside
// png_read_info.
constexpr png_uint_32 kMaxPNGSide = 65535;
// Deflate cannot expand a byte into more than about 1032 bytes; a header claiming more
// pixels than that allows is a lie and is refused before anything is allocated.
constexpr std::uint64_t kMaxInflateRatio = 1032;

// The names give the order of samples in memory, with x for a filler. The 16-bit samples are
// little-endian, and only argb and rgba16 need premultiply.
enum class Layout { grey8, grey16, xrgb, argb, rgbx16, rgba16 };

// After decode succeeds, the caller owns pixels and rows is null again; after a failure both are
// null.
struct Decoded {
  png_uint_32 width = 0, height = 0;
  Layout layout = Layout::xrgb;
  std::size_t rowBytes = 0;
  unsigned char* pixels = nullptr;  // malloc'd, rowBytes * height
  png_bytep* rows = nullptr;        // malloc'd
};

struct Source {
  const std::uint8_t* data;
  std::size_t length;
  std::size_t at;
};

void readFromSource(png_structp png, png_bytep out, png_size_t count) {
  auto* s = static_cast<Source*>(png_get_io_ptr(png));
  // at never passes length, so the subtraction cannot wrap. png_error does not return, so a short
  // read never reaches the copy.
  if (count > s->length - s->at) png_error(png, "truncated");
  std::memcpy(out, s->data + s->at, count);
  s->at += count;
}

// libpng requires that its error function does not return; this one lands at the setjmp in decode.
void onError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void onWarning(png_structp, png_const_charp) {}

// No object with a destructor lives in this function: libpng leaves it by longjmp.
bool decode(const std::uint8_t* data, std::size_t length, std::uint64_t maxPixels, Decoded* out) {
  if (length < 8 || png_sig_cmp(data, 0, 8) != 0) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  // Starts at 0 because the signature check above consumed nothing: libpng reads those eight bytes
  // again itself.
  Source source{data, length, 0};
  // Both buffers are reached through out rather than through locals, so their values are still
  // defined after a longjmp. Every png_error below ends here, which keeps the cleanup in one
  // place.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::free(out->rows);
    std::free(out->pixels);
    out->rows = nullptr;
    out->pixels = nullptr;
    return false;
  }
  png_set_read_fn(png, &source, readFromSource);
  png_set_user_limits(png, kMaxPNGSide, kMaxPNGSide);
  // Caps what a single chunk may make libpng allocate at 16,777,216 bytes.
  png_set_chunk_malloc_max(png, 16u << 20);
  png_read_info(png, info);

  const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  const int colorType = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  const bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  const bool grey = (colorType & PNG_COLOR_MASK_COLOR) == 0;
  // A tRNS chunk counts as alpha, so palette, grey and RGB pictures with one take the alpha
  // layouts.
  const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || trns;

  // Only grey without alpha keeps one channel. Grey with alpha is widened to RGB below, as no
  // layout pairs grey with alpha.
  if (grey && !alpha) {
    if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    out->layout = depth == 16 ? Layout::grey16 : Layout::grey8;
  } else {
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (grey) png_set_gray_to_rgb(png);
    if (trns) png_set_tRNS_to_alpha(png);
    if (depth < 8) png_set_expand(png);
    const bool deep = depth == 16;
    if (deep) {
      // Deep pictures keep alpha or filler last, while 8-bit ones move it to the front; the bitmap
      // info chosen in ODCreateImageFromPNGData must agree with this.
      if (!alpha) png_set_filler(png, 0xFFFF, PNG_FILLER_AFTER);
      out->layout = alpha ? Layout::rgba16 : Layout::rgbx16;
    } else {
      if (alpha) png_set_swap_alpha(png);
      else png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
      out->layout = alpha ? Layout::argb : Layout::xrgb;
    }
  }
  // PNG stores 16-bit samples with the high byte first.
  if (depth == 16) png_set_swap(png);  // little-endian samples
  const int passes = png_set_interlace_handling(png);
  // Only after this call does png_get_rowbytes count the transformations requested above, so the
  // buffer size must be taken from it afterwards.
  png_read_update_info(png, info);

  const std::size_t rowBytes = png_get_rowbytes(png, info);
  const std::uint64_t claimed = std::uint64_t(h) * rowBytes;
  // A file of 1,000 bytes without interlacing may claim up to 1,000 * 1,032 + 65,536 = 1,097,536
  // bytes; 1000 x 1000 pixels of four bytes would be refused.
  const std::uint64_t plausible = std::uint64_t(length) * kMaxInflateRatio * (passes > 1 ? 2 : 1) + 65536;
  if (w == 0 || h == 0 || rowBytes == 0 || claimed > plausible) png_error(png, "implausible size");
  // The caller's pixel limit holds before the rows are allocated, not after they are read.
  if (maxPixels != 0 && std::uint64_t(w) * h > maxPixels) png_error(png, "too many pixels");
  out->width = w;
  out->height = h;
  out->rowBytes = rowBytes;
  // Stored in out at once, so that an error while reading rows frees them.
  out->pixels = static_cast<unsigned char*>(std::calloc(h, rowBytes));
  out->rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * h));
  if (!out->pixels || !out->rows) png_error(png, "memory");
  for (png_uint_32 y = 0; y < h; ++y) out->rows[y] = out->pixels + std::size_t(y) * rowBytes;
  png_read_image(png, out->rows);
  // Reads on to the end of the file, so an error after the last row also refuses the picture.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::free(out->rows);
  out->rows = nullptr;
  return true;
}

// Scales colour by alpha in place, rounding to nearest: 200 at alpha 128 gives (25,600 + 127) /
// 255 = 100. In 16 bits the largest sum, 65,535 * 65,535 + 32,767, still fits an unsigned 32-bit
// value.
void premultiply(Decoded& d) {
  for (png_uint_32 y = 0; y < d.height; ++y) {
    unsigned char* row = d.pixels + std::size_t(y) * d.rowBytes;
    if (d.layout == Layout::argb) {
      for (png_uint_32 x = 0; x < d.width; ++x, row += 4) {
        const unsigned a = row[0];
        for (int c = 1; c < 4; ++c) row[c] = static_cast<unsigned char>((row[c] * a + 127) / 255);
      }
    } else {
      auto* s = reinterpret_cast<std::uint16_t*>(row);
      for (png_uint_32 x = 0; x < d.width; ++x, s += 4) {
        const std::uint32_t a = s[3];
        for (int c = 0; c < 3; ++c) s[c] = static_cast<std::uint16_t>((s[c] * a + 32767) / 65535);
      }
    }
  }
}

void freePixels(void*, const void* data, std::size_t) { std::free(const_cast<void*>(data)); }

}  // namespace

CGImageRef ODCreateImageFromPNGData(const std::uint8_t* data, std::size_t length, std::uint64_t maxPixels) {
  if (!data) return nullptr;
  Decoded d;
  if (!decode(data, length, maxPixels, &d)) return nullptr;
  // Must come before the image is made, since both alpha layouts are declared premultiplied below.
  if (d.layout == Layout::argb || d.layout == Layout::rgba16) premultiply(d);
  // These defaults describe xrgb, which is why its case changes nothing.
  std::size_t bpc = 8, bpp = 32;
  CGBitmapInfo info = kCGImageAlphaNoneSkipFirst;
  bool grey = false;
  switch (d.layout) {
    case Layout::grey8: bpp = 8, info = kCGImageAlphaNone, grey = true; break;
    case Layout::grey16: bpc = 16, bpp = 16, info = kCGImageAlphaNone | kCGBitmapByteOrder16Little, grey = true; break;
    case Layout::xrgb: break;
    case Layout::argb: info = kCGImageAlphaPremultipliedFirst; break;
    case Layout::rgbx16: bpc = 16, bpp = 64, info = kCGImageAlphaNoneSkipLast | kCGBitmapByteOrder16Little; break;
    case Layout::rgba16: bpc = 16, bpp = 64, info = kCGImageAlphaPremultipliedLast | kCGBitmapByteOrder16Little; break;
  }
  const std::size_t size = d.rowBytes * d.height;
  CGPtr<CGDataProvider> provider(CGDataProviderCreateWithData(nullptr, d.pixels, size, freePixels));
  // Without a provider nobody has taken over the pixels, so they are freed here; otherwise
  // freePixels does it.
  if (!provider) {
    std::free(d.pixels);
    return nullptr;
  }
  CGPtr<CGColorSpace> space(CGColorSpaceCreateWithName(grey ? kCGColorSpaceGenericGray : kCGColorSpaceGenericRGB));
  return CGImageCreate(d.width, d.height, bpc, bpp, d.rowBytes, space.get(), info, provider.get(), nullptr, false,
                       kCGRenderingIntentDefault);
}

}  // namespace od
