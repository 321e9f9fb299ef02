/*
 * Moves pictures between OpenEXR bytes and 16-bit bitmap contexts, leaving the codec to a function
 * table that exrTable obtains once. When reading, the signature is checked first, then the table's
 * decode gets allocateContext as a callback and fills the pixel memory that it provides;
 * readEXRData then derives the optional alpha mask and hands the context over. When writing, the
 * pixels are brought into one component order, encoded under a temporary name and committed. Both
 * directions treat the fourth 16-bit word of a pixel as the alpha.
 */
#include "Platform/ImageIO/EXRSource.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/CarbonCore/OnDemandLibraries.h"
#include "Platform/CarbonCore/ReplacingFile.h"

#include "Platform/ImageIO/EXRModule/EXRModule.h"

namespace od {

namespace {

/// The module's table, loaded on the first OpenEXR picture; null (said once on standard
/// error) when it cannot be loaded.
const exrmodule::Table* exrTable() {
  // The static's initialiser runs once, even with several threads calling, and its outcome is
  // kept: after a failed load every later call returns the same null without another try.
  static const exrmodule::Table* loaded = [] {
#if OD_EXR_ON_DEMAND
    static_assert(std::is_same_v<decltype(odEXRModuleTable), OwnModuleEntry>,
                  "the module's entry is called through an OwnModuleEntry pointer");
    std::string why;
    const void* table =
        loadOwnModuleTable(OD_EXR_MODULE_NAME, OD_EXR_MODULE_BUILD_PATH, "odEXRModuleTable", &why);
#else
    const void* table = odEXRModuleTable();
    const std::string why = "no table";
#endif
    return checkedOwnModuleTable<exrmodule::Table>(table, exrmodule::kTableVersion,
                                                   "OpenEXR pictures cannot be read: the OpenEXR module", why);
  }();
  return loaded;
}

// Carries the context out of the decode callback, so that readEXRData still holds it to release
// when decoding fails.
struct Allocation {
  CGContextRef context = nullptr;
};

// Called through the table with the Allocation as state. Null reports that no context could be
// made; otherwise the memory returned belongs to the context, not to the decoder.
std::uint8_t* allocateContext(void* state, std::int64_t width, std::int64_t height, std::size_t* rowBytes) {
  auto* allocation = static_cast<Allocation*>(state);
  CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
  // A row size of 0 leaves the stride to CoreGraphics, which may pad rows, so the real value is
  // read back for the decoder. The fourth word is ignored in drawing but still stored, which is
  // where readEXRData finds the alpha.
  allocation->context = CGBitmapContextCreate(nullptr, std::size_t(width), std::size_t(height), 16, 0, space,
                                              kCGImageAlphaNoneSkipLast | kCGBitmapByteOrder16Little);
  CGColorSpaceRelease(space);
  if (!allocation->context) return nullptr;
  *rowBytes = CGBitmapContextGetBytesPerRow(allocation->context);
  return static_cast<std::uint8_t*>(CGBitmapContextGetData(allocation->context));
}

}  // namespace

int writeEXRFile(const std::string& path, CGContextRef context) {
  // Both depths are needed: 16 bits a component alone would also admit a grey context, whose
  // pixels have no four words.
  if (!context || CGBitmapContextGetBitsPerPixel(context) != 64 || CGBitmapContextGetBitsPerComponent(context) != 16)
    return -50;
  const std::size_t width = CGBitmapContextGetWidth(context), height = CGBitmapContextGetHeight(context);
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(context);
  const auto* data = static_cast<const std::uint8_t*>(CGBitmapContextGetData(context));
  if (!data || width == 0 || height == 0) return -50;
  // The module is asked for only after the context has passed its checks, so a bad argument gives
  // -50 whether or not the module loads.
  const exrmodule::Table* table = exrTable();
  if (!table) return EIO;
  const CGBitmapInfo info = CGBitmapContextGetBitmapInfo(context);
  const CGImageAlphaInfo alphaInfo = CGImageAlphaInfo(info & kCGBitmapAlphaInfoMask);
  const bool alpha = alphaInfo == kCGImageAlphaLast || alphaInfo == kCGImageAlphaPremultipliedLast ||
                     alphaInfo == kCGImageAlphaFirst || alphaInfo == kCGImageAlphaPremultipliedFirst;
  const bool fourthFirst = alphaInfo == kCGImageAlphaFirst || alphaInfo == kCGImageAlphaPremultipliedFirst ||
                           alphaInfo == kCGImageAlphaNoneSkipFirst;
  const bool swap = (info & kCGBitmapByteOrderMask) == kCGBitmapByteOrder16Big;
  // Other layouts than R, G, B, fourth in little-endian words are put into that order.
  std::vector<std::uint16_t> reordered;
  const std::uint16_t* rows = reinterpret_cast<const std::uint16_t*>(data);
  std::size_t stride = rowBytes;
  if (fourthFirst || swap) {
    reordered.resize(width * height * 4);
    for (std::size_t y = 0; y < height; ++y) {
      const std::uint8_t* p = data + y * rowBytes;
      std::uint16_t* q = reordered.data() + y * width * 4;
      for (std::size_t x = 0; x < width * 4; ++x) {
        std::uint16_t v;
        std::memcpy(&v, p + 2 * x, 2);
        if (swap) v = std::uint16_t((v >> 8) | (v << 8));
        // With the fourth component first, each word moves back one place and the first goes last:
        // word 4 (c = 0, the alpha) lands at 4 - 0 + 3 = 7, and word 5 (c = 1, red) at 5 - 1 + 0 =
        // 4.
        const std::size_t c = x % 4, at = fourthFirst ? (c + 3) % 4 : c;
        q[x - c + at] = v;
      }
    }
    rows = reordered.data();
    // The stride is in bytes, and the reordered rows have no padding: four words of two bytes for
    // each pixel.
    stride = width * 8;
  }
  // Opened only once the pixels are ready. From here on, each path must end in abandonReplacement
  // or commitReplacement, unless the opening itself failed.
  ReplacementFile replacement;
  if (const int error = openReplacement(path, &replacement)) return error;
  const int written = table->encode(replacement.temporary.c_str(), rows, stride, std::int64_t(width),
                                    std::int64_t(height), alpha);
  if (written != 0) {
    abandonReplacement(&replacement);
    return EIO;
  }
  return commitReplacement(&replacement);
}

bool isEXRData(const std::uint8_t* bytes, std::int64_t length) {
  return bytes && length >= 4 && bytes[0] == 0x76 && bytes[1] == 0x2f && bytes[2] == 0x31 && bytes[3] == 0x01;
}

int readEXRData(const std::uint8_t* bytes, std::int64_t length, ImageIOReadResult* result, std::int64_t maxPixels,
                CGContextRef* alphaContext) {
  // Cleared before the first return, so the caller can test the pointer whatever the status.
  if (alphaContext) *alphaContext = nullptr;
  // A failure here leaves result untouched; after this line it is reset, and a later failure
  // leaves it empty.
  if (!result || !isEXRData(bytes, length)) return -11;
  *result = ImageIOReadResult{};
  const exrmodule::Table* table = exrTable();
  if (!table) return -11;
  Allocation allocation;
  std::int64_t w = 0, h = 0;
  bool hasAlpha = false;
  const int status = table->decode(bytes, length, maxPixels, &allocateContext, &allocation, &w, &h, &hasAlpha);
  if (status != 0) {
    // Decoding can fail after the callback has made the context, and nothing else owns it then.
    if (allocation.context) CGContextRelease(allocation.context);
    return status;
  }
  if (hasAlpha && alphaContext) {
    // The alpha (the fourth component) becomes an 8-bit grey context of its inverse, when
    // some pixel is not opaque; the colours stay straight in the picture.
    const auto* data = static_cast<const std::uint8_t*>(CGBitmapContextGetData(allocation.context));
    const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(allocation.context);
    bool varies = false;
    // The scan stops at the first pixel below full alpha, so a wholly opaque picture costs one
    // pass and yields no mask.
    for (std::int64_t y = 0; y < h && !varies; ++y) {
      const auto* p = reinterpret_cast<const std::uint16_t*>(data + std::size_t(y) * rowBytes);
      for (std::int64_t x = 0; x < w && !varies; ++x) varies = p[4 * x + 3] != 65535;
    }
    if (varies) {
      CGColorSpaceRef grey = CGColorSpaceCreateDeviceGray();
      CGContextRef mask =
          CGBitmapContextCreate(nullptr, std::size_t(w), std::size_t(h), 8, 0, grey, kCGImageAlphaNone);
      CGColorSpaceRelease(grey);
      // The picture is given up along with the mask rather than returned without its alpha; result
      // has not received the context yet.
      if (!mask) {
        CGContextRelease(allocation.context);
        return -108;
      }
      auto* out = static_cast<std::uint8_t*>(CGBitmapContextGetData(mask));
      const std::size_t maskRow = CGBitmapContextGetBytesPerRow(mask);
      for (std::int64_t y = 0; y < h; ++y) {
        // Since 65535 = 255 × 257, dividing by 257 scales to 8 bits, and the added 128 rounds to
        // nearest. Alpha 65535 gives 255 - 255 = 0, alpha 0 gives 255, and 32768 gives 255 - 32896
        // / 257 = 127.
        const auto* p = reinterpret_cast<const std::uint16_t*>(data + std::size_t(y) * rowBytes);
        for (std::int64_t x = 0; x < w; ++x)
          out[std::size_t(y) * maskRow + std::size_t(x)] = std::uint8_t(255 - (p[4 * x + 3] + 128) / 257);
      }
      *alphaContext = mask;
    }
  }
  // Ownership of the context passes to the result, so it is not released on this path.
  result->context = allocation.context;
  result->bitsPerPixel = 64;
  result->width = w;
  result->height = h;
  result->formatName = "OpenEXR";
  return 0;
}

}  // namespace od
