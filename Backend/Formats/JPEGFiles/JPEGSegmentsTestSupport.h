// Test support of the JPEG segment editors: a small real JPEG and marker segments built
// in memory.
#pragma once

#include <string>
#include <vector>

#include "Backend/Formats/JPEG/JPEGLibraryLayer.h"
#include "tests/ToolSupport.h"

namespace od::test {

using Bytes = std::vector<UInt8>;

inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline Bytes bytesOfText(const std::string& text) { return Bytes(text.begin(), text.end()); }

/// A marker segment: FF, code, the 16-bit length (payload + 2), the payload.
inline Bytes segment(UInt8 code, const Bytes& payload) {
  const std::size_t n = payload.size() + 2;
  return Bytes{0xFF, code, UInt8(n >> 8), UInt8(n)} + payload;
}
inline Bytes segment(UInt8 code, const std::string& payload) { return segment(code, bytesOfText(payload)); }

/// A 16 x 16 grey JPEG written by the library layer (SOI, JFIF APP0, then the tables
/// and the scan) into the folder; its bytes.
inline Bytes smallJPEG(const ScratchFolder& folder) {
  const int size = 16;
  Bytes pixels(size * size);
  for (int i = 0; i < size * size; ++i) pixels[std::size_t(i)] = UInt8(i * 7);
  Bytes row(size * 4);
  const std::string path = folder.file("small-source.jpg");
  if (compressPixelsToJPEGFile(path.c_str(), pixels.data(), 1, 8, size, size, size, 90, 0, row.data(), nullptr, 72,
                               72, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0, 0, nullptr, 0, 1) != 0)
    return {};
  return readFileBytes(path);
}

/// The offset of the first marker after SOI that is not APPn or COM (the first table).
inline std::size_t firstTableOffset(const Bytes& jpeg) {
  std::size_t p = 2;
  while (p + 4 <= jpeg.size() && jpeg[p] == 0xFF &&
         ((jpeg[p + 1] >= 0xE0 && jpeg[p + 1] <= 0xEF) || jpeg[p + 1] == 0xFE))
    p += 2 + (std::size_t(jpeg[p + 2]) << 8 | jpeg[p + 3]);
  return p;
}

/// "Photoshop 3.0" and image resources (ID, data), each with an empty name.
inline Bytes photoshopPayload(const std::vector<std::pair<UInt16, Bytes>>& resources) {
  Bytes out = bytesOfText(std::string("Photoshop 3.0\0", 14));
  for (const auto& [id, data] : resources) {
    const std::size_t n = data.size();
    out = out + Bytes{'8', 'B', 'I', 'M', UInt8(id >> 8), UInt8(id), 0, 0, UInt8(n >> 24), UInt8(n >> 16),
                      UInt8(n >> 8), UInt8(n)} +
          data;
    if (n % 2) out.push_back(0);
  }
  return out;
}

/// One IIM dataset with a 16-bit length.
inline Bytes iimDataset(UInt8 record, UInt8 number, const std::string& value) {
  return Bytes{0x1C, record, number, UInt8(value.size() >> 8), UInt8(value.size())} + bytesOfText(value);
}

}  // namespace od::test
