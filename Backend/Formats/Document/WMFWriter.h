// Saving an image as a placeable Windows metafile that holds the pixels as one
// device-independent bitmap record (the BMP writer's header and rows, without the
// bitmap file header).
#pragma once

#include <string>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
class ODUserDefaultsStore;
struct ProgressReporter;

/// The placeable header's box holds 16-bit values: larger sides cannot be written.
inline constexpr SInt64 kWMFMaxSide = 32767;

/// Writes the image as name in folder (type 'WMF ') through a temporary file that
/// replaces the target only when whole. Option "ODSaveOptionWMFCompression" 1 codes 4-
/// and 8-bit rows run-length. Sides above 32,767 are refused before any file exists.
/// True when the rows were written.
bool writeWMFImage(ODBContextManager* context, ODDocumentData* document, CGContextRef image, SInt64 width,
                   SInt64 height, const std::string& name, const FSRef* folder, const ODUserDefaultsStore* options,
                   int reportMode, ProgressReporter* progress, FSRef* written);

}  // namespace od
