// The picture package window's two sheets: the advanced settings (the rendered page's
// resolution, shown per a unit the user picks, and its colour mode) and the name an
// edited layout is saved under as a preset (OK only for a name not yet in use).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CollageMaker/PicturePackage/ODPicturePackageEditor.h"
#include "Controllers/Windows/ODWindowController.h"

class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QPushButton;

namespace od {

class ODPicturePackageAdvancedSettingsDialog : public ODWindowController {
  Q_OBJECT
 public:
  /// A new sheet showing the resolution per inch.
  static std::unique_ptr<ODPicturePackageAdvancedSettingsDialog> advancedSettingsDialog();
  ODPicturePackageAdvancedSettingsDialog();

  const ODPicturePackageAdvancedSettings& settings() const { return settings_; }
  void setResolution(double pixelsPerInch);
  void setColorMode(std::int64_t mode);
  void setResolutionUnitKind(std::uint32_t unit);

 protected:
  bool buildWindow(QDialog* window) override;
  void performOk() override;

 private:
  void showValues();
  ODPicturePackageAdvancedSettings settings_;
  QDoubleSpinBox* resolutionField_ = nullptr;
  QComboBox* unitPopup_ = nullptr;
  QComboBox* colorModePopup_ = nullptr;
};

class ODPicturePackageSavePresetDialog : public ODWindowController {
  Q_OBJECT
 public:
  static std::unique_ptr<ODPicturePackageSavePresetDialog> savePresetDialog();
  ODPicturePackageSavePresetDialog();

  const std::string& name() const { return name_; }
  void setName(std::string name);
  void setNameList(std::vector<std::string> names);
  bool isNameValid() const { return isPackagePresetNameValid(name_, nameList_); }

 protected:
  bool buildWindow(QDialog* window) override;

 private:
  void updateOk();
  std::string name_;
  std::vector<std::string> nameList_;
  QLineEdit* nameField_ = nullptr;
  QPushButton* ok_ = nullptr;
};

}  // namespace od
