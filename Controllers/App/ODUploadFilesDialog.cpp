/*
 * Asks for the FTP upload settings in a modal dialog and stores them when it is confirmed. Stored
 * settings are loaded into member values, which are then copied into the widgets; from there each
 * edit flows back into the members through the change signals. Confirming therefore reads the
 * members and not the widgets. Edits reach the stored settings only through performOk().
 */
#include "Controllers/App/ODUploadFilesDialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QVBoxLayout>

#include "Backend/Utils/StringLists/Localization.h"
#include "Shared/PhotoServices/Dialogs/ODPhotoServiceDialogs.h"
#include "Shared/PhotoServices/FTP/ODFTPUploader.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {
namespace {

QString uploadText(const char* english) { return QString::fromStdString(getLocalizedString(english)); }
// A null QString becomes an empty one that is not null, so the members keep the non-null state
// they are initialised with.
QString orEmpty(const QString& text) { return text.isNull() ? QStringLiteral("") : text; }
QString serverFirst() { return uploadText("Type a server address first"); }

}  // namespace

ODUploadFilesDialog::ODUploadFilesDialog() : ODWindowController(QStringLiteral("ODUploadFilesDialog")) {}

void ODUploadFilesDialog::setUrl(const QString& text) { url_ = orEmpty(text); }
void ODUploadFilesDialog::setUserName(const QString& text) { userName_ = orEmpty(text); }
void ODUploadFilesDialog::setPassword(const QString& text) { password_ = orEmpty(text); }
void ODUploadFilesDialog::setPath(const QString& text) { path_ = orEmpty(text); }
void ODUploadFilesDialog::setFtpOverwriteExisting(bool on) { overwrite_ = on; }

// The widgets are children of the window and go with it; the QPointer members then turn null by
// themselves. No values are filled in here, that is left to showValues().
bool ODUploadFilesDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(uploadText("Upload to Web Server"));
  auto* layout = new QVBoxLayout(window);
  auto* form = new QFormLayout();
  const auto field = [window](const char* name) {
    auto* edit = new QLineEdit(window);
    // The name has no colon, unlike the row label; the tests find a field by it.
    edit->setAccessibleName(uploadText(name));
    return edit;
  };
  serverField_ = field("Server");
  userField_ = field("User Name");
  passwordField_ = field("Password");
  passwordField_->setEchoMode(QLineEdit::Password);
  folderField_ = field("Folder");
  form->addRow(uploadText("Server:"), serverField_);
  form->addRow(uploadText("User Name:"), userField_);
  form->addRow(uploadText("Password:"), passwordField_);
  form->addRow(uploadText("Folder:"), folderField_);
  layout->addLayout(form);
  overwriteBox_ = new QCheckBox(uploadText("Overwrite existing files"), window);
  layout->addWidget(overwriteBox_);
  auto* buttons = new QDialogButtonBox(window);
  okButton_ = buttons->addButton(uploadText("OK"), QDialogButtonBox::AcceptRole);
  buttons->addButton(uploadText("Cancel"), QDialogButtonBox::RejectRole);
  okButton_->setDefault(true);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, this, [this] { okClick(); });
  QObject::connect(buttons, &QDialogButtonBox::rejected, this, [this] { cancelClick(); });
  // The member is updated on each change, and OK is judged again from the same text, so clearing
  // the server address is noticed at once.
  QObject::connect(serverField_, &QLineEdit::textChanged, this, [this](const QString& text) {
    setUrl(text);
    // Without a server address there is nothing to send to.
    validateWithReason(okButton_, ftpSmartURL(text.toStdString(), std::nullopt).has_value(), serverFirst());
  });
  QObject::connect(userField_, &QLineEdit::textChanged, this, [this](const QString& text) { setUserName(text); });
  QObject::connect(passwordField_, &QLineEdit::textChanged, this, [this](const QString& text) { setPassword(text); });
  QObject::connect(folderField_, &QLineEdit::textChanged, this, [this](const QString& text) { setPath(text); });
  QObject::connect(overwriteBox_, &QCheckBox::toggled, this, [this](bool on) { setFtpOverwriteExisting(on); });
  return true;
}

void ODUploadFilesDialog::showValues() {
  // Without a built window there are no fields to fill; the values stay in the members. The fields
  // are created together, so checking one is enough.
  if (!serverField_) return;
  serverField_->setText(url_);
  userField_->setText(userName_);
  passwordField_->setText(password_);
  folderField_->setText(path_);
  overwriteBox_->setChecked(overwrite_);
  // Needed besides the signal handler: setText() emits textChanged only when the text differs, so
  // an empty address put into a new, empty field would leave OK unjudged.
  validateWithReason(okButton_, ftpSmartURL(url_.toStdString(), std::nullopt).has_value(), serverFirst());
}

// Replaces whatever the members held, including edits that were never confirmed, with the stored
// settings.
void ODUploadFilesDialog::prepareToShow() {
  ODWindowController::prepareToShow();
  const ODFTPUploadSettings stored = loadFTPUploadSettings();
  setUrl(QString::fromStdString(stored.server));
  setUserName(QString::fromStdString(stored.userName));
  setPassword(QString::fromStdString(stored.password));
  setPath(QString::fromStdString(stored.path));
  setFtpOverwriteExisting(stored.overwriteExisting);
  showValues();
}

void ODUploadFilesDialog::performOk() {
  ODFTPUploadSettings settings;
  settings.server = url_.toStdString();
  settings.userName = userName_.toStdString();
  settings.password = password_.toStdString();
  settings.path = path_.toStdString();
  settings.overwriteExisting = overwrite_;
  // Stored before the base class ends the dialog, so the new settings are in place by then.
  storeFTPUploadSettings(settings);
  ODWindowController::performOk();
}

void installUploadFilesDialog() {
  // The temporary unique_ptr lives until the end of the full expression, so the dialog outlasts
  // its modal run and is destroyed right after; each request gets a new one.
  setFTPUploadSettingsDialog([](QWidget* host) { return ODUploadFilesDialog::uploadFilesDialog()->runModalForHostWindow(host); });
}

}  // namespace od
