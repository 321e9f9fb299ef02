#include "Backend/Shared/ImageOps/ImageKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Backend/Shared/ImageOps/ContextPixels.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Utils/ODQContexts.h"
#include "Platform/ColorSync/ColorSync.h"

namespace od {

namespace {

using ContextPtr = CGPtr<CGContext>;

/// The context's own profile: its colour space's ICC data, else the built-in profile
/// of its model.
ColorSyncProfileRef profileOfContext(CGContextRef c) {
  CGColorSpaceRef space = CGBitmapContextGetColorSpace(c);
  std::vector<std::uint8_t> icc = CGColorSpaceCopyICCData(space);
  if (!icc.empty())
    if (ColorSyncProfileRef p = ColorSyncProfileCreate(icc.data(), icc.size())) return p;
  switch (CGColorSpaceGetModel(space)) {
    case kCGColorSpaceModelRGB: return ColorSyncProfileCreateWithName(kColorSyncSRGBProfile);
    case kCGColorSpaceModelMonochrome: return ColorSyncProfileCreateWithName(kColorSyncGenericGrayProfile);
    case kCGColorSpaceModelCMYK: return ColorSyncProfileCreateWithURL(ColorSyncGenericCMYKProfilePath());
    default: return {};
  }
}

}  // namespace

// ---- Kernels ----------------------------------------------------------------------------

CGContextRef convert16BitContextTo32Bit(CGContextRef context) {
  if (!context) return nullptr;
  const std::size_t w = CGBitmapContextGetWidth(context), h = CGBitmapContextGetHeight(context);
  CGContextRef out = ODQCreateXRGBBitmapContext(w, h);
  if (!out) return nullptr;
  CGPtr<CGImage> image(CGBitmapContextCreateImage(context));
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

bool convertContextFromProfile(CGContextRef context, const std::string& profileURL, SInt32 renderingIntent) {
  const ContextPixels p(context);
  if (!p.valid() || ODQIsBitmapContextGray(context)) return false;
  ColorSyncProfileRef source = ColorSyncProfileCreateWithURL(profileURL);
  ColorSyncProfileRef own = profileOfContext(context);
  if (!source || !own) return false;
  const ColorSyncRenderingIntent intent = colorSyncIntentForRenderingIntent(renderingIntent);
  ColorSyncTransformRef t = ColorSyncTransformCreate(
      {{source, intent, kColorSyncTransformDeviceToPCS}, {own, intent, kColorSyncTransformPCSToDevice}});
  const ColorSyncDataDepth depth = CGBitmapContextGetBitsPerComponent(context) == 16 ? kColorSync16BitInteger
                                                                                    : kColorSync8BitInteger;
  const ColorSyncDataLayout layout = CGBitmapContextGetBitmapInfo(context) & (kColorSyncAlphaInfoMask | 0x7000);
  return ColorSyncTransformConvert(t, p.width, p.height, p.base, depth, layout, p.rowBytes, p.base, depth, layout,
                                   p.rowBytes);
}

}  // namespace od
