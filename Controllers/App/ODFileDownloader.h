// Opening an image from the web: ODEnterURLDialog asks for the address, ODFileDownloader
// fetches it (http, https or ftp) on the transfer worker, streamed into a file of the
// Downloads folder that gets the server's suggested name (made safe, never replacing a
// file there) once the whole answer arrived, and then opens it as a document.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Controllers/Windows/ODWindowController.h"

class QMenu;

namespace od {

class ODEnterURLDialog : public ODWindowController {
  Q_OBJECT

 public:
  ODEnterURLDialog();
  static std::unique_ptr<ODEnterURLDialog> enterURLDialog() { return std::make_unique<ODEnterURLDialog>(); }

  const QString& URLString() const { return urlString_; }
  /// A null string is stored as the empty one; the change notice goes out only when the
  /// value really changes.
  void setURLString(const QString& text);
  QLineEdit* field() const { return field_; }

 signals:
  void URLStringChanged();

 protected:
  bool buildWindow(QDialog* window) override;

 private:
  QString urlString_ = QStringLiteral("");
  QPointer<QLineEdit> field_;
};

class ODFileDownloader {
 public:
  /// How a download ended: the file it wrote (empty on failure) and the failure's text.
  using Finished = std::function<void(const std::string& path, const std::string& failure)>;

  /// Starts the download into the folder (the Downloads folder for none); the file
  /// opens as a document when it arrived, a failure is told in an alert. finished (for
  /// tests) hears the end after that. False when the address is refused: only http,
  /// https and ftp addresses are fetched.
  static bool downloadFileForURL(const std::string& url, const std::optional<std::string>& saveDestination = {},
                                 Finished finished = {});
  /// The downloads running now.
  static std::size_t runningCount();
};

/// File > "Open URL…": the address dialog filled with the last address (or the
/// clipboard's web address), then the download of the address confirmed.
void openImageFromURL();

}  // namespace od
