// Reporting the core's messages and notes to the user, by report mode.
//
// A message goes to the running script as its result, to the caller's message text,
// to the console and log of a batch, browser or slide-show run, or to an alert,
// depending on the context and the mode. Alerts and console lines go through the
// host services (HostServices.h), so headless runs stay quiet.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// Report modes of the message routines; any other value reports by alert.
enum ReportMode : SInt16 {
  kReportByAlert = 0,
  kReportToBatch = 1,
  kReportToSlideShow = 2,
  kReportToBrowserPreview = 4,
};

/// Appends a message and a file path (empty for none) to the run's log; by default
/// the core's log file (writeBackendLog, BackendLog.h). A host or test may install
/// its own; null puts the log file back.
using MessageLogAppender = std::function<void(const std::string& message, const std::string& path)>;
void setMessageLogAppender(MessageLogAppender appender);

/// Replaces the first "#" of the template by first and then the first "#" after it
/// by second; text put in is never searched again.
std::string fillNumberedPlaceholders(std::string_view templateText, std::string_view first,
                                     std::string_view second);

/// Reports a message through the context by mode. While a script runs on the context
/// (or the silent-mode preference is on) the message becomes the script result with
/// script error -1; while messageNormal is off it is kept in messageStr; else a batch
/// logs it (and with "ODConvertAndModifySaveErrorsToLog" appends it to the run's log,
/// with "ODConvertAndModifyShowErrorMessage" asks whether to stop), a browser preview
/// logs it (and appends it while browserCreatesLog is on), a slide show logs it, and
/// any other mode shows an alert. "ODUseVerboseConsole" logs every message first.
void reportMessageByMode(ODBContextManager& context, const std::string& message, SInt16 mode);
/// How many messages reportMessageByMode has reported on the calling thread: the open
/// road compares it before and after its readers, so that a file a reader refused with a
/// message of its own is not asked about a second time as a file of unknown format.
std::uint64_t messagesReportedOnThisThread();

/// What a batch run could not do, gathered for the window that started it: the batch
/// messages of files that failed, and the names of the files left unwritten because
/// their target existed (a skip answer). While a Scope is open on a thread, that
/// thread's batch messages and skips are added here as well as reported as usual; a run
/// that hands files to other threads opens a Scope there with current(). Adding takes
/// the report's own lock and calls nothing out.
class BatchRunReport {
 public:
  struct Contents {
    /// A sentence for each file that failed, the last said of it (a file its reader and
    /// the run both name is named once, in the run's words), and each failure of no file.
    std::vector<std::string> failures;
    std::vector<std::string> skipped;
    /// The files the failures are of (a failure of no file counts as one of its own).
    std::size_t failedFiles = 0;
    bool empty() const { return failures.empty() && skipped.empty(); }
  };

  /// A failure while the run worked on the file (empty: of no file).
  void addFailure(std::string message, const std::string& file = {});
  void addSkipped(std::string name);
  Contents contents() const;

  /// The report whose Scope is open on the calling thread, or null.
  static BatchRunReport* current();

  class Scope {
   public:
    explicit Scope(BatchRunReport* report);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    BatchRunReport* previous_;
  };

 private:
  mutable std::mutex mutex_;
  Contents contents_;
  /// Each failed file with the place of its sentence in the failures.
  std::map<std::string, std::size_t> failedFiles_;
};

/// The command line converts one file and no batch runs: what is reported in the
/// batch's mode is logged as the command's error ("Error: …", not "Error during batch: …").
/// Set by the command for the process (off again for tests).
void setReportingForSingleCommand(bool on = true);

/// Notes a file left unwritten on a skip answer in the calling thread's run report.
void noteBatchFileSkipped(const std::string& name);

/// Reports numbered message `number` with its placeholders filled; a number without
/// a message, or with the empty message, reports nothing.
void reportNumberedMessage(ODBContextManager& context, SInt32 number, std::string_view first,
                           std::string_view second, SInt16 mode);

/// Shows numbered note `number` with its first "#" replaced by text: as a note with a
/// "show next time" box when notifications are on, silent mode is off, no script
/// runs, the mode is not a slide-show or browser run and the user has not turned the
/// note off (user default "ODNoteDonShow_<number>"). A batch with
/// "ODConvertAndModifySaveErrorsToLog" and a browser run with browserCreatesLog write
/// it to the log instead.
void showNumberedNote(ODBContextManager& context, SInt32 number, std::string_view text, SInt16 mode);

/// While one lives on a thread, what that thread reports in a mode that would show an
/// alert or a note is reported as a browser preview's message instead (logged, never
/// shown): previews are made of many files at once on workers, and a damaged file must
/// not put a modal alert in front of the browser for each one. Scopes nest.
class BrowserPreviewReports {
 public:
  BrowserPreviewReports();
  ~BrowserPreviewReports();
  BrowserPreviewReports(const BrowserPreviewReports&) = delete;
  BrowserPreviewReports& operator=(const BrowserPreviewReports&) = delete;
  /// A scope lives on the calling thread.
  static bool active();
};

}  // namespace od
