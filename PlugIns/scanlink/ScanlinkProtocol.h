// The contract between the application and the scanlink plug-in (scanlink.so in the
// built-in plug-ins folder beside the executable). The plug-in holds the whole
// conversation with the scanners (over SANE); the application creates one interface
// through the exported factory and from then on calls only the methods below. The
// plug-in answers through the host's post function only: notifications whose names
// begin with "kScanlink", whose information carries the page geometry and the pixels.
//
// Header-only and free of any library: both sides include it.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace od::scanlink {

/// Values by key, as the application's notification centre carries them: integers are
/// std::int64_t, strings std::string, pixel data std::vector<std::uint8_t>.
using Info = std::map<std::string, std::any>;

inline constexpr const char* kDidSelectDataSource = "kScanlinkDidSelectDataSourceNotification";
inline constexpr const char* kDataCaptureWillStart = "kScanlinkDataCaptureWillStartNotification";
inline constexpr const char* kDataCaptureWillStartPage = "kScanlinkDataCaptureWillStartPageNotification";
inline constexpr const char* kDataCaptureProgress = "kScanlinkDataCaptureProgressNotification";
inline constexpr const char* kDataCaptureDidFinishPage = "kScanlinkDataCaptureDidFinishPageNotification";
inline constexpr const char* kDataCaptureDidFinish = "kScanlinkDataCaptureDidFinishNotification";
inline constexpr const char* kAppDidTerminate = "kScanlinkAppDidTerminateNotification";

/// The refusals told to the user, in the plug-ins and in the application alike.
inline constexpr const char* kThreePassRefusal = "This scanner delivers colours in three passes, which is not supported";
inline constexpr const char* kPageTooLargeRefusal = "The scanner announced a page this program cannot hold";
/// A page the device failed on before its end (a jam, a lost connection): it is not
/// kept. The page's end notification then carries {"failed": 1, "reason": this}.
inline constexpr const char* kPageFailedReason = "The scanner reported an error before the page ended";

/// What the application lends the plug-in; every member is set by the host.
struct ScanlinkHost {
  /// Posts a notification synchronously on the application's default centre.
  std::function<void(const std::string& name, Info info)> post;
  /// The application's preferences: a string value (empty when none), and its change
  /// (null removes the key), written through at once.
  std::function<std::string(const std::string& key)> readString;
  std::function<void(const std::string& key, const std::string* value)> writeString;
  /// A line for the system log (standard error).
  std::function<void(const std::string& line)> log;
  /// Tells the user of a failure (the application's alert).
  std::function<void(const std::string& message)> alert;
  /// SANE is one per process, shared by every plug-in: the count of open SANE sessions
  /// changed by change, answering the count after it. Only the first session starts
  /// SANE and only the last ends it; without it each session does both.
  std::function<int(int change)> saneSessions;
};

class ScanlinkProtocol {
 public:
  virtual ~ScanlinkProtocol() = default;
  /// Opens the device manager if needed and lets the user choose a scanner; true when
  /// one was chosen. The manager stays open.
  virtual bool twainSelectDataSource() = 0;
  /// Opens the manager, takes the scanner of that name (the chooser when none has it),
  /// opens it and shows its settings window; true when the scan is under way.
  virtual bool twainAcquire(const std::string& sourceName, bool withCallbacks) = 0;
  /// Opens the manager if needed and tells, without a window, whether a scan can start:
  /// the manager lists a scanner, or a scanner of that name is kept (one the list does
  /// not show, a network scanner, is tried by name).
  virtual bool twainFindsAScanner(const std::string& sourceName) = 0;
  /// Ends the scan the settings window holds, as its Done does: the scan's end (and what
  /// the application asks there) follows once the window's wait for the next page is
  /// over. False when no settings window is open.
  virtual bool twainEndSession() = 0;
};

/// The one exported C entry: a new interface over the host (which must outlive it);
/// the caller owns the result.
using ScanlinkFactory = ScanlinkProtocol* (*)(const ScanlinkHost* host);
inline constexpr const char* kScanlinkFactorySymbol = "ScanlinkCreateInterface";
inline constexpr const char* kScanlinkFileName = "scanlink.so";

}  // namespace od::scanlink
