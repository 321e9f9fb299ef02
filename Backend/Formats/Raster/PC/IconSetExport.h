// Application icon sets: an image saved as the PNG files of the sizes iOS or macOS
// applications need, each drawn from the image into a context of its size.
#pragma once

#include <string>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;
class ODDocumentData;
struct ProgressReporter;

/// One icon of a set.
struct IconSetVariant {
  int number;
  const char* fileName;
  int width, height;
};
/// The iOS set (variants 1 to 15: the image fills and is centred on each icon) and the
/// macOS set (variants 1 to 11: a centred square of the image fills each icon).
extern const IconSetVariant kIOSIconVariants[15];
extern const IconSetVariant kMacOSIconVariants[11];

/// The prefix of the set's file names: the chosen name up to its first dot.
std::string iconSetNamePrefix(const std::string& chosenName);

/// Writes the set in parent. The option ODSaveOptioniOSIconVariants (iOS) or
/// ODSaveOptionMacOSIconVariants (read from options, else the context's user defaults)
/// picks the variants: 0 all of them, each named prefix + its file name; a variant
/// number that one alone, under the chosen name; anything else none. Each icon is a PNG
/// at 72 dpi (no pHYs), filter 0, not interlaced; the user's PNG settings and the
/// document's resolution are as before afterwards. True when every chosen file was
/// written.
bool writeIconSetPNGs(ODBContextManager* context, ODDocumentData* document, CGContextRef image,
                      const std::string& fileName, const FSRef& parent, int alertMode, ProgressReporter* progress,
                      FSRef* savedFile, bool iOS, const class ODUserDefaultsStore* options = nullptr);

}  // namespace od
