// Test support: a valid JPEG stream with one kind of damage put in, the way hostile or
// broken files carry it (a frame size its data cannot fill, broken tables, a scan that
// names an unknown component, a sample precision the decoder lacks, a missing end).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace od::jpegtest {

enum class JPEGDamage {
  frameSize,        // the frame header claims width x height
  huffmanCodes,     // a Huffman table with more codes of one bit than one bit can hold
  quantTableIndex,  // a quantisation table numbered 7
  scanComponent,    // the first scan names component 99
  precision12,      // an extended sequential frame of 12-bit samples
  noEndMarker,      // complete, but without its end-of-image marker
  cut,              // the second half of the data missing
};

/// The offset of the payload of the first segment with the marker, walking the segments
/// from the start marker up to the first scan's header; 0 when there is none.
inline std::size_t jpegPayloadOf(const std::vector<std::uint8_t>& j, std::uint8_t marker) {
  std::size_t at = 2;
  while (at + 4 <= j.size() && j[at] == 0xFF) {
    if (j[at + 1] == marker) return at + 4;
    if (j[at + 1] == 0xDA) return 0;
    at += 2 + (std::size_t(j[at + 2]) << 8 | j[at + 3]);
  }
  return 0;
}

/// The stream with the damage put in (unchanged when the stream lacks the segment).
inline std::vector<std::uint8_t> damagedJPEG(std::vector<std::uint8_t> j, JPEGDamage damage, int width = 65535,
                                             int height = 65535) {
  switch (damage) {
    case JPEGDamage::frameSize:
      if (const std::size_t p = jpegPayloadOf(j, 0xC0)) {
        j[p + 1] = std::uint8_t(height >> 8), j[p + 2] = std::uint8_t(height);
        j[p + 3] = std::uint8_t(width >> 8), j[p + 4] = std::uint8_t(width);
      }
      break;
    case JPEGDamage::huffmanCodes:
      // Three more codes of length 1, taken from a longer length so the count stays.
      if (const std::size_t p = jpegPayloadOf(j, 0xC4)) {
        for (std::size_t k = 1; k < 16; ++k)
          if (j[p + 1 + k] >= 3) {
            j[p + 1 + k] = std::uint8_t(j[p + 1 + k] - 3);
            j[p + 1] = std::uint8_t(j[p + 1] + 3);
            break;
          }
      }
      break;
    case JPEGDamage::quantTableIndex:
      if (const std::size_t p = jpegPayloadOf(j, 0xDB)) j[p] = 0x07;
      break;
    case JPEGDamage::scanComponent:
      if (const std::size_t p = jpegPayloadOf(j, 0xDA)) j[p + 1] = 99;
      break;
    case JPEGDamage::precision12:
      if (const std::size_t p = jpegPayloadOf(j, 0xC0)) {
        j[p - 3] = 0xC1;
        j[p] = 12;
      }
      break;
    case JPEGDamage::noEndMarker:
      if (j.size() >= 2 && j[j.size() - 2] == 0xFF && j.back() == 0xD9) j.resize(j.size() - 2);
      break;
    case JPEGDamage::cut:
      j.resize(j.size() / 2);
      break;
  }
  return j;
}

}  // namespace od::jpegtest
