#include "Acquisition/Dialogs/ODDownloadImagesFromCameraDialog.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "Backend/Shared/Batch/RenameSettingsFiles.h"
#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/StringConversions.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Controllers/AppCore/ODFolderAccessController.h"
#include "Controllers/Windows/ODDialogLayout.h"
#include "Extensions/Foundation/ODUnavailableAction.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {

namespace {

constexpr int kDownloadIPTCFolderKind = 18;
constexpr const char* kProfilesFolderKey = "kODColorSyncProfilesDefaultFolder";
constexpr const char* kScriptsFolderKey = "ODAppleScriptsDefaultFolder";

ODDownloadImagesFromCameraDialog::FileChooser& downloadFileChooser() {
  static ODDownloadImagesFromCameraDialog::FileChooser chooser;
  return chooser;
}

std::string downloadLastComponent(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string downloadParentFolder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The program's open panel (one file, with name filters), not the desktop's, so that
// it looks and answers the same everywhere.
std::optional<std::string> runDownloadOpenPanel(const std::string& title, const std::string& folder,
                                                const std::vector<std::string>& filters) {
  QFileDialog panel(nullptr, QString::fromStdString(title), QString::fromStdString(folder));
  panel.setOption(QFileDialog::DontUseNativeDialog, true);
  panel.setFileMode(QFileDialog::ExistingFile);
  QStringList names;
  for (const auto& f : filters) names << QString::fromStdString(f);
  if (!names.isEmpty()) panel.setNameFilters(names);
  if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty()) return std::nullopt;
  return panel.selectedFiles().front().toStdString();
}

std::optional<std::string> chooseDownloadFile(const std::string& title, const std::string& folder,
                                              const std::vector<std::string>& filters) {
  if (const auto& chooser = downloadFileChooser()) return chooser(title, folder, filters);
  return runDownloadOpenPanel(title, folder, filters);
}

QString downloadText(const char* key) { return QString::fromStdString(getLocalizedString(key)); }

}  // namespace

ODDownloadImagesFromCameraDialog::ODDownloadImagesFromCameraDialog()
    : ODWindowController(QStringLiteral("ODDownloadImagesFromCameraDialog")) {}

std::unique_ptr<ODDownloadImagesFromCameraDialog> ODDownloadImagesFromCameraDialog::downloadImagesFromCameraDialog() {
  auto dialog = std::make_unique<ODDownloadImagesFromCameraDialog>();
  dialog->awakeFromNib();
  return dialog;
}

void ODDownloadImagesFromCameraDialog::setFileChooser(FileChooser chooser) { downloadFileChooser() = std::move(chooser); }

void ODDownloadImagesFromCameraDialog::announce(const char* key) {
  announcements_.emplace_back(key);
  emit settingDidChange(QString::fromLatin1(key));
  if (showing_) showSettings();
}

// ---- Loading and storing -----------------------------------------------------------------------

void ODDownloadImagesFromCameraDialog::awakeFromNib() {
  UserDefaults& d = UserDefaults::standardUserDefaults();
  downloadDestination_ = int(d.integerForKey("ODImageCaptureDownloadKind"));
  leadingSpaces_ = d.boolForKey("ODImageCaptureLeadingSpaces");
  leadingZeroes_ = d.boolForKey("ODImageCaptureLeadingZeros");
  shouldAddMonthNames_ = d.boolForKey("ODImageCaptureAddMonthName");
  shouldAddFileIcon_ = d.boolForKey("ODImageCaptureAddIcon");
  shouldDeleteImages_ = d.boolForKey("ODImageCaptureDeleteAfterDownload");
  shouldEmbedProfile_ = d.boolForKey("ODImageCaptureAddICC");
  shouldEnterIPTC_ = d.boolForKey("ODImageCaptureAskIPTC");
  // The two flags hold only while there is something to apply.
  shouldApplyStoredIPTC_ = isIPTCsAvailable() && d.boolForKey("ODImageCaptureApplyIPTC");
  shouldApplyRenameAction_ = isRenameActionsAvailable() && d.boolForKey("ODImageCaptureApplyRename");
  shouldProcessWithAppleScript_ = d.boolForKey("ODImportCameraApplyAppleScript");
  ODFolderAccessController& folders = ODFolderAccessController::sharedFolderAccessController();
  profilePath_ = folders.importICCProfileURL();
  appleScriptPath_ = folders.importCameraApplyAppleScriptURL();
  // A stored name selects its entry only while it still exists; else the first entry.
  renameAction_.clear();
  IPTC_.clear();
  if (shouldApplyRenameAction_) setRenameAction(d.stringForKey("ODDownloadApplyRename").value_or(std::string()));
  if (shouldApplyStoredIPTC_) setIPTC(d.stringForKey("ODDownloadApplyIPTC").value_or(std::string()));
  shouldRotateUponEXIF_ = d.boolForKey("ODImageCaptureRotateAfterDownload");
  loaded_ = true;
}

void ODDownloadImagesFromCameraDialog::performOk() {
  UserDefaults& d = UserDefaults::standardUserDefaults();
  d.setInteger(downloadDestination_, "ODImageCaptureDownloadKind");
  d.setBool(leadingSpaces_, "ODImageCaptureLeadingSpaces");
  d.setBool(leadingZeroes_, "ODImageCaptureLeadingZeros");
  d.setBool(shouldAddMonthNames_, "ODImageCaptureAddMonthName");
  d.setBool(shouldAddFileIcon_, "ODImageCaptureAddIcon");
  d.setBool(shouldDeleteImages_, "ODImageCaptureDeleteAfterDownload");
  d.setBool(shouldEmbedProfile_, "ODImageCaptureAddICC");
  d.setBool(shouldEnterIPTC_, "ODImageCaptureAskIPTC");
  d.setBool(shouldApplyStoredIPTC_, "ODImageCaptureApplyIPTC");
  d.setBool(shouldApplyRenameAction_, "ODImageCaptureApplyRename");
  d.setBool(shouldProcessWithAppleScript_, "ODImportCameraApplyAppleScript");
  d.setBool(shouldRotateUponEXIF_, "ODImageCaptureRotateAfterDownload");
  ODFolderAccessController& folders = ODFolderAccessController::sharedFolderAccessController();
  if (!profilePath_.empty()) folders.setImportICCProfileURL(profilePath_);
  if (!appleScriptPath_.empty()) folders.setImportCameraApplyAppleScriptURL(appleScriptPath_);
  // A flag turned off removes its name, so that the registered empty default applies.
  if (const auto rename = renameAction())
    d.setObject(PropertyValue(*rename), "ODDownloadApplyRename");
  else
    d.removeObjectForKey("ODDownloadApplyRename");
  if (const auto iptc = IPTC())
    d.setObject(PropertyValue(*iptc), "ODDownloadApplyIPTC");
  else
    d.removeObjectForKey("ODDownloadApplyIPTC");
  d.synchronize();
  ODWindowController::performOk();
}

// ---- Settings ----------------------------------------------------------------------------------

void ODDownloadImagesFromCameraDialog::setDownloadDestination(int destination) {
  if (destination < 0 || destination > 3 || destination == downloadDestination_) return;
  downloadDestination_ = destination;
  announce("namedByDateSubfoldersDestination");
  announce("dateFolderName");
}

std::string ODDownloadImagesFromCameraDialog::dateFolderName() {
  std::string date = makeDateStringFrom1904Seconds(std::int64_t(std::time(nullptr)) + 2082844800, false);
  for (char& c : date)
    if (c == '/') c = '-';  // a folder name, as the download makes it
  std::string format = getLocalizedString("%@, Roll");
  const std::size_t at = format.find("%@");
  return at == std::string::npos ? format : format.replace(at, 2, date);
}

void ODDownloadImagesFromCameraDialog::setLeadingSpaces(bool value) { leadingSpaces_ = value; }
void ODDownloadImagesFromCameraDialog::setLeadingZeroes(bool value) { leadingZeroes_ = value; }
void ODDownloadImagesFromCameraDialog::setShouldAddMonthNames(bool value) { shouldAddMonthNames_ = value; }
void ODDownloadImagesFromCameraDialog::setShouldAddFileIcon(bool value) { shouldAddFileIcon_ = value; }
void ODDownloadImagesFromCameraDialog::setShouldDeleteImages(bool value) { shouldDeleteImages_ = value; }
void ODDownloadImagesFromCameraDialog::setShouldEmbedProfile(bool value) { shouldEmbedProfile_ = value; }
void ODDownloadImagesFromCameraDialog::setShouldEnterIPTC(bool value) { shouldEnterIPTC_ = value; }
void ODDownloadImagesFromCameraDialog::setShouldRotateUponEXIF(bool value) { shouldRotateUponEXIF_ = value; }
void ODDownloadImagesFromCameraDialog::setShouldProcessWithAppleScript(bool value) {
  shouldProcessWithAppleScript_ = value;
}

void ODDownloadImagesFromCameraDialog::setShouldApplyStoredIPTC(bool value) {
  if (value == shouldApplyStoredIPTC_) return;
  shouldApplyStoredIPTC_ = value;
  if (value && IPTC_.empty()) {
    const auto sets = storedIPTCs();
    if (!sets.empty()) IPTC_ = sets.front();
  }
  announce("IPTCs");
}

void ODDownloadImagesFromCameraDialog::setShouldApplyRenameAction(bool value) {
  if (value == shouldApplyRenameAction_) return;
  shouldApplyRenameAction_ = value;
  if (value && renameAction_.empty()) {
    const auto actions = renameActions();
    if (!actions.empty()) renameAction_ = actions.front();
  }
  announce("renameActions");
}

void ODDownloadImagesFromCameraDialog::setProfilePath(const std::string& path) {
  if (path == profilePath_) return;
  profilePath_ = path;
  announce("profileName");
}

std::string ODDownloadImagesFromCameraDialog::profileName() const { return downloadLastComponent(profilePath_); }

void ODDownloadImagesFromCameraDialog::setAppleScriptPath(const std::string& path) {
  if (path == appleScriptPath_) return;
  appleScriptPath_ = path;
  announce("appleScriptName");
}

std::string ODDownloadImagesFromCameraDialog::appleScriptName() const { return downloadLastComponent(appleScriptPath_); }

std::vector<std::string> ODDownloadImagesFromCameraDialog::renameActions() const {
  if (!shouldApplyRenameAction_) return {getLocalizedString("None")};
  return listRenameSettingsFiles().value_or(std::vector<std::string>());
}

bool ODDownloadImagesFromCameraDialog::isRenameActionsAvailable() const {
  const auto files = listRenameSettingsFiles();
  return files && !files->empty();
}

std::optional<std::string> ODDownloadImagesFromCameraDialog::renameAction() const {
  if (!shouldApplyRenameAction_ || renameAction_.empty()) return std::nullopt;
  return renameAction_;
}

void ODDownloadImagesFromCameraDialog::setRenameAction(const std::string& name) {
  const auto actions = renameActions();
  if (std::find(actions.begin(), actions.end(), name) != actions.end())
    renameAction_ = name;
  else if (renameAction_.empty() && shouldApplyRenameAction_ && !actions.empty())
    renameAction_ = actions.front();
}

std::vector<std::string> ODDownloadImagesFromCameraDialog::storedIPTCs() {
  std::vector<std::string> names;
  const std::string folder = getSupportFolderURL(kDownloadIPTCFolderKind);
  if (folder.empty()) return names;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = folder + "/" + name;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (isFileVisibleAtPathWithNoFilter(path)) names.push_back(name);
  }
  ::closedir(dir);
  // The folder's own order is no order at all on Linux: the names as a listing shows them.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> ODDownloadImagesFromCameraDialog::IPTCs() const {
  if (!shouldApplyStoredIPTC_) return {getLocalizedString("None")};
  return storedIPTCs();
}

bool ODDownloadImagesFromCameraDialog::isIPTCsAvailable() const { return !storedIPTCs().empty(); }

std::optional<std::string> ODDownloadImagesFromCameraDialog::IPTC() const {
  if (!shouldApplyStoredIPTC_ || IPTC_.empty()) return std::nullopt;
  return IPTC_;
}

void ODDownloadImagesFromCameraDialog::setIPTC(const std::string& name) {
  const auto sets = IPTCs();
  if (std::find(sets.begin(), sets.end(), name) != sets.end())
    IPTC_ = name;
  else if (IPTC_.empty() && shouldApplyStoredIPTC_ && !sets.empty())
    IPTC_ = sets.front();
}

std::string ODDownloadImagesFromCameraDialog::profilesFolder() const {
  const auto stored = UserDefaults::standardUserDefaults().stringForKey(kProfilesFolderKey);
  return stored && !stored->empty() ? *stored : std::string("/usr/share/color/icc");
}

void ODDownloadImagesFromCameraDialog::setProfilesFolder(const std::string& folder) {
  if (folder.empty()) return;
  UserDefaults::standardUserDefaults().setObject(PropertyValue(folder), kProfilesFolderKey);
}

std::string ODDownloadImagesFromCameraDialog::appleScriptsFolder() const {
  const auto stored = UserDefaults::standardUserDefaults().stringForKey(kScriptsFolderKey);
  if (stored && !stored->empty()) return *stored;
  const char* home = std::getenv("HOME");
  return home ? std::string(home) : std::string("/");
}

void ODDownloadImagesFromCameraDialog::setAppleScriptsFolder(const std::string& folder) {
  if (folder.empty()) return;
  UserDefaults::standardUserDefaults().setObject(PropertyValue(folder), kScriptsFolderKey);
}

void ODDownloadImagesFromCameraDialog::selectProfile() {
  const auto chosen = chooseDownloadFile(getLocalizedString("Choose a Color Profile"), profilesFolder(),
                                         {"Color profiles (*.icc *.icm *.ICC *.ICM)"});
  if (!chosen || chosen->empty()) return;
  const std::string extension = chosen->size() > 4 ? chosen->substr(chosen->size() - 4) : std::string();
  if (extension != ".icc" && extension != ".icm" && extension != ".ICC" && extension != ".ICM") return;
  setProfilePath(*chosen);
  setProfilesFolder(downloadParentFolder(*chosen));
}

void ODDownloadImagesFromCameraDialog::selectAppleScript() {
  const auto chosen = chooseDownloadFile(getLocalizedString("Choose a Program"), appleScriptsFolder(), {});
  if (!chosen || chosen->empty()) return;
  // The program is started with the downloaded files as its arguments: only an
  // executable file can be.
  struct stat st {};
  if (::stat(chosen->c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(chosen->c_str(), X_OK) != 0) {
    HostAlert alert;
    alert.message = getLocalizedString("The file cannot be started as a program.");
    alert.informative = *chosen;
    alert.buttons = {getLocalizedString("OK")};
    hostServices().alert(alert);
    return;
  }
  setAppleScriptPath(*chosen);
  setAppleScriptsFolder(downloadParentFolder(*chosen));
}

// ---- The window ----------------------------------------------------------------------------------

bool ODDownloadImagesFromCameraDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(downloadText("Download Settings"));
  ODDialogLayout layout(window);
  const auto named = [](QWidget* w, const QString& name) {
    w->setAccessibleName(name);
    return w;
  };
  destinationPopUp_ = new QComboBox(window);
  named(destinationPopUp_, downloadText("Destination"));
  layout.addRow(downloadText("Destination:"), destinationPopUp_);
  leadingSpacesBox_ = layout.addCheckBox(downloadText("Leading blanks"));
  leadingZeroesBox_ = layout.addCheckBox(downloadText("Leading zeros"));
  monthNamesBox_ = layout.addCheckBox(downloadText("Add month names"));
  iconBox_ = layout.addCheckBox(downloadText("Add preview icon"));
  deleteBox_ = layout.addCheckBox(downloadText("Delete images on the camera after downloading"));
  rotateBox_ = layout.addCheckBox(downloadText("Rotate by the EXIF orientation"));

  auto* profileRow = new QWidget(window);
  auto* profileLayout = new QHBoxLayout(profileRow);
  profileLayout->setContentsMargins(0, 0, 0, 0);
  profileBox_ = new QCheckBox(downloadText("Embed color profile"), profileRow);
  profileLabel_ = new QLabel(profileRow);
  auto* profileButton = new QPushButton(downloadText("Choose Profile\u2026"), profileRow);
  profileLayout->addWidget(profileBox_);
  profileLayout->addWidget(profileLabel_, 1);
  profileLayout->addWidget(profileButton);
  layout.addRow(QString(), profileRow);

  askIPTCBox_ = layout.addCheckBox(downloadText("Ask for IPTC data"));
  auto* iptcRow = new QWidget(window);
  auto* iptcLayout = new QHBoxLayout(iptcRow);
  iptcLayout->setContentsMargins(0, 0, 0, 0);
  applyIPTCBox_ = new QCheckBox(downloadText("Apply stored IPTC"), iptcRow);
  IPTCPopUp_ = new QComboBox(iptcRow);
  named(IPTCPopUp_, downloadText("IPTC set"));
  iptcLayout->addWidget(applyIPTCBox_);
  iptcLayout->addWidget(IPTCPopUp_, 1);
  layout.addRow(QString(), iptcRow);

  auto* renameRow = new QWidget(window);
  auto* renameLayout = new QHBoxLayout(renameRow);
  renameLayout->setContentsMargins(0, 0, 0, 0);
  renameBox_ = new QCheckBox(downloadText("Rename files"), renameRow);
  renameActionPopUp_ = new QComboBox(renameRow);
  named(renameActionPopUp_, downloadText("Rename settings"));
  renameLayout->addWidget(renameBox_);
  renameLayout->addWidget(renameActionPopUp_, 1);
  layout.addRow(QString(), renameRow);

  auto* scriptRow = new QWidget(window);
  auto* scriptLayout = new QHBoxLayout(scriptRow);
  scriptLayout->setContentsMargins(0, 0, 0, 0);
  scriptBox_ = new QCheckBox(downloadText("Open the files with a program"), scriptRow);
  scriptLabel_ = new QLabel(scriptRow);
  auto* scriptButton = new QPushButton(downloadText("Choose Program\u2026"), scriptRow);
  scriptLayout->addWidget(scriptBox_);
  scriptLayout->addWidget(scriptLabel_, 1);
  scriptLayout->addWidget(scriptButton);
  layout.addRow(QString(), scriptRow);
  layout.addButtons(this);

  connect(destinationPopUp_, qOverload<int>(&QComboBox::activated), this, [this](int i) { setDownloadDestination(i); });
  const auto bindBox = [this](QCheckBox* box, void (ODDownloadImagesFromCameraDialog::*setter)(bool)) {
    connect(box, &QCheckBox::toggled, this, [this, setter](bool on) {
      if (!showing_) return;
      (this->*setter)(on);
    });
  };
  bindBox(leadingSpacesBox_, &ODDownloadImagesFromCameraDialog::setLeadingSpaces);
  bindBox(leadingZeroesBox_, &ODDownloadImagesFromCameraDialog::setLeadingZeroes);
  bindBox(monthNamesBox_, &ODDownloadImagesFromCameraDialog::setShouldAddMonthNames);
  bindBox(iconBox_, &ODDownloadImagesFromCameraDialog::setShouldAddFileIcon);
  bindBox(deleteBox_, &ODDownloadImagesFromCameraDialog::setShouldDeleteImages);
  bindBox(rotateBox_, &ODDownloadImagesFromCameraDialog::setShouldRotateUponEXIF);
  bindBox(profileBox_, &ODDownloadImagesFromCameraDialog::setShouldEmbedProfile);
  bindBox(askIPTCBox_, &ODDownloadImagesFromCameraDialog::setShouldEnterIPTC);
  bindBox(applyIPTCBox_, &ODDownloadImagesFromCameraDialog::setShouldApplyStoredIPTC);
  bindBox(renameBox_, &ODDownloadImagesFromCameraDialog::setShouldApplyRenameAction);
  bindBox(scriptBox_, &ODDownloadImagesFromCameraDialog::setShouldProcessWithAppleScript);
  connect(IPTCPopUp_, &QComboBox::textActivated, this, [this](const QString& t) { setIPTC(t.toStdString()); });
  connect(renameActionPopUp_, &QComboBox::textActivated, this,
          [this](const QString& t) { setRenameAction(t.toStdString()); });
  connect(profileButton, &QPushButton::clicked, this, [this] { selectProfile(); });
  connect(scriptButton, &QPushButton::clicked, this, [this] { selectAppleScript(); });
  return true;
}

void ODDownloadImagesFromCameraDialog::fillPopUp(QComboBox* popUp, const std::vector<std::string>& entries,
                                                 const std::optional<std::string>& chosen) {
  if (!popUp) return;
  popUp->clear();
  for (const auto& entry : entries) popUp->addItem(QString::fromStdString(entry));
  const int at = chosen ? popUp->findText(QString::fromStdString(*chosen)) : -1;
  popUp->setCurrentIndex(at >= 0 ? at : 0);
}

void ODDownloadImagesFromCameraDialog::showSettings() {
  if (!destinationPopUp_) return;
  const bool was = showing_;
  showing_ = false;  // the controls follow the settings without setting them back
  if (destinationPopUp_->count() == 0) {
    destinationPopUp_->addItem(downloadText("Into the chosen folder"));
    destinationPopUp_->addItem(
        QString::fromStdString(getLocalizedString("Into roll folders") + " (" + dateFolderName() + ")"));
    destinationPopUp_->addItem(downloadText("Into folders by file extension"));
    destinationPopUp_->addItem(downloadText("Into date folders (year, month, day)"));
  }
  destinationPopUp_->setCurrentIndex(downloadDestination_);
  const bool dates = isNamedByDateSubfoldersDestination();
  leadingSpacesBox_->setChecked(leadingSpaces_);
  leadingZeroesBox_->setChecked(leadingZeroes_);
  monthNamesBox_->setChecked(shouldAddMonthNames_);
  for (QCheckBox* box : {leadingSpacesBox_.data(), leadingZeroesBox_.data(), monthNamesBox_.data()})
    validateWithReason(box, dates, downloadText("Choose to download into date folders first"));
  iconBox_->setChecked(shouldAddFileIcon_);
  deleteBox_->setChecked(shouldDeleteImages_);
  rotateBox_->setChecked(shouldRotateUponEXIF_);
  profileBox_->setChecked(shouldEmbedProfile_);
  profileLabel_->setText(QString::fromStdString(profileName()));
  askIPTCBox_->setChecked(shouldEnterIPTC_);
  applyIPTCBox_->setChecked(shouldApplyStoredIPTC_);
  validateWithReason(applyIPTCBox_, isIPTCsAvailable(), downloadText("Store an IPTC set first: none is stored"));
  fillPopUp(IPTCPopUp_, IPTCs(), IPTC());
  validateWithReason(IPTCPopUp_, shouldApplyStoredIPTC_, downloadText("Turn on Apply stored IPTC first"));
  renameBox_->setChecked(shouldApplyRenameAction_);
  validateWithReason(renameBox_, isRenameActionsAvailable(),
                     downloadText("Save rename settings in Batch Rename first: none is saved"));
  fillPopUp(renameActionPopUp_, renameActions(), renameAction());
  validateWithReason(renameActionPopUp_, shouldApplyRenameAction_, downloadText("Turn on Rename files first"));
  scriptBox_->setChecked(shouldProcessWithAppleScript_);
  scriptLabel_->setText(QString::fromStdString(appleScriptName()));
  showing_ = was;
}

void ODDownloadImagesFromCameraDialog::prepareToShow() {
  ODWindowController::prepareToShow();
  if (!loaded_) awakeFromNib();
  showing_ = false;
  showSettings();
  showing_ = true;
}

}  // namespace od
