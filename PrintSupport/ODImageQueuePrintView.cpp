/*
 * Turns a list of files into one run of pages while holding a single file open. Moving to another
 * index only drops the open document; the next request for its data opens the file, and one that
 * fails is erased from the list, so a page count can change both index and list.
 * cachedCurrentPageRange_ is the window of zero-based job pages that the current file fills, and
 * rectForPage slides it file by file. cachedFilesInfo_ runs parallel to filePaths_ and lets known
 * files be counted unopened. knowsPageRange must run first, since it makes file 0 current and sets
 * the first window.
 */
#include "PrintSupport/ODImageQueuePrintView.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "Backend/Formats/Open/SelectionPictures.h"
#include "Backend/Utils/DebugLog.h"
#include "Bridge/LoadSave/ODLoaderBridge.h"
#include "Platform/Foundation/UserDefaults.h"
#include "PrintSupport/ODImagePrintView.h"
#include "PrintSupport/ODPrintGeometry.h"

namespace od {

// The given paths keep their order; only the contents of a folder are sorted. An entry ends in one
// of three ways: dropped silently by name or extension, added to the result, or named in
// notPrinted with a reason.
std::vector<std::string> printQueueFilesOfPaths(const std::vector<std::string>& paths, const std::set<std::string>& ignored,
                                                std::int64_t depth, std::vector<std::string>* notPrinted,
                                                std::map<std::string, std::string>* reasons, LeftOutFiles* takenOnce) {
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  SelectionFiles distinct;
  // Hidden names and the ignored extensions are left out as the browser leaves them out;
  // what remains is printed, or named when it is no file to print.
  const auto wanted = [&](const fs::path& p) {
    // "photo.jpg" is looked up as "JPG", and a name without an extension as the empty string. The
    // unsigned char parameter matters, since toupper is undefined for negative values.
    std::string ext = p.extension().string();
    if (!ext.empty()) ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    return !ignored.count(ext) && p.filename().string().rfind('.', 0) != 0;
  };
  const auto take = [&](const std::string& path) {
    if (!wanted(path)) return;
    std::string reason = entryKindReason(path);
    if (reason.empty()) {
      // Entries that reach one file (a link and its target, hard links) give one print.
      if (distinct.takeOnce(path, takenOnce)) files.push_back(path);
      return;
    }
    if (notPrinted) notPrinted->push_back(path);
    if (reasons) (*reasons)[path] = std::move(reason);
  };
  for (const std::string& path : paths) {
    // A path that cannot be examined sets ec and counts as no folder, so it goes through take like
    // a file and can get its reason there.
    std::error_code ec;
    if (!fs::is_directory(path, ec)) {
      take(path);
      continue;
    }
    // Listing a folder needs read permission and reaching its entries needs execute, both for the
    // effective user. The iterator below skips a denied folder without an error, so without this
    // test it would look empty and go unreported.
    if (::faccessat(AT_FDCWD, path.c_str(), R_OK | X_OK, AT_EACCESS) != 0) {
      // Saved at once, because the allocations below may change errno.
      const int error = errno;
      if (notPrinted) notPrinted->push_back(path);
      if (reasons) (*reasons)[path] = std::string("is a folder that could not be read (") + std::strerror(error) + ").";
      continue;
    }
    std::vector<std::string> found;
    fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, ec), end;
    // A failed step ends the walk of this folder; the names gathered before it are still taken.
    for (; !ec && it != end; it.increment(ec)) {
      if (it->is_directory(ec)) {
        // Entries directly in the folder have depth 0. With a depth of 1 the test is 0 >= 0 and no
        // subfolder is entered; with 2, the first level is entered and the second is not.
        if (it.depth() >= depth - 1) it.disable_recursion_pending();
        continue;
      }
      // Every other entry is a file to print or one to name: a link that leads
      // nowhere, a pipe, socket or device among the folder's pictures.
      found.push_back(it->path().string());
    }
    // Directory order is unspecified, so sorting makes the job repeatable and settles which of two
    // links to one file is kept. The order is by bytes: "B.jpg" comes before "a.jpg".
    std::sort(found.begin(), found.end());
    for (const std::string& f : found) take(f);
  }
  return files;
}

ODImageQueuePrintView::ODImageQueuePrintView(CGRect frame) : ODImagePrintBaseView(frame) {}

void ODImageQueuePrintView::setFilePaths(const std::vector<std::string>& paths) {
  // An equal list keeps the records already made. The comparison is with the list as it stands,
  // after failed files have been taken out.
  if (paths == filePaths_) return;
  std::ostringstream list;
  list << "(";
  for (std::size_t i = 0; i < paths.size(); ++i) list << (i ? ",\n    \"" : "\n    \"") << paths[i] << "\"";
  list << "\n)";
  logDebugMessage("*** Print queue: Setting files for printing...");
  logDebugMessage("%s", list.str().c_str());
  logDebugMessage("*** Finished ***");
  filePaths_ = paths;
  // One empty record per path: both vectors are indexed by currentFileIndex_ and must stay the
  // same length.
  cachedFilesInfo_.assign(filePaths_.size(), nullptr);
}

std::optional<std::string> ODImageQueuePrintView::displayFileName() {
  if (currentFileIndex_ < 0 || filePaths_.empty() || std::size_t(currentFileIndex_) >= filePaths_.size())
    return std::nullopt;
  return std::filesystem::path(filePaths_[std::size_t(currentFileIndex_)]).filename().string();
}

// ---- Settings of the job -----------------------------------------------------------------

namespace {

// Read from the print info of the job, not from the user defaults; without a print info the
// setting is 0.
std::int64_t jobSetting(ODImageQueuePrintView& view, const char* key) {
  NSPrintInfo* info = view.printInfo();
  return info ? info->settingInteger(key) : 0;
}

}  // namespace

std::int64_t ODImageQueuePrintView::printImageSizeType() { return jobSetting(*this, "ODPrintImageSize"); }
std::int64_t ODImageQueuePrintView::printImageFitToPageMode() { return jobSetting(*this, "ODPrintImageFitToPageMode"); }
std::int64_t ODImageQueuePrintView::printImagePosition() { return jobSetting(*this, "ODPrintImagePosition"); }
std::int64_t ODImageQueuePrintView::customScale() { return jobSetting(*this, "ODPrintImageCustomScale"); }
std::int64_t ODImageQueuePrintView::printImageArea() { return jobSetting(*this, "ODPrintImageArea"); }

// ---- The current file --------------------------------------------------------------------

void ODImageQueuePrintView::makeImageDocumentDataForIndex(std::int64_t index) {
  // Asking for the current index keeps the open document and its image. Another index drops both,
  // the image too, because cachedImage would otherwise hand out the picture of the file before.
  // Nothing is opened here; that waits for currentImageData.
  if (index == currentFileIndex_) return;
  currentFileIndex_ = index;
  setCurrentImageData(nullptr);
  reloadImage();
}

ODCachedPrintSizeImageItemPtr ODImageQueuePrintView::cachedPrintSizeImageItemIfExists() const {
  if (currentFileIndex_ < 0 || std::size_t(currentFileIndex_) >= cachedFilesInfo_.size()) return nullptr;
  return cachedFilesInfo_[std::size_t(currentFileIndex_)];
}

// The member is set before the record is made, because recordCurrentImage reads it and cachedImage
// would start opening a file if it were still null.
void ODImageQueuePrintView::setCurrentImageData(std::shared_ptr<ODImageDocumentDataBridge> data) {
  if (data == currentDocumentData_) return;
  currentDocumentData_ = std::move(data);
  if (currentDocumentData_) recordCurrentImage();
}

// Stores what numberOfPages needs later. A file of 12 pages is recorded as 12 with sizes of 0; a
// still image is recorded with 0 pages and its sizes, and that 0 sends the count on to the tiling.
void ODImageQueuePrintView::recordCurrentImage() {
  ODImageDocumentDataBridge& data = *currentDocumentData_;
  ODCachedPrintSizeImageItemPtr record;
  if (data.isMultipageFile() && data.pageCount() > 0)
    record = ODCachedPrintSizeImageItem::cachedPrintSizeImageItemWithNumberOfPages(std::uint64_t(data.pageCount()));
  else if (data.isFilmWorksLikeGIF() && data.filmFrameCount() > 0)
    record = ODCachedPrintSizeImageItem::cachedPrintSizeImageItemWithNumberOfPages(std::uint64_t(data.filmFrameCount()));
  else {
    // The drawable image is made here just to learn its size, which is passed to the tiling beside
    // the document's own size.
    CGImageRef image = cachedImage();
    record = ODCachedPrintSizeImageItem::cachedPrintSizeImageItemWithImageWidth(
        data.imageWidth(), data.imageHeight(), data.imageXDpi(), data.imageYDpi(),
        image ? double(CGImageGetWidth(image)) : 0, image ? double(CGImageGetHeight(image)) : 0);
  }
  if (currentFileIndex_ >= 0 && std::size_t(currentFileIndex_) < cachedFilesInfo_.size())
    cachedFilesInfo_[std::size_t(currentFileIndex_)] = std::move(record);
}

// Takes a zero-based page within the file. It does nothing when no document is open;
// currentImageData then makes the choice on opening. The cached image is dropped because it shows
// the page before.
void ODImageQueuePrintView::selectPageOfCurrentFile(std::int64_t indexInFile) {
  if (!currentDocumentData_ || indexInFile < 0) return;
  if (currentDocumentData_->isMultipageFile()) {
    currentDocumentData_->silentSelectPage(indexInFile);
    reloadImage();
  } else if (currentDocumentData_->isFilmWorksLikeGIF()) {
    currentDocumentData_->silentDoFilmSelectFrame(indexInFile);
    reloadImage();
  }
}

std::shared_ptr<ODImageDocumentDataBridge> ODImageQueuePrintView::currentImageData() {
  // A file that cannot be opened leaves the queue; the file moving into its place, or
  // the one before it at the end, is opened instead (a loop, so a long run of bad
  // files costs no stack).
  for (;;) {
    if (currentFileIndex_ < 0 || filePaths_.empty()) {
      currentFileIndex_ = -1;
      return nullptr;
    }
    // An index past the end falls back to the last file.
    if (std::size_t(currentFileIndex_) >= filePaths_.size()) currentFileIndex_ = std::int64_t(filePaths_.size()) - 1;
    if (currentDocumentData_) return currentDocumentData_;
    const std::string path = filePaths_[std::size_t(currentFileIndex_)];
    ++opens_;
    auto data = ODLoaderBridge::selectionPreviewDataForURL(path, nullptr);
    logDebugMessage("*** Print queue: Loading %s file for printing... %s", path.c_str(), data ? "OK" : "Failed");
    if (data) {
      setCurrentImageData(data);
      // When the window already belongs to this file, the job's current page is chosen again: with
      // a window starting at 5 and current page 7, page 2 of the file. While rectForPage is still
      // moving to a new file, rangeFile_ names another one and this is skipped.
      if (rangeFile_ == currentFileIndex_) selectPageOfCurrentFile(cachedCurrentPage_ - cachedCurrentPageRange_.location);
      reloadImage();
      const bool still = !data->isMultipageFile() && !data->isFilmWorksLikeGIF();
      if (still && UserDefaults::standardUserDefaults().boolForKey("ODPrintImageUseSmartPrintOrientation")) {
        NSPrintInfo* info = printInfo();
        const NSPaperOrientation paper = info ? info->orientation() : NSPaperOrientationPortrait;
        const std::int64_t w = data->imageWidth(), h = data->imageHeight();
        // An image lying across the paper is turned: 3000 x 2000 on portrait paper becomes 2000 x
        // 3000. A square image stays as it is.
        if ((paper == NSPaperOrientationLandscape && w < h) || (paper == NSPaperOrientationPortrait && w > h)) {
          data->rotateCounterclockwise();
          reloadImage();
          // Width and height have changed places, so the record made on opening would give the
          // wrong number of tiles.
          recordCurrentImage();
        }
      }
      return data;
    }
    failed_.push_back(path);
    // Path and record go together to keep the indexes matched. If the last of three files fails at
    // index 2, the list has two left and the index steps back to 1; if the only file fails it
    // becomes -1, and the next round returns null.
    filePaths_.erase(filePaths_.begin() + currentFileIndex_);
    cachedFilesInfo_.erase(cachedFilesInfo_.begin() + currentFileIndex_);
    // A file erased before the window's file moves that file down by one place.
    if (rangeFile_ > currentFileIndex_) --rangeFile_;
    if (std::size_t(currentFileIndex_) >= filePaths_.size()) --currentFileIndex_;
  }
}

CGImageRef ODImageQueuePrintView::cachedImage() {
  if (cachedImage_) return cachedImage_.get();
  // The return value is not needed: a successful opening leaves the document in
  // currentDocumentData_.
  if (!currentDocumentData_) currentImageData();
  if (!currentDocumentData_) return nullptr;
  cachedImage_ = currentDocumentData_->movie() ? ODPrintMovieFrame(*currentDocumentData_)
                                              : CGPtr<CGImage>(currentDocumentData_->newReadyToDrawImage());
  return cachedImage_.get();
}

CGPtr<CGImage> ODImageQueuePrintView::newImageToDraw() {
  // Turns the job's page into a place within the file: with a window starting at 4, page 6 takes
  // the third rectangle. An empty entry means the whole image.
  const std::int64_t at = cachedCurrentPage_ - cachedCurrentPageRange_.location;
  CGImageRef source = cachedImage();
  if (!source) return {};
  if (at >= 0 && std::size_t(at) < cachedCurrentRectsForPages_.size())
    if (const auto& tile = cachedCurrentRectsForPages_[std::size_t(at)]; tile)
      return CGPtr<CGImage>(CGImageCreateWithImageInRect(source, *tile));
  return CGPtr<CGImage>::retained(source);
}

// ---- Counting pages ----------------------------------------------------------------------

std::int64_t ODImageQueuePrintView::numberOfImagePiecesForCurrentDocumentData() {
  // Appends to the list, as the tiling below does, so numberOfPages clears it first.
  if (printImageSizeType() == 1 || printImageFitToPageMode() != 2) {
    cachedCurrentRectsForPages_.push_back(std::nullopt);
    return 1;
  }
  double w = 0, h = 0, xDpi = 0, yDpi = 0, cgW = 0, cgH = 0;
  // The record comes first, so a file seen before is counted without being opened again. With
  // neither record nor document, the sizes stay 0.
  if (const auto record = cachedPrintSizeImageItemIfExists()) {
    w = double(record->imageWidth), h = double(record->imageHeight), xDpi = record->imageXDpi, yDpi = record->imageYDpi;
    cgW = record->imageCGWidth, cgH = record->imageCGHeight;
  } else if (currentDocumentData_) {
    w = double(currentDocumentData_->imageWidth()), h = double(currentDocumentData_->imageHeight());
    xDpi = currentDocumentData_->imageXDpi(), yDpi = currentDocumentData_->imageYDpi();
    if (CGImageRef image = cachedImage()) cgW = double(CGImageGetWidth(image)), cgH = double(CGImageGetHeight(image));
  }
  const double s = printImageSizeType() == 2 ? double(customScale()) / 100 : 1;
  const ODPrintPieces pieces = ODPrintPosterPieces(w, h, xDpi, yDpi, s, frame().size, 0, cgW, cgH);
  cachedCurrentRectsForPages_.insert(cachedCurrentRectsForPages_.end(), pieces.rects.begin(), pieces.rects.end());
  return std::int64_t(pieces.rects.size());
}

std::int64_t ODImageQueuePrintView::numberOfPages() {
  cachedCurrentRectsForPages_.clear();
  const auto markers = [this](std::int64_t n) {
    // One empty entry per page, so each page is drawn whole; a negative count becomes 0.
    cachedCurrentRectsForPages_.assign(std::size_t(std::max<std::int64_t>(0, n)), std::nullopt);
    return std::max<std::int64_t>(0, n);
  };
  if (const auto record = cachedPrintSizeImageItemIfExists()) {
    // The limit of 1,048,576 bounds the list that markers allocates.
    if (record->numberOfPages > 0) return markers(std::int64_t(std::min<std::uint64_t>(record->numberOfPages, 1u << 20)));
    return numberOfImagePiecesForCurrentDocumentData();
  }
  // This can erase files and move currentFileIndex_, so callers must read the index again after
  // counting. A result of 0 with no document means that no file is left to open.
  auto data = currentImageData();
  if (!data) return 0;
  if (data->isMultipageFile()) return markers(data->pageCount());
  if (data->isFilmWorksLikeGIF()) return markers(data->filmFrameCount());
  return numberOfImagePiecesForCurrentDocumentData();
}

bool ODImageQueuePrintView::knowsPageRange(NSRange& range) {
  ODImagePrintBaseView::knowsPageRange(range);
  makeImageDocumentDataForIndex(0);
  // Counts only the first file that opens; the pages of later files are found by rectForPage.
  const std::int64_t count = numberOfPages();
  cachedCurrentPage_ = 0;
  cachedCurrentPageRange_ = {0, count};
  // Set after the count, because a failed file may have changed the index.
  rangeFile_ = currentFileIndex_;
  // Nothing can be printed, so the range is empty: it starts at 1 and has length 0.
  if (count == 0) range = {1, 0};
  return true;
}

// Moves the window until it holds the page. Say file 0 fills {0, 3} and the next two have 2 and 1
// pages: page 6 gives i = 5, the window goes to {3, 2}, which misses it, then to {5, 1}, which
// holds it. A page that no file reaches gives an empty rectangle.
CGRect ODImageQueuePrintView::rectForPage(std::int64_t page) {
  const std::int64_t i = page - 1;
  const auto inRange = [&] {
    return i >= cachedCurrentPageRange_.location && i < cachedCurrentPageRange_.location + cachedCurrentPageRange_.length;
  };
  if (currentFileIndex_ < 0 || filePaths_.empty()) return CGRectZero;
  if (inRange()) {
    cachedCurrentPage_ = i;
  } else if (i >= cachedCurrentPageRange_.location + cachedCurrentPageRange_.length) {
    cachedCurrentPage_ = cachedCurrentPageRange_.location + cachedCurrentPageRange_.length;
    bool found = false;
    // The list size is read anew each round, since a file that fails to open shortens it.
    while (currentFileIndex_ + 1 < std::int64_t(filePaths_.size())) {
      const std::int64_t from = currentFileIndex_;
      makeImageDocumentDataForIndex(from + 1);
      const std::int64_t count = numberOfPages();
      // The last file failed and the one before it became current again: no further pages.
      if (currentFileIndex_ <= from) break;
      cachedCurrentPageRange_ = {cachedCurrentPage_, count};
      rangeFile_ = currentFileIndex_;
      if (inRange()) {
        found = true;
        break;
      }
      cachedCurrentPage_ += count;
    }
    if (!found) return CGRectZero;
    cachedCurrentPage_ = i;
  } else {
    bool found = false;
    while (currentFileIndex_ > 0) {
      makeImageDocumentDataForIndex(currentFileIndex_ - 1);
      const std::int64_t count = numberOfPages();
      // Going back, the earlier file's count is taken off the start: from {5, 1}, a file of 2
      // pages gives {3, 2}. This meets the window used on the way forward only if the count is the
      // same, which the file's record provides while the job settings stand.
      cachedCurrentPageRange_ = {cachedCurrentPageRange_.location - count, count};
      rangeFile_ = currentFileIndex_;
      if (inRange()) {
        found = true;
        break;
      }
      cachedCurrentPage_ = cachedCurrentPageRange_.location;
    }
    if (!found) return CGRectZero;
    cachedCurrentPage_ = i;
  }
  // When the count came from a record, the document may not be open yet. The page set above and
  // rangeFile_ then let currentImageData choose the right page when drawing opens the file.
  selectPageOfCurrentFile(i - cachedCurrentPageRange_.location);
  return frame();
}

// ---- Drawing -----------------------------------------------------------------------------

CGRect ODImageQueuePrintView::imageRectForImage(double w, double h) {
  const double W = frame().size.width, H = frame().size.height;
  const bool image = w > 0 && h > 0;
  const double xDpi = ODPrintUsableResolution(currentDocumentData_ ? currentDocumentData_->imageXDpi() : 72);
  const double yDpi = ODPrintUsableResolution(currentDocumentData_ ? currentDocumentData_->imageYDpi() : 72);
  const double s = double(customScale()) / 100;
  const double v = ODPrintDisplayUnitToPoints(UserDefaults::standardUserDefaults().doubleForKey("ODPrintImageCustomWidthHeight"));
  const CGRect F = CGRectMake(0, 0, W, H);
  CGRect r = CGRectZero;
  // An image without width or height takes the -1 branch and keeps the zero rectangle, so the
  // ratios below never divide by zero.
  switch (image ? printImageSizeType() : -1) {
    // Pixels become points through the resolution: 3000 pixels at 300 dpi give 720 points. Case 2
    // multiplies by the custom scale, so 50 percent gives 360.
    case 0: r = CGRectMake(0, 0, w * 72 / xDpi, h * 72 / yDpi); break;
    case 1: r = ODPrintFitRect(w / h, F); break;
    case 2: r = CGRectMake(0, 0, w * s * 72 / xDpi, h * s * 72 / yDpi); break;
    // The set length is the width here and the height in case 4; the other side follows the
    // image's proportions. A width of 200 for 3000 x 2000 gives a height of about 133.
    case 3: r = CGRectMake(0, 0, v, v * h / w); break;
    case 4: r = CGRectMake(0, 0, v * w / h, v); break;
    default: break;
  }
  // Fit mode 1 only shrinks: an image that already fits the page keeps its size.
  if (image && (CGRectGetMaxX(r) > W || CGRectGetMaxY(r) > H) && printImageFitToPageMode() == 1)
    r = ODPrintFitRect(w / h, F);
  return ODPrintPositionRect(r, printImagePosition(), F);
}

void ODImageQueuePrintView::drawRect(CGContextRef context, CGRect) {
  // This has to come before the placement: it opens the file if needed, and imageRectForImage
  // reads the resolution from the open document, taking 72 dpi when there is none.
  CGPtr<CGImage> image = newImageToDraw();
  if (!image) return;
  const CGRect at = imageRectForImage(double(CGImageGetWidth(image.get())), double(CGImageGetHeight(image.get())));
  ODPrintDrawImage(context, image.get(), at);
}

}  // namespace od
