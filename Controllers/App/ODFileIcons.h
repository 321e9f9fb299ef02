// The file icons of the desktop: the icon of a file's MIME type from the icon theme.
#pragma once

#include <string>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// The theme icon of the MIME type of the file at path (by its name and first bytes), the
/// generic icon of the type's group, or the generic document icon, at the size of the
/// theme's nearest at least the larger side of size; null when the theme has none. Safe on
/// any thread: the theme's places are read on the main thread by installFileIcons, and the
/// icon file is read as an image, never through the toolkit's pixmaps.
CGImageRef newFileIconForPath(const std::string& path, CGSize size);

/// The theme's broken-picture icon ("image-missing"; a grey frame crossed in red without
/// one), fitted into size and flipped as asked, for a file whose name says it is a
/// picture; null for any other file.
CGImageRef newBrokenPictureIconForPath(const std::string& path, CGSize size, bool flipped);

/// Reads the theme's places and gives the preview loader's icon way newFileIconForPath
/// and its broken pictures newBrokenPictureIconForPath.
void installFileIcons();

}  // namespace od
