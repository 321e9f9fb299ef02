/*
 * Builds preview records and keeps the pictures derived from them. A record made from a path takes
 * its picture from the first source that has one: the thumbnail database, the folder icon builder,
 * then the file loader; the item's facts and file information follow. The decorated picture and
 * the reflection are made later, on request, from the stored picture, under the record's lock.
 */
#include "Browser/Wrappers/ODPreviewImage.h"

#include <cstdio>

#include "Backend/Utils/DebugLog.h"
#include "Backend/Utils/ODStringExtension.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Browser/Wrappers/ODBrowserIconDecorator.h"
#include "Extensions/GraphicsCore/ODDerivedImages.h"
#include "Extensions/GraphicsCore/ODImageExtensions.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {

std::shared_ptr<ODPreviewImage> ODPreviewImage::imageWithPath(const std::string& path, CGSize size,
                                                              std::uint32_t type, const std::string& name,
                                                              ODPreviewImageParent& parent) {
  auto preview = std::make_shared<ODPreviewImage>();
  preview->mask_ = type;
  preview->path_ = path;
  preview->name_ = name;
  const ODPreviewImageParent::Facts facts = parent.previewParentFacts();
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  // Null while the disk cache preference is off; every later use of the database tests for it.
  ODDatabaseManager* database =
      defaults.boolForKey("ODBrowserCacheOnDisk") ? ODDatabaseManager::sharedManager() : nullptr;
  const std::optional<ODPreviewInformation> stored =
      database ? database->fileInfoForItem(facts.databaseItem) : std::nullopt;

  // Starts as the requested type and is handed by address to the cache and the loader. The result
  // becomes type_, while mask_ keeps the request.
  std::uint32_t working = type;
  bool loaderGaveInformation = false;
  ODPreviewInformation information;
  // An equality, not a bit test: 32 alone skips the picture, but 32 combined with another bit
  // still loads one.
  if (type != kODPreviewTypeRecordOnly) {
    CGPtr<CGImage> picture(database ? database->copyCachedImageForItem(facts.databaseItem, size, &working, 0)
                                    : nullptr);
    if (!picture) {
      // Without a folder to build from, or when the builder returns nothing, the file loader below
      // still gets its turn.
      if (working & kODPreviewTypeFolder) {
        if (ODFolderIconFolder* folder = parent.previewParentFolderIcon()) {
          picture = CGPtr<CGImage>(ODFolderIconBuilder::newPreviewImageForFolder(*folder, size));
          if (picture) working = kODPreviewTypeFolder;
        }
      }
      if (!picture) {
        logBrowserDebugMessage("Loading the preview of %s from the file", path.c_str());
        // Upright: row 0 is the picture's top, as every reader, the thumbnail store and
        // the views (which draw rows top-down) keep it; nothing in the browser flips.
        picture = CGPtr<CGImage>(
            ODPreviewLoader::newPreviewImageFromPath(path, size, false, &working, &information, facts.locked));
        loaderGaveInformation = !information.empty();
        // Tested after the load, on the type as the loader left it: icons and folder pictures are
        // not written to the thumbnail store.
        if (database && !(working & (kODPreviewTypeIcon | kODPreviewTypeFolder)))
          database->addCachedImage(picture.get(), facts.databaseItem, size, working, 0);
      }
    }
    preview->image_ = std::move(picture);
  }
  preview->type_ = working;
  preview->fileRating_ = facts.rating;
  preview->labelColor_ = facts.labelColor;
  preview->creationDate_ = facts.creationDate;
  preview->modificationDate_ = facts.modificationDate;
  preview->fitSize_ = size;
  // The loader may report its own size as text: "{160, 120}" makes the fit size 160 x 120. Text
  // that does not give both numbers leaves the requested size.
  if (auto it = information.find(kODPreviewThumbnailSizeString); it != information.end()) {
    double w = 0, h = 0;
    if (const std::string* text = it->second.asString(); text && std::sscanf(text->c_str(), "{%lf, %lf}", &w, &h) == 2)
      preview->fitSize_ = CGSize{w, h};
  }
  if (facts.kind == ODPreviewImageParent::Kind::file) {
    preview->setFileSize(facts.fileSize);
    preview->setForkSize(facts.forkSize);
  } else if (facts.kind == ODPreviewImageParent::Kind::folder) {
    preview->setFilesCount(parent.previewParentFilesCount(defaults.boolForKey("ODBrowserShowHiddenFilesAndFolders")));
  }
  // Stored information is used as it is unless the loader has just given some. Otherwise the
  // item's EXIF values are added, replacing equal keys, and the result is saved before it is moved
  // into the record.
  if (stored && !loaderGaveInformation) {
    preview->fileInfo_ = *stored;
  } else {
    if (facts.exifInfo)
      for (const auto& [key, value] : *facts.exifInfo) information[key] = value;
    if (database) database->setFileInfo(information, facts.databaseItem);
    preview->fileInfo_ = std::move(information);
  }
  return preview;
}

ODPreviewImage::~ODPreviewImage() {
  logBrowserDebugMessage("ODPreviewImage instance is deallocating with path: %s", path_.c_str());
}

void ODPreviewImage::setImage(CGImageRef image) {
  std::lock_guard guard(lock_);
  // Setting the same picture again keeps the reflection.
  if (image == image_.get()) return;
  image_ = CGPtr<CGImage>(image ? CGImageRetain(image) : nullptr);
  reflection_ = CGPtr<CGImage>();
}

// Decorated by the type at the first call with a picture; a later setType does not remake it. The
// record owns the returned reference.
CGImageRef ODPreviewImage::browserImage() {
  std::lock_guard guard(lock_);
  // A movie's frame between film strips, any other picture as it is.
  if (!browserImage_ && image_)
    browserImage_ = CGPtr<CGImage>(ODBrowserIconDecorator::newDecoratedImage(image_.get(), type_));
  return browserImage_.get();
}

void ODPreviewImage::createReflectionImage() {
  // browserImage takes this lock again on the same thread, which is why the mutex is recursive; a
  // plain one would deadlock.
  std::lock_guard guard(lock_);
  if (reflection_) return;
  if (CGImageRef decorated = browserImage()) reflection_ = CGPtr<CGImage>(newReflectionImageFromImage(decorated));
}

// Null until createReflectionImage has run with a picture present, and again after setImage
// changes the picture.
CGImageRef ODPreviewImage::reflectionImage() const {
  std::lock_guard guard(lock_);
  return reflection_.get();
}

std::shared_ptr<void> ODPreviewImage::drawingCache() const {
  std::lock_guard guard(lock_);
  return drawingCache_;
}

void ODPreviewImage::setDrawingCache(std::shared_ptr<void> cache) {
  std::lock_guard guard(lock_);
  drawingCache_ = std::move(cache);
}

std::shared_ptr<ODPreviewImage> ODPreviewImage::imageWithPicture(CGImageRef picture, CGSize size, std::uint32_t type,
                                                                 const std::string& name) {
  if (!picture) return nullptr;
  // Upright, as every picture of the browser is.
  CGPtr<CGImage> fitted(newCGImageFromCGImage(picture, size, kCGInterpolationHigh, false));
  if (!fitted) return nullptr;
  auto preview = std::make_shared<ODPreviewImage>();
  preview->image_ = std::move(fitted);
  preview->mask_ = preview->type_ = type;
  preview->name_ = name;
  preview->fitSize_ = size;
  return preview;
}

// One side is enough: for a fit size of 200 x 100, a request of 150 x 300 passes by its width, and
// 250 x 150 fails.
bool ODPreviewImage::hasImageFittedInSize(CGSize size) const {
  return image_ && (size.width <= fitSize_.width || size.height <= fitSize_.height);
}

void ODPreviewImage::setFileSize(std::uint64_t bytes) { fileSize_ = stringFromFileSize(bytes, 1); }
void ODPreviewImage::setForkSize(std::uint64_t bytes) { forkSize_ = stringFromFileSize(bytes, 1); }

void ODPreviewImage::setFilesCount(long count) {
  ODCachedPreview::setFilesCount(count);
  // The number takes the place of "%d" in the translation (never used as a format).
  std::string text = getLocalizedString(count == 1 ? "%d item" : "%d items");
  // A translation without "%d" is kept unchanged, so its text shows no number.
  if (const std::size_t at = text.find("%d"); at != std::string::npos) text.replace(at, 2, std::to_string(count));
  filesCountText_ = std::move(text);
}

ODPreviewInformation ODPreviewImage::fileInfo() const {
  // The copy is made under the lock, so a setFileInfo on another thread cannot change it midway.
  std::lock_guard guard(lock_);
  return fileInfo_;
}

void ODPreviewImage::setFileInfo(const ODPreviewInformation& info) {
  std::lock_guard guard(lock_);
  fileInfo_ = info;
}

}  // namespace od
