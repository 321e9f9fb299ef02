/*
 * Drives the browser's commands through a real container and window controller whose host, item
 * views and items are fakes, so nothing needs a toolkit. A test puts items into a fake view's
 * selection, asks the controller or container a question, and reads the answer or what the fakes
 * wrote down. Calls that would reach the desktop or the settings go to installed services, mostly
 * lambdas that record into the test's own locals or fixture members. Services, preferences,
 * palette states and the preview cache are shared by the whole process, so what a test changes
 * there has to be put back before the next one. The submenu, caption and key table tests call the
 * free functions directly and need no fixture.
 */
#include "Browser/Controllers/ODBrowserCommands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "Backend/Shared/Preferences/ODUserDefaultsBridge.h"
#include "Bridge/Runtime/MainQueueTestSupport.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Browser/Caches/ODSharedCache.h"
#include "Browser/Controllers/ContainerHostTestSupport.h"
#include "Browser/Controllers/ODBrowserContainer.h"
#include "Browser/Controllers/ODBrowserWindowController.h"
#include "Browser/Wrappers/ODPreviewImage.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/CoreContextSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

// An item whose facts the test sets.
struct ItemKind {
  // The defaults describe a plain file that can be written and removed, so a test names only what
  // differs, as in {.alias = true}.
  bool file = true, folder = false, logical = false, alias = false, locked = false, writable = true,
       package = false, removable = true;
  // Zero stands for no rating and no label, which is also what the common-value functions answer
  // when the items disagree.
  std::int64_t rating = 0, label = 0;
};
// An item whose answers come from an ItemKind instead of the disk, so paths such as /a.jpg need
// not exist. Some facts are fed through the base class's protected members, the others through
// overridden virtual methods.
class FakeItem : public ODItem {
 public:
  // Without a parent the item counts as one the tree no longer links, which matters to the
  // enclosing-folder tests. The flags are copied in the body because they are members of the base
  // class and cannot stand in this initialiser list.
  FakeItem(const std::string& path, const ItemKind& k, const Ptr& parent = nullptr) : ODItem(path, parent), kind_(k) {
    alias_ = k.alias;
    locked_ = k.locked;
    canBeRead_ = true;
    canBeWritten_ = k.writable;
    canBeRemoved_ = k.removable;
    filePackage_ = k.package;
    labelColor_ = k.label;
  }
  // The folder flag wins over the file flag. ItemKind{.folder = true} leaves file at its default
  // of true, yet the item still answers that it is no file.
  bool isFile() const override { return kind_.file && !kind_.folder; }
  bool isFolder() const override { return kind_.folder; }
  bool isLogical() const override { return kind_.logical; }
  std::int64_t rating() const override { return kind_.rating; }

 private:
  // Kept whole because the overrides read it on each call, while the base members above were
  // filled once.
  ItemKind kind_;
};
// Called with a path alone it gives a plain file without a parent, the commonest item in these
// tests.
ODItem::Ptr item(const std::string& path, const ItemKind& k = {}, const ODItem::Ptr& parent = nullptr) {
  return std::make_shared<FakeItem>(path, k, parent);
}
// kVirtual is a folder and logical at once, so tests using it cover items that look like folders
// but have no place on disk. kLocked sets two independent facts: locked alone would leave the item
// writable, and the keys for modifying files follow writability.
const ItemKind kFile{}, kFolder{.file = false, .folder = true}, kVirtual{.file = false, .folder = true, .logical = true},
    kAlias{.alias = true}, kLocked{.locked = true, .writable = false};

// An item view that shows nothing: the test sets its selection, root and count, and it logs the
// commands and reloads it receives. The fixture makes four of them, so a test can tell which view
// a command went to.
struct FakeView : ODBrowserItemView {
  void reloadData() override { ++reloads; }
  int reloads = 0;
  void setViewVisible(bool) override {}
  // The four views share this one name, so a test cannot tell them apart by it.
  std::string previewQueueIdentifier() const override { return "view"; }
  long numberOfItems() const override { return count; }
  std::vector<ODItem::Ptr> selectedItems() const override { return selection; }
  ODItem::Ptr shownRootItem() const override { return root; }
  // Answers true for whatever command comes, so a caller sees it as carried out. The log keeps
  // call order, which the tests compare by position.
  bool performItemCommand(Command c, const std::string& path) override {
    commands.emplace_back(c, path);
    return true;
  }
  std::vector<ODItem::Ptr> selection;
  ODItem::Ptr root;
  long count = 0;
  std::vector<std::pair<Command, std::string>> commands;
};

// One object plays both the container's host and the window's host, so effects from either side
// land in the same place. Tests that count calls clear the records first, as the fixture's own
// setup may already have added some.
struct FakeHost : test::QuietContainerHost, ODBrowserWindowHost {
  void setWindowTitle(const std::string& t, const std::string&) override { titles.push_back(t); }
  void setItemsCaption(const std::string& c) override { caption = c; }
  void selectionBindingsDidChange() override { ++bindingUpdates; }
  std::vector<std::string> titles;
  std::string caption;
  int bindingUpdates = 0;
  // Null until a test sets treeClicked, so the folder tree's commands start out without a clicked
  // folder.
  ODItem::Ptr folderTreeClickedItem() const override { return treeClicked; }
  void thumbnailPropertyDidChange(const std::string& key) override { thumbnailKeys.push_back(key); }
  // Holds only the last call's pair. The optional stays empty until a first call, which tells
  // never called apart from called with false.
  void setImageVerifyTabEnabled(bool enabled, bool first) override { verifyTab = {enabled, first}; }
  void reloadLinksTable() override { ++linkReloads; }
  std::vector<std::string> thumbnailKeys;
  std::optional<std::pair<bool, bool>> verifyTab;
  int linkReloads = 0;
  // One screen with the identifier 1 and a size of 1440 by 900, so there is a screen to place a
  // window on.
  std::vector<ODBrowserScreen> screens() const override { return {{1, {0, 0, 1440, 900}}}; }
  ODBrowserRect frame() const override { return {}; }
  void setFrame(const ODBrowserRect&) override {}
  void zoom() override {}
  void show() override {}
  void crossFade(double) override {}
  void setFlowSegmentEnabled(bool) override {}
  ODItem::Ptr treeClicked;
};

// Joins container and controller to the fakes for each test, with the first view current and its
// root a linked folder. The members' order matters: they are destroyed from the last to the first,
// so the controller goes before the container, and both go before the host they were given by raw
// pointer.
class BrowserCommands : public ::testing::Test {
 protected:
  // The member users is constructed before this runs, so the test's own user folders are in place
  // when the core starts.
  void SetUp() override {
    test::startCoreAsInstalled();
    // The three item views go in as an array in the order view, list, flow. The drop area's view
    // is handed over separately because it is never one of the switchable views.
    container = std::make_shared<ODBrowserContainer>(ODItemDataSource::make(), &host,
                                                     std::array<std::shared_ptr<ODBrowserItemView>, 3>{view, list, flow},
                                                     drop);
    container->setCurrentView(view);
    controller = std::make_unique<ODBrowserWindowController>(&host, container);
    controller->setCurrentContainer(container);
    // Set once more after the controller has taken the container, so that each test starts with
    // this view current whatever the steps between did.
    container->setCurrentView(view);
    // The root gets a parent item, so Go > Enclosing Folder is available by default. Tests of the
    // unlinked case replace this root.
    view->root = item(users.home(), kFolder, top);
  }
  void TearDown() override {
    // The installed lambdas hold references to locals of a test body that has already returned.
    // Putting the defaults back keeps later calls, including those from the queue drained below,
    // from reaching them.
    installBrowserCommandServices({});
    for (const char* key : {"ODBrowserContextMenuMaxRatingCount", "ODBrowserShowCopyrightURL"})
      UserDefaults::standardUserDefaults().removeObjectForKey(key);
    // Work still queued runs here, while the container and the fakes exist. The members are
    // destroyed only after TearDown.
    drainMainQueue();
  }
  test::OwnUserFolders users;
  ODItem::Ptr top = item("/", kFolder);
  FakeHost host;
  std::shared_ptr<FakeView> view = std::make_shared<FakeView>(), list = std::make_shared<FakeView>(),
                            flow = std::make_shared<FakeView>(), drop = std::make_shared<FakeView>();
  std::shared_ptr<ODBrowserContainer> container;
  std::unique_ptr<ODBrowserWindowController> controller;
};

// A shown folder the tree no longer links to a parent item (its entries were made anew
// while it was shown) still has the folder on disk that encloses it.
TEST_F(BrowserCommands, EnclosingFolderOfAFolderTheTreeNoLongerLinks) {
  // The same path as the fixture's root, but without a parent item: only the missing link
  // separates the two.
  const ODItem::Ptr unlinked = item(users.home(), kFolder);
  EXPECT_EQ(enclosingFolderOfUnlinkedItem(unlinked), fs::path(users.home()).parent_path().string());
  // The four exceptions in order: a folder that still has its parent, the root folder "/", a plain
  // file, and a logical folder.
  for (const ODItem::Ptr& none : {view->root, top, item(users.home() + "/a.jpg"), item(users.home(), kVirtual)})
    EXPECT_EQ(enclosingFolderOfUnlinkedItem(none), "") << none->url();
  view->root = unlinked;
  // The state key has to agree with the function: a folder without a parent item still offers the
  // command as long as the disk has a folder above it. For "/" in the next step there is none, so
  // the key turns false.
  EXPECT_TRUE(controller->stateKeys().canMoveToEnclosingFolder);
  view->root = top;
  EXPECT_FALSE(controller->stateKeys().canMoveToEnclosingFolder);
}

// The state keys over the kinds of selection the browser meets.
TEST_F(BrowserCommands, StateKeysFollowTheSelection) {
  // Each case names only the keys that tell its selection apart, and keys left out are not
  // checked. For the empty selection canModifyFiles is expected true, in line with allWritable,
  // which holds when there is no item to contradict it.
  struct Case {
    const char* name;
    std::vector<ODItem::Ptr> selection;
    std::map<std::string, bool> expected;
  } cases[] = {
      {"empty",
       {},
       {{"areOnlyFilesSelected", false}, {"areOnlyFoldersSelected", false}, {"canModifyFiles", true},
        {"isItemSelected", false}, {"canOperateFiles", false}, {"canTrashFiles", false}, {"canMakeAliasFiles", false},
        {"canRefresh", true}, {"canMakeFolder", true}, {"canMoveToEnclosingFolder", true},
        {"showFilePathEnabled", false}, {"enabledPicturePackage", false}, {"showFilePathInfo", true}}},
      {"two files",
       {item("/a.jpg"), item("/b.jpg")},
       {{"areOnlyFilesSelected", true}, {"areOnlyFoldersSelected", false}, {"canOperateOnlyWithFiles", true},
        {"isSingleItemSelected", false}, {"canTrashFiles", true}, {"canDuplicateFiles", true},
        {"canTrashOrDuplicateOrMakeAlias", true}, {"enabledShowVersions", false}, {"canEditFileName", false},
        {"enabledPicturePackage", true}}},
      {"one folder",
       {item("/f", kFolder)},
       {{"areOnlyFoldersSelected", true}, {"areFilesSelected", false}, {"canOpenFolderInVarnel", true},
        {"canShowPackageContents", false}, {"canOperateOnlyWithFiles", false}}},
      {"a package",
       {item("/p.pkg", {.file = false, .folder = true, .package = true})},
       {{"canShowPackageContents", true}, {"canOpenFolderInVarnel", false}, {"canOpenInVarnel", false}}},
      {"virtual items only",
       {item("/v", kVirtual)},
       {{"canOperateFiles", false}, {"canOperateAnyFileInCurrentItem", false}, {"canOpenInVarnel", false}}},
      {"an alias",
       {item("/l.jpg", kAlias)},
       {{"canResolveAliasFile", true}, {"enabledShowVersions", true}, {"isSingleItemSelected", true}}},
      {"a locked file",
       {item("/k.jpg", kLocked)},
       {{"canModifyFiles", false}, {"canResolveAliasFile", false}, {"areOnlyFilesSelected", true}}},
      {"file and virtual",
       {item("/v", kVirtual), item("/a.jpg")},
       {{"canOperateFiles", true}, {"areOnlyFilesSelected", false}, {"areFilesSelected", true}}},
  };
  for (const Case& c : cases) {
    // The keys are worked out anew from the current view's selection on each call, so replacing
    // the vector is enough to set up the next case.
    view->selection = c.selection;
    const ODBrowserStateKeys keys = controller->stateKeys();
    // The answer is an optional compared with a plain bool, so a misspelt key in the table gives
    // none and fails, even where false was expected.
    for (const auto& [key, value] : c.expected) EXPECT_EQ(keys.valueForKey(key), value) << c.name << ": " << key;
  }
  // Without a current view every per-view answer is NO.
  container->setCurrentView(nullptr);
  const ODBrowserStateKeys none = controller->stateKeys();
  for (const char* key : {"canRefresh", "canMakeFolder", "hasSelectedItems", "canShowFlatView", "canTrashFiles"})
    EXPECT_EQ(none.valueForKey(key), false) << key;
  // An unknown name answers none instead of false, so callers can tell it from a state key that is
  // off.
  EXPECT_EQ(ODBrowserStateKeys{}.valueForKey("noSuchKey"), std::nullopt);
}

// Follows the helper keys while the settings change. The lambdas capture by reference, so
// assigning configured or editors changes the services' next answer without installing them again.
TEST_F(BrowserCommands, HelperApplicationKeys) {
  const std::string app = users.home() + "/viewer";
  // The temporary stream is closed at the end of the statement, so the file is on disk before the
  // key is asked. It gets no execute permission: for this key it is enough that the file is there.
  std::ofstream(app) << "#!/bin/sh\n";
  std::string configured = app;
  std::vector<std::string> editors;
  ODBrowserCommandServices s;
  s.openWithApplicationPath = [&] { return configured; };
  s.externalEditorPaths = [&] { return editors; };
  installBrowserCommandServices(std::move(s));
  EXPECT_EQ(controller->boolForKey("isOpenWithApplicationAvailable"), true);
  // A path that no longer exists: NO, but the submenu is still built from it.
  configured = users.home() + "/gone";
  EXPECT_EQ(controller->boolForKey("isOpenWithApplicationAvailable"), false);
  EXPECT_EQ(controller->boolForKey("isOpenWithApplicationOrExternalEditorsAvailable"), false);
  const auto entries = controller->browserViewContextMenu().openWith;
  // The first half guards the dereference, since the submenu is none when nothing is configured.
  // An ASSERT is needed because the next line calls front().
  ASSERT_TRUE(entries && entries->size() == 1);
  EXPECT_EQ(entries->front().title, "gone");
  editors = {"/opt/edit"};
  EXPECT_EQ(controller->boolForKey("areExternalEditorsAvailable"), true);
  // The application's path still leads nowhere, so the combined key is true through the editors
  // alone.
  EXPECT_EQ(controller->boolForKey("isOpenWithApplicationOrExternalEditorsAvailable"), true);
}

// Checks that a group announces the will of all its keys before the first did, so observers never
// see half a group changed between two announcements.
TEST_F(BrowserCommands, BindingGroupsAnnounceEachKeyInOrder) {
  std::vector<std::string> heard;
  std::vector<ODKeyValueObservable::Token> tokens;
  // Observes all the state keys and not just the expected group, so a key announced by mistake
  // would show up in the counts.
  for (const std::string& key : ODBrowserStateKeys::keys())
    tokens.push_back(controller->addObserver(key, [&](const std::string& k, KeyValueChange change) {
      heard.push_back((change == KeyValueChange::willChange ? "will " : "did ") + k);
    }));
  controller->updateCommonBindings();
  // Eight keys with one will and one did each make 16. Positions 0 to 7 are the wills, so position
  // 8 must be the first key's did.
  ASSERT_EQ(heard.size(), 16u);
  EXPECT_EQ(heard.front(), "will hasSelectedItems");
  EXPECT_EQ(heard[7], "will isSingleItemWithCopyrightURLSelected");
  EXPECT_EQ(heard[8], "did hasSelectedItems");
  heard.clear();
  controller->updateToolbarBindings();
  // Twenty keys, twice each. The first and last entries pin the ends of the group's order.
  EXPECT_EQ(heard.size(), 40u);
  EXPECT_EQ(heard.front(), "will canTrashFiles");
  EXPECT_EQ(heard.back(), "did canOpenInVarnel");
  // The observers write into this test's local vector, while the controller lives on until the
  // fixture is destroyed.
  for (auto t : tokens) controller->removeObserver(t);
}

TEST_F(BrowserCommands, CommonRatingAndLabel) {
  // Makes n files with equal rating and label, so only the number of items can change the common
  // answer.
  auto rated = [](std::size_t n, std::int64_t rating, std::int64_t label) {
    std::vector<ODItem::Ptr> items;
    for (std::size_t i = 0; i < n; ++i)
      items.push_back(item("/f" + std::to_string(i), {.rating = rating, .label = label}));
    return items;
  };
  // The two limits meet here: 100 equal items still give their rating of 3, while 101 give 0. The
  // label stays 2 for both.
  struct Case {
    const char* name;
    std::vector<ODItem::Ptr> items;
    std::int64_t rating, label;
  } cases[] = {
      {"empty", {}, 0, 0},
      {"100 equal", rated(100, 3, 2), 3, 2},
      // Past the registered limit the rating is not worked out; the label has no limit.
      {"101 equal", rated(101, 3, 2), 0, 2},
      {"mixed", {item("/a", {.rating = 4, .label = 1}), item("/b", {.rating = 2, .label = 5})}, 0, 0},
  };
  for (const Case& c : cases) {
    view->selection = c.items;
    EXPECT_EQ(controller->ratingForSelectedItems(), c.rating) << c.name;
    EXPECT_EQ(controller->labelForSelectedItems(), c.label) << c.name;
    // The menu model has to carry the same rating as the controller's own answer, as both come
    // from the same selection.
    const ODBrowserContextMenuModel menu = controller->browserViewContextMenu();
    EXPECT_EQ(menu.rating, c.rating) << c.name;
  }
  // Raises the limit above the selection's size: 101 items are now within 200, so their rating of
  // 3 is worked out. TearDown removes the setting again.
  UserDefaults::standardUserDefaults().setInteger(200, "ODBrowserContextMenuMaxRatingCount");
  view->selection = rated(101, 3, 0);
  EXPECT_EQ(controller->ratingForSelectedItems(), 3);
}

TEST_F(BrowserCommands, ContextMenuTexts) {
  // None, one and several items. Only a single item has its path spelt out, because a longer
  // selection has no one path to show.
  struct Case {
    std::vector<ODItem::Ptr> selection;
    const char* description;
  } cases[] = {{{}, "No item selected"},
               {{item("/p/one.jpg")}, "One item selected at path: /p/one.jpg"},
               {{item("/a"), item("/b"), item("/c")}, "3 items selected"}};
  for (const Case& c : cases) EXPECT_EQ(selectionDescription(c.selection), c.description);
  // The value 4 lies just past the known preferences and must give none, not a neighbour's title.
  const std::pair<long, std::optional<std::string>> shortcuts[] = {
      {0, "Move"}, {1, "Copy"}, {2, "Create alias"}, {3, "Move, press Option key to copy"}, {4, std::nullopt}};
  for (const auto& [type, title] : shortcuts) EXPECT_EQ(shortcutOperationTitle(type), title) << type;
}

TEST(BrowserSubmenus, OpenWithListsTheApplicationOnceAndFirst) {
  // None differs from an empty list: it tells the caller to leave the submenu as it is.
  EXPECT_EQ(openWithMenuEntries("", {}), std::nullopt);
  // In the first case the only editor is the application itself, so nothing remains after it and
  // no separator appears. In the second the twin is dropped and krita follows a separator. In the
  // third there is no application, so the list starts with the editors, and one.desktop loses its
  // suffix in the title.
  struct Case {
    std::string app;
    std::vector<std::string> editors;
    std::vector<std::string> titles;  // "-" for a separator
  } cases[] = {
      {"/usr/bin/gimp", {"/usr/bin/gimp"}, {"gimp"}},
      {"/usr/bin/gimp", {"/usr/bin/gimp", "/opt/My Editor/krita"}, {"gimp", "-", "krita"}},
      {"", {"/a/one.desktop", "/b/two"}, {"one", "two"}},
  };
  for (const Case& c : cases) {
    const auto entries = openWithMenuEntries(c.app, c.editors);
    ASSERT_TRUE(entries);
    std::vector<std::string> titles;
    for (const auto& e : *entries) titles.push_back(e.separator ? "-" : e.title);
    EXPECT_EQ(titles, c.titles);
    // Only the configured application carries the shortcut, and it must come first. Without one
    // the first entry is an editor and this check does not apply.
    if (!c.app.empty()) {
      EXPECT_TRUE(entries->front().ctrlOShortcut);
      EXPECT_EQ(entries->front().action, "openWithOtherApplication:");
    }
    // The last entry is an editor when there is more than one editor or no application. With a
    // single editor beside an application this table has only the case where both are the same
    // program, so the last entry is then the application.
    EXPECT_EQ(entries->back().action, c.editors.size() > 1 || c.app.empty() ? "editWithExternalEditor:"
                                                                              : "openWithOtherApplication:");
  }
}

// Slots are asked by number and unused ones leave no gap: slots 3 and 17 become entries 0 and 1.
TEST(BrowserSubmenus, MoveFoldersInSlotOrder) {
  // With no slot in use the submenu is not left empty: it shows one entry that cannot be chosen.
  const auto none = moveFolderMenuEntries("moveSelectedItemsTo:", [](int) { return std::optional<std::string>(); });
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0].title, "<None>");
  EXPECT_FALSE(none[0].enabled);
  // Records the questions, so the test can tell that the search goes on past the last used slot,
  // 17, through all 30.
  std::vector<int> asked;
  const auto two = moveFolderMenuEntries("copySelectedItemsTo:", [&](int slot) -> std::optional<std::string> {
    asked.push_back(slot);
    if (slot == 17) return "/data/Seventeen";
    if (slot == 3) return "/data/Three";
    if (slot == 5) return "";  // an emptied slot
    return std::nullopt;
  });
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].representedPath, "/data/Three");
  EXPECT_EQ(two[1].title, "Seventeen");
  EXPECT_EQ(two[1].toolTip, "/data/Seventeen");
  EXPECT_EQ(two[1].action, "copySelectedItemsTo:");
  EXPECT_EQ(asked.size(), 30u);
  // Tag 2 is the last known one. Other tags, such as 502, give an empty action, so a caller must
  // check before running it.
  EXPECT_EQ(moveFolderActionForTag(2), "makeAliasSelectedItemsTo:");
  EXPECT_EQ(moveFolderActionForTag(502), "");
}

TEST(BrowserCaption, CountsAndNouns) {
  // The index counts from 0 and the caption from 1, so first = 41 reads as "Item 42", and -1 means
  // that nothing is selected. The view's text matters only for several items: "1-3" with three
  // selected becomes "Items 1-3 (#3)". The noun follows the shown count, so 1 gives "1 item" and 0
  // gives "0 items".
  struct Case {
    std::size_t shown, selected;
    long first;
    const char* verbose;
    const char* caption;
  } cases[] = {
      {0, 0, -1, "", "0 items"},
      {1, 0, -1, "", "1 item"},
      {1, 1, 0, "", "Item 1 selected of 1 item"},
      {300, 1, 41, "", "Item 42 selected of 300 items"},
      {300, 3, 0, "1-3", "Items 1-3 (#3) selected of 300 items"},
  };
  for (const Case& c : cases) EXPECT_EQ(browserItemsCaption(c.shown, c.selected, c.first, c.verbose), c.caption);
}

TEST(BrowserKeys, KeyTableInOrder) {
  using K = ODBrowserKeyCommand;
  using S = ODBrowserKeySource;
  const std::uint32_t cmd = kODCommandKeyMask, opt = kODOptionKeyMask;
  // The brackets need Command and tolerate Option beside it, while m and c need Option: c with
  // Command is passed on and stays free for the usual copy. The three delete characters count
  // whatever modifiers these rows give them, but only from the browser view or the folder tree.
  struct Case {
    std::u32string characters;
    std::uint32_t modifiers;
    S source;
    K expected;
  } cases[] = {
      {U"", 0, S::browserView, K::passOn},  // a dead key
      {U"[", cmd, S::browserView, K::back},
      {U"[", cmd | opt, S::browserView, K::back},
      {U"]", cmd, S::folderTree, K::forward},
      {U"[", 0, S::browserView, K::passOn},
      {U"m", opt, S::browserView, K::moveMainArea},
      {U"c", opt, S::browserView, K::copyMainArea},
      {U"c", cmd, S::browserView, K::passOn},
      {U"\b", opt, S::browserView, K::trashShownFolder},
      {U"\x7f", 0, S::folderTree, K::trashShownFolder},
      {std::u32string(1, kODForwardDeleteFunctionKey), cmd, S::browserView, K::trashShownFolder},
      // A text field's delete key stays the text field's.
      {U"\x7f", 0, S::other, K::passOn},
      {U"x", 0, S::browserView, K::passOn},
  };
  // The message prints the character's number because control characters such as delete would be
  // invisible, and it avoids indexing the empty string.
  for (const Case& c : cases)
    EXPECT_EQ(browserKeyCommand(c.characters, c.modifiers, c.source), c.expected)
        << int(c.characters.empty() ? 0 : c.characters[0]) << " " << c.modifiers;
}

TEST_F(BrowserCommands, KeysReachTheContainer) {
  std::vector<std::string> trashed;
  ODBrowserCommandServices s;
  s.trashFolderAtPath = [&](const std::string& p) { trashed.push_back(p); };
  installBrowserCommandServices(std::move(s));
  const std::string shown = users.home() + "/Shown";
  // The folder is made on disk first, because the container is about to show it by its path.
  fs::create_directories(shown);
  container->setCurrentPath(shown);
  // Lets work queued by the path change finish before the current item is read. The trash key acts
  // on that shown folder.
  drainMainQueue();
  ASSERT_TRUE(container->currentItem());
  // True means the key was handled here and must not travel on. The trashed path is the shown
  // folder's, not that of a selected item.
  EXPECT_TRUE(container->keyDown(U"\x7f", 0, ODBrowserKeySource::browserView));
  EXPECT_EQ(trashed, std::vector<std::string>{shown});
  // The same character from another source is refused, and the count below shows that the folder
  // was not trashed a second time.
  EXPECT_FALSE(container->keyDown(U"\x7f", 0, ODBrowserKeySource::other));
  EXPECT_EQ(trashed.size(), 1u);
  // A capital letter works like the small one in the key table, so Shift or Caps Lock does not
  // disable the shortcut.
  EXPECT_TRUE(container->keyDown(U"M", kODOptionKeyMask, ODBrowserKeySource::browserView));
  ASSERT_EQ(view->commands.size(), 1u);
  EXPECT_EQ(view->commands[0].first, ODBrowserItemView::Command::moveMainArea);
  EXPECT_FALSE(container->keyDown(U"", 0, ODBrowserKeySource::browserView));
}

TEST_F(BrowserCommands, ValidationTable) {
  const ODItem::Ptr a = item("/a.jpg"), b = item("/b.jpg"), folder = item("/f", kFolder),
                    locked = item("/k.jpg", kLocked), virt = item("/v", kVirtual);
  // An unknown action is enabled, so only commands with a rule of their own can be greyed out.
  // Some rules need all the items to fit and others need one: a folder beside a file blocks
  // rotateClockwise: but not changeEXIF:, and one locked file is enough to block renaming.
  struct Case {
    const char* action;
    std::vector<ODItem::Ptr> selection;
    bool enabled;
  } cases[] = {
      {"noSuchCommand:", {}, true},
      {"invertSelection:", {}, false},
      {"invertSelection:", {a}, true},
      {"rotateClockwise:", {a, b}, true},
      {"rotateClockwise:", {a, folder}, false},
      {"rotateClockwise:", {virt}, false},
      {"editWithExternalEditor:", {a}, true},
      {"editWithExternalEditor:", {folder}, false},
      {"changeFolderDate:", {folder}, true},
      {"changeFolderDate:", {a}, false},
      {"changeEXIF:", {folder, a}, true},
      {"addImageAsFolderIcon:", {a, b}, false},
      {"emptyAction:", {a}, false},
      {"renameSelectedFiles:", {a}, true},
      {"renameSelectedFiles:", {a, locked}, false},
      {"renameSelectedFiles:", {}, false},
      {"showVersions:", {a}, true},
      {"showVersions:", {a, b}, false},
      {"showInAppleMaps:", {a}, false},  // no cached preview yet
      {"applyGPXData:", {a}, false},     // no track window
      {"preparePictureFrameDevice:", {folder}, false},
      {"uploadToFlickr:", {a}, false},
      {"trashSelectedFolder:", {}, false},
      {"findFiles:", {}, true},
  };
  for (const Case& c : cases) {
    view->selection = c.selection;
    // With the action alone the container judges by its own present state, so the selection has to
    // be set before the call.
    EXPECT_EQ(container->validateMenuItem(c.action), c.enabled) << c.action << " with " << c.selection.size();
  }
  // The drop area's selection comes first for renaming.
  view->selection = {a};
  // The main view still holds a writable file, so the refusal can only come from the locked file
  // in the drop area.
  drop->selection = {locked};
  EXPECT_FALSE(container->validateMenuItem("renameSelectedFiles:"));
  // Emptied so that later answers rest on the main view's selection again.
  drop->selection.clear();
  // The track commands once the track window holds data.
  ODBrowserCommandServices s;
  s.trackWindowHasData = [] { return true; };
  installBrowserCommandServices(std::move(s));
  EXPECT_TRUE(container->validateMenuItem("applyGPXDataWithoutInterpolation:"));
  // The folder tree's clicked folder.
  host.treeClicked = item(users.home(), kFolder);
  // In the table above the same command was off because the host had no clicked folder. A folder
  // on disk turns it on, and a logical one, which has nothing on disk to trash, turns it off
  // again.
  EXPECT_TRUE(container->validateMenuItem("trashSelectedFolder:"));
  host.treeClicked = virt;
  EXPECT_FALSE(container->validateMenuItem("trashSelectedFolder:"));
}

// The menu judges by the preview cache and does not read the files. Neither file is created here,
// so a position can only come from the cached flag.
TEST_F(BrowserCommands, MapCommandsNeedTheCachedGPSFlag) {
  const ODItem::Ptr a = item(users.home() + "/gps.jpg"), b = item(users.home() + "/plain.jpg");
  view->selection = {a};
  EXPECT_FALSE(container->validateMenuItem("showInOpenStreetMap:"));
  EXPECT_FALSE(container->validateMenuItem("removeGPSPosition:"));
  // The preview carries just the GPS flag and no picture. It has to be stored under the item's
  // url(), the key by which validation finds it.
  auto preview = std::make_shared<ODPreviewImage>();
  preview->setFileInfo({{kODPreviewImagePropertyExifGPSAvailableKey, PropertyValue(true)}});
  ODPreviewCache::addCachedImage(preview, a->url());
  EXPECT_TRUE(container->validateMenuItem("showInOpenStreetMap:"));
  // The item without a position comes first, so looking at the first selected item alone would
  // give the wrong answer for removeGPSPosition:.
  view->selection = {b, a};
  EXPECT_FALSE(container->validateMenuItem("showInOpenStreetMap:"));  // not a single item
  EXPECT_TRUE(container->validateMenuItem("removeGPSPosition:"));     // one of them has a position
  view->selection = {b};
  EXPECT_FALSE(container->validateMenuItem("reverseGeotag:"));
  // The cache is shared by the process and would keep the entry for later tests.
  ODPreviewCache::uncacheForKey(a->url());
}

// The menu item's tick depends on two things: this window's own state being open, and this window
// being the palette's active one.
TEST_F(BrowserCommands, IPTCPaletteIsPerWindow) {
  ODBrowserNamedPalette& palette = ODBrowserNamedPalette::iptcPalette();
  // The palette is a single shared object, so the name found here is put back at the end.
  const std::string before = palette.activeStateName();
  std::optional<bool> state;
  palette.setActiveStateName(container->stateName());
  palette.setHidden(false);
  // A window's palette starts closed: the item is unticked until it is opened.
  if (!palette.hasState(container->stateName())) palette.addState(container->stateName());
  // Set by hand, so the first answer does not depend on whether the state was already there or was
  // added just now.
  palette.state(container->stateName())->hidden = true;
  EXPECT_TRUE(container->validateMenuItem("toggleIPTCPalette:", container->validationContext(), &state));
  // The return value says whether the item is enabled and the last argument receives the tick, so
  // an enabled item can still be unticked.
  EXPECT_EQ(state, false);
  container->toggleIPTCPalette();
  EXPECT_TRUE(container->validateMenuItem("toggleIPTCPalette:", container->validationContext(), &state));
  EXPECT_EQ(state, true);
  palette.setActiveStateName("another window");
  // The window's state is still open at this point; only the active name has changed. That alone
  // disables the item and takes its tick away.
  EXPECT_FALSE(container->validateMenuItem("toggleIPTCPalette:", container->validationContext(), &state));
  EXPECT_EQ(state, false);
  // Closed again, as the shared palette keeps this window's state after the container is gone.
  palette.state(container->stateName())->hidden = true;
  palette.setActiveStateName(before);
}

// Failures are gathered during the pass and reported in one call after it, in selection order.
// Four items are selected: good.jpg opens, the two bad ones are reported, and the folder is
// neither opened nor reported.
TEST_F(BrowserCommands, EditFilesReportsTheFailuresOnce) {
  std::vector<std::string> opened, reported;
  int reports = 0;
  ODBrowserCommandServices s;
  // A returned text means failure and none means success. The report receives the paths and not
  // these texts.
  s.openDocument = [&](const std::string& path) -> std::optional<std::string> {
    if (path.find("bad") != std::string::npos) return "unreadable";
    opened.push_back(path);
    return std::nullopt;
  };
  s.reportFilesNotOpened = [&](const std::vector<std::string>& failed) {
    ++reports;
    reported = failed;
  };
  installBrowserCommandServices(std::move(s));
  view->selection = {item("/x/bad1.jpg"), item("/x/good.jpg"), item("/x/f", kFolder), item("/x/bad2.jpg")};
  controller->editFiles();
  EXPECT_EQ(opened, std::vector<std::string>{"/x/good.jpg"});
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(reported, (std::vector<std::string>{"/x/bad1.jpg", "/x/bad2.jpg"}));
}

TEST_F(BrowserCommands, CommandsReachTheViewAndTheDesktop) {
  std::vector<std::string> revealed;
  std::vector<std::pair<std::string, std::vector<std::string>>> started;
  ODBrowserCommandServices s;
  s.revealInFileManager = [&](const std::string& p) { revealed.push_back(p); };
  s.openWithApplication = [&](const std::string& app, const std::vector<std::string>& paths) {
    started.emplace_back(app, paths);
  };
  installBrowserCommandServices(std::move(s));
  view->selection = {item("/x/a.jpg"), item("/x/f", kFolder)};
  controller->revealInFinder();
  controller->revealInFinder(std::string("/x/clicked.jpg"));
  // Two items are selected, but only the first is revealed. A path given by the caller takes the
  // place of the selection.
  EXPECT_EQ(revealed, (std::vector<std::string>{"/x/a.jpg", "/x/clicked.jpg"}));
  // An editor path with blanks and quotes is one argument vector entry, files only.
  controller->editWithExternalEditor("/opt/My \"Best\" Editor/run");
  // Guards the indexing below and shows that the program is started once for the whole selection,
  // not once for each file.
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].first, "/opt/My \"Best\" Editor/run");
  EXPECT_EQ(started[0].second, std::vector<std::string>{"/x/a.jpg"});
  controller->moveSelectedItemsTo("/dest");
  controller->makeAliasSelectedItemsTo("/dest");
  controller->moveToEnclosingFolder();
  controller->removeSelectedItems();
  using C = ODBrowserItemView::Command;
  // Four commands were run and only three arrive here; the fourth, the removal, is checked on the
  // drop area's view below.
  ASSERT_EQ(view->commands.size(), 3u);
  EXPECT_EQ(view->commands[0], std::make_pair(C::moveTo, std::string("/dest")));
  EXPECT_EQ(view->commands[1], std::make_pair(C::aliasTo, std::string("/dest")));
  EXPECT_EQ(view->commands[2].first, C::moveToEnclosingFolder);
  // Removing from the drop area goes to the drop area's view alone.
  ASSERT_EQ(drop->commands.size(), 1u);
  // Exactly one command reached this view, so moving and aliasing did not touch the drop area.
  EXPECT_EQ(drop->commands[0].first, C::removeFromView);
}

TEST_F(BrowserCommands, BatchesListStartsWithNoBatch) {
  const std::vector<std::string> list = batchesListForMenu();
  // Must stop the test on failure, because front() on an empty vector is undefined.
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list.front(), "No Batch");
}

// A row standing for a listing that cannot be used is no item: the caption counts the
// items apart from it and says the failure in full.
TEST(BrowserItemsCaption, CountsAListingFailureApart) {
  // A row that reports a listing failure. Its display name differs from the failure text, so the
  // expected captions show that the longer text is the one used.
  struct FailureRow : ODItem {
    FailureRow() : ODItem("/album/.failure", nullptr) { displayName_ = "Could not be read"; }
    std::optional<std::string> listingFailure() const override { return std::string("The album could not be read: why"); }
  };
  struct Case {
    bool failure;
    std::size_t items;
    const char* caption;
  };
  // With the failure set the list has one row more than the caption counts: a failure row alone
  // reads "0 items", and with one real item it reads "1 item". Without a failure the dash and the
  // text after it are left out.
  for (const Case& c : {Case{true, 0, "0 items \u2014 The album could not be read: why"},
                        Case{true, 1, "1 item \u2014 The album could not be read: why"}, Case{false, 2, "2 items"}}) {
    std::vector<ODItem::Ptr> shown;
    if (c.failure) shown.push_back(std::make_shared<FailureRow>());
    for (std::size_t i = 0; i < c.items; ++i) shown.push_back(item("/album/p" + std::to_string(i) + ".jpg"));
    EXPECT_EQ(browserItemsCaption(shown, 0, -1, ""), c.caption);
  }
}

TEST_F(BrowserCommands, PreferenceObservers) {
  UserDefaults& d = UserDefaults::standardUserDefaults();
  container->registerObserversForStandartUserDefaults();
  // Pins the number of observed keys, so adding or dropping a thumbnail preference has to be
  // matched here.
  EXPECT_EQ(ODBrowserContainer::keyPathsForThumbnailUserDefaults().size(), 29u);
  // A thumbnail key empties the previews of every window, not only this one's.
  auto preview = std::make_shared<ODPreviewImage>();
  ODPreviewCache::addCachedImage(preview, "/elsewhere/shown.jpg");
  // Writes the opposite of the present value, so the setting really changes whatever was stored
  // before.
  d.setBool(!d.boolForKey("ODBrowserThumbnailShouldShowRating"), "ODBrowserThumbnailShouldShowRating");
  EXPECT_EQ(ODPreviewCache::cachedImageForKey("/elsewhere/shown.jpg"), nullptr);
  EXPECT_EQ(host.thumbnailKeys, std::vector<std::string>{"ODBrowserThumbnailShouldShowRating"});
  // The image verifier switched off: tab 0, the verifier's header cell disabled.
  container->setSelectedTab(1);
  d.setBool(false, "ODBrowserImageVerifier");
  EXPECT_EQ(container->selectedTab(), 0u);
  // The first value is the tab's enabled state. The optional also shows that the host was told at
  // all.
  EXPECT_EQ(host.verifyTab, (std::pair<bool, bool>{false, true}));
  // The stored favourites changed in another window: this one reads them again.
  d.setObject(PropertyValue(std::int64_t(1)), "ODBrowserPathLinks");
  // Only the change notice counts here: the value written is a plain number and not a list of
  // folders.
  EXPECT_EQ(host.linkReloads, 1);
  container->unregisterObserversForStandartUserDefaults();
  d.setBool(true, "ODBrowserImageVerifier");
  // The verifier is switched on again after unregistering, so an observer left behind would have
  // turned the first value to true.
  EXPECT_EQ(host.verifyTab, (std::pair<bool, bool>{false, true}));
  for (const char* key : {"ODBrowserThumbnailShouldShowRating", "ODBrowserImageVerifier", "ODBrowserPathLinks"})
    d.removeObjectForKey(key);
}

TEST_F(BrowserCommands, DataSourceAndCorePreferenceObservers) {
  container->registerObserversForDataSource();
  container->registerObserversForUserDefaults();
  int announced = 0;
  // Listens to a single key of the common group and counts only its did, so one announcement of
  // the group adds exactly one.
  const auto token = controller->addObserver(ODBrowserWindowController::commonBindings().front(),
                                             [&](const std::string&, KeyValueChange c) {
                                               if (c == KeyValueChange::didChange) ++announced;
                                             });
  // The data source shows another folder: the window takes its name, the bindings and
  // the caption follow; another data source's change is none of this window's.
  view->count = 1;
  const ODItem::Ptr shown = item(users.home() + "/Holiday", kFolder);
  // The sender decides whose change it is: the folder sent along is the same in each call, and
  // only the data source pointer differs.
  const auto post = [&](const void* sender) {
    ODNotificationCenter::defaultCenter().postNotificationName(kODBrowserDidChangeParentFolder, sender,
                                                               {{kODBrowserDidChangeParentFolderItemKey, shown}});
  };
  // Building the fixture may already have set titles and updated bindings, so the records start
  // afresh here.
  host.titles.clear();
  host.bindingUpdates = 0;
  post(container->activeDataSource().get());
  EXPECT_EQ(host.titles, std::vector<std::string>{"Holiday"});
  EXPECT_EQ(host.bindingUpdates, 1);
  EXPECT_EQ(announced, 1);
  EXPECT_EQ(host.caption, container->itemsCaption());
  const auto other = ODItemDataSource::make();
  post(other.get());
  EXPECT_EQ(host.bindingUpdates, 1);

  // The core's preferences: number sorting lists the items anew, the 35 mm focal length
  // redraws the current view's lines.
  container->setCurrentTab(0);
  ODUserDefaultsBridge* core = ODUserDefaultsBridge::sharedUserDefaults();
  // Remembered because the core's preferences outlive the test; the old value is written back at
  // the end.
  const bool numbers = core->useNumberSorting();
  const int reloads = view->reloads;
  core->setUseNumberSorting(!numbers);
  // Asks only for more reloads than before, since the test does not fix how many the change
  // causes.
  EXPECT_GT(view->reloads, reloads);
  const bool focal = core->integerForKey("browserCalculatesFocusLengthTo35mm") != 0;
  view->commands.clear();
  // Flips the stored number between 0 and 1, so the observer sees a real change whichever value
  // was there.
  core->setValueForKey(PropertyValue(std::int64_t(focal ? 0 : 1)), "browserCalculatesFocusLengthTo35mm");
  ASSERT_EQ(view->commands.size(), 1u);
  EXPECT_EQ(view->commands[0].first, ODBrowserItemView::Command::refresh);

  // Unregistered, nothing reaches the container any more.
  container->unregisterObserversForDataSource();
  container->unregisterObserversForUserDefaults();
  post(container->activeDataSource().get());
  // These two writes do double work: they restore the values found at the start, and as nobody
  // observes any more, they must leave the counts below unchanged.
  core->setValueForKey(PropertyValue(std::int64_t(focal ? 1 : 0)), "browserCalculatesFocusLengthTo35mm");
  core->setUseNumberSorting(numbers);
  EXPECT_EQ(host.bindingUpdates, 1);
  EXPECT_EQ(view->commands.size(), 1u);
  controller->removeObserver(token);
}

// Plays the folder-access settings by hand: the service keeps each callback by its key, and the
// test calls it as if the setting had changed.
TEST_F(BrowserCommands, WindowControllerFollowsFolderAccessAndItsDefaults) {
  std::map<std::string, std::function<void()>> folderAccess;
  std::vector<std::uint64_t> removed;
  ODBrowserCommandServices s;
  s.observeFolderAccess = [&](const std::string& key, std::function<void()> changed) {
    folderAccess[key] = std::move(changed);
    // The size after the insertion serves as the token, so the two keys get 1 and 2. It must not
    // be 0, which stands for no observer.
    return std::uint64_t(folderAccess.size());
  };
  s.removeFolderAccessObserver = [&](std::uint64_t token) { removed.push_back(token); };
  installBrowserCommandServices(std::move(s));
  // Has to follow the installation of the services, because the observers are registered through
  // them.
  controller->registerObserversForUserDefaults();
  std::vector<std::string> announced;
  std::vector<std::uint64_t> tokens;
  for (const char* key : {"areExternalEditorsAvailable", "isOpenWithApplicationAvailable", "showFilePathInfo"})
    tokens.push_back(controller->addObserver(key, [&](const std::string& k, KeyValueChange c) {
      if (c == KeyValueChange::didChange) announced.push_back(k);
    }));
  // Each observed key must have its own callback, since at() below throws for a missing one.
  ASSERT_EQ(folderAccess.size(), ODBrowserWindowController::keyPathsForFolderAccess().size());
  folderAccess.at("externalEditorPaths")();
  folderAccess.at("browserOpenWithApplicationPath")();
  UserDefaults& d = UserDefaults::standardUserDefaults();
  d.setBool(true, "ODBrowserContextMenuShowPath");
  // One did for each change, in the order the changes were made. An extra or repeated announcement
  // would make the list longer.
  EXPECT_EQ(announced, (std::vector<std::string>{"areExternalEditorsAvailable", "isOpenWithApplicationAvailable",
                                                 "showFilePathInfo"}));
  // Switching window restoration off (and on again) while the window is open.
  d.setBool(false, "ODRestoreWindows");
  EXPECT_FALSE(controller->isRestorable());
  d.removeObjectForKey("ODRestoreWindows");
  EXPECT_TRUE(controller->isRestorable());
  controller->unregisterObserversForUserDefaults();
  // The tokens handed out at registration come back, each once and in the same order.
  EXPECT_EQ(removed, (std::vector<std::uint64_t>{1, 2}));
  d.setBool(false, "ODRestoreWindows");
  // The setting is off again, but the controller no longer listens and keeps its last answer.
  EXPECT_TRUE(controller->isRestorable());
  for (const std::uint64_t token : tokens) controller->removeObserver(token);
  for (const char* key : {"ODRestoreWindows", "ODBrowserContextMenuShowPath"}) d.removeObjectForKey(key);
}

// Stands in for the stored favourites with a fixture member and counts the writes, so a test can
// tell a change kept in memory from one that was stored.
class FavouriteFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    test::startCoreAsInstalled();
    ODBrowserCommandServices s;
    // Returns a copy of the present value on each call, so a test can change stored directly, as
    // another window would.
    s.browserLinks = [this] { return stored; };
    s.saveBrowserLinks = [this](const std::vector<std::string>& l) {
      stored = l;
      ++saves;
    };
    installBrowserCommandServices(std::move(s));
  }
  // The lambdas hold this fixture's pointer, so they have to go before it is destroyed.
  void TearDown() override { installBrowserCommandServices({}); }
  // Creates the folder as well as naming it, because both the default list and added links accept
  // only folders that exist.
  std::string folder(const std::string& name) {
    const std::string p = users.home() + "/" + name;
    fs::create_directories(p);
    return p;
  }
  test::OwnUserFolders users;
  // None means that nothing was ever stored and brings the default folders; an empty list means
  // that the user removed them all. The two must not be mixed up.
  std::optional<std::vector<std::string>> stored;
  int saves = 0;
};

TEST_F(FavouriteFolders, FirstStartShowsTheUserFoldersUnstored) {
  const std::string pictures = folder("Pictures"), videos = folder("Videos");
  ODBrowserLinks links;
  // The order is fixed: pictures, movies, home. The two subfolders appear only because they were
  // created just above.
  EXPECT_EQ(links.linksArray(), (std::vector<std::string>{pictures, videos, users.home()}));
  // Loading the defaults does not write them, so a first start leaves the setting untouched.
  EXPECT_EQ(saves, 0);
  // Removing the last one stores an empty list, which stays empty.
  links.removeLinksAtIndexes({0, 1, 2});
  EXPECT_EQ(stored, std::vector<std::string>{});
  // A second object starts unloaded and reads the stored value, so it shows that the empty list is
  // taken as it is and not replaced by the defaults.
  ODBrowserLinks again;
  EXPECT_TRUE(again.linksArray().empty());
}

TEST_F(FavouriteFolders, DropsInsertFoldersOnly) {
  const std::string a = folder("A"), b = folder("B"), c = folder("C");
  const std::string file = users.home() + "/note.txt";
  std::ofstream(file) << "x";
  stored = std::vector<std::string>{a, b};
  ODBrowserLinks links;
  // The position is allowed here, so the refusal comes from the dragged items: none of them is a
  // folder.
  EXPECT_FALSE(ODBrowserLinks::validateDrop({file}, true));
  EXPECT_FALSE(ODBrowserLinks::validateDrop({c}, false));  // onto a row
  EXPECT_TRUE(ODBrowserLinks::validateDrop({file, c}, true));
  // Validation is not relied on: the drop itself also refuses a file, and a drop that inserts
  // nothing is not stored.
  EXPECT_FALSE(links.acceptDrop({file}, 0));
  EXPECT_EQ(saves, 0);
  EXPECT_FALSE(links.acceptDrop({}, 0));
  // A mix: only the folder goes in, at its own place in the drop.
  EXPECT_TRUE(links.acceptDrop({file, c}, 0));
  // The file takes up row 0 of the drop although it is not inserted, so C goes to row 1, between A
  // and B.
  EXPECT_EQ(stored, (std::vector<std::string>{a, c, b}));
  // An existing folder moves; an index past the end appends.
  EXPECT_TRUE(links.acceptDrop({a}, 99));
  // From A, C, B the old entry for A is removed first, leaving C, B. Row 99 is then brought down
  // to the end, so A goes last and stays in the list only once.
  EXPECT_EQ(stored, (std::vector<std::string>{c, b, a}));
  links.removeLinks({b});
  EXPECT_EQ(stored, (std::vector<std::string>{c, a}));
}

TEST_F(FavouriteFolders, StoredListWithDuplicatesAndFiles) {
  const std::string a = folder("A");
  const std::string file = users.home() + "/note.txt";
  std::ofstream(file) << "x";
  stored = std::vector<std::string>{a, file, a, ""};
  ODBrowserLinks links;
  // The stored list is taken as it stands (a file's row shows its stored path), without
  // twins or empty entries.
  EXPECT_EQ(links.linksArray(), (std::vector<std::string>{a, file}));
  // A file already in the stored list is tolerated there, but it cannot be added as a new link.
  EXPECT_FALSE(links.addLinkToPath(file));
  EXPECT_TRUE(links.addLinkToPath(a));
  // Adding a folder that is already listed moves it to the end: A, file becomes file, A.
  EXPECT_EQ(links.linksArray(), (std::vector<std::string>{file, a}));
  // The stored list changed elsewhere: the next use reads it again.
  stored = std::vector<std::string>{a};
  // Without this call the object would go on answering from its loaded copy, which still has two
  // entries.
  links.invalidate();
  EXPECT_EQ(links.linksArray(), std::vector<std::string>{a});
}

}  // namespace
}  // namespace od
