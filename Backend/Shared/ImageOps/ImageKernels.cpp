/*
 * Redraws a 16-bit picture into a new xRGB bitmap and maps Quartz rendering intents to their
 * ColorSync counterparts; the two functions are independent and keep no state.
 */
#include "Backend/Shared/ImageOps/ImageKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/ODQContexts.h"
#include "Platform/ColorSync/ColorSync.h"

namespace od {

namespace {

using ContextPtr = CGPtr<CGContext>;

}  // namespace

// ---- Kernels ----------------------------------------------------------------------------

CGContextRef convert16BitContextTo32Bit(CGContextRef context) {
  if (!context) return nullptr;
  const std::size_t w = CGBitmapContextGetWidth(context), h = CGBitmapContextGetHeight(context);
  CGContextRef out = ODQCreateXRGBBitmapContext(w, h);
  if (!out) return nullptr;
  CGPtr<CGImage> image(CGBitmapContextCreateImage(context));
  // The returned context is a raw reference that the caller must release. If no image can be made
  // from the source, the new context is still returned, without the picture drawn into it.
  if (image) CGContextDrawImage(out, CGRectMake(0, 0, double(w), double(h)), image.get());
  return out;
}

ColorSyncRenderingIntent colorSyncIntentForRenderingIntent(SInt32 quartzIntent) {
  switch (quartzIntent) {
    case kCGRenderingIntentAbsoluteColorimetric: return kColorSyncRenderingIntentAbsolute;
    case kCGRenderingIntentRelativeColorimetric: return kColorSyncRenderingIntentRelative;
    case kCGRenderingIntentSaturation: return kColorSyncRenderingIntentSaturation;
    default: return kColorSyncRenderingIntentPerceptual;
  }
}

}  // namespace od
