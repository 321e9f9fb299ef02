// Prints a list of image files as one job, one open image at a time: every page of a
// multi-page file and every frame of an animation on a page of its own, a still image
// on one page or cut into tiles. Pages are found file by file as the print system asks
// for them; a record per opened file lets the job count pages again without reopening.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "PrintSupport/ODImagePrintBaseView.h"

namespace od {

class LeftOutFiles;

/// What a file's page count depends on.
class ODCachedPrintSizeImageItem {
 public:
  ODCachedPrintSizeImageItem(std::uint64_t numberOfPages, std::int64_t imageWidth, std::int64_t imageHeight,
                             double imageXDpi, double imageYDpi, double imageCGWidth, double imageCGHeight)
      : numberOfPages(numberOfPages), imageWidth(imageWidth), imageHeight(imageHeight), imageXDpi(imageXDpi),
        imageYDpi(imageYDpi), imageCGWidth(imageCGWidth), imageCGHeight(imageCGHeight) {}
  static std::shared_ptr<ODCachedPrintSizeImageItem> cachedPrintSizeImageItemWithNumberOfPages(std::uint64_t pages) {
    return std::make_shared<ODCachedPrintSizeImageItem>(pages, 0, 0, 0, 0, 0, 0);
  }
  static std::shared_ptr<ODCachedPrintSizeImageItem> cachedPrintSizeImageItemWithImageWidth(
      std::int64_t w, std::int64_t h, double xDpi, double yDpi, double cgWidth, double cgHeight) {
    return std::make_shared<ODCachedPrintSizeImageItem>(0, w, h, xDpi, yDpi, cgWidth, cgHeight);
  }
  const std::uint64_t numberOfPages;
  const std::int64_t imageWidth, imageHeight;
  const double imageXDpi, imageYDpi;
  const double imageCGWidth, imageCGHeight;
};
using ODCachedPrintSizeImageItemPtr = std::shared_ptr<ODCachedPrintSizeImageItem>;

/// The files a print of the paths takes, in order: each given file, and the regular files
/// of each given folder down to the depth (1: its own files), sorted; hidden names and
/// the ignored extensions (upper case, without the dot) left out. An entry that is no
/// file to print (a link that leads nowhere, a pipe, socket or device, an empty or
/// unreadable file) goes into notPrinted instead, never opened, with its reason in reasons
/// (when given) as the rest of a sentence ("is empty and was skipped."). Entries that
/// reach one file are taken once, by the first; the others named in takenOnce (when given).
std::vector<std::string> printQueueFilesOfPaths(const std::vector<std::string>& paths, const std::set<std::string>& ignored,
                                                std::int64_t depth, std::vector<std::string>* notPrinted,
                                                std::map<std::string, std::string>* reasons = nullptr,
                                                LeftOutFiles* takenOnce = nullptr);

class ODImageQueuePrintView : public ODImagePrintBaseView {
 public:
  explicit ODImageQueuePrintView(CGRect frame = CGRectMake(0, 0, 100, 100));

  void setFilePaths(const std::vector<std::string>& paths);
  const std::vector<std::string>& filePaths() const { return filePaths_; }
  /// The files taken out of the queue because they could not be opened, in order.
  const std::vector<std::string>& failedFilePaths() const { return failed_; }

  bool knowsPageRange(NSRange& range) override;
  CGRect rectForPage(std::int64_t page) override;
  void drawRect(CGContextRef context, CGRect rect) override;
  std::int64_t currentPageNumber() override { return cachedCurrentPage_; }
  std::optional<std::string> displayFileName() override;

  // Print settings of the running job (a missing key reads as 0).
  std::int64_t printImageSizeType();
  std::int64_t printImageFitToPageMode();
  std::int64_t printImagePosition();
  std::int64_t customScale();
  std::int64_t printImageArea();

  std::shared_ptr<ODImageDocumentDataBridge> currentImageData();
  std::shared_ptr<ODImageDocumentDataBridge> currentImageDataIfExists() const { return currentDocumentData_; }
  void setCurrentImageData(std::shared_ptr<ODImageDocumentDataBridge> data);
  void makeImageDocumentDataForIndex(std::int64_t index);
  ODCachedPrintSizeImageItemPtr cachedPrintSizeImageItemIfExists() const;
  CGImageRef cachedImage();
  CGPtr<CGImage> newImageToDraw();
  void reloadImage() { cachedImage_ = CGPtr<CGImage>(); }
  std::int64_t numberOfPages();
  std::int64_t numberOfImagePiecesForCurrentDocumentData();
  CGRect imageRectForImage(double pixelWidth, double pixelHeight);

  std::int64_t currentFileIndex() const { return currentFileIndex_; }
  NSRange cachedCurrentPageRange() const { return cachedCurrentPageRange_; }
  const std::vector<std::optional<CGRect>>& cachedCurrentRectsForPages() const { return cachedCurrentRectsForPages_; }
  /// How many times files were opened (the records spare reopening to count pages).
  std::int64_t openCount() const { return opens_; }

 private:
  void recordCurrentImage();
  void selectPageOfCurrentFile(std::int64_t indexInFile);

  std::vector<std::string> filePaths_;
  std::shared_ptr<ODImageDocumentDataBridge> currentDocumentData_;
  CGPtr<CGImage> cachedImage_;
  std::int64_t currentFileIndex_ = -1;
  std::vector<std::optional<CGRect>> cachedCurrentRectsForPages_;
  std::int64_t cachedCurrentPage_ = 0;
  NSRange cachedCurrentPageRange_{0, 0};
  std::vector<ODCachedPrintSizeImageItemPtr> cachedFilesInfo_;
  std::vector<std::string> failed_;
  // The file the page range belongs to.
  std::int64_t rangeFile_ = -1;
  std::int64_t opens_ = 0;
};

}  // namespace od
