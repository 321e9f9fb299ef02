// Two small windows of the application shell: the about box (the program's name,
// version and credits, with buttons for a support mail and the maker's web site), made
// once and kept for the run; and the first-steps dialog at launch, whose single click
// on a choice both chooses and closes it.
#pragma once

#include <QPointer>
#include <QTextBrowser>
#include <QString>
#include <memory>

#include "Controllers/Windows/ODWindowController.h"


namespace od {

class ODAboutBoxDialogController : public ODWindowController {
  Q_OBJECT

 public:
  /// The one about box of the run, made on the first call.
  static ODAboutBoxDialogController& sharedAboutBoxDialog();
  /// The about command: the window centred when it is not shown, then brought to the front.
  static void showAboutBox();

  QString runningMode() const;
  QString sandboxingMode() const { return {}; }
  QString macAppStore() const { return {}; }
  QTextBrowser* creditsTextView() const { return creditsTextView_; }

  void contactLocalizedSupportByEMail();
  void gotoOrdalithWebsite();

 protected:
  bool buildWindow(QDialog* window) override;

 private:
  ODAboutBoxDialogController();
  QPointer<QTextBrowser> creditsTextView_;
};

/// The first-steps dialog's choices (the action kinds of its buttons).
enum class ODFirstStepsAction : int {
  none = 0,
  newDocument = 1,
  openDocument = 2,
  showBrowser = 3,
  slideShowForFolder = 4,
  showConvertAndModify = 5,
  newDocumentFromClipboard = 6,
};

class ODFirstStepsDialog : public ODWindowController {
  Q_OBJECT

 public:
  /// A new dialog: "ODFirstStepsDialogWithClipboard" with the clipboard choice when the
  /// clipboard holds a picture, "ODFirstStepsDialog" without it otherwise.
  static std::unique_ptr<ODFirstStepsDialog> firstStepsDialog();
  explicit ODFirstStepsDialog(bool withClipboard);

  /// The choice's tag becomes the action kind and the dialog closes (through Cancel).
  void actionKindDidChange(int tag);
  int actionKind() const { return actionKind_; }
  bool offersClipboard() const { return withClipboard_; }

  /// The application command of an action kind ("newDocument:" …); empty for 0.
  static const char* commandOfActionKind(int kind);

 protected:
  bool buildWindow(QDialog* window) override;

 private:
  bool withClipboard_ = false;
  int actionKind_ = 0;
};

/// The launch's first-steps dialog, once the launch has restored its windows and only
/// when none is open: run modally, then the chosen command carried out.
void runFirstStepsDialogAtLaunch();
/// The launch's help window on the same terms; "do not show again" turns
/// "ODShowHelpDialog" off.
void runHelpDialogAtLaunch();
/// A script has called the program: the launch's welcome (first steps, launch help)
/// gives way, closed as cancelled when it shows and never shown after, since a script
/// never meets a window that waits for the user.
void launchWelcomeGivesWayToScripts();

}  // namespace od
