#include "Backend/Utils/HostServices.h"
#include "Backend/Utils/HostDialogs.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

namespace od {
namespace {

std::atomic<bool> skipMessages{false};
std::atomic<bool> hostDialogs{false};
thread_local int quietAlertScopes = 0;

// The quiet answer to a dialog request, a type of its own so that a table copied from
// the installed one and installed again is still known to have no dialogs.
struct QuietDialogRequest {
  int operator()(const std::string&, const std::string&) const { return 0; }
};

// A quiet thread's alert is logged, not shown.
bool quietHere(const std::string& message) {
  if (quietAlertScopes == 0) return false;
  hostServices().log("Not shown during a quiet load: " + message);
  return true;
}

// The host's alerts, answered quietly while messages are switched off or the thread is
// quiet; its log, one line at a time (parallel batch runs log from their workers).
void guardMessages(HostServices& s) {
  s.log = [inner = std::move(s.log), lock = std::make_shared<std::recursive_mutex>()](const std::string& line) {
    const std::lock_guard guard(*lock);
    inner(line);
  };
  s.alert = [inner = std::move(s.alert)](const HostAlert& a) {
    return skipMessages || quietHere(a.message) ? 0 : inner(a);
  };
  s.noteAlert = [inner = std::move(s.noteAlert)](const std::string& m) {
    return skipMessages || quietHere(m) ? true : inner(m);
  };
  s.alertWithCheckbox = [inner = std::move(s.alertWithCheckbox)](const HostAlert& a, const std::string& title,
                                                                   bool* checked, int quietAnswer) {
    return skipMessages || quietHere(a.message) ? quietAnswer : inner(a, title, checked, quietAnswer);
  };
  // Work a quiet thread runs on the main thread is quiet there too.
  s.runOnMain = [inner = std::move(s.runOnMain)](const std::function<void()>& work) {
    if (quietAlertScopes == 0) return inner(work);
    inner([&work] {
      const QuietAlertsOnThisThread quiet;
      work();
    });
  };
}

HostServices quietDefaults() {
  HostServices s;
  s.alert = [](const HostAlert&) { return 0; };
  s.dialogRequest = QuietDialogRequest{};
  s.runOnMain = [](const std::function<void()>& work) { work(); };
  s.registerUndo = [](std::function<void()>, const std::string&) {};
  s.progress = [](int, const std::string&) { return false; };
  s.modifierFlags = [] { return 0u; };
  s.screenSize = [](double* w, double* h) {
    if (w) *w = 0;
    if (h) *h = 0;
  };
  s.noteAlert = [](const std::string&) { return true; };
  s.log = [](const std::string& line) { std::fprintf(stderr, "[OD] %s\n", line.c_str()); };
  s.openURL = [](const std::string& url) { hostServices().log("open URL: " + url); };
  s.postToMain = [](std::function<void()> work) { work(); };
  s.processMainEvents = [] {};
  s.runProgressWindow = [](const std::shared_ptr<ODProgressWindowController>&) {};
  s.closeProgressWindow = [](const std::shared_ptr<ODProgressWindowController>&) {};
  s.waitForRun = [](const std::string&, const std::function<int()>&, const std::function<bool()>& done,
                    const std::function<void()>&) {
    while (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  };
  s.beginActivity = [](const std::string&) { return std::uint64_t(0); };
  s.endActivity = [](std::uint64_t) {};
  s.fileExistsDialog = [](const std::string&, std::string*) { return 2; };
  s.fileOperationExistsDialog = [](const std::string&, const std::string&, bool, std::string*) { return 1; };
  s.alertWithCheckbox = [](const HostAlert&, const std::string&, bool*, int quietAnswer) { return quietAnswer; };
  s.playAlertSound = [] {};
  s.setDesktopPicture = [](const std::string&, std::string*) { return false; };
  s.currentDesktopPicture = [] { return std::string(); };
  return s;
}

HostServices guardedDefaults() {
  HostServices s = quietDefaults();
  guardMessages(s);
  return s;
}

HostServices& current() {
  static HostServices services = guardedDefaults();
  return services;
}

}  // namespace

const HostServices& hostServices() { return current(); }

void installHostServices(HostServices s) {
  HostServices d = quietDefaults();
  hostDialogs = s.dialogRequest && !s.dialogRequest.target<QuietDialogRequest>();
  if (!s.alert) s.alert = d.alert;
  if (!s.dialogRequest) s.dialogRequest = d.dialogRequest;
  if (!s.runOnMain) s.runOnMain = d.runOnMain;
  if (!s.registerUndo) s.registerUndo = d.registerUndo;
  if (!s.progress) s.progress = d.progress;
  if (!s.modifierFlags) s.modifierFlags = d.modifierFlags;
  if (!s.screenSize) s.screenSize = d.screenSize;
  if (!s.noteAlert) s.noteAlert = d.noteAlert;
  if (!s.log) s.log = d.log;
  if (!s.openURL) s.openURL = d.openURL;
  if (!s.postToMain) s.postToMain = d.postToMain;
  if (!s.processMainEvents) s.processMainEvents = d.processMainEvents;
  if (!s.runProgressWindow) s.runProgressWindow = d.runProgressWindow;
  if (!s.closeProgressWindow) s.closeProgressWindow = d.closeProgressWindow;
  if (!s.waitForRun) s.waitForRun = d.waitForRun;
  if (!s.beginActivity) s.beginActivity = d.beginActivity;
  if (!s.endActivity) s.endActivity = d.endActivity;
  if (!s.fileExistsDialog) s.fileExistsDialog = d.fileExistsDialog;
  if (!s.fileOperationExistsDialog) s.fileOperationExistsDialog = d.fileOperationExistsDialog;
  if (!s.alertWithCheckbox) s.alertWithCheckbox = d.alertWithCheckbox;
  if (!s.playAlertSound) s.playAlertSound = d.playAlertSound;
  if (!s.setDesktopPicture) s.setDesktopPicture = d.setDesktopPicture;
  if (!s.currentDesktopPicture) s.currentDesktopPicture = d.currentDesktopPicture;
  guardMessages(s);
  current() = std::move(s);
}

void resetHostServices() {
  hostDialogs = false;
  current() = guardedDefaults();
}

bool hostAnswersDialogRequests() { return hostDialogs; }

void disableShowingMessages() { skipMessages = true; }
void enableShowingMessages() { skipMessages = false; }
bool isShowingMessagesDisabled() { return skipMessages; }

QuietAlertsOnThisThread::QuietAlertsOnThisThread() { ++quietAlertScopes; }
QuietAlertsOnThisThread::~QuietAlertsOnThisThread() { --quietAlertScopes; }
bool QuietAlertsOnThisThread::active() { return quietAlertScopes > 0; }

}  // namespace od
