// The size of a JPEG file's picture told from its first segments alone, before (and
// without) decoding it: the frame header's width and height and the EXIF orientation.
#pragma once

#include <optional>
#include <string>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

struct JPEGFileGeometry {
  SInt64 width = 0, height = 0;
  /// The EXIF orientation (tag 274 of IFD0), 1 when the file has none.
  SInt64 orientation = 1;
  /// Whether the orientation turns the picture by a quarter (5 to 8): shown, its width
  /// and height swap.
  bool quarterTurned() const { return orientation >= 5 && orientation <= 8; }
};

/// Reads the segments from the start of the file up to its first frame header, at most
/// kJPEGGeometryReadLimit bytes of them; none when the file cannot be read, is no JPEG
/// stream from its first byte on, or has no frame header within that part.
std::optional<JPEGFileGeometry> readJPEGFileGeometry(const std::string& path);

inline constexpr SInt64 kJPEGGeometryReadLimit = SInt64(1) << 20;

}  // namespace od
