// A print operation over a printable view: the view is paginated (knowsPageRange, then
// rectForPage page by page until the range ends or an empty rectangle comes), each page
// is drawn (drawRect) onto a page of a PDF, with the view's page footer line (file name,
// date) in the top margin and its page header line (page number) in the bottom margin
// when the print info asks for them. The finished PDF is written as the chosen file
// (through a temporary file renamed over it) or handed to a CUPS destination.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/AppKit/Printing/NSPrintInfo.h"
#include "Platform/Foundation/AttributedString.h"

namespace od {

struct NSRange {
  std::int64_t location = 0;
  std::int64_t length = 0;
};

/// A line of a page header or footer: one cell, or a row of cells side by side, each
/// with its share of the width and its padding in points.
struct ODPageLabelCell {
  AttributedString text;
  double widthFraction = 1.0;
  double leftPadding = 0, rightPadding = 0;
};
struct ODPageLabel {
  std::vector<ODPageLabelCell> cells;
  bool empty() const;
};

/// What the print operation asks of the view it prints.
class ODPrintableView {
 public:
  explicit ODPrintableView(CGRect frame) : frame_(frame) {}
  virtual ~ODPrintableView() = default;
  CGRect frame() const { return frame_; }
  void setFrame(CGRect frame) { frame_ = frame; }

  /// Paginates; YES when the view knows its pages (the range may be set).
  virtual bool knowsPageRange(NSRange& range) = 0;
  /// The part of the view that page n (from 1) shows; the empty rectangle ends the job.
  virtual CGRect rectForPage(std::int64_t page) = 0;
  /// Draws the page's part into the context, in the view's coordinates.
  virtual void drawRect(CGContextRef context, CGRect rect) = 0;
  virtual std::optional<ODPageLabel> pageHeader() { return std::nullopt; }
  virtual std::optional<ODPageLabel> pageFooter() { return std::nullopt; }

 private:
  CGRect frame_;
};

/// How a finished job ended.
struct ODPrintResult {
  bool completed = false;
  std::int64_t pages = 0;
  /// The PDF writer's or the CUPS error text of a failure.
  std::string error;
};

/// The CUPS options a job is handed with.
using ODCupsOptions = std::map<std::string, std::string>;
/// Hands a PDF file to a CUPS destination: the job id (above 0) or 0 with the error.
using ODCupsSubmitter = std::function<int(const std::string& destination, const std::string& pdfPath,
                                          const std::string& title, const ODCupsOptions& options,
                                          std::string* error)>;
/// The submitter jobs go through (cupsPrintFile2 unless replaced); answers the one it
/// replaced. Tests put a recording stand-in there, the outside service being CUPS.
ODCupsSubmitter setCupsSubmitter(ODCupsSubmitter submitter);
/// The names of the CUPS destinations, the default first.
std::vector<std::string> cupsDestinationNames();
/// Applies the destination's default media margins to the print info's hardware
/// margins (zero when CUPS does not know them).
void applyCupsMediaMargins(NSPrintInfo& info, const std::string& destination);

class NSPrintOperation {
 public:
  NSPrintOperation(std::shared_ptr<ODPrintableView> view, NSPrintInfoPtr info);
  static std::shared_ptr<NSPrintOperation> printOperationWithView(std::shared_ptr<ODPrintableView> view,
                                                                  NSPrintInfoPtr info);
  /// The operation running on this thread; null between jobs.
  static NSPrintOperation* currentOperation();

  NSPrintInfo& printInfo() { return *info_; }
  const NSPrintInfoPtr& printInfoPtr() const { return info_; }
  ODPrintableView& view() { return *view_; }
  const std::string& jobTitle() const { return title_; }
  void setJobTitle(const std::string& title) { title_ = title; }

  /// Draws the job into a PDF at path (made or replaced as it stands: callers that keep
  /// files whole use runOperation). Pages outside the print info's range are skipped
  /// only when onlyRange is on.
  ODPrintResult writePDF(const std::string& path, bool onlyRange);
  /// Runs the job to its destination: the PDF file of the print info (a temporary file
  /// in its folder renamed over it once complete) or the CUPS destination (the whole
  /// job with the copies, page range and media as options).
  ODPrintResult runOperation();
  /// The pages as pictures at the resolution (pixels per point), at most maxPages of
  /// them (0: all), for previews; the page range of the print info does not apply.
  std::vector<CGPtr<CGImage>> renderPageImages(double pixelsPerPoint, std::int64_t maxPages);

 private:
  void drawPages(const std::function<CGContextRef(CGSize)>& beginPage, const std::function<bool()>& endPage,
                 bool onlyRange, std::int64_t maxPages, ODPrintResult& result);

  std::shared_ptr<ODPrintableView> view_;
  NSPrintInfoPtr info_;
  std::string title_ = "Ordalith";
};

}  // namespace od
