// Starting another program on a file the user hands to it (the external editor): the
// program's words come from its desktop entry's Exec line or are its own path, and it is
// started directly, without a shell of ours, in a session of its own so that it outlives
// this program. The start is watched for a few seconds on a thread of its own: an exec
// that fails, or an end with status 126 or 127 (what env, sh and the system's exec answer
// for a program that is not there or cannot be run), is a start that failed.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace od {

/// Told on the main thread, with the reason, when the program did not start.
using ODEditorStartFailed = std::function<void(const std::string& reason)>;

/// The words that start the desktop entry at entryPath on the file: its Exec value with
/// the entry's escapes undone, its field codes expanded (%f %F the file, %u %U its URL,
/// %i the icon, %c the name, %k the entry, %% a percent sign; the deprecated ones go)
/// and its quoting removed as the shell would, with nothing else of a shell (no
/// variables, no globbing). Empty when the entry has no Exec or its quoting is broken.
std::vector<std::string> desktopEntryCommand(const std::string& entryPath, const std::string& file);

/// Starts words[0] (searched on PATH when it has no slash) with the rest as its
/// arguments, and returns at once. When the start fails within watch, failed runs on the
/// main thread with why, naming the program. What the program writes to its error
/// output still reaches ours.
void startEditorProgram(std::vector<std::string> words, ODEditorStartFailed failed,
                        std::chrono::milliseconds watch = std::chrono::seconds(3));

}  // namespace od
