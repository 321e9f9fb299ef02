// The Adjust mode's panels: the standard panel (nine values the image core previews
// and applies), the fast panel (six values through a chain of image filters, previewed
// on the canvas's display copy 0.1 s after the last change) and the container that
// shows the one the "Fast Mode" switch picks and hands the mode's requests to it.
// Their rules are in ODAdjustmentPanelRules; these are the widgets over them.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <array>
#include <memory>
#include <vector>

#include "Backend/Utils/KeyValueObserving.h"
#include "Controllers/ImageWindow/ODAdjustmentPanelRules.h"
#include "Controllers/ImageWindow/ODImageWindowAdjustMode.h"
#include "Extensions/FoundationCore/ODNumberFormatter.h"

class QCheckBox;
class QLineEdit;
class QWidget;

namespace od {

class ODArrowManagedSlider;
class ODGraySlider;

class ODBrightnessContrastViewContainer final : public QObject {
  Q_OBJECT
 public:
  static std::unique_ptr<ODBrightnessContrastViewContainer> brightnessContrastContainer();
  ODBrightnessContrastViewContainer();
  ~ODBrightnessContrastViewContainer() override;

  QWidget* view() const { return view_; }
  ODBrightnessContrastValues& values() { return values_; }
  /// The canvas redraws the core's preview after each value (the container sets it).
  void setCanvas(ODImageView* canvas) { canvas_ = canvas; }

  void prepareToShow();
  void prepareToClose();
  void setDocumentData(const std::shared_ptr<ODImageDocumentDataBridge>& data);
  const std::shared_ptr<ODImageDocumentDataBridge>& documentData() const { return documentData_; }
  void setShowEffectPreview(bool on);
  bool showEffectPreview() const { return showEffectPreview_; }
  void reset();
  void lastValues();
  bool hasChangesToApply() const { return values_.hasChangesToApply(); }
  /// False when an operation failed (reported to the user).
  bool applyNow();

  /// A value from a control, through its setter.
  void setValue(ODAdjustValue value, double v);
  void sliderWillStartTracking(ODGraySlider* slider);
  void sliderDidFinishTracking(ODGraySlider* slider);
  void sliderAskEncreaseValue(ODArrowManagedSlider* slider, int steps);
  void sliderAskDecreaseValue(ODArrowManagedSlider* slider, int steps);

 private:
  void build();
  void showValues();
  void bindDocumentData();
  void unbindDocumentData();
  void redraw();

  ODBrightnessContrastValues values_;
  std::shared_ptr<ODImageDocumentDataBridge> documentData_;
  bool showEffectPreview_ = false;
  bool showing_ = false;
  ODImageView* canvas_ = nullptr;
  QPointer<QWidget> view_;
  std::array<QPointer<ODGraySlider>, 9> sliders_;
  std::array<QPointer<QLineEdit>, 9> fields_;
  // The fields' formatters: the four shown as v - 100 share one.
  ODNumberFormatter _sharedFormatter, _gammaFormatter, _sharpnessFormatter, _rotateFormatter, _shadowsFormatter,
      _highlightsFormatter;
  ODNumberFormatter& formatterOf(ODAdjustValue value);
};

class ODAdjustmentCoreImageViewContainer final : public QObject {
  Q_OBJECT
 public:
  static std::unique_ptr<ODAdjustmentCoreImageViewContainer> adjustmentCoreImageContainerWithImageView(
      ODImageView* imageView);
  explicit ODAdjustmentCoreImageViewContainer(ODImageView* imageView);
  ~ODAdjustmentCoreImageViewContainer() override;

  QWidget* view() const { return view_; }
  ODCoreImageAdjustValues& values() { return values_; }

  void prepareToShow() {}
  void prepareToClose();
  void setDocumentData(const std::shared_ptr<ODImageDocumentDataBridge>& data);
  const std::shared_ptr<ODImageDocumentDataBridge>& documentData() const { return documentData_; }
  void setShowEffectPreview(bool on);
  bool showEffectPreview() const { return showEffectPreview_; }
  void reset();
  void lastValues();
  bool hasChangesToApply() const { return values_.hasChangesToApply(); }
  void applyNow();

  void setValue(ODCoreImageValue value, double v);
  void updateInputImage();
  void updateImageViewImage();
  /// The preview 0.1 s after the last change (a change meanwhile moves it on).
  void updatePreview();
  void updatePreviewWithoutDelay();
  void updateInputAndResult();
  void resetImageViewImage();
  /// Whether a preview is waiting for its moment.
  bool isPreviewPending() const { return previewTimer_.isActive() || inputTimer_.isActive(); }
  void sliderWillStartTracking(ODGraySlider* slider);
  void sliderDidFinishTracking(ODGraySlider* slider);
  void sliderAskChange(ODArrowManagedSlider* slider, bool isUp, int steps);

 private:
  void build();
  void showValues();
  void observeDocumentData();
  void stopObservingDocumentData();
  void valuesChanged();

  ODCoreImageAdjustValues values_;
  ODImageView* imageView_ = nullptr;
  std::shared_ptr<ODImageDocumentDataBridge> documentData_;
  std::vector<ODKeyValueObservable::Token> dataTokens_;
  ODKeyValueObservable::Token sizeToken_ = 0;
  bool showEffectPreview_ = false;
  bool showing_ = false;
  QTimer previewTimer_, inputTimer_;
  QPointer<QWidget> view_;
  std::array<QPointer<ODGraySlider>, 6> sliders_;
  std::array<QPointer<QLineEdit>, 6> fields_;
  std::array<ODNumberFormatter, 6> formatters_;
};

/// The panel the Adjust mode hosts: both panels, the one "ODAdjustmentFastMode" picks shown.
class ODAdjustmentPanelsContainer final : public QObject, public ODAdjustmentViewContainer {
  Q_OBJECT
 public:
  static std::unique_ptr<ODAdjustmentPanelsContainer> adjustmentWithImageView(ODImageView* imageView);
  explicit ODAdjustmentPanelsContainer(ODImageView* imageView);
  ~ODAdjustmentPanelsContainer() override;

  QWidget* view() override { return view_; }
  void prepareToShow() override;
  void prepareToClose() override;
  void setDocumentData(const std::shared_ptr<ODImageDocumentDataBridge>& data) override;
  void applyNow() override;
  void reset() override;
  void lastValues() override;
  bool hasChangesToApply() const override;

  static bool fastMode();
  void setFastMode(bool on);
  bool showEffectPreview() const { return showEffectPreview_; }
  void setShowEffectPreview(bool on);
  ODBrightnessContrastViewContainer& standardPanel() { return *_odView; }
  ODAdjustmentCoreImageViewContainer& fastPanel() { return *_coreImageView; }

 private:
  std::unique_ptr<ODAdjustmentCoreImageViewContainer> _coreImageView;
  std::unique_ptr<ODBrightnessContrastViewContainer> _odView;
  std::weak_ptr<ODImageDocumentDataBridge> _documentData;
  bool showEffectPreview_ = false;
  QPointer<QWidget> view_;
  QPointer<QCheckBox> fastModeBox_;
};

/// Registers the panels' maker with the Adjust mode, which offers its command from then on.
void installAdjustmentPanels();

}  // namespace od
