// The ways of the preview loader built over our own readers: the JPEG's embedded EXIF
// thumbnail (ways 512 and 1) and the JPEG decoded by DCT scaling (way 8).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Formats/Metadata/EXIFRecord.h"
#include "Backend/Formats/Metadata/EXIFText.h"
#include "Backend/Shared/Preferences/ParameterRec.h"
#include "Browser/Caches/ODPreviewLoader.h"
#include "Extensions/GraphicsCore/ODImageExtensions.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ImageIO/JPEGThumbnail.h"

namespace od {
namespace {

constexpr UInt16 kPreviewTagThumbnail = 513;
constexpr UInt16 kPreviewTagOrientation = 274;
constexpr UInt16 kPreviewTagSoftware = 305;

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
  explicit PreviewEXIF(const std::string& path) { readEXIFFromPath(path, &record); }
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

CGImageRef exifPreviewWay(const ODPreviewWayRequest& r) {
  if (!isJPEGPreviewPath(r.path)) return nullptr;
  const PreviewEXIF exif(r.path);
  return fittedPreview(exif.newThumbnail(0xFFFFFFFFu, 1), r, kCGInterpolationHigh);
}

CGImageRef thumbnailPreviewWay(const ODPreviewWayRequest& r) {
  if (!isJPEGPreviewPath(r.path)) return nullptr;
  const std::uint32_t side = largerSideOfPreview(r.size);
  if (side == 0) return nullptr;
  const PreviewEXIF exif(r.path);
  CGImageRef thumbnail = exif.newThumbnail(side, 1);
  if (!thumbnail) return nullptr;
  // A thumbnail smaller than the request both ways is not used.
  if (double(CGImageGetWidth(thumbnail)) < r.size.width && double(CGImageGetHeight(thumbnail)) < r.size.height) {
    CGImageRelease(thumbnail);
    return nullptr;
  }
  return fittedPreview(thumbnail, r, kCGInterpolationNone);
}

CGImageRef renderingPreviewWay(const ODPreviewWayRequest& r) {
  if (r.effects) *r.effects = false;
  const std::string extension = lowerExtensionOfPreviewPath(r.path);
  if (extension == "psd") return nullptr;
  const bool jpegLike = extension == "jpeg" || extension == "jpg" || extension == "nef" || extension == "nrw" ||
                        extension.empty();
  if (!isJPEGPreviewPath(r.path)) return nullptr;
  const std::uint32_t pixelSize = std::clamp<std::uint32_t>(largerSideOfPreview(r.size), 128, 1024);
  const bool fromImageAlways =
      jpegLike && (pixelSize > 128 ||
                   UserDefaults::standardUserDefaults().boolForKey("ODBrowserThumbnailAlwaysRecreateJPEGPreviews"));
  const PreviewEXIF exif(r.path);
  if (exif.madeByVueScan()) return nullptr;
  CGImageRef picture = nullptr;
  if (fromImageAlways) {
    std::ifstream in(r.path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    picture = ODCreateJPEGThumbnail(bytes.data(), bytes.size(), pixelSize, exif.orientation());
  } else {
    picture = exif.newThumbnail(pixelSize, exif.orientation());
  }
  return fittedPreview(picture, r, kCGInterpolationNone);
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
  UInt64 orientation = 0;
  if (getEXIFEntryValue(r, kEXIFSectionMain, kPreviewTagOrientation, &orientation))
    info[kODPreviewImagePropertyExifRotationKey] = PropertyValue(orientation > 1);
  const T_ParameterRec* prefs = currentParameterRecord();
  const std::string summary = exposureSummary(
      exifValueTextOfPreview(r, 33437), exifValueTextOfPreview(r, 33434), exifValueTextOfPreview(r, 41989),
      exifValueTextOfPreview(r, 37386), exifValueTextOfPreview(r, 34855),
      prefs && prefs->browserCalculatesFocusLengthTo35mm != 0);
  if (!summary.empty()) info[kODPreviewImagePropertyExifShortKey] = PropertyValue(summary);
  return info;
}

const ODPreviewWays& ODPreviewLoader::standardWays() {
  static const ODPreviewWays ways = [] {
    ODPreviewWays w;
    w.exif = exifPreviewWay;
    w.thumbnail = thumbnailPreviewWay;
    w.rendering = renderingPreviewWay;
    return w;
  }();
  return ways;
}

}  // namespace od
