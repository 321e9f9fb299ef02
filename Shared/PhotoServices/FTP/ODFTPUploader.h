// The upload of local files to the FTP server of the user's upload settings. The files
// of one upload go one after the other over one connection (libcurl's FTP upload,
// 32,768 bytes read at a time), with explicit TLS whenever the server offers it; the
// password is the upload account's item in the keychain, never a preference. The
// transfers run on one process-wide worker thread, one upload at a time; the handler
// learns the outcome on the main thread (through the host's postToMain).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Backend/Formats/Open/SelectionPictures.h"
#include "Platform/Security/ODKeychain.h"
#include "Shared/PhotoServices/ODPhotoServiceRequests.h"

namespace od {

/// The most bytes of a file held at a time.
inline constexpr std::size_t kODFTPUploadChunkBytes = 32768;

/// The FTP address of a server text and a folder path: the two joined with one "/" at
/// the seam, trimmed of spaces and tabs, "ftp://" put in front when there is no scheme;
/// none for an empty text, another scheme than ftp or a text that is no address.
std::optional<std::string> ftpSmartURL(const std::string& server, const std::optional<std::string>& path);

/// The upload settings: the four preferences and the keychain's password.
struct ODFTPUploadSettings {
  std::string server;    // "ODURL"
  std::string path;      // "ODURLPath"
  std::string userName;  // "ODURLName"; empty: an anonymous login
  std::string password;  // the keychain item of the upload account
  /// Off unless the user turned it on: a name the server already has is then kept there
  /// as it is, and the file is named as not sent.
  bool overwriteExisting = false;
  /// The browser's selection is published only as whole pictures: a file that does not
  /// read whole is named with its reason and not sent (not stored).
  bool wholePicturesOnly = false;
};
/// The stored settings (the password from the keychain only).
ODFTPUploadSettings loadFTPUploadSettings();
/// Stores the settings: the texts as preferences, the password in the keychain.
void storeFTPUploadSettings(const ODFTPUploadSettings& settings);

/// How the upload of one name ended.
struct ODFTPFileOutcome {
  std::string name;
  bool sent = false;
  std::string error;  // empty when sent
};
/// How an upload ended: every name tried, and why it stopped early.
struct ODFTPUploadOutcome {
  bool succeeded = false;  // every name was sent
  bool cancelled = false;
  bool loginRefused = false;
  std::string message;  // the reason of an early stop (no address, no connection, the login)
  std::vector<ODFTPFileOutcome> files;
  std::uint64_t bytesSent = 0;
};

/// One upload of names relative to a local folder ("name", "folder/", "folder/sub/file").
class ODFTPUploader {
 public:
  using CompletionHandler = std::function<void(const ODFTPUploadOutcome& outcome)>;
  /// Told on the main thread as each name starts (its index).
  using ItemObserver = std::function<void(std::size_t index)>;

  ODFTPUploader();
  /// Stops a running upload; its handler then runs once, as cancelled.
  ~ODFTPUploader();
  ODFTPUploader(const ODFTPUploader&) = delete;
  ODFTPUploader& operator=(const ODFTPUploader&) = delete;

  /// Sends one name; false (and the handler never runs) while an upload is running.
  bool uploadFile(const std::string& name, const std::string& parentDir, CompletionHandler handler);
  /// Sends the names in order over one connection with these settings; false while an
  /// upload is running. Without a usable address the handler is told so at once.
  bool uploadFiles(std::vector<std::string> names, const std::string& parentDir, const ODFTPUploadSettings& settings,
                   CompletionHandler handler, ItemObserver observer = {});
  bool isSending() const;
  /// Stops the upload after the current chunk; the handler runs once, as cancelled.
  void cancel();

  struct Job;

 private:
  std::shared_ptr<Job> job_;
};

/// The FTP upload as a request of the activity window: one row for the selection, whose
/// status names each file as it goes and, at the end, the files that failed.
class ODFTPUploadRequest final : public ODUploadRequest {
 public:
  ODFTPUploadRequest(std::vector<std::string> names, std::string parentDir);
  /// Starts the upload with the settings; false when it could not start.
  bool start(const ODFTPUploadSettings& settings);
  void cancel() override;
  bool uploadInProgress() const override { return uploader_.isSending(); }
  std::string requestService() const override;
  const ODFTPUploadOutcome& outcome() const { return outcome_; }
  /// Told once when the upload has ended (tests, the browser).
  void setFinishedObserver(std::function<void()> observer) { finished_ = std::move(observer); }
  /// The entries of the selection that were never handed to the upload (missing, a
  /// dangling link, the same file as another entry), each with its sentence, and whether
  /// the request shows its one notice when it ends (the browser's).
  void setLeftOutBefore(LeftOutFiles leftOut) { leftOutBefore_ = std::move(leftOut); }
  void setShowsNoticeAtEnd(bool shows) { showsNotice_ = shows; }
  /// The one notice of the ended upload: every file not sent, with its reason, after the
  /// entries left out before it began; empty when all were sent.
  const std::string& notice() const { return notice_; }

 private:
  void finished(const ODFTPUploadOutcome& outcome);
  std::vector<std::string> names_;
  std::string parentDir_;
  ODFTPUploadOutcome outcome_;
  std::function<void()> finished_;
  LeftOutFiles leftOutBefore_;
  bool showsNotice_ = false;
  std::string notice_;
  // Last, so that it goes first: a running upload told of its stop finds the rest here.
  ODFTPUploader uploader_;
};

/// The browser's FTP upload of a selection: the names relative to the folder of the
/// first path, sent as one request listed in the activity window. The request, when
/// one started.
std::shared_ptr<ODFTPUploadRequest> uploadPathsByFTP(const std::vector<std::string>& paths);
/// Makes the browser's FTP command (uploadFilesByFTP) send through uploadPathsByFTP.
void installFTPUploader();

}  // namespace od
