// The folder's side of its composed icon: which files go into it, which still need a
// preview, when the cached icon is stale, and the notice that has it made again.
#include <algorithm>

#include "Browser/FileSystemModel/BaseModel/ODFolderItem.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

// Preview types of the cache: none cached, a file icon, no preview possible, not loaded.
constexpr std::uint32_t kTypeNone = 0, kTypeNotLoaded = 0xFFFF, kTypeNoPreview = 128;

// Any type outside these four counts as a picture. A thumbnail of type 1 passes, while a file icon
// or a failed preview of type 128 does not.
bool hasRealPicture(std::uint32_t type) {
  return type != kTypeNone && type != kODPreviewTypeIcon && type != kTypeNoPreview && type != kTypeNotLoaded;
}

// A failed preview (128) is left out on purpose. Were it accepted, a file that can't be previewed
// would be asked for again and the folder's icon would stay stale.
bool waitsForPreview(std::uint32_t type) { return type == kTypeNone || type == kTypeNotLoaded; }

void sortByFileName(std::vector<ODItem::Ptr>& items) {
  std::sort(items.begin(), items.end(), [](const ODItem::Ptr& a, const ODItem::Ptr& b) {
    return compareWithOptions(a->fileName(), b->fileName(), ODItem::comparisonOptions()) < 0;
  });
}

}  // namespace

bool ODFolderItem::composesPreviewIcon() const {
  return UserDefaults::standardUserDefaults().boolForKey("ODBrowserCreateFolderIconWithImagePreview") &&
         !hasCustomIcon();
}

// Does not return null: an unset list is first filled with an empty one. The vector is const and
// setPreviewFiles swaps in a new one, so a caller can go on reading its copy of the pointer after
// the lock is released.
ODFolderItem::List ODFolderItem::previewFiles() const {
  std::lock_guard guard(lock_);
  if (!previewFiles_) previewFiles_ = std::make_shared<const std::vector<Ptr>>();
  return previewFiles_;
}

void ODFolderItem::setPreviewFiles(const std::vector<Ptr>& files) {
  std::lock_guard guard(lock_);
  previewFiles_ = std::make_shared<const std::vector<Ptr>>(files);
}

std::vector<ODFolderItem::SortKey> ODFolderItem::previewSortDescriptors() { return {SortKey{"fileName", true}}; }

// The limit is applied while walking the files in the folder's own order, and the sort comes
// afterwards. With 12 matching files and a limit of 5, the result is the first five the folder
// lists, put in name order, and not the five lowest names.
std::vector<ODItem::Ptr> ODFolderItem::filesWithPreviewType(bool (*accept)(std::uint32_t type), std::size_t limit) {
  std::vector<Ptr> chosen;
  if (limit == 0) return chosen;
  reloadContentsIfNeeded();
  const std::shared_ptr<ODSharedCache> group = cacheGroup();
  for (const Ptr& file : filesOnlyVisible(checkItemsVisibility())) {
    const auto preview = std::dynamic_pointer_cast<ODPreviewImage>(group->objectForKey(file->url()));
    // A file without a cache entry is treated as kTypeNone, so it is no picture but does wait for
    // a preview.
    if (!accept(preview ? preview->type() : kTypeNone)) continue;
    chosen.push_back(file);
    if (chosen.size() >= limit) break;
  }
  sortByFileName(chosen);
  return chosen;
}

std::vector<ODItem::Ptr> ODFolderItem::filesForPreviewBuilding() {
  if (!composesPreviewIcon()) return {};
  return filesWithPreviewType(hasRealPicture, std::size_t(ODFolderIconBuilder::maxPreviewImagesCount()));
}

std::vector<ODItem::Ptr> ODFolderItem::filesForPreviewValidation() {
  if (!composesPreviewIcon()) return {};
  const std::size_t shown = previewFiles()->size(), most = std::size_t(ODFolderIconBuilder::maxPreviewImagesCount());
  // Guards the unsigned subtraction below, which would wrap to a huge limit if more files were
  // recorded than the icon can hold. With room for 5 and 2 shown, at most 3 are asked for.
  if (shown >= most) return {};
  return filesWithPreviewType(waitsForPreview, most - shown);
}

bool ODFolderItem::shouldInvalidatePreview(const std::shared_ptr<ODPreviewImage>& preview, int mode, bool reflection) {
  bool stale = ODItem::shouldInvalidatePreview(preview, mode, reflection);
  // The preview is dereferenced only when the base check returned false, so this relies on the
  // base check reporting a null preview as stale.
  if (!stale) {
    const std::uint32_t type = preview->type();
    // Fresh means that at least one of the record-only, icon or folder bits is set. A plain
    // thumbnail of type 1 has none of them and is stale for a folder.
    stale = !(type & (kODPreviewTypeRecordOnly | kODPreviewTypeIcon)) && !(type & kODPreviewTypeFolder);
  }
  if (mode == 0 || reflection || !composesPreviewIcon()) return stale;
  // Compares item pointers in order, not paths. The same files in another order, or a file whose
  // item object was replaced, also make the icon stale.
  if (filesForPreviewBuilding() != *previewFiles()) return true;
  if (!filesForPreviewValidation().empty()) return true;
  return stale;
}

// The base call takes lock_ itself, so it runs before the guarded block. The list is dropped under
// the lock, but the search for candidates and the notice come after its release, because they call
// methods that lock again.
void ODFolderItem::invokePreviewDidChange(const Ptr& child) {
  ODItem::invokePreviewDidChange(child);
  if (!child) return;
  bool announce = false;
  {
    std::lock_guard guard(lock_);
    if (previewFiles_ && std::any_of(previewFiles_->begin(), previewFiles_->end(),
                                     [&](const Ptr& f) { return f->url() == child->url(); })) {
      previewFiles_.reset();
      announce = true;
    }
  }
  if (!announce) {
    // Reached when the recorded icon does not show the child. It still matters if it now has a
    // picture and would be chosen. This test is by pointer, so the child must be the folder's own
    // item, while the one above goes by URL.
    const std::vector<Ptr> building = filesForPreviewBuilding();
    announce = std::find(building.begin(), building.end(), child) != building.end();
  }
  if (announce && composesPreviewIcon())
    postRootNotificationName(kODItemDidPreviewInvalid, {{kODItemKey, Ptr(shared_from_this())}});
}

std::vector<ODDatabaseItem> ODFolderItem::previewFilesToBuildFrom() {
  std::vector<ODDatabaseItem> items;
  for (const Ptr& file : filesForPreviewBuilding()) items.push_back(file->databaseItem());
  return items;
}

// No value forgets the record, while an empty vector records an icon without pictures.
// previewFiles() gives an empty list in both cases. Paths that match no current file are skipped,
// and the order of the others is kept, which shouldInvalidatePreview depends on.
void ODFolderItem::setBuiltPreviewFiles(const std::optional<std::vector<std::string>>& paths) {
  if (!paths) {
    std::lock_guard guard(lock_);
    previewFiles_.reset();
    return;
  }
  std::vector<Ptr> chosen;
  const List files = this->files();
  for (const std::string& path : *paths) {
    if (!files) break;
    auto it = std::find_if(files->begin(), files->end(), [&](const Ptr& f) { return f->url() == path; });
    if (it != files->end()) chosen.push_back(*it);
  }
  setPreviewFiles(chosen);
}

}  // namespace od
