// The copy of one block of scanned rows into the page's bitmap: whole rows of the
// scanner's layout (8 or 16-bit RGB, 8-bit grey, 1-bit line art) into the page's
// context (xRGB 8, RGBx 16, grey 8 or 16). A plain row kernel: no allocation, no call
// per pixel.
#pragma once

#include <cstddef>
#include <cstdint>

namespace od {

struct ScanPage {
  std::uint8_t* base = nullptr;
  std::size_t bytesPerRow = 0;
  std::size_t width = 0, height = 0;
  std::size_t bitsPerComponent = 0, bitsPerPixel = 0;
};

struct ScanBlock {
  const std::uint8_t* data = nullptr;
  /// The bytes the block really holds: rows it announces beyond them are not read.
  std::size_t length = 0;
  std::size_t rows = 0, columns = 0, yOffset = 0, bytesPerRow = 0;
};

/// Copies the block's rows into the page from row yOffset on:
///   16/16: one 16-bit sample; 16/64: three samples into the first three of four;
///   8/32: three bytes into bytes 1 to 3 (byte 0 stays); 8/8 with bytesPerRow at least
///   columns: the byte, inverted when vanilla (zero is the lightest shade); 8/8 with
///   shorter rows (1-bit data): each bit, most significant first, 255 when set, else 0.
/// Nothing lands below the page's last row or beyond its width, and nothing is read
/// past the block's length. Answers the rows written.
std::size_t copyScanBlock(const ScanPage& page, const ScanBlock& block, bool vanilla);

}  // namespace od
