/*
 * Fetches one of three place-name tables over https and inflates it as it arrives. downloadNow
 * starts the request and ties its signals to the dialog: chunks go from the reply to the inflater,
 * and the finished signal tells a whole table from a failure. Success, failure and a confirmed
 * cancel meet in finishDownload, which clears the shared state (reply, inflater, in-progress flag)
 * and reports through downloadDidEnd. That flag keeps a second download from starting and,
 * together with the files found on disk, decides which buttons are enabled.
 */
#include "Metadata/Dialogs/ODDownloadGeonamesDialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrl>

#include <filesystem>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Shared/Preferences/ODUserDefaultsStore.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Controllers/Windows/ODDialogLayout.h"
#include "Extensions/Foundation/ODUnavailableAction.h"

namespace od {
namespace {

// A missing store and a value that is not a string both give empty text, so callers need to test
// for empty alone.
std::string storedText(const char* key) {
  ODUserDefaultsStore* store = ODBContextManager::sharedInstance()->stdUserDefaults();
  if (!store) return {};
  const PropertyValue v = store->objectForKey(key);
  const std::string* text = v.asString();
  return text ? *text : std::string();
}

// Gives the index of the chosen button, counted from 0. With no host alert handler the answer is 0
// as well, so the first button has to be the choice that changes nothing: cancelClick puts "No"
// there.
int askHost(const std::string& message, std::vector<std::string> buttons) {
  HostAlert alert;
  alert.message = message;
  alert.buttons = std::move(buttons);
  return hostServices().alert ? hostServices().alert(alert) : 0;
}

void tellHost(const std::string& message) { askHost(message, {getLocalizedString("OK")}); }

}  // namespace

std::unique_ptr<ODDownloadGeonamesDialog> ODDownloadGeonamesDialog::newDownloadGeonamesDialog() {
  return std::make_unique<ODDownloadGeonamesDialog>();
}

ODDownloadGeonamesDialog::ODDownloadGeonamesDialog(QObject* parent)
    : ODWindowController(QStringLiteral("ODDownloadGeonamesDialog"), parent) {}

ODDownloadGeonamesDialog::~ODDownloadGeonamesDialog() {
  // Disconnecting comes first: abort() emits finished at once, and its handler would otherwise run
  // on a dialog that is being destroyed.
  if (theConnection_) {
    theConnection_->disconnect(this);
    theConnection_->abort();
    theConnection_->deleteLater();
  }
}

bool ODDownloadGeonamesDialog::tableExists(int index) const {
  const auto path = geonamesFilePath(index);
  std::error_code ec;
  // The error_code overload keeps a failing lookup from throwing; such a table counts as absent.
  return path && std::filesystem::exists(*path, ec);
}

bool ODDownloadGeonamesDialog::buildWindow(QDialog* window) {
  window->setWindowTitle(QString::fromStdString(getLocalizedString("Download Geonames Data")));
  ODDialogLayout layout(window);
  layout.addText(QString::fromStdString(
      getLocalizedString("Reverse geotagging needs a table of place names. Download one of them:")));
  // The position in this array is the tag that downloadNow and geonamesFilePath take, so the order
  // must match the table indexes.
  const char* titles[3] = {"All places (large)", "Cities of 1000 and more people", "Cities of 5000 and more people"};
  for (int tag = 0; tag < 3; ++tag) {
    downloadButtons_[tag] = new QPushButton(QString::fromStdString(getLocalizedString(titles[tag])), window);
    QObject::connect(downloadButtons_[tag], &QPushButton::clicked, this, [this, tag] { downloadNow(tag); });
    layout.column()->addWidget(downloadButtons_[tag]);
  }
  progressBar_ = new QProgressBar(window);
  progressBar_->setRange(0, 100);
  progressBar_->hide();
  layout.column()->addWidget(progressBar_);
  QDialogButtonBox* buttons = new QDialogButtonBox(window);
  okButton_ = buttons->addButton(QDialogButtonBox::Ok);
  QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
  QObject::connect(okButton_, &QPushButton::clicked, this, [this] { okClick(); });
  QObject::connect(cancel, &QPushButton::clicked, this, [this] { cancelClick(); });
  layout.column()->addWidget(buttons);
  // Comes last because it sets the state of the OK button and the three download buttons, which
  // must exist by then.
  refreshButtons();
  return true;
}

void ODDownloadGeonamesDialog::refreshButtons() {
  // A download button needs its table to be absent and no download running. With table 1 on disk
  // and nothing running, buttons 0 and 2 are enabled and button 1 gives the "downloaded already"
  // reason.
  const bool enabled[3] = {enableDownload1(), enableDownload2(), enableDownload3()};
  for (int tag = 0; tag < 3; ++tag)
    validateWithReason(downloadButtons_[tag], enabled[tag] && enabledDownloadButton(),
                       enabledDownloadButton() ? tr("This file is downloaded already") : tr("Wait for the download to end"));
  validateWithReason(okButton_, enabledOKButton(),
                     enabledDownloadButton() ? tr("Download a place name table first") : tr("Wait for the download to end"));
}

void ODDownloadGeonamesDialog::downloadNow(int tag) {
  if (downloadInProgress_) return;
  const auto destination = geonamesFilePath(tag);
  // The range check is needed besides the path check, since geonamesFilePath answers another index
  // with the folder instead of nothing.
  if (!destination || tag < 0 || tag > 2) return;
  // The endpoint is a setting; without an https one no connection can be made.
  const QUrl endpoint(QString::fromStdString(storedText(kGeonamesEndpointKey)));
  if (!endpoint.isValid() || endpoint.scheme() != QStringLiteral("https") || endpoint.host().isEmpty()) {
    tellHost(getLocalizedString("Sorry, the download was not possible due to an unknown error."));
    return;
  }
  QUrl url = endpoint;
  // Replaces whatever path the setting contains; scheme, host and port stay as stored.
  url.setPath(QString::fromStdString(geonamesDownloadPath(tag)));
  QNetworkRequest request(url);
  if (!extraCertificates_.isEmpty()) {
    // Starts from a copy of the default configuration, so the extra certificates add to the usual
    // ones and apply to this request alone.
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.addCaCertificates(extraCertificates_);
    request.setSslConfiguration(ssl);
  }
  destinationPath_ = *destination;
  inflater_ = std::make_unique<GeonamesInflater>(destinationPath_);
  bytesReceived_ = 0;
  exspectedLength_ = 0;
  theConnection_ = network_.get(request);
  // Must be set before refreshButtons, which reads it to disable the download buttons and OK.
  downloadInProgress_ = true;
  refreshButtons();
  if (progressBar_) {
    progressBar_->setValue(0);
    progressBar_->show();
  }
  QNetworkReply* reply = theConnection_;
  // Counting restarts when headers arrive, so the progress belongs to the response whose length is
  // stored here. Without a length header the value is 0 and the bar stays where it is.
  QObject::connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
    bytesReceived_ = 0;
    exspectedLength_ = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
  });
  QObject::connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
    const QByteArray chunk = reply->readAll();
    bytesReceived_ += chunk.size();
    if (inflater_ && !inflater_->append(reinterpret_cast<const UInt8*>(chunk.constData()), std::size_t(chunk.size())))
      reply->abort();  // damaged or too large: the table is not written
    // 3,000,000 of 12,000,000 bytes give 25. The check for a positive length also prevents a
    // division by zero.
    if (progressBar_ && exspectedLength_ > 0) progressBar_->setValue(int(bytesReceived_ * 100 / exspectedLength_));
  });
  QObject::connect(reply, &QNetworkReply::finished, this, [this, reply] {
    const bool failed = reply->error() != QNetworkReply::NoError;
    // An abort from the readyRead handler also ends here as OperationCanceledError, but with bytes
    // received. That case passes on to the unzip message below, because the data was at fault and
    // not the connection.
    if (failed && !(inflater_ && reply->error() == QNetworkReply::OperationCanceledError && bytesReceived_ > 0)) {
      char text[2048];
      std::snprintf(text, sizeof text, getLocalizedString("Download failed due the error:\n%s\n%s").c_str(),
                    reply->errorString().toStdString().c_str(), reply->url().toString().toStdString().c_str());
      if (reply->error() != QNetworkReply::OperationCanceledError) tellHost(text);
      if (inflater_) inflater_->abandon();
      finishDownload(false);
      return;
    }
    // finish() is reached only after a transfer without error, so a partial file cannot become the
    // table.
    const bool whole = !failed && inflater_ && inflater_->finish();
    if (!whole) {
      if (inflater_) inflater_->abandon();
      std::string address = storedText("ODSupportMailAddress");
      tellHost(getLocalizedString("Unzipping of the downloaded data failed. Please contact ") +
               (address.empty() ? std::string("the author") : address));
    }
    finishDownload(whole);
  });
}

void ODDownloadGeonamesDialog::finishDownload(bool whole) {
  // deleteLater instead of delete, because this can run inside the reply's own finished signal.
  if (theConnection_) theConnection_->deleteLater();
  theConnection_ = nullptr;
  inflater_.reset();
  downloadInProgress_ = false;
  if (progressBar_) progressBar_->hide();
  refreshButtons();
  // Called last, when the state is already reset, so the callback may start another download.
  if (downloadDidEnd) downloadDidEnd(whole);
}

void ODDownloadGeonamesDialog::cancelClick() {
  if (downloadInProgress_) {
    const int answer = askHost(getLocalizedString("Do you really want to cancel the download? You will have to "
                                                  "download the data file again."),
                               {getLocalizedString("No"), getLocalizedString("Cancel")});
    if (answer == 0) return;
    if (theConnection_) {
      // Without this, abort() would run the finished handler, and the download would be ended
      // there and once more below.
      theConnection_->disconnect(this);
      theConnection_->abort();
    }
    if (inflater_) inflater_->abandon();
    finishDownload(false);
  }
  ODWindowController::cancelClick();
}

int runDownloadGeonamesDialog() {
  auto dialog = ODDownloadGeonamesDialog::newDownloadGeonamesDialog();
  return dialog->runModalForHostWindow(nullptr) ? 1 : 0;
}

}  // namespace od
