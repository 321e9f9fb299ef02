// Reporting the core's messages and notes to the user, by report mode.
//
// A message goes to the running script as its result, to the caller's message text,
// to the console and log of a batch, browser or slide-show run, or to an alert,
// depending on the context and the mode. Alerts and console lines go through the
// host services (HostServices.h), so headless runs stay quiet.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// Report modes of the message routines; any other value reports by alert.
enum ReportMode : SInt16 {
  kReportByAlert = 0,
  kReportToBatch = 1,
  kReportToSlideShow = 2,
  kReportToBrowserPreview = 4,
};

/// The part of a backend context that the message routines read and write: the
/// script result, the caller's message text, the preferences that steer reporting
/// and the abort flag of a batch.
struct ReportContext {
  /// While a script runs (or in silent mode) a message becomes the script result
  /// with script error -1.
  bool scriptActive = false;
  std::string scriptResultStr;
  OSErr scriptFehler = 0;
  /// Preference useSilentModeForNotifications.
  bool useSilentModeForNotifications = false;
  /// When off, a message is kept in messageStr for the caller instead of reported.
  bool messageNormal = true;
  std::string messageStr;
  /// User default "ODUseVerboseConsole": every message also goes to the console.
  bool useVerboseConsole = false;
  /// Batch runs: user defaults "ODConvertAndModifySaveErrorsToLog" and
  /// "ODConvertAndModifyShowErrorMessage", the file being converted, and the flag
  /// that stops the batch.
  bool convertAndModifySaveErrorsToLog = false;
  bool convertAndModifyShowErrorMessage = false;
  std::string fileInProgress;
  bool abortValue = false;
  /// Browser previews: preference browserCreatesLog.
  bool browserCreatesLog = false;
  /// Notes: shown only while notifications are on; the numbers of the notes the
  /// user asked not to see again.
  bool showNotifications = true;
  std::set<SInt32> notesTurnedOff;
  /// Appends a message and a file path to the run's log file; set by the owner of
  /// the log (nothing is written while it is empty).
  std::function<void(const std::string& message, const std::string& path)> appendToLog;
};

/// Replaces the first "#" of the template by first and then the first "#" after it
/// by second; text put in is never searched again.
std::string fillNumberedPlaceholders(std::string_view templateText, std::string_view first,
                                     std::string_view second);

/// Reports a message through the context by mode (see ReportContext).
void reportMessageByMode(ReportContext& context, const std::string& message, SInt16 mode);

/// Reports numbered message `number` with its placeholders filled; a number without
/// a message, or with the empty message, reports nothing.
void reportNumberedMessage(ReportContext& context, SInt32 number, std::string_view first,
                           std::string_view second, SInt16 mode);

/// Shows numbered note `number` with its first "#" replaced by text: as a note with a
/// "show next time" box when notifications are on, silent mode is off, no script
/// runs, the mode is not a batch, slide-show or browser run and the user has not
/// turned the note off; batch and browser runs write it to their logs instead.
void showNumberedNote(ReportContext& context, SInt32 number, std::string_view text, SInt16 mode);

}  // namespace od
