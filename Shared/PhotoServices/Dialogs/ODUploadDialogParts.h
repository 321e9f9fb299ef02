// The parts the photo services' upload dialogs share: the album choice (an existing album
// or a new one by name), the image size pop-up remembered under a key, the foot with the
// status, the indicator and Upload/Cancel, and the sign-in notices of one account type.
#pragma once

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "Backend/Utils/StringLists/Localization.h"
#include "Bridge/Runtime/ODNotificationCenter.h"

class QButtonGroup;
class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace od {

struct UploadAlbumChoice {
  QButtonGroup* group = nullptr;  // ids 0 (existing) and 1 (new)
  QRadioButton* existing = nullptr;
  QRadioButton* newAlbum = nullptr;
  QComboBox* albums = nullptr;
  QLineEdit* name = nullptr;  // the new album's name, "New Album" at first
};
/// The choice's controls, labelled by the localised texts given (the existing album
/// chosen); the caller places them.
UploadAlbumChoice makeUploadAlbumChoice(QDialog* dialog, const char* existingLabel, const char* newLabel,
                                        const char* albumsName, const char* nameName);

/// The image size pop-up: the original size and the three widths given (tags 0–3), the
/// tag stored under key chosen.
QComboBox* makeUploadImageSizeBox(QDialog* dialog, const char* key, const std::array<const char*, 3>& widths);

struct UploadFooter {
  QLabel* status = nullptr;
  QProgressBar* indicator = nullptr;
  QPushButton* upload = nullptr;
};
/// The status line, the spinning indicator and Upload and Cancel at the foot of an
/// upload dialog; Upload calls upload (the dialog closes itself when it started).
UploadFooter addUploadFooter(QDialog* dialog, QVBoxLayout* layout, std::function<void()> upload);

/// Where an upload dialog stands: signed in, its list of albums fetched or failed, and
/// whether its own rule lets Upload start.
struct UploadReadiness {
  bool signedIn = false;
  bool fetched = false;
  bool fetchFailed = false;
  bool canUpload = false;
};
/// Enables the album list while an existing album is chosen, the new album's fields
/// (its name first) while a new one is, and Upload by the dialog's rule; each disabled
/// control says which state would enable it.
void validateUploadControls(QRadioButton* existing, QComboBox* albums, QRadioButton* newAlbum,
                            std::initializer_list<QWidget*> newAlbumFields, QPushButton* upload,
                            const UploadReadiness& state);

/// Calls changed for every sign-in notice of the account type.
ODNotificationCenter::Token observeSignInOf(int accountType, std::function<void()> changed);

/// The sign-in sheet of a service that takes a user name and a password (DPhoto, locr):
/// the two fields, the status line, the indicator, Log In and Cancel. Session does the
/// work (startLogIn, performCancel) and reports through its View (setStatus,
/// setIndicator, setLogInEnabled, alert, close); the sheet closes only when the session
/// says so.
template <class Session>
class ODPasswordSignInDialog final : public QDialog {
 public:
  using View = typename Session::View;
  /// makeSession builds the session from the sheet's view.
  ODPasswordSignInDialog(QWidget* parent, const QString& objectName, const QString& title, const QString& alertTitle,
                         const std::function<std::unique_ptr<Session>(View)>& makeSession)
      : QDialog(parent), alertTitle_(alertTitle) {
    const auto text = [](const char* key) { return QString::fromStdString(getLocalizedString(key)); };
    setObjectName(objectName);
    setWindowTitle(title);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout();
    user_ = new QLineEdit(this);
    user_->setAccessibleName(text("User Name"));
    password_ = new QLineEdit(this);
    password_->setEchoMode(QLineEdit::Password);
    password_->setAccessibleName(text("Password"));
    form->addRow(text("User Name:"), user_);
    form->addRow(text("Password:"), password_);
    layout->addLayout(form);
    status_ = new QLabel(this);
    status_->setAccessibleName(text("Status"));
    layout->addWidget(status_);
    indicator_ = new QProgressBar(this);
    indicator_->setRange(0, 0);
    indicator_->setVisible(false);
    layout->addWidget(indicator_);
    auto* buttons = new QDialogButtonBox(this);
    logIn_ = buttons->addButton(text("Log In"), QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(text("Cancel"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    logIn_->setDefault(true);
    session_ = makeSession(view());
    // Log In starts the check; the sheet closes only when it succeeds.
    disconnect(buttons, &QDialogButtonBox::accepted, this, nullptr);
    connect(logIn_, &QPushButton::clicked, this,
            [this] { session_->startLogIn(user_->text().toStdString(), password_->text().toStdString()); });
    connect(cancel, &QPushButton::clicked, this, [this] {
      session_->performCancel();
      reject();
    });
  }

 private:
  View view() {
    View v;
    QPointer<ODPasswordSignInDialog> guard(this);
    v.setStatus = [guard](const std::string& s) {
      if (guard) guard->status_->setText(QString::fromStdString(s));
    };
    v.setIndicator = [guard](bool on) {
      if (guard) guard->indicator_->setVisible(on);
    };
    v.setLogInEnabled = [guard](bool on) {
      if (guard) guard->logIn_->setEnabled(on);
    };
    v.alert = [guard](const std::string& message, const std::string& informative) {
      QMessageBox box(QMessageBox::Warning, guard ? guard->alertTitle_ : QString(), QString::fromStdString(message),
                      QMessageBox::Ok, guard);
      if (!informative.empty()) box.setInformativeText(QString::fromStdString(informative));
      box.exec();
    };
    v.close = [guard] {
      if (guard) guard->accept();
    };
    return v;
  }

  QString alertTitle_;
  QLineEdit* user_ = nullptr;
  QLineEdit* password_ = nullptr;
  QLabel* status_ = nullptr;
  QProgressBar* indicator_ = nullptr;
  QPushButton* logIn_ = nullptr;
  std::unique_ptr<Session> session_;
};

}  // namespace od
