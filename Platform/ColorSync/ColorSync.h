// Colour profiles and transforms under the ColorSync names the core calls, over
// Little CMS 2. Nothing above this layer includes lcms2.h.
//
// Profiles are immutable and shared (ColorSyncProfileRef is a shared pointer; empty
// means none). They come from ICC bytes, from a file, or by name for the built-in
// profiles made in memory (sRGB, generic grey of gamma 2.2 on D50, generic RGB which
// is sRGB here, and the CIE Lab profile). Profile files are looked for in the user's
// and the system's colour folders ($XDG_DATA_HOME/icc, ~/.color/icc, each of
// $XDG_DATA_DIRS/color/icc, /usr/share/color/icc, /usr/local/share/color/icc, and
// their subfolders one level down) and in the application's Resources/Profiles folder.
//
// Transforms chain profiles (device to PCS, then PCS to device) with a rendering intent
// per profile and convert rows of samples between any two layouts of the bitmap kinds:
//   depth 8 or 16-bit integer, or 32-bit float; colour components as the end profile's
//   colour space has them (grey 1, RGB 3, CMYK 4, Lab 3); and an alpha or unused
//   component first or last by the layout's alpha info (the CGImageAlphaInfo values).
// 16-bit samples are in the machine's byte order unless the layout carries
// kColorSyncByteOrder16Big (or ...16Little on a big-endian machine). An alpha or unused
// component is copied from source to destination when both have one; a destination
// component without a source counterpart is left as it is. Premultiplied layouts are
// converted as stored (the samples are not divided by alpha). Float samples: grey and
// RGB 0 to 1, CMYK 0 to 100 (per cent ink), Lab L 0 to 100 and a, b about -128 to 127.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace od {

struct ColorSyncProfile;
using ColorSyncProfileRef = std::shared_ptr<const ColorSyncProfile>;

// Names of the built-in profiles.
extern const char* const kColorSyncSRGBProfile;
extern const char* const kColorSyncGenericGrayProfile;
extern const char* const kColorSyncGenericRGBProfile;
extern const char* const kColorSyncGenericLabProfile;
/// The generic CMYK profile is a file (see ColorSyncGenericCMYKProfilePath): none when absent.
extern const char* const kColorSyncGenericCMYKProfile;

/// A profile over a copy of ICC bytes; none when they are no profile Little CMS can open.
ColorSyncProfileRef ColorSyncProfileCreate(const std::uint8_t* data, std::size_t size);
/// A profile read from a file (a leading "~/" is the home folder); none when the file is
/// missing, larger than 64 MiB or no profile.
ColorSyncProfileRef ColorSyncProfileCreateWithURL(const std::string& path);
/// A built-in profile by one of the names above; none for other names.
ColorSyncProfileRef ColorSyncProfileCreateWithName(const char* name);

/// The ICC bytes of the profile (as given, or as serialised for built-in profiles).
std::vector<std::uint8_t> ColorSyncProfileCopyData(const ColorSyncProfileRef& p);
/// The profile's description in UTF-8; empty when it has none.
std::string ColorSyncProfileCopyDescriptionString(const ColorSyncProfileRef& p);
/// The header's data colour space as a four-character code ('RGB ', 'GRAY', 'CMYK',
/// 'Lab ', ...); 0 for none.
std::uint32_t ColorSyncProfileGetDataColorSpace(const ColorSyncProfileRef& p);
/// The rendering intent of the profile header (0-3); 0 for none.
std::uint32_t ColorSyncProfileGetRenderingIntent(const ColorSyncProfileRef& p);

// ---- Profile folders -----------------------------------------------------------------

/// Where the application's own profiles lie. The default is the folder
/// "Resources/Profiles" beside the running executable or one folder above it.
void ColorSyncSetResourceFolder(const std::string& folder);
std::string ColorSyncResourceFolder();
/// The colour folders searched, user folders first, then the resource folder; only those
/// that exist.
std::vector<std::string> ColorSyncProfileFolders();

struct ColorSyncProfileInfo {
  std::string path;
  std::string description;
  std::uint32_t colorSpace = 0;
};
/// Every readable profile (*.icc, *.icm, any case) of the profile folders, in folder order
/// and by name within a folder; a description seen before is skipped.
std::vector<ColorSyncProfileInfo> ColorSyncIterateInstalledProfiles();

/// The path of the generic CMYK profile: "cmyk.icc" in the resource folder when present,
/// else the free SWOP profile of Ghostscript's colour data (Debian package libgs-common);
/// empty when neither exists.
std::string ColorSyncGenericCMYKProfilePath();
/// The path of a file of the resource folder when it exists, else empty.
std::string ColorSyncResourceProfilePath(const std::string& fileName);

// ---- Transforms ------------------------------------------------------------------------

enum ColorSyncRenderingIntent : std::int32_t {
  kColorSyncRenderingIntentPerceptual = 0,
  kColorSyncRenderingIntentRelative = 1,
  kColorSyncRenderingIntentSaturation = 2,
  kColorSyncRenderingIntentAbsolute = 3,
  kColorSyncRenderingIntentUseProfileHeader = 4,
};
enum ColorSyncTransformTag : std::int32_t {
  kColorSyncTransformDeviceToPCS = 0,
  kColorSyncTransformPCSToDevice = 1,
};
enum ColorSyncConvertQuality : std::int32_t {
  kColorSyncBestQuality = 0,
  kColorSyncNormalQuality = 1,
  kColorSyncDraftQuality = 2,
};
enum ColorSyncDataDepth : std::int32_t {
  kColorSync8BitInteger = 1,
  kColorSync16BitInteger = 2,
  kColorSync32BitFloat = 4,
};
/// Layout: an alpha info (the CGImageAlphaInfo values 0-6) or'ed with a byte order.
using ColorSyncDataLayout = std::uint32_t;
inline constexpr ColorSyncDataLayout kColorSyncAlphaInfoMask = 0x1F;
inline constexpr ColorSyncDataLayout kColorSyncAlphaNone = 0;
inline constexpr ColorSyncDataLayout kColorSyncAlphaPremultipliedLast = 1;
inline constexpr ColorSyncDataLayout kColorSyncAlphaPremultipliedFirst = 2;
inline constexpr ColorSyncDataLayout kColorSyncAlphaLast = 3;
inline constexpr ColorSyncDataLayout kColorSyncAlphaFirst = 4;
inline constexpr ColorSyncDataLayout kColorSyncAlphaNoneSkipLast = 5;
inline constexpr ColorSyncDataLayout kColorSyncAlphaNoneSkipFirst = 6;
inline constexpr ColorSyncDataLayout kColorSyncByteOrder16Little = 4096;
inline constexpr ColorSyncDataLayout kColorSyncByteOrder16Big = 3 << 12;

/// One profile of a transform's chain.
struct ColorSyncTransformStep {
  ColorSyncProfileRef profile;
  ColorSyncRenderingIntent intent = kColorSyncRenderingIntentPerceptual;
  ColorSyncTransformTag tag = kColorSyncTransformDeviceToPCS;
};

struct ColorSyncTransform;
using ColorSyncTransformRef = std::shared_ptr<ColorSyncTransform>;

/// A transform through the profiles in order (at least two, the first device to PCS, the
/// last PCS to device); none when a profile is missing or Little CMS cannot link them.
ColorSyncTransformRef ColorSyncTransformCreate(const std::vector<ColorSyncTransformStep>& steps,
                                               ColorSyncConvertQuality quality = kColorSyncBestQuality);
/// Converts height rows of width pixels. Returns false for a missing transform or
/// buffer, a zero size, row bytes too small for the layouts, or layouts the transform's
/// end profiles cannot take. Source and destination may be the same memory only when
/// both layouts have the same pixel size.
bool ColorSyncTransformConvert(const ColorSyncTransformRef& t, std::size_t width, std::size_t height,
                               void* dst, ColorSyncDataDepth dstDepth, ColorSyncDataLayout dstLayout,
                               std::size_t dstBytesPerRow, const void* src, ColorSyncDataDepth srcDepth,
                               ColorSyncDataLayout srcLayout, std::size_t srcBytesPerRow);

// ---- Lab -------------------------------------------------------------------------------

struct ColorSyncLab {
  double L = 0, a = 0, b = 0;
};
/// CIE Lab (D50) of an sRGB colour of components 0 to 1, relative colorimetric.
ColorSyncLab ColorSyncLabFromSRGB(double r, double g, double b);
/// The sRGB colour (components 0 to 1, clipped) of a CIE Lab (D50) colour.
void ColorSyncSRGBFromLab(const ColorSyncLab& lab, double rgb[3]);

}  // namespace od
