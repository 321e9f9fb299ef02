#include "Backend/Utils/HostServices.h"

#include <cstdio>

namespace od {
namespace {

HostServices quietDefaults() {
  HostServices s;
  s.alert = [](const HostAlert&) { return 0; };
  s.dialogRequest = [](const std::string&, const std::string&) { return 0; };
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
  return s;
}

HostServices& current() {
  static HostServices services = quietDefaults();
  return services;
}

}  // namespace

const HostServices& hostServices() { return current(); }

void installHostServices(HostServices s) {
  HostServices d = quietDefaults();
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
  current() = std::move(s);
}

void resetHostServices() { current() = quietDefaults(); }

}  // namespace od
