// The core's log file, the conversion protocol of batch runs, and the helpers that run
// alert code on the main thread.
//
// Both logs live in the user's "Ordalith" data folder ($XDG_DATA_HOME/Ordalith, else
// ~/.local/share/Ordalith), made on the first write: the log file "Ordalith.log" and
// the protocol named by its localized log-file name ("OD <Convert> Protocol").
// Entries of the log file are written through the shared context's serial queue, so
// entries of concurrent jobs never interleave; each caller waits for its entry.
#pragma once

#include <functional>
#include <string>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// The folder both logs go into; empty when no home folder is known.
std::string backendLogFolderPath();
/// The log file's path; empty when no home folder is known.
std::string backendLogFilePath();

/// Opens the file for appending (created empty, mode 0600, when missing), appends the
/// text and closes it; answers whether the file could be opened.
bool appendStringToFile(const std::string& path, const std::string& text);

/// Appends one entry: "<short date> <short time> <path or nothing>" and the message,
/// each on its own line. A null path writes an empty one.
void writeBackendLog(const std::string& message, const std::string* pathOrNull);
/// writeBackendLog with the file's path (empty for null or a path above 2048 bytes).
void logMessageForFile(const std::string& message, const FSRef* file);
/// logMessageForFile with the general label of that number.
void logStringForFile(SInt32 labelNumber, const FSRef* file);

/// Appends one line to the conversion protocol named by the log-file name of
/// labelNumber: first path, text1, second path, text2 and a carriage return, without
/// separators of its own. A new protocol file gets type 'TEXT' and creator 'ttxt'.
void appendConversionProtocolLine(const std::string& text1, const std::string& text2, SInt32 labelNumber,
                                  const FSRef* first, const FSRef* second);

/// Answers of showStandardAlert.
enum : SInt16 { kAlertDefaultReturn = 1, kAlertAlternateReturn = 0, kAlertOtherReturn = -1 };
/// Shows an alert through the host with up to three buttons (empty titles are left
/// out; no button at all gives "OK") on the main thread and answers which was chosen.
SInt16 showStandardAlert(const std::string& title, const std::string& message, const std::string& defaultButton,
                         const std::string& alternateButton, const std::string& otherButton);
/// Runs the work on the main thread and waits for it (at once when already there).
void runOnMainThreadSync(const std::function<void()>& work);

}  // namespace od
