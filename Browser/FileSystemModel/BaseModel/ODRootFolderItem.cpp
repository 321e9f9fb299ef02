/*
 * Builds the top of the folder tree and keeps it in step with the system. The root works in one of
 * two modes: from a list of given paths, whose parent folders it watches, or from the mounted
 * volumes, which a shared watcher polls through the mount table. reloadContents builds everything
 * anew, while fileSystemChanged compares the shown folders with the current paths and changes just
 * the difference. Devices, service folders and libraries are logical children that are made on
 * demand and reused over reloads. Mode and path list are guarded by lock_, which is released
 * before the contents are rebuilt.
 */
#include "Browser/FileSystemModel/BaseModel/ODRootFolderItem.h"
#include "Browser/FileSystemModel/BaseModel/ODMediaLibraryItems.h"
#include "Browser/FileSystemModel/BaseModel/ODPhotoAppLibraryItems.h"
#include "Browser/FileSystemModel/BaseModel/ODSpotlightItem.h"
#include "Browser/FileSystemModel/BaseModel/ODVersionsFolderItem.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>

#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Platform/AppKit/Workspace.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {

// The names of the installed service folder makers, in their order.
std::vector<std::string> rootServiceFolderNames();

// HOME counts if it is an absolute path; otherwise the user database is asked. The result can be
// empty, which callers have to check.
std::string userHomeFolder() {
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return std::string();
}

namespace {

std::string computerName() {
  // The buffer is zeroed and its last byte is never offered to gethostname, so even a name that
  // fills the rest ends in a zero.
  char name[HOST_NAME_MAX + 1] = {};
  if (gethostname(name, sizeof name - 1) != 0 || !name[0]) return "localhost";
  return name;
}


bool isDirectoryPath(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}


// "/Volumes/A" gives "/Volumes", "/A" gives "/", and a name without a slash gives an empty string,
// which updateSubscriptions skips.
std::string parentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

constexpr std::chrono::milliseconds kVolumePollInterval(2000);
std::atomic<ODVolumeWatcher::MountTableReader> gMountTableReader{nullptr};

std::string readMountTable() {
  std::ifstream in("/proc/self/mountinfo", std::ios::binary);
  std::string text;
  char buffer[4096];
  // A mount table is small; more than 4 MiB is not read on.
  while (in && text.size() < (4u << 20)) {
    in.read(buffer, sizeof buffer);
    // The last read usually comes up short and fails the stream, yet gcount still tells how many
    // bytes arrived; they are appended before the loop ends.
    text.append(buffer, std::size_t(in.gcount()));
  }
  return text;
}

/// The mount points of a mount table (the fifth field, its octal escapes undone), sorted.
std::vector<std::string> mountPointsOf(const std::string& table) {
  std::vector<std::string> points;
  std::istringstream lines(table);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string field;
    // The loop has no body because the extraction is in its condition: after five rounds field
    // holds the fifth value. From "36 35 98:0 / /mnt rw" that is "/mnt". A shorter line fails the
    // stream and is skipped below.
    for (int i = 0; i < 5 && fields >> field; ++i) {
    }
    if (!fields) continue;
    const std::string point = unescapeMountField(field);
    points.push_back(point);
  }
  // check() relies on this order: it compares two lists as a whole and forms set differences,
  // which need sorted input. Several mounts on one point count as one.
  std::sort(points.begin(), points.end());
  points.erase(std::unique(points.begin(), points.end()), points.end());
  return points;
}

// The root handed out by copySharedRootFolderItem; users counts the copies not yet released, and
// the root is dropped when it falls to 0.
struct SharedRoot {
  std::mutex lock;
  std::shared_ptr<ODRootFolderItem> root;
  long users = 0;
};

SharedRoot& sharedRoot() {
  static SharedRoot* shared = new SharedRoot;  // kept for the process
  return *shared;
}

}  // namespace

ODVolumeWatcher& ODVolumeWatcher::shared() {
  static ODVolumeWatcher* watcher = new ODVolumeWatcher;  // kept for the process; main thread only
  return *watcher;
}

void ODVolumeWatcher::setMountTableReader(MountTableReader reader) { gMountTableReader.store(reader); }

// The first user starts the watching, later ones are just counted. Clearing known_ makes the first
// check record the present mount points without reporting them as new, even if they changed while
// nobody was watching.
void ODVolumeWatcher::addUser() {
  if (users_++ > 0) return;
  wake_ = std::make_unique<WorkspaceWakeWatcher>([] {
    performOnMainThread(
        [] { ODNotificationCenter::defaultCenter().postNotificationName(kNSWorkspaceDidWakeNotification, nullptr); });
  });
  known_ = false;
  check();
  schedule();
}

// Calls beyond the number of users are ignored. When the last user leaves, the pending poll is
// cancelled and the wake watcher dropped.
void ODVolumeWatcher::removeUser() {
  if (users_ <= 0 || --users_ > 0) return;
  if (next_) cancelDelayedCall(next_);
  next_ = 0;
  wake_.reset();
}

void ODVolumeWatcher::schedule() {
  next_ = performOnMainThreadAfterDelay(kVolumePollInterval, [this] {
    // This call has fired, so its handle is forgotten first; otherwise a removeUser during check()
    // would cancel a call that is already spent.
    next_ = 0;
    if (users_ <= 0) return;
    check();
    schedule();
  });
}

// Going from "/", "/a" to "/", "/b" gives added "/b" and removed "/a", so both notifications are
// posted, mount first. They carry no paths: observers have to find out for themselves what
// changed.
void ODVolumeWatcher::check() {
  const MountTableReader reader = gMountTableReader.load();
  std::vector<std::string> points = mountPointsOf(reader ? reader() : readMountTable());
  if (!known_) {
    mountPoints_ = std::move(points);
    known_ = true;
    return;
  }
  if (points == mountPoints_) return;
  std::vector<std::string> added, removed;
  std::set_difference(points.begin(), points.end(), mountPoints_.begin(), mountPoints_.end(),
                      std::back_inserter(added));
  std::set_difference(mountPoints_.begin(), mountPoints_.end(), points.begin(), points.end(),
                      std::back_inserter(removed));
  // The new list is stored before anything is posted, so an observer that leads to another check
  // compares with the current state and does not report the same change twice.
  mountPoints_ = std::move(points);
  ODNotificationCenter& center = ODNotificationCenter::defaultCenter();
  if (!added.empty()) center.postNotificationName(kNSWorkspaceDidMountNotification, nullptr);
  if (!removed.empty()) center.postNotificationName(kNSWorkspaceDidUnmountNotification, nullptr);
}

// The computer's name serves as both URL and display name. Without the user default the root
// starts in path mode with an empty list, which leaves the home folder as its one real folder.
ODRootFolderItem::ODRootFolderItem() : ODFolderItem(computerName(), nullptr) {
  displayName_ = url_;
  visible_ = true;
  usePathes_ = !UserDefaults::standardUserDefaults().boolForKey("ODBrowserAutomaticVolumesDiscovery");
}

std::shared_ptr<ODRootFolderItem> ODRootFolderItem::make() {
  std::shared_ptr<ODRootFolderItem> root(new ODRootFolderItem());
  // Registering needs a weak pointer to the root, which exists only once a shared_ptr owns it, so
  // this cannot be done in the constructor.
  if (!root->usePathes_) root->registerForFileSystemNotifications();
  return root;
}

std::shared_ptr<ODRootFolderItem> ODRootFolderItem::copySharedRootFolderItem() {
  SharedRoot& shared = sharedRoot();
  std::lock_guard guard(shared.lock);
  if (!shared.root) {
    shared.root = make();
    shared.users = 0;
  }
  ++shared.users;
  return shared.root;
}

void ODRootFolderItem::releaseSharedRootFolderItem() {
  SharedRoot& shared = sharedRoot();
  // The last reference is moved out under the lock and let go after the inner block, so the root's
  // destructor, which calls the watcher and the listener, does not run while the lock is held.
  std::shared_ptr<ODRootFolderItem> last;
  {
    std::lock_guard guard(shared.lock);
    if (shared.users <= 0) return;
    if (--shared.users == 0) last = std::move(shared.root);
  }
}

// shared_from_this cannot be used during destruction, so the listener is given the weak pointer
// that updateSubscriptions stored.
ODRootFolderItem::~ODRootFolderItem() {
  unregisterForFileSystemNotifications();
  if (rootSubscribed_) ODFileSystemListener::sharedListener().removeObserver(rootSubscription_);
}

std::shared_ptr<ODRootFolderItem> ODRootFolderItem::rootSelf() {
  return std::static_pointer_cast<ODRootFolderItem>(shared_from_this());
}

std::string ODRootFolderItem::cacheId() const {
  std::lock_guard guard(lock_);
  return cacheId_;
}

void ODRootFolderItem::setCacheId(const std::string& cacheId) {
  std::lock_guard guard(lock_);
  cacheId_ = cacheId;
}

std::shared_ptr<ODSharedCache> ODRootFolderItem::cacheGroup() { return ODSharedCache::cacheGroup(cacheId()); }

bool ODRootFolderItem::usePathes() const {
  std::lock_guard guard(lock_);
  return usePathes_;
}

std::vector<std::string> ODRootFolderItem::rootItemsPathArray() const {
  std::lock_guard guard(lock_);
  return pathes_;
}

// The real folders the root should show now. In path mode, entries that are no directories or lie
// inside the home folder are left out; in volume mode, hidden volumes are left out but "/" stays
// in any case. The home folder is appended unless already present.
std::vector<std::string> ODRootFolderItem::pathes() const {
  const std::string home = userHomeFolder();
  std::vector<std::string> paths;
  if (usePathes()) {
    for (const std::string& path : rootItemsPathArray())
      if (isDirectoryPath(path) && !isPathInsideFolder(path, home)) paths.push_back(path);
  } else {
    for (const std::string& volume : workspaceMountedVolumePaths())
      if (isFileVisibleAtPathWithNoFilter(volume) || volume == "/") paths.push_back(volume);
  }
  if (!home.empty() && std::find(paths.begin(), paths.end(), home) == paths.end()) paths.push_back(home);
  return paths;
}

// Turns paths into children of this root. Packages, logical items, invisible items and plain files
// are dropped, so the result can be shorter than the input.
std::vector<ODItem::Ptr> ODRootFolderItem::folderItemsWithPathes(const std::vector<std::string>& paths) {
  std::vector<Ptr> items;
  const Ptr me = shared_from_this();
  for (const std::string& path : paths) {
    Ptr item = itemWithPath(path, me);
    if (item && item->isFolder() && !item->isPackage() && !item->isLogical() && item->isVisible())
      items.push_back(item);
  }
  return items;
}

// The order here is the order handed to setFolders: real folders, devices, service folders,
// libraries. The root itself never holds files.
void ODRootFolderItem::reloadContents() {
  std::vector<Ptr> folders = folderItemsWithPathes(pathes());
  if (const auto devices = icaControllerItem()) folders.push_back(devices);
  for (const std::string& service : rootServiceFolderNames())
    if (const auto folder = serviceFolderItem(service)) folders.push_back(folder);
  for (const std::shared_ptr<ODFolderItem>& library : libraryItems()) folders.push_back(library);
  setFolders(folders);
  setFiles({});
}

std::vector<std::shared_ptr<ODFolderItem>> ODRootFolderItem::libraryItems() {
  const UserDefaults& defaults = UserDefaults::standardUserDefaults();
  std::vector<std::shared_ptr<ODFolderItem>> libraries;
  if (defaults.boolForKey("ODBrowserShowMediaLibrary")) {
    if (!mediaLibraryItem_) mediaLibraryItem_ = ODMediaLibrary::make(rootSelf());
    libraries.push_back(mediaLibraryItem_);
  }
  // A library found once is kept while it exists; one copied in later is found at the
  // next reload.
  const auto photoLibrary = [&](std::shared_ptr<ODFolderItem>& kept, const char* key, const auto& traits,
                                const auto& maker) {
    // With the default switched off the library is not listed, but the item is kept and can be
    // used again when it is switched on.
    if (!defaults.boolForKey(key)) return;
    if (!ODGeneralPhotoAppLibrayItem::libraryExists(traits)) {
      kept.reset();
      return;
    }
    // A kept item is reused as long as the library path is the same; choosing another library
    // makes a new item. The maker may still return none, hence the check that follows.
    if (!kept || kept->path() != ODGeneralPhotoAppLibrayItem::libraryPath(traits)) kept = maker();
    if (kept) libraries.push_back(kept);
  };
  photoLibrary(apertureItem_, "ODBrowserShowApertureLibrary", ODApertureLibraryItem::libraryTraits(),
               [] { return std::shared_ptr<ODFolderItem>(ODApertureLibraryItem::libraryItem()); });
  photoLibrary(iPhotoItem_, "ODBrowserShowIPhotoLibrary", ODIPhotoLibraryItem::libraryTraits(),
               [] { return std::shared_ptr<ODFolderItem>(ODIPhotoLibraryItem::libraryItem()); });
  return libraries;
}

// Switches from path mode to volume mode and does nothing if already there. The watch on the
// parent folders is given up, since changes now come from the mount, unmount and wake
// notifications.
void ODRootFolderItem::setRootItemsByVolumesList() {
  {
    std::lock_guard guard(lock_);
    if (!usePathes_) return;
    usePathes_ = false;
  }
  if (rootSubscribed_) ODFileSystemListener::sharedListener().removeObserver(rootSubscription_);
  rootSubscribed_ = false;
  registerForFileSystemNotifications();
  reloadContents();
  noteFolderDidChange(rootSelf());
}

bool ODRootFolderItem::setRootItemsByPath(const std::vector<std::string>& paths) {
  // The old mode has to be looked at before the flag changes below: leaving volume mode also gives
  // up the volume watcher.
  if (!usePathes()) unregisterForFileSystemNotifications();
  {
    std::lock_guard guard(lock_);
    pathes_ = paths;
    usePathes_ = true;
  }
  // Subscriptions are derived from the stored paths, so they follow the assignment above. lock_ is
  // free again by now, as the calls from here on take it themselves.
  updateSubscriptions();
  reloadContents();
  noteFolderDidChange(rootSelf());
  return true;
}

// Like setRootItemsByPath, but the paths are added behind the present ones. Coming from volume
// mode, this brings back the list kept from before, extended by the new paths.
bool ODRootFolderItem::addRootItemsByPath(const std::vector<std::string>& paths) {
  if (!usePathes()) unregisterForFileSystemNotifications();
  {
    std::lock_guard guard(lock_);
    pathes_.insert(pathes_.end(), paths.begin(), paths.end());
    usePathes_ = true;
  }
  updateSubscriptions();
  reloadContents();
  noteFolderDidChange(rootSelf());
  return true;
}

// Stored tokens mean registered, so a second call adds neither a watcher user nor observers. The
// observers hold the root weakly and so neither keep it alive nor touch it once it is gone.
void ODRootFolderItem::registerForFileSystemNotifications() {
  if (!workspaceTokens_.empty()) return;
  ODVolumeWatcher::shared().addUser();
  std::weak_ptr<ODItem> weak = weak_from_this();
  for (const char* name :
       {kNSWorkspaceDidMountNotification, kNSWorkspaceDidUnmountNotification, kNSWorkspaceDidWakeNotification}) {
    workspaceTokens_.push_back(ODNotificationCenter::defaultCenter().addObserver(
        name, ODNotificationCenter::InfoObserver([weak](const ODNotificationCenter::Notification&) {
          if (auto root = std::static_pointer_cast<ODRootFolderItem>(weak.lock())) root->fileSystemChanged();
        })));
  }
}

// The counterpart of the registration; the token check keeps addUser and removeUser paired, so
// calling this in path mode or from the destructor is harmless.
void ODRootFolderItem::unregisterForFileSystemNotifications() {
  if (workspaceTokens_.empty()) return;
  ODVolumeWatcher::shared().removeUser();
  for (ODNotificationCenter::Token token : workspaceTokens_) ODNotificationCenter::defaultCenter().removeObserver(token);
  workspaceTokens_.clear();
}

// Watches the parent of each given path, because the appearing or vanishing of "/Volumes/A" is a
// change in "/Volumes". The old subscriptions go first, so paths no longer in the list are not
// watched on.
void ODRootFolderItem::updateSubscriptions() {
  ODFileSystemListener& listener = ODFileSystemListener::sharedListener();
  std::weak_ptr<ODFileSystemObserver> me = std::static_pointer_cast<ODFileSystemObserver>(rootSelf());
  listener.removeObserver(me);
  for (const std::string& path : rootItemsPathArray())
    if (const std::string parent = parentOf(path); !parent.empty()) listener.addObserver(me, parent);
  rootSubscription_ = me;
  rootSubscribed_ = true;
}

void ODRootFolderItem::folderDidChange(const ODNotificationCenter::Notification&) { fileSystemChanged(); }

// Compares shown and wanted folders. With "/A" and "/B" shown and "/B" and "/C" wanted, "/B" is
// struck from the map, "/C" is added, and "/A" is left over and removed. Logical folders stay out
// of the map, otherwise devices and libraries would be taken for vanished folders.
void ODRootFolderItem::fileSystemChanged() {
  std::map<std::string, Ptr> entries;
  for (const Ptr& folder : foldersOnlyVisible(false))
    if (!folder->isLogical()) entries[folder->url()] = folder;
  std::vector<std::string> added;
  for (const std::string& path : pathes()) {
    if (entries.erase(path) == 0) added.push_back(path);
  }
  bool changed = !added.empty() && addItemsWithPathes(added);
  std::vector<Ptr> gone;
  for (const auto& [path, folder] : entries) gone.push_back(folder);
  // removeItems stands on the left so that it runs even when something was added; the other way
  // round, the short circuit would skip it.
  changed = removeItems(gone) || changed;
  if (changed) noteFolderDidChange(rootSelf());
}

namespace {
// Guards both the devices maker and the list of service makers below.
std::mutex gDevicesFolderMakerLock;
std::function<std::shared_ptr<ODFolderItem>(const ODItem::Ptr&)> gDevicesFolderMaker;
std::vector<std::pair<std::string, std::function<std::shared_ptr<ODFolderItem>(const ODItem::Ptr&)>>> gServiceFolderMakers;
}  // namespace

std::vector<std::string> rootServiceFolderNames() {
  std::lock_guard guard(gDevicesFolderMakerLock);
  std::vector<std::string> names;
  for (const auto& [name, maker] : gServiceFolderMakers) names.push_back(name);
  return names;
}

// Setting a maker for a known service replaces it in place, so the service keeps its position
// among the root's folders. A folder the root has already made for it stays in use.
void ODRootFolderItem::setServiceFolderMaker(const std::string& service,
                                             std::function<std::shared_ptr<ODFolderItem>(const Ptr& root)> maker) {
  std::lock_guard guard(gDevicesFolderMakerLock);
  for (auto& entry : gServiceFolderMakers)
    if (entry.first == service) {
      entry.second = std::move(maker);
      return;
    }
  gServiceFolderMakers.emplace_back(service, std::move(maker));
}

// The maker is copied under the lock and called outside it, so it may use the maker functions
// itself. Its result is remembered even when null, so it is asked once per root; without a maker
// nothing is stored, and one installed later is found at the next reload.
std::shared_ptr<ODFolderItem> ODRootFolderItem::serviceFolderItem(const std::string& service) {
  if (auto it = serviceItems_.find(service); it != serviceItems_.end()) return it->second;
  std::function<std::shared_ptr<ODFolderItem>(const ODItem::Ptr&)> maker;
  {
    std::lock_guard guard(gDevicesFolderMakerLock);
    for (const auto& [name, m] : gServiceFolderMakers)
      if (name == service) maker = m;
  }
  if (!maker) return nullptr;
  return serviceItems_[service] = maker(rootSelf());
}

void ODRootFolderItem::setDevicesFolderMaker(std::function<std::shared_ptr<ODFolderItem>(const Ptr& root)> maker) {
  std::lock_guard guard(gDevicesFolderMakerLock);
  gDevicesFolderMaker = std::move(maker);
}

// Unlike a service folder, a null result is not final here: the maker is asked again at the next
// call.
std::shared_ptr<ODFolderItem> ODRootFolderItem::icaControllerItem() {
  if (!devicesItem_) {
    std::function<std::shared_ptr<ODFolderItem>(const ODItem::Ptr&)> maker;
    {
      std::lock_guard guard(gDevicesFolderMakerLock);
      maker = gDevicesFolderMaker;
    }
    if (maker) devicesItem_ = maker(rootSelf());
  }
  return devicesItem_;
}

// Made at the first request and then kept. This item and the two below are not among the folders
// that reloadContents lists; callers get them through these methods.
std::shared_ptr<ODSpotlightItem> ODRootFolderItem::spotlightItem() {
  if (!spotlightItem_) spotlightItem_ = ODSpotlightItem::make(rootSelf());
  return spotlightItem_;
}

std::shared_ptr<ODVersionsFolderItem> ODRootFolderItem::versionsFolderItem() {
  if (!versionsFolderItem_) versionsFolderItem_ = ODVersionsFolderItem::make(rootSelf());
  return versionsFolderItem_;
}

std::shared_ptr<ODFlatFolderItem> ODRootFolderItem::flatFolderItem() {
  if (!flatFolderItem_) flatFolderItem_ = ODFlatFolderItem::make(rootSelf());
  return flatFolderItem_;
}

}  // namespace od
