// The one presenter of the core's alerts. The core asks the host for alerts through
// HostServices; once routeCoreAlerts has run, those requests come here: the manager
// shows them through the host's own presenter, remembers the kind of the last answer
// and can be told to stay silent, answering as if the default button were pressed.
// Loaders and document writes reset the remembered answer before a job and read it
// afterwards to tell a refusal by the user from a failure.
//
// Alerts show only on the main thread: from any other thread, or while messages are
// switched off, nothing shows and the answer is the default one. The switch and the
// last answer are one per process and may be touched from any thread.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "Backend/Utils/HostServices.h"

namespace od {

class ODBAlertsManager {
 public:
  /// The last answer since the last reset.
  enum Result : int { kNone = 0, kDefaultButton = 1, kAlternateButton = 2, kOtherButton = 3 };

  /// Made once, on first use (safe against concurrent first calls).
  static ODBAlertsManager& sharedInstance();
  ODBAlertsManager(const ODBAlertsManager&) = delete;
  ODBAlertsManager& operator=(const ODBAlertsManager&) = delete;

  /// True while messages are switched off or when called off the main thread.
  bool shouldSkipMessages() const;
  void setShouldSkipMessages(bool skip) { _shouldSkipMessages.store(skip); }
  static void disableShowingMessages() { sharedInstance().setShouldSkipMessages(true); }
  static void enableShowingMessages() { sharedInstance().setShouldSkipMessages(false); }

  /// A plain alert with one OK button; the last answer becomes 1.
  void showOKAlertWithTitle(const std::string& title);
  /// A note with a show-next-time box (ticked at first); the box's final state goes to
  /// *showNextTime when given (ticked when nothing showed). The last answer becomes 1.
  void showNoteAlertWithTitle(const std::string& title, bool* showNextTime);
  /// A question with up to three buttons (none for a missing one): 1 default,
  /// 2 alternate, 3 other; skipped questions answer 1. The message is shown as it is.
  int showStandardAlertWithTitle(const std::string& title, const std::string& message,
                                 const std::optional<std::string>& defaultButton,
                                 const std::optional<std::string>& alternateButton,
                                 const std::optional<std::string>& otherButton);

  void resetLastResults() { _lastAlertResult.store(kNone); }
  int lastAlertResult() const { return _lastAlertResult.load(); }

  /// Makes the core's alert and note requests (HostServices) come through this
  /// manager; the host's presenters installed until now show them. Run after the host
  /// has installed its services. stopRoutingCoreAlerts puts the host's own back.
  static void routeCoreAlerts();
  static void stopRoutingCoreAlerts();

 private:
  ODBAlertsManager() = default;

  /// Shows an alert through the host's presenter; answers the button index (0 first).
  int present(const HostAlert& alert);
  /// Asks unless skipped and remembers the answer; answers the result (1 to 3, or the
  /// last result for an answer outside the three buttons) and the button index.
  int ask(const HostAlert& alert, int* buttonIndex);
  /// The core's alert request (buttons in the order default, alternate, other):
  /// answers the button index, 0 when skipped.
  int presentCoreAlert(const HostAlert& alert);
  bool presentNote(const std::string& message);

  std::atomic<int> _lastAlertResult{kNone};
  std::atomic<bool> _shouldSkipMessages{false};
  std::mutex presenterLock_;
  std::function<int(const HostAlert&)> alertPresenter_;   // null: the host's current one
  std::function<bool(const std::string&)> notePresenter_;
};

}  // namespace od
