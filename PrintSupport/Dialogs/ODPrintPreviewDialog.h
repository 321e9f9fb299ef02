// The print preview: one page of a single-image printout on a sheet drawn to scale
// (the image placed by the printout's rules, the margins as a dotted blue rectangle, the
// file name and date band at the top and the page number band at the bottom), with the
// print settings beside it. Every change goes to the user defaults at once, also when
// the user cancels; OK goes on to print.
#pragma once

#include <QWidget>
#include <memory>
#include <optional>

#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Controllers/Windows/ODWindowController.h"
#include "Platform/Quartz/CoreGraphics.h"
#include "PrintSupport/Dialogs/ODPrintPlacementControls.h"
#include "PrintSupport/ODPrintPreviewLayout.h"

class QCheckBox;
class QDoubleSpinBox;
class QFontComboBox;
class QSpinBox;

namespace od {

class ODPrintPreviewView : public QWidget {
 public:
  explicit ODPrintPreviewView(QWidget* parent = nullptr);
  std::int64_t printImageSizeType() const;
  std::int64_t printImageFitToPageMode() const;
  std::int64_t printImagePosition() const;
  std::int64_t customScale() const;
  std::int64_t printArea() const;
  bool selectionAvailable() const;
  void invalidateCachedImage() { cachedImage_ = CGPtr<CGImage>(); }
  CGImageRef cachedImage();
  void reloadImageData() {
    invalidateCachedImage();
    update();
  }
  void invalidateMetadata() { update(); }
  /// The page as it is drawn now in the view's size (none without an image).
  std::optional<ODPrintPreviewLayout> currentLayout();

  std::shared_ptr<ODImageDocumentDataBridge> imageData() const { return imageData_.lock(); }
  void setImageData(const std::shared_ptr<ODImageDocumentDataBridge>& data) {
    imageData_ = data;
    reloadImageData();
  }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  CGPtr<CGImage> cachedImage_;
  std::weak_ptr<ODImageDocumentDataBridge> imageData_;
};

class ODPrintPreviewDialog : public ODWindowController {
 public:
  ODPrintPreviewDialog();
  static std::shared_ptr<ODPrintPreviewDialog> printPreviewDialog() { return std::make_shared<ODPrintPreviewDialog>(); }
  double inchMultiplicator() const;

  double leftMarginsInUnit() const { return margin("ODPrintLeftMarginInInch"); }
  double rightMarginsInUnit() const { return margin("ODPrintRightMarginInInch"); }
  double topMarginsInUnit() const { return margin("ODPrintTopMarginInInch"); }
  double bottomMarginsInUnit() const { return margin("ODPrintBottomMarginInInch"); }
  void setLeftMarginsInUnit(double v) { setMargin("ODPrintLeftMarginInInch", v); }
  void setRightMarginsInUnit(double v) { setMargin("ODPrintRightMarginInInch", v); }
  void setTopMarginsInUnit(double v) { setMargin("ODPrintTopMarginInInch", v); }
  void setBottomMarginsInUnit(double v) { setMargin("ODPrintBottomMarginInInch", v); }
  bool useSmartPrintOrientation() const;
  void setUseSmartPrintOrientation(bool on);
  std::string fontName() const;
  void setFontName(const std::string& name);
  std::int64_t fontSize() const;
  void setFontSize(std::int64_t size);
  std::int64_t printImagePosition() const;
  void setPrintImagePosition(std::int64_t v);
  std::int64_t printImageSize() const;
  void setPrintImageSize(std::int64_t v);
  bool isCustomScaleHidden() const { return printImageSize() != 2; }
  bool isCustomWidthHeightHidden() const { return printImageSize() != 3 && printImageSize() != 4; }
  std::int64_t printImageCustomScale() const;
  void setPrintImageCustomScale(std::int64_t v);
  double printImageCustomWidthHeight() const;
  void setPrintImageCustomWidthHeight(double v);
  std::int64_t printImageFitToPageMode() const;
  void setPrintImageFitToPageMode(std::int64_t v);
  std::int64_t printArea() const;
  void setPrintArea(std::int64_t v);
  bool printAreaHidden() const;
  bool iptcCaption() const;
  void setIptcCaption(bool on);
  bool usePrintFileName() const;
  void setUsePrintFileName(bool on);
  bool usePrintExtension() const;
  void setUsePrintExtension(bool on);
  bool usePrintCurrentDate() const;
  void setUsePrintCurrentDate(bool on);
  bool usePrintPageNumber() const;
  void setUsePrintPageNumber(bool on);

  void prepareToShow() override;
  std::shared_ptr<ODImageDocumentDataBridge> imageData() const { return imageData_.lock(); }
  void setImageData(const std::shared_ptr<ODImageDocumentDataBridge>& data) { imageData_ = data; }
  ODPrintPreviewView* previewView() const { return previewView_; }

 protected:
  bool buildWindow(QDialog* window) override;

 private:
  double margin(const char* key) const;
  void setMargin(const char* key, double shown);
  void redraw();
  void showValues();

  ODPrintPreviewView* previewView_ = nullptr;
  std::weak_ptr<ODImageDocumentDataBridge> imageData_;
  ODPrintPlacementControls controls_;
  QDoubleSpinBox* margins_[4] = {};
  QCheckBox* smart_ = nullptr;
  QFontComboBox* font_ = nullptr;
  QSpinBox* fontSize_ = nullptr;
};

}  // namespace od
