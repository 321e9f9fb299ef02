#include "Backend/Formats/Further/DXTBlocks.h"

#include <squish.h>

#include <climits>
#include <cstdio>
#include <new>
#include <vector>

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

/// The packed red, green, blue, alpha image libsquish works on; false without memory.
bool makeTemporaryImage(std::vector<UInt8>& rgba, SInt64 width, SInt64 height) {
  try {
    rgba.resize(std::size_t(width * height * 4));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool decodeDXTImage(const UInt8* blocks, SInt64 blockLength, UInt8* pixels, SInt64 width, SInt64 height,
                    SInt64 rowBytes, bool bottomUp, int kind) {
  if (!blocks || !pixels || !isDXTImageSize(width, height, rowBytes)) return false;
  // The blocks must cover the whole image: libsquish reads every block the size asks
  // for, so shorter data would be read past its end.
  const SInt64 needed = dxtBlockDataBytes(width, height, kind);
  if (needed <= 0 || blockLength < needed) return false;
  if (!squishLibrary().loaded) return false;
  std::vector<UInt8> rgba;
  if (!makeTemporaryImage(rgba, width, height)) return false;
  squishLibrary().decompressImage(rgba.data(), int(width), int(height), blocks, squishFlagOfKind(kind));
  for (SInt64 y = 0; y < height; ++y) {
    const UInt8* s = rgba.data() + y * width * 4;
    UInt8* d = pixels + (bottomUp ? height - 1 - y : y) * rowBytes;
    for (SInt64 x = 0; x < width; ++x, s += 4, d += 4) {
      d[0] = s[3];
      d[1] = s[0];
      d[2] = s[1];
      d[3] = s[2];
    }
  }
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
  std::vector<UInt8> rgba;
  if (!makeTemporaryImage(rgba, width, height)) return false;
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
  squishLibrary().compressImage(rgba.data(), int(width), int(height), blocks, flag, nullptr);
  return true;
}

}  // namespace od
