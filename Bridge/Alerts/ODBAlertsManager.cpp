/*
 * Sends direct alerts and the core's requests through one test for silence and one remembered
 * answer before the host shows anything. While routing is on, the two HostServices entries lead
 * here and the host's own functions wait in two slots guarded by presenterLock_; while it is off
 * the slots are empty and alerts go straight to the host.
 */
#include "Bridge/Alerts/ODBAlertsManager.h"

#include "Bridge/Runtime/ODMainQueue.h"

namespace od {
namespace {

// Indices count from 0 and results from 1; -1 marks an index that belongs to no button.
int resultOfButton(int index) {
  switch (index) {
    case 0: return ODBAlertsManager::kDefaultButton;
    case 1: return ODBAlertsManager::kAlternateButton;
    case 2: return ODBAlertsManager::kOtherButton;
    default: return -1;
  }
}

}  // namespace

ODBAlertsManager& ODBAlertsManager::sharedInstance() {
  static ODBAlertsManager* manager = new ODBAlertsManager();  // lives for the whole run
  return *manager;
}

bool ODBAlertsManager::shouldSkipMessages() const {
  // QuietAlertsOnThisThread silences independently of the switch, so enableShowingMessages does
  // not lift it.
  return _shouldSkipMessages.load() || !isMainThread() || QuietAlertsOnThisThread::active();
}

// The function is copied under the lock and called after its release: an alert can stay open for
// long, and a further alert raised meanwhile would block on the held mutex. The slot is preferred
// because, when routed, the host's entry leads back here.
int ODBAlertsManager::present(const HostAlert& alert) {
  std::function<int(const HostAlert&)> presenter;
  {
    std::lock_guard guard(presenterLock_);
    presenter = alertPresenter_;
  }
  return presenter ? presenter(alert) : hostServices().alert(alert);
}

bool ODBAlertsManager::presentNote(const std::string& message) {
  std::function<bool(const std::string&)> presenter;
  {
    std::lock_guard guard(presenterLock_);
    presenter = notePresenter_;
  }
  return presenter ? presenter(message) : hostServices().noteAlert(message);
}

void ODBAlertsManager::showOKAlertWithTitle(const std::string& title) {
  _lastAlertResult.store(kDefaultButton);
  if (!shouldSkipMessages()) present(HostAlert{title, "", {}, false});
}

void ODBAlertsManager::showNoteAlertWithTitle(const std::string& title, bool* showNextTime) {
  _lastAlertResult.store(kDefaultButton);
  const bool next = shouldSkipMessages() ? true : presentNote(title);
  if (showNextTime) *showNextTime = next;
}

int ODBAlertsManager::showStandardAlertWithTitle(const std::string& title, const std::string& message,
                                                 const std::optional<std::string>& defaultButton,
                                                 const std::optional<std::string>& alternateButton,
                                                 const std::optional<std::string>& otherButton) {
  HostAlert alert{title, message, {}, false};
  // The host shows buttons by position: a missing alternate before an other button
  // keeps its place with an empty title.
  if (defaultButton || alternateButton || otherButton) alert.buttons.push_back(defaultButton.value_or("OK"));
  if (alternateButton || otherButton) alert.buttons.push_back(alternateButton.value_or(""));
  if (otherButton) alert.buttons.push_back(*otherButton);
  int index = 0;
  return ask(alert, &index);
}

int ODBAlertsManager::ask(const HostAlert& alert, int* buttonIndex) {
  if (shouldSkipMessages()) {
    _lastAlertResult.store(kDefaultButton);
    *buttonIndex = 0;
    return kDefaultButton;
  }
  *buttonIndex = present(alert);
  const int result = resultOfButton(*buttonIndex);
  // An index such as 5 leaves the remembered answer alone and returns it: 0 right after a reset.
  if (result > 0) _lastAlertResult.store(result);
  return result > 0 ? result : _lastAlertResult.load();
}

int ODBAlertsManager::presentCoreAlert(const HostAlert& alert) {
  int index = 0;
  ask(alert, &index);
  // The core gets the index, not the result: the third button returns 2 while the remembered
  // answer is 3.
  return index;
}

void ODBAlertsManager::routeCoreAlerts() {
  ODBAlertsManager& manager = sharedInstance();
  HostServices services = hostServices();
  {
    std::lock_guard guard(manager.presenterLock_);
    // A second run would store the manager's own functions as presenters, and each alert would
    // then call itself without end.
    if (manager.alertPresenter_) return;  // already routed
    manager.alertPresenter_ = services.alert;
    manager.notePresenter_ = services.noteAlert;
  }
  services.alert = [](const HostAlert& alert) { return sharedInstance().presentCoreAlert(alert); };
  services.noteAlert = [](const std::string& message) {
    bool next = true;
    sharedInstance().showNoteAlertWithTitle(message, &next);
    return next;
  };
  // Installed once the slots are filled, so a request arriving through the new entries finds its
  // presenter.
  installHostServices(std::move(services));
}

void ODBAlertsManager::stopRoutingCoreAlerts() {
  ODBAlertsManager& manager = sharedInstance();
  HostServices services = hostServices();
  {
    std::lock_guard guard(manager.presenterLock_);
    if (!manager.alertPresenter_) return;
    services.alert = std::move(manager.alertPresenter_);
    services.noteAlert = std::move(manager.notePresenter_);
    // A moved-from std::function has no specified content, and an empty slot is what marks routing
    // as off.
    manager.alertPresenter_ = nullptr;
    manager.notePresenter_ = nullptr;
  }
  installHostServices(std::move(services));
}

}  // namespace od
