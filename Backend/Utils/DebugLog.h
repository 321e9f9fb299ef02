// Diagnostic messages that appear only when the program was launched with a logging
// switch: "-Log" (general), "-LogBrowser", "-LogSlideShow". A message goes to standard
// error as one line: "[OD] ", the time, the process name and ids, then the text.
// When the switch is off nothing is formatted.
#pragma once

#include <string>
#include <vector>

namespace od {

void logDebugMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logBrowserDebugMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logSlideShowDebugMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Each switch is decided once, at its first message, from the process's launch
/// arguments; an argument turns a switch on only when it equals the switch whole
/// ("-Log" does not turn on "-LogBrowser"). The launcher may decide all three from
/// the arguments it was given instead, before any message is logged.
void setDebugLogArguments(const std::vector<std::string>& arguments);

}  // namespace od
