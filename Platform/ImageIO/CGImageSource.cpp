// TIFF reading through libtiff's RGBA interface, which handles every photometric kind.
#include "Platform/ImageIO/CGImageSource.h"

#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "Platform/CarbonCore/PathKinds.h"

namespace od {
namespace {

constexpr std::uint32_t kMaxSide = 16384;

void freeData(void*, const void* data, std::size_t) { std::free(const_cast<void*>(data)); }

// libtiff reports problems on stderr by default; a file we cannot read just answers null.
void quiet(const char*, const char*, va_list) {}

}  // namespace

CGImageRef ODCreateImageFromFile(const std::string& path) {
  TIFFSetErrorHandler(quiet);
  TIFFSetWarningHandler(quiet);
  // Opened through the one open of users' files: a well may be handed a named pipe.
  const int fd = openUserFile(path, O_RDONLY);
  if (fd < 0) return nullptr;
  TIFF* t = TIFFFdOpen(fd, path.c_str(), "r");  // TIFFClose closes the descriptor
  if (!t) {
    ::close(fd);
    return nullptr;
  }
  std::uint32_t w = 0, h = 0;
  std::uint16_t photometric = 0, spp = 1;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
  if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide) {
    TIFFClose(t);
    return nullptr;
  }
  const std::size_t n = std::size_t(w) * h;
  auto* rgba = static_cast<std::uint32_t*>(std::malloc(n * 4));
  if (!rgba || !TIFFReadRGBAImageOriented(t, w, h, rgba, ORIENTATION_TOPLEFT, 0)) {
    std::free(rgba);
    TIFFClose(t);
    return nullptr;
  }
  TIFFClose(t);
  const bool grey = (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) && spp == 1;
  CGImageRef image = nullptr;
  if (grey) {
    auto* g = static_cast<std::uint8_t*>(std::malloc(n));
    if (!g) {
      std::free(rgba);
      return nullptr;
    }
    for (std::size_t i = 0; i < n; ++i) g[i] = std::uint8_t(TIFFGetR(rgba[i]));
    std::free(rgba);
    CGPtr<CGDataProvider> p(CGDataProviderCreateWithData(nullptr, g, n, freeData));
    CGPtr<CGColorSpace> s(CGColorSpaceCreateWithName(kCGColorSpaceGenericGray));
    image = CGImageCreate(w, h, 8, 8, w, s.get(), kCGImageAlphaNone, p.get(), nullptr, false,
                          kCGRenderingIntentDefault);
  } else {
    // libtiff's packed words hold R in the low byte: in memory R, G, B, A (associated alpha).
    CGPtr<CGDataProvider> p(CGDataProviderCreateWithData(nullptr, rgba, n * 4, freeData));
    CGPtr<CGColorSpace> s(CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB));
    image = CGImageCreate(w, h, 8, 32, std::size_t(w) * 4, s.get(), kCGImageAlphaPremultipliedLast, p.get(),
                          nullptr, false, kCGRenderingIntentDefault);
  }
  return image;
}

}  // namespace od
