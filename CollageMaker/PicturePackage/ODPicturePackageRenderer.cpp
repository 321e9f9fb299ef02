/*
 * Draws a whole picture package into one bitmap page and hands that page back, or tells why there
 * is none. The page's size is worked out and checked first, then a page document is made and its
 * bitmap context drawn into. Zones are grouped by picture path, so the outer loop decodes a file
 * and the inner one draws it into its zones. A single stop byte, which only the progress callback
 * sets, is tested between these steps and decides at the end whether the page is kept.
 */
#include "CollageMaker/PicturePackage/ODPicturePackageRenderer.h"

#include <cmath>
#include <utility>

#include "Backend/Formats/Open/SelectionPictures.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/Services/ODUtilities.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "CollageMaker/PicturePackage/ODPicturePackageGeometry.h"

namespace od {

namespace {

constexpr SInt64 kPixelUnit = 1;
// A page side beyond this many pixels (about 3 m at 300 dpi) is no page.
constexpr double kMaximumPageSide = 1 << 16;

// A path without a slash is its own name; "/a/b.ppm" gives "b.ppm".
std::string fileNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string processingText(const std::string& path) {
  std::string text = getLocalizedString("Processing file: %@");
  const std::size_t at = text.find("%@");
  // Only the first placeholder is filled, and a translation that lacks it is shown as it stands.
  if (at != std::string::npos) text.replace(at, 2, fileNameOf(path));
  return text;
}

}  // namespace

CGSize picturePackagePagePixels(const ODPicturePackageLayout& layout, double resolution) {
  const CGSize px = ODUtilities::sharedUtilities().convertSize(layout.pageSize(), SInt64(layout.unitType()), kPixelUnit,
                                                               resolution);
  // Rounding up keeps a partly covered last row or column: a side of 100.5 pixels becomes 101.
  return {std::ceil(px.width), std::ceil(px.height)};
}

std::int64_t picturePackageBitsPerPixel(std::int64_t colorMode) {
  // A mode outside 1 to 6 counts as 6, so the shift stays between 0 and 5; mode 4 gives 1 << 3 = 8
  // bits.
  if (colorMode < 1 || colorMode > 6) colorMode = 6;
  return std::int64_t(1) << (colorMode - 1);
}

ODPicturePackagePage renderPicturePackage(const ODPicturePackageJob& job, ProgressCallback progress,
                                          void* progressContext) {
  ODPicturePackagePage result;
  if (!job.layout) {
    result.failure = getLocalizedString("There is no layout to render.");
    return result;
  }
  const ODPicturePackageLayout& layout = *job.layout;
  const CGSize pixels = picturePackagePagePixels(layout, job.resolution);
  const std::int64_t bits = picturePackageBitsPerPixel(job.colorMode);
  const auto sizeText = [&] {
    return std::to_string(std::int64_t(pixels.width)) + " x " + std::to_string(std::int64_t(pixels.height));
  };
  // The page's size is checked before anything of that size is made: a preset of a
  // hostile size asks for nothing.
  if (!(pixels.width >= 1 && pixels.height >= 1 && pixels.width <= kMaximumPageSide && pixels.height <= kMaximumPageSide) ||
      pixels.width * pixels.height * double(std::max<std::int64_t>(bits, 32)) / 8 > double(readerMemoryCeiling())) {
    // Memory is counted at 32 bits per pixel or more, even for modes with fewer: 60000 x 60000
    // pixels need 14.4 billion bytes although both sides are below 65536.
    result.failure = getLocalizedString("The page of %@ pixels cannot be created: it does not fit in memory.");
    const std::size_t at = result.failure.find("%@");
    if (at != std::string::npos) result.failure.replace(at, 2, sizeText());
    return result;
  }

  // Held until the function returns, because the loader calls below get only its raw pointer.
  const std::shared_ptr<ODBPrivateContextManager> context = ODBContextManager::privateInstance();
  ODDataBridgePtr page = ODLoaderBridge::imageNewDocumentData(std::int64_t(pixels.width), std::int64_t(pixels.height), bits,
                                                              std::int64_t(std::lround(job.resolution)), false,
                                                              context.get());
  CGContextRef drawing = page ? page->newImageContext() : nullptr;
  if (!drawing) {
    result.failure = getLocalizedString("The page of %@ pixels cannot be created.");
    const std::size_t at = result.failure.find("%@");
    if (at != std::string::npos) result.failure.replace(at, 2, sizeText());
    return result;
  }
  CGContextSaveGState(drawing);
  CGContextSetShouldAntialias(drawing, true);
  CGContextSetInterpolationQuality(drawing, kCGInterpolationHigh);
  const double contextHeight = double(CGBitmapContextGetHeight(drawing));

  // The zones by file, in the order the files first appear.
  std::vector<std::pair<std::string, std::vector<ODPicturePackageZonePtr>>> groups;
  std::size_t total = 0;
  for (const ODPicturePackageZonePtr& zone : layout.zoneList()) {
    const std::string path = zone->image() ? zone->image()->imagePath() : std::string();
    // Zones without a picture are left out of the total too, so the percentages count only zones
    // that have one.
    if (path.empty()) continue;
    // A linear search keeps the files in zone order, which a sorted map would lose.
    auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == path; });
    if (it == groups.end()) groups.push_back({path, {zone}});
    else it->second.push_back(zone);
    ++total;
  }

  UInt8 stop = 0;
  std::size_t processed = 0;
  const auto report = [&](std::size_t done) {
    if (!progress || total == 0) return;
    // Three zones give 33, 66 and 100.
    const SInt16 percent = SInt16(std::trunc(double(done) * (100.0 / double(total))));
    progress(percent, progressContext, nullptr, &stop);
  };
  const ODUtilities& units = ODUtilities::sharedUtilities();
  const CGRect pageRect{{0, 0}, layout.pageSize()};
  LeftOutFiles leftOut;
  for (const auto& [path, zones] : groups) {
    if (stop) break;
    // Only a whole picture fills its zones: a cut or damaged one (or no picture) is named
    // with its reason, never drawn with its missing part black, nor told by an alert.
    const bool whole = selectionPictureIsWhole(context.get(), path, &leftOut);
    ODDataBridgePtr source =
        whole ? ODLoaderBridge::documentDataForURL(path, ODLoaderBridge::kRecogniseFileFormat, context.get(), nullptr, true)
              : nullptr;
    CGImageRef image = source ? source->copyCGImageWithAlpha(true, true, true, true) : nullptr;
    if (!image) {
      // The wholeness check was given the same list for its own refusals; this covers a file that
      // passed it but gave no image.
      if (whole) leftOut.addWithReason(path, "could not be read; its zones are empty.");
      result.leftOut = leftOut.notice();
      result.unreadable.push_back(path);
      // The whole group counts as done, so the percentages still reach the end.
      report(processed + zones.size());
      processed += zones.size();
      continue;
    }
    for (const ODPicturePackageZonePtr& zone : zones) {
      if (stop) break;
      if (progress) {
        const std::string text = processingText(path);
        progress(-1, progressContext, &text, &stop);
      }
      // The status call just made may have asked to stop, in which case this zone is not drawn.
      if (!stop) {
        const CGRect inside = zoneInsidePage(zone->bounds(), pageRect.size);
        // A zone wholly off the page draws nothing but still counts as processed.
        if (inside.size.width > 0 && inside.size.height > 0) {
          CGRect r = units.convertRect(inside, SInt64(layout.unitType()), kPixelUnit, job.resolution);
          r.origin = {std::floor(r.origin.x), std::floor(r.origin.y)};
          r.size = {std::round(r.size.width), std::round(r.size.height)};
          // Zones measure y down from the page's top, the bitmap context up from its bottom: on a
          // 100 pixel page a 50 pixel zone at the top gets y = 50.
          r.origin.y = contextHeight - (r.origin.y + r.size.height);
          drawZoneImage(image, r, drawing);
        }
      }
      report(processed + 1);
      ++processed;
    }
    // Balances the copy above, and is reached after a stop as well.
    CGImageRelease(image);
  }
  CGContextRestoreGState(drawing);
  CGContextRelease(drawing);
  // A stop asked for in the very last report also discards the page, though every zone is drawn by
  // then.
  if (stop) {
    result.stopped = true;
    return result;
  }
  result.page = std::move(page);
  return result;
}

}  // namespace od
