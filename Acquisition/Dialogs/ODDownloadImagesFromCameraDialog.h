// The camera download settings: where inside the chosen folder the downloaded files go
// (straight in, roll folders, subfolders by extension, date subfolders with their
// naming options), what is done to each file (preview icon, delete on the camera,
// embedded colour profile, a stored IPTC set, upright by its EXIF orientation) and to
// all of them at the end (a saved rename setting, a program the user chose, started
// with the files as its arguments). The dialog reads the preferences anew each time it
// is made; OK stores them, Cancel stores nothing.
#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Controllers/Windows/ODWindowController.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace od {

class ODDownloadImagesFromCameraDialog : public ODWindowController {
  Q_OBJECT

 public:
  ODDownloadImagesFromCameraDialog();
  static std::unique_ptr<ODDownloadImagesFromCameraDialog> downloadImagesFromCameraDialog();

  /// The file chooser of the profile and script buttons: a title, the folder to open in
  /// and the name filters; the chosen file, none when cancelled. Tests replace it; null
  /// puts the program's open panel back.
  using FileChooser = std::function<std::optional<std::string>(const std::string& title, const std::string& folder,
                                                               const std::vector<std::string>& filters)>;
  static void setFileChooser(FileChooser chooser);

  /// Loads the preferences (also when the window is built).
  void awakeFromNib();
  /// Stores every setting, then the base's OK.
  void performOk() override;

  // ---- The settings ----------------------------------------------------------------------
  int downloadDestination() const { return downloadDestination_; }
  void setDownloadDestination(int destination);
  /// The destination is the date subfolders (3).
  bool isNamedByDateSubfoldersDestination() const { return downloadDestination_ == 3; }
  /// A sample roll folder name: "%@, Roll" with today's date in the short style.
  static std::string dateFolderName();
  bool isLeadingSpaces() const { return leadingSpaces_; }
  void setLeadingSpaces(bool value);
  bool isLeadingZeroes() const { return leadingZeroes_; }
  void setLeadingZeroes(bool value);
  bool shouldAddMonthNames() const { return shouldAddMonthNames_; }
  void setShouldAddMonthNames(bool value);
  bool shouldAddFileIcon() const { return shouldAddFileIcon_; }
  void setShouldAddFileIcon(bool value);
  bool shouldDeleteImages() const { return shouldDeleteImages_; }
  void setShouldDeleteImages(bool value);
  bool shouldEmbedProfile() const { return shouldEmbedProfile_; }
  void setShouldEmbedProfile(bool value);
  bool shouldEnterIPTC() const { return shouldEnterIPTC_; }
  void setShouldEnterIPTC(bool value);
  bool shouldRotateUponEXIF() const { return shouldRotateUponEXIF_; }
  void setShouldRotateUponEXIF(bool value);
  bool shouldApplyStoredIPTC() const { return shouldApplyStoredIPTC_; }
  /// Announces "IPTCs" when the value changes.
  void setShouldApplyStoredIPTC(bool value);
  bool shouldApplyRenameAction() const { return shouldApplyRenameAction_; }
  /// Announces "renameActions" when the value changes.
  void setShouldApplyRenameAction(bool value);
  bool shouldProcessWithAppleScript() const { return shouldProcessWithAppleScript_; }
  void setShouldProcessWithAppleScript(bool value);

  const std::string& profilePath() const { return profilePath_; }
  /// Announces "profileName" when the path changes.
  void setProfilePath(const std::string& path);
  std::string profileName() const;
  const std::string& appleScriptPath() const { return appleScriptPath_; }
  /// Announces "appleScriptName" when the path changes.
  void setAppleScriptPath(const std::string& path);
  std::string appleScriptName() const;

  /// The rename settings files while the rename flag is on, else the one entry "None".
  std::vector<std::string> renameActions() const;
  bool isRenameActionsAvailable() const;
  /// The chosen rename setting while the flag is on; none otherwise.
  std::optional<std::string> renameAction() const;
  /// Selects the entry of that name; nothing when there is none.
  void setRenameAction(const std::string& name);
  /// The stored IPTC sets while the IPTC flag is on, else "None".
  std::vector<std::string> IPTCs() const;
  bool isIPTCsAvailable() const;
  std::optional<std::string> IPTC() const;
  void setIPTC(const std::string& name);
  /// The names of the visible files of the support folder "IPTC", in the folder's order;
  /// empty when it cannot be read.
  static std::vector<std::string> storedIPTCs();

  /// Where the choosers open; the setters ignore an empty folder.
  std::string profilesFolder() const;
  void setProfilesFolder(const std::string& folder);
  std::string appleScriptsFolder() const;
  void setAppleScriptsFolder(const std::string& folder);

  /// Choose the profile ("icc", "icm") or the program run over the downloaded files
  /// (only an executable file is taken).
  void selectProfile();
  void selectAppleScript();

  /// The names announced so far (the layout's bindings follow them).
  const std::vector<std::string>& announcements() const { return announcements_; }

 signals:
  void settingDidChange(const QString& key);

 protected:
  bool buildWindow(QDialog* window) override;
  void prepareToShow() override;

 private:
  void announce(const char* key);
  void showSettings();
  void fillPopUp(QComboBox* popUp, const std::vector<std::string>& entries, const std::optional<std::string>& chosen);

  int downloadDestination_ = 0;
  bool leadingSpaces_ = true, leadingZeroes_ = false, shouldAddMonthNames_ = true, shouldAddFileIcon_ = false,
       shouldDeleteImages_ = false, shouldEmbedProfile_ = false, shouldEnterIPTC_ = false,
       shouldApplyStoredIPTC_ = false, shouldApplyRenameAction_ = false, shouldProcessWithAppleScript_ = false,
       shouldRotateUponEXIF_ = true;
  std::string profilePath_, appleScriptPath_;
  std::string renameAction_, IPTC_;
  std::vector<std::string> announcements_;
  bool loaded_ = false;
  bool showing_ = false;

  QPointer<QComboBox> destinationPopUp_, renameActionPopUp_, IPTCPopUp_;
  QPointer<QCheckBox> leadingSpacesBox_, leadingZeroesBox_, monthNamesBox_, iconBox_, deleteBox_, profileBox_,
      askIPTCBox_, applyIPTCBox_, renameBox_, scriptBox_, rotateBox_;
  QPointer<QLabel> profileLabel_, scriptLabel_;
};

}  // namespace od
