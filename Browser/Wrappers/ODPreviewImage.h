// The browser's record of one item's preview: the picture for a requested size and
// preview type, the picture the cells draw, an optional reflection, and the file facts
// the views show beside it. Made on a preview worker thread: the picture comes from the
// thumbnail database, a folder's icon builder or the preview loader. ODImageWrapper
// holds one picture so that it can live in collections.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Backend/Utils/ODImageWrapper.h"
#include "Browser/Caches/ODDatabaseManager.h"
#include "Browser/Caches/ODFolderIconBuilder.h"
#include "Browser/Caches/ODPreviewLoader.h"
#include "Browser/Caches/ODSharedCache.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// Preview type bits the record itself tests.
inline constexpr std::uint32_t kODPreviewTypeRecordOnly = 32;
inline constexpr std::uint32_t kODPreviewTypeIcon = 64;
inline constexpr std::uint32_t kODPreviewTypeFolder = 256;

/// What a preview asks of the item it is made for (the browser items answer it).
class ODPreviewImageParent {
 public:
  enum class Kind { file, folder, package };
  struct Facts {
    ODDatabaseItem databaseItem;
    Kind kind = Kind::file;
    bool locked = false;
    std::int64_t rating = 0;
    std::int64_t labelColor = 0;
    std::optional<double> creationDate, modificationDate;
    std::uint64_t fileSize = 0, forkSize = 0;
    /// The item's EXIF summary, when it has one: added to the loader's information.
    std::optional<ODPreviewInformation> exifInfo;
  };
  virtual ~ODPreviewImageParent() = default;
  virtual Facts previewParentFacts() const = 0;
  /// A folder's visible (or all) contained items, loading it first when needed.
  virtual long previewParentFilesCount(bool countHidden) {
    (void)countHidden;
    return 0;
  }
  /// A folder whose icon may be made of its pictures (loaded first); null otherwise.
  virtual ODFolderIconFolder* previewParentFolderIcon() { return nullptr; }
};

class ODPreviewImage : public ODCachedPreview {
 public:
  /// Makes the preview of the file at path for the parent item (see the class note).
  static std::shared_ptr<ODPreviewImage> imageWithPath(const std::string& path, CGSize size, std::uint32_t type,
                                                       const std::string& name, ODPreviewImageParent& parent);
  /// A record of a picture already made (an item's icon): the picture fitted to the size
  /// (never enlarged), of the given type; none without a picture.
  static std::shared_ptr<ODPreviewImage> imageWithPicture(CGImageRef picture, CGSize size, std::uint32_t type,
                                                          const std::string& name);
  ODPreviewImage() = default;
  ~ODPreviewImage() override;
  ODPreviewImage(const ODPreviewImage&) = delete;
  ODPreviewImage& operator=(const ODPreviewImage&) = delete;

  std::uint32_t type() const { return type_; }
  void setType(std::uint32_t type) { type_ = type; }
  std::uint32_t mask() const { return mask_; }
  const std::string& name() const { return name_; }
  void setName(const std::string& name) { name_ = name; }
  const std::string& path() const { return path_; }
  void setPath(const std::string& path) { path_ = path; }

  CGImageRef image() const { return image_.get(); }
  /// Keeps the picture; another picture drops the reflection (the decorated one stays).
  void setImage(CGImageRef image);
  CGImageRef previewPicture() const override { return image_.get(); }
  /// The decorated picture the cells draw, made once (the picture itself for now).
  CGImageRef browserImage();
  void createReflectionImage();
  CGImageRef reflectionImage() const;
  CGSize fitSize() const { return fitSize_; }
  /// A picture, and the asked width or height within the size it was made to fit.
  bool hasImageFittedInSize(CGSize size) const;

  const std::string& fileSize() const { return fileSize_; }
  void setFileSize(std::uint64_t bytes);
  const std::string& forkSize() const { return forkSize_; }
  void setForkSize(std::uint64_t bytes);
  /// "%d item" for one, "%d items" otherwise.
  const std::string& filesCountText() const { return filesCountText_; }
  void setFilesCount(long count) override;
  std::int64_t rating() const { return fileRating_; }
  void setRating(std::int64_t rating) { fileRating_ = rating; }
  std::int64_t fileLabelColor() const { return labelColor_; }
  void setFileLabelColor(std::int64_t label) { labelColor_ = label; }
  std::optional<double> fileCreationDate() const { return creationDate_; }
  void setFileCreationDate(std::optional<double> date) { creationDate_ = date; }
  std::optional<double> fileModificationDate() const { return modificationDate_; }
  void setFileModificationDate(std::optional<double> date) { modificationDate_ = date; }
  ODPreviewInformation fileInfo() const;
  void setFileInfo(const ODPreviewInformation& info);
  /// What a view keeps with the record to draw it (its picture in the view's own form);
  /// it lives as long as the record.
  std::shared_ptr<void> drawingCache() const;
  void setDrawingCache(std::shared_ptr<void> cache);

 private:
  // Guards the file information and the three pictures: a worker may make the reflection
  // of a preview the views already show.
  mutable std::recursive_mutex lock_;
  std::string name_, path_, fileSize_, forkSize_, filesCountText_;
  std::int64_t fileRating_ = 0, labelColor_ = 0;
  std::optional<double> creationDate_, modificationDate_;
  ODPreviewInformation fileInfo_;
  CGPtr<CGImage> image_, reflection_, browserImage_;
  std::shared_ptr<void> drawingCache_;
  CGSize fitSize_{0, 0};
  std::uint32_t type_ = 0, mask_ = 0;
};

}  // namespace od
