// What the photo services share: the sign-in notice, the upload item keys, the
// contract of an upload request (states, status texts, progress, the closing notice)
// and the activity list that holds every request of every service.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace od {

inline constexpr const char* kODPSSignInStatusChangedNotification = "ODPSSignInStatusChangedNotification";
/// User-info key of the sign-in notice: the account type (int): 0 Google Photos,
/// 1 Flickr, 2 locr, 3 DPhoto.
inline constexpr const char* kODPSAccountTypeKey = "kODPSAccountTypeKey";
inline constexpr int kODPSAccountTypeDPhoto = 3;

inline constexpr const char* kODRequestFilePathKey = "kODRequestFilePathKey";
inline constexpr const char* kODRequestFileNameKey = "kODRequestFileNameKey";
inline constexpr const char* kODRequestImageSizeKey = "kODRequestImageSizeKey";
inline constexpr const char* kODRequestImagePrivacyKey = "kODRequestImagePrivacyKey";
inline constexpr const char* kODRequestImageMIMETypeKey = "kODRequestImageMIMETypeKey";
inline constexpr const char* kODRequestTempFilePathKey = "kODRequestTempFilePathKey";

/// An upload item: named texts.
using ODUploadItem = std::map<std::string, std::string>;
/// The item's text under the key; empty when it has none.
std::string uploadItemValue(const ODUploadItem& item, const char* key);
/// Deletes the item's converted copy (kODRequestTempFilePathKey) and forgets it.
void removeUploadTemporaryFile(ODUploadItem& item);

/// Files up to this many bytes are sent from memory; larger ones stream from the disk.
inline constexpr std::uint64_t kODInMemoryUploadLimit = 102400;
/// What an upload sends: the bytes read into memory, or the path of a file to stream.
struct ODUploadSource {
  std::string bytes;  // used when path is empty
  std::string path;   // a file to stream
};
/// The file as an upload sends it: streamed when larger than kODInMemoryUploadLimit,
/// else read whole. None when it is no regular file or does not read.
std::optional<ODUploadSource> uploadSourceForFile(const std::string& path);

/// Fills "%d", "%@" and "%%" of a localised format in order.
std::string formatStatus(const std::string& format, const std::vector<std::string>& args);

/// The user notice a finished request delivers: title, subtitle, text. Default: the
/// desktop notice of the interface; tests replace it.
using ODUploadNoticeSink = std::function<void(const std::string& title, const std::string& subtitle,
                                              const std::string& text)>;
void setUploadNoticeSink(ODUploadNoticeSink sink);
void deliverUploadNotice(const std::string& title, const std::string& subtitle, const std::string& text);

class ODUploadRequest {
 public:
  explicit ODUploadRequest(std::vector<ODUploadItem> items);
  virtual ~ODUploadRequest() = default;

  const std::vector<ODUploadItem>& fileItems() const { return fileItems_; }
  std::int64_t currentItem() const { return currentItem_; }
  const std::string& status() const { return status_; }
  bool inProgress() const { return inProgress_; }
  bool completedOK() const { return completedOK_; }

  virtual void cancel() = 0;
  virtual bool uploadInProgress() const = 0;
  virtual bool uploadCanBePaused() const { return false; }
  virtual bool uploadPaused() const { return false; }
  virtual void pauseUpload() {}
  virtual void resumeUpload() {}
  virtual bool canOpenInBrowser() const { return false; }
  virtual void openInBrowser() {}
  /// "Uploading %@" with the one item's file name, else "Uploading %d files".
  std::string requestTitle() const;
  virtual std::string requestService() const = 0;

  /// Told after every change of status or state (the activity window's refresh).
  void setChangeObserver(std::function<void()> observer) { changed_ = std::move(observer); }

 protected:
  void setStatus(const std::string& status);
  /// The current picture was refused or could not be sent: the status names it, says
  /// why, and how many of the files had arrived before it.
  void setUploadFailure(const std::string& reason);
  /// "Uploading file #%d: %d%%" for the current item, while a total is known.
  void showUploadProgress(std::uint64_t sent, std::uint64_t total);
  void setInProgress(bool on);
  void setCompletedOK(bool on);
  void announce() {
    if (changed_) changed_();
  }

  std::vector<ODUploadItem> fileItems_;
  std::int64_t currentItem_ = 0;

 private:
  std::string status_;
  bool inProgress_ = false;
  bool completedOK_ = false;
  std::function<void()> changed_;
};

/// The one list of upload requests of every service, in the order they were added; it
/// owns them.
class ODPSActivityModel {
 public:
  static ODPSActivityModel& shared();
  void addRequest(std::shared_ptr<ODUploadRequest> request);
  const std::vector<std::shared_ptr<ODUploadRequest>>& requests() const { return requests_; }
  void cancelRequest(std::size_t index);
  void pauseRequest(std::size_t index);
  void resumeRequest(std::size_t index);
  void openInBrowser(std::size_t index);
  void cancelAllRequests();
  /// Removes every request not in progress.
  void clearFinishedRequests();
  /// Told when the list or a request changes.
  void setChangeObserver(std::function<void()> observer) { changed_ = std::move(observer); }
  void removeAll() { requests_.clear(); }

 private:
  void announce() {
    if (changed_) changed_();
  }
  std::vector<std::shared_ptr<ODUploadRequest>> requests_;
  std::function<void()> changed_;
};

}  // namespace od
