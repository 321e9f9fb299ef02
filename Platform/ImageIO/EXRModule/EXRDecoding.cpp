// Half and float RGBA through OpenEXR, linear light through the sRGB curve into 16-bit
// RGB: the code over OpenEXR, built as its own module (see EXRModule.h).
#include <ImfArray.h>
#include <ImfCheckFile.h>
#include <ImfIO.h>
#include <ImfHeader.h>
#include <ImfRgbaFile.h>
#include <half.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "Platform/ImageIO/EXRModule/EXRModule.h"

namespace od::exrmodule {
namespace {

// OpenEXR's input over the caller's bytes, without a copy.
class MemoryStream final : public Imf::IStream {
 public:
  MemoryStream(const std::uint8_t* bytes, std::int64_t length)
      : Imf::IStream("memory"), bytes_(reinterpret_cast<const char*>(bytes)), length_(std::uint64_t(length)) {}
  bool isMemoryMapped() const override { return true; }
  char* readMemoryMapped(int n) override {
    if (n < 0 || std::uint64_t(n) > length_ - at_) throw std::out_of_range("read past the end of the data");
    char* p = const_cast<char*>(bytes_ + at_);
    at_ += std::uint64_t(n);
    return p;
  }
  bool read(char c[], int n) override {
    std::memcpy(c, readMemoryMapped(n), std::size_t(n));
    return at_ < length_;
  }
  std::uint64_t tellg() override { return at_; }
  void seekg(std::uint64_t pos) override { at_ = std::min(pos, length_); }
  void clear() override {}

 private:
  const char* bytes_;
  std::uint64_t length_;
  std::uint64_t at_ = 0;
};

// The 16-bit sRGB value of every half: negative values and not a number are 0, values
// above 1 are 65535.
const std::array<std::uint16_t, 65536>& halfToSRGB16() {
  static const auto table = [] {
    std::array<std::uint16_t, 65536> t{};
    for (std::uint32_t bits = 0; bits < 65536; ++bits) {
      half h;
      h.setBits(std::uint16_t(bits));
      const double v = double(float(h));
      double s;
      if (!(v > 0))
        s = 0;
      else if (v >= 1)
        s = 1;
      else
        s = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
      t[bits] = std::uint16_t(std::lround(s * 65535));
    }
    return t;
  }();
  return table;
}

// Whether the header (single part, its attributes from byte 8 on) names tiles of several
// levels (mip- or rip-mapped); false when it cannot be told.
bool hasTileLevels(const std::uint8_t* bytes, std::int64_t length) {
  std::int64_t at = 8;
  for (int count = 0; count < 4096 && at < length; ++count) {
    if (bytes[at] == 0) return false;  // the header's end
    const std::int64_t name = at;
    while (at < length && bytes[at] != 0) ++at;
    const std::int64_t type = ++at;
    while (at < length && bytes[at] != 0) ++at;
    if (++at + 4 > length) return false;
    const std::uint32_t size = std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 |
                               std::uint32_t(bytes[at + 2]) << 16 | std::uint32_t(bytes[at + 3]) << 24;
    at += 4;
    if (size > std::uint64_t(length - at)) return false;
    const auto is = [&](std::int64_t from, const char* text) {
      const std::size_t n = std::strlen(text);
      return from + std::int64_t(n) < length && std::memcmp(bytes + from, text, n + 1) == 0;
    };
    if (is(name, "tiles") && is(type, "tiledesc") && size >= 9) return (bytes[at + 8] & 0x0F) != 0;
    at += std::int64_t(size);
  }
  return false;
}

int decode(const std::uint8_t* bytes, std::int64_t length, std::int64_t maxPixels, PixelsAllocator allocate,
           void* context, std::int64_t* width, std::int64_t* height, bool* hasAlpha) {
  *width = *height = 0;
  *hasAlpha = false;
  if (!bytes || length <= 0) return -11;
  // The library's own check first, its core decoder included: the pixel reader below
  // reads outside its buffers on some damaged files (a header without its data window
  // and compression, then junk), where the core reports the damage. The reduced checks
  // leave large pictures to the budget below.
  try {
    // The check's shortened form refuses sound mip-mapped tiled files: those are checked
    // whole (level 0 is the picture read). Rip-mapped ones the core check refuses in
    // every form, and they stay refused rather than read unchecked.
    if (Imf::checkOpenEXRFile(reinterpret_cast<const char*>(bytes), std::size_t(length), true,
                              !hasTileLevels(bytes, length), true))
      return -11;
  } catch (...) {
    return -11;
  }
  const auto& table = halfToSRGB16();
  try {
    MemoryStream stream(bytes, length);
    Imf::RgbaInputFile file(stream);
    const Imath::Box2i window = file.dataWindow();
    const std::int64_t w = std::int64_t(window.max.x) - window.min.x + 1;
    const std::int64_t h = std::int64_t(window.max.y) - window.min.y + 1;
    if (w <= 0 || h <= 0) return -11;
    if (w > maxPixels / h || w > 0x7fffffff || h > 0x7fffffff) return -108;
    std::size_t rowBytes = 0;
    std::uint8_t* out = allocate(context, w, h, &rowBytes);
    if (!out) return -108;
    *width = w;
    *height = h;
    const bool alpha = (file.channels() & Imf::WRITE_A) != 0;
    *hasAlpha = alpha;
    // Strips of rows keep the half pixels in the cache.
    const std::int64_t strip = std::max<std::int64_t>(1, std::min<std::int64_t>(h, (1 << 21) / (w * 8)));
    std::vector<Imf::Rgba> pixels;
    try {
      pixels.resize(std::size_t(strip * w));
    } catch (const std::bad_alloc&) {
      return -108;
    }
    for (std::int64_t y0 = 0; y0 < h; y0 += strip) {
      const std::int64_t rows = std::min(strip, h - y0);
      // The frame buffer is addressed by the file's coordinates.
      const std::ptrdiff_t origin = -std::ptrdiff_t(window.min.x) - std::ptrdiff_t(window.min.y + y0) * w;
      file.setFrameBuffer(pixels.data() + origin, 1, std::size_t(w));
      file.readPixels(int(window.min.y + y0), int(window.min.y + y0 + rows - 1));
      for (std::int64_t y = 0; y < rows; ++y) {
        const Imf::Rgba* p = pixels.data() + y * w;
        auto* q = reinterpret_cast<std::uint16_t*>(out + std::size_t(y0 + y) * rowBytes);
        for (std::int64_t x = 0; x < w; ++x) {
          // The colours are taken as they are stored, as ImageMagick writes and reads them.
          const float a = alpha ? float(p[x].a) : 1.0f;
          q[4 * x] = table[p[x].r.bits()];
          q[4 * x + 1] = table[p[x].g.bits()];
          q[4 * x + 2] = table[p[x].b.bits()];
          // The fourth component is the alpha, linear 0 ... 1 as 0 ... 65535.
          q[4 * x + 3] = !(a > 0) ? 0 : a >= 1 ? 65535 : std::uint16_t(std::lround(double(a) * 65535));
        }
      }
    }
    return 0;
  } catch (...) {
    return -11;
  }
}

int encode(const char* path, const std::uint16_t* rows, std::size_t rowBytes, std::int64_t width,
           std::int64_t height, bool alpha) {
  if (!path || !rows || width <= 0 || height <= 0 || width > 0x7fffffff || height > 0x7fffffff ||
      rowBytes < std::size_t(width) * 8)
    return -36;
  // Every 16-bit value once: the half of value / 65535.
  static const auto table = [] {
    std::vector<half> t(65536);
    for (std::uint32_t v = 0; v < 65536; ++v) t[v] = half(float(double(v) / 65535.0));
    return t;
  }();
  try {
    Imf::Header header(int(width), int(height), 1.0f, Imath::V2f(0, 0), 1.0f, Imf::INCREASING_Y,
                       Imf::ZIP_COMPRESSION);
    Imf::RgbaOutputFile file(path, header, alpha ? Imf::WRITE_RGBA : Imf::WRITE_RGB);
    const std::int64_t strip = std::max<std::int64_t>(1, std::min<std::int64_t>(height, (1 << 21) / (width * 8)));
    std::vector<Imf::Rgba> pixels(std::size_t(strip * width));
    for (std::int64_t y0 = 0; y0 < height; y0 += strip) {
      const std::int64_t count = std::min(strip, height - y0);
      for (std::int64_t y = 0; y < count; ++y) {
        const auto* p = reinterpret_cast<const std::uint16_t*>(reinterpret_cast<const std::uint8_t*>(rows) +
                                                               std::size_t(y0 + y) * rowBytes);
        Imf::Rgba* q = pixels.data() + y * width;
        for (std::int64_t x = 0; x < width; ++x, p += 4) {
          q[x].r = table[p[0]];
          q[x].g = table[p[1]];
          q[x].b = table[p[2]];
          q[x].a = alpha ? table[p[3]] : half(1.0f);
        }
      }
      // The frame buffer is addressed by the file's row numbers.
      file.setFrameBuffer(pixels.data() - std::ptrdiff_t(y0) * width, 1, std::size_t(width));
      file.writePixels(int(count));
    }
    return 0;
  } catch (...) {
    return -36;
  }
}

constexpr Table kTable{kTableVersion, &decode, &encode};

}  // namespace
}  // namespace od::exrmodule

extern "C" __attribute__((visibility("default"))) const void* odEXRModuleTable() { return &od::exrmodule::kTable; }
