// The option dialogs of the convert-and-modify run actions and their dispatcher. The
// small dialogs show the stored settings of one action (concatenation, line endings,
// metadata removal, merging, the TIFF offset, the creator code, PICS output) and store
// them back on OK; the save-settings dialog asks for a name. The dispatcher decides from
// the action (and for plain conversion the target format) which dialog or panel to show
// before a run and answers whether the run goes on.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Batch/Editor/ODActionOptions.h"
#include "Controllers/Windows/ODWindowController.h"
#include "Extensions/FoundationCore/ODNumberFormatter.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace od {

class ODUserDefaultsBridge;

/// A formatter of whole numbers within the range.
std::unique_ptr<ODNumberFormatter> wholeNumberFormatter(double minimum, double maximum);
/// A field of whole numbers: what the user leaves in it is read by the formatter,
/// clamped to its range, shown again and handed to store (text that reads as no number
/// is ignored). The formatter must outlive the field.
QLineEdit* wholeNumberField(QWidget* parent, const ODNumberFormatter& formatter, std::function<void(std::int64_t)> store);

/// The family's base: prepareToShow copies the stored values into the fields, OK copies
/// them back before the dialog closes; Cancel stores nothing.
class ODActionOptionDialogBase : public ODWindowController {
  Q_OBJECT

 public:
  using ODWindowController::ODWindowController;
  void prepareToShow() override;
  void performOk() override;

 protected:
  virtual void setValuesFromGlobals() = 0;
  virtual void setGlobalsFromValues() = 0;
  static ODUserDefaultsBridge* record();
  /// A whole-number field clamped by its formatter when the user leaves it.
  QLineEdit* numberField(QWidget* parent, double minimum, double maximum, std::function<void(std::int64_t)> store);
  std::vector<std::unique_ptr<ODNumberFormatter>> formatters_;
};

class ODConvertAndModifyConcatDialog : public ODActionOptionDialogBase {
  Q_OBJECT
 public:
  ODConvertAndModifyConcatDialog();
  static std::unique_ptr<ODConvertAndModifyConcatDialog> convertAndModifyConcatDialog();
  std::int64_t kind() const { return kind_; }
  void setKind(std::int64_t kind);
  bool isHorizontalAndVerticalKind() const { return kind_ == 0; }
  std::uint64_t imagesPerRow = 10, imagesPerColumn = 5;
  bool lineOrder = true, resize = true;
  QRadioButton* kindButton(int tag) const { return kinds_[tag]; }
  QLineEdit* rowsField() const { return rows_; }
  QLineEdit* columnsField() const { return columns_; }

 protected:
  bool buildWindow(QDialog* window) override;
  void setValuesFromGlobals() override;
  void setGlobalsFromValues() override;

 private:
  std::int64_t kind_ = 0;
  QRadioButton* kinds_[3] = {};
  QLineEdit* rows_ = nullptr;
  QLineEdit* columns_ = nullptr;
  QCheckBox* lineOrderBox_ = nullptr;
  QCheckBox* resizeBox_ = nullptr;
};

class ODConvertAndModifyConvertLineEndingsDialog : public ODActionOptionDialogBase {
  Q_OBJECT
 public:
  ODConvertAndModifyConvertLineEndingsDialog();
  static std::unique_ptr<ODConvertAndModifyConvertLineEndingsDialog> convertAndModifyConvertLineEndingsDialog();
  std::int64_t lineEndings = 0;
  QRadioButton* button(int tag) const { return buttons_[tag]; }

 protected:
  bool buildWindow(QDialog* window) override;
  void setValuesFromGlobals() override;
  void setGlobalsFromValues() override;

 private:
  QRadioButton* buttons_[3] = {};
};

class ODConvertAndModifyRemoveMetadataDialog : public ODActionOptionDialogBase {
  Q_OBJECT
 public:
  ODConvertAndModifyRemoveMetadataDialog();
  static std::unique_ptr<ODConvertAndModifyRemoveMetadataDialog> convertAndModifyRemoveMetadataDialog();
  /// The record keys of the nine flags, in the switches' order.
  static const std::vector<std::string>& flagKeys();
  QCheckBox* flagBox(std::size_t i) const { return boxes_[i]; }
  bool removeEXIF = false, removeXMP = false, removeIPTC = false, removeICC = false, removeComment = false,
       removeEOI = false, removeAPP14 = false, removeJFIFHeader = false, removeOtherApp = false;

 protected:
  bool buildWindow(QDialog* window) override;
  void setValuesFromGlobals() override;
  void setGlobalsFromValues() override;

 private:
  std::vector<bool*> flags();
  std::vector<QCheckBox*> boxes_;
};

/// One whole number in a clamped field: merge count (1 to 100) and TIFF offset (0 to 32000).
class ODConvertAndModifyNumberDialog : public ODActionOptionDialogBase {
  Q_OBJECT
 public:
  ODConvertAndModifyNumberDialog(QString name, std::string recordKey, QString label, double minimum, double maximum);
  std::int64_t value = 0;
  QLineEdit* field() const { return field_; }

 protected:
  bool buildWindow(QDialog* window) override;
  void setValuesFromGlobals() override;
  void setGlobalsFromValues() override;

 private:
  std::string key_;
  QString label_;
  double min_, max_;
  QLineEdit* field_ = nullptr;
};
struct ODConvertAndModifyMergeFilesDialog {
  static std::unique_ptr<ODConvertAndModifyNumberDialog> convertAndModifyMergeFilesDialog();
};
struct ODConvertAndModifyChangeTIFFOffsetDialog {
  static std::unique_ptr<ODConvertAndModifyNumberDialog> convertAndModifyChangeTIFFOffsetDialog();
};

class ODConvertAndModifyChangeCreatorDialog : public ODActionOptionDialogBase {
  Q_OBJECT
 public:
  ODConvertAndModifyChangeCreatorDialog();
  static std::unique_ptr<ODConvertAndModifyChangeCreatorDialog> convertAndModifyChangeCreatorDialog();
  const std::string& creator() const { return creator_; }
  void setCreator(const std::string& text) { creator_ = normalizedCreator(text); }
  QLineEdit* creatorField() const { return field_; }
  /// Keeps the field normalised as the user types, the caret where it was (at most 4).
  void controlTextDidChange();

 protected:
  bool buildWindow(QDialog* window) override;
  void setValuesFromGlobals() override;
  void setGlobalsFromValues() override;

 private:
  std::string creator_ = "    ";
  QLineEdit* field_ = nullptr;
};

class ODConvertAndModifyPICSDialog : public ODActionOptionDialogBase {
  Q_OBJECT
 public:
  ODConvertAndModifyPICSDialog();
  static std::unique_ptr<ODConvertAndModifyPICSDialog> convertAndModifyPICSDialog();
  std::int64_t options = 0;
  QCheckBox* optionsBox() const { return box_; }

 protected:
  bool buildWindow(QDialog* window) override;
  void setValuesFromGlobals() override;
  void setGlobalsFromValues() override;

 private:
  QCheckBox* box_ = nullptr;
};

class ODSimpleSaveSettingsAsDialog : public ODWindowController {
  Q_OBJECT
 public:
  ODSimpleSaveSettingsAsDialog();
  static std::unique_ptr<ODSimpleSaveSettingsAsDialog> simpleSaveSettingsAsDialog();
  const std::optional<QString>& fileName() const { return fileName_; }
  void setFileName(std::optional<QString> name);
  /// On while a name is entered that can name a file of the settings folder: none
  /// holding "/" or starting with "." (which would leave the folder or stay hidden).
  bool enabledOKButton() const;
  QLineEdit* nameField() const { return field_; }
  QPushButton* okButton() const { return ok_; }

 protected:
  bool buildWindow(QDialog* window) override;

 private:
  std::optional<QString> fileName_;
  QLineEdit* field_ = nullptr;
  QPushButton* ok_ = nullptr;
  QLabel* refused_ = nullptr;
};

class ODConvertAndModifyOptionsDialogsHelper {
 public:
  /// Runs what the action needs before a run over the host window; true to go on, false
  /// when the user cancelled (or the action's options cannot be shown yet, after saying so).
  static bool runOptionDialogIfNeedForWindow(QWidget* window, std::int32_t action,
                                             const std::vector<std::string>& selectedFiles, std::int32_t formatType);
  /// Whether the action's options can be shown (or it needs none).
  static bool isActionAvailable(std::int32_t action, std::int32_t formatType);

  /// A dialog of a later window joins: runs it (with the selected items), true on OK.
  using Runner = std::function<bool(QWidget* host, const std::vector<std::string>& selectedFiles)>;
  static void registerDialog(ODActionOptionDialog dialog, Runner runner);
};

}  // namespace od
