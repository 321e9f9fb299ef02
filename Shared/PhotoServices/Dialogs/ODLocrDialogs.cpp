// locr's windows: the sign-in sheet (name and password checked with locr before they are
// kept), the upload dialog (an existing or new album, size, privacy, description) and the
// Share menu entries.
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <filesystem>

#include "Backend/Utils/StringLists/Localization.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Shared/PhotoServices/Dialogs/ODPhotoServiceDialogs.h"
#include "Shared/PhotoServices/Dialogs/ODUploadDialogParts.h"
#include "Shared/PhotoServices/Locr/ODLocrFileUploadRequest.h"
#include "Shared/PhotoServices/Locr/ODLocrManager.h"

namespace od {

namespace {

QString lloc(const char* key) { return QString::fromStdString(getLocalizedString(key)); }
QString lqs(const std::string& s) { return QString::fromStdString(s); }

// Passed to the size box when the dialog is built and written when an upload starts, so cancelling
// keeps the earlier choice.
constexpr const char* kLocrImageSizeKey = "ODUploadToLocrImageSize";

// Fetches the album list on opening, enables the controls from the answer and turns the choices
// into one upload request. The pop-up's rows and albumRows_ share their indexes, and updateUI()
// must follow each change of state the controls depend on.
class LocrUploadDialog final : public QDialog {
 public:
  LocrUploadDialog(QWidget* parent, std::vector<std::string> paths) : QDialog(parent), paths_(std::move(paths)) {
    setObjectName(QStringLiteral("ODUploadToLocrDialog"));
    setWindowTitle(lloc("Upload to Locr"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    account_ = new QLabel(this);
    layout->addWidget(account_);
    const UploadAlbumChoice album = makeUploadAlbumChoice(this, "Existing Album", "New Album", "Album", "Album Name");
    existing_ = album.existing;
    newAlbum_ = album.newAlbum;
    albums_ = album.albums;
    name_ = album.name;
    size_ = makeUploadImageSizeBox(this, kLocrImageSizeKey, {"1600 pixels wide", "1024 pixels wide", "800 pixels wide"});
    privacy_ = new QComboBox(this);
    privacy_->setAccessibleName(lloc("Privacy"));
    // The count is taken before the item goes in, so the data run Public 0, Friends 1, Family 2,
    // Private 3. These numbers are sent with each picture: reordering the labels would change what
    // they mean.
    for (const char* label : {"Public", "Friends", "Family", "Private"}) privacy_->addItem(lloc(label), privacy_->count());
    // Nothing is shown to everyone unless the user says so.
    privacy_->setCurrentIndex(3);
    description_ = new QLineEdit(this);
    description_->setAccessibleName(lloc("Description"));
    auto* form = new QFormLayout();
    form->addRow(existing_, albums_);
    form->addRow(newAlbum_, name_);
    form->addRow(lloc("Image Size:"), size_);
    form->addRow(lloc("Privacy:"), privacy_);
    form->addRow(lloc("Description:"), description_);
    layout->addLayout(form);
    // The button calls uploadClicked(), which accepts the dialog itself once the request is handed
    // over.
    const UploadFooter footer = addUploadFooter(this, layout, [this] { uploadClicked(); });
    status_ = footer.status;
    indicator_ = footer.indicator;
    upload_ = footer.upload;
    // Switching between the existing and new album changes which condition uploadEnabled() tests,
    // so the controls are checked again, as they are for each edit of the name.
    connect(album.group, &QButtonGroup::idClicked, this, [this](int) { updateUI(); });
    connect(name_, &QLineEdit::textChanged, this, [this] { updateUI(); });
    QPointer<LocrUploadDialog> guard(this);
    // The notice may come while the dialog is being torn down, so the callback checks the guard
    // before it calls in.
    observer_ = observeSignInOf(kODPSAccountTypeLocr, [guard] {
      if (guard) guard->signInChanged();
    });
    // Left to the end because updateUI() uses the controls and the footer made above.
    fetchAllAlbums();
  }
  // Ends the notices and any fetch still running, so that neither goes on for a dialog that no
  // longer exists.
  ~LocrUploadDialog() override {
    ODNotificationCenter::defaultCenter().removeObserver(observer_);
    if (ticket_) ticket_->cancelTicket();
  }

 private:
  // Needs a signed-in user and a list that arrived without error, even for a new album. Checked
  // again on the click, since the state may have changed after the button was enabled.
  bool uploadEnabled() const {
    if (!ODLocrManager::shared().isSignedIn() || !feedArrived_ || fetchError_) return false;
    if (newAlbum_->isChecked()) return !name_->text().isEmpty();
    return selectedAlbum() != nullptr;
  }
  // Null when nothing is chosen or the index lies beyond the rows. With two rows, indexes 0 and 1
  // give an album, while -1 and 2 give null.
  PropertyValue::Dictionary selectedAlbum() const {
    const int index = albums_->currentIndex();
    // The test for a negative index must come first: cast to std::size_t, -1 would become a huge
    // number.
    if (index < 0 || std::size_t(index) >= albumRows_.size()) return nullptr;
    return albumRows_[std::size_t(index)];
  }
  void updateUI() {
    const auto name = ODLocrManager::shared().signedInUsername();
    account_->setText(name ? lqs(*name) : lloc("Not signed in"));
    // A held ticket means a fetch is under way; there is no separate flag to keep in step.
    const bool fetching = ticket_ != nullptr;
    indicator_->setVisible(fetching);
    status_->setText(fetching ? lloc("Fetching albums list")
                              : fetchError_ ? lloc("Failed to fetch albums list") : lloc("Ready to upload"));
    validateUploadControls(existing_, albums_, newAlbum_, {name_}, upload_,
                           {ODLocrManager::shared().isSignedIn(), feedArrived_, bool(fetchError_), uploadEnabled()});
  }
  // Marks the list as not arrived before asking, which blocks uploads at once. The old rows stay
  // in place until a good answer replaces them.
  void fetchAllAlbums() {
    feedArrived_ = false;
    fetchError_.reset();
    if (ticket_) ticket_->cancelTicket();
    QPointer<LocrUploadDialog> guard(this);
    ticket_ = ODLocrManager::shared().fetchAlbumsList(
        [guard](ODLocrTicket&, const ODOrderedDictionary* answer, const std::optional<ODServiceError>& error) {
          if (!guard) return;
          // Released before updateUI() below, or the dialog would go on showing the fetch as
          // running.
          guard->ticket_.reset();
          guard->fetchError_ = error;
          // Only a good answer counts as arrived here, so after a failure both this flag and
          // fetchError_ hold the upload back.
          guard->feedArrived_ = !error;
          if (!error && answer) guard->updateAlbumsList(*answer);
          guard->updateUI();
        });
    updateUI();
  }
  // Fills albumRows_ and the pop-up in the same order, so that selectedAlbum() can use the
  // pop-up's index directly.
  void updateAlbumsList(const ODOrderedDictionary& answer) {
    albums_->clear();
    albumRows_.clear();
    // One album comes as a dictionary, several as an array.
    albumRows_ = answerEntryObjects(answerValueAtPath(&answer, "album_list.albums.album"));
    for (const PropertyValue::Dictionary& album : albumRows_) albums_->addItem(lqs(answerText(album->objectForKey("name"))));
    // An empty answer leaves no selection, and selectedAlbum() then gives null; the user can still
    // name a new album.
    albums_->setCurrentIndex(albumRows_.empty() ? -1 : 0);
  }
  void signInChanged() {
    if (ODLocrManager::shared().isSignedIn()) {
      fetchAllAlbums();
      return;
    }
    // The pop-up keeps what it shows; the answer behind it is dropped.
    if (ticket_) ticket_->cancelTicket();
    ticket_.reset();
    // This is what makes the titles left in the pop-up unusable until the user signs in and a new
    // list arrives.
    feedArrived_ = false;
    updateUI();
  }
  // Saves the size, builds one item per file with the same size, privacy and description, and
  // hands them over as a single request.
  void uploadClicked() {
    if (!uploadEnabled()) return;
    const int tag = size_->currentData().toInt();
    UserDefaults::standardUserDefaults().setInteger(tag, kLocrImageSizeKey);
    const std::string description = description_->text().toStdString();
    std::vector<ODUploadItem> items;
    for (const std::string& path : paths_) {
      // For "/pics/a.jpg" this is "a.jpg", used both as the caption and as the file name.
      const std::string name = std::filesystem::path(path).filename().string();
      ODUploadItem item{{"caption", name},
                        {kODRequestFileNameKey, name},
                        {kODRequestFilePathKey, path},
                        {kODRequestImageSizeKey, std::to_string(tag)},
                        {kODRequestImagePrivacyKey, std::to_string(privacy_->currentData().toInt())}};
      // An empty description is left out of the item altogether instead of being sent as empty
      // text.
      if (!description.empty()) item["description"] = description;
      items.push_back(std::move(item));
    }
    // Exactly one of the two forms is built: by name for a new album, by its dictionary for an
    // existing one. uploadEnabled() has already ruled out an empty name and a null album.
    std::shared_ptr<ODLocrFileUploadRequest> request =
        newAlbum_->isChecked() ? std::make_shared<ODLocrFileUploadRequest>(items, name_->text().toStdString())
                               : std::make_shared<ODLocrFileUploadRequest>(items, selectedAlbum());
    preparePhotoServiceActivityWindow();
    ODLocrManager::shared().handleUploadRequest(request);
    // Closes the dialog with the result that makes runLocrUploadDialog return true; the upload may
    // still be running then.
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
  QLabel* status_ = nullptr;
  QProgressBar* indicator_ = nullptr;
  QPushButton* upload_ = nullptr;
  std::shared_ptr<ODLocrTicket> ticket_;
  std::optional<ODServiceError> fetchError_;
  // True only between a good answer and the next fetch or sign-out.
  bool feedArrived_ = false;
  std::vector<PropertyValue::Dictionary> albumRows_;
  ODNotificationCenter::Token observer_ = 0;
};

}  // namespace

// The sheet builds its controller through the factory given here, and done is passed on to that
// controller. When the manager is not configured the result is false and done is dropped without
// being called.
bool runLocrSignIn(QWidget* parent, std::function<void()> done) {
  if (!ODLocrManager::shared().isConfigured()) return false;
  ODPasswordSignInDialog<ODLocrOAuthController> dialog(
      parent, QStringLiteral("ODLocrSignInDialog"), lloc("Sign In to Locr"), lloc("Locr"),
      [done = std::move(done)](ODLocrOAuthController::View view) {
        return std::make_unique<ODLocrOAuthController>(std::move(view), done);
      });
  return dialog.exec() == QDialog::Accepted;
}

// Refuses an empty list or a signed-out user before any window appears. The dialog takes its own
// copy of the paths.
bool runLocrUploadDialog(QWidget* parent, const std::vector<std::string>& paths) {
  if (paths.empty() || !ODLocrManager::shared().isSignedIn()) return false;
  LocrUploadDialog dialog(parent, paths);
  return dialog.exec() == QDialog::Accepted;
}

// Returns the entries as plain data for the caller to put in a menu. The upload entry always comes
// first, followed by either sign-out or sign-in, never both.
std::vector<ODPhotoServiceShareEntry> locrShareEntries(bool canUpload) {
  ODLocrManager& manager = ODLocrManager::shared();
  const bool configured = manager.isConfigured();
  // Covers only the missing configuration. An upload entry disabled for want of files or of a
  // sign-in carries an empty reason.
  const std::string reason = configured ? std::string() : getLocalizedString(kODLocrNotConfigured);
  std::vector<ODPhotoServiceShareEntry> entries;
  entries.push_back({getLocalizedString("Upload to Locr…"), "uploadToLocr:", configured && canUpload && manager.isSignedIn(),
                     reason});
  if (configured && manager.isSignedIn())
    entries.push_back({getLocalizedString("Sign Out of Locr"), "signOutOfLocr:", true, {}});
  else
    entries.push_back({getLocalizedString("Sign In to Locr…"), "signInToLocr:", configured, reason});
  return entries;
}

}  // namespace od
