// The orientation reset after a lossless turn, through ExifTool: IFD0 and IFD1
// orientation set to 1 and, when a thumbnail file is given, that file made the EXIF
// thumbnail. A thin layer over the tool runner (perl with an argument vector, never a
// shell), kept in its own file so that the metadata subsystem's ExifTool operations can
// take its place.
#pragma once

#include <string>

namespace od {

/// 0 when ExifTool ran and ended normally, else -1. The file's dates are the caller's
/// business.
int resetOrientationThroughExifTool(const std::string& path, const std::string& thumbnailPath, bool verbose);

}  // namespace od
