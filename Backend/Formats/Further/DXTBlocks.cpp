#include "Backend/Formats/Further/DXTBlocks.h"

#include <dlfcn.h>
#include <squish.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <new>
#include <vector>

#include "Backend/Utils/RowBands.h"
#include "Platform/CarbonCore/OnDemandLibraries.h"

namespace od {

namespace {

// libsquish (and the OpenMP runtime it brings) is mapped at the first DXT picture read or
// written: a conversion of other files never pays for loading them. The library is C++:
// its two functions are found by their mangled names, which its header fixes. When it is
// missing every picture fails as one the library rejects, and standard error hears why.
struct SquishLibrary {
  OnDemandLibraries libraries{"libsquish.so.0"};
  void (*decompressImage)(squish::u8*, int, int, void const*, int) =
      libraries.entry<void (*)(squish::u8*, int, int, void const*, int)>("_ZN6squish15DecompressImageEPhiiPKvi");
  void (*compressImage)(squish::u8 const*, int, int, void*, int, float*) =
      libraries.entry<void (*)(squish::u8 const*, int, int, void*, int, float*)>(
          "_ZN6squish13CompressImageEPKhiiPviPf");
  bool loaded = libraries.loaded();
  // libsquish's encoder spreads the blocks of each call over an OpenMP team as wide as
  // the machine; its callers already split a picture into bands on the one pool, so each
  // call runs on its own thread alone (the OpenMP runtime's own entry points, when the
  // library brings that runtime).
  void* openMP = loaded ? dlopen("libgomp.so.1", RTLD_LAZY | RTLD_NOLOAD) : nullptr;
  int (*maxThreads)() = openMP ? reinterpret_cast<int (*)()>(dlsym(openMP, "omp_get_max_threads")) : nullptr;
  void (*setThreads)(int) = openMP ? reinterpret_cast<void (*)(int)>(dlsym(openMP, "omp_set_num_threads")) : nullptr;
  SquishLibrary() {
    if (!loaded)
      std::fprintf(stderr, "[OD] DXT pictures cannot be coded: libsquish could not be loaded (%s)\n",
                   libraries.failure().c_str());
  }
};

const SquishLibrary& squishLibrary() {
  static const SquishLibrary* once = new SquishLibrary;  // kept for the process
  return *once;
}

int squishFlagOfKind(int kind) {
  switch (kind) {
    case 0:
    case 1: return squish::kDxt1;
    case 2: return squish::kDxt3;
    case 3: return squish::kDxt5;
    default: return 0;
  }
}

/// Whether width × height pixels of rowBytes-apart rows make a sound image for libsquish
/// (its sizes are ints) and for one packed temporary copy.
bool isDXTImageSize(SInt64 width, SInt64 height, SInt64 rowBytes) {
  if (width <= 0 || height <= 0 || width > INT_MAX || height > INT_MAX) return false;
  if (width > (SInt64(1) << 40) / 4 / height) return false;
  return rowBytes >= 4 * width;
}

/// The packed red, green, blue, alpha pixels libsquish encodes; false without memory.
bool makeBand(std::vector<UInt8>& rgba, SInt64 width, SInt64 rows) {
  try {
    rgba.resize(std::size_t(width * rows * 4));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// ---- Decoding: each block straight into the rows, as libsquish decodes it -----------

/// The four colours of a colour block (alpha, red, green, blue), 5-6-5 widened by
/// repeating the high bits; with threeColours (DXT1 whose first colour is not above the
/// second) the third is the mean and the fourth transparent black.
void blockColours(const UInt8* b, bool dxt1, UInt8 colours[4][4]) {
  const unsigned c0 = unsigned(b[0]) | unsigned(b[1]) << 8, c1 = unsigned(b[2]) | unsigned(b[3]) << 8;
  for (int k = 0; k < 2; ++k) {
    const unsigned v = k ? c1 : c0;
    const unsigned r = v >> 11 & 31, g = v >> 5 & 63, bl = v & 31;
    colours[k][0] = 255;
    colours[k][1] = UInt8(r << 3 | r >> 2), colours[k][2] = UInt8(g << 2 | g >> 4), colours[k][3] = UInt8(bl << 3 | bl >> 2);
  }
  const bool three = dxt1 && c0 <= c1;
  for (int i = 1; i < 4; ++i) {
    const int c = colours[0][i], d = colours[1][i];
    colours[2][i] = UInt8(three ? (c + d) / 2 : (2 * c + d) / 3);
    colours[3][i] = UInt8(three ? 0 : (c + 2 * d) / 3);
  }
  colours[2][0] = 255;
  colours[3][0] = three ? 0 : 255;
}

/// The 16 alphas of a DXT3 block (4 bits each) or a DXT5 block (two ends and 3-bit
/// indices into 8 levels between them).
void blockAlphas(const UInt8* b, int kind, UInt8 alphas[16]) {
  if (kind == 2) {
    for (int i = 0; i < 8; ++i) {
      const unsigned lo = b[i] & 0x0F, hi = b[i] & 0xF0;
      alphas[2 * i] = UInt8(lo | lo << 4), alphas[2 * i + 1] = UInt8(hi | hi >> 4);
    }
    return;
  }
  const int a0 = b[0], a1 = b[1];
  UInt8 levels[8] = {UInt8(a0), UInt8(a1)};
  if (a0 <= a1) {
    for (int i = 1; i < 5; ++i) levels[1 + i] = UInt8(((5 - i) * a0 + i * a1) / 5);
    levels[6] = 0, levels[7] = 255;
  } else {
    for (int i = 1; i < 7; ++i) levels[1 + i] = UInt8(((7 - i) * a0 + i * a1) / 7);
  }
  for (int half = 0; half < 2; ++half) {
    const unsigned v = unsigned(b[2 + 3 * half]) | unsigned(b[3 + 3 * half]) << 8 | unsigned(b[4 + 3 * half]) << 16;
    for (int j = 0; j < 8; ++j) alphas[8 * half + j] = levels[v >> (3 * j) & 7];
  }
}

/// One row of blocks (block row by) into the pixels of its up to four rows.
void decodeBlockRow(const UInt8* blocks, UInt8* pixels, SInt64 width, SInt64 height, SInt64 rowBytes, bool bottomUp,
                    int kind, SInt64 by) {
  const SInt64 blockBytes = kind <= 1 ? 8 : 16, across = (width + 3) / 4;
  const UInt8* block = blocks + by * across * blockBytes;
  const SInt64 rows = std::min<SInt64>(4, height - by * 4);
  UInt8* row[4] = {};
  for (SInt64 r = 0; r < rows; ++r) {
    const SInt64 y = by * 4 + r;
    row[r] = pixels + (bottomUp ? height - 1 - y : y) * rowBytes;
  }
  UInt8 colours[4][4], alphas[16];
  for (SInt64 bx = 0; bx < across; ++bx, block += blockBytes) {
    const UInt8* colour = kind <= 1 ? block : block + 8;
    blockColours(colour, kind <= 1, colours);
    if (kind > 1) blockAlphas(block, kind, alphas);
    const SInt64 columns = std::min<SInt64>(4, width - bx * 4);
    for (SInt64 r = 0; r < rows; ++r) {
      const unsigned bits = colour[4 + r];
      UInt8* d = row[r] + bx * 16;
      for (SInt64 c = 0; c < columns; ++c, d += 4) {
        const UInt8* p = colours[bits >> (2 * c) & 3];
        d[0] = kind > 1 ? alphas[4 * r + c] : p[0];
        d[1] = p[1], d[2] = p[2], d[3] = p[3];
      }
    }
  }
}

bool decodeDXTImage(const UInt8* blocks, SInt64 blockLength, UInt8* pixels, SInt64 width, SInt64 height,
                    SInt64 rowBytes, bool bottomUp, int kind) {
  if (!blocks || !pixels || !isDXTImageSize(width, height, rowBytes)) return false;
  // The blocks must cover the whole image: every block the size asks for is read.
  const SInt64 needed = dxtBlockDataBytes(width, height, kind);
  if (needed <= 0 || blockLength < needed) return false;
  // Rows of blocks are independent: bands of them decode on the pool.
  const SInt64 blockRows = (height + 3) / 4;
  runRowBands(rowBandPlan(std::size_t(blockRows), std::size_t(width) * 16), [&](std::size_t first, std::size_t end) {
    for (std::size_t by = first; by < end; ++by)
      decodeBlockRow(blocks, pixels, width, height, rowBytes, bottomUp, kind, SInt64(by));
  });
  return true;
}

}  // namespace

SInt64 dxtBlockDataBytes(SInt64 width, SInt64 height, int kind) {
  const int flag = squishFlagOfKind(kind);
  if (!flag || width <= 0 || height <= 0) return 0;
  const SInt64 across = (width + 3) / 4, down = (height + 3) / 4;
  const SInt64 blockBytes = flag == squish::kDxt1 ? 8 : 16;
  if (across > INT64_MAX / blockBytes / down) return -1;
  return across * down * blockBytes;
}

bool decodeDXT1Image(const UInt8* blocks, SInt64 blockLength, UInt8* pixels, SInt64 width, SInt64 height,
                     SInt64 rowBytes, bool bottomUp) {
  return decodeDXTImage(blocks, blockLength, pixels, width, height, rowBytes, bottomUp, 1);
}

bool decodeDXT3Image(const UInt8* blocks, SInt64 blockLength, UInt8* pixels, SInt64 width, SInt64 height,
                     SInt64 rowBytes, bool bottomUp) {
  return decodeDXTImage(blocks, blockLength, pixels, width, height, rowBytes, bottomUp, 2);
}

bool decodeDXT5Image(const UInt8* blocks, SInt64 blockLength, UInt8* pixels, SInt64 width, SInt64 height,
                     SInt64 rowBytes, bool bottomUp) {
  return decodeDXTImage(blocks, blockLength, pixels, width, height, rowBytes, bottomUp, 3);
}

bool encodeDXTImage(const UInt8* pixels, SInt64 rowBytes, SInt64 width, SInt64 height, UInt8* blocks,
                    SInt64 blockCapacity, int kind) {
  const int flag = squishFlagOfKind(kind);
  if (!flag || !pixels || !blocks || !isDXTImageSize(width, height, rowBytes)) return false;
  const SInt64 needed = dxtBlockDataBytes(width, height, kind);
  if (needed <= 0 || blockCapacity < needed || !squishLibrary().loaded) return false;
  // The caller hands over a band at a time (the DDS writer's bands of about a MiB):
  // libsquish's packed copy is that band's.
  std::vector<UInt8> rgba;
  if (!makeBand(rgba, width, height)) return false;
  for (SInt64 y = 0; y < height; ++y) {
    const UInt8* s = pixels + y * rowBytes;
    UInt8* d = rgba.data() + y * width * 4;
    for (SInt64 x = 0; x < width; ++x, s += 4, d += 4) {
      d[0] = s[1];
      d[1] = s[2];
      d[2] = s[3];
      d[3] = s[0];
    }
  }
  const SquishLibrary& library = squishLibrary();
  // The thread's own OpenMP setting, one thread for this call, given back after it.
  const int threads = library.maxThreads && library.setThreads ? library.maxThreads() : 0;
  if (threads > 1) library.setThreads(1);
  library.compressImage(rgba.data(), int(width), int(height), blocks, flag, nullptr);
  if (threads > 1) library.setThreads(threads);
  return true;
}

}  // namespace od
