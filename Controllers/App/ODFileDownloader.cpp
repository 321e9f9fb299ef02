#include "Controllers/App/ODFileDownloader.h"

#include <cstdio>
#include <memory>

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>

#include "Scripting/ODApplicationScripting.h"

namespace od {
namespace {

QNetworkAccessManager& network() {
  static QNetworkAccessManager* manager = new QNetworkAccessManager;
  return *manager;
}

}  // namespace

bool ODFileDownloader::downloadFileForURL(const QUrl& url) {
  if (!scriptDownloadURL(url.toString(QUrl::FullyEncoded))) return false;
  QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
  if (folder.isEmpty()) folder = QDir::homePath();
  QDir().mkpath(folder);
  // Made new, never opened over a file that appeared meanwhile.
  auto file = std::make_shared<QFile>();
  for (int attempt = 0; attempt < 100 && !file->isOpen(); ++attempt) {
    file->setFileName(QString::fromStdString(scriptFreeDownloadPath(folder.toStdString(), scriptDownloadFileName(url))));
    file->open(QIODevice::WriteOnly | QIODevice::NewOnly);
  }
  if (!file->isOpen()) {
    std::fprintf(stderr, "[OD] The download of %s found no free file\n", qPrintable(url.toDisplayString()));
    return false;
  }
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  QNetworkReply* reply = network().get(request);
  QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, file] {
    const QByteArray bytes = reply->readAll();
    if (file->isOpen() && file->write(bytes) != bytes.size()) reply->abort();
  });
  QObject::connect(reply, &QNetworkReply::finished, reply, [reply, file] {
    if (file->isOpen()) file->write(reply->readAll());
    const bool failed = reply->error() != QNetworkReply::NoError || !file->flush();
    file->close();
    if (failed) {
      // A broken transfer leaves no part of a file behind.
      std::fprintf(stderr, "[OD] The download of %s failed: %s\n", qPrintable(reply->url().toDisplayString()),
                   qPrintable(reply->errorString()));
      file->remove();
    }
    reply->deleteLater();
  });
  return true;
}

}  // namespace od
