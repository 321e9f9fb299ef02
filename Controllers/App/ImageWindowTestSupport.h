// Test support for the image window as the user gets it: the program launched with a
// picture, its one document and that document's image window.
#pragma once

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <functional>
#include <optional>
#include <string>

#include "Controllers/App/AppTestSupport.h"
#include "Controllers/App/ODQtInterface.h"
#include "Controllers/DocumentModel/ODImageDocument.h"
#include "Controllers/ImageWindow/ODImageDocumentWindowController.h"

namespace od::apptest {

/// The user's part in the program's dialogs: each modal run plays the script (on the
/// dialog's window, or with its controller), then OK, or Cancel when confirm is off or
/// cancels is on.
struct ScriptedDialogRunner : ODModalRunner {
  std::function<void(QDialog&)> script;
  std::function<void(ODWindowController&, QDialog&)> controllerScript;
  bool confirm = true;
  /// The user presses Cancel instead.
  bool cancels = false;
  int runs = 0;
  long code = -99;
  long runModalForWindow(ODWindowController& controller, QDialog& window) override {
    ++runs;
    if (script) script(window);
    if (controllerScript) controllerScript(controller, window);
    if (confirm && !cancels)
      controller.okClick();
    else
      controller.cancelClick();
    return code;
  }
  void stopModalWithCode(long c) override { code = c; }
};
using ScriptedRunner = ScriptedDialogRunner;

/// Types into the field whose label reads label, as the user ends an edit.
inline void typeInto(QDialog& w, const QString& label, const QString& text) {
  for (QLabel* l : w.findChildren<QLabel*>())
    if (l->text() == label)
      if (auto* field = qobject_cast<QLineEdit*>(l->buddy())) {
        field->setText(text);
        emit field->editingFinished();
        return;
      }
  ADD_FAILURE() << "no field " << label.toStdString();
}
inline void type(QDialog& w, const QString& label, const QString& text) { typeInto(w, label, text); }
/// What the field whose label reads label shows; empty when there is none.
inline QString fieldText(QDialog& w, const QString& label) {
  for (QLabel* l : w.findChildren<QLabel*>())
    if (l->text() == label)
      if (auto* field = qobject_cast<QLineEdit*>(l->buddy())) return field->text();
  return {};
}

/// The first item of the menu or its submenus with the action (and the tag when one is
/// given); each menu on the way is told it is about to show, as when the user opens it.
inline QAction* menuItem(QMenu* menu, const char* action, std::optional<long long> tag = std::nullopt) {
  emit menu->aboutToShow();
  for (QAction* item : menu->actions()) {
    if (item->data().toString() == QLatin1String(action) && (!tag || item->property("tag").toLongLong() == *tag))
      return item;
    if (item->menu())
      if (QAction* inner = menuItem(item->menu(), action, tag)) return inner;
  }
  return nullptr;
}
inline QAction* menuItem(QMenuBar* bar, const char* action, std::optional<long long> tag = std::nullopt) {
  for (QAction* top : bar->actions())
    if (QMenu* menu = top->menu())
      if (QAction* item = menuItem(menu, action, tag)) return item;
  return nullptr;
}

class ImageWindowFixture : public AppFixture {
 protected:
  ImageWindowFixture() { launchesInSetUp = false; }
  /// Launches the program with the file; its image window, or null when the launch did
  /// not open exactly one image document with one window.
  ODImageDocumentWindowController* launchWith(const std::string& path) {
    installQtInterface();
    user.install();
    controller->finishLaunching({path});
    started = true;
    if (controller->documents().size() != 1) return nullptr;
    document = std::dynamic_pointer_cast<ODImageDocument>(controller->documents().front());
    if (!document || document->windowControllers().size() != 1) return nullptr;
    return dynamic_cast<ODImageDocumentWindowController*>(document->windowControllers().front().get());
  }
  /// Launches with the file shown at its own size, whatever room the screen leaves.
  ODImageDocumentWindowController* launchAtActualSize(const std::string& path) {
    UserDefaults::standardUserDefaults().setInteger(1, "ODDefaultEditorZoomKind");
    ODImageDocumentWindowController* window = launchWith(path);
    UserDefaults::standardUserDefaults().removeObjectForKey("ODDefaultEditorZoomKind");
    return window;
  }
  /// A click of the left button at a point of the widget: the press, then the release.
  static void click(QWidget* port, QPointF at) {
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent e(type, at, port->mapToGlobal(at), Qt::LeftButton,
                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(port, &e);
    }
  }
  ODImageDocumentPtr document;
};

/// The image window with the user's part in its dialogs scripted, launched with a
/// picture made by Pillow.
class ScriptedImageWindowFixture : public ImageWindowFixture {
 protected:
  void SetUp() override {
    ImageWindowFixture::SetUp();
    runner = std::make_shared<ScriptedDialogRunner>();
    ODWindowController::setModalRunner(runner);
  }
  void TearDown() override {
    ODWindowController::setModalRunner(nullptr);
    ImageWindowFixture::TearDown();
  }
  ODImageDocumentWindowController* launchWithPicture(int width, int height) {
    const std::string png = folder.file("picture.png");
    makePicture(png, width, height);
    ODImageDocumentWindowController* window = launchWith(png);
    QApplication::processEvents();
    return window;
  }
  /// Chooses the action's menu item (with the tag when one is given) as the user does:
  /// it must be in the window's menus and enabled; what it posts runs before the answer.
  void trigger(ODImageDocumentWindowController* window, const char* action, std::optional<long long> tag = {}) {
    QAction* item = menuItem(window->window()->menuBar(), action, tag);
    ASSERT_NE(item, nullptr) << action;
    ASSERT_TRUE(item->isEnabled()) << action;
    item->trigger();
    drainMainQueue();
    QApplication::processEvents();
  }
  std::shared_ptr<ScriptedDialogRunner> runner;
};

}  // namespace od::apptest
