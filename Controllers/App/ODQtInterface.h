// The Qt answers of the application: the host services the core calls (alerts, the note
// alert, work for the main thread, progress windows, the screen), the interface services
// of the document model (questions, save and open panels, errors, other programs) and
// the windows of image documents. Installed once at launch, before the core starts.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QMimeData>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>
#include <optional>

#include "Backend/Utils/Pasteboard/ODPasteboard.h"
#include "Controllers/DocumentModel/ODInterfaceServices.h"

namespace od {

/// Installs every Qt answer; needs the application object. The system clipboard
/// becomes the general pasteboard.
void installQtInterface();
/// The interface's watched start of a program (QProcess): how it ended is told on the
/// main thread; false when it did not start.
bool startWatchedProcess(const std::string& program, const std::vector<std::string>& arguments,
                         ODInterfaceServices::ProgramFinished finished);
/// The interface's answers to the core's questions, under all five group keys of the
/// external dialog manager (installQtInterface does it at launch), and their removal
/// when the application terminates.
void registerCoreDialogImplementer();
void removeCoreDialogImplementer();

/// The pasteboard of one drag and drop over its mime data (written for a drag, read on
/// a drop); the data must outlive it.
std::shared_ptr<ODPasteboard> newDragPasteboard(QMimeData* data);

/// The save panel's name filters, one per save format with a built writer
/// ("PNG (*.png)"), in the order of the formats.
QStringList savePanelNameFilters();
/// The save-format index of a filter of that list; 0 for another text.
int saveFormatIndexOfNameFilter(const QString& filter);
/// The chosen path with the format's extension added when it has none of them.
std::string pathWithFormatExtension(const std::string& path, int formatIndex);

class ODSaveAccessoryController;
class ODLoadAccessoryController;
class ODOverwriteFileAccessoryViewController;
class ODSlideShowLoadAccessoryController;

// fitFileDialogColumns (the file panels' detail columns) is Views/Kit/ODPanels.h's.

/// The Save As panel, with the accessory row under its file list: the format pop-up,
/// the options button, the further options and the check boxes of the save. The name
/// the user types gets the chosen format's extension before the panel accepts it, so
/// that the question whether to replace a file asks about the file the save really
/// writes. The question goes through the interface services' alert.
class ODSavePanel : public QFileDialog {
 public:
  explicit ODSavePanel(const ODSavePanelRequest& request);
  ~ODSavePanel() override;
  /// The file and format chosen; none until the panel accepted a name.
  const std::optional<ODSavePanelAnswer>& answer() const { return answer_; }
  void accept() override;

  ODSaveAccessoryController& accessoryController() const { return *controller_; }
  QWidget* accessoryView() const { return accessory_; }
  /// The comparison of the file in the way with the document's own file, shown in the
  /// question whether to replace it; made on first request and kept.
  ODOverwriteFileAccessoryViewController* accessoryViewController();
  QComboBox* formatPopUp() const { return formatPopUp_; }
  QLabel* fileFormatLabel() const { return fileFormatLabel_; }
  QPushButton* optionsButton() const { return optionsButton_; }
  QLineEdit* nameField() const { return nameField_; }
  /// The check boxes: split, web-ready, web-ready name, merge profile, all pages and
  /// selection only.
  QCheckBox* checkBox(int index) const { return boxes_[index]; }

 private:
  void setAllowedFormatType(int formatType);
  void fillFormats(bool all);
  void refreshControls();
  /// The name field settled (a pause in typing, or the name accepted): its extension may
  /// choose the format, and the typed text stays as it is.
  void nameFieldDidSettle();
  std::optional<ODSavePanelAnswer> answer_;
  QTimer* typingPause_ = nullptr;
  bool typing_ = false;
  std::unique_ptr<ODSaveAccessoryController> controller_;
  std::shared_ptr<ODImageDocumentDataBridge> documentData_;
  QWidget* accessory_ = nullptr;
  ODOverwriteFileAccessoryViewController* overwriteAccessory_ = nullptr;
  QComboBox* formatPopUp_ = nullptr;
  QLabel* fileFormatLabel_ = nullptr;
  QPushButton* optionsButton_ = nullptr;
  QPushButton* moreButton_ = nullptr;
  QPushButton* splitButton_ = nullptr;
  QLineEdit* nameField_ = nullptr;
  QCheckBox* boxes_[6] = {};
};

/// The open panel, with the accessory row under its file list: the format pop-up, whose
/// choice filters the files listed and becomes the open's format, and the preview
/// button.
class ODOpenPanel : public QFileDialog {
 public:
  explicit ODOpenPanel(QWidget* parent = nullptr);
  ~ODOpenPanel() override;
  ODLoadAccessoryController& accessoryController() const { return *controller_; }
  QComboBox* filterPopup() const { return filterPopup_; }
  QLabel* fileFormatLabel() const { return fileFormatLabel_; }
  QPushButton* previewButton() const { return previewButton_; }
  /// The names the file list shows now in its folder.
  QStringList listedNames() const;
  void accept() override;

 private:
  std::unique_ptr<ODLoadAccessoryController> controller_;
  QComboBox* filterPopup_ = nullptr;
  QLabel* fileFormatLabel_ = nullptr;
  QPushButton* previewButton_ = nullptr;
};

/// The panel of File > Slide Show…: folders and files, several at once, with the
/// format pop-up (the listed files and the show's filter) and the order of the show
/// (random, or the one-based first slide), which the panel keeps in the preferences as
/// they change. Open with a folder selected or typed takes that folder rather than
/// entering it; with nothing selected it takes the folder shown.
class ODSlideShowOpenPanel : public QFileDialog {
 public:
  explicit ODSlideShowOpenPanel(const QString& title, QWidget* parent = nullptr);
  ~ODSlideShowOpenPanel() override;
  void accept() override;
  /// The files and folders chosen; empty until the panel accepted.
  const std::vector<std::string>& chosenPaths() const { return chosen_; }
  ODSlideShowLoadAccessoryController& accessoryController() const { return *controller_; }
  QComboBox* filterPopup() const { return filterPopup_; }
  QCheckBox* randomOrderBox() const { return randomBox_; }
  QSpinBox* startIndexField() const { return startField_; }

 private:
  std::unique_ptr<ODSlideShowLoadAccessoryController> controller_;
  std::vector<std::string> chosen_;
  QComboBox* filterPopup_ = nullptr;
  QCheckBox* randomBox_ = nullptr;
  QSpinBox* startField_ = nullptr;
};

}  // namespace od
