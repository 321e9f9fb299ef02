/*
 * Signs the user in to Google Photos, lets them pick an album, size and description for their
 * files, and adds the Share menu entries that lead there. Both dialogs are modal and keep no
 * account state: they ask the shared ODGooglePhotosManager. The sign-in sheet drives a session
 * that reports back through callbacks. The upload dialog first fetches the album list, enables its
 * controls from the answer, then builds a request, hands it to the manager and closes. Callbacks
 * that may arrive late hold a QPointer, so they do nothing once their dialog is gone.
 */
#include "Shared/PhotoServices/Dialogs/ODGooglePlusDialogs.h"

#include "Extensions/Foundation/ODUnavailableAction.h"

#include <QAction>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <filesystem>

#include "Backend/Utils/StringLists/Localization.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Shared/PhotoServices/Dialogs/ODPhotoServiceDialogs.h"
#include "Shared/PhotoServices/Dialogs/ODUploadDialogParts.h"
#include "Shared/PhotoServices/GooglePhotos/ODGooglePhotosManager.h"
#include "Shared/PhotoServices/GooglePhotos/ODGoolglePhotosFileUploadRequest.h"

namespace od {

namespace {

QString gloc(const char* key) { return QString::fromStdString(getLocalizedString(key)); }
QString gqs(const std::string& s) { return QString::fromStdString(s); }

// Written only when an upload starts, so a cancelled dialog leaves the saved size alone. The
// string is the stored key itself: changing its spelling would lose choices already saved.
constexpr const char* kGoogleImageSizeKey = "ODUploadToGoolgeImageSize";

// ---- Sign-in sheet: waits while the user signs in in the browser ---------------------

class GoogleSignInDialog final : public QDialog {
 public:
  explicit GoogleSignInDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ODGooglePlusSignInDialog"));
    setWindowTitle(gloc("Sign In to Google+"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    status_ = new QLabel(this);
    status_->setAccessibleName(gloc("Status"));
    status_->setWordWrap(true);
    layout->addWidget(status_);
    auto* indicator = new QProgressBar(this);
    // Equal minimum and maximum make QProgressBar show a busy indicator, as the wait has no known
    // length.
    indicator->setRange(0, 0);
    layout->addWidget(indicator);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel = buttons->addButton(gloc("Cancel"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    // Goes straight to the session instead of through reject(), so the reason given is a cancel
    // and not a closed window.
    connect(cancel, &QPushButton::clicked, this, [this] { session_.cancel(kODGoogleSignInCancelled); });
  }
  void begin() { session_.start(); }
  bool signedIn() const { return ODGooglePhotosManager::sharedGooglePhotosManager().isSignedIn(); }

 protected:
  // The event is accepted in either case and QDialog's own handler is not called, so reject() does
  // not run a second time from here.
  void closeEvent(QCloseEvent* event) override {
    if (session_.isRunning()) session_.cancel(kODGoogleSignInWindowClosed);
    event->accept();
  }
  // Escape arrives here. While the session runs this only cancels it; the view's close callback is
  // what ends the dialog. With no session running, the dialog must close itself.
  void reject() override {
    if (session_.isRunning())
      session_.cancel(kODGoogleSignInWindowClosed);
    else
      QDialog::reject();
  }

 private:
  // Runs as the initialiser of session_, before the constructor's body has made the label. It may
  // therefore only capture the guard; the callbacks read status_ when they are called, which is
  // after begin().
  ODGoogleSignInSession::View view() {
    ODGoogleSignInSession::View v;
    QPointer<GoogleSignInDialog> guard(this);
    v.setStatus = [guard](const std::string& s) {
      if (guard) guard->status_->setText(gqs(s));
    };
    v.alert = [guard](const std::string& message, const std::string& informative) {
      // If the sheet is already gone the guard is null and the box simply has no parent, so the
      // message is still shown.
      QMessageBox box(QMessageBox::Warning, gloc("Google+"), gqs(message), QMessageBox::Ok, guard);
      if (!informative.empty()) box.setInformativeText(gqs(informative));
      box.exec();
    };
    v.close = [guard] {
      // The result comes from the manager's state, not from how the session ended, so
      // runGooglePlusSignIn returns true only if the user is signed in at this moment.
      if (guard) guard->done(guard->signedIn() ? QDialog::Accepted : QDialog::Rejected);
    };
    return v;
  }

  QLabel* status_ = nullptr;
  ODGoogleSignInSession session_{view()};
};

// ---- Upload dialog -----------------------------------------------------------------

class GoogleUploadDialog final : public QDialog {
 public:
  GoogleUploadDialog(QWidget* parent, std::vector<std::string> paths) : QDialog(parent), paths_(std::move(paths)) {
    setObjectName(QStringLiteral("ODUploadToGooglePlusDialog"));
    setWindowTitle(gloc("Upload to Google+"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    account_ = new QLabel(this);
    account_->setAccessibleName(gloc("Account"));
    layout->addWidget(account_);
    const UploadAlbumChoice album = makeUploadAlbumChoice(this, "Existing Album", "New Album", "Album", "Album Name");
    QButtonGroup* choice = album.group;
    existing_ = album.existing;
    newAlbum_ = album.newAlbum;
    albums_ = album.albums;
    name_ = album.name;
    size_ = makeUploadImageSizeBox(this, kGoogleImageSizeKey, {"1600 pixels wide", "1024 pixels wide", "800 pixels wide"});
    description_ = new QLineEdit(this);
    description_->setAccessibleName(gloc("Description"));
    auto* form = new QFormLayout();
    form->addRow(existing_, albums_);
    form->addRow(newAlbum_, name_);
    form->addRow(gloc("Image Size:"), size_);
    form->addRow(gloc("Description:"), description_);
    layout->addLayout(form);
    const UploadFooter footer = addUploadFooter(this, layout, [this] { uploadClicked(); });
    status_ = footer.status;
    indicator_ = footer.indicator;
    upload_ = footer.upload;
    // idClicked is sent for clicks by the user, not for a button checked from code.
    connect(choice, &QButtonGroup::idClicked, this, [this](int) { updateUI(); });
    connect(name_, &QLineEdit::textChanged, this, [this] { updateUI(); });
    QPointer<GoogleUploadDialog> guard(this);
    observer_ = observeSignInOf(kODPSAccountTypeGooglePhotos, [guard] {
      if (guard) guard->signInChanged();
    });
    // Comes last because it calls updateUI(), which touches every control made above.
    fetchAllAlbums();
  }
  // The observer token and the ticket both outlive a plain close unless ended here; the guards
  // cover a callback that still gets through.
  ~GoogleUploadDialog() override {
    ODNotificationCenter::defaultCenter().removeObserver(observer_);
    if (ticket_) ticket_->cancelTicket();
  }

 private:
  // The one test for whether an upload may start, used both to enable the button and again on the
  // click. A new album needs a name; an existing one needs a pop-up index that falls inside
  // albumFeed_.
  bool uploadEnabled() const {
    if (!ODGooglePhotosManager::sharedGooglePhotosManager().isSignedIn() || !feedArrived_ || fetchError_) return false;
    if (newAlbum_->isChecked()) return !name_->text().isEmpty();
    // An upload needs an album to go to.
    return albums_->currentIndex() >= 0 && std::size_t(albums_->currentIndex()) < albumFeed_.size();
  }
  void updateUI() {
    const auto name = ODGooglePhotosManager::sharedGooglePhotosManager().signedInUsername();
    account_->setText(name ? gqs(*name) : gloc("Not signed in"));
    // The ticket doubles as the busy flag: it is set while a fetch is under way and reset by the
    // answer or a sign-out.
    const bool fetching = ticket_ != nullptr;
    indicator_->setVisible(fetching);
    status_->setText(fetching ? gloc("Fetching albums list")
                              : fetchError_ ? gloc("Failed to fetch albums list") : gloc("Ready to upload"));
    validateUploadControls(existing_, albums_, newAlbum_, {name_}, upload_,
                           {ODGooglePhotosManager::sharedGooglePhotosManager().isSignedIn(), feedArrived_,
                            bool(fetchError_), uploadEnabled()});
  }
  // Drops the old answer before asking again. The pop-up still shows its old titles meanwhile, but
  // with feedArrived_ false and albumFeed_ empty none of them can be uploaded to.
  void fetchAllAlbums() {
    feedArrived_ = false;
    fetchError_.reset();
    albumFeed_.clear();
    if (ticket_) ticket_->cancelTicket();
    QPointer<GoogleUploadDialog> guard(this);
    ticket_ = ODGooglePhotosManager::sharedGooglePhotosManager().fetchAlbumsList(
        [guard](ODGoogleTicket&, const std::vector<ODGoogleAlbum>& albums, const std::optional<ODServiceError>& error) {
          if (!guard) return;
          // Must precede updateUI(), which would otherwise still show the fetch as running.
          guard->ticket_.reset();
          guard->fetchError_ = error;
          // Set for a failed answer too; uploadEnabled() then refuses because of fetchError_.
          guard->feedArrived_ = true;
          if (!error) guard->updateAlbumsList(albums);
          guard->updateUI();
        });
    // No ticket means no request was made and no answer will come, so the error is set here for
    // the status line.
    if (!ticket_) fetchError_ = ODServiceError{kODGooglePhotosErrorDomain, -1, getLocalizedString("Not signed in")};
    updateUI();
  }
  // Keeps the pop-up and albumFeed_ in step, since the pop-up's index is used to look up the
  // album. With three albums of which the second is not writeable, the pop-up has rows 0 and 1,
  // and row 1 is the third album of the answer.
  void updateAlbumsList(const std::vector<ODGoogleAlbum>& albums) {
    albumFeed_.clear();
    albums_->clear();
    // Pictures go only into albums this program made: the service refuses the others.
    for (const ODGoogleAlbum& a : albums)
      if (a.isWriteable) albumFeed_.push_back(a);
    for (const ODGoogleAlbum& a : albumFeed_) albums_->addItem(gqs(a.title));
    albums_->setCurrentIndex(albumFeed_.empty() ? -1 : 0);
  }
  // Signing in, perhaps as another user, fetches afresh; signing out clears the list, as those
  // albums belonged to the account that left.
  void signInChanged() {
    if (ODGooglePhotosManager::sharedGooglePhotosManager().isSignedIn()) {
      fetchAllAlbums();
    } else {
      if (ticket_) ticket_->cancelTicket();
      ticket_.reset();
      feedArrived_ = false;
      albumFeed_.clear();
      albums_->clear();
    }
    updateUI();
  }
  void uploadClicked() {
    if (!uploadEnabled()) return;
    const int tag = size_->currentData().toInt();
    UserDefaults::standardUserDefaults().setInteger(tag, kGoogleImageSizeKey);
    std::vector<ODUploadItem> items;
    const std::string description = description_->text().toStdString();
    for (const std::string& path : paths_) {
      // For "/pics/a.jpg" the title is "a.jpg" while the path stays whole. The size tag travels as
      // text.
      ODUploadItem item{{kODGoogleItemTitleKey, std::filesystem::path(path).filename().string()},
                        {kODRequestFilePathKey, path},
                        {kODRequestImageSizeKey, std::to_string(tag)}};
      if (!description.empty()) item[kODGoogleItemDescriptionKey] = description;
      items.push_back(std::move(item));
    }
    // A new album is passed by name along with the writeable albums already known. An existing one
    // is taken by index, which uploadEnabled() has just checked.
    std::shared_ptr<ODGoolglePhotosFileUploadRequest> request;
    if (newAlbum_->isChecked())
      request = std::make_shared<ODGoolglePhotosFileUploadRequest>(items, name_->text().toStdString(), albumFeed_);
    else
      request = std::make_shared<ODGoolglePhotosFileUploadRequest>(items, albumFeed_[std::size_t(albums_->currentIndex())]);
    installPhotoServiceNotices();
    ODGooglePhotosManager::sharedGooglePhotosManager().handleUploadRequest(request);
    // Accepted means the request was handed over, not that the upload has finished.
    accept();
  }

  std::vector<std::string> paths_;
  QLabel* account_ = nullptr;
  QRadioButton* existing_ = nullptr;
  QRadioButton* newAlbum_ = nullptr;
  QComboBox* albums_ = nullptr;
  QLineEdit* name_ = nullptr;
  QComboBox* size_ = nullptr;
  QLineEdit* description_ = nullptr;
  QLabel* status_ = nullptr;
  QProgressBar* indicator_ = nullptr;
  QPushButton* upload_ = nullptr;
  std::shared_ptr<ODGoogleTicket> ticket_;
  std::optional<ODServiceError> fetchError_;
  bool feedArrived_ = false;
  // Writeable albums only, in the order of the pop-up's rows.
  std::vector<ODGoogleAlbum> albumFeed_;
  ODNotificationCenter::Token observer_ = 0;
};

}  // namespace

// Returns false without showing anything when the manager is not configured.
bool runGooglePlusSignIn(QWidget* parent) {
  if (!ODGooglePhotosManager::sharedGooglePhotosManager().isConfigured()) return false;
  GoogleSignInDialog dialog(parent);
  // Started once the sheet runs, so that an end at once also closes it.
  QTimer::singleShot(0, &dialog, [&dialog] { dialog.begin(); });
  return dialog.exec() == QDialog::Accepted;
}

bool runGooglePlusUploadDialog(QWidget* parent, const std::vector<std::string>& paths) {
  if (paths.empty() || !ODGooglePhotosManager::sharedGooglePhotosManager().isSignedIn()) return false;
  GoogleUploadDialog dialog(parent, paths);
  return dialog.exec() == QDialog::Accepted;
}

// Reads the sign-in state once, while the entries are added; a menu kept for longer does not
// follow later changes.
void addGooglePlusShareEntries(QMenu* menu, QWidget* parent, const char* uploadTitle, bool canUpload,
                               const std::function<std::vector<std::string>()>& paths) {
  if (!menu) return;
  ODGooglePhotosManager& manager = ODGooglePhotosManager::sharedGooglePhotosManager();
  const bool configured = manager.isConfigured();
  const QString reason = configured ? QString() : gloc(kODGoogleNotConfiguredTooltip);
  QPointer<QWidget> host(parent);
  // The reason is picked by what is missing first: configuration, then files to send, then
  // sign-in. The menu is the connection's context, so the callback goes away with it.
  auto add = [&](const QString& title, const char* action, bool enabled, std::function<void()> run) {
    QAction* item = menu->addAction(title);
    item->setData(QString::fromLatin1(action));
    validateWithReason(item, enabled,
                       !reason.isEmpty() ? reason
                       : canUpload       ? awaitedStateReason(ODAwaitedState::signIn)
                                         : awaitedStateReason(ODAwaitedState::browserFiles));
    QObject::connect(item, &QAction::triggered, menu, std::move(run));
  };
  // The paths are asked for when the entry is chosen, not when the menu is built. An empty
  // function yields no files, and the dialog then does not open.
  add(gloc(uploadTitle), "uploadToGooglePlus:", configured && canUpload && manager.isSignedIn(),
      [host, paths] { runGooglePlusUploadDialog(host, paths ? paths() : std::vector<std::string>{}); });
  if (configured && manager.isSignedIn())
    add(gloc("Sign Out of Google+"), "signOutOfGooglePlus:", true,
        [] { ODGooglePhotosManager::sharedGooglePhotosManager().signOut(); });
  else
    add(gloc("Sign In to Google+…"), "signInToGooglePlus:", configured,
        [] { signInFromPhotoServicesAccountsManager(kODPSAccountTypeGooglePhotos); });
  // QMenu does not show its actions' tooltips by default.
  menu->setToolTipsVisible(true);
}

}  // namespace od
