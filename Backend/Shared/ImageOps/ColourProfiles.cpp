/*
 * Converts bitmap pixels between ICC profiles and keeps a document's profile fields in step with
 * its pixels. The public conversions differ in where the two profiles come from and how the intent
 * is mapped; all of them end in matchContext, which checks the bitmaps and runs one transform.
 * convertDocumentToProfile builds on them to change a document's mode, depth and profile together.
 * pixelsToSave decides whether a save takes the document's own bitmap or a converted copy, and
 * whether those pixels still belong to the profile. Fields that say which profile pixels are in
 * generally change only after a conversion has succeeded.
 */
#include "Backend/Shared/ImageOps/ColourProfiles.h"

#include <cstring>
#include <vector>

#include "Backend/Shared/ImageOps/ImageKernels.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Shared/ImageRecord/ODKeptFileChunks.h"
#include "Backend/Utils/ODQContexts.h"

namespace od {

namespace {

// Packs four characters with the first in the highest byte, so "GRAY" becomes 0x47524159. The
// array of 5 admits exactly four characters and the terminator, which is why "RGB " needs its
// space. Going through UInt8 keeps a negative char from filling the higher bytes with ones.
constexpr std::uint32_t fourCC(const char (&s)[5]) {
  return std::uint32_t(UInt8(s[0])) << 24 | std::uint32_t(UInt8(s[1])) << 16 | std::uint32_t(UInt8(s[2])) << 8 |
         std::uint32_t(UInt8(s[3]));
}

/// The colour components a profile's data colour space has; 0 for kinds matching does
/// not handle.
std::size_t componentsOfProfile(const ColorSyncProfileRef& p) {
  // The count is compared with the bitmap's own in matchContext. 0 equals the count of no grey,
  // RGB or CMYK bitmap, so other kinds of profile are turned away there.
  switch (ColorSyncProfileGetDataColorSpace(p)) {
    case fourCC("GRAY"): return 1;
    case fourCC("RGB "):
    case fourCC("Lab "): return 3;
    case fourCC("CMYK"): return 4;
    default: return 0;
  }
}

/// The profile a colour space stands for: the ICC data it was made from, else the
/// built-in profile of its model.
ColorSyncProfileRef profileOfColorSpace(CGColorSpaceRef space) {
  // ICC data that cannot be read as a profile falls through to the model's built-in one, just as
  // missing data does. Any other model gives an empty profile, which matchContext refuses.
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

ColorSyncDataDepth depthOf(CGContextRef c) {
  // Every component size other than 16 counts as 8-bit.
  return CGBitmapContextGetBitsPerComponent(c) == 16 ? kColorSync16BitInteger : kColorSync8BitInteger;
}

/// The context's layout for the transform: its alpha info and the byte order of its
/// 16-bit samples as it stores them.
ColorSyncDataLayout layoutOf(CGContextRef c) {
  // Keeps just the alpha and byte order bits; the rest of the bitmap info is dropped.
  return CGBitmapContextGetBitmapInfo(c) & (kColorSyncAlphaInfoMask | 0x7000);
}

/// Converts the context's pixels from source to destination into `into` (the context
/// itself, a grey context of the same size written without alpha, or a colour context of
/// the same size in its own layout). The source
/// profile must have as many colour components as the context's colour space.
bool matchContext(CGContextRef context, const ColorSyncProfileRef& source, const ColorSyncProfileRef& destination,
                  ColorSyncRenderingIntent intent, CGContextRef into) {
  // Callers pass on profiles they failed to open, and this is where an empty one turns into false.
  // The checks down to the transform's creation all come before any write, so a false from them
  // leaves both bitmaps as they were.
  if (!context || !into || !source || !destination) return false;
  const std::size_t bpc = CGBitmapContextGetBitsPerComponent(context);
  if ((bpc != 8 && bpc != 16) || !CGBitmapContextGetData(context) || !CGBitmapContextGetData(into)) return false;
  // A three-component profile on a grey bitmap would take neighbouring pixels for red, green and
  // blue, so it is refused.
  if (CGColorSpaceGetNumberOfComponents(CGBitmapContextGetColorSpace(context)) != componentsOfProfile(source))
    return false;
  const std::size_t width = CGBitmapContextGetWidth(context), height = CGBitmapContextGetHeight(context);
  // The transform gets one width and height for both bitmaps; a smaller target would be written
  // past its end.
  if (CGBitmapContextGetWidth(into) != width || CGBitmapContextGetHeight(into) != height) return false;
  // The source profile leads from device values to the connection space and the destination
  // profile leads out of it, both with the same intent.
  ColorSyncTransformRef t = ColorSyncTransformCreate(
      {{source, intent, kColorSyncTransformDeviceToPCS}, {destination, intent, kColorSyncTransformPCSToDevice}});
  if (!t) return false;
  // A separate grey context is written without alpha; any other takes its own layout.
  const ColorSyncDataLayout intoLayout =
      into == context || !ODQIsBitmapContextGray(into) ? layoutOf(into) : kColorSyncAlphaNone;
  // The target's arguments come first, then the source's. When both are the same context, the
  // depth, layout and row length are equal too, and the pixels are replaced in place.
  return ColorSyncTransformConvert(t, width, height, CGBitmapContextGetData(into), depthOf(into), intoLayout,
                                   CGBitmapContextGetBytesPerRow(into), CGBitmapContextGetData(context),
                                   depthOf(context), layoutOf(context), CGBitmapContextGetBytesPerRow(context));
}

// Common body of the two public conversions by URL, which differ only in how they map the intent.
// A profile that cannot be opened gives false.
bool matchBetweenProfiles(CGContextRef context, const std::string& sourceURL, const std::string& destinationURL,
                          ColorSyncRenderingIntent intent) {
  ColorSyncProfileRef source = ColorSyncProfileCreateWithURL(sourceURL);
  ColorSyncProfileRef destination = ColorSyncProfileCreateWithURL(destinationURL);
  return matchContext(context, source, destination, intent, context);
}

}  // namespace

SInt32 renderingIntentPreference(ODBContextManager* context) {
  // Without a context the shared defaults are asked; without any defaults the value counts as 0.
  ODUserDefaultsBridge* defaults = context ? context->userDefaults() : ODUserDefaultsBridge::sharedUserDefaults();
  const long stored = defaults ? long(defaults->integerForKey("renderingIntent")) : 0;
  // Core Graphics numbers these intents 1 (absolute colorimetric) to 4 (saturation). A stored 0,
  // its default intent, lies outside and becomes perceptual, as does 5 or a negative value.
  return stored >= kCGRenderingIntentAbsoluteColorimetric && stored <= kCGRenderingIntentSaturation
             ? SInt32(stored)
             : SInt32(kCGRenderingIntentPerceptual);
}

ColorSyncRenderingIntent colorSyncTransformIntent(SInt32 renderingIntent) {
  // From 5 up, the profile's header chooses the intent. renderingIntentPreference gives at most 4,
  // so a value from there takes the other branch.
  return renderingIntent >= 5 ? kColorSyncRenderingIntentUseProfileHeader
                              : colorSyncIntentForRenderingIntent(renderingIntent);
}

// Gives null when the profile cannot be opened or has no data; otherwise the caller owns the new
// colour space.
CGColorSpaceRef createColorSpaceFromProfileURL(const std::string& url) {
  ColorSyncProfileRef p = ColorSyncProfileCreateWithURL(url);
  if (!p) return nullptr;
  const std::vector<std::uint8_t> icc = ColorSyncProfileCopyData(p);
  return icc.empty() ? nullptr : CGColorSpaceCreateWithICCData(icc.data(), icc.size());
}

// The samples are not converted: the copy has the same numbers under another colour space, so
// their meaning changes. The temporary space is released on return.
CGImageRef createImageCopyWithProfileURL(CGImageRef image, const std::string& url) {
  if (!image) return nullptr;
  CGPtr<CGColorSpace> space(createColorSpaceFromProfileURL(url));
  return space ? CGImageCreateCopyWithColorSpace(image, space.get()) : nullptr;
}

void redrawContextFromColorSpace(CGContextRef context, CGColorSpaceRef colorSpace, SInt32 renderingIntent) {
  if (!context || !colorSpace) return;  // from its own space: nothing to match
  // Matches from colorSpace into the context's own space, in place. Nothing is reported, so a
  // caller cannot tell a refused match from a finished one.
  const ColorSyncRenderingIntent intent = colorSyncIntentForRenderingIntent(renderingIntent);
  matchContext(context, profileOfColorSpace(colorSpace), profileOfColorSpace(CGBitmapContextGetColorSpace(context)),
               intent, context);
}

bool convertContextFromProfile(CGContextRef context, const std::string& url, SInt32 renderingIntent) {
  if (!context) return false;
  // Grey pixels are left as they are and the URL is not even opened, so true does not mean that
  // anything was converted.
  if (ODQIsBitmapContextGray(context)) return true;
  ColorSyncProfileRef source = ColorSyncProfileCreateWithURL(url);
  return matchContext(context, source, profileOfColorSpace(CGBitmapContextGetColorSpace(context)),
                      colorSyncIntentForRenderingIntent(renderingIntent), context);
}

// The reverse of convertContextFromProfile: the pixels go from the bitmap's own space into the
// profile, with the same early true for grey.
bool convertContextToProfile(CGContextRef context, const std::string& url, SInt32 renderingIntent) {
  if (!context) return false;
  if (ODQIsBitmapContextGray(context)) return true;
  return matchContext(context, profileOfColorSpace(CGBitmapContextGetColorSpace(context)),
                      ColorSyncProfileCreateWithURL(url), colorSyncIntentForRenderingIntent(renderingIntent), context);
}

bool convertContextBetweenProfiles(CGContextRef context, const std::string& sourceURL,
                                   const std::string& destinationURL, SInt32 renderingIntent) {
  return matchBetweenProfiles(context, sourceURL, destinationURL, colorSyncIntentForRenderingIntent(renderingIntent));
}

bool transformContextBetweenProfiles(CGContextRef context, const std::string& sourceURL,
                                     const std::string& destinationURL, SInt32 renderingIntent) {
  // Unlike convertContextBetweenProfiles, an intent of 5 or more here leaves the choice to the
  // profile's header.
  return matchBetweenProfiles(context, sourceURL, destinationURL, colorSyncTransformIntent(renderingIntent));
}

bool matchContextIntoContext(CGContextRef from, CGContextRef into, const std::string& sourceURL,
                             const std::string& destinationURL, SInt32 renderingIntent) {
  // Reads one bitmap and writes another of the same size; the source keeps its pixels as long as
  // the two are distinct.
  return matchContext(from, ColorSyncProfileCreateWithURL(sourceURL), ColorSyncProfileCreateWithURL(destinationURL),
                      colorSyncIntentForRenderingIntent(renderingIntent), into);
}

bool transformContextToGray(CGContextRef context, CGContextRef grayContext, const std::string& sourceURL,
                            const std::string& destinationURL, SInt32 renderingIntent) {
  // The target has to be a bitmap of its own, because colour pixels cannot shrink to grey in place
  // with the same row layout.
  if (!grayContext || !ODQIsBitmapContextGray(grayContext) || grayContext == context) return false;
  ColorSyncProfileRef source = ColorSyncProfileCreateWithURL(sourceURL);
  ColorSyncProfileRef destination = ColorSyncProfileCreateWithURL(destinationURL);
  // matchContext compares component counts for the source only, so the destination is checked
  // here: an RGB profile yields three components where the bitmap has room for one.
  if (componentsOfProfile(destination) != 1) return false;
  return matchContext(context, source, destination, colorSyncTransformIntent(renderingIntent), grayContext);
}

int getProfileSpaceKind(const std::string& url) {
  ColorSyncProfileRef p = ColorSyncProfileCreateWithURL(url);
  // A profile that cannot be opened gets the same answer as one of another kind, such as Lab.
  if (!p) return kProfileSpaceOther;
  switch (ColorSyncProfileGetDataColorSpace(p)) {
    case fourCC("RGB "): return kProfileSpaceRGB;
    case fourCC("CMYK"): return kProfileSpaceCMYK;
    case fourCC("GRAY"): return kProfileSpaceGray;
    default: return kProfileSpaceOther;
  }
}

void getProfileDescription(const std::string& url, char* buffer) {
  if (!buffer) return;
  // Emptied first, so each way out leaves a terminated string.
  buffer[0] = 0;
  ColorSyncProfileRef p = ColorSyncProfileCreateWithURL(url);
  if (!p) return;
  const std::string description = ColorSyncProfileCopyDescriptionString(p);
  // The buffer must hold kProfileDescriptionBufferSize bytes. The strict comparison leaves room
  // for the terminator, and a description that is too long is not cut but leaves the buffer empty.
  if (description.size() < kProfileDescriptionBufferSize)
    std::memcpy(buffer, description.c_str(), description.size() + 1);
}

// What happens depends on FarbModus: 5 is the CMYK mode, 4 RGB and 3 grey. Pixels are converted
// only where a valid old profile says what they mean, or where they have to become grey; in the
// other cases the new profile is just recorded.
void convertDocumentToProfile(ODBContextManager* context, ODDocumentData* document, const std::string& url) {
  if (!document) return;
  T_BildRecS* r = document->bildPtr();
  // Grey and palette images, at 16 bits per pixel or less, are left alone.
  if (r->BitsProPixel < 32) return;
  const int kind = getProfileSpaceKind(url);
  const SInt32 intent = renderingIntentPreference(context);
  CGContextRef image = getCurrentImageContext(document);
  if (r->FarbModus == 5) {
    // The image of a CMYK-mode document holds RGB pixels; they only match when the
    // profiles fit them.
    if (r->CMYKProfileValid)
      convertContextBetweenProfiles(image, document->cmykProfileURL(), url, intent);
    else
      r->CMYKProfileValid = 1;
    // The new profile is recorded whatever the match returned: RGB pixels have three components,
    // so a four-component CMYK source is refused and only the profile changes.
    setDocumentCMYKProfileURL(document, url);
  } else if (r->FarbModus == 4) {
    if (kind == kProfileSpaceGray) {
      // Keeps the precision: 64-bit colour becomes 16-bit grey, 32-bit colour 8-bit grey.
      const bool deep = image && CGBitmapContextGetBitsPerPixel(image) == 64;
      CGPtr<CGContext> gray(image ? ODQCreateGrayBitmapContext(CGBitmapContextGetWidth(image),
                                                               CGBitmapContextGetHeight(image), deep ? 16 : 8)
                                  : nullptr);
      // Mode, depth, profile and image change together and only after the transform has succeeded.
      // On failure the document stays in RGB with its old profile.
      if (gray && transformContextToGray(image, gray.get(), document->profileURL(), url, intent)) {
        r->FarbModus = 3;
        r->BitsProPixel = deep ? 16 : 8;
        r->ProfileValid = 1;
        setDocumentProfileURL(document, url);
        setCurrentImageContext(document, gray.get());
      }
    } else if (kind == kProfileSpaceCMYK) {
      // Only the mode and the CMYK profile change. The pixels stay RGB, as the CMYK mode expects
      // of its image.
      r->FarbModus = 5;
      r->CMYKProfileValid = 1;
      setDocumentCMYKProfileURL(document, url);
    } else if (r->ProfileValid) {
      // The new profile is recorded only if the pixels were converted to it; otherwise the old
      // pair of pixels and profile stays valid.
      if (transformContextBetweenProfiles(image, document->profileURL(), url, intent))
        setDocumentProfileURL(document, url);
    } else {
      // With no valid profile there is nothing to convert from, so the samples keep their values
      // and are from now on read in the new profile.
      r->ProfileValid = 1;
      setDocumentProfileURL(document, url);
    }
  }
}

// Gives the kept profile's URL only while the document still has that same profile and it is
// valid. Once another profile is set, the URLs differ and the answer is empty.
std::string profileKeptForScreen(ODDocumentData* document) {
  if (!document || !document->bildPtr()->ProfileValid) return {};
  const std::shared_ptr<const ODKeptFileChunks> kept = document->keptFileChunks();
  if (!kept || !kept->profileKeptForScreen || kept->profileURL.empty() || kept->profileURL != document->profileURL())
    return {};
  return kept->profileURL;
}

bool formatWritesKeptProfile(OSType format) {
  // Codes are compared with all four characters, so "jp2 " includes its trailing space.
  return format == FOUR_CHAR_CODE("PNGf") || format == FOUR_CHAR_CODE("TIFF") || format == FOUR_CHAR_CODE("JPEG") ||
         format == FOUR_CHAR_CODE("webp") || format == FOUR_CHAR_CODE("jp2 ") || format == FOUR_CHAR_CODE("8BPS");
}

// Starts from the document's bitmap and its own profile flag, then handles two cases: pixels still
// in the file's profile, which may have to be matched to the working space, and pixels matched at
// opening, which may have to go back. A failed conversion falls back to the starting answer.
PixelsToSave pixelsToSave(ODBContextManager* context, ODDocumentData* document, CGContextRef image,
                          bool embedsProfile, OSType format) {
  PixelsToSave out;
  out.image = image;
  if (!document || !image) return out;
  out.profileValid = document->bildPtr()->ProfileValid != 0;
  const std::shared_ptr<const ODKeptFileChunks> kept = document->keptFileChunks();
  // Without a context the merge preference counts as off, although renderingIntentPreference would
  // then ask the shared defaults.
  ODUserDefaultsBridge* preferences = context ? context->userDefaults() : nullptr;
  const std::string forScreen = profileKeptForScreen(document);
  if (!forScreen.empty()) {
    // A writer that embeds the profile keeps the samples as they are, in the file's own
    // format or in another one that holds a profile: the colours outside the working
    // space stay, and the save reads the document's bitmap without a copy.
    if (embedsProfile && formatWritesKeptProfile(format) &&
        !(preferences && preferences->integerForKey("mergeProfileIntoImage") != 0))
      return out;
    // Here and in the second case below, converting in place saves the duplicate, but the
    // document's bitmap no longer has its former values afterwards.
    if (context && context->pictureEndsWithSave) {
      // Nobody sees the document after this save: its own pixels are matched.
      if (convertContextFromProfile(image, forScreen, renderingIntentPreference(context))) out.profileValid = false;
      return out;
    }
    // The document stays open, so a duplicate is converted and the bitmap on screen keeps its
    // pixels.
    out.matchedBack = CGPtr<CGContext>(ODQDuplicateBitmapContext(image));
    if (out.matchedBack &&
        convertContextFromProfile(out.matchedBack.get(), forScreen, renderingIntentPreference(context))) {
      // image is a plain pointer into matchedBack, so the result has to live until the writer has
      // finished with the pixels.
      out.image = out.matchedBack.get();
      out.profileValid = false;
    } else {
      out.matchedBack = CGPtr<CGContext>();
    }
    return out;
  }
  // Going back to the file's profile needs all of this: a writer that embeds it, a match at
  // opening, the same format, no valid profile on the document now, an unchanged URL and the merge
  // preference off. If one is missing, the pixels are saved as they stand.
  if (!embedsProfile || !kept || !kept->profileMatchedAtOpen || kept->format != format || out.profileValid ||
      kept->profileURL != document->profileURL() ||
      (preferences && preferences->integerForKey("mergeProfileIntoImage") != 0))
    return out;
  if (context && context->pictureEndsWithSave) {
    if (convertContextToProfile(image, kept->profileURL, renderingIntentPreference(context))) out.profileValid = true;
    return out;
  }
  out.matchedBack = CGPtr<CGContext>(ODQDuplicateBitmapContext(image));
  if (out.matchedBack &&
      convertContextToProfile(out.matchedBack.get(), kept->profileURL, renderingIntentPreference(context))) {
    // The flag turns true together with the switch to the copy, since only the copy's samples are
    // in the kept profile.
    out.image = out.matchedBack.get();
    out.profileValid = true;
  } else {
    out.matchedBack = CGPtr<CGContext>();
  }
  return out;
}

}  // namespace od
