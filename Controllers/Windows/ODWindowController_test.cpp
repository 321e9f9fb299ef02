/*
 * Tests the dialog base in its three ways of showing, then its titles, colour panel, frames,
 * updates and log line. The recording controller and delegate write into one shared list, so a
 * test can compare hooks, delegate calls and the callback as a single sequence. The fixture
 * installs a scripted runner that plays the user's click inside the modal call, and afterwards
 * restores the process-wide runner and host services.
 */
#include "Controllers/Windows/ODWindowController.h"

#include <functional>

#include <algorithm>

#include <QApplication>

#include <QKeyEvent>

#include <gtest/gtest.h>

#include <QColorDialog>
#include <QCoreApplication>
#include <QMainWindow>

#include "Backend/Utils/HostServices.h"
#include "Extensions/Foundation/ODColorPanel.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Platform/Foundation/UserDefaults.h"

namespace od {
namespace {

using Events = std::vector<std::string>;

/// Plays the user's part in a modal run.
struct ScriptedRunner : ODModalRunner {
  std::function<void(ODWindowController&, QDialog&)> script;
  long code = -99;
  int runs = 0;
  long runModalForWindow(ODWindowController& controller, QDialog& window) override {
    ++runs;
    // Neither OK nor Cancel, so a run that its script did not stop cannot pass for a confirmed
    // one.
    code = -99;
    // The script runs synchronously: a click in it sets code through stopModalWithCode before the
    // return below.
    if (script) script(controller, window);
    return code;
  }
  void stopModalWithCode(long c) override { code = c; }
};

// Notes each hook before passing it to the base, so "performOk" stands in the list ahead of the
// "didFinish" that the base call causes.
class Recorder : public ODWindowController {
 public:
  Recorder(QString name, Events& events) : ODWindowController(std::move(name)), events_(events) {}
  void initializeWindow() override { events_.push_back("initializeWindow"); }
  void prepareToShow() override {
    events_.push_back("prepareToShow");
    ODWindowController::prepareToShow();
  }
  void prepareToClose() override {
    events_.push_back("prepareToClose");
    ODWindowController::prepareToClose();
  }
  void performOk() override {
    events_.push_back("performOk");
    ODWindowController::performOk();
  }
  void performCancel() override {
    events_.push_back("performCancel");
    ODWindowController::performCancel();
  }

 private:
  // Held by reference: the list has to outlive the dialog, which the fixture's member does for
  // dialogs local to a test.
  Events& events_;
};

// Derives from QObject and the interface, since the controller stores a QObject and finds the
// interface with a cast.
class Delegate : public QObject, public ODWindowControllerDelegate {
 public:
  explicit Delegate(Events& events) : events_(events) {}
  void windowControllerDidFinish(ODWindowController*) override { events_.push_back("didFinish"); }
  void windowControllerDidCancel(ODWindowController*) override { events_.push_back("didCancel"); }

 private:
  Events& events_;
};

class WindowControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureTestApplication();
    runner_ = std::make_shared<ScriptedRunner>();
    ODWindowController::setModalRunner(runner_);
  }
  void TearDown() override {
    ODWindowController::setModalRunner(nullptr);
    // One test installs a log function that refers to a local of its body, so it must not stay in
    // place for later tests.
    resetHostServices();
  }
  std::shared_ptr<ScriptedRunner> runner_;
  Events events_;
};

TEST_F(WindowControllerTest, ModalRunEndsWithTheHooksOfTheButton) {
  struct Case {
    bool ok;
    bool answer;
    Events expected;
  };
  const Case cases[] = {
      {true, true, {"initializeWindow", "prepareToShow", "prepareToClose", "performOk", "didFinish"}},
      {false, false, {"initializeWindow", "prepareToShow", "prepareToClose", "performCancel", "didCancel"}}};
  for (const Case& c : cases) {
    events_.clear();
    // A new dialog for each case, which is why initializeWindow heads both expected lists.
    Recorder dialog("ModalDialog", events_);
    Delegate delegate(events_);
    dialog.setWindowControllerDelegate(&delegate);
    QWidget host;
    runner_->script = [&](ODWindowController& controller, QDialog& window) {
      EXPECT_EQ(controller.hostWindow(), &host);
      // The scripted runner does not show the window itself; without this line the check that the
      // click hides it would prove nothing.
      window.show();
      c.ok ? controller.okClick() : controller.cancelClick();
      EXPECT_FALSE(window.isVisible());
    };
    EXPECT_EQ(dialog.runModalForHostWindow(&host), c.answer);
    EXPECT_EQ(events_, c.expected);
    EXPECT_EQ(dialog.hostWindow(), nullptr);
  }
}

TEST_F(WindowControllerTest, SheetRunsTheHooksThenTheCallbackWithTheCode) {
  QWidget host;
  host.show();
  Recorder dialog("Sheet", events_);
  Delegate delegate(events_);
  dialog.setWindowControllerDelegate(&delegate);
  // Its address is what matters: the callback must get the same pointer back.
  int context = 7;
  auto callback = [&](ODWindowController* sheet, long code, void* info) {
    EXPECT_EQ(sheet, &dialog);
    EXPECT_EQ(info, &context);
    events_.push_back("callback " + std::to_string(code));
  };
  ASSERT_TRUE(dialog.beginSheetForHostWindow(&host, &delegate, callback, &context));
  EXPECT_TRUE(dialog.window()->isVisible());
  EXPECT_EQ(dialog.window()->windowModality(), Qt::WindowModal);
  EXPECT_EQ(dialog.hostWindow(), &host);

  // Taken off and put back: same host, no hook in between.
  dialog.temporaryHide();
  EXPECT_FALSE(dialog.window()->isVisible());
  EXPECT_EQ(dialog.mode(), ODWindowController::Mode::hiddenSheet);
  EXPECT_TRUE(dialog.showAgain());
  EXPECT_TRUE(dialog.window()->isVisible());
  EXPECT_EQ(dialog.hostWindow(), &host);
  // Hiding and showing again added nothing to the list.
  EXPECT_EQ(events_, (Events{"initializeWindow", "prepareToShow"}));

  dialog.okClick();
  EXPECT_EQ(events_, (Events{"initializeWindow", "prepareToShow", "prepareToClose", "performOk", "didFinish",
                             "callback 1"}));
  EXPECT_FALSE(dialog.window()->isVisible());
  EXPECT_EQ(dialog.hostWindow(), nullptr);

  // A second sheet, cancelled.
  events_.clear();
  ASSERT_TRUE(dialog.beginSheetForHostWindow(&host, &delegate, callback, &context));
  dialog.cancelClick();
  // No initializeWindow this time: the window built for the first sheet is used again.
  EXPECT_EQ(events_, (Events{"prepareToShow", "prepareToClose", "performCancel", "didCancel", "callback 0"}));
}

TEST_F(WindowControllerTest, SheetWithoutHostIsRefusedWithALogLine) {
  Events log;
  HostServices services;
  services.log = [&](const std::string& line) { log.push_back(line); };
  installHostServices(services);
  Recorder dialog("NoHost", events_);
  EXPECT_FALSE(dialog.beginSheetForHostWindow(nullptr));
  EXPECT_EQ(dialog.mode(), ODWindowController::Mode::idle);
  // The refusal comes before the window is asked for, so nothing was built.
  EXPECT_FALSE(dialog.isWindowLoaded());
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("without a host window"), std::string::npos);
}

TEST_F(WindowControllerTest, CallbackNeedsADelegateThatIsStillThere) {
  QWidget host;
  Recorder dialog("Callbacks", events_);
  int calls = 0;
  auto callback = [&](ODWindowController*, long, void*) { ++calls; };
  // Without a delegate nothing is kept, and setDelegate cannot add one.
  ASSERT_TRUE(dialog.beginSheetForHostWindow(&host, nullptr, callback, nullptr));
  auto delegate = std::make_unique<Delegate>(events_);
  dialog.setDelegate(delegate.get(), callback);
  // setDelegate returns at once when no callback was kept at the start.
  EXPECT_FALSE(dialog.hasSheetCallback());
  // Also ends the first sheet; while it was up, the second request below would be refused.
  dialog.okClick();
  EXPECT_EQ(calls, 0);
  // A delegate gone before the end is not called.
  ASSERT_TRUE(dialog.beginSheetForHostWindow(&host, delegate.get(), callback, nullptr));
  // The controller's weak pointer turns null here, so the end of the sheet finds nobody to call.
  delegate.reset();
  dialog.okClick();
  EXPECT_EQ(calls, 0);
}

TEST_F(WindowControllerTest, ChildWindowIsCentredAndStaysAfterOk) {
  QWidget host;
  host.setGeometry(100, 100, 400, 300);
  Recorder dialog("Child", events_);
  Delegate delegate(events_);
  dialog.setWindowControllerDelegate(&delegate);
  // A fixed size keeps the expected position exact, whatever size the empty dialog would choose.
  dialog.window()->setFixedSize(200, 100);
  dialog.showForHostWindow(&host);
  // Across, 100 + 200 - 100 = 200; down, 100 + 150 - 50 = 200.
  EXPECT_EQ(dialog.window()->pos(), QPoint(200, 200));
  // A child window does not record its host in the controller.
  EXPECT_EQ(dialog.hostWindow(), nullptr);
  dialog.okClick();
  // Unlike a sheet or a modal dialog, it waits for stopShowingForHostWindow, and even that only
  // detaches it.
  EXPECT_TRUE(dialog.window()->isVisible());
  EXPECT_EQ(events_, (Events{"initializeWindow", "prepareToShow", "prepareToClose", "performOk", "didFinish"}));
  dialog.stopShowingForHostWindow(&host);
  EXPECT_EQ(dialog.window()->parentWidget(), nullptr);
  EXPECT_EQ(dialog.mode(), ODWindowController::Mode::idle);
}

// Every way a child window ends reaches its delegate once (the delegate alone gives the
// host back its menus and input): OK, Cancel, Escape and the title bar's close button.
TEST_F(WindowControllerTest, EveryEndOfAChildWindowTellsItsDelegateOnce) {
  struct Case {
    const char* end;
    std::function<void(ODWindowController&, QDialog&)> perform;
    const char* told;
  };
  const Case cases[] = {
      {"OK", [](ODWindowController& d, QDialog&) { d.okClick(); }, "didFinish"},
      {"Cancel", [](ODWindowController& d, QDialog&) { d.cancelClick(); }, "didCancel"},
      {"Escape",
       [](ODWindowController&, QDialog& w) {
         QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
         // QDialog answers Escape with reject, whose rejected signal the controller turns into
         // cancelClick.
         QApplication::sendEvent(&w, &escape);
       },
       "didCancel"},
      {"close button", [](ODWindowController&, QDialog& w) { w.close(); }, "didCancel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.end);
    events_.clear();
    QWidget host;
    Recorder dialog("Child", events_);
    Delegate delegate(events_);
    dialog.setWindowControllerDelegate(&delegate);
    dialog.showForHostWindow(&host);
    c.perform(dialog, *dialog.window());
    EXPECT_EQ(std::count(events_.begin(), events_.end(), std::string(c.told)), 1);
    // The sum catches an end that tells the delegate both things, which the count of the expected
    // one alone would miss.
    EXPECT_EQ(std::count(events_.begin(), events_.end(), std::string("didFinish")) +
                  std::count(events_.begin(), events_.end(), std::string("didCancel")),
              1);
  }
}

TEST_F(WindowControllerTest, SheetTitleExtendsOnlyTheMainWindow) {
  QMainWindow mainWindow;
  mainWindow.setWindowTitle("Photo.png");
  QWidget otherWindow;
  otherWindow.setWindowTitle("Browser");
  struct Case {
    QWidget* host;
    const char* sheetTitle;
    const char* whileKey;
  };
  // A titled sheet extends a main window, an untitled one leaves it alone, and a plain QWidget is
  // no main window under the default rule.
  const Case cases[] = {{&mainWindow, "Resize", "Photo.png - Resize"},
                        {&mainWindow, "", "Photo.png"},
                        {&otherWindow, "Resize", "Browser"}};
  for (const Case& c : cases) {
    const QString before = c.host->windowTitle();
    Recorder dialog("Titled", events_);
    dialog.window()->setWindowTitle(c.sheetTitle);
    ASSERT_TRUE(dialog.beginSheetForHostWindow(c.host));
    // Called directly, so the test does not wait for the window system to activate anything.
    dialog.windowDidBecomeKey(dialog.window());
    // Without the guard on the saved title this would give "Photo.png - Resize - Resize".
    dialog.windowDidBecomeKey(dialog.window());  // only once
    EXPECT_EQ(c.host->windowTitle(), c.whileKey);
    dialog.windowDidResignKey(dialog.window());
    EXPECT_EQ(c.host->windowTitle(), before);
    // Ends the sheet and detaches its window before the next case uses the host again.
    dialog.cancelClick();
  }
}

TEST_F(WindowControllerTest, ColorPanelIsRetitledOnlyWhenItExists) {
  Recorder dialog("Colours", events_);
  runner_->script = [](ODWindowController& controller, QDialog&) { controller.okClick(); };
  // The first half holds only while nothing earlier in the process has created the shared panel.
  ASSERT_EQ(sharedColorPanelIfExists(), nullptr);
  dialog.runModalForHostWindow(nullptr);
  // Showing a dialog must not create the panel just to retitle it.
  EXPECT_EQ(sharedColorPanelIfExists(), nullptr);

  QColorDialog* panel = sharedColorPanel();
  panel->setWindowTitle("Palette");
  QString titleWhileShown;
  runner_->script = [&](ODWindowController& controller, QDialog&) {
    // Read inside the run, because the title is put back before runModalForHostWindow returns.
    titleWhileShown = panel->windowTitle();
    controller.okClick();
  };
  dialog.runModalForHostWindow(nullptr);
  EXPECT_EQ(titleWhileShown, "Colors");
  EXPECT_EQ(panel->windowTitle(), "Palette");
  delete panel;
}

TEST_F(WindowControllerTest, MovedModalDialogReopensWhereItWas) {
  // Overwrites a frame left by an earlier run, which would otherwise be applied before the script
  // starts.
  UserDefaults::standardUserDefaults().setObject(PropertyValue(), "NSWindow Frame MovedDialog");
  QRect movedTo;
  {
    Recorder dialog("MovedDialog", events_);
    dialog.window()->resize(240, 120);
    runner_->script = [&](ODWindowController& controller, QDialog& window) {
      // Shown before it is moved, since a move is saved only while the window is visible.
      window.show();
      window.move(123, 77);
      // Lets move events that are still pending arrive before the geometry is read.
      QCoreApplication::processEvents();
      // Takes the place the window really got, which the window system may have adjusted from 123,
      // 77.
      movedTo = window.geometry();
      controller.okClick();
    };
    EXPECT_TRUE(dialog.runModalForHostWindow(nullptr));
  }
  // At the origin the comparison below could succeed without any frame having been restored.
  ASSERT_NE(movedTo.topLeft(), QPoint(0, 0));
  // A second controller with the same name: the stored frame is the only link between the two.
  Recorder again("MovedDialog", events_);
  QRect reopenedAt;
  runner_->script = [&](ODWindowController& controller, QDialog& window) {
    // The window is not shown in this run; the frame is restored before the runner is called, so
    // it can be read at once.
    reopenedAt = window.geometry();
    controller.cancelClick();
  };
  again.runModalForHostWindow(nullptr);
  EXPECT_EQ(reopenedAt, movedTo);
  UserDefaults::standardUserDefaults().setObject(PropertyValue(), "NSWindow Frame MovedDialog");
}

TEST_F(WindowControllerTest, UnbuildableWindowRunsNothing) {
  struct Broken : ODWindowController {
    Broken() : ODWindowController("Broken") {}
    bool buildWindow(QDialog*) override { return false; }
  } dialog;
  EXPECT_FALSE(dialog.runModalForHostWindow(nullptr));
  // The run stops at the missing window, before the runner is reached.
  EXPECT_EQ(runner_->runs, 0);
}

TEST_F(WindowControllerTest, UpdatesOnlyWhileAskedForAndShown) {
  struct Counting : ODWindowController {
    Counting() : ODWindowController("Counting") {}
    void updateItems() override { ++updates; }
    int updates = 0;
  } dialog;
  // Showing sends update events through the filter as well; they do not count, because updates are
  // off after loading.
  dialog.window()->show();
  dialog.windowDidUpdate();
  EXPECT_EQ(dialog.updates, 0);
  dialog.setAutoupdateItems(true);
  dialog.windowDidUpdate();
  EXPECT_EQ(dialog.updates, 1);
  dialog.window()->hide();
  // Updates are still on here, so it is the hidden window alone that holds this one back.
  dialog.windowDidUpdate();
  EXPECT_EQ(dialog.updates, 1);
}

TEST_F(WindowControllerTest, LogLineNamesTheSourceWindow) {
  Recorder dialog("Logged", events_);
  QWidget source;
  source.setWindowTitle("Host");
  const QString line = dialog.logLineForMethod("windowDidBecomeKey:", &source);
  // The address after the class name differs from run to run, so the line is checked in two pieces
  // around it.
  EXPECT_TRUE(line.contains(" : windowDidBecomeKey: - (from <QWidget: ")) << line.toStdString();
  EXPECT_TRUE(line.endsWith(">, title - Host)")) << line.toStdString();
}

}  // namespace
}  // namespace od
