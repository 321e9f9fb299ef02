// One program per desktop session: the first launch owns the program's name on the
// session bus; a later launch hands its arguments (and its working folder) to that
// program and ends. Command-line jobs never come here: they run in processes of their
// own. Without a session bus every launch is a program of its own.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace od {

/// The program's name on the session bus, and the object that takes a later launch's
/// request: "Open" (arguments, working folder) as the launch's command line would ask,
/// "OpenURL" (url) for one URL the program is registered for.
inline constexpr const char* kSingleInstanceBusName = "com.quenbright.Ordalith";
inline constexpr const char* kSingleInstanceObjectPath = "/com/quenbright/Ordalith";
inline constexpr const char* kSingleInstanceInterface = "com.quenbright.Ordalith.Launch";

/// A later launch's request: its arguments (without the program) and working folder.
struct ODLaunchRequest {
  std::vector<std::string> arguments;
  std::string workingFolder;
};

/// What a launch's request asks the running program for: files to open (absolute), a
/// folder to browse, a slide show, URLs handed back by the web browser (a sign-in's
/// callback); none of them brings the program forward.
struct ODLaunchIntent {
  std::vector<std::string> files;
  std::vector<std::string> urls;
  std::string browser;
  std::string slideShow;
};
ODLaunchIntent launchIntentOfRequest(const ODLaunchRequest& request);

/// Called once the application object exists. True when another program of this
/// session took the request: this launch then ends. Otherwise this program now takes
/// later launches' requests (handed to the handler on the main thread, once
/// `setLaunchRequestHandler` gave one; those that came before wait for it).
bool handOverToRunningProgram(int argc, char** argv);
void setLaunchRequestHandler(std::function<void(const ODLaunchRequest&)> handler);
/// The program is ending: a later launch starts a program of its own at once.
void releaseLaunchName();

}  // namespace od
