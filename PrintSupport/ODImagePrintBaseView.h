// The common base of the print views: it sizes the view to the printable area of the
// running job's paper after raising the top margin for the file-name and date line and
// the bottom margin for the page-number line, and supplies those lines. Settings are
// read from the user defaults whenever they are needed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Platform/AppKit/Printing/NSPrintOperation.h"
#include "Platform/Foundation/AttributedString.h"

namespace od {

/// The header font of the print settings: the family of "ODPrintHeaderFontName" at the
/// size "ODPrintHeaderFontSize" (times scale); no font (the default text font) when the
/// family is not installed.
std::optional<ODFontDescription> ODPrintHeaderFont(double scale = 1.0);
/// Twice the height of "WWW" in the header font (times scale).
double ODPrintHeaderLabelHeight(double scale = 1.0);
/// Text in the header font with the alignment, truncated in the middle.
AttributedString ODPrintHeaderText(const std::string& text, ODTextAlignment alignment, double scale = 1.0);
/// The file-name and date line: a row of two halves with both on, else one cell; none
/// when both are off or the text is empty.
std::optional<ODPageLabel> ODPrintNameAndDateLabel(const std::string& name, double scale = 1.0);
/// The page-number line "Page %d"; none when the page number is off.
std::optional<ODPageLabel> ODPrintPageNumberLabel(std::int64_t number, double scale = 1.0);

class ODImagePrintBaseView : public ODPrintableView {
 public:
  explicit ODImagePrintBaseView(CGRect frame = CGRectMake(0, 0, 100, 100));

  virtual double footerLabelHeight();
  virtual double headerLabelHeight();
  /// Sets the page margins of the running job's print info and resizes the view to its
  /// printable area; without a running job, the print info given to setPrintInfo.
  void invalidateFrame();
  bool knowsPageRange(NSRange& range) override;
  virtual std::int64_t currentPageNumber() { return -1; }
  virtual std::optional<std::string> displayFileName() { return std::nullopt; }
  std::optional<ODPageLabel> pageHeader() override;
  std::optional<ODPageLabel> pageFooter() override;

  /// The print info of the running job, else the one set here (layout outside a job).
  NSPrintInfo* printInfo();
  void setPrintInfo(NSPrintInfoPtr info) { ownInfo_ = std::move(info); }

  double footerLabelHeightField() const { return footerLabelHeight_; }
  double headerLabelHeightField() const { return headerLabelHeight_; }

 private:
  double footerLabelHeight_ = -1;
  double headerLabelHeight_ = -1;
  NSPrintInfoPtr ownInfo_;
};

/// Sets the print info's header-and-footer attribute (and the user default of the same
/// name) from the three header and footer switches, as the print commands do before a job.
void ODPrintPrepareHeaderAndFooter(NSPrintInfo& info, bool always = false);

// The page format kept in the user defaults between jobs ("ODPrintInfo"), only while
// "ODPrintStorePrefs" is on.
void readPageFormatFromUserDefaults(NSPrintInfo& info);
void writePageFormatToUserDefaults(const NSPrintInfo& info);
PropertyValue::Dictionary preferencesFromPrintInfo(const NSPrintInfo* info);

}  // namespace od
