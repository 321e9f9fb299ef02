/*
 * Copies scanned rows into a page bitmap, one row at a time. copyScanBlock clips the block to the
 * page and to the bytes it holds, then picks a row helper by the page's depth. The helpers know
 * nothing of the page's bounds and rely on the counts passed in.
 */
#include "Acquisition/ScanCopy.h"

#include <algorithm>
#include <cstring>

namespace od {

namespace {

void copyGrey16(std::uint8_t* d, const std::uint8_t* s, std::size_t n) { std::memcpy(d, s, n * 2); }

void copyRGB16(std::uint8_t* __restrict d, const std::uint8_t* __restrict s, std::size_t n) {
  for (std::size_t x = 0; x < n; ++x, d += 8, s += 6) std::memcpy(d, s, 6);
}

void copyRGB8(std::uint8_t* __restrict d, const std::uint8_t* __restrict s, std::size_t n) {
  for (std::size_t x = 0; x < n; ++x, d += 4, s += 3) {
    d[1] = s[0];
    d[2] = s[1];
    d[3] = s[2];
  }
}

void copyGrey8(std::uint8_t* __restrict d, const std::uint8_t* __restrict s, std::size_t n, bool invert) {
  if (!invert) {
    std::memcpy(d, s, n);
    return;
  }
  // The complement equals 255 minus the sample, so 100 becomes 155.
  for (std::size_t x = 0; x < n; ++x) d[x] = std::uint8_t(~s[x]);
}

void expandBits(std::uint8_t* __restrict d, const std::uint8_t* __restrict s, std::size_t columns,
                std::size_t available) {
  const std::size_t n = std::min(columns, available * 8);
  std::size_t x = 0;
  for (; x + 8 <= n; x += 8) {
    const std::uint8_t b = s[x / 8];
    for (int bit = 0; bit < 8; ++bit) d[x + std::size_t(bit)] = (b & (0x80 >> bit)) ? 255 : 0;
  }
  // The last columns of a width that is no multiple of 8: with 10 columns, columns 8 and 9 come
  // from bits 0x80 and 0x40 of the second byte.
  for (; x < n; ++x) d[x] = (s[x / 8] & (0x80 >> (x % 8))) ? 255 : 0;
}

}  // namespace

std::size_t copyScanBlock(const ScanPage& page, const ScanBlock& block, bool vanilla) {
  // A zero row length would divide by zero below, and an offset past the height would wrap the
  // unsigned subtraction.
  if (!page.base || !block.data || block.rows == 0 || block.bytesPerRow == 0 || block.yOffset >= page.height) return 0;
  const std::size_t rows = std::min(block.rows, page.height - block.yOffset);
  const std::size_t columns = std::min(block.columns, page.width);
  const std::size_t bpc = page.bitsPerComponent, bpp = page.bitsPerPixel;
  std::size_t written = 0;
  for (std::size_t i = 0; i < rows; ++i) {
    // Overflow-free: i < rows and the product is checked against the length first.
    if (i > block.length / block.bytesPerRow) break;
    const std::size_t start = i * block.bytesPerRow;
    if (start >= block.length) break;
    // The last row may be partial and still counts as written: 4 bytes with 3 per row leave 1 for
    // the second row, which yields no RGB pixel (1 / 3 is 0).
    const std::size_t available = std::min(block.bytesPerRow, block.length - start);
    const std::uint8_t* s = block.data + start;
    std::uint8_t* d = page.base + (block.yOffset + i) * page.bytesPerRow;
    if (bpc == 16 && bpp == 16)
      copyGrey16(d, s, std::min(columns, available / 2));
    else if (bpc == 16 && bpp == 64)
      copyRGB16(d, s, std::min(columns, available / 6));
    else if (bpc == 8 && bpp == 32)
      copyRGB8(d, s, std::min(columns, available / 3));
    else if (bpc == 8 && bpp == 8 && block.bytesPerRow >= block.columns)
      copyGrey8(d, s, std::min(columns, available), vanilla);
    else if (bpc == 8)
      expandBits(d, s, columns, available);
    else
      return written;
    ++written;
  }
  return written;
}

}  // namespace od
