// SVG documents holding the picture as one image element: the pixels encoded as
// GIF, JPEG or PNG by the ordinary writer of that format, carried in a Base64
// data URL.
#pragma once

#include <string>
#include <string_view>

#include "Backend/Formats/Codec/CodecFrame.h"

namespace od {

/// The whole SVG text around the encoded file: the XML declaration, the
/// document type, the root's start tag (with the picture's size) and the image
/// element (id escaped), each line ended by CR.
std::string makeSVGDocument(std::string_view id, SInt64 width, SInt64 height, std::string_view mediaType,
                            const UInt8* data, std::size_t length);

/// Writes the image as SVG with the embedded format of ODSaveOptionSVGKind (0
/// GIF, 1 JPEG, 2 PNG; other values fail); the id is the name the save was
/// asked for.
bool writeSVGImage(const CodecWriteArgs& args);

}  // namespace od
