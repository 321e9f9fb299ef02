// Shared by the tests of this folder: PNG files built in memory, the pixels of a read
// document as R, G, B, A bytes, and the independent tools used as oracles (Debian's
// Python with Pillow, ImageMagick, pngcheck).
#pragma once

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "tests/CoreContextSupport.h"
#include "tests/ToolSupport.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od::test {

using Bytes = std::vector<UInt8>;

inline void appendBE32(Bytes& b, std::uint32_t v) {
  b.push_back(UInt8(v >> 24));
  b.push_back(UInt8(v >> 16));
  b.push_back(UInt8(v >> 8));
  b.push_back(UInt8(v));
}

/// One chunk with its CRC.
inline Bytes pngChunk(const std::string& type, const Bytes& data) {
  Bytes c;
  appendBE32(c, std::uint32_t(data.size()));
  c.insert(c.end(), type.begin(), type.end());
  c.insert(c.end(), data.begin(), data.end());
  appendBE32(c, std::uint32_t(crc32(0, c.data() + 4, uInt(data.size() + 4))));
  return c;
}

/// The chunks of a PNG file (type and data) in order, up to the first one cut short.
inline std::vector<std::pair<std::string, Bytes>> pngChunksOf(const Bytes& f) {
  std::vector<std::pair<std::string, Bytes>> out;
  for (std::size_t p = 8; p + 12 <= f.size();) {
    const std::size_t n = std::size_t(f[p]) << 24 | std::size_t(f[p + 1]) << 16 | std::size_t(f[p + 2]) << 8 | f[p + 3];
    if (p + 12 + n > f.size()) break;
    out.emplace_back(std::string(f.begin() + std::ptrdiff_t(p + 4), f.begin() + std::ptrdiff_t(p + 8)),
                     Bytes(f.begin() + std::ptrdiff_t(p + 8), f.begin() + std::ptrdiff_t(p + 8 + n)));
    p += 12 + n;
  }
  return out;
}

inline Bytes ihdrData(std::uint32_t w, std::uint32_t h, int depth, int colourType, int interlace = 0) {
  Bytes d;
  appendBE32(d, w);
  appendBE32(d, h);
  d.insert(d.end(), {UInt8(depth), UInt8(colourType), 0, 0, UInt8(interlace)});
  return d;
}

inline Bytes zlibCompress(const Bytes& raw) {
  uLongf n = compressBound(uLong(raw.size()));
  Bytes out(n);
  compress(out.data(), &n, raw.data(), uLong(raw.size()));
  out.resize(n);
  return out;
}

/// Raw deflate (no zlib wrapper), as Apple-optimised files hold it.
inline Bytes rawDeflate(const Bytes& raw) {
  z_stream s{};
  deflateInit2(&s, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&s, uLong(raw.size())));
  s.next_in = const_cast<Bytef*>(raw.data());
  s.avail_in = uInt(raw.size());
  s.next_out = out.data();
  s.avail_out = uInt(out.size());
  deflate(&s, Z_FINISH);
  out.erase(out.begin() + std::ptrdiff_t(s.total_out), out.end());
  deflateEnd(&s);
  return out;
}

/// Rows with filter byte 0 in front of each.
inline Bytes unfilteredRows(const Bytes& pixels, std::size_t rowBytes) {
  Bytes raw;
  for (std::size_t y = 0; y * rowBytes < pixels.size(); ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), pixels.begin() + std::ptrdiff_t(y * rowBytes),
               pixels.begin() + std::ptrdiff_t((y + 1) * rowBytes));
  }
  return raw;
}

inline Bytes pngFile(const std::vector<Bytes>& chunks, bool withEnd = true) {
  Bytes f = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  for (const Bytes& c : chunks) f.insert(f.end(), c.begin(), c.end());
  if (withEnd) {
    Bytes e = pngChunk("IEND", {});
    f.insert(f.end(), e.begin(), e.end());
  }
  return f;
}

/// The pixels of a bitmap context as straight R, G, B, A bytes (16-bit samples by their
/// high bytes), with alpha from an inverted-alpha context when one is given.
inline Bytes contextRGBA(CGContextRef image, CGContextRef alpha = nullptr) {
  if (!image) return {};
  const std::size_t w = CGBitmapContextGetWidth(image), h = CGBitmapContextGetHeight(image);
  const std::size_t bpp = CGBitmapContextGetBitsPerPixel(image), rb = CGBitmapContextGetBytesPerRow(image);
  const auto* base = static_cast<const UInt8*>(CGBitmapContextGetData(image));
  const bool ownAlpha = (CGBitmapContextGetBitmapInfo(image) & 0x1F) == kCGImageAlphaPremultipliedFirst ||
                        (CGBitmapContextGetBitmapInfo(image) & 0x1F) == kCGImageAlphaFirst;
  Bytes out(w * h * 4, 255);
  for (std::size_t y = 0; y < h; ++y) {
    const UInt8* p = base + y * rb;
    for (std::size_t x = 0; x < w; ++x) {
      UInt8* o = &out[(y * w + x) * 4];
      switch (bpp) {
        case 8: o[0] = o[1] = o[2] = p[x]; break;
        case 16: o[0] = o[1] = o[2] = p[2 * x + 1]; break;
        case 32:
          o[0] = p[4 * x + 1];
          o[1] = p[4 * x + 2];
          o[2] = p[4 * x + 3];
          if (ownAlpha) o[3] = p[4 * x];
          break;
        case 64:
          o[0] = p[8 * x + 1];
          o[1] = p[8 * x + 3];
          o[2] = p[8 * x + 5];
          break;
      }
    }
  }
  if (alpha) {
    const std::size_t abpp = CGBitmapContextGetBitsPerPixel(alpha), arb = CGBitmapContextGetBytesPerRow(alpha);
    const auto* a = static_cast<const UInt8*>(CGBitmapContextGetData(alpha));
    for (std::size_t y = 0; y < h; ++y)
      for (std::size_t x = 0; x < w; ++x)
        out[(y * w + x) * 4 + 3] = UInt8(255 - (abpp == 16 ? a[y * arb + 2 * x + 1] : a[y * arb + x]));
  }
  return out;
}

inline Bytes documentRGBA(ODDocumentData* document) {
  return contextRGBA(getCurrentImageContext(document), getCurrentAlphaContext(document));
}

}  // namespace od::test
