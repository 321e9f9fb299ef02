// The command-line half of the entry point: with three or more arguments the scan
// looks for a batch mode; with one, the core starts, the mode runs without a window and
// its result becomes the process status. Without one the interface takes over.
#pragma once

#include <optional>
#include <string>

namespace od {

class ODProgressWindowController;

/// Status of a command line the program cannot run (unknown option, missing value).
inline constexpr int kCommandLineUsageError = 2;

/// The status of the batch run, or nothing when the interface is to start (fewer than
/// three arguments, or no mode among them).
std::optional<int> runCommandLine(int argc, const char* const* argv);

/// Starts the core for a batch run: the bridge's core start, the built-in readers and
/// writers, no undo copies, and the progress line on standard error.
void startCommandLineCore();

/// A batch run keeps no undo copies: nobody can undo its steps. The preferences record
/// is not saved after a batch run, so this holds for the run only.
void keepNoUndoCopies();

/// The progress line of a long run: title, per cent, used and remaining time.
std::string progressLineText(const ODProgressWindowController& window);

}  // namespace od
