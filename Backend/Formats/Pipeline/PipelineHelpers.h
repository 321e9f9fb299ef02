// Small services of the load and save code: the EXIF record as text lines, ExifTool's
// metadata listing of a file, a bitmap context for a pixel depth and the application's
// resource file.
#pragma once

#include <cstddef>
#include <vector>

#include "Backend/Formats/Pipeline/MetadataServices.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// The lines as text, each "name: value" ended by a carriage return, in a new handle
/// the caller owns (empty for no lines). With tab the name is followed by one tab;
/// else names of up to 43 characters are padded to 44 (right-aligned: one blank after
/// the name and blanks in front; left-aligned: blanks after); longer names stay as
/// they are.
Handle formatEXIFLinesAsText(const std::vector<EXIFTextLine>& lines, bool rightAlign, bool tab);
/// The same for the lines of an EXIF record (through the metadata engine).
Handle formatEXIFAsText(const EXIFStructRec* exif, bool rightAlign, bool tab);

/// Flag bits of createBitmapContextForDepth.
inline constexpr UInt32 kDepthContextGray = 1;
inline constexpr UInt32 kDepthContextPremultipliedAlpha = 2;
/// A new context for the depth (8 bits per channel up to 32 bits per pixel, 16 up to
/// 64): grey with flag bit 0, else RGB; alpha with bit 1. Null when none fits.
CGContextRef createBitmapContextForDepth(std::size_t width, std::size_t height, std::size_t bitsPerPixel,
                                         UInt32 flags);

/// A width x height picture fitted into a box of boxWidth x boxHeight without enlarging:
/// scale min(boxWidth / width, boxHeight / height, 1), sides rounded and at least 1,
/// into *outWidth and *outHeight; the rectangle of that size from 0, 0.
CGRect fitSizeIntoBox(double boxWidth, double boxHeight, SInt64* outWidth, SInt64* outHeight, double width,
                      double height);

/// The application's resource file reference, taken on the first call and kept.
SInt16 getApplicationResFile();

/// Runs ExifTool (under the system Perl, with the application's configuration and the
/// interface language) on the file and replaces *block by a new SizedBlock of its
/// output (at most 102,400 bytes, line feeds turned into carriage returns). Returns 0.
OSErr runExifToolInfo(void** block, const FSRef* file);

}  // namespace od
