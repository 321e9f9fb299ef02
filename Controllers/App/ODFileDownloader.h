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
  /// opens as a document when it arrived, a failure is told in an alert. finished hears
  /// the end after that. False when the address is refused: only http, https and ftp
  /// addresses are fetched. Up to 10 redirects are followed within those schemes; an
  /// answer beyond the download budget (downloadBudgetBytes) is stopped, one that claims
  /// more is refused before it arrives. For a script (forScript) nothing is shown or
  /// asked: the file opens as a script's operation and every failure goes to finished
  /// and the log. A downloaded file that does not open as a picture is not kept.
  static bool downloadFileForURL(const std::string& url, const std::optional<std::string>& saveDestination = {},
                                 Finished finished = {}, bool forScript = false);
  /// The most one download may write into the folder: what one picture may take at most
  /// (a larger file could not be opened), at most the room left on the folder's disk.
  static std::uint64_t downloadBudgetBytes(const std::string& folder);
  /// The downloads running now.
  static std::size_t runningCount();
};

/// File > "Open URL…": the address dialog filled with the last address (or the
/// clipboard's web address), then the download of the address confirmed.
void openImageFromURL();

}  // namespace od
