/*
 * Loads, stores, classifies and applies ICC colour profiles. Profile paths come from one set of
 * provider functions shared by the whole process and guarded by a mutex; the first lookup fills in
 * defaults if nothing was installed. Profile bytes travel either from a file into a block the
 * caller frees, or from memory into a file named after the profile's description. The two pixel
 * routines check depth, colour model and size before they touch a pixel, because the transform
 * calls are given raw pointers and row lengths.
 */
#include "Backend/Utils/ODQColorSync.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "Platform/CarbonCore/ReplacingFile.h"
#include "Backend/Utils/SizedBlock.h"

namespace od {

namespace {

std::mutex gLocationsLock;
ProfileLocations gLocations;

// An unset provider counts as "no path", so callers need to test only for an empty string.
std::string call(const std::function<std::string()>& f) { return f ? f() : std::string{}; }

/// The first n characters (code points) of a UTF-8 text.
std::string firstCharacters(const std::string& s, std::size_t n, std::size_t* count) {
  std::size_t i = 0, chars = 0;
  while (i < s.size() && chars < n) {
    // One step takes a lead byte and then the continuation bytes (binary 10xxxxxx) behind it, so
    // the cut can't fall inside a character. For the bytes C3 A9 ("é") i moves from 0 to 2 while
    // chars rises by one.
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    ++chars;
  }
  *count = chars;
  return s.substr(0, i);
}

}  // namespace

// Replaces the whole set: a member left empty goes back to its default, not to what an earlier
// call installed. The defaults look their path up at each call, so a resource folder chosen later
// still counts.
void installProfileLocations(ProfileLocations locations) {
  std::lock_guard<std::mutex> g(gLocationsLock);
  if (!locations.CMYKProfileURL) locations.CMYKProfileURL = [] { return ColorSyncGenericCMYKProfilePath(); };
  if (!locations.sRGBProfileURL) locations.sRGBProfileURL = [] { return ColorSyncResourceProfilePath("sRGB.icc"); };
  if (!locations.uncalibratedProfileURL)
    locations.uncalibratedProfileURL = [] { return ColorSyncResourceProfilePath("adobeRGB.icc"); };
  if (!locations.profilesFolder) locations.profilesFolder = [] { return std::string{}; };
  gLocations = std::move(locations);
}

const ProfileLocations& profileLocations() {
  static std::once_flag once;
  std::call_once(once, [] {
    bool empty;
    {
      // The inner scope must end before installProfileLocations runs: it takes the same mutex,
      // which is not recursive, and would deadlock.
      std::lock_guard<std::mutex> g(gLocationsLock);
      // installProfileLocations leaves no sRGB provider unset, so an empty one means nothing has
      // been installed yet.
      empty = !gLocations.sRGBProfileURL;
    }
    if (empty) installProfileLocations({});
  });
  return gLocations;
}

bool ODQReadProfileDataFromURL(const std::string& url, UInt32* outLength, void** outBytes) {
  if (!outLength || !outBytes) return false;
  *outLength = 0;
  *outBytes = nullptr;
  ColorSyncProfileRef p = ColorSyncProfileCreateWithURL(url);
  if (!p) return false;
  const std::vector<std::uint8_t> data = ColorSyncProfileCopyData(p);
  // The length is handed back in 32 bits, so larger data is refused rather than cut. The outputs
  // are set only after the copy, which leaves 0 and null on each failure past the first check.
  if (data.empty() || data.size() > 0xFFFFFFFFu) return false;
  void* block = allocateSizedBlock(data.size());
  if (!block) return false;
  std::memcpy(block, data.data(), data.size());
  *outBytes = block;
  *outLength = UInt32(data.size());
  return true;
}

std::string ODQSaveProfileDataToProfilesFolder(const void* bytes, std::size_t length) {
  ColorSyncProfileRef p = ColorSyncProfileCreate(static_cast<const std::uint8_t*>(bytes), length);
  if (!p) return {};
  const std::string description = ColorSyncProfileCopyDescriptionString(p);
  if (description.empty()) return {};
  // These two descriptions are answered with the application's own files and nothing is written.
  if (description == "CMYK") return call(profileLocations().CMYKProfileURL);
  if (description == "sRGB") return call(profileLocations().sRGBProfileURL);

  std::size_t chars = 0;
  // Descriptions that agree in their first 26 characters end up with the same path.
  std::string name = firstCharacters(description, 26, &chars);
  // The description comes from the profile: a slash would lead the file into another
  // folder and a zero byte would cut the name, so both become the Finder's colon.
  for (char& c : name)
    if (c == '/' || c == '\0') c = ':';
  // Five characters mean at least five bytes, so the index is valid. A dot followed by three bytes
  // counts as an extension: "Press.icc" stays as it is, "Adobe RGB" becomes "Adobe RGB.icc".
  if (chars < 5 || name[name.size() - 4] != '.') name += ".icc";

  const std::string folder = call(profileLocations().profilesFolder);
  if (folder.empty()) return {};
  const std::string path = folder + (folder.back() == '/' ? "" : "/") + name;
  return replaceFileContents(path, bytes, length, kOwnColorProfile) ? path : std::string{};
}

int ODQGetProfileColorModel(const std::string& url) {
  ColorSyncProfileRef p = ColorSyncProfileCreateWithURL(url);
  // The signatures are four ASCII letters packed into one number, the first letter highest; 'RGB '
  // and 'CMY ' end in a space (0x20).
  switch (ColorSyncProfileGetDataColorSpace(p)) {
    case 0x47524159: return 0;  // 'GRAY'
    case 0x52474220: return 1;  // 'RGB '
    case 0x434D594B:            // 'CMYK'
    case 0x434D5920: return 2;  // 'CMY '
    default: return 3;
  }
}

std::string ODQGetUncalibratedProfileURL() { return call(profileLocations().uncalibratedProfileURL); }
std::string ODQGetSRGBProfileURL() { return call(profileLocations().sRGBProfileURL); }

ColorSyncTransformRef ODQCreateProfileTransform(const ColorSyncProfileRef& source,
                                                const ColorSyncProfileRef& destination, bool reverse) {
  // Only the profiles change places. The first entry still goes from device to PCS and the second
  // from PCS to device, so the reversed transform undoes the direction of the plain one.
  const ColorSyncProfileRef& first = reverse ? destination : source;
  const ColorSyncProfileRef& second = reverse ? source : destination;
  return ColorSyncTransformCreate(
      {{first, kColorSyncRenderingIntentPerceptual, kColorSyncTransformDeviceToPCS},
       {second, kColorSyncRenderingIntentPerceptual, kColorSyncTransformPCSToDevice}},
      kColorSyncBestQuality);
}

bool ODQConvertCMYK16IntoODGWorld(ODGWorld** world, const std::string& sourceProfileURL, UInt16* samples) {
  if (sourceProfileURL.empty() || !world || !*world) return false;
  ODGWorld* w = *world;
  // The pixels are written as four bytes each: a world of another depth would be
  // overrun (16 bits) or misread (64 bits), so only 32-bit worlds are taken.
  if (w->bitsPerPixel != 32 || !samples || !w->pixels || w->width <= 0 || w->height <= 0 ||
      w->rowBytes < w->width * 4)
    return false;
  ColorSyncProfileRef source = ColorSyncProfileCreateWithURL(sourceProfileURL);
  ColorSyncProfileRef rgb = ColorSyncProfileCreateWithName(kColorSyncGenericRGBProfile);
  ColorSyncTransformRef t = ColorSyncTransformCreate(
      {{source, kColorSyncRenderingIntentUseProfileHeader, kColorSyncTransformDeviceToPCS},
       {rgb, kColorSyncRenderingIntentUseProfileHeader, kColorSyncTransformPCSToDevice}},
      kColorSyncBestQuality);
  // Four samples per pixel are read, so the source has to be CMYK. Up to here the samples are
  // untouched; after this a failed conversion leaves them complemented.
  if (!t || ColorSyncProfileGetDataColorSpace(source) != 0x434D594B) return false;

  const std::size_t width = std::size_t(w->width), height = std::size_t(w->height);
  const std::size_t count = width * height * 4;
  // Turns 0 for full ink into 65535 for full ink, as the transform expects. A second call with the
  // same buffer would flip the samples back.
  for (std::size_t i = 0; i < count; ++i) samples[i] = UInt16(~samples[i]);
  for (std::size_t y = 0; y < height; ++y) {
    UInt8* row = w->pixels + y * std::size_t(w->rowBytes);
    // The samples carry no alpha, so the leading byte of each pixel is set to opaque here. Padding
    // at the end of a row is not written.
    for (std::size_t x = 0; x < width; ++x) row[x * 4] = 0xFF;
  }
  // Source rows are packed, four samples of two bytes each: two pixels make 16 bytes. The
  // destination uses the world's own row length.
  return ColorSyncTransformConvert(t, width, height, w->pixels, kColorSync8BitInteger, kColorSyncAlphaFirst,
                                   std::size_t(w->rowBytes), samples, kColorSync16BitInteger,
                                   kColorSyncAlphaNone, width * 8);
}

void ODQProofContextThroughProfile(CGContextRef context, const std::string& contextProfileURL,
                                   const std::string& proofProfileURL) {
  if (!context || contextProfileURL.empty() || proofProfileURL.empty()) return;
  const std::size_t bpp = CGBitmapContextGetBitsPerPixel(context);
  CGColorSpaceRef space = CGBitmapContextGetColorSpace(context);
  // The pixels are described as four samples; grey and CMYK contexts (and any other
  // depth) would be read past their rows, so only RGB contexts of 32 and 64 bits go.
  if ((bpp != 32 && bpp != 64) || !space || CGColorSpaceGetModel(space) != kCGColorSpaceModelRGB) return;
  ColorSyncProfileRef own = ColorSyncProfileCreateWithURL(contextProfileURL);
  ColorSyncProfileRef proof = ColorSyncProfileCreateWithURL(proofProfileURL);
  if (!own || !proof || ColorSyncProfileGetDataColorSpace(own) != 0x52474220) return;
  const std::size_t width = CGBitmapContextGetWidth(context), height = CGBitmapContextGetHeight(context);
  const std::size_t rowBytes = CGBitmapContextGetBytesPerRow(context);
  void* pixels = CGBitmapContextGetData(context);
  if (!pixels || width == 0 || height == 0) return;
  // The block takes over the context's row length, so both passes can use the same rowBytes. The
  // product is formed in 64 bits.
  void* block = allocateSizedBlock(std::uint64_t(height) * rowBytes);
  if (!block) return;
  // Both transforms are made before either runs; if one is missing, the pixels stay as they were
  // instead of being left half converted.
  ColorSyncTransformRef there = ODQCreateProfileTransform(own, proof, false);
  ColorSyncTransformRef back = ODQCreateProfileTransform(own, proof, true);
  if (there && back) {
    const ColorSyncDataDepth depth = bpp == 32 ? kColorSync8BitInteger : kColorSync16BitInteger;
    const CGBitmapInfo info = CGBitmapContextGetBitmapInfo(context);
    // Byte order matters only for 16-bit samples; those not marked big-endian are taken as
    // little-endian.
    const ColorSyncDataLayout order = (bpp == 64 && (info & kCGBitmapByteOrderMask) == kCGBitmapByteOrder16Big)
                                          ? kColorSyncByteOrder16Big
                                          : (bpp == 64 ? kColorSyncByteOrder16Little : 0);
    // Alpha (or the unused byte) where the context keeps it; it is left as it is.
    const CGImageAlphaInfo ai = CGBitmapContextGetAlphaInfo(context);
    const bool first = ai == kCGImageAlphaPremultipliedFirst || ai == kCGImageAlphaFirst ||
                       ai == kCGImageAlphaNoneSkipFirst;
    const ColorSyncDataLayout layout = (first ? kColorSyncAlphaFirst : kColorSyncAlphaLast) | order;
    // The way back runs only if the way there succeeded, since otherwise the block holds no valid
    // pixels to write over the context.
    if (ColorSyncTransformConvert(there, width, height, block, depth, kColorSyncAlphaNone | order, rowBytes, pixels,
                                  depth, layout, rowBytes))
      ColorSyncTransformConvert(back, width, height, pixels, depth, layout, rowBytes, block, depth,
                                kColorSyncAlphaNone | order, rowBytes);
  }
  freeSizedBlock(&block);
}

}  // namespace od
