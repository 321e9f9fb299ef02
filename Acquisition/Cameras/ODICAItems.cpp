/*
 * Presents a connected camera and its listed files as items of the browser's tree and carries
 * their metadata, previews, downloads and deletions. Items enter a table of weak references under
 * their URL, so that code holding only the URL can reach the live item. Metadata and thumbnails go
 * round a loop: a getter's first call sends the request, the device's notification reaches the
 * camera item, that sets a flag on the matching file item, and later calls return the data. A
 * download runs from copyToPathAsync through the device's callback to a finish notification, so an
 * observer has to be in place before the call. Changes on the camera come in as notifications too,
 * and update the list of children and the size sum.
 */
#include "Acquisition/Cameras/ODICAItems.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>

#include "Backend/Shared/Batch/CameraDownload.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/Files/PlainFileNames.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Platform/CarbonCore/Files.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ImageIO/JPEGThumbnail.h"

namespace od {

namespace {

// Seconds from 1 January 1970 to 1 January 2001, the epoch of the items' dates.
constexpr double kCameraSeconds1970To2001 = 978307200.0;

// The format may take at most two doubles; it can come from a translation, so the compiler cannot
// check it. Text beyond 95 characters is cut off, not written past the buffer.
std::string cameraFormat(const char* format, double a, double b) {
  char text[96];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

// The pointer leads into the map and holds only as long as the map does. Null tells a missing key
// from a stored 0.
const double* cameraValue(const ODCameraMetadata& metadata, const char* key) {
  const auto it = metadata.find(key);
  return it == metadata.end() ? nullptr : &it->second;
}

// Held only while the provider is stored or copied, not while it runs.
std::mutex gCameraProgramLock;
std::function<std::string()> gCameraProgramProvider;

// Guards the table below, whose weak references keep no item alive.
std::mutex gCameraItemsLock;
std::map<std::string, std::weak_ptr<ODItem>> gCameraItems;

}  // namespace

// Each registration first sweeps out the entries of dead items, so that the table does not grow
// with every reload. An item with a URL already present takes over the entry, as happens when a
// camera is reloaded and its files get new items.
void registerCameraItem(const ODItem::Ptr& item) {
  if (!item) return;
  std::lock_guard guard(gCameraItemsLock);
  for (auto it = gCameraItems.begin(); it != gCameraItems.end();) it = it->second.expired() ? gCameraItems.erase(it) : std::next(it);
  gCameraItems[item->url()] = item;
}

// The weak reference is turned into a strong one here, so the caller's item cannot die while it is
// in use. An unknown URL and one whose item has died both give null.
ODItem::Ptr cameraItemWithURL(const std::string& url) {
  std::lock_guard guard(gCameraItemsLock);
  const auto it = gCameraItems.find(url);
  return it == gCameraItems.end() ? nullptr : it->second.lock();
}

// "A/B" becomes "A:B", and an empty name "untitled", so that a name always fills exactly one
// segment.
std::string cameraURLSegment(const std::string& name) {
  std::string out = name.empty() ? std::string("untitled") : name;
  std::replace(out.begin(), out.end(), '/', ':');
  return out;
}

// ---- Metadata texts ---------------------------------------------------------------------------

std::optional<std::string> cameraDimensionsText(const std::optional<ODCameraMetadata>& metadata) {
  if (!metadata) return std::nullopt;
  const double* w = cameraValue(*metadata, "PixelWidth");
  const double* h = cameraValue(*metadata, "PixelHeight");
  // A zero or negative side counts as unknown, just like a missing one.
  if (!w || !h || *w <= 0 || *h <= 0) return std::nullopt;
  char text[64];
  std::snprintf(text, sizeof text, "%ldx%ld", long(*w), long(*h));
  return std::string(text);
}

std::string cameraResolutionText(const std::optional<ODCameraMetadata>& metadata) {
  const std::string format = getLocalizedString("%.1fx%.1f ppi");
  const char* f = format.c_str();
  const double* xp = metadata ? cameraValue(*metadata, "{TIFF}.XResolution") : nullptr;
  const double* yp = metadata ? cameraValue(*metadata, "{TIFF}.YResolution") : nullptr;
  if (!xp && !yp) return cameraFormat(f, 72, 72);
  // A missing value becomes 0, so that the next two tests treat absent and zero alike: X = 300
  // without Y gives 300 for both. A negative value passes neither test and ends at the 72
  // fallback.
  float x = xp ? float(*xp) : 0.0f;
  float y = yp ? float(*yp) : 0.0f;
  if (x == 0 && y > 0) x = y;
  if (x > 0 && y == 0) y = x;
  if (x > 0 && y > 0) return cameraFormat(f, x, y);
  return cameraFormat(f, 72, 72);
}

std::optional<double> cameraExposureSeconds(const ODCameraMetadata& metadata) {
  // ShutterSpeedValue is the APEX value, -log2 of the time: it is no time of its own.
  if (const double* t = cameraValue(metadata, "{Exif}.ExposureTime"); t && *t > 0 && std::isfinite(*t)) return *t;
  // Reached when the exposure time is missing, not above 0 or not finite. A value of 7 gives 2^-7,
  // or 1/128 s; the bound of 64 rejects values whose power of two would be no sensible time.
  if (const double* apex = cameraValue(metadata, "{Exif}.ShutterSpeedValue"); apex && std::isfinite(*apex) &&
                                                                               std::fabs(*apex) < 64)
    return std::exp2(-*apex);
  return std::nullopt;
}

// Each known part is added with a space behind it, so that any of them can be missing without
// leaving a gap in the text.
std::optional<std::string> cameraShortSummary(const ODCameraMetadata& metadata) {
  std::string text;
  char part[64];
  if (const double* f = cameraValue(metadata, "{Exif}.FNumber")) {
    std::snprintf(part, sizeof part, "f%.1f ", *f);
    text += part;
  }
  if (const std::optional<double> seconds = cameraExposureSeconds(metadata)) {
    const float v = float(*seconds);
    // 0.008 s reads as "1/125s" and 2 s as "2.0s". A time too small for a float has become 0 here
    // and takes the other branch, which keeps it out of the division.
    if (v < 1 && v > 0) {
      // The nearest whole denominator: 1/3 s is stored as 0.333..., whose reciprocal a
      // truncation would turn into 2.
      std::snprintf(part, sizeof part, "%ld/%lds ", 1L, long(std::lround(1.0 / double(v))));
    } else {
      std::snprintf(part, sizeof part, "%.1fs ", double(v));
    }
    text += part;
  }
  if (const double* mm = cameraValue(metadata, "{Exif}.FocalLength")) {
    std::snprintf(part, sizeof part, "%.1fmm ", *mm);
    text += part;
  }
  if (const double* iso = cameraValue(metadata, "{Exif}.ISOSpeedRatings")) {
    std::snprintf(part, sizeof part, "ISO%ld ", long(*iso));
    text += part;
  }
  // Empty text means that no part was known; otherwise the last character is the space behind the
  // last part.
  if (text.size() < 2) return std::nullopt;
  text.pop_back();
  return text;
}

ODPreviewInformation cameraExifInformation(const std::optional<ODCameraMetadata>& metadata) {
  ODPreviewInformation info;
  if (!metadata) return info;
  if (auto summary = cameraShortSummary(*metadata)) info[kODPreviewImagePropertyExifShortKey] = PropertyValue(*summary);
  // Only the lowest bit counts: 25 is a flash that fired, 24 one that did not. Without the key the
  // entry is left out, so unknown stays distinct from "no flash".
  if (const double* flash = cameraValue(*metadata, "{Exif}.Flash"))
    info[kODPreviewImagePropertyExifFlashKey] = PropertyValue((long(*flash) & 1) != 0);
  if (const double* orientation = cameraValue(*metadata, "Orientation"))
    info[kODPreviewImagePropertyExifRotationKey] = PropertyValue(*orientation > 1);
  return info;
}

// ---- Camera files ---------------------------------------------------------------------------------

ODICAFileItem::ODICAFileItem(const ODCameraFilePtr& file, const std::shared_ptr<ODICADeviceItem>& parent)
    : ODItem(std::string(), parent), file_(file) {
  // The camera's folder is expected to begin with a slash, as the scan starts behind it.
  // "/DCIM/100" is taken apart into "DCIM" and "100", each made a URL segment of its own; an empty
  // segment between two slashes becomes "untitled".
  std::string folder;
  for (std::size_t start = 1; start < file->folder().size();) {
    const std::size_t end = file->folder().find('/', start);
    folder += "/" + cameraURLSegment(file->folder().substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // The URL has to be complete when the constructor ends, because itemWithItem registers the item
  // under it right afterwards.
  url_ = (parent ? parent->url() : std::string()) + folder + "/" + cameraURLSegment(file->name());
  displayName_ = file->name().empty() ? getLocalizedString("Unknown") : file->name();
  fileSize_ = forkSize_ = file->size();
  // A time of 0 means that the camera gave none, and the dates stay unset. Otherwise the Unix time
  // is moved to the 2001 epoch: 978307260 becomes 60.
  if (file->modificationTime() != 0)
    fileCreationDate_ = fileModificationDate_ = double(file->modificationTime()) - kCameraSeconds1970To2001;
  locked_ = visible_ = canBeRead_ = hasCustomIcon_ = true;
  canBeWritten_ = false;
  // This is the camera's answer at the time the item is made; canBeRemovedFromCamera asks again on
  // each call.
  canBeRemoved_ = parent && parent->allowRemoveFromCamera();
}

ODICAFileItem::Ptr ODICAFileItem::itemWithItem(const ODCameraFilePtr& file,
                                               const std::shared_ptr<ODICADeviceItem>& parent) {
  // No file gives no item, and callers leave it out of their lists. The constructor is private, so
  // that an item made here is also registered.
  if (!file) return nullptr;
  Ptr item(new ODICAFileItem(file, parent));
  registerCameraItem(item);
  return item;
}

// Null when there is no parent or it is no camera, which is why the callers test the result before
// they use it.
std::shared_ptr<ODICADeviceItem> ODICAFileItem::camera() const {
  return std::dynamic_pointer_cast<ODICADeviceItem>(parent());
}

bool ODICAFileItem::canBeRemovedFromCamera() const {
  const auto cam = camera();
  return cam && cam->allowRemoveFromCamera();
}

std::optional<ODCameraMetadata> ODICAFileItem::itemMetadata() {
  // The exchange lets exactly one caller send the request, even when several threads ask at once.
  // That first call returns none; later ones do too until sideDataReceived has set the fetched
  // flag.
  if (!metadataRequested_.exchange(true)) {
    if (const auto cam = camera(); cam && cam->device()) cam->device()->requestMetadata(file_);
    return std::nullopt;
  }
  if (!metadataFetched_) return std::nullopt;
  return file_->metadata();
}

// Works like itemMetadata but with flags of its own, so either request can be sent and answered
// without the other.
std::optional<std::vector<std::uint8_t>> ODICAFileItem::itemThumbnail() {
  if (!thumbnailRequested_.exchange(true)) {
    if (const auto cam = camera(); cam && cam->device()) cam->device()->requestThumbnail(file_);
    return std::nullopt;
  }
  if (!thumbnailFetched_) return std::nullopt;
  return file_->thumbnail();
}

// Each of these three sends the metadata request if nobody has yet. Until the answer is in, the
// dimensions are none, the resolution reads 72 by 72 and the information is empty.
std::optional<std::string> ODICAFileItem::dimensions() { return cameraDimensionsText(itemMetadata()); }
std::string ODICAFileItem::resolution() { return cameraResolutionText(itemMetadata()); }
ODPreviewInformation ODICAFileItem::exifInformation() { return cameraExifInformation(itemMetadata()); }

// The metadata is taken once and used for all entries, so that they describe the same state even
// if the answer arrives in between.
ODPreviewInformation ODICAFileItem::exifInfo() {
  const std::optional<ODCameraMetadata> metadata = itemMetadata();
  ODPreviewInformation info = cameraExifInformation(metadata);
  if (auto d = cameraDimensionsText(metadata)) info[kODPreviewImagePropertyExifDimensionsKey] = PropertyValue(*d);
  info[kODPreviewImagePropertyExifResolutionKey] = PropertyValue(cameraResolutionText(metadata));
  return info;
}

ODPreviewImageParent::Facts ODICAFileItem::previewParentFacts() const {
  Facts facts = ODItem::previewParentFacts();
  // Only what has arrived: the facts never start a request of their own.
  if (metadataFetched_) {
    const std::optional<ODCameraMetadata> metadata = file_->metadata();
    ODPreviewInformation info = cameraExifInformation(metadata);
    if (auto d = cameraDimensionsText(metadata)) info[kODPreviewImagePropertyExifDimensionsKey] = PropertyValue(*d);
    info[kODPreviewImagePropertyExifResolutionKey] = PropertyValue(cameraResolutionText(metadata));
    facts.exifInfo = info;
  }
  return facts;
}

// The first call normally gives a record without a picture, as the thumbnail has only just been
// asked for. When both answers are in, sideDataReceived drops the cached preview and has it made
// again, and this call then finds the data.
std::shared_ptr<ODPreviewImage> ODICAFileItem::previewImageAtPath(const std::string& path, const std::string& title,
                                                                  CGSize size, std::uint32_t) {
  // Both requests go out together, so that the preview is made once when both are in.
  itemMetadata();
  const std::optional<std::vector<std::uint8_t>> thumbnail = itemThumbnail();
  auto preview = ODPreviewImage::imageWithPath(path, size, kODPreviewTypeRecordOnly, title, *this);
  if (preview && thumbnail && !thumbnail->empty()) {
    // The longer side sets the thumbnail's size, held between 16 and 1024: 2000 by 1500 asks for
    // 1024, and 10 by 8 for 16.
    const double side = std::max(size.width, size.height);
    // A thumbnail that is no JPEG (or a damaged one) leaves the record without a picture.
    if (CGPtr<CGImage> picture{ODCreateJPEGThumbnail(thumbnail->data(), thumbnail->size(),
                                                     std::uint32_t(std::clamp(side, 16.0, 1024.0)), 1)})
      preview->setImage(picture.get());
  }
  return preview;
}

// The block holds the item weakly; if the item has died before the main thread gets to it, nothing
// is posted.
void ODICAFileItem::postFinish() {
  std::weak_ptr<ODItem> weak = weak_from_this();
  performOnMainThread([weak] {
    if (const auto self = weak.lock())
      ODNotificationCenter::defaultCenter().postNotificationName(kODOperationDidFinish, self.get());
  });
}

// Every early return below goes through postFinish: an operation that waits for this item would
// otherwise never go on to its next object.
void ODICAFileItem::copyToPathAsync(const std::string& path, bool deleteAfter) {
  requestedPath_ = path;
  // The result of an earlier download is cleared first, so that an early return cannot be taken
  // for a success with the old path.
  savedPath_.reset();
  downloadFailure_.clear();
  // "/Pictures/A.JPG" splits into "/Pictures" and "A.JPG". A path without a slash, or with its
  // only slash in front, has an empty folder and is not fetched.
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
  const std::string proposed = slash == std::string::npos ? path : path.substr(slash + 1);
  const auto cam = camera();
  if (folder.empty() || proposed.empty() || !cam || !cam->device()) {
    postFinish();
    return;
  }
  // The camera's name goes into a path on disk: a name that could leave the folder is
  // refused (the file is skipped and reported), whatever the camera claims.
  if (!isPlainFileName(file_->name()) || !isPlainFileName(proposed)) {
    hostServices().log("[OD] camera file refused, its name is no plain file name: \"" + file_->name() + "\"");
    postFinish();
    return;
  }
  // The folder can have vanished since the transfer was asked for. Of the early returns this is
  // the one that leaves a reason in downloadFailure_.
  FSRef folderRef{};
  Boolean isFolder = false;
  if (FSPathMakeRef(reinterpret_cast<const UInt8*>(folder.c_str()), &folderRef, &isFolder) != noErr || !isFolder) {
    downloadFailure_ = getLocalizedString("the folder is gone");
    postFinish();
    return;
  }
  ODBContextManager* context = ODBContextManager::sharedInstance();
  std::string name = makeCameraDownloadName(context, &folderRef, proposed);
  // Read back from the reference only after the naming call, which gets its address, so that the
  // path matches what the reference names then.
  const std::string target = POSIXPathOfFSRef(&folderRef);
  // The name is tested again because it may differ from the proposed one that passed the test
  // above.
  if (!isPlainFileName(name) || target.empty()) {
    postFinish();
    return;
  }
  // The callback can run long after this call, so it holds the item and the device weakly and
  // keeps neither alive. The camera file itself is held strongly, as its name and size are needed
  // at the end.
  std::weak_ptr<ODItem> weak = weak_from_this();
  // The camera's copy goes only once the imported file stands whole and right (after its
  // turn and the other steps), never before: the card keeps any picture not imported so.
  std::weak_ptr<ODCameraDevice> device = cam->device();
  const ODCameraFilePtr onCard = file_;
  cam->device()->requestDownload(file_, target, name, false, [weak, device, onCard, deleteAfter](
                                                               const std::optional<std::string>& saved,
                                                               const std::string& failure) {
    // The item may be gone by now. The saved file is still processed and the camera's copy still
    // handled; only the stored results and the notification depend on the item.
    const auto self = std::static_pointer_cast<ODICAFileItem>(weak.lock());
    if (self) {
      self->savedPath_ = saved;
      self->downloadFailure_ = saved ? std::string() : failure;
    }
    if (saved) {
      FSRef ref{};
      Boolean dir = false;
      // The import steps run only if the saved path resolves to a reference. A failure of either
      // part makes this false and keeps the camera's copy.
      const bool right = FSPathMakeRef(reinterpret_cast<const UInt8*>(saved->c_str()), &ref, &dir) == noErr &&
                         processDownloadedFile(ODBContextManager::sharedInstance(), &ref);
      // Only a picture known to have arrived whole (the size the camera listed) leaves the card.
      if (const auto d = device.lock(); d && deleteAfter && right && onCard->size() != 0) d->requestDeleteFile(onCard);
      if (deleteAfter && !right)
        hostServices().log("[OD] \"" + onCard->name() + "\" stays on the camera: its imported file is not whole");
    }
    // Posted last, so that observers reading savedPath and downloadFailure find the final values
    // and the import steps already done.
    if (self)
      ODNotificationCenter::defaultCenter().postNotificationName(kODOperationDidFinish, self.get());
  });
}

// The finish says that the deletion was asked for, not that it has happened: it is posted on the
// calling thread without waiting for the camera. When deleting is not allowed nothing is posted at
// all, so a caller that waits must check canBeRemovedFromCamera first. The item leaves the tree
// only when the device reports the removal.
void ODICAFileItem::removeAsync() {
  if (!canBeRemovedFromCamera()) return;
  if (const auto cam = camera(); cam && cam->device()) cam->device()->requestDeleteFile(file_);
  ODNotificationCenter::defaultCenter().postNotificationName(kODOperationDidFinish, this);
}

// ---- The file-exists question's side of a camera file ---------------------------------------

std::shared_ptr<ODICAFileItemInfo> ODICAFileItemInfo::fileInfoWithItem(const std::shared_ptr<ODICAFileItem>& item) {
  // Null in gives null out, which lets the provider below pass on a failed lookup as it is.
  return item ? std::make_shared<ODICAFileItemInfo>(item) : nullptr;
}

// The observer captures a bare this, so the destructor has to remove it. Naming the item as sender
// keeps the reloads of other items away.
ODICAFileItemInfo::ODICAFileItemInfo(std::shared_ptr<ODICAFileItem> item) : item_(std::move(item)) {
  observation_ = ODNotificationCenter::defaultCenter().addObserver(
      kODItemDidReloadNotification, [this](const std::string&, ODNotificationCenter::Sender) { itemDidReload(); },
      item_.get());
}

ODICAFileItemInfo::~ODICAFileItemInfo() {
  if (observation_) ODNotificationCenter::defaultCenter().removeObserver(observation_);
}

// Passes the item's reload on under this object as sender, since the question knows this object
// and not the item.
void ODICAFileItemInfo::itemDidReload() {
  ODNotificationCenter::defaultCenter().postNotificationName("ODReplaceItemDidReloadNotification", this);
}

// On the first call there is usually no picture yet; the reload notification later tells the
// question to ask again. The dimensions are filled in even when there is no thumbnail to return.
CGPtr<CGImage> ODICAFileItemInfo::copyPreviewImageForSize(CGSize size, bool, ODPreviewInformation* information) {
  // Both requests go out together (once), as for the browser's cells.
  const std::optional<ODCameraMetadata> metadata = item_->itemMetadata();
  const std::optional<std::vector<std::uint8_t>> thumbnail = item_->itemThumbnail();
  if (information)
    if (auto d = cameraDimensionsText(metadata)) (*information)[kODPreviewImagePropertyExifDimensionsKey] = PropertyValue(*d);
  if (!thumbnail || thumbnail->empty()) return CGPtr<CGImage>();
  const double side = std::max(size.width, size.height);
  // A thumbnail that is no JPEG gives no picture.
  return CGPtr<CGImage>(
      ODCreateJPEGThumbnail(thumbnail->data(), thumbnail->size(), std::uint32_t(std::clamp(side, 16.0, 1024.0)), 1));
}

std::uint64_t ODICAFileItemInfo::fileSize() const { return item_->item()->size(); }

ODFileItemInformation::Date ODICAFileItemInfo::fileCreationDate() const {
  // 0 stands for no time known and gives no date, as in the item's constructor.
  const std::int64_t t = item_->item()->modificationTime();
  return t != 0 ? Date(double(t) - kCameraSeconds1970To2001) : std::nullopt;
}

// The camera file supplies a single time, which serves as both dates.
ODFileItemInformation::Date ODICAFileItemInfo::fileModificationDate() const { return fileCreationDate(); }

// May be called repeatedly: the provider is added once. It answers with null for a path that is
// not the URL of a live camera file, a camera's own URL included.
void installCameraFileItemInformation() {
  static std::once_flag once;
  std::call_once(once, [] {
    addFileItemInformationProvider([](const std::string& path) -> std::shared_ptr<ODFileItemInformation> {
      return ODICAFileItemInfo::fileInfoWithItem(std::dynamic_pointer_cast<ODICAFileItem>(cameraItemWithURL(path)));
    });
  });
}

void installCameraImportProgramProvider(std::function<std::string()> provider) {
  std::lock_guard guard(gCameraProgramLock);
  gCameraProgramProvider = std::move(provider);
}

// The provider is copied under the lock and called after its release, so it may take its time or
// even install another provider without a deadlock.
void ODICAFileItem::processDownloadedImages() {
  std::function<std::string()> provider;
  {
    std::lock_guard guard(gCameraProgramLock);
    provider = gCameraProgramProvider;
  }
  std::string program = provider ? provider() : std::string();
  // Only a program the user chose that is an executable file is started (with the
  // files as its arguments, never through a shell).
  struct stat st {};
  // The test for a regular file is needed beside the one for execute permission, because a
  // directory usually passes the latter. A link is judged by the file it leads to.
  if (!program.empty() && (::stat(program.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(program.c_str(), X_OK) != 0))
    program.clear();
  const bool run = !program.empty() && UserDefaults::standardUserDefaults().boolForKey("ODImportCameraApplyAppleScript");
  // Called whether or not a program is run, since the downloaded files need finishing either way;
  // run is true only with a usable program and the setting switched on.
  finishCameraDownload(ODBContextManager::sharedInstance(), run, program);
}

// ---- The camera -----------------------------------------------------------------------------------

ODICADeviceItem::ODICADeviceItem(const ODCameraDevice::Ptr& device, const ODItem::Ptr& parent)
    : ODListFolderItem(device ? device->name() : getLocalizedString("Unknown"), parent), device_(device) {
  // Without a parent this is the root that holds the cameras. Its name must be set before the URL
  // is built from it: the root becomes "ordalith-devices:/Devices" and a camera X in it
  // "ordalith-devices:/Devices/X", given the untranslated name.
  if (!parent) displayName_ = getLocalizedString("Devices");
  url_ = (parent ? parent->url() : std::string("ordalith-devices:")) + "/" + cameraURLSegment(displayName_);
  // The root has no camera behind it and is therefore not visible itself.
  visible_ = device && device->isCamera();
  locked_ = canBeRead_ = hasCustomIcon_ = true;
  canBeWritten_ = canBeRemoved_ = filePackage_ = false;
}

// The order matters. observe needs weak_from_this, which is empty until a shared pointer owns the
// item, so it cannot move into the constructor. Observing before loading means that files
// announced in between are not missed.
ODICADeviceItem::Ptr ODICADeviceItem::deviceWithDevice(const ODCameraDevice::Ptr& device, const ODItem::Ptr& parent) {
  Ptr item(new ODICADeviceItem(device, parent));
  registerCameraItem(item);
  item->observe();
  item->reloadContentsIfNeeded();
  return item;
}

ODICADeviceItem::Ptr ODICADeviceItem::deviceWithDevice(const ODCameraDevice::Ptr& device, const Ptr& parent) {
  // The cast picks the overload above; without it this function would call itself without end.
  return deviceWithDevice(device, std::static_pointer_cast<ODItem>(parent));
}

ODICADeviceItem::~ODICADeviceItem() {
  for (const auto token : tokens_) ODNotificationCenter::defaultCenter().removeObserver(token);
}

void ODICADeviceItem::observe() {
  std::weak_ptr<ODItem> weak = weak_from_this();
  auto& center = ODNotificationCenter::defaultCenter();
  // The observers are registered without a sender and so hear of every device; each one compares
  // the device in the notification with its own. They hold the item weakly, so a notification that
  // comes after its death does nothing.
  const auto add = [&](const char* name, void (ODICADeviceItem::*handler)(const ODNotificationCenter::Notification&)) {
    tokens_.push_back(center.addObserver(name, ODNotificationCenter::InfoObserver([weak, handler](const auto& n) {
      const auto self = std::static_pointer_cast<ODICADeviceItem>(weak.lock());
      if (!self) return;
      const auto* device = userInfoValue<ODCameraDevice::Ptr>(n.userInfo, kODDeviceKey);
      if (device && *device == self->device_) (self.get()->*handler)(n);
    })));
  };
  add(kODDeviceDidAddItemNotificaton, &ODICADeviceItem::itemAdded);
  add(kODDeviceDidAddItemsNotificaton, &ODICADeviceItem::itemsAdded);
  // One handler serves both removal notifications, as it reads the single file and the list alike.
  add(kODDeviceDidRemoveItemNotificaton, &ODICADeviceItem::itemsRemoved);
  add(kODDeviceDidRemoveItemsNotificaton, &ODICADeviceItem::itemsRemoved);
  add(kODDeviceDidRenameItemsNotificaton, &ODICADeviceItem::itemsRenamed);
  tokens_.push_back(center.addObserver(kODDeviceDidReceiveThumbnailForItemNotificaton,
                                       ODNotificationCenter::InfoObserver([weak](const auto& n) {
                                         const auto self = std::static_pointer_cast<ODICADeviceItem>(weak.lock());
                                         const auto* device = userInfoValue<ODCameraDevice::Ptr>(n.userInfo, kODDeviceKey);
                                         if (self && device && *device == self->device_) self->sideDataReceived(n, true);
                                       })));
  tokens_.push_back(center.addObserver(kODDeviceDidReceiveMetadataForItemNotificaton,
                                       ODNotificationCenter::InfoObserver([weak](const auto& n) {
                                         const auto self = std::static_pointer_cast<ODICADeviceItem>(weak.lock());
                                         const auto* device = userInfoValue<ODCameraDevice::Ptr>(n.userInfo, kODDeviceKey);
                                         if (self && device && *device == self->device_) self->sideDataReceived(n, false);
                                       })));
}

// Hidden files are left out when the visibility check is on, so the sum matches what the folder
// shows.
std::uint64_t ODICADeviceItem::cameraFileSize() const {
  std::uint64_t sum = 0;
  for (const auto& file : filesOnlyVisible(checkItemsVisibility())) sum += file->fileSize();
  return sum;
}

// Makes new items for all files, so their request flags start afresh and metadata and thumbnails
// are asked for again when next needed. Without a device the list becomes empty.
void ODICADeviceItem::reloadContents() {
  std::vector<ODItem::Ptr> made;
  const auto me = std::static_pointer_cast<ODICADeviceItem>(shared_from_this());
  if (device_)
    for (const auto& file : device_->files())
      if (auto item = ODICAFileItem::itemWithItem(file, me)) made.push_back(item);
  setFolders({});
  setFiles(made);
  {
    std::lock_guard guard(lock_);
    fileSize_ = 0;
  }
  // The sum is taken with lock_ released; the lock covers only the stores to the size fields.
  const std::uint64_t size = cameraFileSize();
  {
    std::lock_guard guard(lock_);
    fileSize_ = forkSize_ = size;
  }
  notifyUpdate();
}

// Previews and icons are cached apart under the same URL, and both have to go or a view could
// still show the old one.
void ODICADeviceItem::uncache(const ODItem::Ptr& item) {
  const std::string key = item->url();
  cacheGroup()->removeObjectForKey(key);
  iconCacheGroup()->removeObjectForKey(key);
}

// The cache is emptied before the views are told, so that they do not fetch the old entry again.
// The parent is told as well, if it is a folder.
void ODICADeviceItem::notifyUpdate() {
  uncache(shared_from_this());
  const auto me = std::static_pointer_cast<ODFolderItem>(shared_from_this());
  if (const auto parentFolder = std::dynamic_pointer_cast<ODFolderItem>(parent())) noteFolderDidChange(parentFolder);
  noteFolderDidChange(me);
}

// Compares the camera file object itself and not its name, so a renamed file is still found.
// Hidden files are searched too.
std::shared_ptr<ODICAFileItem> ODICADeviceItem::fileItemFor(const ODCameraFilePtr& file) const {
  for (const auto& child : filesOnlyVisible(false))
    if (auto item = std::dynamic_pointer_cast<ODICAFileItem>(child); item && item->item() == file) return item;
  return nullptr;
}

// Files that already have an item are passed over, so a file that was loaded and is then announced
// again does not appear twice. If nothing is left, the views are not disturbed.
void ODICADeviceItem::appendFiles(const std::vector<ODCameraFilePtr>& files, bool skipUntyped) {
  const auto me = std::static_pointer_cast<ODICADeviceItem>(shared_from_this());
  std::vector<ODItem::Ptr> made;
  for (const auto& file : files) {
    // A file the camera cannot type waits for a reload of the camera.
    if (!file || (skipUntyped && file->uniformTypeIdentifier() == "public.data") || fileItemFor(file)) continue;
    if (auto item = ODICAFileItem::itemWithItem(file, me)) made.push_back(item);
  }
  if (made.empty()) return;
  addFiles(made);
  const std::uint64_t size = cameraFileSize();
  {
    std::lock_guard guard(lock_);
    fileSize_ = forkSize_ = size;
  }
  noteFolderDidChange(std::static_pointer_cast<ODFolderItem>(me));
}

void ODICADeviceItem::itemAdded(const ODNotificationCenter::Notification& n) {
  if (const auto* file = userInfoValue<ODCameraFilePtr>(n.userInfo, kODDeviceItemKey)) appendFiles({*file}, true);
}

void ODICADeviceItem::itemsAdded(const ODNotificationCenter::Notification& n) {
  const auto* files = userInfoValue<std::vector<ODCameraFilePtr>>(n.userInfo, kODDeviceItemsKey);
  if (!files) return;
  // The first listing of a camera whose item was made before its session: a full load.
  if (numberOfFilesOnlyVisible(false) == 0) {
    const auto me = std::static_pointer_cast<ODICADeviceItem>(shared_from_this());
    // Unlike appendFiles, this path also takes files the camera cannot type, and it sets the whole
    // list in one step.
    std::vector<ODItem::Ptr> made;
    for (const auto& file : *files)
      if (auto item = ODICAFileItem::itemWithItem(file, me)) made.push_back(item);
    if (made.empty()) return;
    setFiles(made);
    const std::uint64_t size = cameraFileSize();
    {
      std::lock_guard guard(lock_);
      fileSize_ = forkSize_ = size;
    }
    notifyUpdate();
    return;
  }
  appendFiles(*files, true);
}

void ODICADeviceItem::itemsRemoved(const ODNotificationCenter::Notification& n) {
  std::vector<ODCameraFilePtr> gone;
  if (const auto* file = userInfoValue<ODCameraFilePtr>(n.userInfo, kODDeviceItemKey)) gone.push_back(*file);
  if (const auto* files = userInfoValue<std::vector<ODCameraFilePtr>>(n.userInfo, kODDeviceItemsKey))
    gone.insert(gone.end(), files->begin(), files->end());
  // The items are looked up before anything is removed, as the search goes through the current
  // children. Files without an item are ignored, and if none has one, no update is sent.
  std::vector<ODItem::Ptr> items;
  for (const auto& file : gone)
    if (auto item = fileItemFor(file)) items.push_back(item);
  if (items.empty()) return;
  for (const auto& item : items) uncache(item);
  removeFiles(items);
  const std::uint64_t size = cameraFileSize();
  {
    std::lock_guard guard(lock_);
    fileSize_ = forkSize_ = size;
  }
  noteFolderDidChange(std::static_pointer_cast<ODFolderItem>(shared_from_this()));
}

// The items stay in the list; only their cached previews and icons are dropped, and the folder is
// announced once however many files were renamed.
void ODICADeviceItem::itemsRenamed(const ODNotificationCenter::Notification& n) {
  const auto* files = userInfoValue<std::vector<ODCameraFilePtr>>(n.userInfo, kODDeviceItemsKey);
  if (!files) return;
  bool any = false;
  for (const auto& file : *files)
    if (auto item = fileItemFor(file)) {
      uncache(item);
      any = true;
    }
  if (any) noteFolderDidChange(std::static_pointer_cast<ODFolderItem>(shared_from_this()));
}

// Data for a file without an item is ignored. The flag set here is what lets itemMetadata or
// itemThumbnail hand out the delivered data.
void ODICADeviceItem::sideDataReceived(const ODNotificationCenter::Notification& n, bool thumbnail) {
  const auto* file = userInfoValue<ODCameraFilePtr>(n.userInfo, kODDeviceItemKey);
  if (!file) return;
  const auto item = fileItemFor(*file);
  if (!item) return;
  if (thumbnail)
    item->setThumbnailFetchedFlag();
  else
    item->setMetadataFetchedFlag();
  // The preview is made again only once both have arrived.
  if (!item->thumbnailFetchedFlag() || !item->metadataFetchedFlag()) return;
  // The old preview must leave the cache before the views hear of the change. The last
  // notification also reaches an open file-exists question through ODICAFileItemInfo.
  uncache(item);
  invokePreviewDidChange(item);
  ODNotificationCenter::defaultCenter().postNotificationName(kODItemDidReloadNotification, item.get());
}

}  // namespace od
