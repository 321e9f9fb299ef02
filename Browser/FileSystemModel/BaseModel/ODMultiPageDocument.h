// The pages of a multi-page document as a browser item reads them: how many there are,
// which one the item shows, and a preview picture of a page. ODPDFDocumentImpl serves PDF
// files through the PDF engine, opening the file on first use.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class PdfRenderDocument;

class ODMultiPageDocumentImpl {
 public:
  virtual ~ODMultiPageDocumentImpl() = default;
  /// 0-based; starts at 0.
  unsigned long currentPageNumber() const { return currentPage_.load(); }
  /// Stores the page only when it is one of the document's; other values are ignored.
  void setCurrentPage(unsigned long page);
  /// 0 for a document that has none or cannot be read.
  virtual unsigned long numberOfPages() { return 0; }
  /// A new picture of the 0-based page, size pixels large (the caller releases it);
  /// null when there is no such page or no picture can be made.
  virtual CGImageRef newPreviewImageForPage(unsigned long page, CGSize size);
  /// The page's size in points; zero when there is no such page.
  virtual CGSize pageSize(unsigned long) { return CGSizeMake(0, 0); }

 private:
  // Set on the main thread, read by the worker that makes the item's preview.
  std::atomic<unsigned long> currentPage_{0};
};

class ODPDFDocumentImpl : public ODMultiPageDocumentImpl {
 public:
  /// Null for an empty path.
  static std::unique_ptr<ODPDFDocumentImpl> initWithURL(const std::string& path);
  explicit ODPDFDocumentImpl(std::string path);
  ~ODPDFDocumentImpl() override;

  const std::string& PDFURL() const { return path_; }
  unsigned long numberOfPages() override;
  /// The whole page (its media box, as stored, not turned) fitted into the size with its
  /// aspect ratio kept and centred, on opaque white; the rest of the picture transparent.
  /// Row 0 is the page's top.
  CGImageRef newPreviewImageForPage(unsigned long page, CGSize size) override;
  /// The media box's size.
  CGSize pageSize(unsigned long page) override;

 private:
  /// Opens the file on first use; null when it cannot be opened. Called with lock_ held.
  PdfRenderDocument* document();

  std::string path_;
  // Page counts are asked on the main thread while a worker renders a preview.
  std::mutex lock_;
  std::unique_ptr<PdfRenderDocument> document_;
  bool tried_ = false;
};

/// The part of size a page of pageWidth × pageHeight fills with its aspect ratio kept,
/// centred, in whole pixels (at least one each way); the zero rectangle for sizes that
/// are not positive.
CGRect pageRectFittedInSize(double pageWidth, double pageHeight, CGSize size);

}  // namespace od
