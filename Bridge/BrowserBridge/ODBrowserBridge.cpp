#include "Bridge/BrowserBridge/ODBrowserBridge.h"

#include <sys/xattr.h>

#include <cctype>
#include <filesystem>

#include "Backend/BrowserCommands/IPTCFileReaders.h"
#include "Backend/BrowserCommands/IPTCKeywordChanges.h"
#include "Backend/BrowserCommands/RatingsAndSidecars.h"
#include "Backend/Formats/MetadataFiles/FileProbes.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Metadata/ExifTool/ExifToolRunner.h"
#include "Platform/CarbonCore/Files.h"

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

/// A group or tag name as ExifTool spells them: it can never be read as an option or
/// carry another argument.
bool isExifToolName(const std::string& name, bool group) {
  if (name.empty() || !std::isalnum(static_cast<unsigned char>(name[0]))) return false;
  for (unsigned char c : name)
    if (!std::isalnum(c) && c != '_' && c != '-' && !(group && c == ':')) return false;
  return true;
}

bool holdsLineBreak(const std::string& text) { return text.find_first_of(std::string("\n\r\0", 3)) != std::string::npos; }

}  // namespace

bool ODBrowserBridge::browserChangeEXIF(const std::string& path, const std::vector<ODExifToolProperty>& propertyList) {
  ExifToolRun run;
  // The values are ExifTool's numeric ones (as the EXIF editor reads them with -n): a
  // printed-value conversion would refuse "6" for Orientation and write nothing.
  run.arguments.push_back("-n");
  for (const ODExifToolProperty& p : propertyList) {
    const bool grouped = p.group && !p.group->empty();
    if (!isExifToolName(p.tag, false) || (grouped && !isExifToolName(*p.group, true)) ||
        (p.value && holdsLineBreak(*p.value)))
      return false;
    run.arguments.push_back("-" + (grouped ? *p.group + ":" : std::string()) + p.tag + "=" + p.value.value_or(""));
  }
  ODBContextManager* context = ODBContextManager::sharedInstance();
  run.verbose = standardUserDefaultFlag(context, "ODUseVerboseConsole");
  run.keepModificationDate = fileServices().keepsFileDateAfterChangeOfMetadata(context);
  return runExifToolOnCopyAtPath(path, run) == kExifToolSuccess;
}

long ODBrowserBridge::ratingAtPath(const std::string& path) {
  if (path.empty()) return 0;
  return ratingOfResolvedFile(resolvedPath(path));
}

long ODBrowserBridge::setRatingForPath(long rating, const std::string& path) {
  const std::string resolved = path.empty() ? std::string() : resolvedPath(path);
  FSRef ref;
  if (!fileReferenceOfPath(resolved, &ref)) return fnfErr;
  ODBContextManager* context = ODBContextManager::sharedInstance();
  const OSErr result = setRatingInFileMetadata(context, ref, SInt32(rating));
  if (result != noErr) return result;
  if (standardUserDefaultFlag(context, "ODBrowserWriteRatingToXattr") && rating >= 0 && rating <= 5) {
    const std::string value = std::to_string(rating * 2);
    // A file system without user attributes keeps the rating in the metadata alone.
    setxattr(resolved.c_str(), "user.baloo.rating", value.data(), value.size(), 0);
  }
  return noErr;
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
  return createXMPDataOfFile(ODBContextManager::sharedInstance(), &ref);
}

std::optional<std::string> ODBrowserBridge::iptcCopyrightURLAtPath(const std::string& path) {
  FSRef ref;
  if (!fileReferenceOfPath(path, &ref)) return std::nullopt;
  return getIPTCCopyrightURLOfFile(ODBContextManager::sharedInstance(), &ref);
}

bool ODBrowserBridge::addRemoveIPTCKeywordsAtPath(const std::string& path, const std::string& keyword,
                                                  bool isAddOperation) {
  FSRef ref;
  if (!fileReferenceOfPath(path, &ref)) return false;
  return addOrRemoveIPTCKeyword(ODBContextManager::sharedInstance(), keyword.c_str(), isAddOperation ? 1 : 0, &ref) ==
         noErr;
}

bool ODBrowserBridge::addIPTCCopyrightAtPath(const std::string& path, const std::string& copyright) {
  return addIPTCCopyrightToFile(ODBContextManager::sharedInstance(), path, copyright.c_str()) == noErr;
}

bool ODBrowserBridge::changeIPTCKeywordsAtPath(const std::string& path, const std::vector<std::string>& removeKeywords,
                                               const std::vector<std::string>& addKeywords) {
  return changeIPTCKeywordsOfFile(ODBContextManager::sharedInstance(), path, removeKeywords, addKeywords) == noErr;
}

bool ODBrowserBridge::replaceIPTCKeywordsAtPath(const std::string& path, const std::string& oldKeyword,
                                                const std::string& newKeyword) {
  FSRef ref;
  if (!fileReferenceOfPath(path, &ref)) return false;
  return replaceIPTCKeywordOfFile(ODBContextManager::sharedInstance(), &ref, oldKeyword.c_str(), newKeyword.c_str()) ==
         noErr;
}

}  // namespace od
