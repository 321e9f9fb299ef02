#include "Browser/Caches/ODPreviewLoader.h"

#include <atomic>
#include <filesystem>
#include <set>

#include "Backend/Formats/Open/SelectionPictures.h"
#include "Backend/Utils/Files/PictureBudget.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/StringLists/MessageReporting.h"
#include "Bridge/BrowserBridge/ODBrowserBridge.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

std::string withoutFirstBlank(std::string text) {
  const std::size_t blank = text.find(' ');
  if (blank != std::string::npos) text.erase(blank, 1);
  return text;
}

// A picture that its reader could decode only in part (its data cut short or damaged)
// is not the file's preview: a black square or a strip would pass for the picture, so
// the way made nothing and the file gets the broken-picture icon. The mark is the
// calling thread's; it is left cleared for the next file.
CGImageRef tryPreviewWay(ODPreviewWay way, const ODPreviewWayRequest& request) {
  if (!way) return nullptr;
  clearIncompleteImageData();
  CGImageRef image = way(request);
  if (image && incompleteImageDataReported()) {
    CGImageRelease(image);
    image = nullptr;
  }
  clearIncompleteImageData();
  return image;
}

std::atomic<ODPreviewLoader::BrokenPictureIconProvider> gBrokenPictureIconProvider{nullptr};

constexpr std::uint32_t kPictureWays = kODPreviewWayEXIF | kODPreviewWayMovie | kODPreviewWayResource |
                                       kODPreviewWayThumbnail | kODPreviewWayRendering | kODPreviewWayOwnLoader;

std::string fileNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void ODPreviewLoader::setBrokenPictureIconProvider(BrokenPictureIconProvider provider) {
  gBrokenPictureIconProvider.store(provider);
}

CGImageRef ODPreviewLoader::newBrokenPictureIcon(const std::string& path, CGSize size, bool flipped) {
  const auto provider = gBrokenPictureIconProvider.load();
  return provider ? provider(path, size, flipped) : nullptr;
}

std::int64_t ODPreviewLoader::iptcRatingAtPath(const std::string& path, std::int64_t* xmpLabel) {
  long label = 0;
  const long rating = ODBrowserBridge::ratingAndXMPLabelAtPath(path, &label);
  if (xmpLabel) *xmpLabel = label;
  return rating;
}

bool ODPreviewLoader::labelsAreStoredInXMP() { return ODBrowserBridge::labelsAreStoredInXMP(); }

bool ODPreviewLoader::shouldLoadImagePreviewForFile(const std::string& path) {
  static const std::set<std::string> excluded{"dmg", "zip", "iso"};
  std::string extension = std::filesystem::path(path).extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  return excluded.count(extension) == 0;
}

std::string ODPreviewLoader::exposureSummary(const std::string& fNumber, const std::string& exposureTime,
                                             const std::string& focalLength35mm, const std::string& focalLength,
                                             const std::string& iso, bool use35mm) {
  std::string text;
  if (!fNumber.empty() && fNumber != " ") text += "f" + fNumber + " ";
  if (!exposureTime.empty()) text += withoutFirstBlank(exposureTime) + " ";
  if (use35mm && !focalLength35mm.empty()) {
    text += withoutFirstBlank(focalLength35mm) + " ";
  } else if (!focalLength.empty()) {
    text += withoutFirstBlank(focalLength) + "* ";
  }
  if (!iso.empty() && iso != "0") text += "ISO" + iso + " ";
  if (text.size() <= 1) return std::string();
  text.pop_back();
  return text;
}

CGImageRef ODPreviewLoader::newPreviewImageFromPath(const std::string& path, CGSize size, bool flipped,
                                                    std::uint32_t* mask, ODPreviewInformation* information,
                                                    bool locked) {
  return newPreviewImageFromPath(standardWays(), path, size, flipped, mask, information, locked);
}

CGImageRef ODPreviewLoader::newPreviewImageFromPath(const ODPreviewWays& ways, const std::string& path, CGSize size,
                                                    bool flipped, std::uint32_t* mask,
                                                    ODPreviewInformation* information, bool locked) {
  std::uint32_t unused = 0;
  if (!mask) mask = &unused;
  const auto request = [&](bool* effects) { return ODPreviewWayRequest{path, size, flipped, information, effects}; };
  const auto done = [&](CGImageRef image, std::uint32_t way) {
    *mask = way;
    return image;
  };
  // What a reader would tell in an alert goes to the log: previews are made of whole
  // folders on workers, and a damaged file is shown by its cell, not by a modal alert.
  const BrowserPreviewReports quiet;
  // A pipe, socket, device or a link that leads nowhere is shown by its kind with its
  // icon: no way reads it.
  if (const std::string kind = oddEntryKindName(path); !kind.empty()) {
    if (information) {
      information->clear();
      (*information)[kODPreviewImagePropertyEntryKind] = PropertyValue(kind);
      if (kind == "dangling link") {
        (*information)[kODPreviewImagePropertyIsAliasKey] = PropertyValue(true);
        (*information)[kODPreviewImagePropertyIsSymbolicLinkKey] = PropertyValue(true);
      }
    }
    CGImageRef image = (*mask & kODPreviewWayIcon) ? tryPreviewWay(ways.icon, request(nullptr)) : nullptr;
    return done(image, image ? std::uint32_t(kODPreviewWayIcon) : std::uint32_t(kODPreviewWayNone));
  }
  const bool picture = shouldLoadImagePreviewForFile(path) && (*mask & kPictureWays);
  if (shouldLoadImagePreviewForFile(path)) {
    if ((*mask & kODPreviewWayEXIF) && UserDefaults::standardUserDefaults().boolForKey("ODBrowserUseEXIFPreview")) {
      if (CGImageRef image = tryPreviewWay(ways.exif, request(nullptr))) return done(image, kODPreviewWayEXIF);
    }
    if ((*mask & kODPreviewWayMovie) && ways.isMovie && ways.isMovie(path)) {
      if (CGImageRef image = tryPreviewWay(ways.movie, request(nullptr))) return done(image, kODPreviewWayMovie);
    }
    if (*mask & kODPreviewWayResource) {
      if (CGImageRef image = tryPreviewWay(ways.resource, request(nullptr))) return done(image, kODPreviewWayResource);
    }
    if ((*mask & kODPreviewWayThumbnail) && !(locked && *mask == kODPreviewMaskForLockedFiles)) {
      if (CGImageRef image = tryPreviewWay(ways.thumbnail, request(nullptr))) return done(image, kODPreviewWayThumbnail);
    }
    if (*mask & kODPreviewWayRendering) {
      bool effects = (*mask & kODPreviewOptionEffects) != 0;
      if (CGImageRef image = tryPreviewWay(ways.rendering, request(&effects)))
        return done(image, kODPreviewWayRendering | (effects ? kODPreviewOptionEffects : 0));
    }
    if (*mask & kODPreviewWayOwnLoader) {
      bool effects = (*mask & kODPreviewOptionEffects) != 0;
      if (CGImageRef image = tryPreviewWay(ways.ownLoader, request(&effects)))
        return done(image, kODPreviewWayOwnLoader | (effects ? kODPreviewOptionEffects : 0));
    }
  }
  if (picture) hostServices().log("No thumbnail could be made of \"" + fileNameOf(path) + "\".");
  if (*mask & kODPreviewWayIcon) {
    // A file the host takes for a picture that no way could read gets the broken-picture
    // icon; a file of another kind keeps its own icon.
    if (picture) {
      if (const auto provider = gBrokenPictureIconProvider.load()) {
        if (CGImageRef image = provider(path, size, flipped)) {
          if (information) *information = itemInformationAtPath(path);
          return done(image, kODPreviewWayIcon);
        }
      }
    }
    if (CGImageRef image = tryPreviewWay(ways.icon, request(nullptr))) return done(image, kODPreviewWayIcon);
  }
  if (information) information->clear();
  *mask = kODPreviewWayNone;
  return nullptr;
}

}  // namespace od
