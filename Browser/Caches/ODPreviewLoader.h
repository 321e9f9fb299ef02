// The preview picture of one file at a requested size, made by the first of several ways
// the caller allows, with a dictionary summarising the file's metadata. Class-side only:
// every call works synchronously on the calling thread, on any thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "Platform/Foundation/PropertyValue.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// Bits of the preview way mask: on entry the ways that may be tried, on return the way
/// that made the picture.
inline constexpr std::uint32_t kODPreviewWayThumbnail = 1;
inline constexpr std::uint32_t kODPreviewWayResource = 2;
inline constexpr std::uint32_t kODPreviewWayMovie = 4;
inline constexpr std::uint32_t kODPreviewWayRendering = 8;
inline constexpr std::uint32_t kODPreviewWayOwnLoader = 16;
inline constexpr std::uint32_t kODPreviewWayIcon = 64;
inline constexpr std::uint32_t kODPreviewWayNone = 128;
inline constexpr std::uint32_t kODPreviewWayEXIF = 512;
inline constexpr std::uint32_t kODPreviewOptionEffects = 1024;
// The mask a locked file's preview is asked with; the thumbnail way is then skipped.
inline constexpr std::uint32_t kODPreviewMaskForLockedFiles = 611;

using ODPreviewInformation = std::map<std::string, PropertyValue>;

// Keys of the preview information.
inline constexpr const char* kODPreviewImagePropertyHasEXIF = "ODPreviewImagePropertyHasEXIF";
inline constexpr const char* kODPreviewImagePropertyExifCreationDateKey = "ODPreviewImagePropertyExifCreationDateKey";
inline constexpr const char* kODPreviewImagePropertyExifMakerKey = "ODPreviewImagePropertyExifMakerKey ";
inline constexpr const char* kODPreviewImagePropertyExifModelKey = "ODPreviewImagePropertyExifModelKey";
inline constexpr const char* kODPreviewImagePropertyExifSoftwareKey = "ODPreviewImagePropertyExifSoftwareKey";
inline constexpr const char* kODPreviewImagePropertyHDRMode = "ODPreviewImagePropertyHDRMode";
inline constexpr const char* kODPreviewImagePropertyExifFlashKey = "ODPreviewImagePropertyExifFlashKey";
inline constexpr const char* kODPreviewImagePropertyExifRotationKey = "ODPreviewImagePropertyExifRotationKey";
inline constexpr const char* kODPreviewImagePropertyExifGPSAvailableKey = "ODPreviewImagePropertyExifGPSAvailableKey";
inline constexpr const char* kODPreviewImagePropertyExifGPSLatitudeKey = "ODPreviewImagePropertyExifGPSLatitudeKey";
inline constexpr const char* kODPreviewImagePropertyExifGPSLongitudeKey = "ODPreviewImagePropertyExifGPSLongitudeKey";
inline constexpr const char* kODPreviewImagePropertyExifGPSLatitudeValueKey =
    "ODPreviewImagePropertyExifGPSLatitudeValueKey";
inline constexpr const char* kODPreviewImagePropertyExifGPSLongitudeValueKey =
    "ODPreviewImagePropertyExifGPSLongitudeValueKey";
inline constexpr const char* kODPreviewImagePropertyExifShortKey = "ODPreviewImagePropertyExifShortKey";
inline constexpr const char* kODPreviewImagePropertyExifDimensionsKey = "ODPreviewImagePropertyExifDimensionsKey";
inline constexpr const char* kODPreviewImagePropertyExifResolutionKey = "ODPreviewImagePropertyExifResolutionKey";
inline constexpr const char* kODPreviewImagePropertyColorMode = "ODPreviewImagePropertyColorMode";
inline constexpr const char* kODPreviewImagePropertyIPTCRatingKey = "ODPreviewImagePropertyIPTCRatingKey";
inline constexpr const char* kODPreviewImagePropertyIPTCKeywordsKey = "ODPreviewImagePropertyIPTCKeywordsKey";
inline constexpr const char* kODPreviewImagePropertyIPTCCaptionKey = "ODPreviewImagePropertyIPTCCaptionKey";
inline constexpr const char* kODPreviewImagePropertyIPTCTitleKey = "ODPreviewImagePropertyIPTCTitleKey";
inline constexpr const char* kODPreviewImagePropertyIPTCCountryKey = "ODPreviewImagePropertyIPTCCountryKey";
inline constexpr const char* kODPreviewImagePropertyIPTCCityKey = "ODPreviewImagePropertyIPTCCityKey";
inline constexpr const char* kODPreviewImagePropertyIPTCUnappliedChangesKey =
    "ODPreviewImagePropertyIPTCUnappliedChangesKey";
inline constexpr const char* kODPreviewImagePropertyIPTCCaptionKeywordsKey =
    "ODPreviewImagePropertyIPTCCaptionKeywordsKey";
inline constexpr const char* kODPreviewImagePropertyLockedKey = "ODPreviewImagePropertyLockedKey";
inline constexpr const char* kODPreviewImagePropertyIsAliasKey = "ODPreviewImagePropertyIsAliasKey";
inline constexpr const char* kODPreviewImagePropertyIsSymbolicLinkKey = "ODPreviewImagePropertyIsSymbolicLinkKey";
inline constexpr const char* kODPreviewImagePropertyTags = "ODPreviewImagePropertyTags";
/// An entry that is no file of data: its kind ("named pipe", "dangling link"), which the
/// cell shows; such an entry gets its workspace icon and is never opened.
inline constexpr const char* kODPreviewImagePropertyEntryKind = "ODPreviewImagePropertyEntryKind";
inline constexpr const char* kODPreviewImagePropertyLIVEMode = "ODPreviewImagePropertyLIVEMode";
inline constexpr const char* kODPreviewMovieDurationKey = "ODPreviewMovieDurationKey";
inline constexpr const char* kODPreviewThumbnailSizeString = "thumbnailSizeString";

/// One way: the picture (a new reference) or null; information is filled when not null
/// and a picture was made. effects (ways 8 and 16 only) asks for the adjustment effects
/// on entry and tells whether they were applied on return.
struct ODPreviewWayRequest {
  const std::string& path;
  CGSize size;
  bool flipped;
  ODPreviewInformation* information;
  bool* effects;
};
using ODPreviewWay = CGImageRef (*)(const ODPreviewWayRequest& request);

/// The ways the driver tries, in its fixed order; a null entry is a way that makes nothing.
struct ODPreviewWays {
  ODPreviewWay exif = nullptr;
  ODPreviewWay movie = nullptr;
  bool (*isMovie)(const std::string& path) = nullptr;
  ODPreviewWay resource = nullptr;
  ODPreviewWay thumbnail = nullptr;
  ODPreviewWay rendering = nullptr;
  ODPreviewWay ownLoader = nullptr;
  ODPreviewWay icon = nullptr;
};

class ODPreviewLoader {
 public:
  /// The driver: tries the allowed ways in order (EXIF preview when "ODBrowserUseEXIFPreview"
  /// is on, movie frame, resource picture, thumbnail unless a locked file asks with 611,
  /// rendering, own loader, icon); sets *mask to the way that made the picture, or to 128
  /// with the information cleared when none did. Files with an excluded extension only
  /// get their icon. A file whose picture ways all failed is logged and gets the host's
  /// broken-picture icon (way 64) when the icon way is allowed. No alert is shown while
  /// it works: the readers' messages go to the log.
  static CGImageRef newPreviewImageFromPath(const std::string& path, CGSize size, bool flipped, std::uint32_t* mask,
                                            ODPreviewInformation* information, bool locked);
  /// The same over the given ways.
  static CGImageRef newPreviewImageFromPath(const ODPreviewWays& ways, const std::string& path, CGSize size,
                                            bool flipped, std::uint32_t* mask, ODPreviewInformation* information,
                                            bool locked);

  /// The ways built so far.
  static const ODPreviewWays& standardWays();

  /// The EXIF part of the information: "has EXIF", the capture date, maker, model,
  /// software, the HDR mark, the flash and rotation flags, the GPS keys (available NO
  /// without a position) and the exposure summary; empty when the file has no EXIF.
  static ODPreviewInformation exifInformationAtPath(const std::string& path);

  /// The IPTC part: rating (0 unless 1 to 5), keywords, caption, title, country and city
  /// as read, the unapplied-effects flag, the caption-and-keywords flag, and the GPS keys
  /// of the XMP's position when both of its values are non-zero.
  static ODPreviewInformation iptcInformationAtPath(const std::string& path);
  /// The GPS keys of a position: available YES, the degrees and their display texts.
  static void setGPSInformation(ODPreviewInformation& information, double latitude, double longitude);

  /// The item part of the information: the alias and symbolic-link keys when true, the
  /// tags of "user.xdg.tags" joined by ", ", "LIVE" for a ".mov" (any case) with a ".jpg"
  /// of the same name beside it, and the locked flag when it can be read.
  static ODPreviewInformation itemInformationAtPath(const std::string& path);
  /// The resolution text: "%.1fx%.1f ppi" when the two differ, "%.1f ppi" when they are
  /// equal; 72 ppi unless both are positive.
  static std::string resolutionText(double xDpi, double yDpi);

  /// The file icon of the host (the MIME type's theme icon), fitted into the size; with
  /// none installed the icon way draws a generic picture.
  using FileIconProvider = CGImageRef (*)(const std::string& path, CGSize size);
  static void setFileIconProvider(FileIconProvider provider);
  /// The host's broken-picture icon for a file whose picture no allowed way could make,
  /// fitted into the size and flipped as asked; null for a file the host does not take
  /// for a picture (it then gets its file icon). The driver logs each such file.
  using BrokenPictureIconProvider = CGImageRef (*)(const std::string& path, CGSize size, bool flipped);
  static void setBrokenPictureIconProvider(BrokenPictureIconProvider provider);
  /// The installed provider's broken-picture icon (the caller releases it); null without
  /// a provider or when it gives none.
  static CGImageRef newBrokenPictureIcon(const std::string& path, CGSize size, bool flipped);

  /// The rating (0 to 5; 0 when none) and the keywords ("" when none) the browser bridge
  /// reads.
  static std::int64_t iptcRatingAtPath(const std::string& path);
  /// The same rating, and the label index of the file's xmp:Label (0 for none) from the
  /// same read.
  static std::int64_t iptcRatingAtPath(const std::string& path, std::int64_t* xmpLabel);
  /// Labels given in the browser are kept in the files' XMP too ("browser store label
  /// in xmp").
  static bool labelsAreStoredInXMP();
  static std::string iptcKeywordsAtPath(const std::string& path);
  /// The capture date "YYYY:MM:DD hh:mm:ss" of the EXIF (with ":" and the sub-seconds
  /// when asked and present), or "".
  static std::string exifDateAtPath(const std::string& path, bool withSubSeconds);
  /// The file's GPS position; false when it has none.
  static bool getLatitude(double* latitude, double* longitude, const std::string& path);

  /// NO for the extensions "dmg", "zip" and "iso" (exactly, lower case).
  static bool shouldLoadImagePreviewForFile(const std::string& path);

  /// The exposure summary of four EXIF texts (each left out when empty): "f<number> ",
  /// the exposure time and the focal length without their first blank, "ISO<speed> ";
  /// the focal length is the 35-mm equivalent when use35mm is on and it is present,
  /// else the plain focal length marked with "*". The trailing blank is removed; a
  /// summary of one character or less is the empty string.
  static std::string exposureSummary(const std::string& fNumber, const std::string& exposureTime,
                                     const std::string& focalLength35mm, const std::string& focalLength,
                                     const std::string& iso, bool use35mm);
};

}  // namespace od
