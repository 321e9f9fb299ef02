/*
 * Keeps the files and folders the user chose under string keys, as bookmarks in a storage object
 * with plain paths cached in memory. A read tries the cache first, then resolves the stored
 * bookmark and caches what it finds; a write updates both sides. Single paths and path lists share
 * _pathes, while URL entries and move folders have maps of their own. Methods that hold lock_ call
 * others that take it again, so it must be a mutex the same thread can lock repeatedly. The
 * profile getters also check the stored file and install a bundled one in its place.
 */
#include "Controllers/AppCore/ODFolderAccessController.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Browser/ImageVerifier/ODImageVerifierDBManager.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Browser/Caches/ODDatabaseManager.h"
#include "Metadata/GPS/PlaceTables.h"
#include "Platform/ColorSync/ColorSync.h"
#include "Platform/Foundation/URLBookmarks.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {
namespace {

namespace fs = std::filesystem;

// All move folders share this one stored entry, a dictionary from the index in decimal text to a
// bookmark.
constexpr const char* kMoveFolderKey = "ODMoveFolderPathList";

// Wraps a list so that it can sit in _pathes beside single paths; pathListOf turns it back.
PropertyValue pathListValue(const ODPathList& paths) {
  PropertyValue::Array array;
  for (const std::string& p : paths) array.emplace_back(p);
  return PropertyValue(std::move(array));
}

// A value that is no array, such as a single path cached under the same key, gives nullopt, which
// differs from an empty list. Elements that are not strings are skipped.
std::optional<ODPathList> pathListOf(const PropertyValue& value) {
  const PropertyValue::Array* array = value.asArray();
  if (!array) return std::nullopt;
  ODPathList paths;
  for (const PropertyValue& v : *array)
    if (const std::string* s = v.asString()) paths.push_back(*s);
  return paths;
}

// Asks for a regular file that can be opened and gives at least one byte. The content is not
// parsed as a profile.
bool isValidProfileFile(const std::string& path) {
  std::error_code ec;
  if (path.empty() || !fs::is_regular_file(path, ec)) return false;
  UserFileInput in(path, std::ios::binary);
  char first = 0;
  // On failure file_size returns the largest value of its type, which would pass the test for more
  // than zero, so ec has to be asked as well.
  return in && in.read(&first, 1) && fs::file_size(path, ec) > 0 && !ec;
}

/// Copies the file over the destination through a temporary beside it.
bool installFile(const std::string& source, const std::string& destination) {
  std::error_code ec;
  // The temporary stands in the destination's folder so that the rename stays within one file
  // system. The process id keeps two running copies of the program from writing to the same
  // temporary.
  const std::string temporary = destination + ".installing-" + std::to_string(::getpid());
  fs::remove(temporary, ec);
  // The copy is checked before the destination is touched, so a failed or empty copy leaves the
  // file that was there.
  if (!fs::copy_file(source, temporary, fs::copy_options::overwrite_existing, ec) || !isValidProfileFile(temporary)) {
    fs::remove(temporary, ec);
    return false;
  }
  fs::remove_all(destination, ec);  // whatever stood there (a folder as well) goes
  fs::rename(temporary, destination, ec);
  if (ec) fs::remove(temporary, ec);
  return !ec;
}

}  // namespace

// Returns a copy because the array belongs to the local value. A missing key and a value of
// another type both give nullopt.
std::optional<PropertyValue::Array> ODBookmarkStorage::arrayForKey(const std::string& key) const {
  const PropertyValue value = store_->objectForKey(key);
  if (const PropertyValue::Array* array = value.asArray()) return *array;
  return std::nullopt;
}

ODFolderAccessController& ODFolderAccessController::sharedFolderAccessController() {
  // The controller is created once and never deleted, so the raw pointer held by the location
  // provider stays valid for the whole run. Controllers made directly through the constructor do
  // not install that provider.
  static ODFolderAccessController* shared = [] {
    auto* controller = new ODFolderAccessController(
        std::make_shared<ODBookmarkStorage>(std::make_shared<ODStandardUserDefaults>()));
    // The thumbnail database, a lower layer, asks the chosen cache folder through a hook.
    ODDatabaseManager::setCustomLocationProvider([controller] { return controller->browserThumbnailCacheLocation(); });
    return controller;
  }();
  return *shared;
}

ODFolderAccessController::ODFolderAccessController(std::shared_ptr<ODBookmarkStorage> storage)
    : _bookmarkStorage(std::move(storage)) {}

// ---- Bookmarks --------------------------------------------------------------------------

std::optional<ODBookmark> ODFolderAccessController::bookmarkForPath(const std::string& path) const {
  return bookmarkDataForPath(path);
}

std::optional<std::string> ODFolderAccessController::urlFromBookmark(const ODBookmark& bookmark) const {
  return pathByResolvingBookmarkData(bookmark);
}

// Keeps the order but drops entries that are not data or no longer resolve, so the result can be
// shorter than the stored list and positions in the two need not match.
ODPathList ODFolderAccessController::pathListFromBookmarkList(const PropertyValue::Array& bookmarks) const {
  ODPathList paths;
  for (const PropertyValue& b : bookmarks)
    if (const ODBookmark* data = b.asData())
      if (auto path = urlFromBookmark(*data)) paths.push_back(*path);
  return paths;
}

PropertyValue::Array ODFolderAccessController::bookmarkListForPathList(const ODPathList& paths) const {
  PropertyValue::Array bookmarks;
  for (const std::string& p : paths)
    if (auto b = bookmarkForPath(p)) bookmarks.emplace_back(std::move(*b));
  return bookmarks;
}

// A missing key, a value that is not bookmark data and a bookmark that does not resolve all end in
// nullopt; callers cannot tell them apart.
std::optional<std::string> ODFolderAccessController::resolveStoredBookmark(const std::string& key) const {
  const PropertyValue stored = _bookmarkStorage->objectForKey(key);
  const ODBookmark* bookmark = stored.asData();
  return bookmark ? urlFromBookmark(*bookmark) : std::nullopt;
}

void ODFolderAccessController::storeBookmark(const std::string& path, const std::string& key) {
  if (auto bookmark = bookmarkForPath(path)) _bookmarkStorage->setObject(PropertyValue(std::move(*bookmark)), key);
}

// ---- Generic path entries ---------------------------------------------------------------

std::optional<std::string> ODFolderAccessController::pathForKey(const std::string& key,
                                                                const std::optional<std::string>& defaultPath) {
  std::lock_guard guard(lock_);
  // A list cached under this key is not a string, so the search then goes on to the storage.
  if (auto it = _pathes.find(key); it != _pathes.end())
    if (const std::string* path = it->second.asString()) return *path;
  if (auto path = resolveStoredBookmark(key)) {
    _pathes[key] = PropertyValue(*path);
    return path;
  }
  // The default is not cached. The key stays unloaded, and a bookmark that begins to resolve later
  // is still found by the next call.
  return defaultPath;
}

void ODFolderAccessController::setPathForKey(const std::string& path, const std::string& key) {
  std::lock_guard guard(lock_);
  // The cache takes the path even if no bookmark can be made for it, so the choice holds at least
  // for this run.
  _pathes[key] = PropertyValue(path);
  storeBookmark(path, key);
}

void ODFolderAccessController::removePathForKey(const std::string& key) {
  std::lock_guard guard(lock_);
  _pathes.erase(key);
  _bookmarkStorage->removeObjectForKey(key);
}

// An empty path counts as no choice and removes the entry, so the getters fall back to their
// defaults. No lock is taken here because both branches take it themselves.
void ODFolderAccessController::updatePathForKey(const std::optional<std::string>& path, const std::string& key) {
  if (path && !path->empty()) setPathForKey(*path, key);
  else removePathForKey(key);
}

bool ODFolderAccessController::isLoadedPathForKey(const std::string& key) {
  std::lock_guard guard(lock_);
  return _pathes.count(key) != 0;
}

// nullopt means that no list was ever saved or that it was removed; an empty list means that one
// was saved without usable entries. The resolved list is cached even when empty, so the bookmarks
// are resolved only once.
std::optional<ODPathList> ODFolderAccessController::pathListForKey(const std::string& key) {
  std::lock_guard guard(lock_);
  if (auto it = _pathes.find(key); it != _pathes.end()) return pathListOf(it->second);
  auto bookmarks = _bookmarkStorage->arrayForKey(key);
  if (!bookmarks) return std::nullopt;
  ODPathList paths = pathListFromBookmarkList(*bookmarks);
  _pathes[key] = pathListValue(paths);
  return paths;
}

// ---- Generic URL entries ------------------------------------------------------------------

std::optional<std::string> ODFolderAccessController::URLForKey(const std::string& key) {
  std::lock_guard guard(lock_);
  if (auto it = _urlCache.find(key); it != _urlCache.end()) return it->second;
  auto url = resolveStoredBookmark(key);
  // Only a success is cached, so a bookmark that fails to resolve is tried again on the next call.
  if (url) _urlCache[key] = *url;
  return url;
}

void ODFolderAccessController::setURLForKey(const std::string& url, const std::string& key) {
  std::lock_guard guard(lock_);
  _urlCache[key] = url;
  storeBookmark(url, key);
}

void ODFolderAccessController::removeURLForKey(const std::string& key) {
  std::lock_guard guard(lock_);
  _urlCache.erase(key);
  _bookmarkStorage->removeObjectForKey(key);
}

// Only an absent url removes the entry. An empty string is passed on to setURLForKey, unlike in
// updatePathForKey.
void ODFolderAccessController::updateURLForKey(const std::optional<std::string>& url, const std::string& key) {
  if (url) setURLForKey(*url, key);
  else removeURLForKey(key);
}

bool ODFolderAccessController::isLoadedURLForKey(const std::string& key) {
  std::lock_guard guard(lock_);
  return _urlCache.count(key) != 0;
}

// Returns a copy taken under the lock, so the caller can walk through it while other threads
// change the cache.
std::map<std::string, std::string> ODFolderAccessController::urlCache() {
  std::lock_guard guard(lock_);
  return _urlCache;
}

// ---- Move folders -----------------------------------------------------------------------

std::optional<std::string> ODFolderAccessController::moveFolderPathAtIndex(int index) {
  const std::string key = std::to_string(index);
  std::lock_guard guard(lock_);
  if (auto it = _moveFolderPathes.find(key); it != _moveFolderPathes.end()) return it->second;
  // The pointers folders, entry and bookmark are reached through stored, which must therefore stay
  // alive until the bookmark is resolved.
  const PropertyValue stored = _bookmarkStorage->objectForKey(kMoveFolderKey);
  const ODOrderedDictionary* folders = stored.asDictionary();
  const PropertyValue* entry = folders ? folders->objectForKey(key) : nullptr;
  if (const ODBookmark* bookmark = entry ? entry->asData() : nullptr)
    if (auto path = urlFromBookmark(*bookmark)) {
      _moveFolderPathes[key] = *path;
      return path;
    }
  return std::nullopt;
}

void ODFolderAccessController::setMoveFolderPath(const std::string& path, int index) {
  // An empty path is ignored and does not clear the slot; removeMoveFolderPathAtIndex does that.
  if (path.empty()) return;
  const std::string key = std::to_string(index);
  std::lock_guard guard(lock_);
  _moveFolderPathes[key] = path;
  auto bookmark = bookmarkForPath(path);
  if (!bookmark) return;
  const PropertyValue stored = _bookmarkStorage->objectForKey(kMoveFolderKey);
  // The change is made on a deep copy, and the whole dictionary is then stored anew, so the value
  // read from the storage is not altered in place. With "1" and "4" stored, setting index 2 writes
  // back all three entries.
  auto folders = stored.asDictionary() ? deepCopy(stored).dictionaryObject() : ODOrderedDictionary::dictionary();
  folders->setObject(PropertyValue(std::move(*bookmark)), key);
  _bookmarkStorage->setObject(PropertyValue(folders), kMoveFolderKey);
}

void ODFolderAccessController::removeMoveFolderPathAtIndex(int index) {
  const std::string key = std::to_string(index);
  std::lock_guard guard(lock_);
  _moveFolderPathes.erase(key);
  const PropertyValue stored = _bookmarkStorage->objectForKey(kMoveFolderKey);
  // The cached path is already gone by now. When the storage has nothing for this index, the
  // method returns without writing.
  if (!stored.asDictionary() || !stored.asDictionary()->objectForKey(key)) return;
  auto folders = deepCopy(stored).dictionaryObject();
  folders->removeObjectForKey(key);
  _bookmarkStorage->setObject(PropertyValue(folders), kMoveFolderKey);
}

// ---- Named locations --------------------------------------------------------------------

void ODFolderAccessController::setObservedPath(const char* observedKey, const std::optional<std::string>& path,
                                               const std::string& key) {
  // Observers know the property by observedKey, which differs from the storage key. lock_ is taken
  // only inside updatePathForKey, so this method does not hold it while the observers are told.
  willChangeValueForKey(observedKey);
  updatePathForKey(path, key);
  didChangeValueForKey(observedKey);
}

void ODFolderAccessController::saveList(const std::string& key, const std::optional<ODPathList>& paths) {
  std::lock_guard guard(lock_);
  // An absent list is saved as an empty one, so the getter then answers an empty list and not
  // nullopt. Removing the entry takes removePathForKey.
  const ODPathList list = paths.value_or(ODPathList{});
  _pathes[key] = pathListValue(list);
  _bookmarkStorage->setObject(PropertyValue(bookmarkListForPathList(list)), key);
}

// The setter removes the entry for an absent or empty path, which brings the fallback back: after
// setXfigPath("") the getter answers "/usr/bin/" again.
#define OD_PATH_LOCATION(getter, setter, key, fallback)                                                      \
  std::string ODFolderAccessController::getter() { return pathForKey(key, fallback).value_or(""); }        \
  void ODFolderAccessController::setter(const std::optional<std::string>& path) { updatePathForKey(path, key); }
// This variant has no fallback, so the caller sees nullopt when nothing is stored.
#define OD_OPTIONAL_PATH_LOCATION(getter, setter, key)                                                          \
  std::optional<std::string> ODFolderAccessController::getter() { return pathForKey(key, std::nullopt); }     \
  void ODFolderAccessController::setter(const std::optional<std::string>& path) { updatePathForKey(path, key); }
// The saver replaces the whole list; there is no call here that adds a single entry.
#define OD_LIST_LOCATION(getter, saver, key)                                                                   \
  std::optional<ODPathList> ODFolderAccessController::getter() { return pathListForKey(key); }               \
  void ODFolderAccessController::saver(const std::optional<ODPathList>& paths) { saveList(key, paths); }

// The quoted keys are the names in the stored preferences. Changing one makes the choice saved
// under the old name unreachable.
OD_OPTIONAL_PATH_LOCATION(lastRightConvertAndModifyPath, setLastRightConvertAndModifyPath,
                          "ODLastRightConvertAndModifyPath")
OD_OPTIONAL_PATH_LOCATION(lastLeftConvertAndModifyPath, setLastLeftConvertAndModifyPath,
                          "ODLastLeftConvertAndModifyPath")
OD_PATH_LOCATION(imageMagicPath, setImageMagicPath, "ODImageMagicPath", "/usr/bin/")
OD_PATH_LOCATION(xfigPath, setXfigPath, "ODXfigPath", "/usr/bin/")
OD_PATH_LOCATION(slideShowAudioPath, setSlideShowAudioPath, "ODSlideShowExportSoundPath", "")
OD_PATH_LOCATION(importICCProfileURL, setImportICCProfileURL, "ODImportICCProfileURL", "")
OD_PATH_LOCATION(RGBProfileURL, setRGBProfileURL, "ODRGBProfileURL", "")
OD_PATH_LOCATION(backgroundImageForHTMLUrl, setBackgroundImageForHTMLUrl, "ODBackgroundImageForHTMLUrl", "")
OD_PATH_LOCATION(photoServiceCropFolder, setPhotoServiceCropFolder, "ODPhotoServiceCropFolderPath", "")
OD_PATH_LOCATION(importCameraApplyAppleScriptURL, setImportCameraApplyAppleScriptURL, "ODCameraApplyAppleScriptURL",
                 "")
OD_PATH_LOCATION(browserCurrentPath, saveBrowserCurrentPath, "ODBrowserCurrentPath", "")
OD_PATH_LOCATION(alternativeIPhotoLibraryPath, setAlternativeIPhotoLibraryPath,
                 "ODBrowserAlternativeIPhotoLibraryPath", "")
OD_PATH_LOCATION(alternativeApertureLibraryPath, setAlternativeApertureLibraryPath,
                 "ODBrowserAlternativeApertureLibraryPath", "")
OD_PATH_LOCATION(slideShowAliasFolderPath, setSlideShowAliasFolderPath, "ODSlideShowAliasFolderPath", "")
OD_LIST_LOCATION(browserLinks, saveBrowserLinks, "ODBrowserPathLinks")
OD_LIST_LOCATION(recentBrowsersPaths, saveRecentBrowsersList, "ODRecentBrowsersList")
OD_LIST_LOCATION(finderSyncFolders, saveFinderSyncFolders, "ODFinderSyncFolderList")

#undef OD_PATH_LOCATION
#undef OD_OPTIONAL_PATH_LOCATION
#undef OD_LIST_LOCATION

// The key "ODExtenralEditors" is spelled so in the stored preferences.
std::optional<ODPathList> ODFolderAccessController::externalEditorPaths() { return pathListForKey("ODExtenralEditors"); }

// Does for a list what setObservedPath does for a single path. Observers are told
// "externalEditorPaths", not the storage key.
void ODFolderAccessController::setExternalEditorPaths(const std::optional<ODPathList>& paths) {
  willChangeValueForKey("externalEditorPaths");
  saveList("ODExtenralEditors", paths);
  didChangeValueForKey("externalEditorPaths");
}

std::string ODFolderAccessController::browserOpenWithApplicationPath() {
  return pathForKey("ODBrowserOpenWithApplicationPath", "").value_or("");
}
void ODFolderAccessController::setBrowserOpenWithApplicationPath(const std::optional<std::string>& path) {
  setObservedPath("browserOpenWithApplicationPath", path, "ODBrowserOpenWithApplicationPath");
}

std::string ODFolderAccessController::openBrowserUponLaunchPath() {
  return pathForKey("ODOpenBrowserUponLaunchPath", "").value_or("");
}
void ODFolderAccessController::setOpenBrowserUponLaunchPath(const std::optional<std::string>& path) {
  setObservedPath("openBrowserUponLaunchPath", path, "ODOpenBrowserUponLaunchPath");
}

// Drops the cached list and the stored bookmarks together, so recentBrowsersPaths then answers
// nullopt, which saving an empty list would not achieve.
void ODFolderAccessController::clearRecentBrowsersList() { removePathForKey("ODRecentBrowsersList"); }

// The image verifier's store keeps these folders with their bookmarks, in the user's
// order; a folder whose bookmark no longer leads anywhere is left out.
std::optional<ODPathList> ODFolderAccessController::imageVerifierFolders() {
  // Without a store the answer is nullopt, while a store whose folders are all gone gives an empty
  // list. Nothing is cached here, so each call reads the store again.
  ODImageVerifierDBManager* store = ODImageVerifierDBManager::sharedManager();
  if (!store) return std::nullopt;
  ODPathList paths;
  for (const ODBookmark& bookmark : store->imageVerifierFolderBookmarks())
    if (auto path = urlFromBookmark(bookmark)) paths.push_back(*path);
  return paths;
}

void ODFolderAccessController::saveImageVerifierFolders(const ODPathList& paths) {
  if (ODImageVerifierDBManager* store = ODImageVerifierDBManager::sharedManager()) store->saveImageVerifierFolders(paths);
}

// The thumbnail database also calls this through the provider that sharedFolderAccessController
// installs. The location lives in the URL cache, so the path methods do not see it.
std::optional<std::string> ODFolderAccessController::browserThumbnailCacheLocation() {
  return URLForKey("ODBrowserThumbnailCacheLocation");
}
void ODFolderAccessController::setBrowserThumbnailCacheLocation(const std::optional<std::string>& url) {
  updateURLForKey(url, "ODBrowserThumbnailCacheLocation");
}

// ---- Validated profiles -------------------------------------------------------------------

void ODFolderAccessController::setUncalibratedProfileURL(const std::optional<std::string>& url) {
  // The profile setters do not look at the file. The check belongs to validatedProfile, which
  // makes it when the path comes from the storage.
  updatePathForKey(url, "ODUncalibratedProfileURL");
}
void ODFolderAccessController::setCMYKProfileURL(const std::optional<std::string>& url) {
  updatePathForKey(url, "ODCMYKProfileURL");
}
void ODFolderAccessController::setSRGBProfileURL(const std::optional<std::string>& url) {
  updatePathForKey(url, "ODSRGBProfileURL");
}

std::optional<std::string> ODFolderAccessController::uncalibratedProfileURL() {
  return validatedProfile("ODUncalibratedProfileURL", "adobeRGB.icc", "AdobeRGB1998.icc");
}
std::optional<std::string> ODFolderAccessController::CMYKProfileURL() {
  return validatedProfile("ODCMYKProfileURL", "cmyk.icc", "CMYK.icc");
}
std::optional<std::string> ODFolderAccessController::sRGBProfileURL() {
  return validatedProfile("ODSRGBProfileURL", "sRGB.icc", "sRGB.icc");
}

// Answers the stored profile or installs the bundled one. If the stored Adobe RGB file is gone,
// for instance, the resource "adobeRGB.icc" is copied to "AdobeRGB1998.icc" in the profiles folder
// and that path is stored under the key.
std::optional<std::string> ODFolderAccessController::validatedProfile(const std::string& key,
                                                                      const std::string& resource,
                                                                      const std::string& fileName) {
  // The lock is held through the file copy as well. The temporary's name differs only between
  // processes, so two threads installing the same profile at once would write to the same file.
  std::lock_guard guard(lock_);
  // This must be asked before pathForKey, which caches a bookmark it resolves. Asked afterwards,
  // the answer would be true for a freshly read path and the file check would be skipped.
  const bool cached = isLoadedPathForKey(key);
  const std::string path = pathForKey(key, "").value_or("");
  if (cached || isValidProfile(path)) return path;
  // The unusable entry goes before the replacement is looked for. If there is no folder or no
  // source, the key stays empty and the next call tries again.
  removePathForKey(key);
  const std::string folder = getProfilesFolderURL();
  // The bundled profile; the CMYK profile may come from the system's colour data.
  const std::string source =
      resource == "cmyk.icc" ? ColorSyncGenericCMYKProfilePath() : ColorSyncResourceProfilePath(resource);
  if (folder.empty() || source.empty()) return std::nullopt;
  const std::string destination = folder + "/" + fileName;
  if (!installFile(source, destination)) return std::nullopt;
  setPathForKey(destination, key);
  return destination;
}

// An absent path counts as invalid, and so does an empty one.
bool ODFolderAccessController::isValidProfile(const std::optional<std::string>& path) {
  return path && isValidProfileFile(*path);
}

// ---- Locations that are not stored ----------------------------------------------------------

std::optional<std::string> ODFolderAccessController::pathForGeonames() const { return geonamesTablePath(); }

std::optional<std::string> ODFolderAccessController::palettesURL() const {
  const std::string support = getSupportFolderURL(1);
  if (support.empty()) return std::nullopt;
  const std::string path = support + "/Palettes";
  std::error_code ec;
  fs::create_directories(path, ec);
  // The error from create_directories is not looked at, since this test decides: a folder that
  // already existed is as good as a new one, and anything else gives nullopt.
  return fs::is_directory(path, ec) ? std::optional<std::string>(path) : std::nullopt;
}

// ---- Cache exchange ---------------------------------------------------------------------

void ODFolderAccessController::updateCacheWith(ODFolderAccessController* other) {
  if (!other || other == this) return;
  std::map<std::string, PropertyValue> pathes;
  std::map<std::string, std::string> urls, moveFolders;
  {
    // The other's lock only while copying: the two locks are never held together.
    std::lock_guard guard(other->lock_);
    // Copying first also avoids a deadlock when two controllers update from each other on two
    // threads.
    pathes = other->_pathes;
    urls = other->_urlCache;
    moveFolders = other->_moveFolderPathes;
  }
  privateUpdateCacheWithPathes(pathes, urls, moveFolders);
}

void ODFolderAccessController::privateUpdateCacheWithPathes(const std::map<std::string, PropertyValue>& pathes,
                                                            const std::map<std::string, std::string>& urlCache,
                                                            const std::map<std::string, std::string>& moveFolders) {
  std::lock_guard guard(lock_);
  // The maps are replaced, not merged, and the storage is left alone. A key that only this cache
  // held is looked up in the storage again on its next read.
  _pathes = pathes;
  _urlCache = urlCache;
  _moveFolderPathes = moveFolders;
}

}  // namespace od
