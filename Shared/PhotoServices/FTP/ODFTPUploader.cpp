/*
 * Uploads files and folders to an FTP server through libcurl and tells the user how it went.
 * uploadPathsByFTP turns the chosen paths into relative names and an ODFTPUploadRequest, whose
 * uploader packs them into a Job and posts it to one worker thread. ftpRunJob works through the
 * names there, and ftpReport brings the outcome back to the main thread, where finished makes the
 * status and the notice. The Job is held by shared pointer on both sides, so it outlives an
 * uploader destroyed mid-upload. Its atomic cancelled flag carries a stop to the worker, and its
 * reported flag lets the completion handler run only once.
 */
#include "Shared/PhotoServices/FTP/ODFTPUploader.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include "Backend/BrowserCommands/FileCopying.h"
#include "Backend/Formats/Open/SelectionPictures.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/Security/ODKeychain.h"

namespace od {

namespace {

// The settings kept in the user defaults. The password has no key here because it goes to the
// keychain.
constexpr const char* kFTPServerKey = "ODURL";
constexpr const char* kFTPPathKey = "ODURLPath";
constexpr const char* kFTPNameKey = "ODURLName";
constexpr const char* kFTPOverwriteKey = "ODURLOverwriteExisting";

// Cuts spaces and tabs at both ends, not line breaks. Text of blanks alone gives an empty string,
// since first then meets last.
std::string ftpTrimmedText(const std::string& text) {
  std::size_t first = 0, last = text.size();
  while (first < last && (text[first] == ' ' || text[first] == '\t')) ++first;
  while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\t')) --last;
  return text.substr(first, last - first);
}

std::string ftpLowerText(std::string s) {
  // The cast matters: tolower is undefined for a negative char, which bytes above 127 can be.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Frees the parsed address on every return path. curl_url gives null when memory runs out, so the
// user of the handle tests it; the cleanup accepts null.
struct FTPURLHandle {
  CURLU* url = curl_url();
  ~FTPURLHandle() { curl_url_cleanup(url); }
};

// The address libcurl is given: the text parsed, characters outside an address's set
// (a space inside a folder name) escaped. None when it is no FTP address with a host.
std::optional<std::string> ftpTransferBase(const std::string& address) {
  // libcurl's parser would read "ftp:///folder" as the host "folder".
  const std::size_t scheme = address.find("://");
  if (scheme == std::string::npos || address.size() <= scheme + 3 || address[scheme + 3] == '/') return std::nullopt;
  FTPURLHandle handle;
  if (!handle.url || curl_url_set(handle.url, CURLUPART_URL, address.c_str(), CURLU_URLENCODE) != CURLUE_OK)
    return std::nullopt;
  char* host = nullptr;
  const bool hasHost = curl_url_get(handle.url, CURLUPART_HOST, &host, 0) == CURLUE_OK && host && *host;
  // libcurl allocated the text, so it is freed here before either way out; curl_free accepts null.
  curl_free(host);
  if (!hasHost) return std::nullopt;
  char* text = nullptr;
  if (curl_url_get(handle.url, CURLUPART_URL, &text, 0) != CURLUE_OK || !text) return std::nullopt;
  std::string result = text;
  curl_free(text);
  if (ftpLowerText(result.substr(0, 6)) != "ftp://") return std::nullopt;
  return result;
}

// The address of one relative name below the base: each component escaped, a folder's
// "/" kept at the end.
std::string ftpItemURL(const std::string& base, const std::string& name) {
  std::string url = base;
  if (url.empty() || url.back() != '/') url += '/';
  std::size_t start = 0;
  while (start < name.size()) {
    std::size_t end = name.find('/', start);
    const bool folder = end != std::string::npos;
    if (!folder) end = name.size();
    // Empty components, as in "a//b", are passed over. They must not reach curl_easy_escape, which
    // takes a length of 0 to mean the rest of the string.
    if (end > start) {
      char* escaped = curl_easy_escape(nullptr, name.data() + start, int(end - start));
      if (escaped) url += escaped;
      curl_free(escaped);
      if (folder) url += '/';
    }
    // After the last component this is one past the size, which ends the loop.
    start = end + 1;
  }
  return url;
}

// The one thread that runs the uploads, one after the other.
class FTPUploadQueue {
 public:
  static FTPUploadQueue& shared() {
    // Never destroyed: the thread runs for the life of the process.
    static FTPUploadQueue* queue = new FTPUploadQueue();
    return *queue;
  }
  // May be called from any thread. The wake-up comes after the lock is released, so the worker
  // does not wake only to wait for the mutex.
  void post(std::function<void()> work) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      work_.push_back(std::move(work));
    }
    wake_.notify_one();
  }

 private:
  FTPUploadQueue() {
    // libcurl is set up before the thread exists. The queue is made once, so this runs once.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    std::thread([this] { run(); }).detach();
  }
  void run() {
    for (;;) {
      std::function<void()> next;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return !work_.empty(); });
        next = std::move(work_.front());
        work_.pop_front();
      }
      // Runs without the lock, so post does not block behind a long upload. next goes out of scope
      // after each round, which drops the queue's hold on the finished Job.
      next();
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> work_;
};

}  // namespace

std::optional<std::string> ftpSmartURL(const std::string& server, const std::optional<std::string>& path) {
  std::string joined;
  if (!path || path->empty()) {
    joined = server;
  } else {
    const bool serverSlash = !server.empty() && server.back() == '/';
    const bool pathSlash = path->front() == '/';
    if (serverSlash && pathSlash) joined = server + path->substr(1);
    else if (serverSlash || pathSlash) joined = server + *path;
    else joined = server + "/" + *path;
  }
  const std::string text = ftpTrimmedText(joined);
  if (text.empty()) return std::nullopt;
  const std::size_t scheme = text.find("://");
  std::string address;
  if (scheme == std::string::npos) address = "ftp://" + text;
  else if (ftpLowerText(text.substr(0, scheme)) == "ftp") address = text;
  else return std::nullopt;
  // Only a test. The address is returned as typed, unescaped, so a caller that needs the form for
  // libcurl has to run ftpTransferBase on it again.
  if (!ftpTransferBase(address)) return std::nullopt;
  return address;
}

// ---- Settings ---------------------------------------------------------------------

ODFTPUploadSettings loadFTPUploadSettings() {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  ODFTPUploadSettings s;
  // A key that was never stored reads as empty text; an empty server later ends the upload with a
  // message instead of a transfer.
  s.server = defaults.stringForKey(kFTPServerKey).value_or("");
  s.path = defaults.stringForKey(kFTPPathKey).value_or("");
  s.userName = defaults.stringForKey(kFTPNameKey).value_or("");
  const PropertyValue overwrite = defaults.objectForKey(kFTPOverwriteKey);
  // Nothing on the server is replaced unless the user asked for it.
  s.overwriteExisting = !overwrite.isNull() && defaults.boolForKey(kFTPOverwriteKey);
  s.password = ODKeychain::password(kODFTPUploadKeychainAccount);
  return s;
}

void storeFTPUploadSettings(const ODFTPUploadSettings& s) {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  defaults.setObject(PropertyValue(s.server), kFTPServerKey);
  defaults.setObject(PropertyValue(s.path), kFTPPathKey);
  defaults.setObject(PropertyValue(s.userName), kFTPNameKey);
  defaults.setBool(s.overwriteExisting, kFTPOverwriteKey);
  ODKeychain::setPassword(kODFTPUploadKeychainAccount, s.password);
  defaults.synchronize();
}

// ---- The uploader -------------------------------------------------------------------

struct ODFTPUploader::Job {
  // Names are relative to parentDir, and a "/" at the end marks a folder. These fields are filled
  // before the job is posted and only read afterwards.
  std::vector<std::string> names;
  std::string parentDir;
  ODFTPUploadSettings settings;
  std::string base;
  // Set on the main thread and read by the worker, between files and from within a transfer, hence
  // atomic.
  std::atomic<bool> cancelled{false};
  // Main-thread state.
  CompletionHandler completionHandler;
  ItemObserver observer;
  // True once the completion handler has been taken. It decides isSending and silences observer
  // calls and reports still on their way to the main thread.
  bool reported = false;
  // Worker state: the connection (present while the upload runs) and the open file. The
  // chunks are read straight into libcurl's 32,768-byte upload buffer, and the next one
  // only once libcurl has sent the last.
  CURL* networkStream = nullptr;
  std::FILE* fileStream = nullptr;
  // libcurl writes into this buffer during a transfer, so it lives in the Job, which ftpRunJob's
  // caller keeps alive until the handle is cleaned up.
  char errorText[CURL_ERROR_SIZE] = {};
};

namespace {

using FTPJob = ODFTPUploader::Job;

// Returning 0 tells libcurl the file has ended, so a read error must be told apart from it. The
// abort arrives as CURLE_ABORTED_BY_CALLBACK, the same code a cancel gives, which is why ftpRunJob
// also looks at the cancelled flag.
std::size_t ftpReadChunk(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* job = static_cast<FTPJob*>(user);
  const std::size_t want = std::min(size * count, kODFTPUploadChunkBytes);
  const std::size_t n = std::fread(buffer, 1, want, job->fileStream);
  if (n == 0 && std::ferror(job->fileStream)) return CURL_READFUNC_ABORT;
  return n;
}

// Claims to have taken every byte; a smaller number would make libcurl fail the transfer as a
// write error.
std::size_t ftpDiscardAnswer(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// A result other than 0 aborts the transfer. libcurl calls this while no bytes move too, so a
// stalled upload can still be cancelled.
int ftpTransferProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<FTPJob*>(user)->cancelled.load() ? 1 : 0;
}

// libcurl's answer for a refused login, an unreachable server and a stop.
bool ftpStopsTheUpload(CURLcode code) {
  // These codes end the whole upload, since the next file would meet the same trouble. Any other
  // code, such as a refused file name, fails only its own file.
  return code == CURLE_LOGIN_DENIED || code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST ||
         code == CURLE_COULDNT_RESOLVE_PROXY || code == CURLE_USE_SSL_FAILED ||
         code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CONNECT_ERROR ||
         code == CURLE_WEIRD_SERVER_REPLY || code == CURLE_ABORTED_BY_CALLBACK;
}

// Prefers libcurl's detailed text and falls back to its general one when the buffer is empty. The
// buffer therefore has to be emptied before each transfer, or an older reason would show.
std::string ftpErrorText(CURLcode code, const char* buffer) {
  std::string detail = buffer && *buffer ? buffer : curl_easy_strerror(code);
  while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) detail.pop_back();
  return detail;
}

void ftpReport(const std::shared_ptr<FTPJob>& job, ODFTPUploadOutcome outcome) {
  // The handler is moved out and reported set before it is called, so it finds isSending false and
  // may start another upload. When the uploader's destructor has already answered, reported is
  // true and this does nothing.
  hostServices().postToMain([job, outcome = std::move(outcome)] {
    if (job->reported) return;
    job->reported = true;
    job->observer = {};
    ODFTPUploader::CompletionHandler handler = std::move(job->completionHandler);
    job->completionHandler = {};
    if (handler) handler(outcome);
  });
}

void ftpRunJob(const std::shared_ptr<FTPJob>& job) {
  ODFTPUploadOutcome outcome;
  // One handle serves all names, so libcurl can keep the connection and its login from file to
  // file. Options stay set as well, which is why each transfer below sets its own mode.
  CURL* easy = curl_easy_init();
  job->networkStream = easy;
  if (!easy) {
    outcome.message = getLocalizedString("The upload could not be started.");
    ftpReport(job, std::move(outcome));
    return;
  }
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "ftp");
  // Keeps libcurl from using signals for its timeouts, which does not work well off the main
  // thread.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // The login goes over TLS whenever the server offers it, plain FTP otherwise.
  curl_easy_setopt(easy, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
  curl_easy_setopt(easy, CURLOPT_FTPSSLAUTH, long(CURLFTPAUTH_TLS));
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  // A private certificate authority, for test servers only: read only when set.
  if (const char* ca = std::getenv("OD_PHOTO_SERVICES_CA_FILE"); ca && *ca) curl_easy_setopt(easy, CURLOPT_CAINFO, ca);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 20L);
  curl_easy_setopt(easy, CURLOPT_FTP_RESPONSE_TIMEOUT, 60L);
  // A server that stops taking bytes ends the file as failed instead of hanging.
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // Less than 1 byte a second for 60 seconds ends the transfer with a timeout. That code is not
  // among those of ftpStopsTheUpload, so the next name is still tried.
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, 60L);
  // Makes the folders missing on the way to a file or a folder, and tries to enter once more even
  // when making one failed, as it does when someone else has just made it.
  curl_easy_setopt(easy, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR_RETRY));
  curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, long(kODFTPUploadChunkBytes));
  curl_easy_setopt(easy, CURLOPT_READFUNCTION, &ftpReadChunk);
  curl_easy_setopt(easy, CURLOPT_READDATA, job.get());
  // What a probe of a folder or a file answers ("Content-Length: ...") is not kept.
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &ftpDiscardAnswer);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &ftpDiscardAnswer);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &ftpTransferProgress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, job.get());
  // Progress calls are off by default; without this line the cancelled flag would not be seen
  // during a transfer.
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, job->errorText);
  // Without a name libcurl logs in anonymously.
  if (!job->settings.userName.empty()) {
    curl_easy_setopt(easy, CURLOPT_USERNAME, job->settings.userName.c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, job->settings.password.c_str());
  }

  bool stopped = false;
  for (std::size_t i = 0; i < job->names.size() && !stopped; ++i) {
    const std::string& name = job->names[i];
    if (job->cancelled.load()) break;
    // The index, not the text, goes to the observer, counting folders too. The check runs on the
    // main thread, where the uploader's destructor clears the observer.
    hostServices().postToMain([job, i] {
      if (!job->reported && job->observer) job->observer(i);
    });
    ODFTPFileOutcome file{name, false, {}};
    job->errorText[0] = 0;
    const std::string url = ftpItemURL(job->base, name);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    CURLcode code = CURLE_OK;
    if (!name.empty() && name.back() == '/') {
      // A folder: the walk into it makes what is missing.
      curl_easy_setopt(easy, CURLOPT_UPLOAD, 0L);
      // No body and no upload: the address ends in "/", so libcurl only enters the folder. The
      // upload mode of the file before has to be switched off for that.
      curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
      code = curl_easy_perform(easy);
    } else {
      const std::string local = (std::filesystem::path(job->parentDir) / name).string();
      // Only a whole picture is published: a cut, damaged or unreadable file, or one that is
      // no picture, is named with its reason and left on this side.
      if (LeftOutFiles leftOut; job->settings.wholePicturesOnly &&
                                !selectionPictureIsWhole(ODBContextManager::sharedInstance(), local, &leftOut)) {
        // The reason is kept for this one file and the loop goes on with the next.
        file.error = leftOut.notice();
        outcome.files.push_back(std::move(file));
        continue;
      }
      struct stat info {};
      // Opened without waiting, so that a named pipe in a selected folder cannot hold the
      // upload; only regular files are sent.
      const int fd = open(local.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      // Type and size are read from the open descriptor, not the path, so they belong to the very
      // file that is sent.
      if (fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        job->fileStream = fdopen(fd, "rb");
        // A failed fdopen leaves the descriptor with us; after a successful one, fclose closes it.
        if (!job->fileStream) close(fd);
      } else if (fd >= 0) {
        close(fd);
      }
      if (!job->fileStream) {
        file.error = getLocalizedString("The file cannot be read.");
        outcome.files.push_back(std::move(file));
        continue;
      }
      bool skip = false;
      if (!job->settings.overwriteExisting) {
        // A file the server already has is left as it is.
        curl_easy_setopt(easy, CURLOPT_UPLOAD, 0L);
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        code = curl_easy_perform(easy);
        // Success means the name is taken. A code that stops the upload keeps skip set and is
        // dealt with below; other answers, such as "not found", lead on to the upload.
        if (code == CURLE_OK) {
          skip = true;
          file.error = getLocalizedString("The server already has a file of this name.");
        } else if (ftpStopsTheUpload(code)) {
          skip = true;
        }
        job->errorText[0] = 0;
      }
      if (!skip) {
        // Undoes the probe's mode, which the handle still holds from this file or from a folder
        // before it.
        curl_easy_setopt(easy, CURLOPT_NOBODY, 0L);
        curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, curl_off_t(info.st_size));
        code = curl_easy_perform(easy);
        if (code == CURLE_OK) outcome.bytesSent += std::uint64_t(info.st_size);
      }
      std::fclose(job->fileStream);
      // Must be null again, because the next file takes a null stream as the sign that it could
      // not be opened.
      job->fileStream = nullptr;
      // Only a file already on the server leaves here. A skip with an error code goes on to the
      // handling of refused logins and lost servers.
      if (skip && code == CURLE_OK) {
        outcome.files.push_back(std::move(file));
        continue;
      }
    }
    if (code == CURLE_OK) {
      file.sent = true;
    } else if (code == CURLE_ABORTED_BY_CALLBACK && job->cancelled.load()) {
      outcome.cancelled = true;
      file.error = getLocalizedString("Canceled");
    } else {
      file.error = ftpErrorText(code, job->errorText);
    }
    if (!file.sent && ftpStopsTheUpload(code)) {
      // The loop ends after this entry is added, so the last entry of outcome.files is the name
      // the upload stopped at; finished counts on that.
      stopped = true;
      if (code == CURLE_LOGIN_DENIED) {
        outcome.loginRefused = true;
        outcome.message = formatStatus(getLocalizedString("The server refused the login: %@"), {file.error});
      } else if (!outcome.cancelled) {
        outcome.message = formatStatus(getLocalizedString("The server cannot be reached: %@"), {file.error});
      }
    }
    outcome.files.push_back(std::move(file));
  }
  curl_easy_cleanup(easy);
  job->networkStream = nullptr;
  // Covers a cancel seen between two files, where no transfer was there to abort. A cancel that
  // comes after the last file also counts as cancelled.
  if (job->cancelled.load()) outcome.cancelled = true;
  // The sizes are compared because a stopped loop leaves fewer entries than names, and those few
  // could all have been sent.
  outcome.succeeded = !outcome.cancelled && outcome.files.size() == job->names.size() &&
                      std::all_of(outcome.files.begin(), outcome.files.end(), [](const auto& f) { return f.sent; });
  ftpReport(job, std::move(outcome));
}

}  // namespace

ODFTPUploader::ODFTPUploader() = default;

ODFTPUploader::~ODFTPUploader() {
  // An upload still running is answered here, before the destructor returns. reported is set
  // first, so the worker's later report is dropped; the worker keeps its own hold on the Job and
  // stops at the flag.
  if (!isSending()) return;
  job_->cancelled = true;
  job_->reported = true;
  ODFTPUploadOutcome outcome;
  outcome.cancelled = true;
  CompletionHandler handler = std::move(job_->completionHandler);
  job_->completionHandler = {};
  job_->observer = {};
  if (handler) handler(outcome);
}

// Stays true until the report has run on the main thread, even when the worker is already done.
bool ODFTPUploader::isSending() const { return job_ && !job_->reported; }

void ODFTPUploader::cancel() {
  // Only raises the flag. The completion handler still comes later, with the outcome marked as
  // cancelled.
  if (isSending()) job_->cancelled = true;
}

bool ODFTPUploader::uploadFile(const std::string& name, const std::string& parentDir, CompletionHandler handler) {
  return uploadFiles({name}, parentDir, loadFTPUploadSettings(), std::move(handler));
}

bool ODFTPUploader::uploadFiles(std::vector<std::string> names, const std::string& parentDir,
                                const ODFTPUploadSettings& settings, CompletionHandler handler,
                                ItemObserver observer) {
  // One upload at a time for each uploader. On false the handler is dropped without a call; on
  // true it gets an outcome, even when the settings name no server.
  if (isSending()) return false;
  auto job = std::make_shared<Job>();
  job->names = std::move(names);
  job->parentDir = parentDir;
  job->settings = settings;
  job->completionHandler = std::move(handler);
  job->observer = std::move(observer);
  job_ = job;
  const std::optional<std::string> address = ftpSmartURL(settings.server, settings.path);
  const std::optional<std::string> base = address ? ftpTransferBase(*address) : std::nullopt;
  if (!base) {
    ODFTPUploadOutcome outcome;
    outcome.message = getLocalizedString("The upload settings name no FTP server.");
    for (const std::string& name : job->names)
      outcome.files.push_back({name, false, outcome.message});
    ftpReport(job, std::move(outcome));
    return true;
  }
  job->base = *base;
  // Everything the worker reads is set before this; the queue's mutex makes it visible to the
  // other thread.
  FTPUploadQueue::shared().post([job] { ftpRunJob(job); });
  return true;
}

// ---- The request of the activity window -------------------------------------------

namespace {

std::vector<ODUploadItem> ftpRequestItems(const std::vector<std::string>& names, const std::string& parentDir) {
  std::vector<ODUploadItem> items;
  for (const std::string& name : names) {
    // Folders get no row, so the rows do not line up with the names: "trip/" and "trip/a.jpg" give
    // the one item "a.jpg".
    if (!name.empty() && name.back() == '/') continue;
    items.push_back({{kODRequestFileNameKey, std::filesystem::path(name).filename().string()},
                     {kODRequestFilePathKey, (std::filesystem::path(parentDir) / name).string()}});
  }
  return items;
}

/// A reason as the end of a sentence: lower case first unless it is a name in capitals,
/// one full stop at its end.
std::string ftpReasonInSentence(std::string reason) {
  if (reason.empty()) return "the server gave no reason.";
  // "Access denied" becomes "access denied.", while "TLS failed" keeps its capitals because its
  // second letter is not lower case.
  if (reason.size() > 1 && std::isupper(static_cast<unsigned char>(reason[0])) &&
      std::islower(static_cast<unsigned char>(reason[1])))
    reason[0] = char(std::tolower(static_cast<unsigned char>(reason[0])));
  if (reason.back() != '.') reason += '.';
  return reason;
}

}  // namespace

// The base class is initialised before the members, so ftpRequestItems reads both arguments before
// they are moved from.
ODFTPUploadRequest::ODFTPUploadRequest(std::vector<std::string> names, std::string parentDir)
    : ODUploadRequest(ftpRequestItems(names, parentDir)), names_(std::move(names)), parentDir_(std::move(parentDir)) {}

std::string ODFTPUploadRequest::requestService() const { return getLocalizedString("Web Server"); }

bool ODFTPUploadRequest::start(const ODFTPUploadSettings& settings) {
  setInProgress(true);
  setStatus(getLocalizedString("Connecting to the server"));
  const bool started = uploader_.uploadFiles(
      names_, parentDir_, settings, [this](const ODFTPUploadOutcome& outcome) { finished(outcome); },
      [this](std::size_t index) {
        // The index counts names_, folders included, not the request's items.
        if (index >= names_.size()) return;
        const std::string& name = names_[index];
        setStatus(formatStatus(getLocalizedString(!name.empty() && name.back() == '/' ? "Making folder \"%@\"" : "Uploading \"%@\""),
                               {name}));
      });
  if (!started) setInProgress(false);
  return started;
}

void ODFTPUploadRequest::cancel() { uploader_.cancel(); }

void ODFTPUploadRequest::finished(const ODFTPUploadOutcome& outcome) {
  outcome_ = outcome;
  std::vector<std::string> failed;
  for (const ODFTPFileOutcome& f : outcome.files)
    if (!f.sent) failed.push_back(f.error.empty() ? f.name : f.name + " (" + f.error + ")");
  std::string status;
  // The order decides the text: a cancel is named before any message, and the list of failed
  // names, folders among them, is used only when no single reason ended the upload.
  if (outcome.succeeded) {
    status = getLocalizedString("Upload completed successfully");
  } else if (outcome.cancelled) {
    status = getLocalizedString("Request was canceled.");
  } else if (!outcome.message.empty()) {
    status = outcome.message;
  } else {
    std::string list;
    for (const std::string& f : failed) list += (list.empty() ? "" : ", ") + f;
    status = formatStatus(getLocalizedString("Failed to upload %d of %d files: %@"),
                          {std::to_string(failed.size()), std::to_string(names_.size()), list});
  }
  setCompletedOK(outcome.succeeded);
  setInProgress(false);
  setStatus(status);
  // One notice for the whole upload: each file that did not go up, with its reason.
  LeftOutFiles notSent = leftOutBefore_;
  // An upload that stopped (a refused login, a server gone) says so once for the files
  // from the one it stopped at on, not once a file.
  const bool stoppedEarly = !outcome.message.empty() && !outcome.cancelled;
  // If the fourth of ten files stops the upload, outcome.files holds 4 entries and stoppedAt is 3:
  // files 0 to 2 are judged one by one, and 3 to 9 share one sentence as 7 files.
  const std::size_t stoppedAt = stoppedEarly && !outcome.files.empty() ? outcome.files.size() - 1 : outcome.files.size();
  for (std::size_t i = 0; i < outcome.files.size() && i < stoppedAt; ++i) {
    const ODFTPFileOutcome& f = outcome.files[i];
    // A folder that could not be made is not named in the notice, though the status text counts
    // it.
    if (f.sent || (!f.name.empty() && f.name.back() == '/')) continue;
    const std::string path = (std::filesystem::path(parentDir_) / f.name).string();
    // rfind from position 0 only asks whether the text starts so; such a reason is a full sentence
    // and is added as it stands.
    if (f.error.rfind("The file ", 0) == 0)
      notSent.add(path, f.error);  // the whole-picture check's own sentence
    else
      notSent.addWithReason(path, "was not uploaded: " + ftpReasonInSentence(f.error));
  }
  // The names the upload never reached.
  std::size_t unsent = 0;
  std::string first;
  for (std::size_t i = stoppedAt; i < names_.size(); ++i) {
    const std::string& name = names_[i];
    if (name.empty() || name.back() == '/') continue;
    if (stoppedEarly) {
      if (first.empty()) first = name;
      // Only counted here; the sentence after the loop names the first of them. After a cancel the
      // names not reached are left out without a word.
      ++unsent;
    } else if (!outcome.cancelled) {
      notSent.addWithReason((std::filesystem::path(parentDir_) / name).string(), "was not uploaded.");
    }
  }
  notice_ = notSent.notice();
  if (stoppedEarly && unsent > 0) {
    const std::string files = unsent == 1 ? "The file " + std::filesystem::path(first).filename().string() + " was"
                                          : std::to_string(unsent) + " files, from " +
                                                std::filesystem::path(first).filename().string() + " on, were";
    notice_ += (notice_.empty() ? "" : " ") + files + " not uploaded: " + ftpReasonInSentence(outcome.message);
  }
  if (showsNotice_ && !notice_.empty()) {
    HostAlert alert;
    alert.message = notice_;
    alert.buttons = {"OK"};
    hostServices().alert(alert);
  }
  if (finished_) {
    // Moved out and cleared before the call, so it runs once. Nothing touches the request after
    // the call.
    std::function<void()> observer = std::move(finished_);
    finished_ = {};
    observer();
  }
}

// ---- The browser's command ---------------------------------------------------------

std::shared_ptr<ODFTPUploadRequest> uploadPathsByFTP(const std::vector<std::string>& paths) {
  // Also guards paths.front() further down.
  if (paths.empty()) return nullptr;
  // A file reached by two entries goes up once; an entry that reaches no file is named.
  LeftOutFiles leftOut;
  std::vector<std::string> distinct = distinctSelectionFiles(paths, &leftOut);
  std::vector<std::string> reached;
  for (const std::string& path : distinct) {
    std::error_code ec;
    if (std::filesystem::exists(path, ec))
      reached.push_back(path);
    else
      leftOut.addWithReason(path, entryKindReason(path));
  }
  std::vector<std::string> names = collectUploadPaths(reached);
  // Without names there is no request to carry the reasons to its end, so they are shown at once.
  if (names.empty()) {
    if (!leftOut.empty()) {
      HostAlert alert;
      alert.message = leftOut.notice();
      alert.buttons = {"OK"};
      hostServices().alert(alert);
    }
    return nullptr;
  }
  // The folder of the first path given becomes the one that all names are joined to, even if that
  // path itself was left out above.
  const std::string folder = std::filesystem::path(paths.front()).parent_path().string();
  auto request = std::make_shared<ODFTPUploadRequest>(std::move(names), folder);
  // Has to be set before start, since finished begins its notice with these files.
  request->setLeftOutBefore(std::move(leftOut));
  request->setShowsNoticeAtEnd(true);
  // The activity list owns the request (and its uploader) until it is cleared.
  ODPSActivityModel::shared().addRequest(request);
  ODFTPUploadSettings settings = loadFTPUploadSettings();
  // Not part of the stored settings, so it is set for each upload of this command.
  settings.wholePicturesOnly = true;
  if (!request->start(settings)) return nullptr;
  return request;
}

void installFTPUploader() {
  // True means that a request was started, not that the files arrived; the outcome comes later
  // through the request.
  setFTPUploadHandler([](const std::vector<std::string>& paths) { return uploadPathsByFTP(paths) != nullptr; });
}

}  // namespace od
