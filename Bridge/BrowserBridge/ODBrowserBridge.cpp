#include "Bridge/BrowserBridge/ODBrowserBridge.h"

#include <filesystem>

#include "Backend/BrowserCommands/IPTCFileReaders.h"
#include "Backend/Formats/Metadata/XMPLayer.h"
#include "Backend/Formats/MetadataFiles/FileMetadataBlocks.h"
#include "Backend/Formats/MetadataFiles/FileProbes.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Backend/Utils/SizedBlock.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {
namespace {

bool fileReferenceOfPath(const std::string& path, FSRef* ref) {
  return !path.empty() && FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), ref, nullptr) == noErr;
}

long ratingOfResolvedFile(const std::string& path) {
  std::error_code ec;
  if (path.empty() || path.size() > 2048 || !std::filesystem::exists(path, ec)) return 0;
  SInt32 rating = 0, label = 0;
  readRatingAndLabelFromPath(path, &rating, &label);
  return rating;
}

}  // namespace

long ODBrowserBridge::ratingAtPath(const std::string& path) {
  if (path.empty()) return 0;
  return ratingOfResolvedFile(resolvedPath(path));
}

long ODBrowserBridge::ratingAtURL(const std::string& fileURLPath) { return ratingOfResolvedFile(fileURLPath); }

std::optional<std::string> ODBrowserBridge::iptcKeywordsAtPath(const std::string& path) {
  FSRef ref;
  if (!fileReferenceOfPath(path, &ref)) return std::nullopt;
  return getIPTCKeywordsOfFile(ODBContextManager::sharedInstance(), &ref);
}

void ODBrowserBridge::getIptcInfoAtPath(const std::string& path, long* rating, std::string* caption,
                                        std::string* keywords, std::string* title, std::string* country,
                                        std::string* city, long* unappliedChanges, double* longitude,
                                        double* latitude) {
  std::optional<std::string> texts[5];
  SInt32 stars = 0, unapplied = 0;
  FSRef ref;
  if (fileReferenceOfPath(path, &ref)) {
    double lon = 0, lat = 0;
    getIPTCInfoOfFile(ODBContextManager::sharedInstance(), &ref, &stars, &texts[0], &texts[1], &texts[2], &texts[3],
                      &texts[4], &unapplied, &lon, &lat);
    if (longitude) *longitude = lon;
    if (latitude) *latitude = lat;
  }
  if (rating) *rating = stars;
  if (unappliedChanges) *unappliedChanges = unapplied;
  std::string* outs[5] = {caption, keywords, title, country, city};
  for (int i = 0; i < 5; ++i)
    if (outs[i]) *outs[i] = texts[i].value_or(std::string());
}

std::optional<std::vector<std::uint8_t>> ODBrowserBridge::browserCreateDataFromXMP(const std::string& path) {
  FSRef ref;
  if (!fileReferenceOfPath(path, &ref)) return std::nullopt;
  T_IPTCRecS* iptc = nullptr;
  Handle packet = nullptr;
  XMPMetaObject* xmp = nullptr;
  OSType container = 0;
  readFileIPTCAndXMP(ODBContextManager::sharedInstance(), &ref, &iptc, &packet, &xmp, &container, false, false);
  std::optional<std::vector<std::uint8_t>> data;
  if (packet && *packet) {
    const Size size = GetHandleSize(packet);
    if (size > 0) data.emplace(reinterpret_cast<const std::uint8_t*>(*packet), reinterpret_cast<const std::uint8_t*>(*packet) + size);
  }
  freeIPTCRecord(&iptc);
  if (packet) DisposeHandle(packet);
  releaseXMPObject(&xmp);
  return data;
}

}  // namespace od
