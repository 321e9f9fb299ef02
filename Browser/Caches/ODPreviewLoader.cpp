#include "Browser/Caches/ODPreviewLoader.h"

#include <filesystem>
#include <set>

#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

std::string withoutFirstBlank(std::string text) {
  const std::size_t blank = text.find(' ');
  if (blank != std::string::npos) text.erase(blank, 1);
  return text;
}

CGImageRef tryPreviewWay(ODPreviewWay way, const ODPreviewWayRequest& request) {
  return way ? way(request) : nullptr;
}

}  // namespace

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
  if (*mask & kODPreviewWayIcon) {
    if (CGImageRef image = tryPreviewWay(ways.icon, request(nullptr))) return done(image, kODPreviewWayIcon);
  }
  if (information) information->clear();
  *mask = kODPreviewWayNone;
  return nullptr;
}

}  // namespace od
