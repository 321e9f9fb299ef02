// The libraries of the photo applications (Aperture, iPhoto) as folder trees of the
// browser: the library at the top, fixed categories below it, albums in the categories
// and the library's pictures in the albums. A library is a Mac library folder copied
// here; it is read from the XML property list the application keeps inside it (its
// "Master Image List" and "List of Albums", iPhoto's "List of Rolls" too). The pictures
// stay where the library keeps them: a path of the data file is mapped into the library
// folder, and one that would lead out of it is not shown. Every failure (no library, a
// data file that cannot be read or parsed, entries without the needed keys, pictures
// that are gone) means less content, never a message.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Bridge/Runtime/ODMainQueue.h"
#include "Browser/FileSystemModel/BaseModel/ODFileItem.h"
#include "Browser/FileSystemModel/BaseModel/ODFolderItem.h"
#include "Browser/FileSystemModel/BaseModel/ODSpotlightItem.h"
#include "Platform/Foundation/PropertyValue.h"

namespace od {

class ODGeneralPhotoAppLibrayItem;

/// One picture of a library: locked, never removable, with the position of its entry.
class ODGeneralPhotoAppFileItem : public ODFileItem {
 public:
  /// name: the entry's caption; info: the image entry ("latitude", "longitude").
  static std::shared_ptr<ODGeneralPhotoAppFileItem> fileWithName(const std::string& name, const std::string& path,
                                                                  const PropertyValue& info);
  ODCoordinate coordinate() const override { return coordinate_; }
  /// The position of a library picture is the library's: not changed from here.
  void setCoordinate(const ODCoordinate&) override {}

 protected:
  explicit ODGeneralPhotoAppFileItem(const std::string& path) : ODFileItem(path, nullptr) {}
  ODCoordinate coordinate_;
};

/// An album: the pictures of its identifiers, looked up in the library (its grandparent).
class ODGeneralPhotoAppAlbumItem : public ODFolderItem {
 public:
  /// iconPath: the album's place in the library tree, which becomes its URL.
  static std::shared_ptr<ODGeneralPhotoAppAlbumItem> albumWithName(const std::string& name,
                                                                   const std::vector<std::string>& fileIDs,
                                                                   const std::string& iconPath);

  const std::vector<std::string>& fileIDs() const { return fileIDs_; }
  bool isFile() const override { return false; }
  bool isFolder() const override { return true; }
  bool isLogical() const override { return true; }
  std::string representedURL() const override { return std::string(); }
  std::string iconPath() const override;
  long previewParentFilesCount(bool) override { return long(fileIDs_.size()); }

  /// The files of the identifiers found in the library, in the identifiers' order.
  void reloadContents() override;
  void reloadContentsAsync() override { reloadContents(); }
  void refresh() override {}
  void recursiveRefresh() override {}
  void setFiles(const std::vector<Ptr>& files) override;
  /// Watches each folder that holds one of the album's files.
  void updateSubscriptions() override;
  /// A watched folder changed: refreshPath for it once the folder has been quiet for
  /// half a second.
  void folderDidChange(const ODNotificationCenter::Notification& notification) override;
  /// Drops the files of the folder that are gone and reloads the others.
  void refreshPath(const std::string& folder);


 protected:
  ODGeneralPhotoAppAlbumItem(const std::string& name, std::vector<std::string> fileIDs, const std::string& iconPath);
  /// An album of the class (a friend of this one).
  template <class Album>
  static std::shared_ptr<Album> makeAlbum(const std::string& name, const std::vector<std::string>& fileIDs,
                                          const std::string& iconPath) {
    return std::shared_ptr<Album>(new Album(name, fileIDs, iconPath));
  }

 private:
  std::vector<std::string> fileIDs_;
  ODListedFoldersWatch watch_;
};

/// A fixed category of a library ("LIBRARY", "RECENT" ...): its children are its albums.
class ODGeneralPhotoAppCategoryItem : public ODFolderItem {
 public:
  static std::shared_ptr<ODGeneralPhotoAppCategoryItem> categoryWithName(const std::string& name, const Ptr& parent);

  /// The category becomes the album's parent; the album is appended.
  void addAlbum(const std::shared_ptr<ODGeneralPhotoAppAlbumItem>& album);
  const std::vector<std::shared_ptr<ODGeneralPhotoAppAlbumItem>>& albums() const { return albums_; }

  bool isFile() const override { return false; }
  bool isFolder() const override { return true; }
  bool isLogical() const override { return true; }
  std::string representedURL() const override { return std::string(); }
  std::string iconPath() const override;
  long previewParentFilesCount(bool) override { return long(albums_.size()); }
  void reloadContents() override {}
  void reloadContentsAsync() override {}
  void refresh() override {}
  void recursiveRefresh() override {}
  void updateSubscriptions() override {}

 protected:
  ODGeneralPhotoAppCategoryItem(const std::string& name, const Ptr& parent);
  /// An empty category of the class (a friend of this one).
  template <class Category>
  static std::shared_ptr<Category> makeCategory(const std::string& name, const Ptr& parent) {
    std::shared_ptr<Category> item(new Category(name, parent));
    item->ODFolderItem::setFiles({});
    item->setFolders({});
    return item;
  }

 private:
  std::vector<std::shared_ptr<ODGeneralPhotoAppAlbumItem>> albums_;
};

/// What tells one photo application's library from another's.
struct ODPhotoAppLibraryTraits {
  std::string dataFileName;     // the data file inside the library folder
  std::string prefsPath;        // the application's preference file ("~" for the home folder)
  std::string libraryPathKey;   // the library folder's key in that file
  std::string libraryPathName;  // the library folder's name in the user's Pictures folder
  std::string displayName;
  std::string usesAlternativeKey;   // the user default that chooses another library
  std::string alternativePathName;  // the name the alternative library's path is kept under
};

class ODGeneralPhotoAppLibrayItem : public ODFolderItem {
 public:
  /// Where the alternative libraries' paths come from (the folder-access controller
  /// installs itself); the name is ODPhotoAppLibraryTraits::alternativePathName.
  using AlternativePathProvider = std::function<std::string(const std::string& name)>;
  static void setAlternativePathProvider(AlternativePathProvider provider);

  /// The library folder of the traits: the alternative one when chosen, else the
  /// preference file's, else the Pictures folder's default name; an alias resolved.
  static std::string libraryPath(const ODPhotoAppLibraryTraits& traits);
  static bool libraryExists(const ODPhotoAppLibraryTraits& traits);
  /// Where a picture path of the data file lies in the library folder: a relative path
  /// below it, a Mac path from the library folder's name (or from the first of the
  /// library's own top folders) on; empty when the path would leave the folder.
  static std::string mappedPicturePath(const std::string& libraryFolder, const std::string& path);

  virtual const ODPhotoAppLibraryTraits& traits() const = 0;

  /// Whether the library exists; its URL and name set, and with load its data read.
  bool collectDataAndLoadContents(bool load);
  /// The file items of the data's master list; the library's own files none.
  void collectFiles(const PropertyValue* data);
  /// Builds the categories and their albums.
  virtual void collectAlbumsAndCategories(const PropertyValue* data) = 0;
  std::shared_ptr<ODGeneralPhotoAppFileItem> fileForID(const std::string& identifier) const;
  std::size_t libraryFileCount() const;

  bool isFolder() const override { return true; }
  bool isLogical() const override { return true; }
  std::string representedURL() const override { return std::string(); }
  /// Reads the whole data file again: its files, categories and albums.
  void reloadContents() override;
  void reloadContentsAsync() override { reloadContents(); }
  void refresh() override {}
  void recursiveRefresh() override {}
  void updateSubscriptions() override {}
  void folderDidChange(const ODNotificationCenter::Notification&) override {}

 protected:
  ODGeneralPhotoAppLibrayItem();
  /// Flags and a first look: false when there is no library.
  bool initData();
  /// A library item of the class (a friend of this one), or none without a library.
  template <class Library>
  static std::shared_ptr<Library> makeLibrary() {
    std::shared_ptr<Library> item(new Library());
    return item->initData() ? item : nullptr;
  }

 private:
  std::map<std::string, std::shared_ptr<ODGeneralPhotoAppFileItem>> libraryFiles_;
};

class ODApertureCategoryItem : public ODGeneralPhotoAppCategoryItem {
 public:
  static std::shared_ptr<ODApertureCategoryItem> categoryWithName(const std::string& name, const Ptr& parent);

 private:
  friend class ODGeneralPhotoAppCategoryItem;
  using ODGeneralPhotoAppCategoryItem::ODGeneralPhotoAppCategoryItem;
};

class ODApertureAlbumItem : public ODGeneralPhotoAppAlbumItem {
 public:
  static std::shared_ptr<ODApertureAlbumItem> albumWithName(const std::string& name,
                                                            const std::vector<std::string>& fileIDs,
                                                            const std::string& iconPath);

 private:
  friend class ODGeneralPhotoAppAlbumItem;
  using ODGeneralPhotoAppAlbumItem::ODGeneralPhotoAppAlbumItem;
};

class ODIPhotoCategoryItem : public ODGeneralPhotoAppCategoryItem {
 public:
  static std::shared_ptr<ODIPhotoCategoryItem> categoryWithName(const std::string& name, const Ptr& parent);

 private:
  friend class ODGeneralPhotoAppCategoryItem;
  using ODGeneralPhotoAppCategoryItem::ODGeneralPhotoAppCategoryItem;
};

class ODIPhotoAlbumItem : public ODGeneralPhotoAppAlbumItem {
 public:
  static std::shared_ptr<ODIPhotoAlbumItem> albumWithName(const std::string& name,
                                                          const std::vector<std::string>& fileIDs,
                                                          const std::string& iconPath);

 private:
  friend class ODGeneralPhotoAppAlbumItem;
  using ODGeneralPhotoAppAlbumItem::ODGeneralPhotoAppAlbumItem;
};

/// "Aperture": categories LIBRARY, PROJECTS, RECENT, ALBUMS (and UNKNOWN when an album
/// fits none of them).
class ODApertureLibraryItem : public ODGeneralPhotoAppLibrayItem {
 public:
  static const ODPhotoAppLibraryTraits& libraryTraits();
  /// A new library item, or none when there is no library.
  static std::shared_ptr<ODApertureLibraryItem> libraryItem();
  const ODPhotoAppLibraryTraits& traits() const override { return libraryTraits(); }
  void collectAlbumsAndCategories(const PropertyValue* data) override;

 private:
  friend class ODGeneralPhotoAppLibrayItem;
  ODApertureLibraryItem() = default;
};

/// "iPhoto": categories LIBRARY, EVENTS (the rolls), RECENT, ALBUMS.
class ODIPhotoLibraryItem : public ODGeneralPhotoAppLibrayItem {
 public:
  static const ODPhotoAppLibraryTraits& libraryTraits();
  static std::shared_ptr<ODIPhotoLibraryItem> libraryItem();
  const ODPhotoAppLibraryTraits& traits() const override { return libraryTraits(); }
  void collectAlbumsAndCategories(const PropertyValue* data) override;

 private:
  friend class ODGeneralPhotoAppLibrayItem;
  ODIPhotoLibraryItem() = default;
};

}  // namespace od
