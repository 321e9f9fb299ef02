/*
 * Turns paths and file URLs into folders, names, resolved paths, visibility and label colours,
 * compares URLs, and follows one file through changes in its folder. The free functions keep no
 * state: they ask the file system at the time of the call, except the comparison, which works on
 * the text alone. The presenter remembers its file by device and inode, not by name. When told
 * that the folder changed, it uses them to decide whether the file was edited, renamed there or is
 * gone, and tells its delegate.
 */
#include "Browser/ImageVerifier/ODURLExtensions.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "Backend/Utils/Files/ODFileManagerExtensions.h"
#include "Backend/Utils/HostServices.h"
#include "Browser/ImageVerifier/VerifierPaths.h"

namespace od {

namespace {

namespace fs = std::filesystem;
using verifier::isDirectoryPath;

std::string parentOf(const std::string& path) { return verifier::splitPath(path).first; }
std::string lastComponent(const std::string& path) { return verifier::splitPath(path).second; }

/// The path of a file URL ("file://" and its host stripped), the path itself otherwise;
/// none for any other scheme.
std::optional<std::string> filePathOf(const std::string& url) {
  if (url.rfind("file://", 0) == 0) {
    const std::size_t slash = url.find('/', 7);
    return slash == std::string::npos ? std::string("/") : url.substr(slash);
  }
  if (!url.empty() && url.front() == '/') return url;
  return std::nullopt;
}

std::string lower(std::string s) {
  // The character goes through unsigned char because tolower is undefined for negative values,
  // which bytes above 127 can be in a plain char.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

// The flags tell an empty part from an absent one: "/a?" has a query that is empty, "/a" has none.
struct URLParts {
  std::string scheme, host, port, path, query;
  bool hasScheme = false, hasHost = false, hasPort = false, hasQuery = false;
};

URLParts partsOf(const std::string& url) {
  URLParts p;
  std::string rest = url;
  const std::size_t colon = rest.find(':');
  const std::size_t firstSlash = rest.find('/');
  // A colon after the first slash belongs to the path, so "/a:b" has no scheme.
  if (colon != std::string::npos && (firstSlash == std::string::npos || colon < firstSlash)) {
    p.scheme = rest.substr(0, colon);
    p.hasScheme = true;
    rest = rest.substr(colon + 1);
  }
  if (rest.rfind("//", 0) == 0) {
    rest = rest.substr(2);
    const std::size_t end = rest.find_first_of("/?#");
    std::string authority = rest.substr(0, end);
    rest = end == std::string::npos ? std::string() : rest.substr(end);
    const std::size_t at = authority.rfind('@');
    if (at != std::string::npos) authority = authority.substr(at + 1);
    const std::size_t portColon = authority.rfind(':');
    // A colon inside the brackets of an IPv6 host is no port separator: in "[::1]" a bracket
    // follows the last colon, in "[::1]:80" none does and the port is "80".
    if (portColon != std::string::npos && authority.find(']', portColon) == std::string::npos) {
      p.port = authority.substr(portColon + 1);
      p.hasPort = true;
      authority = authority.substr(0, portColon);
    }
    p.host = authority;
    p.hasHost = true;
  }
  // The fragment is cut before the query is looked for, so the question mark in "/a#b?c" does not
  // start one.
  const std::size_t hash = rest.find('#');
  if (hash != std::string::npos) rest = rest.substr(0, hash);
  const std::size_t question = rest.find('?');
  if (question != std::string::npos) {
    p.query = rest.substr(question + 1);
    p.hasQuery = true;
    rest = rest.substr(0, question);
  }
  p.path = rest;
  return p;
}

}  // namespace

// Looks one level up at most; the item itself need not exist as long as its parent is a folder.
std::optional<std::string> directoryURL(const std::string& path) {
  if (path.empty()) return std::nullopt;
  if (isDirectoryPath(path)) return path;
  const std::string parent = parentOf(path);
  if (!parent.empty() && isDirectoryPath(parent)) return parent;
  return std::nullopt;
}

std::optional<std::string> URLByChangingFileName(const std::string& url, const std::string& name) {
  const std::optional<std::string> path = filePathOf(url);
  if (!path) return std::nullopt;
  std::optional<std::string> folder = directoryURL(*path);
  if (!folder) return std::nullopt;
  if (name.empty()) return folder;
  return (fs::path(*folder) / name).string();
}

std::string fileName(const std::string& path) {
  std::error_code error;
  // symlink_status looks at the link itself, so a link whose target is missing still has a name.
  if (path.empty() || !fs::exists(fs::symlink_status(path, error)) || isDirectoryPath(path)) return std::string();
  return lastComponent(path);
}

std::optional<std::string> URLByResolvingSymlinksAndAliasInPath(const std::string& path, bool, bool) {
  if (path.empty()) return std::nullopt;
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved)) return std::string(resolved);
  if (errno == ELOOP) {
    // A chain of links that comes back to a link already passed: the item itself.
    hostServices().log("Alias at URL '" + path + "' points to itself");
    return path;
  }
  // A path that does not exist (or a broken link): the part that exists resolved, the
  // rest as written, as the platform's resolution of links gives it.
  std::error_code error;
  // With "/link" leading to "/data" and no "new" in it, "/link/new/a.jpg" becomes
  // "/data/new/a.jpg". If even this fails the path comes back as given, so only an empty path
  // yields no value.
  const fs::path weak = fs::weakly_canonical(path, error);
  return error ? path : weak.string();
}

std::optional<std::string> fileURLByResolvingPath(const std::string& path, bool doMount) {
  return URLByResolvingSymlinksAndAliasInPath(path, doMount, false);
}

// Either pointer may be null. Both answers are set to false first and stay so when stat fails, as
// it does for a broken link; since stat follows links, a link to a folder counts as a folder.
void getIsFileVisible(const std::string& path, bool* visible, bool* isFolder) {
  if (visible) *visible = false;
  if (isFolder) *isFolder = false;
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return;
  if (isFolder) *isFolder = S_ISDIR(st.st_mode);
  if (visible) *visible = lastComponent(path).rfind('.', 0) != 0 && isFileVisibleAtPathWithNoFilter(path);
}

bool isEquivalent(const std::string& a, const std::string& b) {
  if (a == b) return true;
  const URLParts x = partsOf(a), y = partsOf(b);
  return x.hasScheme == y.hasScheme && lower(x.scheme) == lower(y.scheme) && x.hasHost == y.hasHost &&
         lower(x.host) == lower(y.host) && x.path == y.path && x.hasPort == y.hasPort && x.port == y.port &&
         x.hasQuery == y.hasQuery && x.query == y.query;
}

std::optional<std::string> labelColor(const std::string& path) {
  static const char* const kColours[8] = {nullptr,   "#a8a8a8", "#8fd14f", "#c18ae6",
                                          "#59a9f5", "#f5d63d", "#f0554d", "#f7a53b"};
  std::error_code error;
  if (path.empty() || !fs::exists(path, error)) return std::nullopt;
  const long label = labelAtPath(path);
  // Keeps the index inside the table and off its null first entry, from which no string may be
  // built.
  if (label < 1 || label > 7) return std::nullopt;
  return std::string(kColours[label]);
}

// ---- ODFilePresenter ------------------------------------------------------------------------

std::shared_ptr<ODFilePresenter> ODFilePresenter::make(const std::string& url,
                                                       std::weak_ptr<ODFilePresenterDelegate> delegate,
                                                       ODFileSystemListener* listener) {
  // The presenter has to be owned by a shared_ptr: start and stop pass on weak_from_this, which is
  // empty otherwise.
  return std::shared_ptr<ODFilePresenter>(new ODFilePresenter(url, std::move(delegate), listener));
}

// Takes the identity and the first modification time and size that folderDidChange compares with.
// lstat makes a link itself the item followed, not its target. current_ is copied from url_, so
// url_ must stay declared before it.
ODFilePresenter::ODFilePresenter(std::string url, std::weak_ptr<ODFilePresenterDelegate> delegate,
                                 ODFileSystemListener* listener)
    : url_(std::move(url)), current_(url_), delegate_(std::move(delegate)), listener_(listener) {
  struct stat st;
  if (::lstat(current_.c_str(), &st) == 0) {
    device_ = std::uint64_t(st.st_dev);
    inode_ = std::uint64_t(st.st_ino);
    modifiedNanoseconds_ = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    size_ = std::int64_t(st.st_size);
  }
}

ODFilePresenter::~ODFilePresenter() = default;

// Observes the parent folder, because a rename or removal shows there. A listener passed to make
// is kept as a plain pointer and must still exist when start or stop is called.
void ODFilePresenter::start() {
  ODFileSystemListener& listener = listener_ ? *listener_ : ODFileSystemListener::sharedListener();
  listener.addObserver(weak_from_this(), parentOf(current_));
}

void ODFilePresenter::stop() {
  ODFileSystemListener& listener = listener_ ? *listener_ : ODFileSystemListener::sharedListener();
  listener.removeObserver(weak_from_this());
}

// Without a delegate the completion is run here with null, so a caller waiting for it is still
// answered; with one, calling it is left to the delegate.
void ODFilePresenter::accommodatePresentedItemDeletion(const std::function<void(const std::string*)>& completion) {
  if (auto d = delegate()) d->presentedItemAccommodateDeletion(*this, completion);
  else if (completion) completion(nullptr);
}

void ODFilePresenter::presentedItemDidMoveToURL(const std::string& url) {
  if (auto d = delegate()) d->presentedItemDidMoveToURL(*this, url);
}

void ODFilePresenter::folderDidChange(const ODNotificationCenter::Notification&) {
  // Deletion is final: once it has been told, later notifications are ignored.
  if (gone_) return;
  struct stat st;
  // An inode number is unique only within its device, so both must match. Another file put under
  // the same name fails this test.
  if (::lstat(current_.c_str(), &st) == 0 && std::uint64_t(st.st_ino) == inode_ && std::uint64_t(st.st_dev) == device_) {
    // Still there under its name: tell of new contents once per change.
    const std::int64_t modified = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    // The new values are stored before the delegate is called, so a further notification caused by
    // some other file in the folder stays silent.
    if (modified != modifiedNanoseconds_ || std::int64_t(st.st_size) != size_) {
      modifiedNanoseconds_ = modified;
      size_ = std::int64_t(st.st_size);
      if (auto d = delegate()) d->presentedItemDidChange(*this);
    }
    return;
  }
  // The name no longer leads to the item: look for it under another name in its folder.
  const std::string folder = parentOf(current_);
  std::error_code error;
  // Only this folder is searched, not its subfolders, so a file moved elsewhere ends as a
  // deletion. The error_code forms keep the iteration from throwing when the folder cannot be
  // read.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (::lstat(it->path().c_str(), &st) == 0 && std::uint64_t(st.st_ino) == inode_ &&
        std::uint64_t(st.st_dev) == device_) {
      // Updated before the delegate hears of it, so the next notification checks the new name.
      current_ = it->path().string();
      presentedItemDidMoveToURL(current_);
      return;
    }
  }
  gone_ = true;
  accommodatePresentedItemDeletion([](const std::string*) {});
}

}  // namespace od
