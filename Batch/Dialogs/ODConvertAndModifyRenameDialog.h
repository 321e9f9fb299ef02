// The rename action's dialog: texts before and after the name or a new name, a running
// number, a date, find and replace, an inserted text, a case change and a name built
// from the metadata, with a live preview of every selected file's new name (names that
// clash in red), Uncheck All, and the named sets of rename settings (saved, loaded and
// deleted by name). The settings are stored as they are edited, so that the preview
// shows them, and Cancel leaves them so for the next showing and run. OK needs an
// option that changes names.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "Batch/Editor/ODRunOptionStates.h"
#include "Controllers/Windows/ODWindowController.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QFormLayout;
class QSpinBox;
class QTabWidget;
class QTableWidget;

namespace od {

class ODConvertAndModifyRenameDialog : public ODWindowController {
  Q_OBJECT
 public:
  explicit ODConvertAndModifyRenameDialog(std::vector<std::string> selectedFiles);
  /// Runs the dialog over the host window; true on OK.
  static bool runForFiles(QWidget* host, const std::vector<std::string>& selectedFiles);

  /// The preview's lines: the files' names as the settings rename them; a name that
  /// cannot be a file's name is told as such.
  std::vector<std::string> previewNames() const;
  /// Writes every option's reset value and shows them.
  void uncheckAll();
  /// Appends the placeholder of the metadata pop-up's entry to the template.
  void appendMetadata(int entry);
  bool enabledOKButton() const;
  void prepareToShow() override;
  // The named settings' pop-up: named entries (tags from 1) above four fixed ones.
  static constexpr int kNoSettingTag = 0, kSaveAsTag = -1, kSaveTag = -2, kDeleteTag = -3;
  void rebuildSettingsMenu();
  /// Chooses the entry of the tag; a named setting's is loaded into every option.
  void setSettingsMenuItem(int tag);
  int settingsMenuItem() const { return settingsMenuItem_; }
  /// The tag of the named setting chosen last, which Save and Delete act on.
  int currentSettingsMenuItem() const { return currentSettingsMenuItem_; }
  QComboBox* settingsPopUp() const { return settingsPopUp_; }
  /// Save and Delete act on the named setting chosen, so only while one is.
  bool enabledSaveButton() const { return settingsMenuItem_ > 0; }
  bool enabledSettingsMenuItem() const { return enabledSaveButton(); }
  void saveButton();
  void saveAsSettings();
  void deleteSettings();
  /// OK and Cancel both keep the tab shown last for the next showing.
  void performOk() override;
  void performCancel() override;

 protected:
  bool buildWindow(QDialog* window) override;

 private:
  void storeSettings();
  void loadSettingsFromUserDefaults();
  void refreshPreview();
  void showSettingsMenu();
  std::string settingsTitle(int tag) const;
  void buildMoreTabs();
  void storeTabIndex() const;

  /// One option control: how it shows its stored value and how it stores its own.
  /// Options that change no name (the labels) are stored without a new preview.
  struct OptionBinding {
    std::function<void()> show, store;
    bool changesName = true;
  };
  QCheckBox* bindParamSwitch(QFormLayout* form, const QString& title, const char* objectName,
                             std::function<std::int64_t()> get, std::function<void(std::int64_t)> set,
                             bool changesName = true);
  QSpinBox* bindParamNumber(QFormLayout* form, const QString& label, const char* objectName, int minimum, int maximum,
                            std::function<std::int64_t()> get, std::function<void(std::int64_t)> set);
  QComboBox* bindParamChoice(QFormLayout* form, const QString& label, const char* objectName, const QStringList& items,
                             std::function<std::int64_t()> get, std::function<void(std::int64_t)> set,
                             bool changesName = true);
  QCheckBox* bindDefaultSwitch(QFormLayout* form, const QString& title, const char* objectName, const char* key,
                               bool asInteger);
  QLineEdit* bindDefaultNumber(QFormLayout* form, const QString& label, const char* objectName, const char* key,
                               std::int64_t fallback);
  QLineEdit* bindDefaultText(QFormLayout* form, const QString& label, const char* objectName, const char* key,
                             bool changesName = true);
  void optionChanged(bool changesName);

  std::vector<OptionBinding> bindings_;
  QTabWidget* tabs_ = nullptr;

  std::vector<std::string> files_;
  /// The preview shows at most 10,000 files; their capture dates are kept while shown.
  ODRenamePreviewPass previewPass_;
  bool showing_ = false;
  QLineEdit* before_ = nullptr;
  QLineEdit* newName_ = nullptr;
  QLineEdit* after_ = nullptr;
  QCheckBox* number_ = nullptr;
  QLineEdit* digits_ = nullptr;
  QLineEdit* start_ = nullptr;
  QLineEdit* step_ = nullptr;
  QComboBox* numberWhere_ = nullptr;
  QCheckBox* date_ = nullptr;
  QComboBox* dateKind_ = nullptr;
  QLineEdit* datePattern_ = nullptr;
  QComboBox* dateWhere_ = nullptr;
  QLineEdit* find_ = nullptr;
  QLineEdit* replace_ = nullptr;
  QCheckBox* insertAt_ = nullptr;
  QLineEdit* insertPosition_ = nullptr;
  QLineEdit* insertText_ = nullptr;
  QCheckBox* withEXIF_ = nullptr;
  QLineEdit* exifTemplate_ = nullptr;
  QComboBox* metadata_ = nullptr;
  QTableWidget* preview_ = nullptr;
  QPushButton* ok_ = nullptr;
  QComboBox* settingsPopUp_ = nullptr;
  std::vector<ODSettingsMenuEntry> settingsMenu_;
  int settingsMenuItem_ = 0, currentSettingsMenuItem_ = 0;
};

}  // namespace od
