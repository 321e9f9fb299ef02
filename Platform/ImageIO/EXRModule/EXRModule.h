// The boundary between the OpenEXR reader and the module over OpenEXR (EXRDecoding.cpp),
// which the reader loads when the first OpenEXR picture is read: OpenEXR, Imath and
// their thread and exception libraries cost a short conversion's start more than its
// work does. Only plain types cross the boundary.
#pragma once

#include <cstddef>
#include <cstdint>

namespace od::exrmodule {

constexpr int kTableVersion = 3;

/// Gives the rows of a picture of width x height pixels, RGBx 16 (64 bits a pixel,
/// little-endian components), and their stride; null when memory is short.
using PixelsAllocator = std::uint8_t* (*)(void* context, std::int64_t width, std::int64_t height,
                                          std::size_t* rowBytes);

struct Table {
  int version;
  /// Decodes the data window of the OpenEXR file in bytes into the rows allocate
  /// gives. 0, -11 when the bytes are no readable OpenEXR picture (damage included),
  /// -108 when it is larger than maxPixels pixels or memory is short. *width and
  /// *height are the picture's size when the rows were given. The colours are as stored;
  /// the fourth component is the file's alpha (65535 without one), *hasAlpha whether
  /// the file has an alpha channel.
  int (*decode)(const std::uint8_t* bytes, std::int64_t length, std::int64_t maxPixels, PixelsAllocator allocate,
                void* context, std::int64_t* width, std::int64_t* height, bool* hasAlpha);
  /// Writes rows of width x height pixels of four 16-bit components (R, G, B and alpha
  /// or an unused fourth; 0..65535 is linear light 0..1) as a scanline OpenEXR file of
  /// half floats, RGB or RGBA, ZIP-compressed, to path (created or truncated). 0, or -36
  /// when the file cannot be written.
  int (*encode)(const char* path, const std::uint16_t* rows, std::size_t rowBytes, std::int64_t width,
                std::int64_t height, bool alpha);
};

}  // namespace od::exrmodule

/// The module's one entry: its table.
extern "C" const void* odEXRModuleTable();
