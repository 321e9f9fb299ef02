// The base of the effect dialogs with a live preview: a pane with the navigator (whole
// image, movable frame), the before square and the after square run through the
// subclass's effect, a zoom, the hide-preview switch and the full-screen switch. The
// subclass plugs its effect in through the hooks; the base never changes the document.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <vector>

#include "Controllers/Windows/ODWindowController.h"
#include "Effects/Dialogs/States/ODEffectPreviewState.h"
#include "Effects/Dialogs/Widgets/ODImageNavigatorPreviewView.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class ODImageDocumentDataBridge;

class ODEffectPreviewBaseDialog : public ODWindowController {
  Q_OBJECT

 public:
  explicit ODEffectPreviewBaseDialog(QString windowName, QObject* parent = nullptr);
  ~ODEffectPreviewBaseDialog() override;

  void setDocumentData(std::shared_ptr<ODImageDocumentDataBridge> document) { document_ = std::move(document); }
  const std::shared_ptr<ODImageDocumentDataBridge>& documentData() const { return document_; }

  double zoom() const { return geometry_.zoom(); }
  void setZoom(double zoom);
  bool isPreviewHidden() const { return previewHidden_; }
  void setIsPreviewHidden(bool hidden);
  bool isFullScreenPreview() const { return switches_.isFullScreenPreview(); }
  void setIsFullScreenPreview(bool on);
  /// The previewed area: the selection's bounds or the current layer's.
  double imageWidth() const;
  double imageHeight() const;
  const ODEffectPreviewGeometry& geometry() const { return geometry_; }
  /// A backing change of the window: ignored without the old factor.
  void windowDidChangeBackingProperties(double newScale, std::optional<double> oldScale);

  void reloadNavigatorPreview();
  void reloadBeforePreview();
  void reloadAfterPreview();
  void reloadPreviews();
  /// After every parameter change: the full-screen notice, then the after preview.
  void parametersDidChange() { switches_.parametersDidChange(); }

  ODImageNavigatorPreviewView* navigatorPreviewView() const { return navigator_; }
  ODImagePreviewView* beforePreviewView() const { return before_; }
  ODImagePreviewView* afterPreviewView() const { return after_; }
  QWidget* previewContainerView() const { return pane_; }
  /// The controls bound to zoom, isPreviewHidden and isFullScreenPreview (both ways).
  QComboBox* zoomPopUp() const { return zoomPopUp_; }
  QCheckBox* hidePreviewCheckBox() const { return hidePreview_; }
  QCheckBox* fullScreenPreviewCheckBox() const { return fullScreen_; }
  /// The zooms the pop-up offers.
  static const std::vector<double>& zoomSteps();
  /// The pixels the previews are cut from (the selection's copy or the current layer).
  CGContextRef originalBitmapData() const { return original_; }
  CGContextRef beforeBitmapData() const { return beforeBitmap_; }
  CGContextRef afterBitmapData() const { return afterBitmap_; }

  // ---- Hooks, in the order the base first asks them ----
  virtual void setupControls() {}
  virtual void setupInitialValues() {}
  virtual bool useSelectionImageForPreview() const { return false; }
  virtual double effectImageOffset() const { return 0; }
  virtual void applyEffectForPreviewContext(CGContextRef context) = 0;
  virtual bool canFullScreenPreview() const { return true; }
  virtual void postFullScreenPreviewNotificationIfNeed() {}
  // Declared for the subclasses' own use; the base's previews do not consult them.
  virtual std::int64_t effectBitsPerPixel() const { return 32; }
  /// Whether the document has alpha.
  virtual bool effectHasAlpha() const;
  /// The document's palette when it is valid, else none.
  virtual const RGBColor* effectColorPalette() const;
  virtual bool effectUseDitherCopy() const { return true; }

  void prepareToShow() override;
  void prepareToClose() override;

 protected:
  /// Builds the preview pane (the subclass places it at the top of its window).
  QWidget* buildPreviewPane(QWidget* parent);
  /// Builds the row of preview controls, placed outside the pane so that it stays when
  /// the pane is hidden: the zoom pop-up, "Hide preview" and "Full screen preview".
  QWidget* buildPreviewControls(QWidget* parent);

 private:
  void setImageOf(ODImagePreviewView* view, CGContextRef bitmap);
  /// The controls show the properties (without acting again).
  void syncPreviewControls();

  std::shared_ptr<ODImageDocumentDataBridge> document_;
  ODEffectPreviewGeometry geometry_;
  ODEffectPreviewSwitches switches_;
  CGContextRef original_ = nullptr;
  CGImageRef navigatorImage_ = nullptr;  // the reduced copy, made once per showing
  CGContextRef beforeBitmap_ = nullptr;
  CGContextRef afterBitmap_ = nullptr;
  bool previewHidden_ = false;
  QPointer<QWidget> pane_;
  QPointer<ODImageNavigatorPreviewView> navigator_;
  QPointer<ODImagePreviewView> before_;
  QPointer<ODImagePreviewView> after_;
  QPointer<QComboBox> zoomPopUp_;
  QPointer<QCheckBox> hidePreview_;
  QPointer<QCheckBox> fullScreen_;
};

}  // namespace od
