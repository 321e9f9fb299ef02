// Colour-table files: a palette as plain byte triples (the high bytes of red, green and
// blue), no header, no padding (Finder type '8BCT', creator '8BIM').
#pragma once

#include <cstddef>
#include <string>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

inline constexpr OSType kColorTableFileType = 0x38424354;  // '8BCT'
inline constexpr OSType kColorTableFileCreator = 0x3842494D;  // '8BIM'

/// Sets all 256 entries to black, then the first min(file size / 3, 256) entries from the
/// file's byte triples (each byte v widened to v x 257) and stores that count. False only
/// when the path names no item; when the file cannot be read the count stays untouched.
bool loadColorTableFile(RGBColor palette[256], SInt32* count, const char* posixPath);
/// The data of a colour-table file: count x 3 bytes.
std::string colorTableFileData(const RGBColor* palette, std::size_t count);
/// Writes the data fork of a colour-table file at path (replacing a file only once the
/// new one is complete); false when it cannot be written.
bool writeColorTableDataFile(const std::string& path, const RGBColor* palette, std::size_t count);

}  // namespace od
