// The folder, file and application locations the user chooses and that survive a
// restart: tool folders, colour profiles, the browser's folders and links, the move
// folders, external editors, the thumbnail cache and a few more. Each is cached in
// memory as a path and stored under a fixed preference key as bookmark data.
//
// On Linux a bookmark holds the item's path: an item that was moved or renamed is not
// followed; it reads as missing (the location answers its default) until it is chosen
// again. A location whose bookmark does not resolve gets no cache entry, so each later
// read tries the storage again. URLs are file paths here; "the URL of the empty path"
// is the empty string.
//
// One shared controller works on the standard user defaults; the preferences dialog
// makes a private one over its temporary store and exchanges caches with
// updateCacheWith. Every cache and storage access happens under the controller's lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/KeyValueObserving.h"

namespace od {

using ODBookmark = std::vector<std::uint8_t>;
using ODPathList = std::vector<std::string>;

/// Where bookmarks are kept: any user-defaults store (the standard user defaults, or
/// the preferences dialog's temporary ones).
class ODBookmarkStorage {
 public:
  explicit ODBookmarkStorage(std::shared_ptr<ODUserDefaultsStore> store) : store_(std::move(store)) {}
  PropertyValue objectForKey(const std::string& key) const { return store_->objectForKey(key); }
  void setObject(const PropertyValue& value, const std::string& key) { store_->setObject(value, key); }
  void removeObjectForKey(const std::string& key) { store_->removeObjectForKey(key); }
  /// Whatever array is stored under the key; none for another value.
  std::optional<PropertyValue::Array> arrayForKey(const std::string& key) const;

 private:
  std::shared_ptr<ODUserDefaultsStore> store_;
};

class ODFolderAccessController : public ODKeyValueObservable {
 public:
  /// Made once (thread-safe) over the standard user defaults.
  static ODFolderAccessController& sharedFolderAccessController();
  explicit ODFolderAccessController(std::shared_ptr<ODBookmarkStorage> storage);

  // Bookmarks.
  /// Only for an existing item; none otherwise.
  std::optional<ODBookmark> bookmarkForPath(const std::string& path) const;
  std::optional<std::string> urlFromBookmark(const ODBookmark& bookmark) const;
  void stopUsingUrl(const std::string&) const {}
  /// The paths of the entries that resolve, in order.
  ODPathList pathListFromBookmarkList(const PropertyValue::Array& bookmarks) const;
  /// The bookmarks of the paths that name something, in order.
  PropertyValue::Array bookmarkListForPathList(const ODPathList& paths) const;

  // Generic path entries.
  std::optional<std::string> pathForKey(const std::string& key, const std::optional<std::string>& defaultPath);
  /// Caches the path; stores its bookmark only when one can be made.
  void setPathForKey(const std::string& path, const std::string& key);
  void removePathForKey(const std::string& key);
  /// setPathForKey for a non-empty path, else removePathForKey.
  void updatePathForKey(const std::optional<std::string>& path, const std::string& key);
  bool isLoadedPathForKey(const std::string& key);
  std::optional<ODPathList> pathListForKey(const std::string& key);

  // Generic URL entries (the URL cache).
  std::optional<std::string> URLForKey(const std::string& key);
  void setURLForKey(const std::string& url, const std::string& key);
  void removeURLForKey(const std::string& key);
  void updateURLForKey(const std::optional<std::string>& url, const std::string& key);
  bool isLoadedURLForKey(const std::string& key);
  std::map<std::string, std::string> urlCache();

  // Move folders 0 to 29.
  std::optional<std::string> moveFolderPathAtIndex(int index);
  /// Nothing at all for an empty path.
  void setMoveFolderPath(const std::string& path, int index);
  void removeMoveFolderPathAtIndex(int index);

  // Named locations.
  std::optional<std::string> lastRightConvertAndModifyPath();
  void setLastRightConvertAndModifyPath(const std::optional<std::string>& path);
  std::optional<std::string> lastLeftConvertAndModifyPath();
  void setLastLeftConvertAndModifyPath(const std::optional<std::string>& path);
  std::string imageMagicPath();
  void setImageMagicPath(const std::optional<std::string>& path);
  std::string xfigPath();
  void setXfigPath(const std::optional<std::string>& path);
  std::string slideShowAudioPath();
  void setSlideShowAudioPath(const std::optional<std::string>& path);
  std::string importICCProfileURL();
  void setImportICCProfileURL(const std::optional<std::string>& url);
  std::string RGBProfileURL();
  void setRGBProfileURL(const std::optional<std::string>& url);
  /// The three validated profiles: checked on their first read of a run and installed
  /// again from the application's resources when the stored file is missing, empty or
  /// a folder; none when that fails.
  std::optional<std::string> uncalibratedProfileURL();
  void setUncalibratedProfileURL(const std::optional<std::string>& url);
  std::optional<std::string> CMYKProfileURL();
  void setCMYKProfileURL(const std::optional<std::string>& url);
  std::optional<std::string> sRGBProfileURL();
  void setSRGBProfileURL(const std::optional<std::string>& url);
  std::optional<ODPathList> externalEditorPaths();
  /// Observable as "externalEditorPaths".
  void setExternalEditorPaths(const std::optional<ODPathList>& paths);
  std::string backgroundImageForHTMLUrl();
  void setBackgroundImageForHTMLUrl(const std::optional<std::string>& url);
  std::string browserOpenWithApplicationPath();
  /// Observable as "browserOpenWithApplicationPath".
  void setBrowserOpenWithApplicationPath(const std::optional<std::string>& path);
  std::string openBrowserUponLaunchPath();
  /// Observable as "openBrowserUponLaunchPath".
  void setOpenBrowserUponLaunchPath(const std::optional<std::string>& path);
  std::string photoServiceCropFolder();
  void setPhotoServiceCropFolder(const std::optional<std::string>& path);
  std::string importCameraApplyAppleScriptURL();
  void setImportCameraApplyAppleScriptURL(const std::optional<std::string>& url);
  std::string browserCurrentPath();
  void saveBrowserCurrentPath(const std::optional<std::string>& path);
  std::optional<ODPathList> browserLinks();
  void saveBrowserLinks(const std::optional<ODPathList>& paths);
  /// The image verifier's folders as far as this run has cached them.
  std::optional<ODPathList> imageVerifierFolders();
  void saveImageVerifierFolders(const ODPathList& paths);
  std::optional<ODPathList> recentBrowsersPaths();
  void saveRecentBrowsersList(const std::optional<ODPathList>& paths);
  void clearRecentBrowsersList();
  std::string alternativeIPhotoLibraryPath();
  void setAlternativeIPhotoLibraryPath(const std::optional<std::string>& path);
  std::string alternativeApertureLibraryPath();
  void setAlternativeApertureLibraryPath(const std::optional<std::string>& path);
  std::string slideShowAliasFolderPath();
  void setSlideShowAliasFolderPath(const std::optional<std::string>& path);
  std::optional<ODPathList> finderSyncFolders();
  void saveFinderSyncFolders(const std::optional<ODPathList>& paths);
  std::optional<std::string> browserThumbnailCacheLocation();
  void setBrowserThumbnailCacheLocation(const std::optional<std::string>& url);

  // Locations that are not stored.
  /// The first of "all.txt", "cities1000.txt", "cities5000.txt" in the support
  /// folder's "geonames" folder; none when none exists.
  std::optional<std::string> pathForGeonames() const;
  /// The support folder's "Palettes" folder, made when missing; none when it cannot be.
  std::optional<std::string> palettesURL() const;

  /// An existing regular file with data that can be read.
  static bool isValidProfile(const std::optional<std::string>& path);

  // Cache exchange (the storage is not touched).
  void updateCacheWith(ODFolderAccessController* other);
  void privateUpdateCacheWithPathes(const std::map<std::string, PropertyValue>& pathes,
                                    const std::map<std::string, std::string>& urlCache,
                                    const std::map<std::string, std::string>& moveFolderPathes);

 private:
  /// The item the stored bookmark of the key names; none when nothing resolves.
  std::optional<std::string> resolveStoredBookmark(const std::string& key) const;
  /// Stores the bookmark of an existing item; nothing otherwise.
  void storeBookmark(const std::string& path, const std::string& key);
  std::optional<std::string> validatedProfile(const std::string& key, const std::string& resource,
                                              const std::string& fileName);
  void saveList(const std::string& key, const std::optional<ODPathList>& paths);
  void setObservedPath(const char* observedKey, const std::optional<std::string>& path, const std::string& key);

  // Path cache: a path string, or for list keys an array of path strings.
  std::map<std::string, PropertyValue> _pathes;
  std::map<std::string, std::string> _moveFolderPathes;
  std::map<std::string, std::string> _urlCache;
  std::shared_ptr<ODBookmarkStorage> _bookmarkStorage;
  std::recursive_mutex lock_;
};

}  // namespace od
