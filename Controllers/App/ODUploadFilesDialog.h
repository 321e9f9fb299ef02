// The FTP upload settings asked before the image window or the browser sends files to a
// web server: the server address, account name, password, folder on the server and
// whether files there are replaced. The texts are preferences; the password lives only
// in the desktop's keyring and is read back from there.
#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <memory>

#include "Controllers/Windows/ODWindowController.h"

namespace od {

class ODUploadFilesDialog : public ODWindowController {
  Q_OBJECT

 public:
  ODUploadFilesDialog();
  static std::unique_ptr<ODUploadFilesDialog> uploadFilesDialog() { return std::make_unique<ODUploadFilesDialog>(); }

  // The properties the fields show; a null text is stored as the empty one.
  const QString& url() const { return url_; }
  void setUrl(const QString& text);
  const QString& userName() const { return userName_; }
  void setUserName(const QString& text);
  const QString& password() const { return password_; }
  void setPassword(const QString& text);
  const QString& path() const { return path_; }
  void setPath(const QString& text);
  bool ftpOverwriteExisting() const { return overwrite_; }
  void setFtpOverwriteExisting(bool on);

  /// Loads the stored values into the fields.
  void prepareToShow() override;
  /// Stores the fields' values, then ends as OK.
  void performOk() override;

 protected:
  bool buildWindow(QDialog* window) override;

 private:
  void showValues();
  QString url_ = QStringLiteral(""), userName_ = QStringLiteral(""), password_ = QStringLiteral(""),
          path_ = QStringLiteral("");
  bool overwrite_ = true;
  QPointer<QLineEdit> serverField_, userField_, passwordField_, folderField_;
  QPointer<QCheckBox> overwriteBox_;
  QPointer<QPushButton> okButton_;
};

/// Makes the Share menus' "Web Server" ask with this dialog.
void installUploadFilesDialog();

}  // namespace od
