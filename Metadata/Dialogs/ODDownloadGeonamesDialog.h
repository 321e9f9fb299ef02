// The dialog that downloads a place table for reverse geotagging: one button per table
// (tags 0 "all.txt", 1 "cities1000.txt", 2 "cities5000.txt"), a progress bar, OK and
// Cancel. The download comes from the place-table endpoint, the setting
// "ODGeonamesDownloadEndpoint" (an https address; there is no built-in one), and is
// inflated while it arrives into a temporary that becomes the table only when whole.
#pragma once

#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSslCertificate>

#include <memory>
#include <optional>
#include <string>

#include "Controllers/Windows/ODWindowController.h"
#include "Metadata/GPS/PlaceTables.h"

namespace od {

inline constexpr const char* kGeonamesEndpointKey = "ODGeonamesDownloadEndpoint";

class ODDownloadGeonamesDialog : public ODWindowController {
  Q_OBJECT

 public:
  static std::unique_ptr<ODDownloadGeonamesDialog> newDownloadGeonamesDialog();
  explicit ODDownloadGeonamesDialog(QObject* parent = nullptr);
  ~ODDownloadGeonamesDialog() override;

  /// The path of a table (0, 1, 2) or, for another index, the folder; empty when the
  /// folder cannot be made.
  std::optional<std::string> getFilePath(int tableIndex) const { return geonamesFilePath(tableIndex); }

  bool enableDownload1() const { return !tableExists(0); }
  bool enableDownload2() const { return !tableExists(1); }
  bool enableDownload3() const { return !tableExists(2); }
  bool showAllCities() const { return tableExists(0); }
  bool showCities5000() const { return tableExists(1); }
  bool showCities15000() const { return tableExists(2); }
  bool enabledOKButton() const { return !downloadInProgress_ && (tableExists(0) || tableExists(1) || tableExists(2)); }
  bool enabledDownloadButton() const { return !downloadInProgress_; }
  bool downloadInProgress() const { return downloadInProgress_; }
  void refreshButtons();

  /// Starts the download of the table of that index.
  void downloadNow(int tag);
  /// Cancel: while a download runs, asks first ("No" keeps it running).
  void cancelClick();

  QPushButton* downloadButton(int tag) const { return tag >= 0 && tag < 3 ? downloadButtons_[tag] : nullptr; }
  QProgressBar* progressBar() const { return progressBar_; }
  /// Certificates trusted besides the system's (a test's own server).
  void setExtraTrustedCertificates(QList<QSslCertificate> certificates) { extraCertificates_ = std::move(certificates); }
  /// Called when a download ended (true when the table is in place).
  std::function<void(bool)> downloadDidEnd;

 protected:
  bool buildWindow(QDialog* window) override;

 private:
  bool tableExists(int index) const;
  void finishDownload(bool whole);

  QPointer<QPushButton> downloadButtons_[3];
  QPointer<QPushButton> okButton_;
  QPointer<QProgressBar> progressBar_;
  QNetworkAccessManager network_;
  QPointer<QNetworkReply> theConnection_;
  std::unique_ptr<GeonamesInflater> inflater_;
  std::string destinationPath_;
  bool downloadInProgress_ = false;
  qint64 bytesReceived_ = 0;
  qint64 exspectedLength_ = 0;
  QList<QSslCertificate> extraCertificates_;
};

/// Runs the dialog modally without a host: 1 for OK, 0 for Cancel (the answer of the
/// host's dialog request "ODDownloadGeonamesDialog").
int runDownloadGeonamesDialog();

}  // namespace od
