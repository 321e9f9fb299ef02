// The IPTC file info dialog of one file, and the browser's form of it that steps to the
// previous or next file of the view, handing each file it leaves to its delegate (the
// browser) for writing. The dialog itself writes no file.
#pragma once

#include <QCheckBox>
#include <QPointer>
#include <QToolButton>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Controllers/Windows/ODWindowController.h"
#include "Metadata/Dialogs/ODEditFileInfoDialog.h"

class QComboBox;
class QDialog;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace od {

class ODImageDocumentDataBridge;

/// The fields of a file's IPTC record, in tabs of field groups, with the priority and
/// copyright status in an options area; over ODFileInfoState.
class ODFileInfoDialog : public ODWindowController {
  Q_OBJECT

 public:
  ODFileInfoDialog(const std::shared_ptr<ODImageDocumentDataBridge>& data, std::string fileURL,
                   QString nibName = QStringLiteral("ODFileInfoDialog"));
  ~ODFileInfoDialog() override;

  const std::shared_ptr<ODImageDocumentDataBridge>& docData() const { return docData_; }
  /// The data shown (an empty IPTC record is made in data that has none).
  void setDocData(const std::shared_ptr<ODImageDocumentDataBridge>& data);
  const std::string& openFileURL() const { return openFileURL_; }
  virtual void setOpenFileURL(const std::string& url) { openFileURL_ = url; }
  /// The record into the fields; the fields into the record (nothing without data).
  void readIPTCData();
  void saveIPTCData();

  void prepareToShow() override;
  void performOk() override;

  QLineEdit* field(int index) const { return fields_[std::size_t(index)]; }
  QTabWidget* tabView() const { return tabs_; }
  QWidget* optionsView() const { return optionsView_; }
  QComboBox* priorityMenu() const { return priority_; }
  QComboBox* copyrightStatusMenu() const { return copyrightStatus_; }

  /// The five options of the IPTC writer, in the user defaults.
  static constexpr int kOptionCount = 5;
  /// The options by index, as optionKey and optionBox take them.
  enum Option { removeXMP, removeEXIF, removeEXIFDescription, addANPAResource, addKeywordsAsFinderTags };
  static const char* optionKey(int option);
  QCheckBox* optionBox(int option) const { return options_[std::size_t(option)]; }

  /// The rows of the form besides the text fields.
  static constexpr int kPriorityRow = ODFileInfoState::kFieldCount;
  static constexpr int kCopyrightStatusRow = ODFileInfoState::kFieldCount + 1;

 protected:
  bool buildWindow(QDialog* window) override;
  /// Below the tabs: the subclass's controls.
  virtual void addControls(QDialog*) {}
  /// What a form row shows for its editor (a text field's or the two menus').
  virtual QWidget* rowWidget(int, QWidget* editor) { return editor; }
  ODFileInfoState& state() { return *state_; }
  /// The record's values into the controls (the options not).
  void showStateValues();

 private:
  std::shared_ptr<ODImageDocumentDataBridge> docData_;
  std::string openFileURL_;
  std::unique_ptr<ODFileInfoState> state_;
  QPointer<QTabWidget> tabs_;
  std::array<QPointer<QLineEdit>, ODFileInfoState::kFieldCount> fields_;
  QPointer<QComboBox> priority_, copyrightStatus_;
  std::array<QPointer<QCheckBox>, kOptionCount> options_;
  QPointer<QWidget> optionsView_;
};

/// The options area of an information dialog hidden, the window shorter by its height
/// and kept in place, its disclosure button off; shown (on) or hidden again, the window
/// growing downward.
void collapseFileInfoOptions(QDialog* window, QWidget* options, QToolButton* disclosure);
void toggleFileInfoOptions(QDialog* window, QWidget* options, bool on);
/// The disclosure button of the options area, calling back with its state.
QToolButton* makeFileInfoOptionsDisclosure(std::function<void(bool)> toggled);

class ODBrowserFileInfoDialog;

class ODBrowserFileInfoDialogDelegate {
 public:
  virtual ~ODBrowserFileInfoDialogDelegate() = default;
  /// The document data (with IPTC) of the file, or none.
  virtual std::shared_ptr<ODImageDocumentDataBridge> browserFileInfoDialogImageDataForPath(
      ODBrowserFileInfoDialog* dialog, const std::string& path) = 0;
  /// The fields were stored into the data: write its IPTC to its file.
  virtual void browserFileInfoDialogDidChangeFileInfoForImageData(
      ODBrowserFileInfoDialog*, const std::shared_ptr<ODImageDocumentDataBridge>&) {}
  /// The dialog now shows the file.
  virtual void browserFileInfoDialogDidChangeCurrentFile(ODBrowserFileInfoDialog*, const std::string&) {}
};

class ODBrowserFileInfoDialog : public ODFileInfoDialog {
  Q_OBJECT

 public:
  static std::unique_ptr<ODBrowserFileInfoDialog> browserFileInfoDialogWithImageData(
      const std::shared_ptr<ODImageDocumentDataBridge>& data, const std::string& file,
      const std::vector<std::string>& availableFiles);
  ODBrowserFileInfoDialog(const std::shared_ptr<ODImageDocumentDataBridge>& data, const std::string& file,
                          const std::vector<std::string>& availableFiles);

  const std::vector<std::string>& files() const { return files_; }
  void setFiles(const std::vector<std::string>& files);
  void setOpenFileURL(const std::string& url) override;
  std::optional<std::string> nextFile() const;
  std::optional<std::string> previousFile() const;
  ODBrowserFileInfoDialogDelegate* delegate() const { return delegate_; }
  void setDelegate(ODBrowserFileInfoDialogDelegate* delegate) { delegate_ = delegate; }

  void prepareToShow() override;
  /// Shows (on) or hides the options area, the window growing downward.
  void optionsToggle(bool on);
  /// Stores the current file's fields, hands its data over and shows the file.
  void saveCurrentAndSwitchToFile(const std::string& file);
  /// After OK: the current file is stored and handed over.
  void performOk() override;

  QPushButton* previousButton() const { return previous_; }
  QPushButton* nextButton() const { return next_; }
  QToolButton* optionsDisclosure() const { return disclosure_; }

 protected:
  void addControls(QDialog* window) override;

 private:
  void updateButtons();
  std::vector<std::string> files_;
  ODBrowserFileInfoDialogDelegate* delegate_ = nullptr;
  QPointer<QPushButton> previous_, next_;
  QPointer<QToolButton> disclosure_;
};

}  // namespace od

namespace od {

class ODBrowserContainer;

/// The browser's File Info for one file: the dialog over the file's data, stepping
/// through files, with the container as its delegate, modal for the host.
void runBrowserFileInfoDialog(ODBrowserContainer& container, const std::shared_ptr<ODImageDocumentDataBridge>& data,
                              const std::string& file, const std::vector<std::string>& files, QWidget* host);

}  // namespace od
