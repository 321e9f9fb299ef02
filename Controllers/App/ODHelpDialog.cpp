#include "Controllers/App/ODHelpDialog.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>
#include <filesystem>

#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Backend/Utils/Services/ODUtilities.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Browser/Controllers/ODBrowserCommands.h"
#include "Controllers/App/ODAboutBox.h"
#include "Controllers/DocumentModel/ODDocument.h"
#include "Controllers/DocumentModel/ODDocumentController.h"
#include "Controllers/DocumentModel/ODInterfaceServices.h"
#include "Extensions/Foundation/ODUnavailableAction.h"
#include "Shared/PhotoServices/URLQuery.h"

namespace od {
namespace {

QString helpText(const char* english) { return QString::fromStdString(getLocalizedString(english)); }

/// Indexes of the documents in the version list's order.
enum Doc : std::size_t { manualEN, manualDE, workshopsEN, workshopsDE, manualFR, referenceFR, workshopsFR };

/// Documents by the tag of the open and download buttons.
std::optional<std::size_t> manualOfTag(int tag) {
  switch (tag) {
    case 0: return manualEN;
    case 1: return manualDE;
    case 2: return manualFR;
    case 3: return referenceFR;
    default: return std::nullopt;
  }
}
std::optional<std::size_t> workshopsOfTag(int tag) {
  switch (tag) {
    case 0: return workshopsEN;
    case 1: return workshopsDE;
    case 2: return workshopsFR;
    default: return std::nullopt;
  }
}

/// Enables the button, or disables it with the reason as its tooltip and its description
/// for assistive tools.
void explainDisabledButton(QPushButton* button, const std::string& whyNot) {
  const QString why = QString::fromStdString(whyNot);
  validateWithReason(button, why.isEmpty(), why);
}

void alert(const std::string& message) {
  ODAlertRequest request;
  request.message = message;
  request.defaultButton = getLocalizedString("OK");
  interfaceServices().alert(request);
}

}  // namespace

bool manualReachable(const std::string& fileName) {
  if (helpDocumentAvailable(fileName)) return true;
  for (std::size_t i = 0; i < kHelpDocumentCount; ++i) {
    if (fileName != helpDocuments()[i].fileName) continue;
    if (*helpDocuments()[i].serverPath) return manualsServerURL(helpDocuments()[i].serverPath).has_value();
    return (i == referenceFR ? frenchReferenceManualPageURL() : frenchServicePageURL()).has_value();
  }
  return false;
}

// ---- Addresses ------------------------------------------------------------------------

void openHelpAddress(const std::optional<std::string>& url) {
  if (!url) return;
  if (url->rfind("mailto:", 0) == 0) {
    if (!interfaceServices().startProgram("xdg-email", {*url})) interfaceServices().openWithDefaultApplication(*url);
    return;
  }
  interfaceServices().openWithDefaultApplication(*url);
}

// ---- Help manager ---------------------------------------------------------------------

void ODHelpManager::openManual(const std::string& fileName) {
  if (helpDocumentAvailable(fileName)) {
    interfaceServices().openWithDefaultApplication(documentationFolderPath() + "/" + fileName);
    return;
  }
  ODAlertRequest request;
  request.message = getLocalizedString("The selected item has not been loaded yet. Please download the document now to open it.");
  request.defaultButton = getLocalizedString("Continue");
  request.alternateButton = getLocalizedString("Cancel");
  if (interfaceServices().alert(request) != kODAlertDefaultReturn) return;
  const std::unique_ptr<ODHelpDialog> dialog = ODHelpDialog::helpDialog();
  dialog->setDontShowAgain(false);
  dialog->setHideOption(true);
  dialog->runModalForHostWindow(nullptr);
}

// ---- Help dialog ----------------------------------------------------------------------

struct ODHelpDialog::Transfer {
  std::shared_ptr<ODHTTPWorker::Transfer> handle;
  /// Where the answer is streamed; it takes the destination's place only when whole.
  std::string partialPath;
};

ODHelpDialog::ODHelpDialog() : ODWindowController(QStringLiteral("ODHelpDialog")) {}

ODHelpDialog::~ODHelpDialog() {
  *alive_ = false;
  if (transfer_) {
    ODHTTPWorker::cancel(transfer_->handle);
    std::error_code ec;
    std::filesystem::remove(transfer_->partialPath, ec);
  }
}

void ODHelpDialog::setDontShowAgain(bool on) {
  dontShowAgain_ = on;
  if (dontShowBox_) dontShowBox_->setChecked(on);
}

void ODHelpDialog::setHideOption(bool on) {
  hideOption_ = on;
  if (dontShowBox_) dontShowBox_->setVisible(!on);
}

int ODHelpDialog::progressValue() const {
  if (expectedLength_ <= 0) return 0;
  return int(double(bytesReceived_) * 100.0 / double(expectedLength_));
}

bool ODHelpDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(helpText("Ordalith Help"));
  auto* layout = new QVBoxLayout(window);

  auto* documents = new QGroupBox(helpText("Manuals and Workshops"), window);
  auto* grid = new QGridLayout(documents);
  const char* titles[kHelpDocumentCount] = {"Manual (English)",    "Manual (German)",
                                            "Workshops (English)", "Workshops (German)",
                                            "Manual (French)",     "Reference Manual (French)",
                                            "Workshops (French)"};
  const bool french = ODUtilities::sharedUtilities().frenchLanguage();
  int row = 0;
  for (std::size_t i = 0; i < kHelpDocumentCount; ++i) {
    // The French documents show only to French users (hideFrench).
    const bool isFrench = i == manualFR || i == referenceFR || i == workshopsFR;
    if (isFrench && !french) continue;
    grid->addWidget(new QLabel(helpText(titles[i]), documents), row, 0);
    auto* open = new QPushButton(helpText("Open"), documents);
    open->setAccessibleName(helpText(titles[i]) + QLatin1Char(' ') + helpText("Open"));
    QObject::connect(open, &QPushButton::clicked, this, [i] {
      ODHelpManager::openManual(helpDocuments()[i].fileName);
    });
    grid->addWidget(open, row, 1);
    openButtons_[i] = open;
    auto* download = new QPushButton(helpText("Download"), documents);
    download->setAccessibleName(helpText(titles[i]) + QLatin1Char(' ') + helpText("Download"));
    QObject::connect(download, &QPushButton::clicked, this, [this, i] {
      if (i == referenceFR) openAccessLink(1);
      else if (i == workshopsFR) downloadWorkshops(2);
      else downloadDocument(i);
    });
    grid->addWidget(download, row, 2);
    downloadButtons_[i] = download;
    auto* mark = new QLabel(helpText("New edition available"), documents);
    mark->setVisible(false);
    grid->addWidget(mark, row, 3);
    newMarks_[i] = mark;
    ++row;
  }
  auto* tools = new QHBoxLayout;
  checkButton_ = new QPushButton(helpText("Check for New Editions"), documents);
  QObject::connect(checkButton_, &QPushButton::clicked, this, [this] { checkVersion(); });
  auto* folder = new QPushButton(helpText("Show Documentation Folder"), documents);
  QObject::connect(folder, &QPushButton::clicked, this, [this] { openFolder(); });
  tools->addWidget(checkButton_);
  tools->addWidget(folder);
  grid->addLayout(tools, row, 0, 1, 4);
  layout->addWidget(documents);

  auto* more = new QGroupBox(helpText("Guides and Support"), window);
  auto* links = new QGridLayout(more);
  // A button that cannot act here says why (the guide to install, the address to set).
  const auto addLink = [&](int r, int c, const char* title, const std::string& whyNot, std::function<void()> run) {
    auto* button = new QPushButton(helpText(title), more);
    explainDisabledButton(button, whyNot);
    QObject::connect(button, &QPushButton::clicked, this, std::move(run));
    links->addWidget(button, r, c);
  };
  const char* guides[] = {"Performance", "Performance_DE", "Performance_FR", "Performance_IT", "Performance_DA"};
  const char* guideTitles[] = {"Performance Guide", "Performance (German)", "Performance (French)",
                               "Performance (Italian)", "Performance (Danish)"};
  for (int t = 0; t < 5; ++t)
    addLink(0, t, guideTitles[t], bundleGuideReason(guides[t]), [this, t] { openOptimization(t); });
  const char* histories[] = {"Version History", "Version History (German)", "Version History (French)"};
  for (int t = 0; t < 3; ++t)
    addLink(1, t, histories[t], missingAddressReason([t] { return helpDialogHistoryURL(t); }),
            [this, t] { openHistory(t); });
  const char* mails[] = {"Support (English)", "Support (German)", "Support (French)"};
  for (int t = 0; t < 3; ++t)
    addLink(2, t, mails[t], missingAddressReason([t] { return helpDialogMailURL(t); }), [this, t] { openEMail(t); });
  addLink(3, 0, "User Group", missingAddressReason([] { return helpDialogUserGroupURL(0); }),
          [this] { openUserGroup(0); });
  addLink(3, 1, "User Group (French)", missingAddressReason([] { return helpDialogUserGroupURL(2); }),
          [this] { openUserGroup(2); });
  addLink(3, 2, "Videos", missingAddressReason([] { return videoChannelURL(); }), [this] { openVideos(0); });
  layout->addWidget(more);

  progressBar_ = new QProgressBar(window);
  progressBar_->setRange(0, 100);
  progressBar_->setVisible(false);
  layout->addWidget(progressBar_);
  dontShowBox_ = new QCheckBox(helpText("Do not show this window at launch"), window);
  dontShowBox_->setChecked(dontShowAgain_);
  dontShowBox_->setVisible(!hideOption_);
  QObject::connect(dontShowBox_, &QCheckBox::toggled, this, [this](bool on) { dontShowAgain_ = on; });
  layout->addWidget(dontShowBox_);
  auto* buttons = new QDialogButtonBox(window);
  okButton_ = buttons->addButton(QDialogButtonBox::Ok);
  QObject::connect(okButton_, &QPushButton::clicked, this, [this] { okClick(); });
  layout->addWidget(buttons);
  return true;
}

void ODHelpDialog::prepareToShow() {
  ODWindowController::prepareToShow();
  refreshButtons();
}

void ODHelpDialog::refreshButtons() {
  const bool idle = !downloadInProgress();
  const std::string busy = getLocalizedString("A download is in progress.");
  for (std::size_t i = 0; i < kHelpDocumentCount; ++i) {
    const ODHelpDocument& document = helpDocuments()[i];
    if (openButtons_[i])
      explainDisabledButton(openButtons_[i], helpDocumentAvailable(document.fileName)
                                                 ? std::string()
                                                 : getLocalizedString("Not downloaded yet: download it, or put ") +
                                                       document.fileName + getLocalizedString(" into ") +
                                                       documentationFolderPath() + ".");
    if (downloadButtons_[i]) {
      const bool fromServer = *document.serverPath != 0;
      const char* server = document.serverPath;
      const std::string unreachable =
          fromServer ? missingAddressReason([server] { return manualsServerURL(server); })
                     : missingAddressReason([i] {
                         return i == referenceFR ? frenchReferenceManualPageURL() : frenchServicePageURL();
                       });
      explainDisabledButton(downloadButtons_[i], !idle ? busy : unreachable);
    }
    if (newMarks_[i]) newMarks_[i]->setVisible(newEditions_[i]);
  }
  if (checkButton_)
    explainDisabledButton(checkButton_, !idle ? busy
                                              : missingAddressReason([] { return manualsServerURL(kVersionListServerPath); }));
  if (okButton_) explainDisabledButton(okButton_, idle ? std::string() : busy);
}

void ODHelpDialog::setDownloadState(bool running) {
  if (progressBar_) {
    progressBar_->setValue(0);
    progressBar_->setVisible(running);
  }
  refreshButtons();
}

bool ODHelpDialog::downloadNow(const std::string& url, const std::string& fileName) {
  if (downloadInProgress()) return false;
  const std::string folder = getSupportFolderURL(11);
  if (folder.empty()) return false;
  if (!isPermittedServiceURL(url)) {
    alert(getLocalizedString("Sorry, the download was not possible due to an unknown error.") + "\n" + url);
    return false;
  }
  destinationPath_ = folder + "/" + fileName;
  const bool isVersionList = fileName == kVersionListFileName;
  ODHTTPRequest request;
  request.url = url;
  request.method = "GET";
  request.timeoutSeconds = 3600;
  request.reportsDownloadProgress = true;
  // The version list is read from memory and bounded; a document streams into a file
  // beside its destination.
  transfer_ = std::make_unique<Transfer>();
  if (isVersionList) {
    request.maximumAnswerBytes = kVersionListMaximumBytes;
  } else {
    request.maximumAnswerBytes = std::uint64_t(4) << 30;
    transfer_->partialPath = folder + "/." + fileName + ".download";
    request.answerFilePath = transfer_->partialPath;
  }
  bytesReceived_ = 0;
  expectedLength_ = -1;
  std::weak_ptr<bool> alive = alive_;
  transfer_->handle = ODHTTPWorker::start(
      std::move(request),
      [this, alive, url, isVersionList](ODHTTPAnswer answer) {
        if (alive.expired()) return;
        std::string failure;
        if (answer.error) failure = answer.error->description;
        else if (answer.status < 200 || answer.status > 299)
          failure = getLocalizedString("The server answered with status") + " " + std::to_string(answer.status) + ".";
        if (failure.empty() && isVersionList) {
          if (const auto flags = newEditionsFromVersionList(answer.body)) newEditions_ = *flags;
        }
        finishDownload(failure.empty(), failure, url);
      },
      [this, alive](std::int64_t received, std::int64_t expected) {
        if (alive.expired()) return;
        bytesReceived_ = received;
        expectedLength_ = expected;
        if (progressBar_ && expected > 0) progressBar_->setValue(progressValue());
      });
  setDownloadState(true);
  return true;
}

void ODHelpDialog::finishDownload(bool succeeded, const std::string& failure, const std::string& url) {
  std::unique_ptr<Transfer> done = std::move(transfer_);
  std::error_code ec;
  if (!done->partialPath.empty()) {
    if (succeeded) {
      std::filesystem::rename(done->partialPath, destinationPath_, ec);
      if (ec) succeeded = false;
    }
    // A failed download leaves nothing behind: no partial file, the earlier edition kept.
    if (!succeeded) std::filesystem::remove(done->partialPath, ec);
  }
  setDownloadState(false);
  if (!succeeded) {
    char message[4096];
    std::snprintf(message, sizeof message, getLocalizedString("Download failed due the error:\n%s\n%s").c_str(),
                  failure.empty() ? getLocalizedString("The file could not be written.").c_str() : failure.c_str(),
                  url.c_str());
    alert(message);
  }
}

void ODHelpDialog::downloadDocument(std::size_t index) {
  const ODHelpDocument& document = helpDocuments()[index];
  if (!*document.serverPath) return;
  if (const auto url = manualsServerURL(document.serverPath)) downloadNow(*url, document.fileName);
}

void ODHelpDialog::openManual(int tag) {
  if (const auto index = manualOfTag(tag)) ODHelpManager::openManual(helpDocuments()[*index].fileName);
}

void ODHelpDialog::downloadManual(int tag) {
  if (tag >= 0 && tag <= 2) downloadDocument(*manualOfTag(tag));
}

void ODHelpDialog::openWorkshops(int tag) {
  if (const auto index = workshopsOfTag(tag)) ODHelpManager::openManual(helpDocuments()[*index].fileName);
}

void ODHelpDialog::downloadWorkshops(int tag) {
  if (tag == 2) openHelpAddress(frenchServicePageURL());
  else if (tag == 0 || tag == 1) downloadDocument(*workshopsOfTag(tag));
}

void ODHelpDialog::openAccessLink(int tag) {
  if (tag == 0) openHelpAddress(frenchServicePageURL());
  else if (tag == 1) openHelpAddress(frenchReferenceManualPageURL());
}

void ODHelpDialog::openOptimization(int tag) {
  static const char* const names[] = {"Performance", "Performance_DE", "Performance_FR", "Performance_IT",
                                      "Performance_DA"};
  if (tag < 0 || tag > 4) return;
  if (const auto path = bundleGuidePath(names[tag])) interfaceServices().openWithDefaultApplication(*path);
}

void ODHelpDialog::openHistory(int tag) { openHelpAddress(helpDialogHistoryURL(tag)); }
void ODHelpDialog::openEMail(int tag) { openHelpAddress(helpDialogMailURL(tag)); }
void ODHelpDialog::openUserGroup(int tag) { openHelpAddress(helpDialogUserGroupURL(tag)); }

void ODHelpDialog::openVideos(int tag) {
  if (tag == 0 || tag == 2) openHelpAddress(videoChannelURL());
}

void ODHelpDialog::checkVersion() {
  if (const auto url = manualsServerURL(kVersionListServerPath)) downloadNow(*url, kVersionListFileName);
}

void ODHelpDialog::openFolder() {
  const std::string folder = documentationFolderPath();
  if (folder.empty()) return;
  if (const auto& reveal = browserCommandServices().revealInFileManager) reveal(folder);
}

// ---- Help menu ------------------------------------------------------------------------

namespace {

void openBundleGuide(ODBundleGuide guide) {
  if (const auto path = bundleGuidePath(bundleGuideName(guide))) interfaceServices().openWithDefaultApplication(*path);
}

void revealSupportItem(const std::string& path) {
  if (const auto& reveal = browserCommandServices().revealInFileManager) reveal(path);
}

void showMoreHelp() {
  const std::unique_ptr<ODHelpDialog> dialog = ODHelpDialog::helpDialog();
  dialog->setDontShowAgain(false);
  dialog->setHideOption(true);
  dialog->runModalForHostWindow(nullptr);
}

}  // namespace

QMenu* addHelpMenu(QMenuBar* bar) {
  QMenu* menu = bar->addMenu(helpText("Help"));
  // An item that can be missing here says why (what to install or set) while it is.
  const auto add = [menu](const char* title, const char* action, std::function<void()> run,
                          std::function<std::string()> whyNot = {}) {
    QAction* item = menu->addAction(helpText(title));
    item->setData(QString::fromLatin1(action));
    QObject::connect(item, &QAction::triggered, item, [run = std::move(run)] { run(); });
    if (whyNot) {
      const auto refresh = [item, whyNot] {
        const std::string why = whyNot();
        validateWithReason(item, why.empty(), QString::fromStdString(why));
      };
      QObject::connect(menu, &QMenu::aboutToShow, item, refresh);
      refresh();
    }
    return item;
  };
  const auto guideItem = [&](const char* title, const char* action, ODBundleGuide guide) {
    add(title, action, [guide] { openBundleGuide(guide); }, [guide] { return bundleGuideReason(bundleGuideName(guide)); });
  };
  // A manual opens from the documentation folder, or is downloaded first where a manuals
  // server is set; with neither the item says where the document has to come from.
  const auto manualItem = [&](const char* title, const char* action, std::function<std::string()> fileName) {
    QAction* item = add(title, action, [fileName] { ODHelpManager::openManual(fileName()); });
    const auto refresh = [item, fileName] {
      const std::string name = fileName();
      const bool shown = manualReachable(name);
      const QString why =
          shown ? QString()
                : QString::fromStdString(getLocalizedString("This manual is not installed and no manuals server is set "
                                                            "(OD_MANUALS_URL): put ")) +
                      QString::fromStdString(name) + QString::fromStdString(getLocalizedString(" into ")) +
                      QString::fromStdString(documentationFolderPath()) + QStringLiteral(".");
      validateWithReason(item, shown, why);
    };
    QObject::connect(menu, &QMenu::aboutToShow, item, refresh);
    refresh();
  };
  menu->setToolTipsVisible(true);
  manualItem("Ordalith Manual", "openMainManual:", [] { return mainManualFileName(); });
  manualItem("French Reference Manual", "openFRManual:", [] { return std::string("Manual_Reference_FR.pdf"); });
  guideItem("Varnel Manual", "openVarnelManual:", ODBundleGuide::varnel);
  guideItem("Slide Show Shortcuts", "openSlideshowShortcuts:", ODBundleGuide::slideshowShortcuts);
  guideItem("Performance Optimization", "openPerformanceOptimizationManual:", ODBundleGuide::performance);
  guideItem("Troubleshooting", "openTroubleshootingManual:", ODBundleGuide::troubleshooting);
  menu->addSeparator();
  const auto pageItem = [&](const char* title, const char* action, ODHelpPage page) {
    add(title, action, [page] { openHelpAddress(helpPageURL(page)); },
        [page] { return missingAddressReason([page] { return helpPageURL(page); }); });
  };
  pageItem("Introduction Video", "introductionVideo:", ODHelpPage::introductionVideo);
  pageItem("Video Workshops", "videoWorkshops:", ODHelpPage::videoWorkshops);
  pageItem("Version History", "showVersionHistory:", ODHelpPage::versionHistory);
  pageItem("Questions and Answers", "showFAQs:", ODHelpPage::faqs);
  menu->addSeparator();
  add("Contact Support by E-Mail", "contactSupportByEMail:", [] { openHelpAddress(supportMailURL(0)); },
      [] { return missingAddressReason([] { return supportMailURL(0); }); });
  add("Ordalith Website", "gotoOrdalithWebsite:", [] { openHelpAddress(websiteURL(0)); },
      [] { return missingAddressReason([] { return websiteURL(0); }); });
  menu->addSeparator();
  add("Show Support Folder", "gotoOrdalithSupportFolder:", [] { revealSupportItem(supportItemPath("Actions")); });
  add("Show Plug-ins Folder", "gotoOrdalithPluginsFolder:", [] { revealSupportItem(supportItemPath("Plug-ins")); });
  add("Show Preferences File", "gotoPreferencesFolder:", [] {
    revealSupportItem(UserDefaults::preferencesFolder() + "/com.quenbright.ordalith9.plist");
  });
  menu->addSeparator();
  add("More Help…", "showMoreHelp:", [] { showMoreHelp(); });
  add("About Ordalith", "orderFrontStandardAboutPanel:", [] { ODAboutBoxDialogController::showAboutBox(); });
  return menu;
}

}  // namespace od
