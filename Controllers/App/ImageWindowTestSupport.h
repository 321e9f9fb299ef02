// Test support for the image window as the user gets it: the program launched with a
// picture, its one document and that document's image window.
#pragma once

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <functional>
#include <optional>
#include <string>

#include "Controllers/App/AppTestSupport.h"
#include "Controllers/App/ODQtInterface.h"
#include "Controllers/DocumentModel/ODImageDocument.h"
#include "Controllers/ImageWindow/ODImageDocumentWindowController.h"

namespace od::apptest {

/// Runs the dialogs the user would see: the script types into the dialog, then OK (or
/// the code the dialog stopped with).
struct ScriptedRunner : ODModalRunner {
  std::function<void(QDialog&)> script;
  /// A step on the dialog's controller, after the script.
  std::function<void(ODWindowController&)> act;
  int runs = 0;
  long code = -99;
  /// The window the last dialog ran for.
  QWidget* host = nullptr;
  /// The user presses Cancel instead.
  bool cancels = false;
  long runModalForWindow(ODWindowController& controller, QDialog& window) override {
    ++runs;
    host = controller.hostWindow();
    if (script) script(window);
    if (act) act(controller);
    if (cancels)
      controller.cancelClick();
    else
      controller.okClick();
    return code;
  }
  void stopModalWithCode(long c) override { code = c; }
};

inline void type(QDialog& w, const QString& label, const QString& text) {
  for (QLabel* l : w.findChildren<QLabel*>())
    if (l->text() == label)
      if (auto* field = qobject_cast<QLineEdit*>(l->buddy())) {
        field->setText(text);
        emit field->editingFinished();
        return;
      }
  ADD_FAILURE() << "no field " << label.toStdString();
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
  ODImageDocumentPtr document;
};

/// The image window with its dialogs run by the scripted runner.
class ScriptedImageWindowFixture : public ImageWindowFixture {
 protected:
  void SetUp() override {
    ImageWindowFixture::SetUp();
    runner = std::make_shared<ScriptedRunner>();
    ODWindowController::setModalRunner(runner);
  }
  void TearDown() override {
    ODWindowController::setModalRunner(nullptr);
    ImageWindowFixture::TearDown();
  }
  std::shared_ptr<ScriptedRunner> runner;
};

}  // namespace od::apptest
