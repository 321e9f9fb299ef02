// The rectangle selection tool's options (a double click on the tool): a tab that selects
// a typed rectangle of the image, and tabs for the tool's stored settings. The rules are
// ODSelectionOptionsState's.
#pragma once

#include <QPointer>
#include <memory>

#include "Controllers/Dialogs/ODSelectionOptionsState.h"
#include "Controllers/Windows/ODWindowController.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;

namespace od {

class ODImageDocumentDataBridge;

class ODSelectionOptionsDialog final : public ODWindowController {
 public:
  explicit ODSelectionOptionsDialog(const std::shared_ptr<ODImageDocumentDataBridge>& data);
  static std::unique_ptr<ODSelectionOptionsDialog> selectionOptionsDialogWithDocumentData(
      const std::shared_ptr<ODImageDocumentDataBridge>& data);

  /// The rules, made from the image when the dialog opens; null before.
  ODSelectionOptionsState* state() const { return state_.get(); }
  QTabWidget* tabView() const { return tabView_; }
  /// The pages of width and height, or of the right and bottom edges, as the mode says.
  QStackedWidget* widthOrRightTabView() const { return widthOrRightTabView_; }
  /// The selection tab (the main tab view's first) is the one shown.
  bool selectionTabViewIsActive() const;

  void prepareToShow() override;
  void performOk() override;
  /// The selection tab's Apply button: selects the rectangle in the image.
  void applyPressed();
  void storePrefs();

 protected:
  bool buildWindow(QDialog* window) override;

 private:
  void refresh();
  void fieldEdited(ODSelectionOptionsState::Field field);

  std::weak_ptr<ODImageDocumentDataBridge> docData_;
  std::unique_ptr<ODSelectionOptionsState> state_;
  QPointer<QTabWidget> tabView_;
  QPointer<QStackedWidget> widthOrRightTabView_;
  QPointer<QComboBox> unit_, goldenRatio_;
  QPointer<QRadioButton> sizeMode_, edgeMode_;
  QPointer<QDoubleSpinBox> fields_[6];
  QPointer<QCheckBox> lossless_, transparentCopy_, cropUponReturn_, drawFromCenter_;
  QPointer<QSpinBox> predefinedWidth_, predefinedHeight_, cropWidth_, cropHeight_, cropResolution_;
  QPointer<QPushButton> colour_;
  QPointer<QLabel> summary_;
  bool refreshing_ = false;
};

}  // namespace od
