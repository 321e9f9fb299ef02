#include "Shared/PhotoServices/Dialogs/ODPhotoServiceDialogs.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <filesystem>

#include "Backend/Utils/StringLists/Localization.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Browser/FileOperations/Palette/ODFileOperationsPaletteWindow.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Shared/PhotoServices/FTP/ODFTPUploader.h"
#include "Shared/PhotoServices/ODDPhotoFileUploadRequest.h"
#include "Shared/PhotoServices/ODDPhotoManager.h"

namespace od {

namespace {

QString loc(const char* key) { return QString::fromStdString(getLocalizedString(key)); }
QString qs(const std::string& s) { return QString::fromStdString(s); }

constexpr const char* kImageSizeKey = "ODUploadToDPhotoImageSize";

// ---- Activity window ---------------------------------------------------------------

class ActivityWindow final : public QWidget {
 public:
  ActivityWindow() : QWidget(nullptr, Qt::Window) {
    setObjectName(QStringLiteral("ODPSActivitiesManagerWindow"));
    setWindowTitle(loc("Photo Service Activity"));
    auto* layout = new QVBoxLayout(this);
    table_ = new QTableWidget(0, 3, this);
    table_->setAccessibleName(loc("Requests"));
    table_->setHorizontalHeaderLabels({loc("Service"), loc("Request"), loc("Status")});
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(table_);
    auto* buttons = new QHBoxLayout();
    auto* cancel = new QPushButton(loc("Cancel"), this);
    auto* cancelAll = new QPushButton(loc("Cancel All"), this);
    auto* clear = new QPushButton(loc("Clear Finished"), this);
    buttons->addWidget(cancel);
    buttons->addWidget(cancelAll);
    buttons->addStretch();
    buttons->addWidget(clear);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, [this] {
      const int row = table_->currentRow();
      if (row >= 0) ODPSActivityModel::shared().cancelRequest(std::size_t(row));
    });
    connect(cancelAll, &QPushButton::clicked, this, [] { ODPSActivityModel::shared().cancelAllRequests(); });
    connect(clear, &QPushButton::clicked, this, [] { ODPSActivityModel::shared().clearFinishedRequests(); });
    resize(560, 260);
    QPointer<ActivityWindow> guard(this);
    ODPSActivityModel::shared().setChangeObserver([guard] {
      if (!guard || guard->pending_) return;
      guard->pending_ = true;
      QTimer::singleShot(0, guard, [guard] {
        if (guard) guard->refresh();
      });
    });
    refresh();
  }

  void refresh() {
    pending_ = false;
    const auto& requests = ODPSActivityModel::shared().requests();
    const int selected = table_->currentRow();
    table_->setRowCount(int(requests.size()));
    for (std::size_t i = 0; i < requests.size(); ++i) {
      const auto& r = *requests[i];
      const QString cells[] = {qs(r.requestService()), qs(r.requestTitle()), qs(r.status())};
      for (int c = 0; c < 3; ++c) {
        QTableWidgetItem* item = table_->item(int(i), c);
        if (!item) table_->setItem(int(i), c, item = new QTableWidgetItem());
        if (item->text() != cells[c]) item->setText(cells[c]);
      }
    }
    if (selected >= 0 && selected < table_->rowCount()) table_->selectRow(selected);
  }

 private:
  QTableWidget* table_ = nullptr;
  bool pending_ = false;
};

ActivityWindow& activityWindow() {
  static QPointer<ActivityWindow> window;
  if (!window) window = new ActivityWindow();
  return *window;
}

// ---- Sign-in sheet -----------------------------------------------------------------

class SignInDialog final : public QDialog {
 public:
  explicit SignInDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ODDPhotoSignInDialog"));
    setWindowTitle(loc("Sign In to DPHOTO"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    user_ = new QLineEdit(this);
    user_->setAccessibleName(loc("User Name"));
    password_ = new QLineEdit(this);
    password_->setEchoMode(QLineEdit::Password);
    password_->setAccessibleName(loc("Password"));
    form->addRow(loc("User Name:"), user_);
    form->addRow(loc("Password:"), password_);
    layout->addLayout(form);
    status_ = new QLabel(this);
    status_->setAccessibleName(loc("Status"));
    layout->addWidget(status_);
    indicator_ = new QProgressBar(this);
    indicator_->setRange(0, 0);
    indicator_->setVisible(false);
    layout->addWidget(indicator_);
    auto* buttons = new QDialogButtonBox(this);
    logIn_ = buttons->addButton(loc("Log In"), QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(loc("Cancel"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    logIn_->setDefault(true);
    // Log In starts the call; the sheet closes only when it succeeds.
    disconnect(buttons, &QDialogButtonBox::accepted, this, nullptr);
    connect(logIn_, &QPushButton::clicked, this,
            [this] { session_.startLogIn(user_->text().toStdString(), password_->text().toStdString()); });
    connect(cancel, &QPushButton::clicked, this, [this] {
      session_.performCancel();
      reject();
    });
  }

 private:
  ODDPhotoSignInSession::View view() {
    ODDPhotoSignInSession::View v;
    QPointer<SignInDialog> guard(this);
    v.setStatus = [guard](const std::string& s) {
      if (guard) guard->status_->setText(qs(s));
    };
    v.setIndicator = [guard](bool on) {
      if (guard) guard->indicator_->setVisible(on);
    };
    v.setLogInEnabled = [guard](bool on) {
      if (guard) guard->logIn_->setEnabled(on);
    };
    v.alert = [guard](const std::string& message, const std::string& informative) {
      QMessageBox box(QMessageBox::Warning, loc("DPHOTO"), qs(message), QMessageBox::Ok, guard);
      if (!informative.empty()) box.setInformativeText(qs(informative));
      box.exec();
    };
    v.close = [guard] {
      if (guard) guard->accept();
    };
    return v;
  }

  QLineEdit* user_ = nullptr;
  QLineEdit* password_ = nullptr;
  QLabel* status_ = nullptr;
  QProgressBar* indicator_ = nullptr;
  QPushButton* logIn_ = nullptr;
  ODDPhotoSignInSession session_{view()};
};

// ---- Upload dialog -----------------------------------------------------------------

class UploadDialog final : public QDialog {
 public:
  UploadDialog(QWidget* parent, std::vector<std::string> paths) : QDialog(parent), paths_(std::move(paths)) {
    setObjectName(QStringLiteral("ODUploadToDPhotoDialog"));
    setWindowTitle(loc("Upload to DPHOTO"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    account_ = new QLabel(this);
    account_->setAccessibleName(loc("Account"));
    layout->addWidget(account_);
    auto* choice = new QButtonGroup(this);
    existing_ = new QRadioButton(loc("Existing Album"), this);
    newAlbum_ = new QRadioButton(loc("New Album"), this);
    choice->addButton(existing_, 0);
    choice->addButton(newAlbum_, 1);
    existing_->setChecked(true);
    albums_ = new QComboBox(this);
    albums_->setAccessibleName(loc("Album"));
    albumModel_ = new QStandardItemModel(this);
    albums_->setModel(albumModel_);
    name_ = new QLineEdit(loc("New Album"), this);
    name_->setAccessibleName(loc("Album Name"));
    privacy_ = new QComboBox(this);
    privacy_->setAccessibleName(loc("Visibility"));
    privacy_->addItem(loc("Public"), 0);
    privacy_->addItem(loc("Private"), 1);
    size_ = new QComboBox(this);
    size_->setAccessibleName(loc("Image Size"));
    size_->addItem(loc("Original Size"), 0);
    size_->addItem(loc("1920 pixels wide"), 1);
    size_->addItem(loc("1280 pixels wide"), 2);
    size_->addItem(loc("640 pixels wide"), 3);
    const std::int64_t stored = UserDefaults::standardUserDefaults().integerForKey(kImageSizeKey);
    if (stored >= 0 && stored <= 3) size_->setCurrentIndex(int(stored));
    description_ = new QLineEdit(this);
    description_->setAccessibleName(loc("Description"));
    auto* form = new QFormLayout();
    form->addRow(existing_, albums_);
    form->addRow(newAlbum_, name_);
    form->addRow(loc("Visibility:"), privacy_);
    form->addRow(loc("Image Size:"), size_);
    form->addRow(loc("Description:"), description_);
    layout->addLayout(form);
    status_ = new QLabel(this);
    status_->setAccessibleName(loc("Status"));
    indicator_ = new QProgressBar(this);
    indicator_->setRange(0, 0);
    layout->addWidget(status_);
    layout->addWidget(indicator_);
    auto* buttons = new QDialogButtonBox(this);
    upload_ = buttons->addButton(loc("Upload"), QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(loc("Cancel"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    disconnect(buttons, &QDialogButtonBox::accepted, this, nullptr);
    connect(upload_, &QPushButton::clicked, this, [this] { uploadClicked(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(choice, &QButtonGroup::idClicked, this, [this](int) { updateUI(); });
    connect(name_, &QLineEdit::textChanged, this, [this] { updateUI(); });
    connect(albums_, &QComboBox::currentIndexChanged, this, [this] { updateUI(); });
    QPointer<UploadDialog> guard(this);
    observer_ = ODNotificationCenter::defaultCenter().addObserver(
        kODPSSignInStatusChangedNotification, ODNotificationCenter::InfoObserver([guard](const auto& n) {
          const int* type = userInfoValue<int>(n.userInfo, kODPSAccountTypeKey);
          if (guard && type && *type == kODPSAccountTypeDPhoto) guard->signInChanged();
        }));
    fetchAllAlbums();
  }
  ~UploadDialog() override {
    ODNotificationCenter::defaultCenter().removeObserver(observer_);
    if (ticket_) ticket_->cancelTicket();
  }

 private:
  bool uploadEnabled() const {
    if (!ODDPhotoManager::shared().isSignedIn() || !feedArrived_ || fetchError_) return false;
    if (newAlbum_->isChecked()) return !name_->text().trimmed().isEmpty();
    // With no album to choose there is nothing to upload into.
    return selectedAlbum() != nullptr;
  }
  PropertyValue::Dictionary selectedAlbum() const {
    const int index = albums_->currentIndex();
    if (index < 0 || std::size_t(index) >= rows_.size()) return nullptr;
    QStandardItem* item = albumModel_->item(index);
    if (!item || !(item->flags() & Qt::ItemIsEnabled)) return nullptr;
    return rows_[std::size_t(index)];
  }
  void updateUI() {
    const auto name = ODDPhotoManager::shared().signedInUsername();
    account_->setText(name ? qs(*name) : loc("Not signed in"));
    const bool fetching = ticket_ != nullptr;
    indicator_->setVisible(fetching);
    status_->setText(fetching ? loc("Fetching albums list")
                              : fetchError_ ? loc("Failed to fetch albums list") : loc("Ready to upload"));
    name_->setEnabled(newAlbum_->isChecked());
    privacy_->setEnabled(newAlbum_->isChecked());
    albums_->setEnabled(existing_->isChecked());
    upload_->setEnabled(uploadEnabled());
  }
  void fetchAllAlbums() {
    feedArrived_ = false;
    fetchError_.reset();
    if (ticket_) ticket_->cancelTicket();
    QPointer<UploadDialog> guard(this);
    ticket_ = ODDPhotoManager::shared().dPhotoService().sendAPIRequestWithEndPoint(
        "user/getContents", {{"hierarchy", "true"}},
        [guard](ODDPhotoTicket&, const URLQueryResults* result, const std::optional<ODServiceError>& error) {
          if (!guard) return;
          guard->ticket_.reset();
          guard->fetchError_ = error;
          guard->feedArrived_ = true;
          if (!error && result) guard->updateAlbumsList(*result);
          guard->updateUI();
        });
    if (!ticket_) fetchError_ = ODServiceError{kODDPhotoErrorDomain, -1, getLocalizedString("Not signed in")};
    updateUI();
  }
  void updateAlbumsList(const URLQueryResults& result) {
    albumModel_->clear();
    const PropertyValue* list = result.value("result");
    rows_ = list && list->asArray() ? ODDPhotoService::flattenGalleryTree(*list->asArray(), 1, false)
                                    : std::vector<PropertyValue::Dictionary>{};
    ODDPhotoService::addRootNodeTo(rows_);
    int first = -1;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      auto* item = new QStandardItem(qs(dphotoText(rows_[i]->objectForKey("popup_label"))));
      const PropertyValue* folder = rows_[i]->objectForKey("album_folder");
      const bool isFolder = folder && folder->asBool() && *folder->asBool();
      if (isFolder) item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
      else if (first < 0) first = int(i);
      albumModel_->appendRow(item);
    }
    albums_->setCurrentIndex(first);
  }
  void signInChanged() {
    if (ODDPhotoManager::shared().isSignedIn()) {
      fetchAllAlbums();
    } else {
      if (ticket_) ticket_->cancelTicket();
      ticket_.reset();
      feedArrived_ = false;
      rows_.clear();
      albumModel_->clear();
    }
    updateUI();
  }
  void uploadClicked() {
    if (!uploadEnabled()) return;
    const int tag = size_->currentData().toInt();
    UserDefaults::standardUserDefaults().setInteger(tag, kImageSizeKey);
    std::vector<ODUploadItem> items;
    for (const std::string& path : paths_) {
      const std::string name = std::filesystem::path(path).filename().string();
      ODUploadItem item{{"title", name},
                        {kODRequestFileNameKey, name},
                        {kODRequestFilePathKey, path},
                        {kODRequestImageSizeKey, std::to_string(tag)}};
      const std::string description = description_->text().toStdString();
      if (!description.empty()) item["description"] = description;
      items.push_back(std::move(item));
    }
    std::shared_ptr<ODDPhotoFileUploadRequest> request;
    if (newAlbum_->isChecked())
      request = std::make_shared<ODDPhotoFileUploadRequest>(
          items, ODDPhotoNewAlbum{name_->text().toStdString(), privacy_->currentData().toInt()});
    else
      request = std::make_shared<ODDPhotoFileUploadRequest>(items, selectedAlbum());
    installPhotoServiceNotices();
    activityWindow();  // made before the request, so that it follows its states
    ODDPhotoManager::shared().handleUploadRequest(request);
    accept();
  }

  std::vector<std::string> paths_;
  QLabel* account_ = nullptr;
  QRadioButton* existing_ = nullptr;
  QRadioButton* newAlbum_ = nullptr;
  QComboBox* albums_ = nullptr;
  QStandardItemModel* albumModel_ = nullptr;
  QLineEdit* name_ = nullptr;
  QComboBox* privacy_ = nullptr;
  QComboBox* size_ = nullptr;
  QLineEdit* description_ = nullptr;
  QLabel* status_ = nullptr;
  QProgressBar* indicator_ = nullptr;
  QPushButton* upload_ = nullptr;
  std::shared_ptr<ODDPhotoTicket> ticket_;
  std::optional<ODServiceError> fetchError_;
  bool feedArrived_ = false;
  std::vector<PropertyValue::Dictionary> rows_;
  ODNotificationCenter::Token observer_ = 0;
};

}  // namespace

namespace {
std::function<bool(QWidget*)>& ftpSettingsDialog() {
  static std::function<bool(QWidget*)> dialog;
  return dialog;
}
}  // namespace

void setFTPUploadSettingsDialog(std::function<bool(QWidget* host)> dialog) { ftpSettingsDialog() = std::move(dialog); }

bool runFTPUploadDialog(QWidget* parent, const std::vector<std::string>& paths) {
  if (paths.empty() || !ftpSettingsDialog() || !ftpSettingsDialog()(parent)) return false;
  activityWindow();  // made before the request, so that it follows its states
  return uploadPathsByFTP(paths) != nullptr;
}

void addFTPShareEntry(QMenu* menu, QWidget* parent, const char* action, bool canUpload,
                      const std::function<std::vector<std::string>()>& paths) {
  if (!menu) return;
  QAction* item = menu->addAction(loc("Web Server"));
  item->setData(QString::fromLatin1(action));
  item->setEnabled(canUpload);
  QPointer<QWidget> host(parent);
  QObject::connect(item, &QAction::triggered, menu, [host, paths] {
    runFTPUploadDialog(host, paths ? paths() : std::vector<std::string>{});
  });
}

void installPhotoServiceNotices() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  setUploadNoticeSink([](const std::string& title, const std::string& subtitle, const std::string& text) {
    sendDesktopNotification(title, subtitle.empty() ? text : subtitle + "\n" + text);
  });
}

void showPhotoServiceActivityWindow() {
  installPhotoServiceNotices();
  ActivityWindow& window = activityWindow();
  window.refresh();
  window.show();
  window.raise();
  window.activateWindow();
}

bool runDPhotoSignIn(QWidget* parent) {
  if (!ODDPhotoManager::shared().isConfigured()) return false;
  SignInDialog dialog(parent);
  return dialog.exec() == QDialog::Accepted;
}

bool runDPhotoUploadDialog(QWidget* parent, const std::vector<std::string>& paths) {
  if (paths.empty() || !ODDPhotoManager::shared().isSignedIn()) return false;
  UploadDialog dialog(parent, paths);
  return dialog.exec() == QDialog::Accepted;
}

std::vector<ODPhotoServiceShareEntry> dphotoShareEntries(bool canUpload) {
  ODDPhotoManager& manager = ODDPhotoManager::shared();
  const bool configured = manager.isConfigured();
  const std::string reason = configured ? std::string() : getLocalizedString(kODDPhotoNotConfiguredTooltip);
  std::vector<ODPhotoServiceShareEntry> entries;
  entries.push_back({getLocalizedString("Upload to DPHOTO…"), "uploadToDPhoto:",
                     configured && canUpload && manager.isSignedIn(), reason});
  if (configured && manager.isSignedIn())
    entries.push_back({getLocalizedString("Sign Out of DPHOTO"), "signOutOfDPhoto:", true, {}});
  else
    entries.push_back({getLocalizedString("Sign In to DPHOTO…"), "signInToDPhoto:", configured, reason});
  return entries;
}

void addPhotoServiceShareEntries(QMenu* menu, QWidget* parent, bool canUpload,
                                 const std::function<std::vector<std::string>()>& paths) {
  if (!menu) return;
  QPointer<QWidget> host(parent);
  for (const ODPhotoServiceShareEntry& e : dphotoShareEntries(canUpload)) {
    QAction* item = menu->addAction(qs(e.title));
    item->setData(qs(e.action));
    item->setEnabled(e.enabled);
    if (!e.toolTip.empty()) item->setToolTip(qs(e.toolTip));
    const std::string action = e.action;
    QObject::connect(item, &QAction::triggered, menu, [host, action, paths] {
      if (action == "uploadToDPhoto:")
        runDPhotoUploadDialog(host, paths ? paths() : std::vector<std::string>{});
      else if (action == "signInToDPhoto:")
        runDPhotoSignIn(host);
      else if (action == "signOutOfDPhoto:")
        ODDPhotoManager::shared().signOut();
    });
  }
  menu->setToolTipsVisible(true);
}

}  // namespace od
