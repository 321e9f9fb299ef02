/*
 * Moves pictures between CIImage, bitmap contexts and the float buffers that filters compute in.
 * Buffers hold premultiplied RGBA, four floats per pixel, top row first. readFilterPixels sizes a
 * buffer with makeFilterPixels, then copies the image's bytes when the layout is a known one and
 * otherwise has the image drawn into a 16-bit context. imageFromFilterPixels goes the other way,
 * and replaceContextPixels writes an image straight into a context's memory. The wide flag carries
 * the source's depth through, so that 8-bit input gives 8-bit output.
 */
#include "Effects/CoreImageFilters/FilterPixels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Backend/Utils/RowBands.h"
#include "Platform/CoreImage/CIFilter.h"

namespace od {

// Checks everything before touching out, so a refused extent leaves the buffer as it was.
bool makeFilterPixels(CGRect extent, bool wide, FilterPixels* out) {
  if (!out || CGRectIsNull(extent)) return false;
  // Rounds outwards to whole pixels: an extent from 0.5 to 10.5 becomes 0 to 11, 11 pixels wide.
  const CGRect r = CGRectIntegral(extent);
  if (!std::isfinite(r.size.width) || !std::isfinite(r.size.height) || r.size.width < 1 || r.size.height < 1)
    return false;
  // Multiplied as doubles, before any conversion to std::size_t, so a huge extent cannot overflow
  // and slip under the limit.
  if (r.size.width * r.size.height > double(kCIFilterMaxOutputPixels)) return false;
  out->width = std::size_t(r.size.width);
  out->height = std::size_t(r.size.height);
  out->extent = r;
  out->wide = wide;
  // All zeros is transparent black; a reused buffer loses its old content here.
  out->rgba.assign(out->width * out->height * 4, 0.0f);
  return true;
}

namespace {

// The RGB layouts read straight from their bytes: which byte (or 16-bit sample) of a
// pixel holds red, and alpha's (-1: opaque).
struct DirectLayout {
  bool wide = false;
  // Green and blue follow red directly, so one index places all three.
  int red = 0, alpha = -1;
};

// Shared by the reader and the writer. Alpha must be premultiplied or ignored, as the buffers are;
// straight alpha is refused because its samples would need multiplying first.
bool directLayoutOf(CGColorSpaceRef space, CGBitmapInfo info, std::size_t bpc, std::size_t bpp, DirectLayout* layout) {
  if (!space || CGColorSpaceGetModel(space) != kCGColorSpaceModelRGB) return false;
  const auto alpha = CGImageAlphaInfo(info & kCGBitmapAlphaInfoMask);
  const CGBitmapInfo order = info & kCGBitmapByteOrderMask;
  if (bpc == 8 && bpp == 32 && order == kCGBitmapByteOrderDefault) {
    layout->wide = false;
    switch (alpha) {
      case kCGImageAlphaPremultipliedLast: *layout = {false, 0, 3}; return true;
      case kCGImageAlphaPremultipliedFirst: *layout = {false, 1, 0}; return true;
      case kCGImageAlphaNoneSkipLast: *layout = {false, 0, -1}; return true;
      case kCGImageAlphaNoneSkipFirst: *layout = {false, 1, -1}; return true;
      default: return false;
    }
  }
  // The wide layouts both start with red, which lets the 16-bit loops index colour without an
  // offset.
  if (bpc == 16 && bpp == 64 && order == kCGBitmapByteOrder16Little) {
    if (alpha == kCGImageAlphaPremultipliedLast) *layout = {true, 0, 3};
    else if (alpha == kCGImageAlphaNoneSkipLast) *layout = {true, 0, -1};
    else return false;
    return true;
  }
  return false;
}

// The pixels straight from the image's bytes, when its layout and placement allow.
bool readDirectly(const CIImage* image, FilterPixels* out) {
  CGImageRef i = image->cgImage();
  DirectLayout layout;
  if (CGImageIsMask(i) || !directLayoutOf(CGImageGetColorSpace(i), CGImageGetBitmapInfo(i), CGImageGetBitsPerComponent(i),
                                          CGImageGetBitsPerPixel(i), &layout))
    return false;
  const CGRect placed = image->placement(), e = out->extent;
  const double left = e.origin.x - placed.origin.x;
  // Image space counts up from the bottom and rows count down from the top, so the distance is
  // taken between the top edges. For a picture 100 high at 0 and an extent from 20 to 50, it is
  // row 50.
  const double top = (placed.origin.y + placed.size.height) - (e.origin.y + e.size.height);
  // A copy works just for whole-pixel offsets and an extent lying entirely inside the bitmap.
  // Anything else would need resampling or padding.
  if (left < 0 || top < 0 || left != std::floor(left) || top != std::floor(top) ||
      left + double(out->width) > double(CGImageGetWidth(i)) || top + double(out->height) > double(CGImageGetHeight(i)))
    return false;
  const std::uint8_t* base = CGImageGetBytePtr(i);
  if (!base) return false;
  const std::size_t stride = CGImageGetBytesPerRow(i), x0 = std::size_t(left), y0 = std::size_t(top);
  forRowBands(out->height, out->width * 4, [&](std::size_t first, std::size_t end) {
    for (std::size_t y = first; y < end; ++y) {
      float* d = out->row(y);
      if (layout.wide) {
        // The row offset is in bytes and so is added before the cast; x0 * 4 counts samples and is
        // added after it.
        const auto* s = reinterpret_cast<const std::uint16_t*>(base + (y0 + y) * stride) + x0 * 4;
        for (std::size_t x = 0; x < out->width; ++x, s += 4, d += 4) {
          for (int c = 0; c < 3; ++c) d[c] = float(s[c]) * (1.0f / 65535.0f);
          d[3] = layout.alpha < 0 ? 1.0f : float(s[3]) * (1.0f / 65535.0f);
        }
      } else {
        const std::uint8_t* s = base + (y0 + y) * stride + x0 * 4;
        for (std::size_t x = 0; x < out->width; ++x, s += 4, d += 4) {
          for (int c = 0; c < 3; ++c) d[c] = float(s[layout.red + c]) * (1.0f / 255.0f);
          // Without alpha the fourth byte holds nothing meaningful, so the pixel is taken as
          // opaque.
          d[3] = layout.alpha < 0 ? 1.0f : float(s[layout.alpha]) * (1.0f / 255.0f);
        }
      }
    }
  });
  return true;
}

}  // namespace

// False means that out must not be used, though it may already have been resized.
bool readFilterPixels(const CIImage* image, FilterPixels* out) {
  if (!image) return false;
  const bool wide = CGImageGetBitsPerComponent(image->cgImage()) > 8;
  // Has to come before both ways of reading, since they fill the rows it allocates.
  if (!makeFilterPixels(image->extent(), wide, out)) return false;
  if (readDirectly(image, out)) return true;
  // Rendered through a 16-bit context, so that 8 and 16-bit pictures come in alike.
  CGPtr<CGColorSpace> rgb(CGColorSpaceCreateDeviceRGB());
  CGPtr<CGContext> target(CGBitmapContextCreate(nullptr, out->width, out->height, 16, 0, rgb.get(),
                                                CGBitmapInfo(kCGImageAlphaPremultipliedLast) |
                                                    kCGBitmapByteOrder16Little));
  if (!target) return false;
  CIContext::contextWithCGContext(target.get())
      ->drawImage(image, CGRectMake(0, 0, double(out->width), double(out->height)), out->extent);
  const auto* base = static_cast<const std::uint8_t*>(CGBitmapContextGetData(target.get()));
  // The context was left to choose its own row length, which may include padding, so it is asked
  // for here.
  const std::size_t stride = CGBitmapContextGetBytesPerRow(target.get());
  forRowBands(out->height, out->width * 4, [&](std::size_t first, std::size_t end) {
    for (std::size_t y = first; y < end; ++y) {
      const auto* s = reinterpret_cast<const std::uint16_t*>(base + y * stride);
      float* d = out->row(y);
      for (std::size_t i = 0; i < out->width * 4; ++i) d[i] = float(s[i]) * (1.0f / 65535.0f);
    }
  });
  return true;
}

// Overwrites the context's pixels instead of blending over them, and looks at neither its clip nor
// its blend mode. False means nothing was written, so the caller can still draw the image the
// usual way.
bool replaceContextPixels(CGContextRef context, const CIImage* image) {
  // Under any transform but the identity, image pixels would not match context pixels one to one.
  if (!context || !image || !CGAffineTransformIsIdentity(CGContextGetCTM(context))) return false;
  DirectLayout layout;
  if (!directLayoutOf(CGBitmapContextGetColorSpace(context), CGBitmapContextGetBitmapInfo(context),
                      CGBitmapContextGetBitsPerComponent(context), CGBitmapContextGetBitsPerPixel(context), &layout))
    return false;
  auto* base = static_cast<std::uint8_t*>(CGBitmapContextGetData(context));
  const std::size_t w = CGBitmapContextGetWidth(context), h = CGBitmapContextGetHeight(context);
  const CGRect e = image->extent();
  // The image must cover the context exactly; a partial one would need the remaining pixels left
  // alone.
  if (!base || e.origin.x != 0 || e.origin.y != 0 || e.size.width != double(w) || e.size.height != double(h))
    return false;
  FilterPixels p;
  // The image is read in full before the first write, so writing cannot disturb what is still
  // being read.
  if (!readFilterPixels(image, &p)) return false;
  const std::size_t stride = CGBitmapContextGetBytesPerRow(context);
  forRowBands(h, w * 4, [&](std::size_t first, std::size_t end) {
    for (std::size_t y = first; y < end; ++y) {
      const float* s = p.row(y);
      if (layout.wide) {
        auto* d = reinterpret_cast<std::uint16_t*>(base + y * stride);
        for (std::size_t x = 0; x < w; ++x, s += 4, d += 4) {
          const float a = std::clamp(s[3], 0.0f, 1.0f);
          // Limiting colour to alpha keeps the stored pixel validly premultiplied, whatever the
          // buffer holds.
          for (int c = 0; c < 3; ++c) d[c] = std::uint16_t(std::lround(std::clamp(s[c], 0.0f, a) * 65535.0f));
          d[3] = layout.alpha < 0 ? 65535 : std::uint16_t(std::lround(a * 65535.0f));
        }
      } else {
        std::uint8_t* d = base + y * stride;
        for (std::size_t x = 0; x < w; ++x, s += 4, d += 4) {
          const float a = std::clamp(s[3], 0.0f, 1.0f);
          for (int c = 0; c < 3; ++c) d[layout.red + c] = std::uint8_t(std::lround(std::clamp(s[c], 0.0f, a) * 255.0f));
          // In an opaque layout the unused byte is the one colour leaves free, byte 0 when red is
          // at 1 and byte 3 otherwise. It is set to 255.
          d[layout.alpha < 0 ? (layout.red ? 0 : 3) : layout.alpha] =
              layout.alpha < 0 ? 255 : std::uint8_t(std::lround(a * 255.0f));
        }
      }
    }
  });
  return true;
}

// An empty buffer gives null, as does a context that cannot be created.
CIImageRef imageFromFilterPixels(const FilterPixels& p) {
  if (!p.width || !p.height) return nullptr;
  CGPtr<CGColorSpace> rgb(CGColorSpaceCreateDeviceRGB());
  const CGBitmapInfo info = p.wide ? CGBitmapInfo(kCGImageAlphaPremultipliedLast) | kCGBitmapByteOrder16Little
                                   : CGBitmapInfo(kCGImageAlphaPremultipliedLast);
  CGPtr<CGContext> target(CGBitmapContextCreate(nullptr, p.width, p.height, p.wide ? 16 : 8, 0, rgb.get(), info));
  if (!target) return nullptr;
  auto* base = static_cast<std::uint8_t*>(CGBitmapContextGetData(target.get()));
  const std::size_t stride = CGBitmapContextGetBytesPerRow(target.get());
  forRowBands(p.height, p.width * 4, [&](std::size_t first, std::size_t end) {
    for (std::size_t y = first; y < end; ++y) {
      const float* s = p.row(y);
      if (p.wide) {
        auto* d = reinterpret_cast<std::uint16_t*>(base + y * stride);
        for (std::size_t i = 0; i < p.width * 4; i += 4) {
          const float a = std::clamp(s[i + 3], 0.0f, 1.0f);
          for (int c = 0; c < 3; ++c) d[i + c] = std::uint16_t(std::lround(std::clamp(s[i + c], 0.0f, a) * 65535.0f));
          d[i + 3] = std::uint16_t(std::lround(a * 65535.0f));
        }
      } else {
        std::uint8_t* d = base + y * stride;
        for (std::size_t i = 0; i < p.width * 4; i += 4) {
          const float a = std::clamp(s[i + 3], 0.0f, 1.0f);
          // Rounds to nearest instead of cutting off, so 8-bit values that were read and not
          // changed come back the same. A colour of 0.8 at alpha 0.5 is held to 0.5 and stored as
          // 128.
          for (int c = 0; c < 3; ++c) d[i + c] = std::uint8_t(std::lround(std::clamp(s[i + c], 0.0f, a) * 255.0f));
          d[i + 3] = std::uint8_t(std::lround(a * 255.0f));
        }
      }
    }
  });
  CGPtr<CGImage> image(CGBitmapContextCreateImage(target.get()));
  // Placing the image at the buffer's origin puts it back where its pixels lay in image space;
  // otherwise it would jump to 0, 0.
  return CIImage::imageWithCGImageAtOrigin(image.get(), p.extent.origin);
}

}  // namespace od
