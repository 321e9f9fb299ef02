// The image window's size dialogs as windows: each an ODWindowController whose controls
// show its toolkit-free state and hand every edit to it. The caller runs one with
// runModalForHostWindow (the margins dialog with showForHostWindow) and reads the
// state after OK.
#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

#include "Controllers/Dialogs/ODNewDocumentState.h"
#include "Controllers/Dialogs/ODPictureCanvasSizeState.h"
#include "Controllers/Dialogs/ODPictureSizeScaleState.h"
#include "Controllers/Dialogs/ODSizeDialogStates.h"
#include "Controllers/Windows/ODWindowController.h"
#include "Extensions/FoundationCore/ODNumberFormatter.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace od {

/// A number field: the text shows the state's value; an edit is read and held within
/// the formatter's range and decimals before the setter gets it.
struct ODNumberField {
  QPointer<QLineEdit> edit;
  ODNumberFormatter formatter;
  /// The arrows beside the field, when it has them; enabled with the field.
  QPointer<QWidget> stepper;
};

/// What the size dialogs share: their fields refresh from the state after each edit.
class ODDialogLayout;

class ODSizeDialogBase : public ODWindowController {
 public:
  using ODWindowController::ODWindowController;

 protected:
  /// A line edit in a field whose edits call set with the held number.
  QLineEdit* numberField(ODNumberField& field, double min, double max, std::uint64_t decimals,
                         std::function<void(double)> set);
  /// A row of the field with its stepper (named name): the arrows step the number the
  /// field shows by the increment, held in the field's range, and call set with it.
  /// The row's label names the field.
  void addSteppedRow(ODDialogLayout& layout, const QString& label, ODNumberField& field, double increment,
                     const char* name, std::function<void(double)> set);
  QComboBox* unitMenu(std::function<void(std::int64_t)> set, bool pixelsToPicas = true);
  QCheckBox* checkBox(const QString& title, std::function<void(bool)> set);
  /// A colour well: a swatch that opens the colour chooser; set gets the chosen colour.
  QPushButton* colorWell(std::function<void(const ArchivedColor&)> set);
  static void showColor(QPushButton* well, const ArchivedColor& color);
  static void show(ODNumberField& field, const std::string& text);
  static void selectData(QComboBox* menu, std::int64_t value);
  virtual void refresh() {}
  /// Calls refresh, guarded against the signals it causes.
  void refreshNow();

 private:
  bool refreshing_ = false;
  std::vector<ODNumberField*> steppedFields_;
};

class ODPictureSizeScaleDialog final : public ODSizeDialogBase {
 public:
  ODPictureSizeScaleDialog(std::int64_t width, std::int64_t height, double xDpi, double yDpi,
                           std::int64_t bitsProPixel, std::uint64_t pictureType, bool usingLastValues);
  static std::unique_ptr<ODPictureSizeScaleDialog> pictureSizeScaleDialog(std::int64_t width, std::int64_t height,
                                                                          double xDpi, double yDpi,
                                                                          std::int64_t bitsProPixel,
                                                                          std::uint64_t pictureType,
                                                                          bool usingLastValues);
  ODPictureSizeScaleState& state() { return state_; }
  void prepareToShow() override;
  void performOk() override;
  /// The field that has (or gets, when shown) the keyboard focus.
  QWidget* focusField() const;

 protected:
  bool buildWindow(QDialog* window) override;
  void refresh() override;

 private:
  ODPictureSizeScaleState state_;
  ODNumberField widthPixel_, heightPixel_, widthPercent_, heightPercent_, sizeWidth_, sizeHeight_, xRes_, yRes_;
  QPointer<QComboBox> widthUnit_, heightUnit_, xResUnit_, yResUnit_, algorithm_;
  QPointer<QCheckBox> proportional_, scalePicture_, scaleMovie_, gamma_, resetDisplay_, convertTransparent_;
  QPointer<QLabel> memory_;
};

class ODPictureSizeScaleToPixelCountDialog final : public ODSizeDialogBase {
 public:
  explicit ODPictureSizeScaleToPixelCountDialog(std::int64_t bitsProPixel);
  ODPictureSizeScaleToPixelCountState& state() { return state_; }
  void prepareToShow() override;
  void performOk() override;
  QSpinBox* countStepper() const;

 protected:
  bool buildWindow(QDialog* window) override;
  void refresh() override;

 private:
  ODPictureSizeScaleToPixelCountState state_;
  QPointer<QSpinBox> count_;
  QPointer<QComboBox> algorithm_;
};

class ODPictureCanvasSizeDialog final : public ODSizeDialogBase {
 public:
  ODPictureCanvasSizeDialog(std::int64_t width, std::int64_t height, double xDpi, double yDpi,
                            std::int64_t bitsPerPixel);
  ODPictureCanvasSizeState& state() { return state_; }
  void prepareToShow() override;
  void performOk() override;
  QPushButton* okButton() const;

 protected:
  bool buildWindow(QDialog* window) override;
  void refresh() override;

 private:
  ODPictureCanvasSizeState state_;
  ODNumberField width_, height_;
  QPointer<QComboBox> widthUnit_, heightUnit_;
  QPointer<QLabel> currentWidth_, currentHeight_, currentSize_, outputSize_;
  std::vector<QPointer<QToolButton>> cells_;
  QPointer<QCheckBox> remember_, transparent_;
  QPointer<QPushButton> color_, ok_;
};

class ODPictureResolutionDialog final : public ODSizeDialogBase {
 public:
  ODPictureResolutionDialog(double xDpi, double yDpi);
  ODPictureResolutionState& state() { return state_; }
  void prepareToShow() override;
  void performOk() override;

 protected:
  bool buildWindow(QDialog* window) override;
  void refresh() override;

 private:
  ODPictureResolutionState state_;
  ODNumberField x_, y_, unified_;
  QPointer<QCheckBox> separate_, resample_;
};

class ODBordertrimizeDialog final : public ODSizeDialogBase {
 public:
  ODBordertrimizeDialog(std::int64_t width, std::int64_t height, double xDpi, double yDpi,
                        std::shared_ptr<ArchivedColor> backgroundColor);
  ODBordertrimizeState& state() { return state_; }
  void prepareToShow() override;
  void performOk() override;
  QLabel* horizontalPreview() const;
  QLabel* verticalPreview() const;

 protected:
  bool buildWindow(QDialog* window) override;
  void refresh() override;

 private:
  ODBordertrimizeState state_;
  ODNumberField top_, bottom_, left_, right_;
  QPointer<QComboBox> unit_;
  QPointer<QCheckBox> transparent_;
  QPointer<QPushButton> color_;
  QPointer<QLabel> horizontal_, vertical_;
};

class ODNewDocumentDialog final : public ODSizeDialogBase {
 public:
  ODNewDocumentDialog();
  static std::unique_ptr<ODNewDocumentDialog> imageNewDocumentDialog();
  ODNewDocumentState& state() { return state_; }
  void prepareToShow() override;
  void performOk() override;

 protected:
  bool buildWindow(QDialog* window) override;
  void refresh() override;

 private:
  ODNewDocumentState state_;
  ODNumberField width_, height_, resolution_;
  QPointer<QComboBox> preset_, widthUnit_, heightUnit_, depth_, palette_;
  QPointer<QCheckBox> transparent_;
  QPointer<QLabel> memory_;
};

class ODChangeSizeProportionalDialog final : public ODSizeDialogBase {
 public:
  explicit ODChangeSizeProportionalDialog(double displayFactor);
  ODChangeSizeProportionalState& state() { return state_; }

 protected:
  bool buildWindow(QDialog* window) override;
  void refresh() override;

 private:
  ODChangeSizeProportionalState state_;
  ODNumberField factor_;
};

class ODChangeSizeNonProportionalDialog final : public ODSizeDialogBase {
 public:
  ODChangeSizeNonProportionalDialog(std::int64_t imageWidth, std::int64_t imageHeight, double displayFactorX,
                                    double displayFactorY);
  ODChangeSizeNonProportionalState& state() { return state_; }
  void performOk() override;

 protected:
  bool buildWindow(QDialog* window) override;
  void refresh() override;

 private:
  ODChangeSizeNonProportionalState state_;
  ODNumberField width_, height_;
};

class ODSplitDialog final : public ODSizeDialogBase {
 public:
  ODSplitDialog();
  static std::unique_ptr<ODSplitDialog> splitDialog();
  ODSplitState& state() { return state_; }
  void prepareToShow() override;
  void performOk() override;

 protected:
  bool buildWindow(QDialog* window) override;
  void refresh() override;

 private:
  ODSplitState state_;
  QPointer<QComboBox> presentation_;
  ODNumberField numberByWidth_, numberByHeight_, width_, height_;
  QPointer<QLineEdit> naming_;
};

}  // namespace od
