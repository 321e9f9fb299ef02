/*
 * Shows a photo application's library as a locked folder tree of categories, albums and pictures,
 * read from the library's property list. A library reload finds the library folder, parses the
 * data file, fills a map from identifier to picture item and then builds the categories with their
 * albums. Albums keep only identifiers; on their own reload they climb through their category to
 * the library and look the pictures up in that map, so they work only at that depth in the tree.
 * Picture paths written in the data file are mapped into the library folder before an item is made
 * from them.
 */
#include "Browser/FileSystemModel/BaseModel/ODPhotoAppLibraryItems.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>

#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Browser/Caches/ODFileSystemListener.h"
#include "Browser/FileSystemModel/BaseModel/ODRootFolderItem.h"
#include "Browser/FileSystemModel/BaseModel/ODSpotlightItem.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {

namespace fs = std::filesystem;

namespace {

// Guards gProvider, which one thread may replace while another is working out a library path.
std::mutex gProviderLock;
ODGeneralPhotoAppLibrayItem::AlternativePathProvider gProvider;

// A null dictionary, a value that is no dictionary and a missing key all give null, so lookups can
// be chained without checks. The result points into the parsed data and must not outlive it.
const PropertyValue* valueFor(const PropertyValue* dictionary, const char* key) {
  const ODOrderedDictionary* d = dictionary ? dictionary->asDictionary() : nullptr;
  return d ? d->objectForKey(key) : nullptr;
}

// Empty for a missing entry as well as for one of another type, so callers cannot tell the two
// apart.
std::string stringFor(const PropertyValue* dictionary, const char* key) {
  const PropertyValue* value = valueFor(dictionary, key);
  const std::string* text = value ? value->asString() : nullptr;
  return text ? *text : std::string();
}

/// A number entry (integer or real), or none.
std::optional<double> numberFor(const PropertyValue* dictionary, const char* key) {
  const PropertyValue* value = valueFor(dictionary, key);
  if (!value) return std::nullopt;
  if (const double* real = value->asReal()) return *real;
  if (const std::int64_t* integer = value->asInteger()) return double(*integer);
  // Text counts as a number only when all of it parses: "12.5" gives 12.5, while "12.5N" and an
  // empty text give none.
  if (const std::string* text = value->asString()) {
    char* end = nullptr;
    const double parsed = std::strtod(text->c_str(), &end);
    if (end && end != text->c_str() && *end == 0) return parsed;
  }
  return std::nullopt;
}

/// The identifiers of a "KeyList": strings, or numbers written as their decimal text.
std::vector<std::string> keyListFor(const PropertyValue* dictionary) {
  std::vector<std::string> ids;
  const PropertyValue* value = valueFor(dictionary, "KeyList");
  const PropertyValue::Array* list = value ? value->asArray() : nullptr;
  if (!list) return ids;
  // Keys of other types are skipped. An integer 42 becomes "42" because the picture map is keyed
  // by text.
  for (const PropertyValue& key : *list) {
    if (const std::string* text = key.asString()) ids.push_back(*text);
    else if (const std::int64_t* number = key.asInteger()) ids.push_back(std::to_string(*number));
  }
  return ids;
}

const PropertyValue::Array* arrayFor(const PropertyValue* dictionary, const char* key) {
  const PropertyValue* value = valueFor(dictionary, key);
  return value ? value->asArray() : nullptr;
}

// "~" and "~/x" become the home folder and "x" below it; "~other/x" comes back unchanged. With no
// known home the result is empty, which libraryPath takes as no path found.
std::string expandTilde(const std::string& path) {
  if (path.empty() || path[0] != '~') return path;
  if (path.size() > 1 && path[1] != '/') return path;  // another user's home: not ours to read
  const std::string home = userHomeFolder();
  return home.empty() ? std::string() : home + path.substr(1);
}

// Puts exactly one slash between the parts when the folder ends in at most one: "/a" and "/a/"
// with "b" both give "/a/b". An empty folder gives the bare name.
std::string joined(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// stat follows links, so a link to a regular file passes, while a folder or a dangling link does
// not.
bool isRegularOrLinkedFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

/// The data file as a property list; none when it is missing, larger than a property
/// list may be, or no property list (the size is checked before anything is read).
std::optional<PropertyValue> readDataFile(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
      std::uint64_t(st.st_size) > kMaximumPropertyListSize)
    return std::nullopt;
  UserFileInput in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
  // The buffer has the size stat reported. If the file has shrunk since then the read falls short,
  // and nothing is returned rather than a half-filled buffer.
  if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()))) return std::nullopt;
  return propertyListFromData(bytes);
}

}  // namespace

// The pictures.

std::shared_ptr<ODGeneralPhotoAppFileItem> ODGeneralPhotoAppFileItem::fileWithName(const std::string& name,
                                                                                   const std::string& path,
                                                                                   const PropertyValue& info) {
  std::shared_ptr<ODGeneralPhotoAppFileItem> item(new ODGeneralPhotoAppFileItem(path));
  // The file's own reading (links not resolved): sizes, label, dates and access.
  const ODFileEntry entry = fileEntryAtPath(path);
  if (entry.reachable) item->readSnapshot(entry);
  std::lock_guard guard(item->lock_);
  // Set after the snapshot, so the library's caption and the locked, non-removable state stand
  // over whatever the file's own reading gave.
  item->displayName_ = name;
  item->locked_ = true;
  item->visible_ = true;
  item->canBeRemoved_ = false;
  const std::optional<double> latitude = numberFor(&info, "latitude"), longitude = numberFor(&info, "longitude");
  // A position needs both numbers; a picture with only one of them gets none.
  if (latitude && longitude) item->coordinate_ = ODCoordinate{*latitude, *longitude};
  return item;
}

// Albums.

ODGeneralPhotoAppAlbumItem::ODGeneralPhotoAppAlbumItem(const std::string& name, std::vector<std::string> fileIDs,
                                                       const std::string& iconPath)
    : ODFolderItem(iconPath, nullptr), fileIDs_(std::move(fileIDs)) {
  // The icon path doubles as the item's path. The library code below forms it from the library
  // folder, a category's name and the album's name, so it labels the album and need not exist on
  // disk.
  displayName_ = name;
  locked_ = true;
  visible_ = true;
  filePackage_ = false;
  hasCustomIcon_ = true;
  canBeRead_ = true;
  canBeRemoved_ = false;
  canBeWritten_ = false;
}

std::shared_ptr<ODGeneralPhotoAppAlbumItem> ODGeneralPhotoAppAlbumItem::albumWithName(
    const std::string& name, const std::vector<std::string>& fileIDs, const std::string& iconPath) {
  return makeAlbum<ODGeneralPhotoAppAlbumItem>(name, fileIDs, iconPath);
}

// Climbs from album to category to library and uses the library's icon; empty when either step is
// missing.
std::string ODGeneralPhotoAppAlbumItem::iconPath() const {
  const Ptr category = parent();
  const Ptr library = category ? category->parent() : nullptr;
  return library ? library->iconPath() : std::string();
}

void ODGeneralPhotoAppAlbumItem::reloadContents() {
  // The album is constructed without a parent, so until it sits in a category that sits in a
  // library this reload leaves it empty.
  const Ptr category = parent();
  const auto library = std::dynamic_pointer_cast<ODGeneralPhotoAppLibrayItem>(category ? category->parent() : nullptr);
  std::vector<Ptr> files;
  if (library)
    for (const std::string& id : fileIDs_)
      if (std::shared_ptr<ODGeneralPhotoAppFileItem> file = library->fileForID(id)) files.push_back(file);
  // Pictures are listed in the order of the identifiers. Unknown identifiers are dropped from the
  // list but stay in fileIDs_, so a later reload can still find them; a repeated identifier lists
  // the same item twice.
  setFolders({});
  setFiles(files);
}

void ODGeneralPhotoAppAlbumItem::setFiles(const std::vector<Ptr>& files) {
  ODFolderItem::setFiles(files);
  // The watch is set up from the listed files, so it has to be renewed whenever the list changes.
  updateSubscriptions();
}

void ODGeneralPhotoAppAlbumItem::updateSubscriptions() { watch_.watch(self(), filesOnlyVisible(false)); }

void ODGeneralPhotoAppAlbumItem::folderDidChange(const ODNotificationCenter::Notification& notification) {
  ODGeneralPhotoAppAlbumItem* me = this;
  watch_.folderDidChange(notification, self(), [me](const std::string& folder) { me->refreshPath(folder); });
}

void ODGeneralPhotoAppAlbumItem::refreshPath(const std::string& folder) {
  // Works on a copy of the list and puts it back through setFiles, which also renews the watch.
  // The notices to the album and its category come last, so that whoever follows them reads the
  // new list.
  std::vector<Ptr> files = filesOnlyVisible(false);
  refreshListedItemsInFolder(files, folder, *this);
  setFiles(files);
  noteFolderDidChange(self());
  if (const auto up = std::dynamic_pointer_cast<ODFolderItem>(parent())) noteFolderDidChange(up);
}

// Categories.

ODGeneralPhotoAppCategoryItem::ODGeneralPhotoAppCategoryItem(const std::string& name, const Ptr& parent)
    : ODFolderItem(joined(parent ? parent->url() : std::string(), name), parent) {
  // The path handed to the base is the parent's path plus the name, such as "/p/Library/Events",
  // or the bare name without a parent.
  displayName_ = name;
  locked_ = true;
  visible_ = true;
  filePackage_ = false;
  hasCustomIcon_ = true;
  canBeRead_ = true;
  canBeRemoved_ = false;
  canBeWritten_ = false;
}

std::shared_ptr<ODGeneralPhotoAppCategoryItem> ODGeneralPhotoAppCategoryItem::categoryWithName(const std::string& name,
                                                                                              const Ptr& parent) {
  return makeCategory<ODGeneralPhotoAppCategoryItem>(name, parent);
}

void ODGeneralPhotoAppCategoryItem::addAlbum(const std::shared_ptr<ODGeneralPhotoAppAlbumItem>& album) {
  if (!album) return;
  // albums_ keeps the albums in the order they were added, and the folder list is rebuilt from it
  // on each call. Nothing checks for duplicates, so an album added twice is listed twice.
  albums_.push_back(album);
  setFolders(std::vector<Ptr>(albums_.begin(), albums_.end()));
}

std::string ODGeneralPhotoAppCategoryItem::iconPath() const {
  const Ptr library = parent();
  return library ? library->iconPath() : std::string();
}

// The library.

void ODGeneralPhotoAppLibrayItem::setAlternativePathProvider(AlternativePathProvider provider) {
  std::lock_guard guard(gProviderLock);
  gProvider = std::move(provider);
}

std::string ODGeneralPhotoAppLibrayItem::libraryPath(const ODPhotoAppLibraryTraits& traits) {
  std::string path;
  // With the alternative switched on, only the provider is asked: if none is set or it returns
  // nothing, the result is empty, without falling back to the preferences or the Pictures folder.
  if (UserDefaults::standardUserDefaults().boolForKey(traits.usesAlternativeKey)) {
    AlternativePathProvider provider;
    {
      // The provider is copied under the lock and called after its release, so a slow provider
      // blocks no one and one that sets a new provider does not deadlock.
      std::lock_guard guard(gProviderLock);
      provider = gProvider;
    }
    if (provider) path = provider(traits.alternativePathName);
  } else {
    const std::string prefs = expandTilde(traits.prefsPath);
    if (!prefs.empty())
      if (const std::optional<PropertyValue> values = readDataFile(prefs))
        path = expandTilde(stringFor(&*values, traits.libraryPathKey.c_str()));
    // Reached when the preferences file is missing, unreadable or names no library: the default is
    // the traits' folder name inside the user's Pictures folder.
    if (path.empty()) {
      const std::string pictures = xdgUserDirectory("XDG_PICTURES_DIR", "Pictures");
      if (!pictures.empty()) path = joined(pictures, traits.libraryPathName);
    }
  }
  // Done last, so that an alias is followed whichever way the path was found.
  if (!path.empty() && isFileAliasAtPath(path)) path = od::resolvedPath(path);
  return path;
}

// Only looks for the data file and does not parse it, so a library with a damaged data file still
// counts as existing.
bool ODGeneralPhotoAppLibrayItem::libraryExists(const ODPhotoAppLibraryTraits& traits) {
  const std::string path = libraryPath(traits);
  return !path.empty() && isRegularOrLinkedFile(joined(path, traits.dataFileName));
}

// Gives the path of an existing entry inside the library folder, or an empty text. For a library
// folder named "iPhoto Library", "/Users/x/iPhoto Library/Originals/a.jpg" becomes
// "Originals/a.jpg" below the local library folder.
std::string ODGeneralPhotoAppLibrayItem::mappedPicturePath(const std::string& libraryFolder, const std::string& path) {
  // An embedded zero byte is refused because C file calls would stop there and see a different
  // path from the one checked here.
  if (libraryFolder.empty() || path.empty() || path.find('\0') != std::string::npos || path.size() > 4096)
    return std::string();
  fs::path relative;
  const fs::path given(path);
  if (given.is_relative()) {
    relative = given;
  } else {
    // A Mac path names the library folder where the library was made: what follows the
    // last component of that name (the folder kept its name when it was copied), else
    // what follows the first of the library's own top folders.
    const std::string libraryName = fs::path(libraryFolder).lexically_normal().filename().string();
    std::vector<fs::path> parts(given.begin(), given.end());
    std::size_t from = parts.size();
    // Counts down from the last component; testing before the decrement lets the unsigned index
    // reach 0 without wrapping. A match on the very last component leaves from at parts.size(),
    // which counts as not found below.
    for (std::size_t i = parts.size(); i-- > 0;)
      if (parts[i] == libraryName) {
        from = i + 1;
        break;
      }
    if (from == parts.size()) {
      static const std::set<std::string> topFolders = {"Masters", "Originals", "Modified", "Previews", "Data",
                                                       "Thumbnails", "Database"};
      for (std::size_t i = 0; i < parts.size(); ++i)
        if (topFolders.count(parts[i].string())) {
          // The top folder itself is kept, unlike the library name above:
          // "/Volumes/Disk/Masters/a.jpg" gives "Masters/a.jpg".
          from = i;
          break;
        }
    }
    if (from >= parts.size()) return std::string();
    for (std::size_t i = from; i < parts.size(); ++i) relative /= parts[i];
  }
  // Normalising moves any steps that lead out to the front, so looking at the first component is
  // enough: "Originals/../../b" becomes "../b" and is refused.
  relative = relative.lexically_normal();
  if (relative.empty() || relative.is_absolute() || *relative.begin() == "..") return std::string();
  const fs::path mapped = fs::path(libraryFolder) / relative;
  // Links inside the library may not lead out of it either.
  std::error_code ec, libraryEc;
  // canonical follows links and needs the entry to exist; on failure it returns an empty path, so
  // a missing picture is refused here as well. The comparison uses the resolved paths, but the
  // caller gets the unresolved one.
  const fs::path real = fs::canonical(mapped, ec);
  const fs::path realLibrary = fs::canonical(libraryFolder, libraryEc);
  if (real.empty() || realLibrary.empty() || !isPathInsideFolder(real.string(), realLibrary.string()))
    return std::string();
  return mapped.string();
}

// The path stays empty until collectDataAndLoadContents has found the library folder.
ODGeneralPhotoAppLibrayItem::ODGeneralPhotoAppLibrayItem() : ODFolderItem(std::string(), nullptr) {}

bool ODGeneralPhotoAppLibrayItem::initData() {
  locked_ = true;
  visible_ = true;
  filePackage_ = false;
  hasCustomIcon_ = true;
  canBeRead_ = true;
  canBeRemoved_ = false;
  canBeWritten_ = false;
  // Passing false only finds the library and sets its path and name. The data file is not parsed
  // before the first reloadContents, and a false result means that no library was found.
  return collectDataAndLoadContents(false);
}

bool ODGeneralPhotoAppLibrayItem::collectDataAndLoadContents(bool load) {
  const ODPhotoAppLibraryTraits& t = traits();
  // Found anew on each call, so a changed preference or alternative path takes effect at the next
  // reload. When nothing is found, the path, name and contents stay as they were.
  const std::string folder = libraryPath(t);
  if (folder.empty() || !isRegularOrLinkedFile(joined(folder, t.dataFileName))) return false;
  {
    std::lock_guard guard(lock_);
    url_ = folder;
    displayName_ = t.displayName;
  }
  if (!load) return true;
  const std::optional<PropertyValue> data = readDataFile(joined(folder, t.dataFileName));
  // A data file that cannot be parsed, or whose root is no dictionary, gives null here. Both
  // collect steps then return at once and the earlier contents stay listed, though the call still
  // returns true.
  const PropertyValue* parsed = data && data->asDictionary() ? &*data : nullptr;
  // The picture map is replaced before the new albums are made, so those albums look their
  // identifiers up in the new map.
  collectFiles(parsed);
  collectAlbumsAndCategories(parsed);
  return true;
}

void ODGeneralPhotoAppLibrayItem::collectFiles(const PropertyValue* data) {
  if (!data) return;
  // Filled aside and moved in under lock_, so fileForID on another thread sees either the old map
  // or the new one, never a partly filled one.
  std::map<std::string, std::shared_ptr<ODGeneralPhotoAppFileItem>> files;
  const std::string folder = url();
  if (const PropertyValue* images = valueFor(data, "Master Image List"))
    if (const ODOrderedDictionary* list = images->asDictionary())
      for (std::size_t i = 0; i < list->count(); ++i) {
        const std::string* id = list->keyAtIndex(i);
        const PropertyValue* entry = list->valueAtIndex(i);
        const std::string imagePath = stringFor(entry, "ImagePath");
        const PropertyValue* caption = valueFor(entry, "Caption");
        // The caption must be present as text, though it may be empty; an entry without one is
        // left out.
        if (!id || imagePath.empty() || !caption || !caption->asString()) continue;
        const std::string path = mappedPicturePath(folder, imagePath);
        // The mapping also accepts folders, so the file type is checked separately.
        if (path.empty() || !isRegularOrLinkedFile(path)) continue;
        if (auto file = ODGeneralPhotoAppFileItem::fileWithName(*caption->asString(), path, *entry))
          files[*id] = std::move(file);
      }
  {
    std::lock_guard guard(lock_);
    libraryFiles_ = std::move(files);
  }
  // The library lists no pictures directly; they are reached through the albums.
  ODFolderItem::setFiles({});
}

// Returns a shared pointer, so the picture outlives a reload that replaces the map while a caller
// still holds it.
std::shared_ptr<ODGeneralPhotoAppFileItem> ODGeneralPhotoAppLibrayItem::fileForID(const std::string& identifier) const {
  std::lock_guard guard(lock_);
  const auto it = libraryFiles_.find(identifier);
  return it == libraryFiles_.end() ? nullptr : it->second;
}

std::size_t ODGeneralPhotoAppLibrayItem::libraryFileCount() const {
  std::lock_guard guard(lock_);
  return libraryFiles_.size();
}

void ODGeneralPhotoAppLibrayItem::reloadContents() {
  collectDataAndLoadContents(true);
  // Sent after the contents are in place, and also when no library was found.
  noteFolderDidChange(self());
}

// Aperture.

std::shared_ptr<ODApertureCategoryItem> ODApertureCategoryItem::categoryWithName(const std::string& name,
                                                                                const Ptr& parent) {
  return makeCategory<ODApertureCategoryItem>(name, parent);
}

std::shared_ptr<ODApertureAlbumItem> ODApertureAlbumItem::albumWithName(const std::string& name,
                                                                       const std::vector<std::string>& fileIDs,
                                                                       const std::string& iconPath) {
  return makeAlbum<ODApertureAlbumItem>(name, fileIDs, iconPath);
}

const ODPhotoAppLibraryTraits& ODApertureLibraryItem::libraryTraits() {
  // In order: data file, preferences file, the key in it that holds the library path, default
  // folder name, shown name, the switch for an alternative path and the name passed to the
  // provider. Built once on first use, so the localised name is fixed from then on.
  static const ODPhotoAppLibraryTraits traits{"ApertureData.xml",
                                              "~/Library/Preferences/com.apple.Aperture.plist",
                                              "LibraryPath",
                                              "Aperture Library.aplibrary",
                                              getLocalizedString("Aperture"),
                                              "ODBrowserUsesAlternativeApertureLibrary",
                                              "alternativeApertureLibraryPath"};
  return traits;
}

std::shared_ptr<ODApertureLibraryItem> ODApertureLibraryItem::libraryItem() {
  return makeLibrary<ODApertureLibraryItem>();
}

void ODApertureLibraryItem::collectAlbumsAndCategories(const PropertyValue* data) {
  if (!data) return;
  // The categories need this item as their parent: icons and album lookups both climb through it.
  const Ptr me = self();
  const auto category = [&me](const char* key) {
    return ODApertureCategoryItem::categoryWithName(getLocalizedString(key), me);
  };
  const auto library = category("LIBRARY"), recent = category("RECENT"), albums = category("ALBUMS"),
             projects = category("PROJECTS"), unknown = category("UNKNOWN");
  // These four are listed in this order even when they hold no album; the unknown category joins
  // them only when an album needs it.
  std::vector<Ptr> folders = {library, projects, recent, albums};
  bool unknownListed = false;
  const std::string base = joined(url(), recent->displayName());
  if (const PropertyValue::Array* list = arrayFor(data, "List of Albums"))
    for (const PropertyValue& entry : *list) {
      const std::string name = stringFor(&entry, "AlbumName");
      const std::string type = stringFor(&entry, "Album Type");
      const std::string uuid = stringFor(&entry, "uuid");
      auto album = ODApertureAlbumItem::albumWithName(name, keyListFor(&entry), joined(base, name));
      // The tests run from the most specific to the least, so an album with uuid "lastImportAlbum"
      // and type "1" goes to the recent ones, not to the plain albums. A type stored as a number
      // reads as empty text here and matches none of the type tests.
      if (name == "Aperture Library") {
        library->addAlbum(album);
      } else if (uuid == "lastNMonthsAlbum" || uuid == "lastImportAlbum") {
        recent->addAlbum(album);
      } else if (type == "1" || type == "2") {
        albums->addAlbum(album);
      } else if (type == "4") {
        projects->addAlbum(album);
      } else {
        // Added with the first album that fits nowhere else; the flag keeps it from being listed
        // again for the next one.
        if (!unknownListed) folders.push_back(unknown);
        unknownListed = true;
        unknown->addAlbum(album);
      }
    }
  // Set once the categories are filled, so the library's list goes from the old tree to the
  // complete new one in a single step.
  setFolders(folders);
}

// iPhoto.

std::shared_ptr<ODIPhotoCategoryItem> ODIPhotoCategoryItem::categoryWithName(const std::string& name,
                                                                            const Ptr& parent) {
  return makeCategory<ODIPhotoCategoryItem>(name, parent);
}

std::shared_ptr<ODIPhotoAlbumItem> ODIPhotoAlbumItem::albumWithName(const std::string& name,
                                                                   const std::vector<std::string>& fileIDs,
                                                                   const std::string& iconPath) {
  return makeAlbum<ODIPhotoAlbumItem>(name, fileIDs, iconPath);
}

const ODPhotoAppLibraryTraits& ODIPhotoLibraryItem::libraryTraits() {
  static const ODPhotoAppLibraryTraits traits{"AlbumData.xml",
                                              "~/Library/Preferences/com.apple.iPhoto.plist",
                                              "RootDirectory",
                                              "iPhoto Library",
                                              getLocalizedString("iPhoto"),
                                              "ODBrowserUsesAlternativeIPhotoLibrary",
                                              "alternativeIPhotoLibraryPath"};
  return traits;
}

std::shared_ptr<ODIPhotoLibraryItem> ODIPhotoLibraryItem::libraryItem() {
  return makeLibrary<ODIPhotoLibraryItem>();
}

void ODIPhotoLibraryItem::collectAlbumsAndCategories(const PropertyValue* data) {
  // Without data the listed categories are left alone instead of being replaced by empty ones.
  if (!data) return;
  const Ptr me = self();
  const auto category = [&me](const char* key) {
    return ODIPhotoCategoryItem::categoryWithName(getLocalizedString(key), me);
  };
  const auto library = category("LIBRARY"), recent = category("RECENT"), albums = category("ALBUMS"),
             events = category("EVENTS");
  const std::string base = joined(url(), events->displayName());
  if (const PropertyValue::Array* list = arrayFor(data, "List of Albums"))
    for (const PropertyValue& entry : *list) {
      const std::string name = stringFor(&entry, "AlbumName");
      auto album = ODIPhotoAlbumItem::albumWithName(name, keyListFor(&entry), joined(base, name));
      // The name is tested before the type, so "Photos" goes to the library category whatever its
      // type. An album with another type, or with none, ends up among the recent ones.
      if (name == "Photos") library->addAlbum(album);
      else if (stringFor(&entry, "Album Type") == "Regular") albums->addAlbum(album);
      else recent->addAlbum(album);
    }
  // Rolls are kept in a list of their own, with their own name key, and become the albums of the
  // events category. If the list is missing, that category is still shown but empty.
  if (const PropertyValue::Array* rolls = arrayFor(data, "List of Rolls"))
    for (const PropertyValue& entry : *rolls) {
      const std::string name = stringFor(&entry, "RollName");
      events->addAlbum(ODIPhotoAlbumItem::albumWithName(name, keyListFor(&entry), joined(base, name)));
    }
  setFolders({library, events, recent, albums});
}

}  // namespace od
