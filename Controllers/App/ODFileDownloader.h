// Downloads a file into the user's download folder: an http, https or ftp URL, saved
// under the last part of its path (made safe, see scriptDownloadFileName) and never over
// an existing file. Main thread only; the transfer runs in the event loop.
#pragma once

#include <QUrl>

namespace od {

class ODFileDownloader {
 public:
  /// Starts the download to the default destination; false when the URL is refused or
  /// no file could be made for it.
  static bool downloadFileForURL(const QUrl& url);
};

}  // namespace od
