// Test support of the JPEG document readers: pattern pictures as PNM files, PNM files
// read back, JPEG data made in-process, segments spliced in behind the start marker and
// the pixels of a document's image context.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Backend/Formats/JPEG/JPEGLibraryLayer.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Platform/Quartz/CoreGraphics.h"
#include "tests/ToolSupport.h"

namespace od::jpegtest {

using Bytes = std::vector<std::uint8_t>;

/// A picture with edges, gradients and noise-like detail, so that every DCT and
/// upsampling difference shows.
inline Bytes patternSamples(int width, int height, int channels) {
  Bytes out(std::size_t(width) * std::size_t(height) * std::size_t(channels));
  std::size_t i = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < channels; ++c) {
        const unsigned v = (x * (37 + 11 * c) + y * (23 - 5 * c)) ^ ((x * y + c * 97) >> 2) ^ ((x / 7 + y / 5) % 2 ? 0x55 : 0);
        out[i++] = std::uint8_t(v);
      }
  return out;
}

/// Writes a P5 (one channel) or P6 (three channels) file.
inline bool writePNM(const std::string& path, int width, int height, int channels, const Bytes& samples) {
  std::string head = (channels == 1 ? "P5\n" : "P6\n") + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  Bytes file(head.begin(), head.end());
  file.insert(file.end(), samples.begin(), samples.end());
  return test::writeFileBytes(path, file);
}

/// Reads a binary P5 or P6 file with maximum 255; false for anything else.
inline bool readPNM(const std::string& path, int* width, int* height, int* channels, Bytes* samples) {
  const Bytes file = test::readFileBytes(path);
  std::size_t p = 0;
  const auto token = [&]() {
    while (p < file.size() && (std::isspace(file[p]) || file[p] == '#')) {
      if (file[p] == '#')
        while (p < file.size() && file[p] != '\n') ++p;
      else
        ++p;
    }
    std::string t;
    while (p < file.size() && !std::isspace(file[p])) t += char(file[p++]);
    return t;
  };
  const std::string magic = token();
  if (magic != "P5" && magic != "P6") return false;
  *channels = magic == "P5" ? 1 : 3;
  *width = std::stoi(token());
  *height = std::stoi(token());
  if (token() != "255") return false;
  ++p;  // the single white-space byte after the maximum
  const std::size_t n = std::size_t(*width) * std::size_t(*height) * std::size_t(*channels);
  if (file.size() < p + n) return false;
  samples->assign(file.begin() + long(p), file.begin() + long(p + n));
  return true;
}

/// The current image context's pixels as grey bytes (8-bit contexts) or R, G, B triples
/// (32-bit contexts, the filler byte dropped), rows from the top.
inline Bytes documentSamples(ODDocumentData* document, int* channels) {
  CGContextRef c = getCurrentImageContext(document);
  *channels = 0;
  if (!c) return {};
  const std::size_t w = CGBitmapContextGetWidth(c), h = CGBitmapContextGetHeight(c);
  const std::size_t bpp = CGBitmapContextGetBitsPerPixel(c), rowBytes = CGBitmapContextGetBytesPerRow(c);
  const auto* base = static_cast<const std::uint8_t*>(CGBitmapContextGetData(c));
  Bytes out;
  *channels = bpp == 8 ? 1 : 3;
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* row = base + y * rowBytes;
    for (std::size_t x = 0; x < w; ++x) {
      if (bpp == 8) out.push_back(row[x]);
      else out.insert(out.end(), row + 4 * x + 1, row + 4 * x + 4);
    }
  }
  return out;
}

/// A JPEG made in-process without APP0 (RGB 4:2:0 or grey; coding 0 baseline, 1
/// progressive, 2 lossless).
inline Bytes makeJPEG(const std::string& folder, int width, int height, bool grey, int quality = 90, int coding = 0) {
  const int channels = grey ? 1 : 3;
  const Bytes samples = patternSamples(width, height, channels);
  // 32-bit xRGB rows (or grey bytes) as the encoder takes them.
  Bytes pixels;
  for (std::size_t i = 0; i < samples.size(); i += std::size_t(channels)) {
    if (!grey) pixels.push_back(0);
    pixels.insert(pixels.end(), samples.begin() + long(i), samples.begin() + long(i) + channels);
  }
  Bytes row(std::size_t(width) * 4);
  std::vector<RGBColor> ramp(256);
  for (int k = 0; k < 256; ++k) ramp[std::size_t(k)] = RGBColor{UInt16(k * 257), UInt16(k * 257), UInt16(k * 257)};
  const std::string path = folder + "/made.jpg";
  const int rc = compressPixelsToJPEGFile(path.c_str(), pixels.data(), grey ? 1 : 3, grey ? 8 : 32,
                                          std::size_t(width) * (grey ? 1 : 4), width, height, quality, coding,
                                          row.data(), ramp.data(), 72, 72, nullptr, 0, nullptr, 0, nullptr, 0, nullptr,
                                          0, nullptr, 0, 0, nullptr, 2, 0);
  return rc == 0 ? test::readFileBytes(path) : Bytes{};
}

/// One marker segment: FF, marker, big-endian length (payload + 2), payload.
inline Bytes segment(std::uint8_t marker, const Bytes& payload) {
  const std::size_t L = payload.size() + 2;
  Bytes out{0xFF, marker, std::uint8_t(L >> 8), std::uint8_t(L)};
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}
inline Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }
inline Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

/// The JPEG with the segments inserted right behind its start marker.
inline Bytes withSegments(const Bytes& jpeg, const Bytes& segments) {
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), segments.begin(), segments.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

}  // namespace od::jpegtest
