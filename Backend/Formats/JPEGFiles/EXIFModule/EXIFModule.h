// The boundary between the orientation reset of a turned JPEG stream and the module over
// libexiv2 (EXIFRewrite.cpp), which is loaded when the first EXIF segment is rewritten:
// libexiv2 costs every start its loading and the relocation of its thousands of
// symbols otherwise. Only plain types cross the boundary.
#pragma once

#include <cstddef>
#include <cstdint>

namespace od::exifmodule {

constexpr int kTableVersion = 1;

/// Receives the rewritten TIFF structure (the EXIF segment's payload after its identifier).
using TakeTIFF = void (*)(void* context, const std::uint8_t* tiff, std::size_t length);

struct Table {
  int version;
  /// Parses the TIFF structure (none when length is 0: a new one, big-endian), sets
  /// Orientation 1 in IFD0 and, when it has a thumbnail directory or a thumbnail is
  /// given, in IFD1, makes the thumbnail bytes the EXIF thumbnail, and hands the
  /// structure written again to take. False when libexiv2 cannot parse or write it.
  bool (*resetOrientation)(const std::uint8_t* tiff, std::size_t length, const std::uint8_t* thumbnail,
                           std::size_t thumbnailLength, TakeTIFF take, void* context);
};

}  // namespace od::exifmodule

/// The module's one entry: its table.
extern "C" const void* odEXIFModuleTable();
