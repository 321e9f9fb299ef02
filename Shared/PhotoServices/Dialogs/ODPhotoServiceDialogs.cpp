/*
 * Builds the windows that send photos to upload services: sign-in and upload dialogs for DPHOTO
 * and Flickr, the start of an FTP upload, the share menu entries and one activity window listing
 * the requests. An upload dialog fetches the account's albums, enables Upload once its checks
 * pass, turns the file paths into upload items and hands a request to the service's manager. The
 * activity window must exist before a request is handed over, because it follows changes through
 * an observer set in its constructor. Callbacks that may arrive late hold a QPointer to their
 * dialog and do nothing once it is gone.
 */
#include "Shared/PhotoServices/Dialogs/ODPhotoServiceDialogs.h"
#include "Shared/PhotoServices/Dialogs/ODUploadDialogParts.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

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
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Shared/PhotoServices/FTP/ODFTPUploader.h"
#include "Shared/PhotoServices/Flickr/ODFlickrFileUploadRequest.h"
#include "Shared/PhotoServices/Flickr/ODFlickrManager.h"
#include "Shared/PhotoServices/Locr/ODLocrManager.h"
#include "Shared/PhotoServices/ODDPhotoFileUploadRequest.h"
#include "Shared/PhotoServices/ODDPhotoManager.h"

namespace od {

// The dialog owns these widgets, but they are in no layout yet: the caller places them. The group
// makes the two radio buttons exclude each other even if they end up in different containers. The
// name field starts filled in, so switching to a new album does not begin with an empty name.
UploadAlbumChoice makeUploadAlbumChoice(QDialog* dialog, const char* existingLabel, const char* newLabel,
                                        const char* albumsName, const char* nameName) {
  const auto text = [](const char* key) { return QString::fromStdString(getLocalizedString(key)); };
  UploadAlbumChoice c;
  c.group = new QButtonGroup(dialog);
  c.existing = new QRadioButton(text(existingLabel), dialog);
  c.newAlbum = new QRadioButton(text(newLabel), dialog);
  c.group->addButton(c.existing, 0);
  c.group->addButton(c.newAlbum, 1);
  c.existing->setChecked(true);
  c.albums = new QComboBox(dialog);
  c.albums->setAccessibleName(text(albumsName));
  c.name = new QLineEdit(text("New Album"), dialog);
  c.name->setAccessibleName(text(nameName));
  return c;
}

// Each entry's tag equals its position: 0 is the original size and 1 to 3 are the given widths in
// order. That is why the stored tag can be used directly as an index below; an entry inserted in
// between would break both this and the values already stored.
QComboBox* makeUploadImageSizeBox(QDialog* dialog, const char* key, const std::array<const char*, 3>& widths) {
  const auto text = [](const char* k) { return QString::fromStdString(getLocalizedString(k)); };
  auto* size = new QComboBox(dialog);
  size->setAccessibleName(text("Image Size"));
  size->addItem(text("Original Size"), 0);
  for (int tag = 1; tag <= 3; ++tag) size->addItem(text(widths[std::size_t(tag - 1)]), tag);
  const std::int64_t stored = UserDefaults::standardUserDefaults().integerForKey(key);
  // A stored 2 selects widths[1], the second width. A value outside 0 to 3 is ignored and the box
  // stays on the original size, since a combo box makes its first added item current.
  if (stored >= 0 && stored <= 3) size->setCurrentIndex(int(stored));
  return size;
}

// Returns the widgets the dialog must update later. The dialog parents them, so the returned
// pointers are not to be deleted by the caller.
UploadFooter addUploadFooter(QDialog* dialog, QVBoxLayout* layout, std::function<void()> upload) {
  const auto text = [](const char* k) { return QString::fromStdString(getLocalizedString(k)); };
  UploadFooter f;
  f.status = new QLabel(dialog);
  f.status->setAccessibleName(text("Status"));
  f.indicator = new QProgressBar(dialog);
  // A range of 0 to 0 makes Qt show a busy bar without a percentage, as the length of an album
  // fetch is not known.
  f.indicator->setRange(0, 0);
  layout->addWidget(f.status);
  layout->addWidget(f.indicator);
  auto* buttons = new QDialogButtonBox(dialog);
  f.upload = buttons->addButton(text("Upload"), QDialogButtonBox::AcceptRole);
  QPushButton* cancel = buttons->addButton(text("Cancel"), QDialogButtonBox::RejectRole);
  layout->addWidget(buttons);
  QObject::disconnect(buttons, &QDialogButtonBox::accepted, dialog, nullptr);
  // Upload runs the callback from the button's click and does not close the dialog by itself. The
  // callback calls accept() once the request is handed over, so a click that fails the readiness
  // check leaves the dialog open. Cancel goes straight to reject().
  QObject::connect(f.upload, &QPushButton::clicked, dialog, std::move(upload));
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  return f;
}

// Enables the controls that belong to the chosen radio button and gives the others a reason naming
// the button to choose. Both upload dialogs call this from updateUI(), so it has to run again
// after any change of choice, name, sign-in or fetch state.
void validateUploadControls(QRadioButton* existing, QComboBox* albums, QRadioButton* newAlbum,
                            std::initializer_list<QWidget*> newAlbumFields, QPushButton* upload,
                            const UploadReadiness& state) {
  const auto text = [](const char* k) { return QString::fromStdString(getLocalizedString(k)); };
  const auto choose = [&text](const QRadioButton* choice) {
    // The button's text may contain an ampersand marking its shortcut key, which must not appear
    // in a sentence: "&New Album" would be quoted as "New Album".
    return text("Choose \u201c%1\u201d first").arg(QString(choice->text()).remove(QLatin1Char('&')));
  };
  validateWithReason(albums, existing->isChecked(), choose(existing));
  for (QWidget* field : newAlbumFields) validateWithReason(field, newAlbum->isChecked(), choose(newAlbum));
  QString why;
  // The order matters, because several conditions can hold at once and the user should see the one
  // to solve first. Signing out also leaves the list unfetched, so the sign-in is tested before
  // the list. A failed Flickr fetch leaves fetched false too; testing that first would tell the
  // user to wait for a list that is no longer on its way.
  if (!state.signedIn)
    why = text("Sign in first");
  else if (state.fetchFailed)
    why = text("The list of albums could not be fetched: open the dialog again");
  else if (!state.fetched)
    why = text("Wait for the list of albums to arrive");
  else if (newAlbum->isChecked())
    why = text("Type a name for the new album first");
  else
    why = text("Choose an album first");
  validateWithReason(upload, state.canUpload, why);
}

// The observer sees sign-in changes of all the services, so it compares the account type and drops
// notices that carry none. The caller keeps the token and must remove the observer with it; the
// upload dialogs do so in their destructors.
ODNotificationCenter::Token observeSignInOf(int accountType, std::function<void()> changed) {
  return ODNotificationCenter::defaultCenter().addObserver(
      kODPSSignInStatusChangedNotification,
      ODNotificationCenter::InfoObserver([accountType, changed = std::move(changed)](const auto& n) {
        const int* type = userInfoValue<int>(n.userInfo, kODPSAccountTypeKey);
        if (type && *type == accountType) changed();
      }));
}

namespace {

QString loc(const char* key) { return QString::fromStdString(getLocalizedString(key)); }
QString qs(const std::string& s) { return QString::fromStdString(s); }

// Preference key for the size tag, 0 to 3. It is read when the dialog opens and written when an
// upload is started, so a cancelled dialog leaves the last choice unchanged.
constexpr const char* kImageSizeKey = "ODUploadToDPhotoImageSize";

// ---- Activity window ---------------------------------------------------------------

class ActivityWindow final : public QWidget {
 public:
  // A top-level window with no parent, so it outlives the dialogs that start uploads. Its buttons
  // act on the shared model and do not touch the table; the rows change when the model reports
  // back through the observer.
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
    pause_ = new QPushButton(loc("Pause"), this);
    resume_ = new QPushButton(loc("Resume"), this);
    buttons->addWidget(pause_);
    buttons->addWidget(resume_);
    buttons->addWidget(cancel);
    buttons->addWidget(cancelAll);
    buttons->addStretch();
    buttons->addWidget(clear);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, [this] {
      // Table rows double as indexes into the model's request list, so refresh() must keep both in
      // the same order. The current row is -1 when nothing is selected, and the cast to an
      // unsigned index would turn that into a huge number.
      const int row = table_->currentRow();
      if (row >= 0) ODPSActivityModel::shared().cancelRequest(std::size_t(row));
    });
    connect(pause_, &QPushButton::clicked, this, [this] {
      const int row = table_->currentRow();
      if (row >= 0) ODPSActivityModel::shared().pauseRequest(std::size_t(row));
    });
    connect(resume_, &QPushButton::clicked, this, [this] {
      const int row = table_->currentRow();
      if (row >= 0) ODPSActivityModel::shared().resumeRequest(std::size_t(row));
    });
    connect(table_, &QTableWidget::currentCellChanged, this, [this] { updateButtons(); });
    connect(cancelAll, &QPushButton::clicked, this, [] { ODPSActivityModel::shared().cancelAllRequests(); });
    connect(clear, &QPushButton::clicked, this, [] { ODPSActivityModel::shared().clearFinishedRequests(); });
    resize(560, 260);
    QPointer<ActivityWindow> guard(this);
    // Gathers bursts of changes into one redraw: the first change sets pending_ and queues a
    // refresh, and later ones return early until it has run. Ten changes within one pass of the
    // event loop give one refresh. The guard is tested again inside the timer because the window
    // may be destroyed in between.
    ODPSActivityModel::shared().setChangeObserver([guard] {
      if (!guard || guard->pending_) return;
      guard->pending_ = true;
      QTimer::singleShot(0, guard, [guard] {
        if (guard) guard->refresh();
      });
    });
    // Shows requests that were in the model before the window was made, and gives Pause and Resume
    // their first state.
    refresh();
  }

  void refresh() {
    // Cleared before the model is read, so a change reported from here on queues a new refresh and
    // is not swallowed.
    pending_ = false;
    const auto& requests = ODPSActivityModel::shared().requests();
    // Taken before the row count changes, because shrinking the table can move or drop the current
    // row.
    const int selected = table_->currentRow();
    table_->setRowCount(int(requests.size()));
    for (std::size_t i = 0; i < requests.size(); ++i) {
      const auto& r = *requests[i];
      const QString cells[] = {qs(r.requestService()), qs(r.requestTitle()), qs(r.status())};
      for (int c = 0; c < 3; ++c) {
        QTableWidgetItem* item = table_->item(int(i), c);
        // Cells are created once and then reused; the table owns them. Text is set only where it
        // differs, which spares needless change signals and repaints when a single status moves
        // on.
        if (!item) table_->setItem(int(i), c, item = new QTableWidgetItem());
        if (item->text() != cells[c]) item->setText(cells[c]);
      }
    }
    // Selects again by row number, if that row still exists. The buttons are updated explicitly
    // afterwards, because selecting the same row emits no currentCellChanged although the
    // request's state may have changed.
    if (selected >= 0 && selected < table_->rowCount()) table_->selectRow(selected);
    updateButtons();
  }

  // Pause while the selected request's file is being sent by a service that can hold
  // it; Resume while it is held.
  void updateButtons() {
    const auto& requests = ODPSActivityModel::shared().requests();
    const int row = table_->currentRow();
    // The row is checked against the model as well as the table: the model may already have lost
    // requests while the table still shows them until the queued refresh.
    const ODUploadRequest* r = row >= 0 && std::size_t(row) < requests.size() ? requests[std::size_t(row)].get() : nullptr;
    const bool holdable = r && r->uploadCanBePaused() && r->uploadInProgress();
    // The reasons go from general to specific, and the null test must come first since the later
    // ones read the request. This text serves when the upload cannot be held at all; if it can,
    // each button explains itself with the paused state instead.
    const QString why = !r                        ? loc("Select an upload in the list first")
                        : !r->uploadCanBePaused() ? loc("This service cannot hold an upload")
                                                  : loc("The upload is not being sent");
    // At most one of the two buttons is enabled. The test of holdable comes first, so a null
    // request is never read here.
    validateWithReason(pause_, holdable && !r->uploadPaused(), holdable ? loc("The upload is paused already") : why);
    validateWithReason(resume_, holdable && r->uploadPaused(), holdable ? loc("The upload is not paused") : why);
  }

 private:
  QTableWidget* table_ = nullptr;
  QPushButton* pause_ = nullptr;
  QPushButton* resume_ = nullptr;
  // True while a refresh is queued in the event loop.
  bool pending_ = false;
};

// One window is shared by all services and made on first use. The QPointer turns null if the
// window is destroyed, and the next call then makes a new one, whose constructor sets the observer
// again.
ActivityWindow& activityWindow() {
  static QPointer<ActivityWindow> window;
  if (!window) window = new ActivityWindow();
  return *window;
}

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
    const UploadAlbumChoice album = makeUploadAlbumChoice(this, "Existing Album", "New Album", "Album", "Album Name");
    QButtonGroup* choice = album.group;
    existing_ = album.existing;
    newAlbum_ = album.newAlbum;
    albums_ = album.albums;
    name_ = album.name;
    // The dialog fills its own item model because some rows must be visible but not selectable,
    // which is done through item flags.
    albumModel_ = new QStandardItemModel(this);
    albums_->setModel(albumModel_);
    privacy_ = new QComboBox(this);
    privacy_->setAccessibleName(loc("Visibility"));
    privacy_->addItem(loc("Public"), 0);
    privacy_->addItem(loc("Private"), 1);
    // Nothing is shown to everyone unless the user says so.
    privacy_->setCurrentIndex(1);
    size_ = makeUploadImageSizeBox(this, kImageSizeKey, {"1920 pixels wide", "1280 pixels wide", "640 pixels wide"});
    description_ = new QLineEdit(this);
    description_->setAccessibleName(loc("Description"));
    auto* form = new QFormLayout();
    form->addRow(existing_, albums_);
    form->addRow(newAlbum_, name_);
    form->addRow(loc("Visibility:"), privacy_);
    form->addRow(loc("Image Size:"), size_);
    form->addRow(loc("Description:"), description_);
    layout->addLayout(form);
    // The footer's pointers are stored before the signals below are connected and the fetch
    // starts, since updateUI() uses them all.
    const UploadFooter footer = addUploadFooter(this, layout, [this] { uploadClicked(); });
    status_ = footer.status;
    indicator_ = footer.indicator;
    upload_ = footer.upload;
    connect(choice, &QButtonGroup::idClicked, this, [this](int) { updateUI(); });
    connect(name_, &QLineEdit::textChanged, this, [this] { updateUI(); });
    // The choice matters to readiness here, as a folder row or an empty list cannot take an
    // upload. Filling the list fires this signal too.
    connect(albums_, &QComboBox::currentIndexChanged, this, [this] { updateUI(); });
    QPointer<UploadDialog> guard(this);
    observer_ = observeSignInOf(kODPSAccountTypeDPhoto, [guard] {
      if (guard) guard->signInChanged();
    });
    // Comes last because it ends in updateUI(), which needs every widget in place.
    fetchAllAlbums();
  }
  // The observer is removed and a running fetch cancelled before the members go away. The token
  // belongs to the shared center and would otherwise stay registered after the dialog.
  ~UploadDialog() override {
    ODNotificationCenter::defaultCenter().removeObserver(observer_);
    if (ticket_) ticket_->cancelTicket();
  }

 private:
  bool uploadEnabled() const {
    // Both the arrival and the error are tested, because feedArrived_ is set here even when the
    // fetch ended in an error.
    if (!ODDPhotoManager::shared().isSignedIn() || !feedArrived_ || fetchError_) return false;
    if (newAlbum_->isChecked()) return !name_->text().trimmed().isEmpty();
    // With no album to choose there is nothing to upload into.
    return selectedAlbum() != nullptr;
  }
  // Returns null when nothing is selected, when the index lies outside rows_, or when the row is a
  // disabled folder. It relies on row i of the model describing rows_[i], which updateAlbumsList()
  // sets up.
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
    // The ticket doubles as the "fetch running" flag, so whoever ends a fetch must reset it before
    // calling updateUI(); otherwise the busy bar stays visible.
    const bool fetching = ticket_ != nullptr;
    indicator_->setVisible(fetching);
    status_->setText(fetching ? loc("Fetching albums list")
                              : fetchError_ ? loc("Failed to fetch albums list") : loc("Ready to upload"));
    // Visibility is passed along with the name as a field of the new album: uploadClicked() sends
    // it only with a new album, so it is disabled while an existing one is chosen.
    validateUploadControls(existing_, albums_, newAlbum_, {name_, privacy_}, upload_,
                           {ODDPhotoManager::shared().isSignedIn(), feedArrived_, bool(fetchError_), uploadEnabled()});
  }
  // Starts over from a blank state: Upload stays disabled until the answer arrives, and an earlier
  // fetch is cancelled so that two do not compete for ticket_.
  void fetchAllAlbums() {
    feedArrived_ = false;
    fetchError_.reset();
    if (ticket_) ticket_->cancelTicket();
    QPointer<UploadDialog> guard(this);
    ticket_ = ODDPhotoManager::shared().dPhotoService().sendAPIRequestWithEndPoint(
        "user/getContents", {{"hierarchy", "true"}},
        [guard](ODDPhotoTicket&, const URLQueryResults* result, const std::optional<ODServiceError>& error) {
          if (!guard) return;
          // The ticket is dropped and the state set before the list is filled, because filling it
          // changes the current index and so calls updateUI() along the way.
          guard->ticket_.reset();
          guard->fetchError_ = error;
          guard->feedArrived_ = true;
          if (!error && result) guard->updateAlbumsList(*result);
          guard->updateUI();
        });
    // No ticket means no request was started and no answer will come, so the failure is recorded
    // here. Without it the dialog would ask the user to wait for a list.
    if (!ticket_) fetchError_ = ODServiceError{kODDPhotoErrorDomain, -1, getLocalizedString("Not signed in")};
    updateUI();
  }
  // Rebuilds rows_ and the model together, one item per row and in the same order. A missing or
  // non-array result gives an empty list, to which the root node handling is still applied.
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
      // Folders stay in the list to show the hierarchy but cannot be chosen. The first row that is
      // not a folder becomes the selection: with folder, album, album that is index 1. If there is
      // none, first stays -1 and the box shows no selection, which keeps Upload disabled.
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
      // On sign-out the fetch is stopped and the old account's albums are dropped, so they cannot
      // be offered to the next account.
      if (ticket_) ticket_->cancelTicket();
      ticket_.reset();
      feedArrived_ = false;
      rows_.clear();
      albumModel_->clear();
    }
    updateUI();
  }
  void uploadClicked() {
    // Readiness is checked again at the click, since the sign-in state lives in a shared manager
    // and can change apart from the button.
    if (!uploadEnabled()) return;
    const int tag = size_->currentData().toInt();
    UserDefaults::standardUserDefaults().setInteger(tag, kImageSizeKey);
    // One item per file. The file name also serves as the title, and the one description typed
    // applies to all the files; an empty description is left out of the item entirely.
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
    // The window is made first so that its observer is in place when the manager takes the
    // request. The dialog closes right after the hand-over, while the upload itself goes on
    // without it.
    preparePhotoServiceActivityWindow();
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
  // Set while an album fetch is running, null otherwise.
  std::shared_ptr<ODDPhotoTicket> ticket_;
  std::optional<ODServiceError> fetchError_;
  bool feedArrived_ = false;
  // The albums and folders behind the combo box, index for index.
  std::vector<PropertyValue::Dictionary> rows_;
  ODNotificationCenter::Token observer_ = 0;
};

// ---- Flickr sign-in ----------------------------------------------------------------

class FlickrSignInDialog final : public QDialog {
 public:
  explicit FlickrSignInDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ODFlickrSignInDialog"));
    setWindowTitle(loc("Sign In to Flickr"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    status_ = new QLabel(this);
    status_->setAccessibleName(loc("Status"));
    layout->addWidget(status_);
    indicator_ = new QProgressBar(this);
    indicator_->setRange(0, 0);
    layout->addWidget(indicator_);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel = buttons->addButton(loc("Cancel"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(cancel, &QPushButton::clicked, this, [this] {
      session_.performCancel();
      reject();
    });
    // Started once the sheet is up: the browser opens over it.
    QTimer::singleShot(0, this, [this] { session_.start(); });
  }
  /// What the user is told after the sheet closed (a failure's alert, or that the
  /// record could not be kept).
  std::string message, informative;

 private:
  // Connects the session to the dialog through callbacks. It runs while session_ is being
  // initialized, before the constructor body has made the widgets, so it may capture the dialog
  // but must not touch status_ or indicator_ itself.
  ODFlickrOAuthController::View view() {
    ODFlickrOAuthController::View v;
    QPointer<FlickrSignInDialog> guard(this);
    v.setStatus = [guard](const std::string& s) {
      if (guard) guard->status_->setText(qs(s));
    };
    v.setIndicator = [guard](bool on) {
      if (guard) guard->indicator_->setVisible(on);
    };
    // Kept, not shown at once: runFlickrSignIn() shows it after the dialog has closed. A success
    // leaves it in place, so a notice can accompany a completed sign-in.
    v.notice = [guard](const std::string& text) {
      if (guard) guard->message = text;
    };
    v.finished = [guard](std::shared_ptr<ODFlickrOAuth>, const std::optional<ODServiceError>& error) {
      if (!guard) return;
      if (!error) {
        guard->accept();
        return;
      }
      // A connection failure gets a general message with advice; other errors show their own
      // description. If that description is empty, the dialog closes without an alert.
      if (error->domain == kODFlickrErrorDomain && error->code == kODFlickrConnectionError) {
        guard->message = getLocalizedString("Cannot sign in to account");
        guard->informative = getLocalizedString("Make sure your computer is connected to the Internet, and then try again.");
      } else {
        guard->message = error->description;
      }
      guard->reject();
    };
    return v;
  }

  QLabel* status_ = nullptr;
  QProgressBar* indicator_ = nullptr;
  // Declared last on purpose of order: members are built top to bottom and destroyed bottom to
  // top, so the session goes first, while the pointers and strings its callbacks use still exist.
  ODFlickrOAuthController session_{view()};
};

// ---- Flickr upload -----------------------------------------------------------------

constexpr const char* kFlickrImageSizeKey = "ODUploadToFlickrImageSize";
// Remembers whether titles and captions come from the files' IPTC data; like the size, it is saved
// when an upload starts.
constexpr const char* kFlickrUseIPTCKey = "ODUploadToFlickrUseIPTC";

// Follows the same course as the DPHOTO dialog, with two differences: no set needs to be chosen,
// as photos can go to the photostream, and visibility belongs to the photos and not to a new set.
class FlickrUploadDialog final : public QDialog {
 public:
  FlickrUploadDialog(QWidget* parent, std::vector<std::string> paths) : QDialog(parent), paths_(std::move(paths)) {
    setObjectName(QStringLiteral("ODUploadToFlickrDialog"));
    setWindowTitle(loc("Upload to Flickr"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    account_ = new QLabel(this);
    // The label reads as the account it names (no accessible name of its own).
    layout->addWidget(account_);
    const UploadAlbumChoice album =
        makeUploadAlbumChoice(this, "Photo Set", "New Photo Set", "Photo Set", "Photo Set Name");
    QButtonGroup* choice = album.group;
    existing_ = album.existing;
    newAlbum_ = album.newAlbum;
    albums_ = album.albums;
    name_ = album.name;
    size_ = makeUploadImageSizeBox(this, kFlickrImageSizeKey, {"1600 pixels wide", "1024 pixels wide", "800 pixels wide"});
    privacy_ = new QComboBox(this);
    privacy_->setAccessibleName(loc("Visibility"));
    // The tag is the entry's position, from 0 for Private to 4 for Public, and is sent with each
    // photo. Reordering the labels would change what a tag means to the upload request.
    for (const char* label : {"Private", "Family", "Friends", "Friends and Family", "Public"})
      privacy_->addItem(loc(label), privacy_->count());
    // Nothing is shown to everyone unless the user says so.
    privacy_->setCurrentIndex(0);
    description_ = new QLineEdit(this);
    description_->setAccessibleName(loc("Description"));
    useIPTC_ = new QCheckBox(loc("Use IPTC title and caption"), this);
    useIPTC_->setChecked(UserDefaults::standardUserDefaults().boolForKey(kFlickrUseIPTCKey));
    auto* form = new QFormLayout();
    form->addRow(existing_, albums_);
    form->addRow(newAlbum_, name_);
    form->addRow(loc("Image Size:"), size_);
    form->addRow(loc("Visibility:"), privacy_);
    form->addRow(loc("Description:"), description_);
    layout->addLayout(form);
    layout->addWidget(useIPTC_);
    const UploadFooter footer = addUploadFooter(this, layout, [this] { uploadClicked(); });
    status_ = footer.status;
    indicator_ = footer.indicator;
    upload_ = footer.upload;
    // The set box needs no connection here: whichever entry is current, it does not affect whether
    // Upload is enabled.
    connect(choice, &QButtonGroup::idClicked, this, [this](int) { updateUI(); });
    connect(name_, &QLineEdit::textChanged, this, [this] { updateUI(); });
    QPointer<FlickrUploadDialog> guard(this);
    observer_ = observeSignInOf(kODPSAccountTypeFlickr, [guard] {
      if (guard) guard->signInChanged();
    });
    fetchAllAlbums();
  }
  ~FlickrUploadDialog() override {
    ODNotificationCenter::defaultCenter().removeObserver(observer_);
    if (ticket_) ticket_->cancelTicket();
  }

 private:
  bool uploadEnabled() const {
    if (!ODFlickrManager::shared().isSignedIn() || !feedArrived_ || fetchError_) return false;
    // An existing choice is enough by itself, because the photostream entry is valid although
    // selectedAlbum() returns null for it.
    return !newAlbum_->isChecked() || !name_->text().isEmpty();
  }
  void updateUI() {
    const auto name = ODFlickrManager::shared().signedInUsername();
    account_->setText(name ? qs(*name) : QStringLiteral("Not signed in"));
    const bool fetching = ticket_ != nullptr;
    indicator_->setVisible(fetching);
    status_->setText(fetching ? loc("Fetching photo sets list")
                              : fetchError_ ? loc("Failed to fetch photo sets list") : loc("Ready to upload"));
    validateUploadControls(existing_, albums_, newAlbum_, {name_}, upload_,
                           {ODFlickrManager::shared().isSignedIn(), feedArrived_, bool(fetchError_), uploadEnabled()});
  }
  void fetchAllAlbums() {
    feedArrived_ = false;
    fetchError_.reset();
    sets_.clear();
    if (ticket_) ticket_->cancelTicket();
    QPointer<FlickrUploadDialog> guard(this);
    ticket_ = ODFlickrManager::shared().fetchSetsList(
        [guard](ODFlickrTicket&, const ODOrderedDictionary* answer, const std::optional<ODServiceError>& error) {
          if (!guard) return;
          guard->ticket_.reset();
          guard->fetchError_ = error;
          // Stays false after an error, unlike in the DPHOTO dialog; the error is kept separately
          // so the user is told of the failure and not asked to wait.
          guard->feedArrived_ = !error;
          if (!error && answer) guard->updateAlbumsList(*answer);
          guard->updateUI();
        });
    if (!ticket_) fetchError_ = ODServiceError{kODFlickrErrorDomain, -1, "Not signed in"};
    updateUI();
  }
  void updateAlbumsList(const ODOrderedDictionary& answer) {
    albums_->clear();
    sets_.clear();
    albums_->addItem(loc("Photostream"));
    // The separator takes up a row of its own, so the sets start at index 2. selectedAlbum()
    // subtracts the same 2, and both must change together if another fixed entry is added.
    albums_->insertSeparator(1);
    const PropertyValue* list = flickrValueAtPath(&answer, "photosets.photoset");
    // One set comes as a dictionary, several as an array.
    if (list && list->asDictionary()) {
      sets_.push_back(list->dictionaryObject());
    } else if (const PropertyValue::Array* many = list ? list->asArray() : nullptr) {
      for (const PropertyValue& v : *many)
        if (v.asDictionary()) sets_.push_back(v.dictionaryObject());
    }
    for (const auto& set : sets_) albums_->addItem(qs(flickrText(set->objectForKey("title"))));
    albums_->setCurrentIndex(0);
  }
  PropertyValue::Dictionary selectedAlbum() const {
    // Index 2 gives sets_[0]. The photostream at 0 gives -2 and an empty box gives -3, so both
    // return null, meaning no particular set.
    const int index = albums_->currentIndex() - 2;  // after the photostream and the separator
    if (index < 0 || std::size_t(index) >= sets_.size()) return nullptr;
    return sets_[std::size_t(index)];
  }
  void signInChanged() {
    if (ODFlickrManager::shared().isSignedIn()) {
      fetchAllAlbums();
      return;
    }
    // Ends the fetch and empties both the box and sets_, so nothing of the signed-out account
    // remains to be picked.
    if (ticket_) ticket_->cancelTicket();
    ticket_.reset();
    feedArrived_ = false;
    sets_.clear();
    albums_->clear();
    updateUI();
  }
  void uploadClicked() {
    if (!uploadEnabled()) return;
    const int tag = size_->currentData().toInt();
    UserDefaults::standardUserDefaults().setInteger(tag, kFlickrImageSizeKey);
    UserDefaults::standardUserDefaults().setBool(useIPTC_->isChecked(), kFlickrUseIPTCKey);
    const std::string description = description_->text().toStdString();
    std::vector<ODUploadItem> items;
    for (const std::string& path : paths_) {
      const std::string name = std::filesystem::path(path).filename().string();
      std::string title = name, caption;
      // The IPTC data is read per file. An absent or empty IPTC title falls back to the file name,
      // so a photo is not sent with an empty title.
      if (useIPTC_->isChecked()) {
        auto bridge = ODImageDocumentDataBridge::create();
        bridge->iptcLoad(path);
        title = bridge->getIPTCPtrObjectNameUTF8().value_or("");
        if (title.empty()) title = name;
        caption = bridge->getIPTCPtrCaptionUTF8().value_or("");
      }
      ODUploadItem item{{"title", title},
                        {kODRequestFileNameKey, name},
                        {kODRequestFilePathKey, path},
                        {kODRequestImageSizeKey, std::to_string(tag)},
                        {kODRequestImagePrivacyKey, std::to_string(privacy_->currentData().toInt())}};
      // A file's own caption wins over the typed description. With "Holiday" typed, a file
      // captioned "Beach" is sent with "Beach" and one without a caption with "Holiday"; if both
      // are empty the key is left out.
      if (!caption.empty())
        item["description"] = caption;
      else if (!description.empty())
        item["description"] = description;
      items.push_back(std::move(item));
    }
    // A new set is passed by name, an existing one as the dictionary from the fetched list; null
    // there stands for the photostream entry.
    std::shared_ptr<ODFlickrFileUploadRequest> request =
        newAlbum_->isChecked() ? std::make_shared<ODFlickrFileUploadRequest>(items, name_->text().toStdString())
                               : std::make_shared<ODFlickrFileUploadRequest>(items, selectedAlbum());
    preparePhotoServiceActivityWindow();
    ODFlickrManager::shared().handleUploadRequest(request);
    accept();
  }

  std::vector<std::string> paths_;
  QLabel* account_ = nullptr;
  QRadioButton* existing_ = nullptr;
  QRadioButton* newAlbum_ = nullptr;
  QComboBox* albums_ = nullptr;
  QLineEdit* name_ = nullptr;
  QComboBox* size_ = nullptr;
  QComboBox* privacy_ = nullptr;
  QLineEdit* description_ = nullptr;
  QCheckBox* useIPTC_ = nullptr;
  QLabel* status_ = nullptr;
  QProgressBar* indicator_ = nullptr;
  QPushButton* upload_ = nullptr;
  std::shared_ptr<ODFlickrTicket> ticket_;
  std::optional<ODServiceError> fetchError_;
  bool feedArrived_ = false;
  // The sets in the order listed in the box, without the photostream and the separator.
  std::vector<PropertyValue::Dictionary> sets_;
  ODNotificationCenter::Token observer_ = 0;
};

}  // namespace

namespace {
// Holds the settings dialog supplied from elsewhere. A static inside a function exists as soon as
// it is first asked for, so it can be set during start-up in any order.
std::function<bool(QWidget*)>& ftpSettingsDialog() {
  static std::function<bool(QWidget*)> dialog;
  return dialog;
}
}  // namespace

void setFTPUploadSettingsDialog(std::function<bool(QWidget* host)> dialog) { ftpSettingsDialog() = std::move(dialog); }

// Returns true when an upload request was made, not when the files have arrived. The tests run
// left to right: with no files or no dialog registered nothing is shown, and a settings dialog
// that returns false ends it there.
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
  validateAwaiting(item, canUpload, ODAwaitedState::browserSelection);
  // The parent may be destroyed before the entry is chosen, in which case the QPointer yields
  // null. The paths are asked for at the click, so the selection of that moment counts and not the
  // one from when the menu was built.
  QPointer<QWidget> host(parent);
  QObject::connect(item, &QAction::triggered, menu, [host, paths] {
    runFTPUploadDialog(host, paths ? paths() : std::vector<std::string>{});
  });
}

// Installs the sink once, however often it is called; both functions that bring up the activity
// window call it first. The subtitle goes on a line above the text, and an empty subtitle adds no
// blank line.
void installPhotoServiceNotices() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  setUploadNoticeSink([](const std::string& title, const std::string& subtitle, const std::string& text) {
    sendDesktopNotification(title, subtitle.empty() ? text : subtitle + "\n" + text);
  });
}

// Makes the window without showing it, so that requests are followed from the start and the window
// has content whenever the user opens it.
void preparePhotoServiceActivityWindow() {
  installPhotoServiceNotices();
  activityWindow();
}

void showPhotoServiceActivityWindow() {
  installPhotoServiceNotices();
  ActivityWindow& window = activityWindow();
  // Refreshes directly so that the window does not appear with old rows while a queued refresh is
  // waiting. Raising and activating bring forward a window that was already open behind others.
  window.refresh();
  window.show();
  window.raise();
  window.activateWindow();
}

// Returns false at once when the service is not configured. The dialog is given a factory for its
// session, because the session needs the callbacks that the dialog itself supplies.
bool runDPhotoSignIn(QWidget* parent) {
  if (!ODDPhotoManager::shared().isConfigured()) return false;
  ODPasswordSignInDialog<ODDPhotoSignInSession> dialog(
      parent, QStringLiteral("ODDPhotoSignInDialog"), loc("Sign In to DPHOTO"), loc("DPHOTO"),
      [](ODDPhotoSignInSession::View view) { return std::make_unique<ODDPhotoSignInSession>(std::move(view)); });
  return dialog.exec() == QDialog::Accepted;
}

bool runFlickrSignIn(QWidget* parent) {
  if (!ODFlickrManager::shared().isConfigured()) return false;
  FlickrSignInDialog dialog(parent);
  // The outcome is read before the message box appears. A message after success, such as a notice,
  // is shown as information, and one after a failure as a warning.
  const bool signedIn = dialog.exec() == QDialog::Accepted;
  if (!dialog.message.empty()) {
    QMessageBox box(signedIn ? QMessageBox::Information : QMessageBox::Warning, loc("Flickr"), qs(dialog.message),
                    QMessageBox::Ok, parent);
    if (!dialog.informative.empty()) box.setInformativeText(qs(dialog.informative));
    box.exec();
  }
  return signedIn;
}

// Needs at least one file and a signed-in account. True means the request was handed to the
// manager; its progress then shows in the activity window.
bool runFlickrUploadDialog(QWidget* parent, const std::vector<std::string>& paths) {
  if (paths.empty() || !ODFlickrManager::shared().isSignedIn()) return false;
  FlickrUploadDialog dialog(parent, paths);
  return dialog.exec() == QDialog::Accepted;
}

// Gives two entries: the upload, then either sign-out or sign-in depending on the account. The
// reason is empty when the service is configured, which tells addPhotoServiceShareEntries() to
// work out a reason of its own.
std::vector<ODPhotoServiceShareEntry> flickrShareEntries(bool canUpload) {
  ODFlickrManager& manager = ODFlickrManager::shared();
  const bool configured = manager.isConfigured();
  const std::string reason = configured ? std::string() : getLocalizedString(kODFlickrNotConfigured);
  std::vector<ODPhotoServiceShareEntry> entries;
  entries.push_back({getLocalizedString("Flickr"), "uploadToFlickr:", configured && canUpload && manager.isSignedIn(), reason});
  if (configured && manager.isSignedIn())
    entries.push_back({getLocalizedString("Sign Out of Flickr"), "signOutOfFlickr:", true, {}});
  else
    entries.push_back({getLocalizedString("Sign In to Flickr…"), "signInToFlickr:", configured, reason});
  return entries;
}

bool runDPhotoUploadDialog(QWidget* parent, const std::vector<std::string>& paths) {
  if (paths.empty() || !ODDPhotoManager::shared().isSignedIn()) return false;
  UploadDialog dialog(parent, paths);
  return dialog.exec() == QDialog::Accepted;
}

// Built on the same pattern as the Flickr entries. The action strings must match those compared in
// addPhotoServiceShareEntries(), or choosing the entry does nothing.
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
  std::vector<ODPhotoServiceShareEntry> entries = dphotoShareEntries(canUpload);
  // The loop keeps the returned temporary vector alive until it ends, so its entries can be moved
  // out. The menu order is DPHOTO, Flickr, then Locr.
  for (ODPhotoServiceShareEntry& e : flickrShareEntries(canUpload)) entries.push_back(std::move(e));
  for (ODPhotoServiceShareEntry& e : locrShareEntries(canUpload)) entries.push_back(std::move(e));
  for (const ODPhotoServiceShareEntry& e : entries) {
    QAction* item = menu->addAction(qs(e.title));
    item->setData(qs(e.action));
    // Not configured: the entry's own reason; else the upload waits for the sign-in and
    // for files selected.
    const bool upload = e.action.rfind("uploadTo", 0) == 0;
    // The entry's own reason comes first. With files selected but no account, an upload entry says
    // it waits for the sign-in; with no files selected it says it waits for files, even if the
    // sign-in is missing too.
    validateWithReason(item, e.enabled,
                       !e.toolTip.empty() ? qs(e.toolTip)
                       : upload && canUpload ? awaitedStateReason(ODAwaitedState::signIn)
                                             : awaitedStateReason(ODAwaitedState::browserFiles));
    // Copied into the handler because the list of entries is gone by the time the user chooses
    // from the menu.
    const std::string action = e.action;
    QObject::connect(item, &QAction::triggered, menu, [host, action, paths] {
      if (action == "uploadToDPhoto:")
        runDPhotoUploadDialog(host, paths ? paths() : std::vector<std::string>{});
      else if (action == "signInToDPhoto:")
        signInFromPhotoServicesAccountsManager(kODPSAccountTypeDPhoto);
      else if (action == "signOutOfDPhoto:")
        ODDPhotoManager::shared().signOut();
      else if (action == "uploadToFlickr:")
        runFlickrUploadDialog(host, paths ? paths() : std::vector<std::string>{});
      else if (action == "signInToFlickr:")
        signInFromPhotoServicesAccountsManager(kODPSAccountTypeFlickr);
      else if (action == "signOutOfFlickr:")
        ODFlickrManager::shared().signOut();
      else if (action == "uploadToLocr:")
        runLocrUploadDialog(host, paths ? paths() : std::vector<std::string>{});
      else if (action == "signInToLocr:")
        signInFromPhotoServicesAccountsManager(kODPSAccountTypeLocr);
      else if (action == "signOutOfLocr:")
        ODLocrManager::shared().signOut();
    });
  }
  // Qt menus do not show their actions' tool tips unless told to.
  menu->setToolTipsVisible(true);
}

}  // namespace od
