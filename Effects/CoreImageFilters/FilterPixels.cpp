#include "Effects/CoreImageFilters/FilterPixels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Backend/Utils/RowBands.h"
#include "Platform/CoreImage/CIFilter.h"

namespace od {

bool makeFilterPixels(CGRect extent, bool wide, FilterPixels* out) {
  if (!out || CGRectIsNull(extent)) return false;
  const CGRect r = CGRectIntegral(extent);
  if (!std::isfinite(r.size.width) || !std::isfinite(r.size.height) || r.size.width < 1 || r.size.height < 1)
    return false;
  if (r.size.width * r.size.height > double(kCIFilterMaxOutputPixels)) return false;
  out->width = std::size_t(r.size.width);
  out->height = std::size_t(r.size.height);
  out->extent = r;
  out->wide = wide;
  out->rgba.assign(out->width * out->height * 4, 0.0f);
  return true;
}

bool readFilterPixels(const CIImage* image, FilterPixels* out) {
  if (!image) return false;
  const bool wide = CGImageGetBitsPerComponent(image->cgImage()) > 8;
  if (!makeFilterPixels(image->extent(), wide, out)) return false;
  // Rendered through a 16-bit context, so that 8 and 16-bit pictures come in alike.
  CGPtr<CGColorSpace> rgb(CGColorSpaceCreateDeviceRGB());
  CGPtr<CGContext> target(CGBitmapContextCreate(nullptr, out->width, out->height, 16, 0, rgb.get(),
                                                CGBitmapInfo(kCGImageAlphaPremultipliedLast) |
                                                    kCGBitmapByteOrder16Little));
  if (!target) return false;
  CIContext::contextWithCGContext(target.get())
      ->drawImage(image, CGRectMake(0, 0, double(out->width), double(out->height)), out->extent);
  const auto* base = static_cast<const std::uint8_t*>(CGBitmapContextGetData(target.get()));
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
          for (int c = 0; c < 3; ++c) d[i + c] = std::uint8_t(std::lround(std::clamp(s[i + c], 0.0f, a) * 255.0f));
          d[i + 3] = std::uint8_t(std::lround(a * 255.0f));
        }
      }
    }
  });
  CGPtr<CGImage> image(CGBitmapContextCreateImage(target.get()));
  return CIImage::imageWithCGImageAtOrigin(image.get(), p.extent.origin);
}

}  // namespace od
