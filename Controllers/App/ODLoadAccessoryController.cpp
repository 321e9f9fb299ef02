/*
 * Decides which files an open panel lets the user pick under the chosen readable format, and how a
 * slide show chosen there begins. The remembered format index goes through choose, which sets the
 * index and its table entry together; shouldEnableFile and formatExtensions then read that pair.
 * Until setupFilterPopup or formatDidChanged has run, the entry is null and the index is 1, so
 * neither narrows anything by format. The slide show's settings are not held in the object but
 * read from and written to the user defaults on each call.
 */
#include "Controllers/App/ODLoadAccessoryController.h"

#include <filesystem>

#include "Backend/Formats/Creation/DocumentCreation.h"
#include "Backend/Formats/Save/ODLoadTypesCollection.h"
#include "Backend/Formats/Save/ODSaveTypesCollection.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Backend/Utils/Files/FileReferences.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

// Packs the first four bytes with the first one highest, padding short text with spaces and
// cutting longer text: "RAW" gives the same code as "RAW ", 0x52415720. The cast to an unsigned
// byte keeps a character above 127 from spreading its sign bit over the other three.
OSType codeOf(const std::string& text) {
  std::string four = text;
  four.resize(4, ' ');
  return OSType(std::uint8_t(four[0])) << 24 | OSType(std::uint8_t(four[1])) << 16 |
         OSType(std::uint8_t(four[2])) << 8 | OSType(std::uint8_t(four[3]));
}

}  // namespace

std::int32_t ODBaseLoadAccessoryController::lastOpenFileTypeIndex() {
  ODUserDefaultsBridge* bridge = ODUserDefaultsBridge::sharedUserDefaults();
  return bridge ? std::int32_t(bridge->integerForKey("lastOpenFileTypeIndex")) : 1;
}

void ODBaseLoadAccessoryController::setLastOpenFileTypeIndex(std::int32_t index) {
  if (ODUserDefaultsBridge* bridge = ODUserDefaultsBridge::sharedUserDefaults())
    bridge->setValueForKey(PropertyValue(std::int64_t(index)), "lastOpenFileTypeIndex");
}

void ODBaseLoadAccessoryController::choose(int tag) {
  const ODOrderedDictionary* entry = ODLoadTypesCollection::sharedCollection().dictionaryForFormatType(tag);
  // A remembered format the table no longer offers falls back to all formats.
  if (!entry) {
    tag = 1;
    entry = ODLoadTypesCollection::sharedCollection().dictionaryForFormatType(1);
  }
  // The entry belongs to the shared collection and is only borrowed here. It can still be null if
  // the table has no format 1 either, so readers test it before use.
  currentFileFormat_ = tag;
  currentFormatDictionary_ = entry;
}

void ODBaseLoadAccessoryController::setupFilterPopup() { choose(lastOpenFileTypeIndex()); }

void ODBaseLoadAccessoryController::formatDidChanged(int tag) {
  choose(tag);
  // Stores the format that choose settled on, not the tag passed in: a tag the table lacks is
  // remembered as 1.
  setLastOpenFileTypeIndex(currentFileFormat());
}

bool ODBaseLoadAccessoryController::shouldEnableFile(const std::string& path) const {
  // With an error code is_directory does not throw; a path that cannot be examined counts as a
  // file.
  std::error_code error;
  const std::filesystem::path p(path);
  const std::string name = p.filename().string();
  const bool folder = std::filesystem::is_directory(p, error);
  FileInfo info{};
  // A path that gives no FSRef keeps this blank type and zero flags.
  info.fileType = codeOf("    ");
  FSRef ref;
  if (FSRefFromPOSIXPath(path, &ref) == noErr) getFSRefFinderInfo(&ref, &info);
  const bool visible = !(info.finderFlags & kIsInvisible) && !name.starts_with('.');
  if (!visible || folder) return true;
  // These types are tested before the all-formats shortcut below, so a file carrying one is
  // refused even under format 1.
  for (const char* refused : {"BTFL", "DTFL", "ZSYS", "dtpl"})
    if (info.fileType == codeOf(refused)) return false;
  if (currentFileFormat() == 1 || !currentFormatDictionary_) return true;
  const PropertyValue* osType = currentFormatDictionary_->objectForKey("OSType");
  const OSType wanted = codeOf(osType && osType->asString() ? *osType->asString() : std::string("    "));
  if (wanted == codeOf("****")) return true;
  // A format wanting ".MAX" also takes files typed "MAXD"; any other format also takes files typed
  // "RAW ". With "JPEG" wanted, a file typed "RAW " passes whatever its extension.
  if (wanted == codeOf(".MAX") ? (info.fileType == wanted || info.fileType == codeOf("MAXD"))
                               : (info.fileType == wanted || info.fileType == codeOf("RAW ")))
    return true;
  // Only the last extension counts, without its dot: "a.tar.gz" is compared as "GZ". The table's
  // entries are compared as they stand, so a lower-case one would not match.
  std::string extension = p.extension().string();
  if (!extension.empty()) extension = upperCasedExtension(extension.substr(1));
  const PropertyValue* extensions = currentFormatDictionary_->objectForKey("Extensions");
  // An entry "*" accepts even a file with no extension, while a format without a list accepts
  // nothing at this point.
  if (const PropertyValue::Array* list = extensions ? extensions->asArray() : nullptr)
    for (const PropertyValue& e : *list)
      if (const std::string* s = e.asString(); s && (*s == "*" || (!extension.empty() && *s == extension))) return true;
  return false;
}

bool ODLoadAccessoryController::createPreview(const std::vector<std::string>& paths) {
  bool all = true;
  for (const std::string& path : paths) {
    FSRef ref;
    // The running result comes last in the chain so that one failure does not stop the files after
    // it from being tried. An empty selection gives true.
    all = FSRefFromPOSIXPath(path, &ref) == noErr && makeFilePreview(ODBContextManager::sharedInstance(), &ref) && all;
  }
  return all;
}

bool ODSlideShowLoadAccessoryController::isRandomOrder() {
  return UserDefaults::standardUserDefaults().boolForKey("ODUseRandomOrderForSlideShow");
}

std::int64_t ODSlideShowLoadAccessoryController::startIndex() {
  return UserDefaults::standardUserDefaults().integerForKey("ODOrderForSlideShowIndex");
}

void ODSlideShowLoadAccessoryController::setRandomOrder(bool random) {
  UserDefaults::standardUserDefaults().setBool(random, "ODUseRandomOrderForSlideShow");
}

void ODSlideShowLoadAccessoryController::setStartIndex(std::int64_t index) {
  UserDefaults::standardUserDefaults().setInteger(index, "ODOrderForSlideShowIndex");
}

// Turns the one-based setting into a zero-based index: 5 gives 4, while 1, 0 and -3 give 0.
// Comparing before the cast keeps a negative value from becoming a huge unsigned index. Random
// order ignores the index and turns the one-file check off.
ODSlideShowStartOrder ODSlideShowLoadAccessoryController::startOrderFor(bool random, std::int64_t startIndex) {
  if (random) return {true, 0, false};
  return {false, startIndex > 1 ? std::size_t(startIndex - 1) : 0, true};
}

std::optional<std::vector<std::string>> ODSlideShowLoadAccessoryController::formatExtensions() const {
  const ODOrderedDictionary* format = currentFormatDictionary();
  if (currentFileFormat() == 1 || !format) return std::nullopt;
  const PropertyValue* extensions = format->objectForKey("Extensions");
  const PropertyValue::Array* list = extensions ? extensions->asArray() : nullptr;
  if (!list) return std::nullopt;
  std::vector<std::string> wanted;
  for (const PropertyValue& e : *list)
    if (const std::string* text = e.asString()) {
      // One "*" anywhere drops what was gathered so far: "JPG" and "PNG" give a filter of two,
      // "JPG" and "*" give none.
      if (*text == "*") return std::nullopt;
      wanted.push_back(*text);
    }
  // A list without any text entry means no filter, not a filter that nothing could match.
  if (wanted.empty()) return std::nullopt;
  return wanted;
}

}  // namespace od
