// The image window's value dialogs, built from tables: each row of a dialog is a number
// (a slider beside its field, clamped to the row's range and rounded to its fraction
// digits), a check box, a choice, a colour well, or a text or file-name field. The kinds
// of dialog share the form (the option dialogs that store on OK are ODValueDialog, beside
// the size dialogs):
//
// - value-carrying dialogs (ODValueEffectDialog, on the live-preview base): the values
//   live in the dialog, are remembered for its next showing and, while the full-screen
//   preview flag is on and the image has no selection, posted with every change under
//   the dialog's notification, the data bridge as object and the row keys as user-info
//   keys (integers as long long, numbers with fraction digits as double, flags as bool);
// - settings dialogs (ODSettingsDialog): every change is written at once where the
//   operation reads it (the user defaults or the parameter record) and, when the dialog
//   has a notification, posted without values; Cancel puts the old settings back.
//
// The named classes below are the dialogs of the Adjust and Effects menus, each made by
// its factory.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Controllers/Windows/ODWindowController.h"
#include "Effects/Dialogs/States/ODBrightnessDialogState.h"
#include "Effects/Dialogs/States/ODToneDialogSettings.h"
#include "Effects/Dialogs/Widgets/ODEffectPreviewBaseDialog.h"
#include "Views/Kit/ODChangeDepthDynamicView.h"
#include "Platform/CarbonCore/MacTypes.h"

class QDialog;

namespace od {

struct T_ParameterRec;

class ODImageDocumentDataBridge;

/// Where a row keeps its value between showings: read answers none when nothing is
/// stored (the row's initial value then serves). Text rows use the text pair. A store
/// without functions keeps nothing: the caller sets and reads the value.
struct ODFieldStore {
  std::function<std::optional<double>()> read;
  std::function<void(double)> write;
  std::function<std::optional<std::string>()> readText;
  std::function<void(const std::string&)> writeText;
  /// For the dialog's lifetime in the process only, under the name.
  static ODFieldStore remembered(const std::string& name);
  /// A standard user default; a missing one reads as the given registered value.
  static ODFieldStore userDefault(const std::string& key, std::optional<double> registered = std::nullopt);
  /// A property of the shared preferences bridge (the parameter record).
  static ODFieldStore recordProperty(const std::string& key);
  /// A field of the current parameter record through its accessors.
  static ODFieldStore recordField(std::function<double(const T_ParameterRec*)> get,
                                  std::function<void(T_ParameterRec*, double)> set);
  /// A colour property of the shared preferences bridge, stored as its three components.
  static ODFieldStore recordColour(const std::string& key);
  /// A text row's standard user default.
  static ODFieldStore userDefaultText(const std::string& key);
};

struct ODDialogField {
  enum class Kind { number, checkBox, choice, colour, text, file };
  std::string key;
  QString label;
  Kind kind = Kind::number;
  double minimum = 0, maximum = 100, initial = 0;
  /// Fraction digits of a number; 0 makes it an integer.
  int decimals = 0;
  /// The titles of a choice; its values are 0, 1, ... unless choiceValues names them.
  std::vector<QString> choices;
  std::vector<int> choiceValues;
  ODFieldStore store;
  /// The slider's tag (0 for none).
  int tag = 0;
  /// The field shows the value less this and stores what is typed plus this (100 for
  /// values whose neutral 100 is shown as 0).
  double shownOffset = 0;
  /// The value an arrow-key request over the slider gives; none steps by the last
  /// fraction digit.
  std::function<double(double current, bool isUp, int steps)> arrow;

  static ODDialogField numberRow(std::string key, QString label, double minimum, double maximum, double initial,
                                 int decimals, ODFieldStore store);
  static ODDialogField checkRow(std::string key, QString label, bool initial, ODFieldStore store);
  /// Values empty: the titles' positions.
  static ODDialogField choiceRow(std::string key, QString label, std::vector<QString> titles, int initial,
                                 ODFieldStore store, std::vector<int> values = {});
  static ODDialogField colourRow(std::string key, QString label, ODFieldStore store);
  /// A line of text; a file row adds a button that chooses a file's path.
  static ODDialogField textRow(std::string key, QString label, ODFieldStore store, bool file = false);
};

/// The rows of one dialog: values clamped and rounded, the widgets kept in step.
class ODValueForm {
 public:
  explicit ODValueForm(std::vector<ODDialogField> fields);
  const std::vector<ODDialogField>& fields() const { return fields_; }
  /// Each row's stored value (or its initial one), clamped.
  void load();
  /// Every row's value into its store.
  void save() const;
  /// The values as they were loaded, back into the stores.
  void restoreLoaded() const;
  double value(const std::string& key) const;
  /// Sets a row's value (clamped to its range and rounded to its digits); false for an
  /// unknown key or no change.
  bool setValue(const std::string& key, double value);
  RGBColor colour(const std::string& key) const;
  void setColour(const std::string& key, RGBColor colour);
  std::string text(const std::string& key) const;
  void setText(const std::string& key, const std::string& text);
  /// A number row's range (some depend on the image); the value is clamped into it.
  void setRange(const std::string& key, double minimum, double maximum);
  /// The values as a notification carries them (text rows are not among them).
  ODNotificationCenter::UserInfo userInfo() const;
  /// Builds the rows into the dialog's form; changed is told after every user change.
  void build(QDialog* window, class ODDialogLayout& layout, std::function<void()> changed);
  /// The row the last user change was made in.
  const std::string& lastChangedKey() const { return lastChanged_; }
  /// A row's controls take input or are greyed (built rows only; others later when built).
  /// Enables the row's controls, or disables them saying why (a default reason when
  /// none is given).
  void setRowEnabled(const std::string& key, bool enabled, const QString& why = QString());

  /// The row's value as held: clamped, rounded to the digits (NaN gives the minimum).
  static double normalised(const ODDialogField& field, double value);
  /// Colours held as one number: three 16-bit components.
  static double packColour(RGBColor colour);
  static RGBColor unpackColour(double value);

 private:
  const ODDialogField* field(const std::string& key) const;
  void showValue(const ODDialogField& field);

  std::vector<ODDialogField> fields_;
  std::map<std::string, double> values_;
  std::map<std::string, double> loaded_;
  std::map<std::string, RGBColor> colours_;
  std::map<std::string, std::string> texts_, loadedTexts_;
  std::map<std::string, QPointer<QLineEdit>> lineEdits_, textEdits_;
  std::map<std::string, QPointer<QSlider>> sliders_;
  std::map<std::string, QPointer<QCheckBox>> checkBoxes_;
  std::map<std::string, QPointer<QComboBox>> choices_;
  std::map<std::string, QPointer<QPushButton>> wells_;
  std::function<void()> changed_;
  std::string lastChanged_;
  std::map<std::string, bool> disabled_;
  std::map<std::string, QString> disabledWhy_;
  void applyEnabled(const std::string& key);
  bool showing_ = false;
};

// ---- Value-carrying dialogs ------------------------------------------------------------

class ODValueEffectDialog : public ODEffectPreviewBaseDialog {
  Q_OBJECT

 public:
  struct Definition {
    QString windowName;
    QString title;
    /// Posted with the values; empty for a dialog without a full-screen preview.
    std::string notification;
    std::vector<ODDialogField> fields;
    /// The small after preview: the effect with the dialog's values on the context.
    std::function<void(CGContextRef, const ODValueEffectDialog&)> preview;
  };
  explicit ODValueEffectDialog(Definition definition, QObject* parent = nullptr);
  ~ODValueEffectDialog() override;

  const std::string& notificationName() const { return definition_.notification; }
  ODValueForm& form() { return form_; }
  double doubleValue(const std::string& key) const { return form_.value(key); }
  std::int64_t integerValue(const std::string& key) const;
  bool boolValue(const std::string& key) const { return form_.value(key) != 0; }
  void setValue(const std::string& key, double value);
  bool documentHasSelection() const;

  void setupInitialValues() override;
  void applyEffectForPreviewContext(CGContextRef context) override;
  bool canFullScreenPreview() const override;
  void postFullScreenPreviewNotificationIfNeed() override;
  void performOk() override;

 protected:
  bool buildWindow(QDialog* window) override;
  /// A row changed by the user or setValue: the preview is refreshed.
  virtual void valueDidChange(const std::string& key);

 private:
  Definition definition_;
  ODValueForm form_;
};

/// Brightness, contrast and hue per channel with one saturation: its own rows (the
/// brightness, contrast and saturation fields show each value less 100), linked rows,
/// the last confirmed values and, on a grey image, one brightness and one contrast row.
class ODBrightnessDialog : public ODValueEffectDialog {
  Q_OBJECT

 public:
  ODBrightnessDialog();
  static std::unique_ptr<ODBrightnessDialog> brightnessDialog() { return std::make_unique<ODBrightnessDialog>(); }
  using Property = ODBrightnessDialogState::Property;
  const ODBrightnessDialogState& state() const { return state_; }
  std::int64_t brightnessRed() const { return state_.value(Property::brightnessRed); }
  std::int64_t brightnessGreen() const { return state_.value(Property::brightnessGreen); }
  std::int64_t brightnessBlue() const { return state_.value(Property::brightnessBlue); }
  std::int64_t contrastRed() const { return state_.value(Property::contrastRed); }
  std::int64_t contrastGreen() const { return state_.value(Property::contrastGreen); }
  std::int64_t contrastBlue() const { return state_.value(Property::contrastBlue); }
  std::int64_t saturation() const { return state_.value(Property::saturation); }
  std::int64_t hueRed() const { return state_.value(Property::hueRed); }
  std::int64_t hueGreen() const { return state_.value(Property::hueGreen); }
  std::int64_t hueBlue() const { return state_.value(Property::hueBlue); }
  bool isMonochromeImage() const { return state_.isMonochromeImage; }
  bool shouldLinkSliders() const { return state_.shouldLinkSliders; }
  void setShouldLinkSliders(bool on);
  /// A value setter: clamps, links and mirrors, then refreshes the previews on a change.
  void setProperty(Property p, std::int64_t value);
  void sliderAskEncreaseValue(int tag, int steps);
  void sliderAskDecreaseValue(int tag, int steps);
  void reset();
  void lastValues();

  void setupControls() override;
  void setupInitialValues() override;
  bool useSelectionImageForPreview() const override;
  void applyEffectForPreviewContext(CGContextRef context) override;
  void postFullScreenPreviewNotificationIfNeed() override;
  void performOk() override;

 protected:
  bool buildWindow(QDialog* window) override;

 private:
  void hideControlsIfMonochromeImage();
  void showValues();
  ODBrightnessDialogState state_;
  QPointer<QDialog> window_;
  QPointer<QWidget> hiddenForMonochromeImageContainerView_;
  QPointer<QWidget> hiddenForMonochromeImageContainerHueRedView_;
  QPointer<QWidget> containerBrightnessContrastRedView_;
  QPointer<QLabel> brightnessRedLabel_, contrastRedLabel_;
  QPointer<QCheckBox> linkBox_;
  std::array<QPointer<QSlider>, ODBrightnessDialogState::propertyCount> sliders_;
  std::array<QPointer<QLineEdit>, ODBrightnessDialogState::propertyCount> fields_;
  bool showing_ = false;
};

class ODSimpleBrightnessDialog : public ODValueEffectDialog {
 public:
  ODSimpleBrightnessDialog();
  static std::unique_ptr<ODSimpleBrightnessDialog> simpleBrightnessDialog() {
    return std::make_unique<ODSimpleBrightnessDialog>();
  }
  std::int64_t brightness() const { return integerValue("brightness"); }
  std::int64_t contrast() const { return integerValue("contrast"); }
  std::int64_t saturation() const { return integerValue("saturation"); }
};

class ODThresholdDialog : public ODValueEffectDialog {
 public:
  ODThresholdDialog();
  static std::unique_ptr<ODThresholdDialog> thresholdDialog() { return std::make_unique<ODThresholdDialog>(); }
  std::int64_t threshold() const { return integerValue("threshold"); }
};

class ODGammaCorrectionDialog : public ODValueEffectDialog {
 public:
  ODGammaCorrectionDialog();
  static std::unique_ptr<ODGammaCorrectionDialog> gammaCorrectionDialog() {
    return std::make_unique<ODGammaCorrectionDialog>();
  }
  double resultGamma() const { return doubleValue("gamma"); }
};

class ODDespeckleDialog : public ODValueEffectDialog {
 public:
  ODDespeckleDialog();
  static std::unique_ptr<ODDespeckleDialog> despeckleDialog() { return std::make_unique<ODDespeckleDialog>(); }
  double resultRadius() const { return doubleValue("radius"); }
  double resultTreshold() const { return doubleValue("treshold"); }
  /// With a selection the dialog previews the selection's picture (and offers no
  /// full-screen preview).
  bool useSelectionImageForPreview() const override { return documentHasSelection(); }
};

class ODAddNoiseDialog : public ODValueEffectDialog {
 public:
  ODAddNoiseDialog();
  static std::unique_ptr<ODAddNoiseDialog> addNoiseDialog() { return std::make_unique<ODAddNoiseDialog>(); }
  double resultVariance() const { return doubleValue("variance"); }
};

class ODMedianDialog : public ODValueEffectDialog {
 public:
  ODMedianDialog();
  static std::unique_ptr<ODMedianDialog> medianDialog() { return std::make_unique<ODMedianDialog>(); }
  std::int64_t median() const { return integerValue("median"); }
  /// Held to the radii the controls offer, 1 to 5, however it is set.
  void setMedian(std::int64_t radius) { setValue("median", double(radius)); }
};

class ODUnsharpMaskDialog : public ODValueEffectDialog {
 public:
  ODUnsharpMaskDialog();
  static std::unique_ptr<ODUnsharpMaskDialog> unsharpMaskDialog() { return std::make_unique<ODUnsharpMaskDialog>(); }
  double radius() const { return doubleValue("radius"); }
  double amount() const { return doubleValue("amount"); }
  std::int64_t threshold() const { return integerValue("threshold"); }
  bool useSelectionImageForPreview() const override { return documentHasSelection(); }
  double effectImageOffset() const override { return 5; }
};

class ODSharpenEdgesDialog : public ODValueEffectDialog {
 public:
  ODSharpenEdgesDialog();
  static std::unique_ptr<ODSharpenEdgesDialog> sharpenEdgesDialog() {
    return std::make_unique<ODSharpenEdgesDialog>();
  }
  std::int64_t sharpen() const { return integerValue("sharpen"); }
  bool isNormalMethod() const { return boolValue("isNormalMethod"); }
  /// 1000 for the normal method, 50 for the second.
  std::int64_t maxSharpenValue() const;
  void setupInitialValues() override;
  bool useSelectionImageForPreview() const override { return documentHasSelection(); }
  double effectImageOffset() const override { return 5; }

 protected:
  /// Switching to the second method lowers the strength to its ceiling of 50; the
  /// preview is refreshed once either way.
  void valueDidChange(const std::string& key) override;
};

class ODEnhanceLocalContrastDialog : public ODValueEffectDialog {
 public:
  ODEnhanceLocalContrastDialog();
  static std::unique_ptr<ODEnhanceLocalContrastDialog> enhanceLocalContrastDialog() {
    return std::make_unique<ODEnhanceLocalContrastDialog>();
  }
  double radius() const { return doubleValue("radius"); }
  double amount() const { return doubleValue("amount"); }
  /// The preview is cut from the current layer even with a selection.
  double effectImageOffset() const override { return 5; }
};

class ODUserDefinedFilterDialog : public ODValueEffectDialog {
 public:
  ODUserDefinedFilterDialog();
  static std::unique_ptr<ODUserDefinedFilterDialog> userDefinedFilterDialog() {
    return std::make_unique<ODUserDefinedFilterDialog>();
  }
  /// Cell i (0 to 8) row by row: matrix0x0, matrix0x1, ... matrix2x2.
  std::int64_t matrix(int i) const;
  std::int64_t matrix0x0() const { return matrix(0); }
  std::int64_t matrix2x2() const { return matrix(8); }
  static std::string cellKey(int i);
};

// ---- Settings dialogs ------------------------------------------------------------------

class ODSettingsDialog : public ODWindowController {
  Q_OBJECT

 public:
  struct Definition {
    QString windowName;
    QString title;
    /// Posted without values after every change (none when empty).
    std::string notification;
    /// The dialog's show-preview default (none when empty) and its registered value.
    std::string showPreviewKey;
    bool showPreviewRegistered = true;
    std::vector<ODDialogField> fields;
    /// A line of text above the rows (none when empty).
    QString text;
  };
  explicit ODSettingsDialog(Definition definition, QObject* parent = nullptr);
  ~ODSettingsDialog() override;

  void setImageData(std::shared_ptr<ODImageDocumentDataBridge> data) { data_ = std::move(data); }
  const std::shared_ptr<ODImageDocumentDataBridge>& imageData() const { return data_; }
  const std::string& notificationName() const { return definition_.notification; }
  ODValueForm& form() { return form_; }
  double doubleValue(const std::string& key) const { return form_.value(key); }
  std::int64_t integerValue(const std::string& key) const;
  /// Sets a row as the user does: stored and announced.
  void setValue(const std::string& key, double value);
  /// The show-preview default (YES where the dialog has none).
  bool showsPreview() const;
  void setShowsPreview(bool on);
  QCheckBox* showPreviewCheckBox() const { return showPreview_; }

  void prepareToShow() override;
  void performOk() override;
  void performCancel() override;
  /// Whether OK may be pressed now (always, unless a dialog says otherwise).
  virtual bool okEnabled() const { return true; }
  const ODValueForm& form() const { return form_; }

 protected:
  bool buildWindow(QDialog* window) override;
  /// The OK button follows okEnabled.
  void updateOkButton();
  /// A view of the dialog's own above the rows (the curve editors); none by default.
  virtual QWidget* buildExtraView(QWidget*) { return nullptr; }
  /// The rows changed: stored, then the notice.
  void rowsChanged();
  /// After the rows were stored and announced.
  virtual void settingsDidChange() {}
  void post() const;

 private:
  Definition definition_;
  ODValueForm form_;
  std::shared_ptr<ODImageDocumentDataBridge> data_;
  QPointer<QCheckBox> showPreview_;
  QPointer<QPushButton> ok_;
};

#define OD_SETTINGS_DIALOG(Class, factory)                                                   \
  class Class : public ODSettingsDialog {                                                    \
   public:                                                                                   \
    Class();                                                                                 \
    static std::unique_ptr<Class> factory() { return std::make_unique<Class>(); }            \
  };

OD_SETTINGS_DIALOG(ODColorRotationDialog, colorRotationDialog)
OD_SETTINGS_DIALOG(ODGlassBlocksDialog, glassBlocksDialog)
OD_SETTINGS_DIALOG(ODShadowDialog, shadowDialog)
#undef OD_SETTINGS_DIALOG

/// A settings dialog with a Reset button and sliders that step by the dialog's own
/// rule (the slider's tag names the setting).
class ODSteppedSettingsDialog : public ODSettingsDialog {
 public:
  using ODSettingsDialog::ODSettingsDialog;
  /// The slider's request to step its setting up or down by a count of steps.
  void changePropertyUp(bool up, int steps, int tag);
  void sliderAskEncreaseValue(int tag, int steps) { changePropertyUp(true, steps, tag); }
  void sliderAskDecreaseValue(int tag, int steps) { changePropertyUp(false, steps, tag); }
  /// The settings' reset values, stored and announced.
  virtual void reset() = 0;

 protected:
  QWidget* buildExtraView(QWidget* parent) override;
};

/// The lens correction's amount, edge, scale and centre (each -100 to 100) and its
/// auto-crop switch, all in the user defaults; every change redraws the live preview.
/// The arrow keys step a value by the step count times 0.1, truncated (so the up and
/// down arrows move it by 1).
class ODLensCorrectionDialog : public ODSteppedSettingsDialog {
 public:
  ODLensCorrectionDialog();
  static std::unique_ptr<ODLensCorrectionDialog> lensCorrectionDialog() {
    return std::make_unique<ODLensCorrectionDialog>();
  }
  double amount() const { return doubleValue("ODLensAmount"); }
  double edge() const { return doubleValue("ODLensEdge"); }
  double scale() const { return doubleValue("ODLensScale"); }
  double centerx() const { return doubleValue("ODLensCenterX"); }
  double centery() const { return doubleValue("ODLensCenterY"); }
  bool fullscreenPreview() const { return showsPreview(); }
  bool autoCrop() const { return integerValue("ODLensShowAutoCrop") != 0; }
  /// The five values back to 0; the switches stay.
  void reset() override;
};

/// The fish eye's method, amount (1 to 30), zoom (1 to 100) and centre (-100 to 100 on
/// each axis), and whether the auto-crop rectangle is drawn, all in the user defaults;
/// every change redraws the live preview.
class ODFishEyeDialog : public ODSteppedSettingsDialog {
 public:
  ODFishEyeDialog();
  static std::unique_ptr<ODFishEyeDialog> fishEyeDialog() { return std::make_unique<ODFishEyeDialog>(); }
  double amount() const { return doubleValue("ODFishEyeAmount"); }
  double zoom() const { return doubleValue("ODFishEyeZoom"); }
  double centerx() const { return doubleValue("ODFishEyeCenterX"); }
  double centery() const { return doubleValue("ODFishEyeCenterY"); }
  std::int64_t method() const { return integerValue("ODFishEyeMethod"); }
  bool fullscreenPreview() const { return showsPreview(); }
  bool autoCrop() const { return integerValue("ODFishEyeShowAutoCrop") != 0; }
  /// Amount 16, zoom 7, centre 0 and 0, method 0.
  void reset() override;
};

/// The colour temperature (1,000 to 15,000 K) and its strength (0 to 100 %) in the user
/// defaults, with a swatch of the temperatures' colours; every change redraws the live
/// preview.
class ODTemperatureDialog : public ODSteppedSettingsDialog {
 public:
  ODTemperatureDialog();
  static std::unique_ptr<ODTemperatureDialog> temperatureDialog() { return std::make_unique<ODTemperatureDialog>(); }
  std::int64_t temperature() const { return integerValue("ODTemperatureAmount"); }
  std::int64_t strength() const { return integerValue("ODTemperatureStrength"); }
  bool fullscreenPreview() const { return showsPreview(); }
  /// Temperature 6400, strength 50.
  void reset() override;
  /// The swatch: 151 by 10 pixels, column i the colour of 1,000 + 100 i kelvin.
  const QImage& temperatureImage() const { return swatch_; }

 protected:
  QWidget* buildExtraView(QWidget* parent) override;

 private:
  QImage swatch_;
};

/// The reference picture of the vignetting correction ("ODVignettingCorrectionPath",
/// stored as soon as it is chosen); OK only while it loads as a picture.
class ODVignettingDialog : public ODSettingsDialog {
 public:
  ODVignettingDialog();
  static std::unique_ptr<ODVignettingDialog> vignettingDialog() { return std::make_unique<ODVignettingDialog>(); }
  std::string imagePath() const { return form().text("ODVignettingCorrectionPath"); }
  void setImagePath(const std::string& path);
  bool okEnabled() const override { return loaded_; }
  void prepareToShow() override;

 protected:
  void settingsDidChange() override { loadImage(); }

 private:
  void loadImage();
  bool loaded_ = false;
};

/// How often the picture is repeated across and down: 2 to 20 each, stored on OK.
class ODEffectsRepeatDialog : public ODSettingsDialog {
 public:
  ODEffectsRepeatDialog();
  static std::unique_ptr<ODEffectsRepeatDialog> effectsRepeatDialog() { return std::make_unique<ODEffectsRepeatDialog>(); }
  std::int64_t repeatX() const { return integerValue("ODEffectsRepeatX"); }
  std::int64_t repeatY() const { return integerValue("ODEffectsRepeatY"); }
  void setRepeatX(double n) { setValue("ODEffectsRepeatX", n); }
  void setrepeatY(double n) { setValue("ODEffectsRepeatY", n); }
};

/// The text and the module scale of a new QR code picture, stored on OK.
class ODQRCodeDialog : public ODSettingsDialog {
 public:
  ODQRCodeDialog();
  static std::unique_ptr<ODQRCodeDialog> imageQRCodeDialog() { return std::make_unique<ODQRCodeDialog>(); }
  std::string content() const { return form().text("ODQRCodeContent"); }
  std::int64_t scale() const { return integerValue("ODQRCodeScale"); }
};

/// The number of colours a picture keeps, with the colours the reduction leaves shown as
/// a swatch strip (taken from a small copy of the picture, most used first).
class ODChangeColorUsageDynamically : public ODSettingsDialog, public ODChangeDepthDynamicViewDataSource {
 public:
  ODChangeColorUsageDynamically();
  static std::unique_ptr<ODChangeColorUsageDynamically> changeColorUsageDynamicallyDialog() {
    return std::make_unique<ODChangeColorUsageDynamically>();
  }
  ODChangeDepthDynamicView* swatchView() const { return swatches_; }
  const std::vector<QColor>& swatchColours() const { return colours_; }
  int numberOfElementsInView(ODChangeDepthDynamicView&) override { return int(colours_.size()); }
  QColor viewObjectAtIndex(ODChangeDepthDynamicView&, int index) override;
  void prepareToShow() override;

 protected:
  QWidget* buildExtraView(QWidget* parent) override;
  void settingsDidChange() override { updateSwatches(); }

 private:
  void updateSwatches();
  QPointer<ODChangeDepthDynamicView> swatches_;
  std::vector<QColor> colours_;
};

class ODFeatheringDialog : public ODSettingsDialog {
 public:
  ODFeatheringDialog();
  static std::unique_ptr<ODFeatheringDialog> featheringDialog() { return std::make_unique<ODFeatheringDialog>(); }
  std::int64_t kind() const { return integerValue("kind"); }
  std::int64_t pixels() const { return integerValue("pixels"); }
};

class ODOverlayGridDialog : public ODSettingsDialog {
 public:
  ODOverlayGridDialog();
  static std::unique_ptr<ODOverlayGridDialog> overlayGridDialog() { return std::make_unique<ODOverlayGridDialog>(); }
  std::int64_t width() const { return integerValue("width"); }
  std::int64_t lineWidth() const { return integerValue("lineWidth"); }
  RGBColor color() { return form().colour("color"); }
};

// ---- Tone dialogs over the user defaults --------------------------------------------------

/// A tone dialog whose settings live in the user defaults while the image window draws
/// the effect over the whole image: every change is stored at once and announced with
/// the dialog's notice (the image data as object, no values); Cancel leaves the settings
/// as they are (only OK applies them to the document). The arrow keys over a slider move
/// its setting by the setting's step.
class ODToneSettingsDialog : public ODWindowController {
  Q_OBJECT

 public:
  struct Definition {
    QString windowName;
    QString title;
    std::string notification;
    std::string showPreviewKey;
    bool showPreviewRegistered = true;
    std::vector<ODToneSetting> settings;
    std::vector<QString> labels;
    /// A flag of the dialog's own beside show preview (none when the key is empty).
    std::string flagKey;
    QString flagTitle;
    bool flagRegistered = false;
    /// The flag starts the dialog from the neutral values (rather than taking part in
    /// the effect); it is stored without a notice.
    bool flagResetsOnOpen = false;
  };
  explicit ODToneSettingsDialog(Definition definition, QObject* parent = nullptr);
  ~ODToneSettingsDialog() override;

  void setImageData(std::shared_ptr<ODImageDocumentDataBridge> data);
  const std::shared_ptr<ODImageDocumentDataBridge>& imageData() const { return data_; }
  const std::string& notificationName() const { return definition_.notification; }
  ODToneDialogSettings& settings() { return settings_; }
  double value(const std::string& key) const { return settings_.value(key); }
  /// Sets a setting as the user does: clamped, stored and announced when it changes.
  void setValue(const std::string& key, double value);
  bool showsPreview() const;
  void setShowsPreview(bool on);
  bool flag() const;
  void setFlag(bool on);
  void sliderAskEncreaseValue(int tag, int steps);
  void sliderAskDecreaseValue(int tag, int steps);
  /// The Reset button: the neutral values (and a colour balance's preserve luminosity
  /// back on), then one notice.
  virtual void reset();
  void updateImagePreview() const;

  void prepareToShow() override;

 protected:
  bool buildWindow(QDialog* window) override;

 private:
  void showValues();
  Definition definition_;
  ODToneDialogSettings settings_;
  std::shared_ptr<ODImageDocumentDataBridge> data_;
  std::vector<QPointer<QSlider>> sliders_;
  std::vector<QPointer<QLineEdit>> fields_;
  QPointer<QCheckBox> showPreview_, flag_;
  bool showing_ = false;
};

class ODColorBalanceDialog : public ODToneSettingsDialog {
  Q_OBJECT
 public:
  ODColorBalanceDialog();
  static std::unique_ptr<ODColorBalanceDialog> colorBalanceDialog() { return std::make_unique<ODColorBalanceDialog>(); }
  bool preserveLuminosity() const { return flag(); }
  void reset() override;
};

class ODHighlightsShadowsDialog : public ODToneSettingsDialog {
  Q_OBJECT
 public:
  ODHighlightsShadowsDialog();
  static std::unique_ptr<ODHighlightsShadowsDialog> highlightsShadowsDialog() {
    return std::make_unique<ODHighlightsShadowsDialog>();
  }
  double shadows() const { return value("ODShadowsValue"); }
  double highlights() const { return value("ODHighlightsValue"); }
  bool resetValuesUponNextUsage() const { return flag(); }
  void setResetValuesUponNextUsage(bool on) { setFlag(on); }
};

class ODEqualizerDialog : public ODToneSettingsDialog {
  Q_OBJECT
 public:
  ODEqualizerDialog();
  static std::unique_ptr<ODEqualizerDialog> equalizerDialog() { return std::make_unique<ODEqualizerDialog>(); }
};

}  // namespace od
