// Writers of small fixed-layout files: Windows icons and cursors of one 32-bit image of a
// standard size, icon files of up to six sizes, and TRS-80 high-resolution screens.
#pragma once

#include <string>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
struct ProgressReporter;

/// The icon side for an image whose larger side is largerSide: 16, 32, 48, 64, 128 or 256.
SInt64 iconSizeForSide(SInt64 largerSide);

/// Writes the image as an icon (or, with cursor, a cursor) of one S × S 32-bit image:
/// the image fitted and centred on opaque white, the mask (an inverted-alpha grey
/// context, 255 transparent, or none) as its alpha and AND rows. An existing file of
/// the name is replaced only when the whole file was written. Errors are reported.
bool writeIconOrCursorFile(ODBContextManager* context, ODDocumentData* document, CGContextRef image, SInt64 width,
                           SInt64 height, const std::string& fileName, const FSRef& folder, CGContextRef mask,
                           bool cursor, int alertMode, ProgressReporter* progress, FSRef* written);

/// The image and mask of one size of a multi-image icon file.
struct IconSizeImage {
  CGContextRef image = nullptr;
  CGContextRef mask = nullptr;
};
inline constexpr SInt64 kMultiIconSizes[6] = {16, 32, 48, 64, 128, 256};

/// Writes an icon (or cursor) file of the given images, one for each of the sizes 16,
/// 32, 48, 64, 128 and 256 pixels (entries without an image are left out). An image
/// that is not 32-bit of exactly its size is fitted as writeIconOrCursorFile fits it.
/// True when the whole file was written; messages in alert mode 5.
bool writeMultiImageICOFile(ODBContextManager* context, const IconSizeImage images[6], SInt64 count,
                            const std::string& fileName, bool cursor, const FSRef& folder);

/// Writes a TRS-80 high-resolution screen: 240 rows of 80 bytes, the image fitted onto
/// a white 640 × 240 canvas and dithered, a set bit white (as the screen shows it).
bool writeTRS80Image(ODBContextManager* context, CGContextRef image, SInt64 width, SInt64 height,
                     const std::string& fileName, int alertMode, const FSRef& folder, ProgressReporter* progress,
                     FSRef* written);

}  // namespace od
