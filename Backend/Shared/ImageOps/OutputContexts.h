// Contexts prepared for output: colour matching a context from the document's profile
// (as the previews and web copies show it) and a scaled copy of part of a context in a
// chosen depth. The interface's image conversions call these.
#pragma once

#include <cstdint>
#include <string>

#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODBContextManager;

/// Converts the context's pixels in place from the profile into the context's own
/// colour space with the "renderingIntent" preference, only when the profile is valid,
/// the context is not grey and "useColorSyncMatching" is on. A null manager reads the
/// shared user defaults.
void matchContextFromProfile(ODBContextManager* manager, CGContextRef bitmapContext, bool profileValid,
                             const std::string& profileURL);

/// A new context (the caller releases it) of the to-rectangle's size holding the
/// source's from-rectangle drawn into the whole of it: up to 32 bits per pixel an
/// 8-bit ARGB context, 64 a 16-bit RGBA context, any other depth none. Anti-aliasing of
/// the copy follows the flag; the palette is not used.
CGContextRef createContextFromContextRect(CGContextRef source, std::int64_t bitsPerPixel,
                                          const RGBColor* colorPalette, bool antialias, CGRect fromRect,
                                          CGRect toRect);

}  // namespace od
