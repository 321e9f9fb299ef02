// Every dialog the image window's menus open (each item whose title ends in "…"), ended
// every way a user ends one: OK, Cancel, Escape, the title bar's close button and the
// image window closing under it. Each end gives the window back: its menu titles
// enabled, its picture taking input, and Ctrl+S saving.
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Controllers/App/ImageWindowTestSupport.h"

namespace od {
namespace {

using apptest::ScriptedImageWindowFixture;

enum class End { ok, cancel, escape, closeButton, windowCloses };

const char* endName(End end) {
  switch (end) {
    case End::ok: return "OK";
    case End::cancel: return "Cancel";
    case End::escape: return "Escape";
    case End::closeButton: return "close button";
    case End::windowCloses: return "window closes";
  }
  return "";
}

/// Ends the dialog's window as the user does: its button, the Escape key, or the close
/// button of its title bar.
void endWindow(QDialog& w, End end) {
  const auto press = [&w](const char* title) {
    for (QPushButton* button : w.findChildren<QPushButton*>())
      if (button->isVisible() && button->isEnabled() && button->text().remove(QLatin1Char('&')) == QLatin1String(title)) {
        button->click();
        return true;
      }
    return false;
  };
  switch (end) {
    case End::ok:
      if (!press("OK")) ADD_FAILURE() << "no OK button in " << w.objectName().toStdString();
      break;
    case End::cancel:
      if (!press("Cancel")) ADD_FAILURE() << "no Cancel button in " << w.objectName().toStdString();
      break;
    case End::escape: {
      QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(&w, &escape);
      break;
    }
    case End::closeButton: w.close(); break;
    case End::windowCloses: break;
  }
}

/// Whether the title names a command that asks before it acts ("…", or "..." as some
/// menu tables write it).
bool opensADialog(const QString& title) { return title.endsWith(QChar(0x2026)) || title.endsWith(QLatin1String("...")); }

/// The items of the menu (and its submenus) that open a dialog, by their menu path.
void dialogItems(QMenu* menu, const QString& path, std::vector<std::pair<QString, QAction*>>* items) {
  emit menu->aboutToShow();
  for (QAction* item : menu->actions()) {
    if (item->isSeparator() || !item->isVisible()) continue;
    const QString title = path + QStringLiteral(" > ") + QString(item->text()).remove(QLatin1Char('&'));
    if (item->menu()) dialogItems(item->menu(), title, items);
    else if (opensADialog(item->text())) items->emplace_back(title, item);
  }
}

/// The dialog items that open a window of their own with its own life rather than a
/// dialog over the image window; the reason is what the row would need.
const std::map<QString, const char*>& windowsOfTheirOwn() {
  static const std::map<QString, const char*> items = {
      {"File > Import > Acquire from Scanner…", "the scanner window, a plug-in's window that outlives the test"},
      {"File > Import > Select Scanner…", "the scanner window, a plug-in's window that outlives the test"},
      {"File > Import > Scan to Files…", "the scanner window, a plug-in's window that outlives the test"},
      {"File > Import > Video Grab…", "the video grab window, whose capture pipeline outlives its window in a test"},
      {"File > Slide Show with Find…", "the slide show's own window, which outlives the test's application"},
  };
  return items;
}

std::set<QWidget*> visibleWindows() {
  std::set<QWidget*> shown;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible()) shown.insert(w);
  return shown;
}

/// The dialogs shown since `before`.
std::vector<QDialog*> newDialogs(const std::set<QWidget*>& before) {
  std::vector<QDialog*> dialogs;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible() && !before.count(w))
      dialogs.push_back(dialog);
  return dialogs;
}

class ImageWindowDialogEndsTest : public ScriptedImageWindowFixture {
 protected:
  /// The dialog items of the window's menu bar that are enabled on a plain picture.
  static std::vector<std::pair<QString, QAction*>> enabledDialogItems(ODImageDocumentWindowController* window) {
    std::vector<std::pair<QString, QAction*>> items, enabled;
    for (QAction* top : window->window()->menuBar()->actions())
      if (QMenu* menu = top->menu()) dialogItems(menu, QString(top->text()).remove(QLatin1Char('&')), &items);
    for (auto& item : items)
      if (item.second->isEnabled() && !windowsOfTheirOwn().count(item.first)) enabled.push_back(item);
    return enabled;
  }
  /// The window given back: every menu title enabled, the picture taking input, and
  /// Ctrl+S in its menus, enabled.
  static void expectWindowGivenBack(ODImageDocumentWindowController* window) {
    QMainWindow* host = window->window();
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(host->centralWidget()->isEnabled());
    ASSERT_TRUE(host->menuBar()->isEnabled());
    QAction* save = nullptr;
    for (QAction* top : host->menuBar()->actions()) {
      EXPECT_TRUE(top->isEnabled()) << top->text().toStdString();
      if (QMenu* menu = top->menu()) {
        emit menu->aboutToShow();
        for (QAction* item : menu->actions())
          if (item->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_S)) save = item;
      }
    }
    ASSERT_NE(save, nullptr);
    EXPECT_TRUE(save->isEnabled());
  }
};

// One row per dialog item the menus hold, one column per end: after each the window is
// given back. A dialog beside the window (modeless) also goes when the window closes
// under it. An item the table does not know is a row by itself.
TEST_F(ImageWindowDialogEndsTest, EveryEndOfEveryDialogGivesTheWindowBack) {
  ODImageDocumentWindowController* window = launchWithPicture(16, 16);
  ASSERT_NE(window, nullptr);
  const std::vector<std::pair<QString, QAction*>> items = enabledDialogItems(window);
  ASSERT_FALSE(items.empty());
  // A dialog that runs in an event loop of its own (a file panel, a print dialog), not
  // through the window controllers, is ended by a timer as Escape ends it.
  QTimer ownLoops;
  ownLoops.setInterval(50);
  QObject::connect(&ownLoops, &QTimer::timeout, [] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
      else modal->close();
    }
  });
  ownLoops.start();
  std::set<QString> beside;  // the items whose dialog is shown beside the window
  for (const End end : {End::ok, End::cancel, End::escape, End::closeButton}) {
    for (const auto& [title, item] : items) {
      SCOPED_TRACE(title.toStdString() + " / " + endName(end));
      const std::set<QWidget*> before = visibleWindows();
      runner->controllerScript = [end](ODWindowController&, QDialog& w) {
        if (end == End::escape || end == End::closeButton) endWindow(w, end);
      };
      runner->cancels = end != End::ok;
      const int runs = runner->runs;
      item->trigger();
      drainMainQueue();
      QApplication::processEvents();
      if (runner->runs == runs)
        for (QDialog* shown : newDialogs(before)) {
          beside.insert(title);
          // A dialog that deletes itself on closing is gone once it ended.
          const QPointer<QDialog> dialog(shown);
          endWindow(*shown, end);
          drainMainQueue();
          QApplication::processEvents();
          EXPECT_TRUE(!dialog || !dialog->isVisible());
        }
      expectWindowGivenBack(window);
    }
  }
  ownLoops.stop();
  // The margins and colour dialogs are shown beside the window, where the menu bar is
  // the delegate's to give back.
  for (const char* name : {"Margins", "Swap Colours", "Find and Replace Colours"}) {
    const auto found = std::find_if(items.begin(), items.end(), [name](const auto& i) {
      return i.first.endsWith(QStringLiteral(" > %1...").arg(QLatin1String(name))) ||
             i.first.endsWith(QStringLiteral(" > %1\u2026").arg(QLatin1String(name)));
    });
    ASSERT_NE(found, items.end()) << name;
    EXPECT_TRUE(beside.count(found->first)) << name;
  }

  // The window closing under a dialog beside it takes the dialog along; the window left
  // (the first one, edited by the OKs above) keeps its menus and input. Each row opens
  // the picture afresh in a window of its own and closes that.
  const std::string fresh = folder.file("fresh.png");
  apptest::makePicture(fresh, 16, 16);
  for (const QString& title : beside) {
    SCOPED_TRACE(title.toStdString() + " / " + endName(End::windowCloses));
    ODError error;
    auto other = std::dynamic_pointer_cast<ODImageDocument>(controller->openDocumentWithContentsOfURL(fresh, true, &error));
    ASSERT_TRUE(other);
    ASSERT_EQ(other->windowControllers().size(), 1u);
    auto* closing = dynamic_cast<ODImageDocumentWindowController*>(other->windowControllers().front().get());
    ASSERT_NE(closing, nullptr);
    QApplication::processEvents();
    QAction* item = nullptr;
    for (const auto& [t, a] : enabledDialogItems(closing))
      if (t == title) item = a;
    ASSERT_NE(item, nullptr);
    const std::set<QWidget*> before = visibleWindows();
    item->trigger();
    drainMainQueue();
    QApplication::processEvents();
    const std::vector<QDialog*> shown = newDialogs(before);
    ASSERT_FALSE(shown.empty());
    const std::vector<QPointer<QDialog>> dialogs(shown.begin(), shown.end());
    other->close();
    other.reset();
    drainMainQueue();
    QApplication::processEvents();
    for (const QPointer<QDialog>& dialog : dialogs) EXPECT_TRUE(!dialog || !dialog->isVisible());
    expectWindowGivenBack(window);
  }
}

}  // namespace
}  // namespace od
