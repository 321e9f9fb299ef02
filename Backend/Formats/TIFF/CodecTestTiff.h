// Test support: a minimal TIFF reader and writer for the codec fixtures (one directory,
// SHORT and LONG values, strips concatenated). Not a TIFF implementation.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

struct TestTiff {
  bool littleEndian = true;
  std::map<UInt16, std::vector<UInt32>> tags;
  std::vector<std::uint8_t> data;  // the strips, concatenated
  UInt32 tag(UInt16 t, UInt32 fallback) const {
    auto it = tags.find(t);
    return it == tags.end() || it->second.empty() ? fallback : it->second[0];
  }
};

inline TestTiff readTestTiff(const std::vector<std::uint8_t>& file) {
  TestTiff tiff;
  if (file.size() < 8) return tiff;
  tiff.littleEndian = file[0] == 'I';
  const auto u16 = [&](std::size_t at) -> UInt32 {
    if (at + 2 > file.size()) return 0;
    return tiff.littleEndian ? file[at] | file[at + 1] << 8 : file[at] << 8 | file[at + 1];
  };
  const auto u32 = [&](std::size_t at) -> UInt32 {
    return tiff.littleEndian ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
  };
  const std::size_t ifd = u32(4);
  const UInt32 count = u16(ifd);
  for (UInt32 i = 0; i < count; ++i) {
    const std::size_t entry = ifd + 2 + 12 * i;
    const UInt16 tag = UInt16(u16(entry)), type = UInt16(u16(entry + 2));
    const UInt32 n = u32(entry + 4);
    const std::size_t size = type == 3 ? 2 : type == 4 ? 4 : 0;
    if (!size) continue;
    const std::size_t at = n * size <= 4 ? entry + 8 : u32(entry + 8);
    for (UInt32 k = 0; k < n; ++k) tiff.tags[tag].push_back(size == 2 ? u16(at + 2 * k) : u32(at + 4 * k));
  }
  const auto& offsets = tiff.tags[273];
  const auto& counts = tiff.tags[279];
  for (std::size_t s = 0; s < offsets.size() && s < counts.size(); ++s)
    if (std::size_t(offsets[s]) + counts[s] <= file.size())
      tiff.data.insert(tiff.data.end(), file.begin() + offsets[s], file.begin() + offsets[s] + counts[s]);
  return tiff;
}

/// A one-strip little-endian TIFF around the strip bytes with the given LONG fields (tags in
/// ascending order; StripOffsets and StripByteCounts are added).
inline std::vector<std::uint8_t> writeTestTiff(const std::vector<std::uint8_t>& strip,
                                               std::map<UInt16, std::vector<UInt32>> fields) {
  fields[273] = {0};
  fields[279] = {UInt32(strip.size())};
  std::vector<std::uint8_t> file = {'I', 'I', 42, 0, 8, 0, 0, 0};
  const auto put16 = [&](UInt32 v) {
    file.push_back(UInt8(v));
    file.push_back(UInt8(v >> 8));
  };
  const auto put32 = [&](UInt32 v) {
    put16(v & 0xFFFF);
    put16(v >> 16);
  };
  // Layout: header, directory, arrays of more than one value, strip.
  UInt32 arrays = 8 + 2 + 12 * UInt32(fields.size()) + 4;
  UInt32 dataOffset = arrays;
  for (const auto& [tag, values] : fields)
    if (values.size() > 1) dataOffset += 4 * UInt32(values.size());
  fields[273] = {dataOffset};
  put16(UInt32(fields.size()));
  for (const auto& [tag, values] : fields) {
    put16(tag);
    put16(4);
    put32(UInt32(values.size()));
    if (values.size() > 1) {
      put32(arrays);
      arrays += 4 * UInt32(values.size());
    } else {
      put32(values.empty() ? 0 : values[0]);
    }
  }
  put32(0);
  for (const auto& [tag, values] : fields)
    if (values.size() > 1)
      for (UInt32 v : values) put32(v);
  file.insert(file.end(), strip.begin(), strip.end());
  return file;
}

}  // namespace od
