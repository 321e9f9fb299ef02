// What a launch's arguments ask for: the application (no arguments, files, or a launch
// switch first) or a command-line job, and which arguments are files to open.
#pragma once

#include <string>
#include <vector>

namespace od {

/// Whether an argument is a URL of a scheme the program is registered for (the web
/// browser's hand-back of a photo service's sign-in, "odflickroauth:..."): it is handed
/// to the program, never opened as a file.
bool isHandedURLArgument(const std::string& argument);
/// The file a launch argument names: a "file://" URL (as desktop launchers hand files)
/// as its path, any other argument as it stands; empty for a URL that names no file.
std::string fileOfLaunchArgument(const std::string& argument);

/// The file arguments of a launch: every argument but the program, the "-key value"
/// pairs (launch arguments of the user defaults), the logging switches and the handed
/// URLs.
std::vector<std::string> launchFileArguments(int argc, char** argv);

/// Whether the command line starts the application rather than a command-line job: no
/// arguments, a file first, one of the launch switches ("-slideshow", "-browser",
/// "-Log", "-LogBrowser", "-LogSlideShow") first, or a preference for the run first
/// ("-ODSomeKey value").
bool isApplicationLaunch(int argc, char** argv);

/// Whether the launch brings back the windows of the last session: only a plain start,
/// whose arguments (if any) are logging switches. A launch that names files, a folder or
/// a mode ("-slideshow DIR", "-browser DIR") shows what it asks for and nothing else.
bool launchRestoresSession(int argc, char** argv);

/// Whether the command line asks for a slide show ("-slideshow PATH").
bool launchStartsSlideShow(int argc, char** argv);

}  // namespace od
