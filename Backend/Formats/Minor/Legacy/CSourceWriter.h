// Pictures as a fragment of C source: comment lines naming the encoding, the
// size as two defines, the pixels as an initialised array (tile by tile when
// asked), and for images of up to 8 bits the palette as a second array of
// 15-bit colours.
#pragma once

#include <string>
#include <string_view>

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// The base name of the defines and arrays: the option's text, else the file
/// name without its extension, made a C identifier (characters other than
/// letters, digits and "_" become "_", a leading digit gets a "_" before it).
std::string cSourceBaseName(std::string_view option, std::string_view fileName);

/// Writes the image as C source with the options of the header dialog
/// ("ODByteArrayName", "ODByteArrayConvertTo16Bit",
/// "ODSaveOptionByteArrayWriteOnlyUsedColors", "ODSaveOptionByteArrayTile",
/// "ODSaveOptionByteArrayXSize", "ODSaveOptionByteArrayYSize",
/// "ODSaveOptionByteArrayByteOrder", "ODSaveOptionByteArrayBGROrder"); true
/// when written.
bool writeCSourceImage(const CodecWriteArgs& args);

}  // namespace od
