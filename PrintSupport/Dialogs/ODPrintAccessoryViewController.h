// The print panel's options tab for one image or a queue of files: image placement
// (size mode, custom scale, custom width or height, fit mode, position, print area), the
// four page margins in the user's unit, the IPTC caption and the header and footer
// switches. Every change goes to the user defaults at once; the placement settings also
// go into the print settings of the print info, where the queue view reads them.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Platform/AppKit/Printing/NSPrintInfo.h"
#include "PrintSupport/Dialogs/ODPrintPlacementControls.h"
#include "PrintSupport/ODImagePrintView.h"

class QDoubleSpinBox;

namespace od {

class ODPrintAccessoryViewController : public QWidget {
 public:
  ODPrintAccessoryViewController();
  static ODPrintAccessoryViewController* printAccessoryViewController() { return new ODPrintAccessoryViewController; }

  void setPrintInfo(NSPrintInfoPtr info) { printInfo_ = std::move(info); }
  void setHasSelection(bool flag);
  void setImagePrintView(std::shared_ptr<ODImagePrintView> view) { imagePrintView_ = std::move(view); }
  /// The panel's print info: the defaults' placement settings are copied into it.
  void setRepresentedObject(NSPrintInfoPtr info);
  double inchMulti() const { return inchMulti_; }

  std::int64_t printImagePosition() const { return setting("ODPrintImagePosition"); }
  void setPrintImagePosition(std::int64_t v) { storePlacement("ODPrintImagePosition", v, "printImagePosition"); }
  std::int64_t printImageSize() const { return setting("ODPrintImageSize"); }
  void setPrintImageSize(std::int64_t v);
  bool isCustomScaleHidden() const { return printImageSize() != 2; }
  bool isCustomWidthHeightHidden() const { return printImageSize() != 3 && printImageSize() != 4; }
  std::int64_t printImageCustomScale() const { return setting("ODPrintImageCustomScale"); }
  void setPrintImageCustomScale(std::int64_t v) { storePlacement("ODPrintImageCustomScale", v, "printImageCustomScale"); }
  double printImageCustomWidthHeight() const;
  void setPrintImageCustomWidthHeight(double v);
  std::int64_t printImageFitToPageMode() const { return setting("ODPrintImageFitToPageMode"); }
  void setPrintImageFitToPageMode(std::int64_t v) {
    storePlacement("ODPrintImageFitToPageMode", v, "printImageFitToPageMode");
  }
  std::int64_t printArea() const { return setting("ODPrintImageArea"); }
  void setPrintArea(std::int64_t v);
  bool printAreaHidden() const { return !hasSelection_; }
  std::string unit() const { return inchMulti_ != 1 ? "cm" : "inch"; }

  double leftMargin() const { return margin("ODPrintLeftMarginInInch"); }
  double rightMargin() const { return margin("ODPrintRightMarginInInch"); }
  double topMargin() const { return margin("ODPrintTopMarginInInch"); }
  double bottomMargin() const { return margin("ODPrintBottomMarginInInch"); }
  void setLeftMargin(double v) { storeMargin("ODPrintLeftMarginInInch", v, "leftMargin"); }
  void setRightMargin(double v) { storeMargin("ODPrintRightMarginInInch", v, "rightMargin"); }
  void setTopMargin(double v) { storeMargin("ODPrintTopMarginInInch", v, "topMargin"); }
  void setBottomMargin(double v) { storeMargin("ODPrintBottomMarginInInch", v, "bottomMargin"); }

  bool iptcCaption() const { return flag("ODPrintIPTCCaption"); }
  void setIptcCaption(bool v) { storeFlag("ODPrintIPTCCaption", v, "iptcCaption"); }
  bool usePrintFileName() const { return flag("ODPrintHeaderUseFileName"); }
  void setUsePrintFileName(bool v) { storeFlag("ODPrintHeaderUseFileName", v, "usePrintFileName"); }
  bool usePrintExtension() const { return flag("ODPrintHeaderUseFileNameWithoutExtension"); }
  void setUsePrintExtension(bool v) { storeFlag("ODPrintHeaderUseFileNameWithoutExtension", v, "usePrintExtension"); }
  bool usePrintCurrentDate() const { return flag("ODPrintHeaderUseCurrentDate"); }
  void setUsePrintCurrentDate(bool v) { storeFlag("ODPrintHeaderUseCurrentDate", v, "usePrintCurrentDate"); }
  bool usePrintPageNumber() const { return flag("ODPrintHeaderUsePageNumber"); }
  void setUsePrintPageNumber(bool v) { storeFlag("ODPrintHeaderUsePageNumber", v, "usePrintPageNumber"); }

  /// The printer's smallest margins, from the imageable bounds of the print info.
  void useMinimumMargins();
  std::vector<std::string> localizedSummaryItems() const { return {}; }
  static const std::set<std::string>& keyPathsForValuesAffectingPreview();

  /// Told the key path of every change (the panel redraws its preview for those of
  /// keyPathsForValuesAffectingPreview).
  void setChangeObserver(std::function<void(const std::string&)> observer) { observer_ = std::move(observer); }

 private:
  std::int64_t setting(const char* key) const;
  void storePlacement(const char* key, const PropertyValue& value, const char* keyPath);
  double margin(const char* key) const;
  void storeMargin(const char* key, double shown, const char* keyPath);
  bool flag(const char* key) const;
  void storeFlag(const char* key, bool value, const char* keyPath);
  void announce(const char* keyPath);
  void showValues();

  double inchMulti_ = 1;
  bool hasSelection_ = false;
  NSPrintInfoPtr printInfo_;
  std::shared_ptr<ODImagePrintView> imagePrintView_;
  std::function<void(const std::string&)> observer_;

  ODPrintPlacementControls controls_;
  QDoubleSpinBox* margins_[4] = {};
};

}  // namespace od
