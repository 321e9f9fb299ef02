#include "Browser/Views/ODBrowserWindowMenus.h"
#include "Browser/Views/ODBrowserViewFileCommands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStackedWidget>
#include <QToolBar>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QWidgetAction>

#include <filesystem>
#include <set>
#include <fstream>

#include "Bridge/Runtime/ODMainQueue.h"
#include "Browser/FileOperations/ODBrowserAction.h"
#include "Browser/FileOperations/ODBrowserFileOperationAction.h"
#include "Browser/FileSystemModel/FileOperationTestSupport.h"
#include "Browser/Controllers/ODSearchController.h"
#include "Browser/FileSystemModel/BaseModel/ODListFolderItem.h"
#include "Browser/Views/ODBrowserView.h"
#include "Browser/Views/ODBrowserWindow.h"
#include "Browser/Views/ODBrowserFilterController.h"
#include "Browser/Views/ODBrowserSortControls.h"
#include "Browser/Views/ODSearchPanelView.h"
#include "Browser/Views/ODFavouritesTableView.h"
#include "Browser/Views/ODIconView.h"
#include "Browser/Views/ODListView.h"
#include "Extensions/Graphics/ODFontExtensions.h"
#include "Browser/Views/ODToolbarControls.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/CoreContextSupport.h"
#include "tests/MenuReasonsSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

class BrowserWindowMenus : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureTestApplication();
    test::startCoreAsInstalled();
    drainMainQueue();
    folder = users.home() + "/Photos";
    fs::create_directories(folder + "/Sub");
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) std::ofstream(folder + "/" + name) << "x";
  }
  void TearDown() override {
    installBrowserCommandServices({});
    drainMainQueue();
  }
  /// A window showing the folder with its items listed.
  std::unique_ptr<ODBrowserWindow> open(const std::string& path) {
    auto window = std::make_unique<ODBrowserWindow>();
    window->controller().setCurrentPath(path);
    window->show();
    EXPECT_TRUE(test::pumpUntil([&] {
      QApplication::processEvents();
      const auto view = window->container().currentView();
      return view && view->numberOfItems() == 4;
    }));
    return window;
  }
  static ODBrowserView* currentView(ODBrowserWindow& w) {
    return dynamic_cast<ODBrowserView*>(w.container().currentView().get());
  }
  static std::vector<QMenu*> topMenus(ODBrowserWindow& w) {
    std::vector<QMenu*> menus;
    for (QAction* a : w.menuBar()->actions())
      if (a->menu()) menus.push_back(a->menu());
    return menus;
  }
  static void walk(QMenu* menu, const std::function<void(QAction*)>& visit) {
    for (QAction* a : menu->actions()) {
      visit(a);
      if (a->menu()) walk(a->menu(), visit);
    }
  }
  test::OwnUserFolders users;
  std::string folder;
};

TEST_F(BrowserWindowMenus, MenusFollowTheHeadlessAnswers) {
  auto window = open(folder);
  std::vector<std::string> titles;
  for (QMenu* m : topMenus(*window)) titles.push_back(m->title().toStdString());
  EXPECT_EQ(std::vector<std::string>(titles.begin(), titles.begin() + 6),
            (std::vector<std::string>{"File", "Edit", "View", "Go", "Image", "Metadata"}));
  EXPECT_EQ(titles.back(), "Window");
  ODBrowserWindowMenus& menus = window->menus();
  for (int selected : {0, 2}) {
    ODBrowserView* view = currentView(*window);
    view->deselectAll();
    for (int i = 0; i < selected; ++i) view->selectItem(view->itemAtIndex(i + 1), true);
    menus.validateAll();
    const ODBrowserStateKeys keys = window->controller().stateKeys();
    const ODBrowserValidationContext context = window->container().validationContext();
    // Each command is enabled exactly as the state key or the validation answers, and
    // a command the browser does not carry yet is disabled.
    for (const char* selector : {"moveToTrash:", "duplicate:", "editFileName:", "revealInFinder:", "copy:",
                                 "moveToEnclosingFolder:", "newFolder:", "refreshList:"}) {
      QAction* a = menus.menuAction(selector);
      ASSERT_NE(a, nullptr) << selector;
    }
    EXPECT_EQ(menus.menuAction("moveToTrash:")->isEnabled(), keys.canTrashFiles);
    EXPECT_EQ(menus.menuAction("moveToTrash:")->isEnabled(), selected > 0);
    EXPECT_EQ(menus.menuAction("editFileName:")->isEnabled(), keys.canEditFileName);
    EXPECT_FALSE(menus.menuAction("editFileName:")->isEnabled());
    EXPECT_EQ(menus.menuAction("moveToEnclosingFolder:")->isEnabled(), keys.canMoveToEnclosingFolder);
    EXPECT_TRUE(menus.menuAction("moveToEnclosingFolder:")->isEnabled());
    EXPECT_EQ(menus.menuAction("backInBrowser:")->isEnabled(),
              window->container().validateMenuItem("backInBrowser:", context));
    // The container's metadata commands follow its validation: enabled over the photos.
    for (const char* command : {"rotateClockwise:", "changeEXIF:"}) {
      EXPECT_EQ(menus.menuAction(command)->isEnabled(), window->container().validateMenuItem(command, context));
      EXPECT_EQ(menus.menuAction(command)->isEnabled(), selected > 0) << command;
    }
    for (const char* later : {"printDocument:", "paste:"})
      EXPECT_FALSE(menus.menuAction(later)->isEnabled()) << later;
    // The slide show of the view's files: enabled while the view lists the photos.
    EXPECT_EQ(menus.menuAction("showInSlideshow:")->isEnabled(),
              window->container().validateMenuItem("showInSlideshow:", context));
    EXPECT_TRUE(menus.menuAction("showInSlideshow:")->isEnabled());
  }
  // The metadata menus of the higher layers are no part of this window alone; the
  // window's own commands all carry a selector.
  int withoutSelector = 0;
  for (QMenu* m : topMenus(*window))
    walk(m, [&](QAction* a) {
      if (!a->isSeparator() && !a->menu() && a->data().toString().isEmpty()) ++withoutSelector;
    });
  EXPECT_EQ(withoutSelector, 0);
}

// Every item of the browser's menus and of its context menu is enabled or says which
// state enables it, with nothing, one item and several items selected.
TEST_F(BrowserWindowMenus, EveryDisabledItemSaysWhichStateEnablesIt) {
  auto window = open(folder);
  ODBrowserView* view = currentView(*window);
  for (int selected : {0, 1, 3}) {
    const std::string state = std::to_string(selected) + " selected";
    view->deselectAll();
    for (int i = 0; i < selected; ++i) view->selectItem(view->itemAtIndex(i + 1), true);
    window->menus().validateAll();
    test::MenuWalk walk;
    for (QMenu* m : topMenus(*window)) test::walkMenu(m, m->title(), walk);
    QMenu context;
    window->menus().fillContextMenu(context);
    test::walkMenu(&context, QStringLiteral("context menu"), walk);
    test::expectEveryReason(state, walk);
    // File > Open With gives the context menu's reason: the rule that disables both.
    QAction* openWith = window->menus().menuAction("openWithMenu");
    ASSERT_NE(openWith, nullptr);
    for (QAction* a : context.actions())
      if (a->menu() && a->data().toInt() == 502) {
        EXPECT_EQ(openWith->isEnabled(), a->isEnabled()) << state;
        if (!a->isEnabled()) {
          EXPECT_EQ(openWith->statusTip().toStdString(), a->statusTip().toStdString()) << state;
        }
      }
  }
  // With nothing selected the selection's commands ask for one.
  view->deselectAll();
  window->menus().validateAll();
  QAction* trash = window->menus().menuAction("moveToTrash:");
  ASSERT_NE(trash, nullptr);
  EXPECT_FALSE(trash->isEnabled());
  EXPECT_NE(trash->statusTip().indexOf("Select"), -1) << trash->statusTip().toStdString();
}

// Every control of the toolbar, and each entry of the overflow menu that stands for a
// control the narrowed toolbar hides, is enabled or says which state enables it, with
// nothing, one item and several items selected, in Convert and Modify and while the
// toolbar is customised.
TEST_F(BrowserWindowMenus, EveryDisabledToolbarControlSaysWhichStateEnablesIt) {
  auto window = open(folder);
  ODBrowserWindowMenus& menus = window->menus();
  ODBrowserView* view = currentView(*window);
  // Narrowed, the toolbar hides all its controls but the first; the walk of the toolbar
  // reads them all, shown or not, and the overflow menu holds the entries of the hidden.
  window->resize(170, 600);
  ASSERT_TRUE(test::pumpUntil([&] {
    QApplication::processEvents();
    return !menus.toolbar()->widgetForAction(menus.toolbar()->actions()[1])->isVisible();
  }));
  const auto walkBoth = [&](const std::string& state) {
    test::MenuWalk controls;
    test::walkToolbar(menus.toolbar(), QStringLiteral("toolbar"), controls);
    test::expectEveryReason(state + ", the toolbar", controls);
    test::MenuWalk overflow;
    test::walkMenu(menus.overflowMenu(), QStringLiteral("overflow menu"), overflow);
    test::expectEveryReason(state + ", the overflow menu", overflow);
  };
  for (int selected : {0, 1, 3}) {
    view->deselectAll();
    for (int i = 0; i < selected; ++i) view->selectItem(view->itemAtIndex(i + 1), true);
    menus.validateAll();
    walkBoth(std::to_string(selected) + " selected");
  }
  // Convert and Modify hides the browser's items: the flow segment waits for the browser.
  window->controller().convertAndModify();
  QApplication::processEvents();
  menus.validateAll();
  walkBoth("Convert and Modify");
  QToolButton* flow = menus.viewsSegmentedControl()->buttonForSegment(2);
  EXPECT_FALSE(flow->isEnabled());
  EXPECT_NE(flow->accessibleDescription().indexOf("Convert and Modify"), -1) << flow->accessibleDescription().toStdString();
  window->controller().browser();
  QApplication::processEvents();
  // While Customize Toolbar is open the action pop-up has no menu and says so.
  bool walked = false;
  QTimer::singleShot(0, window.get(), [&] {
    QToolButton* action = nullptr;
    for (QAction* a : menus.toolbar()->actions())
      if (a->text() == "Action") action = qobject_cast<QToolButton*>(menus.toolbar()->widgetForAction(a));
    EXPECT_NE(action, nullptr);
    if (action) {
      EXPECT_FALSE(action->isEnabled());
      EXPECT_NE(action->accessibleDescription().indexOf("Customize Toolbar"), -1)
          << action->accessibleDescription().toStdString();
    }
    walkBoth("customising");
    walked = true;
    if (QWidget* sheet = QApplication::activeModalWidget()) sheet->close();
  });
  menus.runToolbarCustomization();
  EXPECT_TRUE(walked);
}

// The browser windows share one list of undo steps: the Undo item names the step, and
// the folder it acts on when the window shows another one.
TEST(BrowserUndoItem, NamesTheStepAndAFolderTheWindowDoesNotShow) {
  struct Step : ODBrowserAction {
    bool doAction() override {
      setDone(true);
      return true;
    }
    std::vector<std::string> folders() const override { return {"/photos/pasted", "/photos/trip/"}; }
  };
  const auto controller = ODBrowserActionsController::initPrivate();
  EXPECT_EQ(browserUndoItemText(*controller, std::string("/photos/trip")).toStdString(), "Undo");
  auto step = std::make_shared<Step>();
  step->setName("Copy Files");
  ASSERT_TRUE(controller->performAction(step));
  struct Case {
    std::optional<std::string> shown;
    const char* text;
  } cases[] = {{std::string("/photos/trip"), "Undo Copy Files"},
               {std::string("/photos/pasted/"), "Undo Copy Files"},
               {std::string("/photos/other"), "Undo Copy Files in \u201cpasted\u201d"},
               {std::nullopt, "Undo Copy Files in \u201cpasted\u201d"}};
  for (const Case& c : cases) EXPECT_EQ(browserUndoItemText(*controller, c.shown).toStdString(), c.text);
}

// Undo and Redo follow the shared list of undo steps: disabled while there is no step to
// take back or forward, where choosing them would do nothing.
TEST_F(BrowserWindowMenus, UndoAndRedoFollowTheSteps) {
  struct Step : ODBrowserAction {
    bool doAction() override {
      setDone(true);
      return true;
    }
    // Ends as a real action's revert does: the shared controller's queue waits for it.
    void revertAction() override {
      setDone(false);
      postActionFinished();
    }
  };
  auto window = open(folder);
  ODBrowserWindowMenus& menus = window->menus();
  ODBrowserActionsController& controller = *ODBrowserActionsController::sharedController();
  controller.undoManager().removeAllActions();
  const auto states = [&] {
    menus.validateAll();
    return std::pair(menus.menuAction("undo:")->isEnabled(), menus.menuAction("redo:")->isEnabled());
  };
  EXPECT_EQ(states(), std::pair(false, false));
  auto step = std::make_shared<Step>();
  step->setName("Copy Files");
  ASSERT_TRUE(controller.performAction(step));
  EXPECT_EQ(states(), std::pair(true, false));
  controller.undoManager().undo();
  EXPECT_EQ(states(), std::pair(false, true));
  // The undo's end reaches the controller through the main queue; the suites after this
  // one in the process find it idle.
  EXPECT_TRUE(test::pumpUntil([&] {
    drainMainQueue();
    return !controller.actionInProgress() && controller.queuedActions() == 0;
  }));
  controller.undoManager().removeAllActions();
}

// A copy's end offers its undo with no menu opened and no selection changed: the Undo
// item, validated off while the copy ran, is enabled then, and with it Ctrl+Z.
TEST_F(BrowserWindowMenus, UndoIsOfferedAsACopyEnds) {
  auto window = open(folder);
  ODBrowserWindowMenus& menus = window->menus();
  ODBrowserActionsController& controller = *ODBrowserActionsController::sharedController();
  controller.undoManager().removeAllActions();
  // Into a folder the window does not show: its listing stays as it was.
  const std::string elsewhere = users.home() + "/Elsewhere";
  fs::create_directories(elsewhere);
  auto copy = ODBrowserFileOperationAction::actionCopyFiles({folder + "/a.jpg"}, elsewhere, false);
  ASSERT_TRUE(controller.performAction(copy));
  menus.validateAll();
  EXPECT_FALSE(menus.menuAction("undo:")->isEnabled());
  EXPECT_TRUE(test::pumpUntil([&] {
    QApplication::processEvents();
    return !copy->running() && menus.menuAction("undo:")->isEnabled();
  }, std::chrono::seconds(20)));
  EXPECT_TRUE(fs::exists(elsewhere + "/a.jpg"));
  controller.undoManager().removeAllActions();
}

TEST_F(BrowserWindowMenus, ContextMenuEntriesAndTheirTags) {
  auto window = open(folder);
  ODBrowserView* view = currentView(*window);
  view->selectItemAlone(view->itemAtIndex(1));
  QMenu menu;
  window->menus().fillContextMenu(menu);
  std::map<int, QAction*> tagged;
  for (QAction* a : menu.actions())
    if (a->data().typeId() == QMetaType::Int) tagged[a->data().toInt()] = a;
  for (int tag : {500, 501, 502, 503, 504, 505, 700}) ASSERT_TRUE(tagged.count(tag)) << tag;
  EXPECT_FALSE(tagged[504]->isEnabled());
  EXPECT_TRUE(tagged[504]->text().startsWith("One item selected at path: "));
  EXPECT_EQ(tagged[505]->text(), "Drag: Move");
  // The rating and label controls live inside the menu.
  ASSERT_NE(dynamic_cast<QWidgetAction*>(tagged[501]), nullptr);
  const QList<QToolButton*> stars = static_cast<QWidgetAction*>(tagged[501])->defaultWidget()->findChildren<QToolButton*>();
  EXPECT_EQ(stars.size(), 6);
  const QList<QToolButton*> labels = static_cast<QWidgetAction*>(tagged[500])->defaultWidget()->findChildren<QToolButton*>();
  EXPECT_EQ(labels.size(), 8);
  // Nothing configured for "open with": the submenu is disabled.
  EXPECT_FALSE(tagged[502]->isEnabled());
  const auto titles = [](const QMenu& m) {
    std::set<std::string> shown;
    for (const QAction* a : m.actions()) shown.insert(a->text().toStdString());
    return shown;
  };
  EXPECT_EQ(titles(menu).count("Paste"), 0u) << "the shown folder's commands are for empty space";

  // On empty space: Paste, New Folder, Select All and the sort order; rating and label
  // have nothing to act on.
  view->deselectAll();
  QMenu empty;
  window->menus().fillContextMenu(empty);
  const std::set<std::string> offered = titles(empty);
  for (const char* title : {"Paste", "New Folder", "Select All", "Sort By"}) EXPECT_EQ(offered.count(title), 1u) << title;
  for (QAction* a : empty.actions()) {
    auto* row = dynamic_cast<QWidgetAction*>(a);
    if (!row) continue;
    for (const QToolButton* b : row->defaultWidget()->findChildren<QToolButton*>()) {
      EXPECT_FALSE(b->isEnabled());
    }
  }
  for (QAction* a : empty.actions())
    if (a->text() == "Select All") a->trigger();
  EXPECT_EQ(view->selectedItems().size(), 4u);
}

TEST_F(BrowserWindowMenus, ToolbarItemsAreWiredAndForgotten) {
  auto window = open(folder);
  ODBrowserWindowMenus& menus = window->menus();
  std::vector<int> tags;
  for (QAction* a : menus.toolbar()->actions()) tags.push_back(a->data().toInt());
  EXPECT_EQ(tags, (std::vector<int>{100, 101, 106, 110, 112, ODBrowserWindowMenus::kShareToolbarItemTag, 113}));
  ASSERT_NE(menus.actionMenu(), nullptr);
  // The action menu holds the move-folder entry (600) with its three submenus and the
  // command that defines the folders (disabled while no preferences window is installed),
  // and the open-with entry (502); a submenu without move folders shows one disabled
  // "<None>".
  QMenu* folders = nullptr;
  for (QAction* a : menus.actionMenu()->actions())
    if (a->data().toInt() == 600) folders = a->menu();
  ASSERT_NE(folders, nullptr);
  ASSERT_EQ(folders->actions().size(), 5);
  emit folders->aboutToShow();
  EXPECT_EQ(folders->actions()[4]->text(), "Define Move Folders\u2026");
  EXPECT_FALSE(folders->actions()[4]->isEnabled());
  QMenu* moveTo = folders->actions()[0]->menu();
  emit moveTo->aboutToShow();
  ASSERT_EQ(moveTo->actions().size(), 1);
  EXPECT_EQ(moveTo->actions()[0]->text(), "<None>");
  EXPECT_FALSE(moveTo->actions()[0]->isEnabled());

  // Typing in the search field opens the search panel over it, which searches the
  // field's text into Items Found; the field's clear button ends the search.
  QLineEdit* field = menus.spotlightSearchField();
  ASSERT_NE(field, nullptr);
  field->setText("b");
  ODSearchController* panel = window->container().searchController();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->hasExternalSearchField());
  EXPECT_EQ(panel->searchForString(), "b");
  ASSERT_TRUE(test::pumpUntil([&] {
    QApplication::processEvents();
    return !panel->isGathering() && window->container().currentView()->numberOfItems() == 1;
  }));
  EXPECT_EQ(window->container().currentItem(), window->container().resultsFolder());
  QAction* clear = field->findChild<QAction*>();
  ASSERT_NE(clear, nullptr);
  clear->trigger();
  EXPECT_EQ(window->container().searchController(), nullptr);
  EXPECT_TRUE(field->text().isEmpty());
  // Find opens the panel with its own field, which the toolbar field does not follow.
  window->container().showSearchController(true);
  window->container().searchController()->setSearchForString("c");
  EXPECT_TRUE(field->text().isEmpty());
  window->container().searchController()->done();
  // Removing the field forgets it; Find brings it back and focuses it.
  menus.setToolbarItemShown(113, false);
  EXPECT_EQ(menus.spotlightSearchField(), nullptr);
  menus.performFindPanelAction();
  ASSERT_NE(menus.spotlightSearchField(), nullptr);
  EXPECT_EQ(menus.toolbar()->actions().back()->data().toInt(), 113);
  // An item put back keeps its place in the order.
  menus.setToolbarItemShown(101, false);
  menus.setToolbarItemShown(101, true);
  tags.clear();
  for (QAction* a : menus.toolbar()->actions()) tags.push_back(a->data().toInt());
  EXPECT_EQ(tags, (std::vector<int>{100, 101, 106, 110, 112, ODBrowserWindowMenus::kShareToolbarItemTag, 113}));
  // The action pop-up removed takes its menu along; added back it has one again.
  menus.setToolbarItemShown(112, false);
  EXPECT_EQ(menus.actionMenu(), nullptr);
  menus.setToolbarItemShown(112, true);
  EXPECT_NE(menus.actionMenu(), nullptr);
}

// File > Attach to E-Mail… hands the selected files, and only files, to the sending.
TEST_F(BrowserWindowMenus, AttachToEMailSendsTheSelectedFiles) {
  std::vector<std::vector<std::string>> sent;
  ODBrowserCommandServices s;
  s.sendFilesByEMail = [&](const std::vector<std::string>& paths) { sent.push_back(paths); };
  installBrowserCommandServices(std::move(s));
  auto window = open(folder);
  ODBrowserWindowMenus& menus = window->menus();
  ODBrowserView* view = currentView(*window);
  QAction* attach = menus.menuAction("attachToEMail:");
  ASSERT_NE(attach, nullptr);
  view->deselectAll();
  menus.validateAll();
  EXPECT_FALSE(attach->isEnabled());
  std::vector<std::string> files;
  for (int i = 0; i < 4 && files.size() < 2; ++i)
    if (const auto item = view->itemAtIndex(i); item && fs::is_regular_file(item->resolvedPath())) {
      view->selectItem(item, true);
      files.push_back(item->resolvedPath());
    }
  menus.validateAll();
  ASSERT_TRUE(attach->isEnabled());
  attach->trigger();
  ASSERT_EQ(sent.size(), 1u);
  std::sort(files.begin(), files.end());
  std::sort(sent[0].begin(), sent[0].end());
  EXPECT_EQ(sent[0], files);
  // The toolbar's share item offers the same mail first.
  auto* shareItem = window->findChild<QToolButton*>(QStringLiteral("ODShareToolbarItem"));
  ASSERT_NE(shareItem, nullptr);
  ASSERT_NE(shareItem->menu(), nullptr);
  QMetaObject::invokeMethod(shareItem->menu(), "aboutToShow");
  ASSERT_FALSE(shareItem->menu()->actions().isEmpty());
  QAction* mail = shareItem->menu()->actions().front();
  EXPECT_EQ(mail->text(), "E-Mail");
  ASSERT_TRUE(mail->isEnabled());
  mail->trigger();
  ASSERT_EQ(sent.size(), 2u);
  std::sort(sent[1].begin(), sent[1].end());
  EXPECT_EQ(sent[1], files);
  // With the folder among them it is no command for files.
  for (int i = 0; i < 4; ++i) view->selectItem(view->itemAtIndex(i), true);
  menus.validateAll();
  EXPECT_FALSE(attach->isEnabled());
}

TEST_F(BrowserWindowMenus, KeysGoBackAndNeverTrashFromATextField) {
  std::vector<std::string> trashed;
  ODBrowserCommandServices s;
  s.trashFolderAtPath = [&](const std::string& p) { trashed.push_back(p); };
  installBrowserCommandServices(std::move(s));
  auto window = open(folder);
  window->controller().setCurrentPath(folder + "/Sub");
  ASSERT_TRUE(test::pumpUntil([&] {
    QApplication::processEvents();
    return window->controller().currentPath() == folder + "/Sub";
  }));
  ODBrowserView* view = currentView(*window);
  view->setFocus();
  QKeyEvent back(QEvent::KeyPress, Qt::Key_BracketLeft, Qt::ControlModifier, QString(QChar(0x1b)));
  QApplication::sendEvent(window.get(), &back);
  ASSERT_TRUE(test::pumpUntil([&] {
    QApplication::processEvents();
    return window->controller().currentPath() == folder;
  }));
  // Delete in the search field is the field's; from the view it trashes the shown folder.
  window->menus().spotlightSearchField()->setFocus();
  QApplication::processEvents();
  QKeyEvent fromField(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  QApplication::sendEvent(window.get(), &fromField);
  EXPECT_TRUE(trashed.empty());
  view->setFocus();
  QApplication::processEvents();
  QKeyEvent fromView(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
  QApplication::sendEvent(window.get(), &fromView);
  EXPECT_EQ(trashed, std::vector<std::string>{folder});
}

// The search panel's rows: + adds a row whose text narrows the search, the panel grows by
// the rows, and the rows come back when the user goes back to the search.
TEST_F(BrowserWindowMenus, SearchRowsNarrowAndComeBackWithTheSearch) {
  auto window = open(folder);
  window->container().showSearchController(true);
  ODSearchPanelView* view = window->searchPanel();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->editorHeight(), 0);
  view->addCriteriaRow();
  ASSERT_EQ(view->criteriaRowCount(), 1);
  QLineEdit* rowText = nullptr;
  for (QLineEdit* edit : view->findChildren<QLineEdit*>())
    if (edit->accessibleName() == "Criteria Text") rowText = edit;
  ASSERT_NE(rowText, nullptr);
  rowText->setText("b.j");
  // A keyword row at first; it is switched to the name.
  ODSearchController* panel = window->container().searchController();
  ASSERT_EQ(panel->criteria().size(), 1u);
  EXPECT_EQ(panel->criteria()[0].attribute, ODSearchCriterion::Attribute::kKeywords);
  QComboBox* attribute = nullptr;
  for (QComboBox* box : view->findChildren<QComboBox*>())
    if (box->accessibleName() == "Attribute") attribute = box;
  ASSERT_NE(attribute, nullptr);
  attribute->setCurrentIndex(attribute->findText("Name"));
  EXPECT_EQ(panel->criteria()[0].attribute, ODSearchCriterion::Attribute::kName);
  EXPECT_GT(view->editorHeight(), 0);
  EXPECT_EQ(view->prefferedHeight(), view->headerHeight() + view->editorHeight());
  const auto listed = [&](std::size_t n) {
    return test::pumpUntil([&] {
      QApplication::processEvents();
      const ODSearchController* p = window->container().searchController();
      return p && !p->isGathering() && window->container().currentItem() == window->container().resultsFolder() &&
             window->container().currentView()->numberOfItems() == long(n);
    });
  };
  ASSERT_TRUE(listed(1));

  window->controller().setCurrentPath(folder + "/Sub");
  ASSERT_TRUE(test::pumpUntil([&] {
    QApplication::processEvents();
    return window->controller().currentPath() == folder + "/Sub";
  }));
  EXPECT_EQ(window->container().searchController(), nullptr);
  window->container().activeDataSource()->backward();
  ASSERT_NE(window->container().searchController(), nullptr);
  QApplication::processEvents();
  ASSERT_EQ(view->criteriaRowCount(), 1);
  QStringList texts;
  for (QLineEdit* edit : view->findChildren<QLineEdit*>())
    if (edit->accessibleName() == "Criteria Text" && edit->isVisibleTo(view)) texts << edit->text();
  EXPECT_EQ(texts, QStringList{"b.j"});
  EXPECT_TRUE(listed(1));
  window->container().searchController()->done();
  EXPECT_EQ(view->criteriaRowCount(), 0);
}

// The favourites' menu, made on the right-click: on a favourite Remove acts, beside the
// rows it says why it waits.
TEST_F(BrowserWindowMenus, TheFavouritesMenuSaysWhyRemoveWaits) {
  std::optional<std::vector<std::string>> stored = std::vector<std::string>{folder};
  ODBrowserCommandServices s;
  s.browserLinks = [&] { return stored; };
  s.saveBrowserLinks = [&](const std::vector<std::string>& l) { stored = l; };
  installBrowserCommandServices(std::move(s));
  auto window = open(folder);
  ODFavouritesTableView* links = window->linksTable();
  ASSERT_EQ(links->count(), 1);
  const QRect row = links->visualItemRect(links->item(0));
  for (const bool onRow : {true, false}) {
    const std::string state = onRow ? "the favourites' menu on a favourite" : "the favourites' menu beside the rows";
    const QPoint at = onRow ? row.center() : QPoint(row.center().x(), row.bottom() + 40);
    bool walked = false;
    QTimer::singleShot(0, links, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_NE(menu, nullptr) << state;
      test::MenuWalk walk;
      test::walkMenu(menu, QStringLiteral("favourites"), walk);
      test::expectEveryReason(state, walk, !onRow);
      walked = true;
      menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, links->viewport()->mapToGlobal(at));
    QApplication::sendEvent(links->viewport(), &event);
    EXPECT_TRUE(walked) << state;
  }
}

TEST_F(BrowserWindowMenus, FavouritesAreSharedByTheWindows) {
  std::optional<std::vector<std::string>> stored = std::vector<std::string>{folder};
  ODBrowserCommandServices s;
  s.browserLinks = [&] { return stored; };
  s.saveBrowserLinks = [&](const std::vector<std::string>& l) {
    stored = l;
    UserDefaults::standardUserDefaults().setObject(PropertyValue(std::int64_t(l.size())), "ODBrowserPathLinks");
  };
  installBrowserCommandServices(std::move(s));
  auto first = open(folder);
  auto second = open(folder);
  ASSERT_EQ(first->linksTable()->count(), 1);
  EXPECT_TRUE(first->container().links().acceptDrop({folder + "/Sub"}, 0));
  QApplication::processEvents();
  ASSERT_EQ(second->linksTable()->count(), 2);
  EXPECT_EQ(second->linksTable()->item(0)->text(), "Sub");
  // A click on a row shows that folder.
  second->linksTable()->setCurrentRow(0);
  ASSERT_TRUE(test::pumpUntil([&] {
    QApplication::processEvents();
    return second->controller().currentPath() == folder + "/Sub";
  }));
  UserDefaults::standardUserDefaults().removeObjectForKey("ODBrowserPathLinks");
}

TEST_F(BrowserWindowMenus, ViewModeControlIsBoundToTheCurrentTab) {
  auto window = open(folder);
  ODBrowserWindowMenus& menus = window->menus();
  ODToolbarSegmentedControl* views = menus.viewsSegmentedControl();
  ASSERT_NE(views, nullptr);
  ASSERT_EQ(views->segmentCount(), 3);
  EXPECT_EQ(views->toolTipForSegment(1), "List");
  // A click on a segment sets the tab; the menu's and the views' changes select it.
  views->buttonForSegment(1)->click();
  EXPECT_EQ(window->container().currentTab(), 1);
  menus.menuAction("setCurrentTab:0")->trigger();
  EXPECT_EQ(views->selectedTag(), 0);
  auto* icons = dynamic_cast<ODIconView*>(window->container().currentView().get());
  ASSERT_NE(icons, nullptr);
  icons->setCurrentTab(1);  // the views' own key (Alt+2)
  EXPECT_EQ(window->container().currentTab(), 1);
  EXPECT_EQ(views->selectedTag(), 1);
  // The flow segment is disabled while the convert-and-modify content shows.
  EXPECT_TRUE(views->isEnabledForSegment(2));
  window->controller().convertAndModify();
  EXPECT_FALSE(views->isEnabledForSegment(2));
  window->controller().browser();
  EXPECT_TRUE(views->isEnabledForSegment(2));
  EXPECT_EQ(views->selectedTag(), 1);
  // Taken out of the toolbar and put back, the control starts from the current tab.
  menus.setToolbarItemShown(101, false);
  EXPECT_EQ(menus.viewsSegmentedControl(), nullptr);
  window->controller().setCurrentTab(0);
  menus.setToolbarItemShown(101, true);
  EXPECT_EQ(menus.viewsSegmentedControl()->selectedTag(), 0);
}

TEST_F(BrowserWindowMenus, EachModeDisablesWhatItHides) {
  auto window = open(folder);
  ODBrowserWindowMenus& menus = window->menus();
  const auto enabled = [&](const char* selector) {
    menus.validateAll();
    QAction* a = menus.menuAction(selector);
    EXPECT_NE(a, nullptr) << selector;
    return a && a->isEnabled();
  };
  // The browser's own views and panes, hidden while convert and modify shows.
  const char* hidden[] = {"selectAll:", "performFindPanelAction:", "performFilterAction:",
                          "toggleViewConfiguration:0", "toggleViewConfiguration:1", "toggleViewConfiguration:2"};
  for (int round = 0; round < 2; ++round) {
    EXPECT_FALSE(enabled("browser")) << "the browser shows already";
    EXPECT_TRUE(enabled("convertAndModify"));
    for (const char* selector : hidden) EXPECT_TRUE(enabled(selector)) << selector << " in the browser";
    window->controller().convertAndModify();
    EXPECT_TRUE(enabled("browser"));
    EXPECT_FALSE(enabled("convertAndModify")) << "convert and modify shows already";
    for (const char* selector : hidden) EXPECT_FALSE(enabled(selector)) << selector << " in convert and modify";
    window->controller().browser();
  }
}

TEST_F(BrowserWindowMenus, SlideShowPopUpTagFollowsTheLastOrder) {
  UserDefaults& defaults = UserDefaults::standardUserDefaults();
  defaults.setBool(true, "ODSlideShowLastUseRandomOrder");
  auto window = open(folder);
  ODImageToolbarItemPopupCell* cell = window->menus().slideShowPopUpCell();
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->tag(), 1);
  defaults.setBool(false, "ODSlideShowLastUseRandomOrder");
  EXPECT_EQ(cell->tag(), 0);
  ASSERT_NE(cell->menu(), nullptr);
  EXPECT_EQ(cell->menu()->actions().size(), 2);
  defaults.removeObjectForKey("ODSlideShowLastUseRandomOrder");
}

TEST_F(BrowserWindowMenus, FilterFocusesTheFilterFieldWhichFilters) {
  auto window = open(folder);
  window->activateWindow();
  ODBrowserWindowMenus& menus = window->menus();
  QLineEdit* filter = window->filterController().filterField();
  const auto shown = [&](long n) {
    return test::pumpUntil([&] {
      QApplication::processEvents();
      return window->container().currentView()->numberOfItems() == n;
    });
  };
  QAction* command = menus.menuAction("performFilterAction:");
  ASSERT_NE(command, nullptr);
  menus.validateAll();
  EXPECT_TRUE(command->isEnabled());
  command->trigger();
  QApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), filter);
  filter->setText("a.");
  EXPECT_TRUE(shown(1));
  EXPECT_EQ(window->container().activeDataSource()->filterString(), std::optional<std::string>("a."));
  filter->clear();
  EXPECT_TRUE(shown(4));
}

TEST_F(BrowserWindowMenus, OverflowMenuHoldsTheHiddenItemsMenuForms) {
  auto window = open(folder);
  ODBrowserWindowMenus& menus = window->menus();
  window->resize(900, 600);
  QApplication::processEvents();
  EXPECT_TRUE(menus.overflowMenu()->isEmpty());
  // Too narrow for its items, the toolbar leaves the last ones to the overflow menu.
  window->resize(170, 600);
  ASSERT_TRUE(test::pumpUntil([&] {
    QApplication::processEvents();
    return !menus.toolbar()->widgetForAction(menus.toolbar()->actions()[1])->isVisible();
  }));
  QMenu* overflow = menus.overflowMenu();
  std::vector<std::string> titles;
  for (QAction* a : overflow->actions()) titles.push_back(a->text().toStdString());
  ASSERT_FALSE(titles.empty());
  EXPECT_EQ(titles.front(), "View");
  EXPECT_EQ(titles.back(), "Search");
  QMenu* segments = overflow->actions().front()->menu();
  ASSERT_NE(segments, nullptr);
  ASSERT_EQ(segments->actions().size(), 3);
  EXPECT_EQ(segments->actions()[1]->text(), "List");
  segments->actions()[1]->trigger();
  EXPECT_EQ(window->container().currentTab(), 1);
  // The action pop-up's entry carries the action menu.
  QAction* action = nullptr;
  for (QAction* a : overflow->actions())
    if (a->text() == "Action") action = a;
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->menu(), menus.actionMenu());
}

TEST_F(BrowserWindowMenus, TextSizeReachesTheListAndTheSideBar) {
  UserDefaults& d = UserDefaults::standardUserDefaults();
  d.setInteger(0, "ODBrowserTextSizes");
  auto window = open(folder);
  ODListView* list = nullptr;
  for (QWidget* w : window->findChildren<QWidget*>())
    if (auto* l = dynamic_cast<ODListView*>(w)) list = l;
  ASSERT_NE(list, nullptr);
  const auto small = list->listCell().titleFontSize();
  d.setInteger(4, "ODBrowserTextSizes");
  EXPECT_GT(list->listCell().titleFontSize(), small);
  EXPECT_EQ(window->linksTable()->font(), browserViewsFont());
  d.removeObjectForKey("ODBrowserTextSizes");
}

}  // namespace
}  // namespace od

namespace od {
namespace {

// The sort controls: the View menu's Sort By, the pop-up and the list's headers sort the
// shown items, show the order they sort by and keep it for the next browser.
TEST_F(BrowserWindowMenus, SortControlsOrderTheItemsAndKeepTheChoice) {
  for (auto [name, bytes] : {std::pair{"a.jpg", 30}, {"b.jpg", 10}, {"c.jpg", 20}})
    std::ofstream(folder + "/" + name) << std::string(std::size_t(bytes), 'x');
  auto window = open(folder);
  ODBrowserSortControls& sort = window->sortControls();
  const auto shown = [&] {
    std::vector<std::string> names;
    ODBrowserView* view = currentView(*window);
    for (std::int64_t i = 0; i < view->numberOfItems(); ++i) names.push_back(view->itemAtIndex(i)->displayName());
    return names;
  };
  QMenu* sortMenu = nullptr;
  for (QMenu* m : topMenus(*window))
    walk(m, [&](QAction* a) {
      if (a->menu() && a->text() == "Sort By") sortMenu = a->menu();
    });
  ASSERT_NE(sortMenu, nullptr);
  const auto choose = [&](const QString& title) {
    emit sortMenu->aboutToShow();
    for (QAction* a : sortMenu->actions())
      if (a->text() == title) return a->trigger();
    ADD_FAILURE() << title.toStdString();
  };
  UserDefaults& d = UserDefaults::standardUserDefaults();
  choose("File Size");
  choose("Descending");
  EXPECT_EQ(shown(), (std::vector<std::string>{"a.jpg", "c.jpg", "b.jpg", "Sub"}));
  EXPECT_EQ(sort.popUp()->currentData().toInt(), kODSortByFileSize);
  EXPECT_TRUE(sort.directionButton()->isChecked());
  EXPECT_EQ(d.integerForKey("ODBrowserDefaultSortMode"), kODSortByFileSize);
  EXPECT_EQ(d.integerForKey("ODBrowserDefaultSortDirection"), 1);
  emit sortMenu->aboutToShow();
  for (QAction* a : sortMenu->actions()) {
    if (a->text() == "File Size" || a->text() == "Descending") {
      EXPECT_TRUE(a->isChecked()) << a->text().toStdString();
    }
  }

  // The list's Name header: by name ascending, then, clicked again, descending.
  QPushButton* name = sort.listHeader()->buttonForMode(kODSortByName);
  ASSERT_NE(name, nullptr);
  name->click();
  EXPECT_EQ(sort.mode(), kODSortByName);
  EXPECT_FALSE(sort.descending());
  EXPECT_EQ(shown(), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg", "Sub"}));
  EXPECT_TRUE(name->text().contains(QChar(0x25b2)));
  name->click();
  EXPECT_TRUE(sort.descending());
  EXPECT_TRUE(name->text().contains(QChar(0x25bc)));
  EXPECT_EQ(d.integerForKey("ODBrowserDefaultSortDirection"), 1);

  // A new browser starts in the kept order.
  sort.sortBy(kODSortByFileSize, false);
  auto next = open(folder);
  EXPECT_EQ(next->sortControls().mode(), kODSortByFileSize);
  EXPECT_FALSE(next->sortControls().descending());
  EXPECT_EQ(next->sortControls().popUp()->currentText(), "File Size");
  d.removeObjectForKey("ODBrowserDefaultSortMode");
  d.removeObjectForKey("ODBrowserDefaultSortDirection");
}

}  // namespace
}  // namespace od

namespace od {
namespace {

// Edit > Save Selection… writes the folder and the selected paths; Open Selection… in a
// window showing another folder goes back to that folder and selects what is still
// there, telling how many of the stored items came back; Invert Selection flips it.
TEST_F(BrowserWindowMenus, SavedSelectionComesBackInAnotherWindow) {
  const std::string saved = users.home() + "/chosen selection.txt";
  ODBrowserViewFileCommandServices panels;
  panels.runFolderPanel = [&](QFileDialog& panel) {
    panel.selectFile(QString::fromStdString(saved));
    return true;
  };
  installBrowserViewFileCommandServices(panels);
  std::vector<std::string> alerts;
  ODBrowserContainerServices kept = browserContainerServices();
  ODBrowserContainerServices recording = kept;
  recording.alert = [&](const std::string& message, const std::string&, const std::string&) {
    alerts.push_back(message);
    return 1;
  };
  installBrowserContainerServices(recording);

  auto window = open(folder);
  ODBrowserWindowMenus& menus = window->menus();
  ODBrowserView* view = currentView(*window);
  std::vector<std::string> files;
  view->deselectAll();
  for (int i = 0; i < 4; ++i)
    if (const auto item = view->itemAtIndex(i); item && fs::is_regular_file(item->resolvedPath())) {
      view->selectItem(item, true);
      files.push_back(item->path());
    }
  ASSERT_EQ(files.size(), 3u);
  menus.validateAll();
  ASSERT_TRUE(menus.menuAction("saveSelection:")->isEnabled());
  menus.menuAction("saveSelection:")->trigger();
  std::string expected = "base path:" + window->container().currentPath().value_or("") + "\n";
  for (const ODItem::Ptr& item : view->selectedItems()) expected += item->path() + "\n";
  std::ifstream in(saved, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), expected);

  // Inverted, only the folder is selected; inverted again, the three files.
  menus.menuAction("invertSelection:")->trigger();
  ASSERT_EQ(view->selectedItems().size(), 1u);
  EXPECT_TRUE(view->selectedItems().front()->isFolder());
  menus.menuAction("invertSelection:")->trigger();
  EXPECT_EQ(view->selectedItems().size(), 3u);

  fs::remove(files.back());
  auto other = std::make_unique<ODBrowserWindow>();
  other->controller().setCurrentPath(folder + "/Sub");
  other->show();
  ASSERT_TRUE(test::pumpUntil([&] {
    QApplication::processEvents();
    return other->container().currentView() != nullptr;
  }));
  other->menus().menuAction("openSelection:")->trigger();
  ASSERT_TRUE(test::pumpUntil([&] {
    QApplication::processEvents();
    return !alerts.empty();
  }));
  EXPECT_EQ(other->container().currentPath().value_or(""), window->container().currentPath().value_or(""));
  EXPECT_EQ(currentView(*other)->selectedItems().size(), 2u);
  EXPECT_EQ(alerts, std::vector<std::string>{"2 items of 3 selected items are restored."});
  installBrowserContainerServices(kept);
  installBrowserViewFileCommandServices({});
}

}  // namespace
}  // namespace od
