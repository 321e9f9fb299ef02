// The icon of a file's type as the desktop shows it: the freedesktop icon theme's PNG
// (Adwaita, then hicolor) of the type shared-mime-info gives the file's extension, else
// of its media's generic type, else the generic document icon.
#pragma once

#include <string>

#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// The theme PNG for the file at path, of the smallest size at least size pixels (the
/// largest when none is); empty when the theme has none.
std::string iconThemePNGForFile(const std::string& path, SInt64 size);

/// Draws the icon of the file's type into the rectangle (0, 0, size, size) of the
/// context, over what it holds (source over, full opacity), its drawing state kept.
/// False, the context untouched, when no icon is found or it cannot be read.
bool drawIconRefIntoContext(const std::string& path, CGContextRef context, SInt64 size);

}  // namespace od
