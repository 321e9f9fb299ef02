// What the overwrite dialog of the file operations compares of the two sides of a
// replacement: size, dates and a preview. ODFileItemInformation is the side's
// interface, so that one dialog serves files on disk and files on a camera;
// ODRealFileItemInfo is the side of a file on disk, read once when it is made.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Browser/Caches/ODPreviewLoader.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODFileItemInformation {
 public:
  /// Dates in seconds since 1 January 2001; none when unknown.
  using Date = std::optional<double>;
  virtual ~ODFileItemInformation() = default;
  /// A new picture of the item fitted into size (the caller owns it), null when none can
  /// be made; information receives what the preview loader tells of the file.
  virtual CGPtr<CGImage> copyPreviewImageForSize(CGSize size, bool flipped, ODPreviewInformation* information) = 0;
  virtual std::uint64_t fileSize() const = 0;
  virtual Date fileCreationDate() const = 0;
  virtual Date fileModificationDate() const = 0;
};

class ODRealFileItemInfo : public ODFileItemInformation {
 public:
  static std::shared_ptr<ODRealFileItemInfo> fileInfoWithPath(const std::string& path);
  /// Reads the size and the two dates of the path once; a path that cannot be read
  /// gives size 0 and no dates.
  explicit ODRealFileItemInfo(const std::string& path);

  CGPtr<CGImage> copyPreviewImageForSize(CGSize size, bool flipped, ODPreviewInformation* information) override;
  std::uint64_t fileSize() const override { return fileSize_; }
  Date fileCreationDate() const override { return fileCreationDate_; }
  Date fileModificationDate() const override { return fileModificationDate_; }
  std::string path() const;
  /// Only names another file: the attributes stay those read at creation.
  void setPath(const std::string& path);

 private:
  std::uint64_t fileSize_ = 0;
  Date fileCreationDate_, fileModificationDate_;
  mutable std::mutex lock_;
  std::string path_;
};

/// Describes the new file of a replacement that is no file on disk (a camera's picture,
/// named by its item URL): the providers are asked in turn, and the first that knows the
/// path answers; none answers null.
using ODFileItemInformationProvider = std::function<std::shared_ptr<ODFileItemInformation>(const std::string& path)>;
void addFileItemInformationProvider(ODFileItemInformationProvider provider);
std::shared_ptr<ODFileItemInformation> providedFileItemInformation(const std::string& path);

}  // namespace od
