// Prints a catalogue: pages of many pictures of chosen folders or files, each scaled into
// a cell of a grid or of flowing rows, with a metadata caption under it and the
// catalogue's own header and footer lines. Pages are laid out strictly forward, one at
// the moment the print system asks for it; the job ends with the first page that gets
// no cell. Only one document is open at a time, and only one page of cells (plus at
// most one cell carried to the next page) is held.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "PrintSupport/ODImagePrintBaseView.h"

namespace od {

/// One cell of a page: the picture to draw (reduced when it was larger than needed),
/// its caption (made with the cell, so that the document it came from can go once its
/// picture is reduced, and a page of a multi-page file keeps its own), the cell, where
/// the picture goes and the index of its file.
struct ODCatalogCell {
  CGPtr<CGImage> image;
  AttributedString caption;
  CGRect frame = CGRectZero;
  CGRect imageFrame = CGRectZero;
  std::int64_t fileIndex = 0;
};

/// The colour kept as a keyed archive under the key of the user defaults; none when
/// nothing is stored or the data holds no colour.
std::optional<ODRGBAColor> ODCatalogStoredColor(const std::string& key);
/// The colour of a keyed archive; none for data that holds no colour.
std::optional<ODRGBAColor> ODCatalogColorFromData(const std::vector<std::uint8_t>& data);
/// Orders paths as the catalogue prints them: ignoring case, and with numbers on, runs
/// of digits by their value.
bool ODCatalogPathLess(const std::string& a, const std::string& b, bool numbers);
/// The files a catalogue prints of a list handed to it: without the extensions of the
/// ignore list, sorted as a folder's files are.
std::vector<std::string> ODCatalogPrintableFiles(const std::vector<std::string>& files);
/// "&pathTwoLevels": the last two components of the folder, after ".../" when it has
/// three or more; the file-system root is "/".
std::string ODCatalogTwoLevelPath(const std::string& folder);

class ODImageCatalogPrintView : public ODImagePrintBaseView {
 public:
  explicit ODImageCatalogPrintView(CGRect frame = CGRectMake(0, 0, 100, 100));

  // Set-up by the starting command.
  const std::vector<std::string>& foldersPaths() const { return foldersPaths_; }
  void setFoldersPaths(const std::vector<std::string>& paths);
  std::vector<std::string>& filePaths() { return filePaths_; }
  void setFilePaths(const std::vector<std::string>& paths) { filePaths_ = paths; }
  const std::string& rootPath() const { return rootPath_; }
  void setRootPath(const std::string& path) { rootPath_ = path; }
  void setFilePaths(const std::vector<std::string>& paths, const std::string& root);
  void setFoldersPaths(const std::vector<std::string>& paths, const std::string& root);
  bool isLoadingStarted() const { return loadingStarted_; }
  void setLoadingStarted(bool flag) { loadingStarted_ = flag; }

  // Which files are printed.
  void removeSubfolders();
  void loadFiles();
  void loadNextFolder();

  // Print settings of the running job (a missing key reads as 0).
  std::int32_t printCatalogArrangeType();
  std::int64_t printCatalogArrangeResolution();
  std::int64_t printCatalogArrangeImagesByHorizontal();
  std::int64_t printCatalogArrangeImagesByVertical();
  double printCatalogArrangeImageFixedWidth();
  double printCatalogArrangeImageFixedHeight();

  // Captions.
  AttributedString metadataStringForData(ODImageDocumentDataBridge* data);
  double metadataHeightForData(ODImageDocumentDataBridge* data, CGSize size);
  double metadataHeightForCaption(const AttributedString& caption, CGSize size);
  /// The caption a cell of the document keeps: empty when captions are off.
  AttributedString cellCaptionForData(ODImageDocumentDataBridge* data);
  std::shared_ptr<const ODTextAttributes> metadataAttributes();

  std::optional<ODRGBAColor> imageFrameColor();
  std::optional<ODRGBAColor> backgroundColor();

  // Pictures of the files.
  bool printsAllPagesForMultipageFile();
  std::shared_ptr<ODImageDocumentDataBridge> nextImageDocumentData();
  std::shared_ptr<ODImageDocumentDataBridge> rotatedImageDocumentIfNeed(std::shared_ptr<ODImageDocumentDataBridge> data);
  CGPtr<CGImage> newImageForDocumentData(ODImageDocumentDataBridge& data);
  /// The picture reduced for a rectangle of the size (points); none when no reduction
  /// is asked or the picture is not larger than needed.
  CGPtr<CGImage> newScaledImage(CGImageRef image, CGSize size);

  // Pagination.
  void recacheInfoForCurrentPage();
  CGRect drawingRectForImage(CGImageRef image, const AttributedString& caption, CGRect cell);
  double footerLabelHeight() override;
  double headerLabelHeight() override;
  using ODImagePrintBaseView::invalidateFrame;
  void invalidateFrame(std::int64_t pageIndex);
  bool knowsPageRange(NSRange& range) override;
  CGRect rectForPage(std::int64_t page) override;
  std::int64_t currentPageNumber() override { return cachedCurrentPage_; }
  std::optional<std::string> displayFileName() override { return rootPath_; }

  // Drawing.
  void drawImageInfo(CGContextRef context, const ODCatalogCell& cell);
  void drawRect(CGContextRef context, CGRect rect) override;
  std::string stringFromHeaderOrFooter(const std::vector<std::string>& elements);
  /// Tab, left part, tab, centre part, tab, right part in the caption font and colour;
  /// none when the switch is off or all three lists are empty.
  std::optional<AttributedString> attributedStringFromHeaderOrFooter(const std::vector<std::string>& left,
                                                                     const std::vector<std::string>& center,
                                                                     const std::vector<std::string>& right);
  std::optional<ODPageLabel> pageHeader() override;
  std::optional<ODPageLabel> pageFooter() override;

  // State, for the starting command and the tests.
  std::int64_t cachedTopFileIndex() const { return cachedTopFileIndex_; }
  std::int64_t currentFileIndex() const { return currentFileIndex_; }
  const std::vector<ODCatalogCell>& cachedInfoForCurrentPage() const { return cachedInfoForCurrentPage_; }
  const std::vector<ODCatalogCell>& cachedInfoForNextPage() const { return cachedInfoForNextPage_; }
  /// The files left out because their pictures do not read whole, once each, in the
  /// order met.
  const std::vector<std::string>& failedFilePaths() const { return failed_; }

 private:
  void noteFailed(const std::string& path);
  void layOutGrid(CGRect P, double S);
  void layOutFlowing(CGRect P, double S);
  std::optional<ODPageLabel> lineOf(const char* left, const char* center, const char* right);
  std::string pageFolder() const;

  std::vector<std::string> foldersPaths_;
  std::vector<std::string> filePaths_;
  std::vector<std::string> failed_;
  std::string rootPath_;
  std::shared_ptr<ODImageDocumentDataBridge> currentImageData_;
  std::int64_t cachedCurrentPage_ = -1;
  std::int64_t cachedTopFileIndex_ = 0;
  std::int64_t currentFileIndex_ = -1;
  std::vector<ODCatalogCell> cachedInfoForCurrentPage_;
  std::vector<ODCatalogCell> cachedInfoForNextPage_;
  std::shared_ptr<const ODTextAttributes> metadataAttributes_;
  bool loadingStarted_ = false;
  double catalogFooterLabelHeight_ = -1;
  double catalogHeaderLabelHeight_ = -1;
};

}  // namespace od
