// A question with up to three buttons (default, alternate, other), shown modally through
// the dialog base, so that its modal runner (a nested event loop, or a test's script)
// decides when it ends. Every alert is laid out for its own texts: no frame of an
// earlier alert is kept or restored. The answer is the return code of the clicked button: 1 default,
// 0 alternate, -1 other; a dialog closed otherwise (Escape, the title bar) answers the
// request's closedAnswer when it names one, else its "Cancel" button, or without one its
// last button. A question that offers to throw work
// away (Discard, Don't Save, Delete) is never answered so when closed: it gets a Cancel
// button where it has a free place, else closing answers its last button that keeps.
#pragma once

#include <QPointer>
#include <QPushButton>
#include <QString>
#include <string>
#include <vector>

#include "Controllers/DocumentModel/ODInterfaceServices.h"
#include "Controllers/Windows/ODWindowController.h"

namespace od {

class ODAlertDialog : public ODWindowController {
  Q_OBJECT

 public:
  explicit ODAlertDialog(ODAlertRequest request, QObject* parent = nullptr);
  ~ODAlertDialog() override;

  /// Asks and answers the return code of the clicked button.
  static int runAlert(const ODAlertRequest& request);
  /// Tells the user something, with an OK button (and the details below the message).
  static void tellUser(const std::string& message, const std::string& information = {});

  const ODAlertRequest& request() const { return request_; }
  /// Ends the dialog as if the button with that return code was clicked.
  void clickButtonWithReturnCode(int code);
  int returnCode() const { return returnCode_; }
  /// Whether a button of that title throws the user's work away.
  static bool isDestructiveTitle(const std::string& title);
  /// The answer of the question closed without a button (adding its Cancel button
  /// where the rule above asks for one).
  static int closeAnswer(ODAlertRequest& request);

 protected:
  bool buildWindow(QDialog* window) override;

 private:
  ODAlertRequest request_;
  int returnCode_;
  // The borrowed accessory view and the parent it goes back to.
  QPointer<QWidget> accessory_, accessoryParent_;
};

}  // namespace od
