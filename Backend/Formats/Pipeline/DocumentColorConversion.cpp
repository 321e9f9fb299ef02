#include "Backend/Formats/Pipeline/DocumentColorConversion.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "Backend/Formats/Pipeline/PipelineHelpers.h"
#include "Backend/Shared/Editing/BitmapFlips.h"
#include "Backend/Shared/ImageOps/ImageKernels.h"
#include "Backend/Shared/ImageOps/QuarterTurns.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/ODQColorSync.h"
#include "Backend/Utils/ODQContexts.h"
#include "Platform/ColorSync/ColorSync.h"

namespace od {

namespace {

using ContextPtr = CGPtr<CGContext>;

constexpr std::uint32_t kSpaceCMYK = FOUR_CHAR_CODE("CMYK");
constexpr std::uint32_t kSpaceRGB = FOUR_CHAR_CODE("RGB ");
constexpr std::uint32_t kSpaceLab = FOUR_CHAR_CODE("Lab ");

std::string defaultURL(const std::function<std::string()> ProfileLocations::*member) {
  const auto& f = profileLocations().*member;
  return f ? f() : std::string{};
}

/// The profile at url when its data colour space is the wanted one; none otherwise.
ColorSyncProfileRef profileWithSpace(const std::string& url, std::uint32_t space) {
  if (url.empty()) return {};
  ColorSyncProfileRef p = ColorSyncProfileCreateWithURL(url);
  return p && ColorSyncProfileGetDataColorSpace(p) == space ? p : ColorSyncProfileRef{};
}

ColorSyncProfileRef genericCMYKProfile() { return profileWithSpace(ColorSyncGenericCMYKProfilePath(), kSpaceCMYK); }

/// The CMYK profile: the document's, else the default one (stored in the document),
/// else the generic one; none when no CMYK profile exists at all.
ColorSyncProfileRef chooseCMYKProfile(ODDocumentData* document) {
  if (document->bildPtr()->CMYKProfileValid)
    if (ColorSyncProfileRef p = profileWithSpace(document->cmykProfileURL(), kSpaceCMYK)) return p;
  setDocumentCMYKProfileURL(document, defaultURL(&ProfileLocations::CMYKProfileURL));
  if (ColorSyncProfileRef p = profileWithSpace(document->cmykProfileURL(), kSpaceCMYK)) return p;
  return genericCMYKProfile();
}

/// The RGB profile, chosen the same way; the built-in sRGB profile stands for the
/// generic RGB space.
ColorSyncProfileRef chooseRGBProfile(ODDocumentData* document) {
  if (document->bildPtr()->ProfileValid)
    if (ColorSyncProfileRef p = profileWithSpace(document->profileURL(), kSpaceRGB)) return p;
  setDocumentProfileURL(document, defaultURL(&ProfileLocations::sRGBProfileURL));
  if (ColorSyncProfileRef p = profileWithSpace(document->profileURL(), kSpaceRGB)) return p;
  return ColorSyncProfileCreateWithName(kColorSyncSRGBProfile);
}

struct Plane {
  void* data;
  std::size_t rowBytes;
  ColorSyncDataDepth depth;
  ColorSyncDataLayout layout;
};

/// How a context's rows look to a transform (its own bitmap info as the layout).
Plane planeOf(CGContextRef c) {
  return {CGBitmapContextGetData(c), CGBitmapContextGetBytesPerRow(c),
          CGBitmapContextGetBitsPerComponent(c) == 16 ? kColorSync16BitInteger : kColorSync8BitInteger,
          CGBitmapContextGetBitmapInfo(c) & (kColorSyncAlphaInfoMask | 0x7000)};
}

bool matchPlanes(const ColorSyncProfileRef& from, const ColorSyncProfileRef& to, SInt32 intent, std::size_t width,
                 std::size_t height, const Plane& source, const Plane& destination) {
  if (!from || !to) return false;
  const ColorSyncRenderingIntent i = colorSyncIntentForRenderingIntent(intent);
  ColorSyncTransformRef t =
      ColorSyncTransformCreate({{from, i, kColorSyncTransformDeviceToPCS}, {to, i, kColorSyncTransformPCSToDevice}});
  return ColorSyncTransformConvert(t, width, height, destination.data, destination.depth, destination.layout,
                                   destination.rowBytes, source.data, source.depth, source.layout,
                                   source.rowBytes);
}

void releaseHeldImage(void* image, void*) { CGContextRelease(static_cast<CGContextRef>(image)); }

/// A CMYK context over the samples the image holds, of its component depth: the rows the
/// reader filled are the document's CMYK bitmap as they are, not copied. The context
/// holds the image (and so its rows) for as long as it lives.
ContextPtr adoptAsCMYKContext(CGContextRef image) {
  const std::size_t w = CGBitmapContextGetWidth(image), h = CGBitmapContextGetHeight(image);
  const std::size_t bpc = CGBitmapContextGetBitsPerComponent(image);
  CGPtr<CGColorSpace> space(CGColorSpaceCreateWithName(kCGColorSpaceGenericCMYK));
  CGContextRetain(image);
  ContextPtr cmyk(CGBitmapContextCreateWithData(CGBitmapContextGetData(image), w, h, bpc,
                                                CGBitmapContextGetBytesPerRow(image), space.get(),
                                                bpc == 16 ? kCGBitmapByteOrder16Little : 0, releaseHeldImage, image));
  if (!cmyk) CGContextRelease(image);
  return cmyk;
}

/// Without any CMYK profile: the plain model conversion of the drawing layer.
void drawPlainly(CGContextRef source, CGContextRef destination) {
  CGPtr<CGImage> image(CGBitmapContextCreateImage(source));
  if (!image) return;
  CGContextDrawImage(destination,
                     CGRectMake(0, 0, double(CGBitmapContextGetWidth(destination)),
                                double(CGBitmapContextGetHeight(destination))),
                     image.get());
}

}  // namespace

SInt32 preferredRenderingIntent(ODBContextManager* context) {
  // The stored conversion priority is not an intent itself: the preferences bridge maps
  // it (1 and 2 perceptual, 3 saturation, 4 relative, 5 absolute colorimetric).
  ODUserDefaultsBridge* defaults = context ? context->userDefaults() : nullptr;
  return defaults ? SInt32(defaults->integerForKey("renderingIntent")) : SInt32(kCGRenderingIntentPerceptual);
}

bool convertDocumentCMYKToRGB(ODBContextManager* context, ODDocumentData* document, bool profilesSet,
                              bool keepCMYK) {
  CGContextRef image = getCurrentImageContext(document);
  if (!image) return false;
  if (!profilesSet) {
    setDocumentCMYKProfileURL(document, document->profileURL());
    std::string rgb = defaultURL(&ProfileLocations::RGBProfileURL);
    setDocumentProfileURL(document, rgb.empty() ? defaultURL(&ProfileLocations::sRGBProfileURL) : rgb);
  }
  T_BildRecS* r = document->bildPtr();
  if (!r->CMYKProfileValid) setDocumentCMYKProfileURL(document, defaultURL(&ProfileLocations::CMYKProfileURL));
  if (!r->ProfileValid) setDocumentProfileURL(document, defaultURL(&ProfileLocations::sRGBProfileURL));
  ColorSyncProfileRef cmykProfile = chooseCMYKProfile(document);

  ContextPtr cmyk = adoptAsCMYKContext(image);
  if (!cmyk) return false;
  if (keepCMYK) setCMYKContext(document, cmyk.get());

  const std::size_t w = CGBitmapContextGetWidth(image), h = CGBitmapContextGetHeight(image);
  ContextPtr rgb(createBitmapContextForDepth(w, h, CGBitmapContextGetBitsPerPixel(image), 0));
  if (!rgb) return false;
  ColorSyncProfileRef rgbProfile = chooseRGBProfile(document);
  if (!matchPlanes(cmykProfile, rgbProfile, preferredRenderingIntent(context), w, h, planeOf(cmyk.get()),
                   planeOf(rgb.get())))
    drawPlainly(cmyk.get(), rgb.get());
  setCurrentImageContext(document, rgb.get());
  return true;
}

bool convertDocumentLabToRGB(ODBContextManager* context, ODDocumentData* document) {
  CGContextRef image = getCurrentImageContext(document);
  if (!image) return false;
  T_BildRecS* r = document->bildPtr();
  ColorSyncProfileRef builtInLab = ColorSyncProfileCreateWithName(kColorSyncGenericLabProfile);
  // Only a Lab profile can describe the samples: an embedded profile of another
  // space (or one that cannot be read) gives way to the Lab profile of the resources.
  ColorSyncProfileRef source;
  if (r->ProfileValid) source = profileWithSpace(document->profileURL(), kSpaceLab);
  if (!source) source = profileWithSpace(ColorSyncResourceProfilePath("lab.icc"), kSpaceLab);
  if (!source) source = builtInLab;
  std::string targetURL = defaultURL(&ProfileLocations::uncalibratedProfileURL);
  if (targetURL.empty()) targetURL = defaultURL(&ProfileLocations::sRGBProfileURL);
  if (targetURL.empty()) targetURL = ColorSyncResourceProfilePath("sRGB.icc");
  ColorSyncProfileRef target = profileWithSpace(targetURL, kSpaceRGB);
  if (!target) target = ColorSyncProfileCreateWithName(kColorSyncSRGBProfile);

  const std::size_t w = CGBitmapContextGetWidth(image), h = CGBitmapContextGetHeight(image);
  ContextPtr rgb(createBitmapContextForDepth(w, h, CGBitmapContextGetBitsPerPixel(image), 0));
  const SInt32 intent = preferredRenderingIntent(context);
  // Samples that could not be matched are never kept under the RGB profile below
  // (they would show as wrong colours): the built-in Lab profile is tried, and when
  // even that fails the document is left without a profile.
  const bool matched = rgb && (matchPlanes(source, target, intent, w, h, planeOf(image), planeOf(rgb.get())) ||
                               matchPlanes(builtInLab, target, intent, w, h, planeOf(image), planeOf(rgb.get())));
  if (!matched) {
    setDocumentProfileURL(document, {});
    return false;
  }
  setDocumentProfileURL(document, targetURL);
  setCurrentImageContext(document, rgb.get());
  return true;
}

void buildDocumentCMYKContext(ODBContextManager* context, ODDocumentData* document) {
  CGContextRef image = getCurrentImageContext(document);
  if (!image) return;
  T_BildRecS* r = document->bildPtr();
  if (cmykPlatesAreCurrent(document)) return;
  if (!r->ProfileValid) setDocumentProfileURL(document, defaultURL(&ProfileLocations::sRGBProfileURL));
  if (!r->CMYKProfileValid) setDocumentCMYKProfileURL(document, defaultURL(&ProfileLocations::CMYKProfileURL));

  const bool gray = ODQIsBitmapContextGray(image);
  ColorSyncProfileRef source;
  if (r->ProfileValid && !gray) source = profileWithSpace(document->profileURL(), kSpaceRGB);
  if (!source)
    source = ColorSyncProfileCreateWithName(gray ? kColorSyncGenericGrayProfile : kColorSyncSRGBProfile);
  ColorSyncProfileRef cmykProfile = chooseCMYKProfile(document);

  const std::size_t w = CGBitmapContextGetWidth(image), h = CGBitmapContextGetHeight(image);
  const std::size_t bpc = CGBitmapContextGetBitsPerComponent(image) == 16 ? 16 : 8;
  ContextPtr cmyk(ODQCreateCMYKBitmapContext(w, h, bpc, bpc == 16 ? kCGBitmapByteOrder16Little : 0));
  if (!cmyk) return;
  if (!matchPlanes(source, cmykProfile, preferredRenderingIntent(context), w, h, planeOf(image),
                   planeOf(cmyk.get())))
    drawPlainly(image, cmyk.get());
  setCMYKContext(document, cmyk.get());
}

bool cmykPlatesAreCurrent(ODDocumentData* document) {
  return document && getCMYKContext(document) && (!document->bildPtr()->Geaendert || document->cmykPlatesCurrent());
}

bool moveCMYKPlatesWithMargins(ODBContextManager* context, ODDocumentData* document, CGContextRef plates,
                               std::int64_t left, std::int64_t top) {
  CGContextRef image = document ? getCurrentImageContext(document) : nullptr;
  if (!image || !plates || !CGBitmapContextGetData(plates)) return false;
  const auto width = std::int64_t(CGBitmapContextGetWidth(image)), height = std::int64_t(CGBitmapContextGetHeight(image));
  const auto oldWidth = std::int64_t(CGBitmapContextGetWidth(plates));
  const auto oldHeight = std::int64_t(CGBitmapContextGetHeight(plates));
  const std::size_t pixelBytes = CGBitmapContextGetBitsPerPixel(plates) / 8;
  // A cut lies within the plates: their own samples are all of it. An added margin has
  // no plates of its own: it takes the rendering of the new canvas (its background
  // colour through the CMYK profile), and the old plates go over the rest.
  const bool cut = left <= 0 && top <= 0 && width - left <= oldWidth && height - top <= oldHeight;
  ContextPtr moved;
  if (cut) {
    moved = ContextPtr(ODQCreateBitmapContextLike(plates, std::size_t(width), std::size_t(height)));
  } else {
    const ContextPtr kept = ContextPtr::retained(plates);
    setCMYKContext(document, nullptr);
    buildDocumentCMYKContext(context, document);
    moved = ContextPtr::retained(getCMYKContext(document));
    if (moved && (CGBitmapContextGetBitsPerPixel(moved.get()) != CGBitmapContextGetBitsPerPixel(plates) ||
                  CGBitmapContextGetBitmapInfo(moved.get()) != CGBitmapContextGetBitmapInfo(plates)))
      moved = ContextPtr();
  }
  if (!moved || !CGBitmapContextGetData(moved.get()) || CGBitmapContextGetWidth(moved.get()) != std::size_t(width) ||
      CGBitmapContextGetHeight(moved.get()) != std::size_t(height)) {
    setCMYKContext(document, nullptr);
    return false;
  }
  // The rows and columns both canvases share: new (x, y) is old (x - left, y - top).
  const std::int64_t x0 = std::max<std::int64_t>(0, left), x1 = std::min(width, oldWidth + left);
  const std::int64_t y0 = std::max<std::int64_t>(0, top), y1 = std::min(height, oldHeight + top);
  const auto* from = static_cast<const UInt8*>(CGBitmapContextGetData(plates));
  auto* to = static_cast<UInt8*>(CGBitmapContextGetData(moved.get()));
  const std::size_t fromRow = CGBitmapContextGetBytesPerRow(plates), toRow = CGBitmapContextGetBytesPerRow(moved.get());
  for (std::int64_t y = y0; x0 < x1 && y < y1; ++y)
    std::memcpy(to + std::size_t(y) * toRow + std::size_t(x0) * pixelBytes,
                from + std::size_t(y - top) * fromRow + std::size_t(x0 - left) * pixelBytes,
                std::size_t(x1 - x0) * pixelBytes);
  setCMYKContext(document, moved.get());
  document->setCMYKPlatesCurrent(true);
  return true;
}

CMYKPlatesTurn::CMYKPlatesTurn(ODBContextManager* context, ODDocumentData* document, PictureTurn turn)
    : document_(document) {
  if (!document || !cmykPlatesAreCurrent(document) || hasSelectionRegion(document) || getLayerList(document)->size() > 1)
    return;
  CGContextRef plates = getCMYKContext(document);
  const RGBColor none{};
  const auto turned = [&](double degrees) { return ContextPtr(createRotatedContext(plates, none, degrees)); };
  switch (turn) {
    case PictureTurn::kQuarterCounterclockwise: plates_ = turned(90); break;
    case PictureTurn::kQuarterClockwise: plates_ = turned(-90); break;
    // A half turn and the mirrors move the pixels within the plates' own rows and
    // columns: done where they lie, no second set made.
    case PictureTurn::kHalf:
    case PictureTurn::kMirrorLeftRight:
    case PictureTurn::kMirrorTopBottom:
      plates_ = ContextPtr::retained(plates);
      if (turn != PictureTurn::kMirrorTopBottom) mirrorBitmapRows(plates_.get());
      if (turn != PictureTurn::kMirrorLeftRight) flipBitmapVertically(context, plates_.get(), 0);
      break;
    case PictureTurn::kTransverse:
      plates_ = turned(90);
      if (plates_) mirrorBitmapRows(plates_.get());
      break;
  }
  // The plates as they were go at once: finish() gives the document the turned ones or
  // none, and nothing between reads them, so holding them beside the turned plates and
  // the picture's turn would be a whole copy more.
  if (plates_) setCMYKContext(document, nullptr);
}

void CMYKPlatesTurn::finish() {
  if (!document_) return;
  const T_BildRecS* r = document_->bildPtr();
  const bool fits = plates_ && CGBitmapContextGetWidth(plates_.get()) == std::size_t(r->Breite) &&
                    CGBitmapContextGetHeight(plates_.get()) == std::size_t(r->Hoehe);
  if (!fits && !getCMYKContext(document_)) return;
  setCMYKContext(document_, fits ? plates_.get() : nullptr);
  if (fits) document_->setCMYKPlatesCurrent(true);
}

}  // namespace od
