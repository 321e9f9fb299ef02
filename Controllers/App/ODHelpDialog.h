// The help window and the help menu. ODHelpManager answers whether a downloadable
// document lies in the documentation folder and opens it, offering the help window
// when it does not. ODHelpDialog is that window: it downloads the documents (one at a
// time, HTTPS from the manuals server, streamed into a file that takes its place only
// when the whole answer arrived), checks the version list for new editions and reaches
// the guides among the program's resources, the version histories, support mail, user
// groups and videos. addHelpMenu builds the menu bar's Help menu.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Controllers/DocumentModel/ODHelpDocuments.h"
#include "Controllers/Windows/ODWindowController.h"

class QMenu;
class QMenuBar;

namespace od {

class ODHelpManager {
 public:
  ODHelpManager() = delete;
  static bool manualAvailable(const std::string& fileName) { return helpDocumentAvailable(fileName); }
  /// Opens the document with the desktop's program for it; when it was never
  /// downloaded, asks whether to download it now and shows the help window on Continue.
  static void openManual(const std::string& fileName);
};

class ODHelpDialog : public ODWindowController {
  Q_OBJECT

 public:
  ODHelpDialog();
  ~ODHelpDialog() override;
  static std::unique_ptr<ODHelpDialog> helpDialog() { return std::make_unique<ODHelpDialog>(); }

  bool dontShowAgain() const { return dontShowAgain_; }
  void setDontShowAgain(bool on);
  bool hideOption() const { return hideOption_; }
  void setHideOption(bool on);
  bool downloadInProgress() const { return transfer_ != nullptr; }
  bool enabledDownloadButton() const { return !downloadInProgress(); }
  bool enabledOKButton() const { return !downloadInProgress(); }
  /// The last version check's new-edition flags, in the version list's order.
  const std::array<bool, kHelpDocumentCount>& newEditions() const { return newEditions_; }
  bool newManualENAvailable() const { return newEditions_[0]; }
  bool newManualDEAvailable() const { return newEditions_[1]; }
  bool newWorkshopsENAvailable() const { return newEditions_[2]; }
  bool newWorkshopsDEAvailable() const { return newEditions_[3]; }
  bool newManualFRAvailable() const { return newEditions_[4]; }
  bool newManualReferenceFRAvailable() const { return newEditions_[5]; }
  bool newWorkshopsFRAvailable() const { return newEditions_[6]; }
  // Whether each document lies in the documentation folder.
  static bool manualENAvailable() { return helpDocumentAvailable("Manual_EN.pdf"); }
  static bool manualDEAvailable() { return helpDocumentAvailable("Manual_DE.pdf"); }
  static bool manualFRAvailable() { return helpDocumentAvailable("Manual_FR.pdf"); }
  static bool manualReferenceFRAvailable() { return helpDocumentAvailable("Manual_Reference_FR.pdf"); }
  static bool workshopsENAvailable() { return helpDocumentAvailable("Workshops_EN.pdf"); }
  static bool workshopsDEAvailable() { return helpDocumentAvailable("Workshops_DE.pdf"); }
  static bool workshopsFRAvailable() { return helpDocumentAvailable("Workshops_FR.pdf"); }
  std::int64_t bytesReceived() const { return bytesReceived_; }
  /// The length the server announced; negative when it announced none.
  std::int64_t exspectedLength() const { return expectedLength_; }
  /// The progress bar's value while a download runs (0 to 100).
  int progressValue() const;

  /// Starts the download of the address into the documentation folder under the name
  /// ("versions.txt" is read as the version list and never stored). False when nothing
  /// was started: a download runs already, the folder cannot be made (silently) or the
  /// address is refused (told).
  bool downloadNow(const std::string& url, const std::string& fileName);

  // The buttons' actions by tag; a tag not listed does nothing.
  void openManual(int tag);
  void downloadManual(int tag);
  void openWorkshops(int tag);
  void downloadWorkshops(int tag);
  void openAccessLink(int tag);
  void openOptimization(int tag);
  void openHistory(int tag);
  void openEMail(int tag);
  void openUserGroup(int tag);
  void openVideos(int tag);
  /// Downloads the version list and marks the documents with a new edition.
  void checkVersion();
  /// Shows the documentation folder in the file manager.
  void openFolder();
  /// The buttons and marks follow the documents present and the download state.
  void refreshButtons();

  QProgressBar* progressBar() const { return progressBar_; }
  QCheckBox* dontShowAgainBox() const { return dontShowBox_; }

 protected:
  bool buildWindow(QDialog* window) override;
  void prepareToShow() override;

 private:
  void downloadDocument(std::size_t index);
  void finishDownload(bool succeeded, const std::string& failure, const std::string& url);
  void setDownloadState(bool running);

  struct Transfer;
  std::unique_ptr<Transfer> transfer_;
  bool dontShowAgain_ = false;
  bool hideOption_ = false;
  std::int64_t bytesReceived_ = 0;
  std::int64_t expectedLength_ = -1;
  std::array<bool, kHelpDocumentCount> newEditions_{};
  std::string destinationPath_;
  QPointer<QProgressBar> progressBar_;
  QPointer<QCheckBox> dontShowBox_;
  QPointer<QPushButton> okButton_;
  std::array<QPointer<QPushButton>, kHelpDocumentCount> openButtons_{};
  std::array<QPointer<QPushButton>, kHelpDocumentCount> downloadButtons_{};
  std::array<QPointer<QLabel>, kHelpDocumentCount> newMarks_{};
  QPointer<QPushButton> checkButton_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

/// Opens the address: a "mailto:" one as a new message of the user's mail program
/// (xdg-email), any other in the desktop's program for it. Nothing for none.
void openHelpAddress(const std::optional<std::string>& url);
/// Whether a manual can be opened from the help menu: it lies in the documentation
/// folder, or the server it is downloaded from is set.
bool manualReachable(const std::string& fileName);

/// The help menu: the manuals, guides, videos, pages, support mail, the three reveal
/// items, "More Help…" and "About Ordalith". Items whose address is not set are disabled.
QMenu* addHelpMenu(QMenuBar* bar);

}  // namespace od
