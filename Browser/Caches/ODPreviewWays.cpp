// The ways of the preview loader built over our own readers: the JPEG's embedded EXIF
// thumbnail (ways 512 and 1), the JPEG decoded by DCT scaling (way 8), a movie's frames
// (way 4), every other format through the open pipeline's preview load (way 16) and the
// file's icon (way 64); with each picture the information of the file.
#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "Platform/CarbonCore/PathKinds.h"
#include "AdjustmentsComposer/Effects/ODImageEffects.h"
#include "Backend/Formats/Intake/MovieFiles.h"
#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/Metadata/ODXMPMetaData.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/ODDateExtension.h"
#include "Metadata/Dates/CaptureDates.h"
#include "Backend/Utils/DebugLog.h"
#include "Backend/Utils/Files/FileMapping.h"
#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Backend/Utils/GlobalLock.h"
#include "Bridge/BrowserBridge/ODBrowserBridge.h"
#include "Bridge/LoadSave/ODLoaderBridge.h"
#include "Metadata/GPS/ODGPSBridge.h"
#include "Metadata/Utilities/ODExifData.h"
#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Formats/Metadata/EXIFText.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Browser/Caches/ODFastPreviewLoader.h"
#include "Browser/Caches/ODPreviewLoader.h"
#include "Extensions/GraphicsCore/ODDerivedImages.h"
#include "Extensions/GraphicsCore/ODImageExtensions.h"
#include "Platform/AVFoundation/MovieAccess.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ImageIO/JPEGThumbnail.h"

namespace od {
namespace {

constexpr UInt16 kPreviewTagThumbnail = 513;
constexpr UInt16 kPreviewTagOrientation = 274;
constexpr UInt16 kPreviewTagSoftware = 305;
constexpr UInt16 kPreviewTagFlash = 37385;
constexpr double kSecondsFrom1970To2001 = 978307200.0;

std::string lowerExtensionOfPreviewPath(const std::string& path) {
  std::string e = std::filesystem::path(path).extension().string();
  if (!e.empty()) e.erase(0, 1);
  std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return e;
}

bool isJPEGPreviewPath(const std::string& path) {
  const std::string e = lowerExtensionOfPreviewPath(path);
  return e == "jpg" || e == "jpeg";
}

// The EXIF record of a file, freed when it goes.
struct PreviewEXIF {
  EXIFStructRec* record = nullptr;
  // Links (the aliases of this system) are read at their target.
  explicit PreviewEXIF(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::canonical(path, ec);
    readEXIFFromPath(ec ? path : target.string(), &record);
  }
  ~PreviewEXIF() { freeEXIFStruct(&record); }
  PreviewEXIF(const PreviewEXIF&) = delete;
  PreviewEXIF& operator=(const PreviewEXIF&) = delete;

  int orientation() const {
    UInt64 v = 1;
    return record && getEXIFEntryValue(record, kEXIFSectionMain, kPreviewTagOrientation, &v) && v <= 8 ? int(v) : 1;
  }
  // The embedded thumbnail decoded at the smallest eighth reaching maxPixelSize.
  CGImageRef newThumbnail(std::uint32_t maxPixelSize, int turn) const {
    if (!record) return nullptr;
    UInt64 length = 0;
    UInt8* data = nullptr;
    UInt16 type = 0;
    findEXIFEntryData(record, kEXIFSectionThumbnail, kPreviewTagThumbnail, &length, &data, &type);
    return data && length ? ODCreateJPEGThumbnail(data, length, maxPixelSize, turn) : nullptr;
  }
  bool madeByVueScan() const {
    char software[256] = {};
    return record && getEXIFEntryBytes(record, kEXIFSectionMain, kPreviewTagSoftware, software, sizeof software) &&
           std::strstr(software, "VueScan") != nullptr;
  }
};

std::uint32_t largerSideOfPreview(CGSize size) {
  const double side = std::max(size.width, size.height);
  return side > 0 && side < 65536 ? std::uint32_t(side) : 0;
}

CGImageRef fittedPreview(CGImageRef picture, const ODPreviewWayRequest& r, CGInterpolationQuality quality) {
  if (!picture) return nullptr;
  CGImageRef fitted = newCGImageFromCGImage(picture, r.size, quality, r.flipped);
  CGImageRelease(picture);
  return fitted;
}

// The picture with the adjustments that the file's XMP stores and has not had applied,
// its crop included, when the request asks for them (*applied then tells whether any
// were). imageSize is the file's own pixel size, which a crop stored in pixels needs.
// The picture comes back unchanged when there is nothing to apply or it cannot be done.
CGImageRef withStoredAdjustments(CGImageRef picture, const ODPreviewWayRequest& r, CGSize imageSize) {
  if (!picture || !r.effects || !*r.effects) return picture;
  *r.effects = false;
  const auto xmp = ODXMPMetaData::initWithXMPMetaObject(XMPInitAtPath(r.path.c_str()), true);
  if (!xmp || !ODImageEffects::xmpDataHasUnappliedEffects(*xmp)) return picture;
  const ODImageEffects effects(*xmp, imageSize);
  if (!effects.hasUnappliedEffects()) return picture;
  const std::size_t w = CGImageGetWidth(picture), h = CGImageGetHeight(picture);
  CGPtr<CGContext> context(ODQCreateARGBBitmapContext(w, h));
  if (!context) return picture;
  CGContextDrawImage(context.get(), CGRectMake(0, 0, double(w), double(h)), picture);
  CGPtr<CGContext> adjusted(effects.createContextApplyToContext(context.get()));
  CGImageRef out = adjusted ? CGBitmapContextCreateImage(adjusted.get()) : nullptr;
  if (!out) return picture;
  CGImageRelease(picture);
  *r.effects = true;
  return out;
}

// A later part's value replaces an earlier one's.
void mergePreviewInformation(ODPreviewInformation& into, const ODPreviewInformation& part) {
  for (const auto& [key, value] : part) into[key] = value;
}

// Which parts of the path follow a way's own part, in this order.
enum class PreviewParts { exifItemIPTC, itemEXIF, itemOnly };

// The way's own part, then the path's parts (a later value wins), given to the caller
// with a picture.
CGImageRef withPreviewInformation(CGImageRef picture, const ODPreviewWayRequest& r, ODPreviewInformation part,
                                  PreviewParts parts = PreviewParts::exifItemIPTC) {
  if (picture && r.information) {
    if (parts == PreviewParts::exifItemIPTC) mergePreviewInformation(part, ODPreviewLoader::exifInformationAtPath(r.path));
    mergePreviewInformation(part, ODPreviewLoader::itemInformationAtPath(r.path));
    if (parts == PreviewParts::itemEXIF) mergePreviewInformation(part, ODPreviewLoader::exifInformationAtPath(r.path));
    if (parts == PreviewParts::exifItemIPTC) mergePreviewInformation(part, ODPreviewLoader::iptcInformationAtPath(r.path));
    *r.information = std::move(part);
  }
  return picture;
}

// The first bytes of a file: a JPEG's header lies before its first scan.
std::vector<std::uint8_t> previewFileHead(const std::string& path, std::size_t limit) {
  const std::string head = readUserFileHead(path, limit);
  return std::vector<std::uint8_t>(head.begin(), head.end());
}

// The image-source part of a JPEG: its colour model, pixel size and resolution.
ODPreviewInformation jpegSourceInformation(const std::uint8_t* bytes, std::size_t length) {
  ODPreviewInformation info;
  ODJPEGProperties p;
  if (!ODReadJPEGProperties(bytes, length, &p)) return info;
  info[kODPreviewImagePropertyColorMode] = PropertyValue(std::string(p.colorModel));
  if (p.width && p.height)
    info[kODPreviewImagePropertyExifDimensionsKey] = PropertyValue(std::to_string(p.width) + "x" + std::to_string(p.height));
  info[kODPreviewImagePropertyExifResolutionKey] = PropertyValue(ODPreviewLoader::resolutionText(p.xDpi, p.yDpi));
  return info;
}

std::string previewSizeString(std::size_t width, std::size_t height) {
  return "{" + std::to_string(width) + ", " + std::to_string(height) + "}";
}

// The embedded thumbnail is stored as the camera's sensor saw it, like the picture
// itself: it is turned by the file's orientation, so that it shows upright.
CGImageRef exifPreviewWay(const ODPreviewWayRequest& r) {
  if (!isJPEGPreviewPath(r.path)) return nullptr;
  const PreviewEXIF exif(r.path);
  return withPreviewInformation(fittedPreview(exif.newThumbnail(0xFFFFFFFFu, exif.orientation()), r, kCGInterpolationHigh),
                                r, {});
}

CGImageRef thumbnailPreviewWay(const ODPreviewWayRequest& r) {
  if (!isJPEGPreviewPath(r.path)) return nullptr;
  const std::uint32_t side = largerSideOfPreview(r.size);
  if (side == 0) return nullptr;
  const PreviewEXIF exif(r.path);
  CGImageRef thumbnail = exif.newThumbnail(side, exif.orientation());
  if (!thumbnail) return nullptr;
  // A thumbnail smaller than the request both ways is not used.
  if (double(CGImageGetWidth(thumbnail)) < r.size.width && double(CGImageGetHeight(thumbnail)) < r.size.height) {
    CGImageRelease(thumbnail);
    return nullptr;
  }
  ODPreviewInformation part;
  if (r.information) {
    const std::vector<std::uint8_t> head = previewFileHead(r.path, std::size_t(256) << 10);
    part = jpegSourceInformation(head.data(), head.size());
    part[kODPreviewThumbnailSizeString] =
        PropertyValue(previewSizeString(CGImageGetWidth(thumbnail), CGImageGetHeight(thumbnail)));
  }
  return withPreviewInformation(fittedPreview(thumbnail, r, kCGInterpolationNone), r, std::move(part));
}

CGImageRef documentRenderingPreview(const ODPreviewWayRequest& r, std::uint32_t pixelSize);

CGImageRef renderingPreviewWay(const ODPreviewWayRequest& r) {
  const std::string extension = lowerExtensionOfPreviewPath(r.path);
  if (extension == "psd") return nullptr;
  const bool jpegLike = extension == "jpeg" || extension == "jpg" || extension == "nef" || extension == "nrw" ||
                        extension.empty();
  const std::uint32_t pixelSize = std::clamp<std::uint32_t>(largerSideOfPreview(r.size), 128, 1024);
  if (!isJPEGPreviewPath(r.path)) {
    if (!std::filesystem::is_regular_file(r.path)) return nullptr;
    const PreviewEXIF exif(r.path);
    if (exif.madeByVueScan()) return nullptr;
    return documentRenderingPreview(r, pixelSize);
  }
  const bool fromImageAlways =
      jpegLike && (pixelSize > 128 ||
                   UserDefaults::standardUserDefaults().boolForKey("ODBrowserThumbnailAlwaysRecreateJPEGPreviews"));
  const PreviewEXIF exif(r.path);
  if (exif.madeByVueScan()) return nullptr;
  CGImageRef picture = nullptr;
  ODPreviewInformation part;
  if (fromImageAlways) {
    // The file is mapped, never copied: its size is the file's, whatever it claims.
    const void* mapped = nullptr;
    std::size_t length = 0;
    int fd = -1;
    if (mapFileReadOnly(r.path.c_str(), &mapped, &length, &fd) != 0) return nullptr;
    const auto* bytes = static_cast<const std::uint8_t*>(mapped);
    picture = ODCreateJPEGThumbnail(bytes, length, pixelSize, exif.orientation());
    if (picture && r.information) part = jpegSourceInformation(bytes, length);
    unmapFile(&mapped, length, fd);
  } else {
    picture = exif.newThumbnail(pixelSize, exif.orientation());
    if (picture && r.information) {
      const std::vector<std::uint8_t> head = previewFileHead(r.path, std::size_t(256) << 10);
      part = jpegSourceInformation(head.data(), head.size());
    }
  }
  if (picture && r.effects && *r.effects) {
    const CGSize own{double(CGImageGetWidth(picture)), double(CGImageGetHeight(picture))};
    picture = withStoredAdjustments(picture, r, own);
  }
  return withPreviewInformation(fittedPreview(picture, r, kCGInterpolationNone), r, std::move(part));
}

// ---- The resource fork ------------------------------------------------------------------

CGImageRef resourcePreviewWay(const ODPreviewWayRequest& r) {
  std::error_code ec;
  const std::filesystem::path target = std::filesystem::canonical(r.path, ec);
  return ODFastPreviewLoader::newCGImageFromResource(ec ? r.path : target.string(), r.size, r.flipped);
}

// ---- Movies ------------------------------------------------------------------------------

// The browser asks the program's one movie test of a file's name ("winmail.dat" and the
// "cel" and "img" pictures are never movies, whatever the container list says).
bool isMoviePreviewPath(const std::string& path) {
  FSRef file{};
  return FSRefFromPOSIXPath(path, &file) == noErr && isQuickTimeFile(file);
}

std::string movieDurationText(const MovieTime& duration) {
  if (duration.timeScale <= 0 || duration.timeValue <= 0) return std::string();
  const long long seconds = duration.timeValue / duration.timeScale;
  char text[32];
  if (seconds >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
  return text;
}

CGImageRef moviePreviewWay(const ODPreviewWayRequest& r) {
  CGImageRef picture = nullptr;
  std::string duration;
  {
    ODGlobalLockScope held(ODGlobalLock::movieLock());
    const std::shared_ptr<Movie> movie = Movie::open(r.path);
    if (!movie) return nullptr;
    const QTMovie wrapped(movie);
    picture = newCGImageFromQTMovie(&wrapped, r.size, kCGInterpolationNone, r.flipped,
                                    UserDefaults::standardUserDefaults().boolForKey("ODBrowserThumbnailMultiFrameForMovie"));
    duration = movieDurationText(movie->duration());
  }
  ODPreviewInformation part;
  if (!duration.empty()) part[kODPreviewMovieDurationKey] = PropertyValue(duration);
  return withPreviewInformation(picture, r, std::move(part), PreviewParts::itemEXIF);
}

// ---- Other formats: the open pipeline's preview load ------------------------------------

const char* documentColorModeText(std::int32_t mode) {
  switch (mode) {
    case 1: return "Bitmap";
    case 2: return "Indexed";
    case 3: return "Grayscale";
    case 4: return "RGB";
    case 5: return "CMYK";
    default: return nullptr;
  }
}

// The colour model as an image source names it.
const char* documentColorModelText(std::int32_t mode) {
  switch (mode) {
    case 1:
    case 3: return "Gray";
    case 2:
    case 4: return "RGB";
    case 5: return "CMYK";
    default: return nullptr;
  }
}

// The picture of a document loaded at about loadSize by the open pipeline (all our
// readers), fitted into the request; null, with the debug line, when it cannot be loaded.
// The information's own part is the document's pixel size and resolution.
CGImageRef newDocumentPreview(const ODPreviewWayRequest& r, CGSize loadSize, CGInterpolationQuality quality,
                              ODDataBridgePtr* loaded, ODPreviewInformation* part) {
  const ODDataBridgePtr document = ODLoaderBridge::documentPreviewDataForURL(r.path, nullptr, loadSize, nullptr);
  if (!document) {
    logBrowserDebugMessage("OD couldn't create image data");
    return nullptr;
  }
  const bool opacifier = UserDefaults::standardUserDefaults().boolForKey("ODBrowserShowWithOpacifier");
  CGImageRef picture = document->useLayers() || document->hasTextObjects()
                           ? document->copyCanvasCGImageApplyProfile(false, true)
                           : document->copyCGImageWithAlpha(opacifier, opacifier);
  std::int64_t width = document->baseImageWidth(), height = document->baseImageHeight();
  if (width == 0 || height == 0) {
    width = document->imageWidth();
    height = document->imageHeight();
  }
  picture = withStoredAdjustments(picture, r, CGSize{double(width), double(height)});
  picture = fittedPreview(picture, r, quality);
  if (!picture) return nullptr;
  if (width > 0 && height > 0)
    (*part)[kODPreviewImagePropertyExifDimensionsKey] = PropertyValue(std::to_string(width) + "x" + std::to_string(height));
  (*part)[kODPreviewImagePropertyExifResolutionKey] =
      PropertyValue(ODPreviewLoader::resolutionText(document->imageXDpi(), document->imageYDpi()));
  *loaded = document;
  return picture;
}

CGImageRef ownLoaderPreviewWay(const ODPreviewWayRequest& r) {
  ODDataBridgePtr document;
  ODPreviewInformation part;
  CGImageRef picture = newDocumentPreview(r, r.size, kCGInterpolationHigh, &document, &part);
  if (!picture || !r.information) return picture;
  withPreviewInformation(picture, r, std::move(part));
  if (const char* mode = documentColorModeText(document->colorspaceMode()))
    (*r.information)[kODPreviewImagePropertyColorMode] = PropertyValue(std::string(mode));
  return picture;
}

// The rendering of a format other than JPEG: the open pipeline's preview at the
// rendering's pixel size, upright as the reader leaves it.
CGImageRef documentRenderingPreview(const ODPreviewWayRequest& r, std::uint32_t pixelSize) {
  ODDataBridgePtr document;
  ODPreviewInformation part;
  CGImageRef picture =
      newDocumentPreview(r, CGSize{double(pixelSize), double(pixelSize)}, kCGInterpolationNone, &document, &part);
  if (!picture || !r.information) return picture;
  if (const char* model = documentColorModelText(document->colorspaceMode()))
    part[kODPreviewImagePropertyColorMode] = PropertyValue(std::string(model));
  return withPreviewInformation(picture, r, std::move(part));
}

// ---- The file icon ----------------------------------------------------------------------

std::atomic<ODPreviewLoader::FileIconProvider> gPreviewFileIconProvider{nullptr};

// A generic picture of a document, for a host without icons: a white page with a grey
// edge and a folded corner, as tall as the size, three quarters as wide.
CGImageRef newGenericDocumentIcon(CGSize size) {
  const double side = std::floor(std::min(size.width, size.height));
  if (!(side >= 8) || side > 4096) return nullptr;
  const std::size_t px = std::size_t(side);
  CGPtr<CGColorSpace> space(CGColorSpaceCreateDeviceRGB());
  CGPtr<CGContext> c(CGBitmapContextCreate(nullptr, px, px, 8, px * 4, space.get(), kCGImageAlphaPremultipliedLast));
  if (!c) return nullptr;
  CGContextClearRect(c.get(), CGRectMake(0, 0, side, side));
  const double w = std::round(side * 0.75), x = std::round((side - w) / 2), line = std::max(1.0, side / 64);
  const CGRect page = CGRectMake(x, 0, w, side);
  CGContextSetRGBFillColor(c.get(), 1, 1, 1, 1);
  CGContextFillRect(c.get(), page);
  CGContextSetRGBStrokeColor(c.get(), 0.55, 0.55, 0.55, 1);
  CGContextStrokeRectWithWidth(c.get(), CGRectInset(page, line / 2, line / 2), line);
  const double fold = std::round(w / 4);
  CGContextSetRGBFillColor(c.get(), 0.8, 0.8, 0.8, 1);
  CGContextFillRect(c.get(), CGRectMake(x + w - fold, side - fold, fold, fold));
  return CGBitmapContextCreateImage(c.get());
}

CGImageRef iconPreviewWay(const ODPreviewWayRequest& r) {
  CGImageRef icon = nullptr;
  {
    ODGlobalLockScope held(ODGlobalLock::iconLock());
    if (const auto provider = gPreviewFileIconProvider.load()) {
      if (CGImageRef fromHost = provider(r.path, r.size)) {
        icon = newCGImageFromCGImage(fromHost, r.size, kCGInterpolationHigh, r.flipped);
        CGImageRelease(fromHost);
      }
    } else if (CGImageRef generic = newGenericDocumentIcon(r.size)) {
      icon = newCGImageFromCGImage(generic, r.size, kCGInterpolationHigh, r.flipped);
      CGImageRelease(generic);
    }
  }
  if (!icon) return nullptr;
  // Without transparent rows (none when there is nothing to cut: the icon stays).
  if (CGImageRef trimmed = newCGImageByTruncatingTransparentSidesInImage(icon)) {
    CGImageRelease(icon);
    icon = trimmed;
  }
  return withPreviewInformation(icon, r, {}, PreviewParts::itemOnly);
}

bool verbosePreviewConsole() { return UserDefaults::standardUserDefaults().boolForKey("ODUseVerboseConsole"); }

// The inline value of the first entry with the tag in any directory.
std::optional<UInt64> exifInlineValueOfPreview(const EXIFStructRec* record, UInt16 tag) {
  SInt64 index = 0;
  UInt16 section = 0;
  UInt64 value = 0;
  if (!findNextEXIFEntryWithTag(&index, tag, &section, record) || !getEXIFEntryValue(record, section, tag, &value))
    return std::nullopt;
  return value;
}

// The formatted value of the first line with the tag ("" when there is none).
std::string exifValueTextOfPreview(const EXIFStructRec* record, UInt16 tag) {
  Str255 text = {};
  getEXIFValueTextForTag(record, tag, text);
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

}  // namespace

ODPreviewInformation ODPreviewLoader::exifInformationAtPath(const std::string& path) {
  ODPreviewInformation info;
  if (verbosePreviewConsole()) std::fprintf(stderr, "[OD] fetching EXIF data of file:%s\n", path.c_str());
  PreviewEXIF exif(path);
  EXIFStructRec* r = exif.record;
  if (!r) return info;
  formatEXIFTextRecords(r);
  info[kODPreviewImagePropertyHasEXIF] = PropertyValue(true);
  const struct {
    UInt16 tag;
    const char* key;
  } texts[] = {{271, kODPreviewImagePropertyExifMakerKey},
               {272, kODPreviewImagePropertyExifModelKey},
               {305, kODPreviewImagePropertyExifSoftwareKey}};
  for (const auto& t : texts) {
    char value[256] = {};
    if (getEXIFEntryBytes(r, kEXIFSectionMain, t.tag, value, sizeof value)) info[t.key] = PropertyValue(std::string(value));
  }
  std::string date;
  if (readEXIFDateString(r, &date, false))
    if (const auto parsed = dateFromEXIFString(date))
      info[kODPreviewImagePropertyExifCreationDateKey] =
          PropertyValue(PropertyDate{secondsSince1970(*parsed) - kSecondsFrom1970To2001});
  if (r->isAppleHDR) info[kODPreviewImagePropertyHDRMode] = PropertyValue(std::string("HDR"));
  // Flash and orientation are short values held in the entry itself (never a data
  // block), in whichever directory the writer put them.
  if (const auto flash = exifInlineValueOfPreview(r, kPreviewTagFlash))
    info[kODPreviewImagePropertyExifFlashKey] = PropertyValue((*flash & 1) != 0);
  if (const auto orientation = exifInlineValueOfPreview(r, kPreviewTagOrientation))
    info[kODPreviewImagePropertyExifRotationKey] = PropertyValue(*orientation > 1);
  double latitude = 0, longitude = 0;
  if (getEXIFGPSPosition(r, &latitude, &longitude)) {
    setGPSInformation(info, latitude, longitude);
  } else {
    info[kODPreviewImagePropertyExifGPSAvailableKey] = PropertyValue(false);
  }
  const T_ParameterRec* prefs = currentParameterRecord();
  const std::string summary = exposureSummary(
      exifValueTextOfPreview(r, 33437), exifValueTextOfPreview(r, 33434), exifValueTextOfPreview(r, 41989),
      exifValueTextOfPreview(r, 37386), exifValueTextOfPreview(r, 34855),
      prefs && prefs->browserCalculatesFocusLengthTo35mm != 0);
  if (!summary.empty()) info[kODPreviewImagePropertyExifShortKey] = PropertyValue(summary);
  return info;
}

void ODPreviewLoader::setGPSInformation(ODPreviewInformation& info, double latitude, double longitude) {
  info[kODPreviewImagePropertyExifGPSAvailableKey] = PropertyValue(true);
  info[kODPreviewImagePropertyExifGPSLatitudeKey] = PropertyValue(latitude);
  info[kODPreviewImagePropertyExifGPSLongitudeKey] = PropertyValue(longitude);
  info[kODPreviewImagePropertyExifGPSLatitudeValueKey] = PropertyValue(ODExifData::latitudeDescription(latitude));
  info[kODPreviewImagePropertyExifGPSLongitudeValueKey] = PropertyValue(ODExifData::longitudeDescription(longitude));
}

ODPreviewInformation ODPreviewLoader::iptcInformationAtPath(const std::string& path) {
  ODPreviewInformation info;
  if (verbosePreviewConsole()) std::fprintf(stderr, "[OD] fetching IPTC/XMP data of file:%s\n", path.c_str());
  long rating = 0, unapplied = 0;
  double longitude = 0, latitude = 0;
  std::string caption, keywords, title, country, city;
  ODBrowserBridge::getIptcInfoAtPath(path, &rating, &caption, &keywords, &title, &country, &city, &unapplied,
                                     &longitude, &latitude);
  info[kODPreviewImagePropertyIPTCRatingKey] = PropertyValue(std::int64_t(rating >= 1 && rating <= 5 ? rating : 0));
  const struct {
    const std::string& text;
    const char* key;
  } texts[] = {{caption, kODPreviewImagePropertyIPTCCaptionKey},
               {keywords, kODPreviewImagePropertyIPTCKeywordsKey},
               {title, kODPreviewImagePropertyIPTCTitleKey},
               {country, kODPreviewImagePropertyIPTCCountryKey},
               {city, kODPreviewImagePropertyIPTCCityKey}};
  // The bridge gives an empty text for one that is not there.
  for (const auto& t : texts)
    if (!t.text.empty()) info[t.key] = PropertyValue(t.text);
  info[kODPreviewImagePropertyIPTCUnappliedChangesKey] = PropertyValue(unapplied != 0);
  info[kODPreviewImagePropertyIPTCCaptionKeywordsKey] = PropertyValue(!caption.empty() && !keywords.empty());
  if (latitude != 0 && longitude != 0) setGPSInformation(info, latitude, longitude);
  return info;
}

ODPreviewInformation ODPreviewLoader::itemInformationAtPath(const std::string& path) {
  ODPreviewInformation info;
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    info[kODPreviewImagePropertyIsAliasKey] = PropertyValue(true);
    info[kODPreviewImagePropertyIsSymbolicLinkKey] = PropertyValue(true);
  }
  // The tags of the freedesktop convention: names separated by commas.
  char tags[4096];
  const ssize_t n = getxattr(path.c_str(), "user.xdg.tags", tags, sizeof tags);
  if (n > 0) {
    std::string joined;
    std::string name;
    const auto flush = [&] {
      const auto first = name.find_first_not_of(' '), last = name.find_last_not_of(' ');
      if (first != std::string::npos) joined += (joined.empty() ? "" : ", ") + name.substr(first, last - first + 1);
      name.clear();
    };
    for (ssize_t i = 0; i < n; ++i) {
      if (tags[i] == ',') flush();
      else if (tags[i] != '\0') name += tags[i];
    }
    flush();
    if (!joined.empty()) info[kODPreviewImagePropertyTags] = PropertyValue(joined);
  }
  if (lowerExtensionOfPreviewPath(path) == "mov") {
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::path(path).replace_extension("jpg"), ec))
      info[kODPreviewImagePropertyLIVEMode] = PropertyValue(std::string("LIVE"));
  }
  const ODFileInformation file = fileInformationAtPath(path, false);
  if (auto it = file.find(kODFileIsLocked); it != file.end()) {
    const bool* locked = it->second.asBool();
    const std::int64_t* number = it->second.asInteger();
    info[kODPreviewImagePropertyLockedKey] = PropertyValue(locked ? *locked : number && *number != 0);
  }
  return info;
}

std::string ODPreviewLoader::resolutionText(double xDpi, double yDpi) {
  char text[64];
  if (!(xDpi > 0 && yDpi > 0)) xDpi = yDpi = 72;
  if (xDpi != yDpi)
    std::snprintf(text, sizeof text, "%.1fx%.1f ppi", xDpi, yDpi);
  else
    std::snprintf(text, sizeof text, "%.1f ppi", xDpi);
  return text;
}

std::int64_t ODPreviewLoader::iptcRatingAtPath(const std::string& path) { return ODBrowserBridge::ratingAtPath(path); }

std::string ODPreviewLoader::iptcKeywordsAtPath(const std::string& path) {
  return ODBrowserBridge::iptcKeywordsAtPath(path).value_or(std::string());
}

std::string ODPreviewLoader::exifDateAtPath(const std::string& path, bool withSubSeconds) {
  const PreviewEXIF exif(path);
  std::string date;
  if (!exif.record || !readEXIFDateString(exif.record, &date, withSubSeconds)) return std::string();
  return date;
}

bool ODPreviewLoader::getLatitude(double* latitude, double* longitude, const std::string& path) {
  return ODGPSBridge::getGPSFromFileAtPath(path, latitude, longitude);
}

void ODPreviewLoader::setFileIconProvider(FileIconProvider provider) { gPreviewFileIconProvider.store(provider); }

const ODPreviewWays& ODPreviewLoader::standardWays() {
  static const ODPreviewWays ways = [] {
    ODPreviewWays w;
    w.exif = exifPreviewWay;
    w.movie = moviePreviewWay;
    w.isMovie = isMoviePreviewPath;
    w.resource = resourcePreviewWay;
    w.thumbnail = thumbnailPreviewWay;
    w.rendering = renderingPreviewWay;
    w.ownLoader = ownLoaderPreviewWay;
    w.icon = iconPreviewWay;
    return w;
  }();
  return ways;
}

}  // namespace od
