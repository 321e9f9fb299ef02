// Two file-level services of the metadata engine: the file's comment as the desktop keeps
// it (the extended attribute "user.xdg.comment"), which the open road shows with the
// image's other comments, and an icon family drawn at its largest stored size.
#pragma once

#include <cstddef>
#include <functional>

#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// Writes the comment of the file at the UTF-8 path into the buffer as NUL-terminated
/// UTF-8 and its length in bytes into *length. A comment longer than the buffer is cut
/// at the last whole character that fits with its terminator. Length 0 (the buffer
/// untouched) when the file has no comment or cannot be looked up.
void readSpotlightFinderComment(const char* path, char* buffer, UInt32* length, UInt32 bufferSize);
/// Sets the comment of the file at the UTF-8 path (an empty text removes it). False
/// when the file system refuses the attribute.
bool writeSpotlightFinderComment(const char* path, const char* text, std::size_t length);

/// A new square ARGB context holding the icon family drawn at its largest stored size:
/// 'ic10' 1024, 'ic09' 512, 'ic08' 256, 'it32' 128, 'ih32' 48, otherwise 32 (the first
/// of these types the family holds). Null for data that is no icon family or whose
/// picture cannot be decoded.
CGContextRef renderIconFamilyToContext(const UInt8* data, std::size_t size);

/// The icon decoder the renderer draws through (the icon-family reader of the format
/// roads, installed at core start): the picture of the family's largest member.
using IconFamilyImageDecoder = std::function<CGImageRef(const UInt8* data, std::size_t size)>;
void setIconFamilyImageDecoder(IconFamilyImageDecoder decoder);

}  // namespace od
