/*
 * Drives the browser window controller and its container through fakes that take the place of the
 * window and the item views and record what they are asked to do. A Browser object joins one fake
 * window, its views, a container and a controller, and a test starts them with awake. Tests then
 * act through the controller or the container and compare the fakes' records, the user defaults
 * and the stored window states. Defaults, the windows' store, the notification center and the
 * palettes are shared across tests, so the fixture or the test itself removes the settings it
 * stored.
 */
#include "Browser/Controllers/ODBrowserWindowController.h"
#include "Browser/Controllers/ODBrowserCommands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "Bridge/Runtime/MainQueueTestSupport.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/CoreContextSupport.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The defaults are one object for the whole process: a value set by one test is still there for
// the next unless it is removed.
UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }

// Stands in for one item view. The identifier is also the name of its preview queue, which the
// load indicator test uses to find the queue whose notifications count.
struct FakeItemView : ODBrowserItemView {
  explicit FakeItemView(std::string id) : identifier(std::move(id)) {}
  void reloadData() override { ++reloads; }
  void setViewVisible(bool v) override { visible = v; }
  std::string previewQueueIdentifier() const override { return identifier; }
  long numberOfItems() const override { return items; }
  // Only the last selection is kept, so a test that wants to prove that nothing gets selected must
  // clear it first.
  void selectItemAlone(const ODItem::Ptr& item) override { selected = item; }
  std::string identifier;
  ODItem::Ptr selected;
  int reloads = 0;
  bool visible = false;
  long items = 0;
};

// The window and widgets of one browser: screens of the test's choosing, splits of a
// given size, and a record of what the controller and container asked.
struct FakeWindow : ODBrowserWindowHost, ODBrowserContainerHost {
  std::vector<ODBrowserScreen> screens() const override { return screenList; }
  ODBrowserRect frame() const override { return windowFrame; }
  void setFrame(const ODBrowserRect& f) override { windowFrame = f; }
  void zoom() override { zoomed = true; }
  void show() override { shown = true; }
  void crossFade(double seconds) override { fades.push_back(seconds); }
  void setFlowSegmentEnabled(bool enabled) override { flowSegment = enabled; }
  // A horizontal split is measured along the window's height and the other kind along its width,
  // so changing height alone moves the drop area's divider and leaves the preview pane's as it
  // was.
  double splitLength(ODBrowserSplit split) const override { return split == ODBrowserSplit::horizontal ? height : width; }
  // Subview 2 is the preview pane and has a length of its own; the others report a fixed 200. With
  // a width of 1000 and a pane of 250 the preview divider belongs at 750.
  double subviewLength(ODBrowserSplit, int subview) const override { return subview == 2 ? previewWidth : 200; }
  void setDividerPosition(ODBrowserSplit split, int divider, double position) override {
    // Positions are recorded but not applied: splitLength and subviewLength keep giving the
    // configured sizes, whatever the divider was set to.
    dividers.push_back({split, divider, position});
  }
  void setDropViewVisible(bool) override {}
  void setConfigurationSegment(int segment, bool selected, bool enabled, const std::string&) override {
    // The pair holds selected first and enabled second, so a test that reads second asks whether
    // the segment can be used.
    segments[segment] = {selected, enabled};
  }
  void setLoadIndicatorAnimating(bool animating) override { indicator = animating; }
  void setWindowTitle(const std::string& t, const std::string&) override { title = t; }
  void applyDisplayMode() override {}
  void setItemViewsZoom(double z) override { zoomOfViews = z; }

  struct Divider {
    ODBrowserSplit split;
    int divider;
    double position;
  };
  std::vector<ODBrowserScreen> screenList{{7, {0, 0, 1440, 900}}};
  ODBrowserRect windowFrame;
  bool zoomed = false, shown = false, flowSegment = false, indicator = false;
  std::vector<double> fades;
  double width = 1000, height = 300, previewWidth = 250;
  std::vector<Divider> dividers;
  std::map<int, std::pair<bool, bool>> segments;
  std::string title;
  double zoomOfViews = 0;
};

// One browser over the fake window, awoken as the window's maker awakes it.
struct Browser {
  // The views' order is the tab order: 0 for icons, 1 for the list, 2 for the flow view.
  Browser() {
    views = {std::make_shared<FakeItemView>("icon"), std::make_shared<FakeItemView>("list"),
             std::make_shared<FakeItemView>("flow")};
    dataSource = ODItemDataSource::make();
    container = std::make_shared<ODBrowserContainer>(
        dataSource, &window, std::array<std::shared_ptr<ODBrowserItemView>, 3>{views[0], views[1], views[2]}, drop);
    controller = std::make_unique<ODBrowserWindowController>(&window, container);
  }
  void awake() {
    // Kept apart from the constructor so that a test can change the fake window first, for example
    // add a screen. The container is awoken before the controller that was given it.
    container->awakeFromNib();
    controller->awakeFromNib();
  }
  // The window must stay the first member. Members are destroyed in reverse order, so the
  // controller and then this object's hold on the container go while the window they point to
  // still exists.
  FakeWindow window;
  std::array<std::shared_ptr<FakeItemView>, 3> views;
  std::shared_ptr<FakeItemView> drop = std::make_shared<FakeItemView>("drop");
  ODItemDataSource::Ptr dataSource;
  std::shared_ptr<ODBrowserContainer> container;
  std::unique_ptr<ODBrowserWindowController> controller;
};

class BrowserWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    test::startCoreAsInstalled();
    drainMainQueue();
  }
  void TearDown() override {
    // Settings that tests store, or cause to be stored, are removed here so that the next test
    // starts from unset values. A test that sets a key outside this list has to remove it itself.
    for (const char* key : {"ODBrowserFrame", "ODBrowserPrimaryMonitor", "ODRestoreWindows", "ODBrowserZoom",
                            "ODBrowserPreviewType", "ODBrowserCurrentTab", "ODBrowserHideDropArea",
                            "ODBrowserHorizontalSplitViewPosition", "ODBrowserAutomaticVolumesDiscovery",
                            "ODBrowserQuickLookFullscreen"})
      defaults().removeObjectForKey(key);
    // Services installed by a test may hold lambdas that refer to its local variables. Installing
    // an empty set drops them before another test can reach them.
    installBrowserContainerServices({});
    drainMainQueue();
  }
  // Returns the absolute path below the test's home. Asking for a folder that exists already is
  // fine and gives the same path.
  std::string folder(const std::string& relative) {
    const std::string path = users.home() + "/" + relative;
    fs::create_directories(path);
    return path;
  }
  test::OwnUserFolders users;
};

TEST(BrowserWindowRules, FramesFitTheScreen) {
  // The visible area starts at y 25, so a frame at y 0 lies partly outside it even if its size
  // fits.
  const ODBrowserRect visible{0, 25, 1440, 875};
  struct Case {
    const char* stored;
    std::optional<ODBrowserRect> fitted;
  } cases[] = {
      {"{{0, 0}, {3000, 2000}}", ODBrowserRect{0, 25, 1440, 875}},
      {"{{100, 200}, {800, 600}}", ODBrowserRect{100, 200, 800, 600}},
      {"{{900, 300}, {800, 600}}", ODBrowserRect{0, 25, 800, 600}},
      // Nothing that parses, or no area: no frame at all, so the window is zoomed.
      {"{{0, 0}, {0, 600}}", std::nullopt},
      {"{{10, 10}, {-5, 600}}", std::nullopt},
      {"{{1, 2}, {3, 4}} and more", std::nullopt},
      {"garbage", std::nullopt},
      {"{{nan, 0}, {10, 10}}", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<ODBrowserRect> frame = browserRectFromString(c.stored);
    // Asserted, not just expected: the lines below dereference both optionals and must not run if
    // only one of them has a value.
    ASSERT_EQ(frame.has_value(), c.fitted.has_value()) << c.stored;
    if (frame) {
      // The frame at 900 with width 800 would end at 1700, past 1440, so it goes to the area's
      // origin 0, 25 and keeps its size. The 3000 by 2000 frame is first cut to 1440 by 875 and
      // then moved down from y 0 to 25.
      EXPECT_EQ(fitBrowserFrame(*frame, visible), *c.fitted) << c.stored;
    }
  }
  // A fraction and a negative origin survive the way to text and back; only the width and height
  // have to be positive.
  const ODBrowserRect r{12.5, -3, 640, 480};
  EXPECT_EQ(browserRectFromString(browserStringFromRect(r)), r);
}

TEST_F(BrowserWindow, AwakePlacesTheWindowOnTheBrowsersScreen) {
  struct Case {
    const char* stored;
    std::optional<std::int64_t> monitor;
    bool zoomed;
    ODBrowserRect frame;
  } cases[] = {
      {"{{0, 0}, {3000, 2000}}", std::nullopt, false, {0, 0, 1440, 900}},
      {"{{0, 0}, {3000, 2000}}", 9, false, {1440, 0, 1920, 1080}},
      // An unknown display is the main screen.
      {"{{0, 0}, {3000, 2000}}", 12345, false, {0, 0, 1440, 900}},
      {"{{50, 60}, {700, 500}}", std::nullopt, false, {50, 60, 700, 500}},
      {nullptr, std::nullopt, true, {}},
      {"{{0, 0}, {0, 0}}", std::nullopt, true, {}},
  };
  for (const Case& c : cases) {
    // Both settings are either written or removed in each round, since a value left by the round
    // before would decide the next one.
    if (c.stored)
      defaults().setObject(std::string(c.stored), "ODBrowserFrame");
    else
      defaults().removeObjectForKey("ODBrowserFrame");
    if (c.monitor)
      defaults().setInteger(*c.monitor, "ODBrowserPrimaryMonitor");
    else
      defaults().removeObjectForKey("ODBrowserPrimaryMonitor");
    Browser b;
    // The second screen, to the right of the first, has to be there before awake places the
    // window. For display 9 the stored frame is cut to 1920 by 1080 and its x of 0 becomes 1440.
    b.window.screenList.push_back({9, {1440, 0, 1920, 1080}});
    b.awake();
    EXPECT_EQ(b.window.zoomed, c.zoomed) << (c.stored ? c.stored : "none");
    // The fake's zoom only sets a flag and leaves the frame alone, so there is no frame to compare
    // in the zoomed cases.
    if (!c.zoomed) {
      EXPECT_EQ(b.window.windowFrame, c.frame) << c.stored;
    }
    EXPECT_TRUE(b.controller->isBrowserMode());
    EXPECT_TRUE(b.window.flowSegment);
  }
}

TEST_F(BrowserWindow, SwitchingFadesOnlyBetweenTheTwoKinds) {
  Browser b;
  b.awake();
  EXPECT_TRUE(b.window.fades.empty());  // the first container shows at once
  // Setting the container that is already current must not count as a switch, so the list of fades
  // stays empty.
  b.controller->setCurrentContainer(b.container);
  EXPECT_TRUE(b.window.fades.empty());
  // Without a left path the convert and modify container starts from the folder the browser shows,
  // while the right side takes the path given.
  b.controller->switchToConvertAndModifyMode(std::nullopt, "/right");
  EXPECT_TRUE(b.controller->isConvertModifyMode());
  EXPECT_FALSE(b.window.flowSegment);
  EXPECT_EQ(b.controller->convertModifyContainer()->rightCurrentPath(), "/right");
  EXPECT_EQ(b.controller->convertModifyContainer()->leftCurrentPath(), b.container->currentPath());
  b.controller->browser();
  // One fade of a quarter second for each direction: to convert and modify, and back to the
  // browser.
  EXPECT_EQ(b.window.fades, (std::vector<double>{0.25, 0.25}));
  EXPECT_TRUE(b.window.flowSegment);
  EXPECT_EQ(b.controller->dataSourceForPath("/elsewhere"), b.dataSource);
}

TEST_F(BrowserWindow, SelectingByNameTakesTheItemOfTheCurrentFolder) {
  const std::string pictures = folder("Pictures/named");
  for (const char* name : {"a.jpg", "b.jpg"}) std::ofstream(pictures + "/" + name) << "x";
  Browser b;
  b.awake();
  b.controller->setCurrentPath(pictures);
  b.controller->setSelectedItem("b.jpg");
  ASSERT_TRUE(b.views[0]->selected);
  EXPECT_EQ(b.views[0]->selected->path(), pictures + "/b.jpg");
  // Cleared so that the final check means something: neither a name missing from the folder nor an
  // absent name may select anything, and the earlier selection would hide that.
  b.views[0]->selected = nullptr;
  b.controller->setSelectedItem("missing.jpg");
  b.controller->setSelectedItem(std::nullopt);
  EXPECT_FALSE(b.views[0]->selected);
}

TEST_F(BrowserWindow, ClosingStoresTheFrameAndPostsWithTheController) {
  Browser b;
  b.awake();
  b.window.windowFrame = {10, 20, 800, 600};
  // Compared by address only. The observer below refers to this local variable and is removed
  // before the test ends.
  const void* sender = nullptr;
  const auto token = ODNotificationCenter::defaultCenter().addObserver(
      ODBrowserWindowController::kWindowWillCloseNotification,
      [&](const std::string&, ODNotificationCenter::Sender s) { sender = s; });
  b.controller->windowWillClose();
  ODNotificationCenter::defaultCenter().removeObserver(token);
  EXPECT_EQ(sender, b.controller.get());
  // Whole numbers are written without a decimal point, which is the same form the frame is read
  // from at the next awake.
  EXPECT_EQ(defaults().stringForKey("ODBrowserFrame"), "{{10, 20}, {800, 600}}");
  EXPECT_FALSE(b.container->isInitialized());
}

TEST_F(BrowserWindow, WindowsComeBackWithTheirFolders) {
  const std::string first = folder("Pictures/one"), second = folder("Pictures/two");
  const std::string dropped = folder("Pictures/kept");
  {
    // These two browsers are destroyed at the end of the block without windowWillClose. Being
    // destroyed does not remove a window's entry; closing it does.
    Browser a, b;
    a.awake();
    b.awake();
    a.controller->showWindow();
    b.controller->showWindow();
    a.controller->setCurrentPath(first);
    b.controller->setCurrentPath(second);
    EXPECT_EQ(a.window.title, "one");
    // The two windows end with the process: their states stay.
  }
  const auto kept = ODBrowserWindowsStore::shared().load();
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(ODBrowserWindowsStore::shared().path(), users.state() + "/Ordalith/Windows.plist");

  // Held by pointer because each Browser hands out the address of its own window. A Browser stored
  // directly in the vector would be moved when the vector grows, and that address would no longer
  // be valid.
  std::vector<std::unique_ptr<Browser>> restored;
  ODBrowserWindowsStore::shared().forgetOwnIdentifiers();  // the next launch
  // The callback makes and shows one window for each kept entry and returns its controller, to
  // which the entry's state is then applied. Entries come in stored order, so the first folder
  // belongs to the first window.
  ODBrowserWindowController::restoreWindows([&] {
    restored.push_back(std::make_unique<Browser>());
    restored.back()->awake();
    restored.back()->controller->showWindow();
    return restored.back()->controller.get();
  });
  ASSERT_EQ(restored.size(), 2u);
  EXPECT_EQ(restored[0]->controller->currentPath(), first);
  EXPECT_EQ(restored[1]->controller->currentPath(), second);
  // The restored windows took the kept entries over instead of adding their own.
  EXPECT_EQ(ODBrowserWindowsStore::shared().load().size(), 2u);
  // Within one run each kept window is restored once: those are this run's windows now.
  ODBrowserWindowController::restoreWindows([&]() -> ODBrowserWindowController* {
    ADD_FAILURE() << "a window of this run was restored again";
    return nullptr;
  });

  // A closed window is not restored; a missing drop-area file is left out.
  restored[1]->controller->windowWillClose();
  // Two windows were kept and one was closed, which leaves one entry. Closing removes the entry
  // here because no service says that the application is terminating.
  EXPECT_EQ(ODBrowserWindowsStore::shared().load().size(), 1u);
  ODBrowserRestorableState state;
  state.browserPath = first;
  // The second path is never created, so decoding the state in the controller has to drop it and
  // keep the folder that exists.
  state.dropAreaContent = {dropped, users.home() + "/gone"};
  Browser c;
  c.awake();
  c.controller->decodeRestorableState(encodeBrowserRestorableState(state, defaults()));
  EXPECT_EQ(c.controller->dropAreaPaths(), std::vector<std::string>{dropped});

  // A window the quitting application closes stays in the store with its drop area as
  // it was, whatever its parts do while they wind down.
  ODBrowserCommandServices quitting;
  // With this service answering true, windowWillClose has to leave the window's entry in the store
  // instead of removing it.
  quitting.applicationIsTerminating = [] { return true; };
  installBrowserCommandServices(std::move(quitting));
  const std::size_t before = ODBrowserWindowsStore::shared().load().size();
  c.controller->windowWillClose();
  // Emptying the drop area after the close imitates parts winding down. The entry must still hold
  // the folder, so nothing may be saved for this window any more.
  c.controller->setDropAreaPaths({});
  // TearDown resets the container services but not the command services, so the test puts these
  // back itself.
  installBrowserCommandServices({});
  const auto afterQuit = ODBrowserWindowsStore::shared().load();
  ASSERT_EQ(afterQuit.size(), before);
  // New identifiers are appended to the store, so the window opened last is the last entry.
  EXPECT_EQ(decodeBrowserRestorableState(afterQuit.back().second).dropAreaContent, std::vector<std::string>{dropped});
}

// The windows' state file is the program's own: a photo linked in at its name (a hard or
// a symbolic link) keeps its bytes, and the state takes the name as a file of its own.
TEST_F(BrowserWindow, TheStateFileNeverWritesIntoAPhotoLinkedAtItsName) {
  const std::string photo = folder("Pictures") + "/v.jpg", store = ODBrowserWindowsStore::shared().path();
  fs::create_directories(fs::path(store).parent_path());
  for (const bool hard : {true, false}) {
    SCOPED_TRACE(hard ? "hard link" : "symbolic link");
    std::ofstream(photo, std::ios::binary | std::ios::trunc) << "the photo's bytes";
    // A link cannot be created where a file exists, and the first round leaves the store's own
    // file at this name.
    fs::remove(store);
    if (hard)
      fs::create_hard_link(photo, store);
    else
      fs::create_symlink(photo, store);
    ASSERT_TRUE(ODBrowserWindowsStore::shared().saveWindow("window-1", PropertyValue(std::string("state"))));
    std::ifstream in(photo, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the photo's bytes");
    // symlink_status looks at the name itself and does not follow it, so a symbolic link left in
    // place would fail here even though its target is a regular file.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(store)));
    // A count of 1 shows that the file no longer shares its data with the photo; a hard link still
    // in place would give 2.
    EXPECT_EQ(fs::hard_link_count(store), 1u);
    std::ifstream written(store, std::ios::binary);
    // Searching backwards from position 0 can match only at the start, so the result is 0 exactly
    // if the text begins with the XML declaration.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}).rfind("<?xml", 0), 0u);
  }
}

TEST_F(BrowserWindow, RestorationFollowsItsSettings) {
  const std::string outside = users.root.at("elsewhere/photos");
  fs::create_directories(outside);
  defaults().setBool(false, "ODRestoreWindows");
  {
    Browser a;
    a.awake();
    a.controller->showWindow();
    a.controller->setCurrentPath(folder("Pictures"));
    EXPECT_FALSE(a.controller->isRestorable());
  }
  // With restoration off no state is saved at all, so the file does not even come into being.
  EXPECT_FALSE(fs::exists(ODBrowserWindowsStore::shared().path()));

  // Without volume discovery the root path is part of the state, written and read back.
  defaults().setBool(true, "ODRestoreWindows");
  defaults().setBool(false, "ODBrowserAutomaticVolumesDiscovery");
  {
    Browser a;
    a.awake();
    a.controller->showWindow();
    a.controller->setCurrentPath(outside);
    // The folder lies outside the test's home. With discovery off, going there makes it the root
    // path as well, and that is why the state has to carry both.
    EXPECT_EQ(a.container->rootPath(), outside);
  }
  const auto kept = ODBrowserWindowsStore::shared().load();
  ASSERT_EQ(kept.size(), 1u);
  const ODBrowserRestorableState state = decodeBrowserRestorableState(kept[0].second);
  EXPECT_EQ(state.browserRootPath, outside);
  EXPECT_EQ(state.browserPath, outside);
  std::vector<std::unique_ptr<Browser>> restored;
  ODBrowserWindowsStore::shared().forgetOwnIdentifiers();  // the next launch
  ODBrowserWindowController::restoreWindows([&] {
    restored.push_back(std::make_unique<Browser>());
    restored.back()->awake();
    return restored.back()->controller.get();
  });
  ASSERT_EQ(restored.size(), 1u);
  // The root comes back from the state: the new window was made without being told of this folder.
  EXPECT_EQ(restored[0]->container->rootPath(), outside);
  EXPECT_EQ(restored[0]->controller->currentPath(), outside);
}

TEST_F(BrowserWindow, ZoomPreviewAndDropAreaFollowTheirRules) {
  Browser b;
  b.awake();
  // Values are held between 0.5 and 4: 0.2 becomes 0.5 and 9 becomes 4, while the limits
  // themselves pass unchanged. The setting and the views must get the limited value, not the given
  // one.
  for (auto [given, stored] : {std::pair{0.2, 0.5}, {9.0, 4.0}, {0.5, 0.5}, {4.0, 4.0}, {2.5, 2.5}}) {
    b.container->setZoom(given);
    EXPECT_DOUBLE_EQ(defaults().doubleForKey("ODBrowserZoom"), stored);
    EXPECT_DOUBLE_EQ(b.window.zoomOfViews, stored);
  }
  EXPECT_EQ(b.container->largeImageIcon(), "Big_picture");
  defaults().setInteger(1, "ODBrowserDisplayMode");
  EXPECT_EQ(b.container->smallImageIcon(), "Small_picture_Digital");
  // This key is not among those TearDown removes, so it must not outlive these lines.
  defaults().removeObjectForKey("ODBrowserDisplayMode");
  // A stored zoom that is no number counts as the smallest.
  b.container->setZoomValue(PropertyValue("large"));
  EXPECT_DOUBLE_EQ(b.container->zoom(), 0.5);

  b.container->setPreviewType(0);
  std::vector<int> cycle;
  for (int i = 0; i < 4; ++i) {
    // Recorded before each toggle, so the list shows 0, 1, 2, 0. The fourth toggle still runs and
    // leaves type 1, which is the value expected in the defaults.
    cycle.push_back(b.container->previewType());
    b.container->togglePreviewMode();
  }
  EXPECT_EQ(cycle, (std::vector<int>{0, 1, 2, 0}));
  EXPECT_EQ(defaults().integerForKey("ODBrowserPreviewType"), 1);
  EXPECT_TRUE(b.container->showPreview());
  b.container->setCurrentTab(2);
  // Preview type 1 stays chosen, yet the flow view at tab 2 shows no preview. Going back to tab 0
  // enables the segment again.
  EXPECT_FALSE(b.container->showPreview());
  EXPECT_FALSE(b.window.segments[1].second);  // the preview segment is off over the flow view
  b.container->setCurrentTab(0);
  EXPECT_TRUE(b.window.segments[1].second);

  // The preview pane inside the window: divider 1 at the width less the pane's.
  b.container->setPreviewType(0);
  // Old records are cleared after type 0 is set, so the divider checked below can come only from
  // the change to type 1.
  b.window.dividers.clear();
  b.container->setPreviewType(1);
  ASSERT_FALSE(b.window.dividers.empty());
  EXPECT_DOUBLE_EQ(b.window.dividers.back().position, 750);

  struct Case {
    double fraction, height, position;
  } drops[] = {{0.6, 300, 180}, {0.8, 300, 204}, {0.6, 80, 0}, {1.5, 300, 204}, {-0.5, 300, 0}};
  // Never placed: a strip under the item views, which keep at least half.
  EXPECT_DOUBLE_EQ(browserDropAreaDefaultDividerPosition(800), 800 - kBrowserDropAreaDefaultHeight);
  // Half of 300 is 150: in a short window the rule that item views keep half decides, not the
  // strip's default height.
  EXPECT_DOUBLE_EQ(browserDropAreaDefaultDividerPosition(300), 150);
  for (const Case& c : drops) {
    // 0.6 of 300 is 180. 0.8 would be 240 but is held at 204, and so is 1.5; a negative fraction
    // gives 0, and so does a height of only 80.
    EXPECT_DOUBLE_EQ(browserDropAreaDividerPosition(c.fraction, c.height), c.position) << c.fraction << " " << c.height;
    b.window.height = c.height;
    b.window.dividers.clear();
    defaults().setDouble(c.fraction, "ODBrowserHorizontalSplitViewPosition");
    // Hiding and showing again makes the container place the divider anew from the fraction just
    // stored, so the rule is checked through the window too.
    b.container->setHideDropArea(true);
    b.container->setHideDropArea(false);
    ASSERT_FALSE(b.window.dividers.empty());
    EXPECT_DOUBLE_EQ(b.window.dividers.back().position, c.position);
  }
}

TEST_F(BrowserWindow, TheItemViewsStackOverTheOtherViews) {
  const ODBrowserContentStack stack = stackBrowserContent({0, 0, 600, 500}, {100, 0, 150, 150});
  // The strips adjoin without gaps: the import view ends at 150, the tab view at 150 + 128 = 278,
  // and the search view runs from there to 650. In the second case 460 + 40 fills the 500.
  EXPECT_EQ(stack.tabView, (ODBrowserRect{0, 150, 600, 128}));
  EXPECT_EQ(stack.searchView, (ODBrowserRect{0, 278, 600, 372}));
  EXPECT_EQ(stack.importView, (ODBrowserRect{0, 0, 600, 150}));
  const ODBrowserContentStack roomy = stackBrowserContent({0, 0, 600, 500}, {0, 0, 0, 40});
  EXPECT_EQ(roomy.tabView, (ODBrowserRect{0, 0, 600, 460}));
  EXPECT_EQ(roomy.searchView, (ODBrowserRect{0, 460, 600, 40}));
}

TEST_F(BrowserWindow, ShowingAndTabsReadTheirSettingsOnce) {
  defaults().setInteger(1, "ODBrowserCurrentTab");
  defaults().setInteger(2, "ODBrowserPreviewType");
  Browser b;
  b.awake();
  EXPECT_TRUE(b.container->isInitialized());
  EXPECT_EQ(b.container->currentTab(), 1);
  EXPECT_EQ(b.container->currentView(), b.views[1]);
  EXPECT_TRUE(b.views[1]->visible);
  EXPECT_EQ(b.controller->currentBrowserView(), b.views[1]);
  EXPECT_EQ(b.container->previewType(), 2);
  // A second showing reads nothing.
  defaults().setInteger(0, "ODBrowserCurrentTab");
  defaults().setInteger(0, "ODBrowserPreviewType");
  // The settings were changed just before, so a second read would show up as tab 0 and preview
  // type 0.
  b.container->prepareToShow();
  EXPECT_EQ(b.container->currentTab(), 1);
  EXPECT_EQ(b.container->previewType(), 2);
  // Tab 5 keeps the view but reloads it.
  const int reloads = b.views[1]->reloads;
  b.container->setCurrentTab(5);
  EXPECT_EQ(b.container->currentView(), b.views[1]);
  EXPECT_EQ(b.views[1]->reloads, reloads + 1);
  b.container->prepareToClose();
  // The tab number is stored as it was set, 5, although the view on screen was still the list.
  EXPECT_EQ(defaults().integerForKey("ODBrowserCurrentTab"), 5);
  EXPECT_FALSE(b.container->canActivateBrowserView(b.drop.get()));
  EXPECT_TRUE(b.container->dropAreaMenuHiddenTags().at(800));
  // The answer for tag 800 follows the number of items at the time of asking: hidden with none,
  // shown with three. Tag 817 stays hidden even then.
  b.drop->items = 3;
  EXPECT_FALSE(b.container->dropAreaMenuHiddenTags().at(800));
  EXPECT_TRUE(b.container->dropAreaMenuHiddenTags().at(817));
}

TEST_F(BrowserWindow, TheLoadIndicatorWaitsASecond) {
  // Time moves only by step, so the one second delay is tested without waiting. The clock is made
  // before the browser so that it is in force for all timers.
  test::SteppedMainQueueClock clock;
  Browser b;
  b.awake();
  // Notifications are matched by the queue's address, so the sender has to be the very queue the
  // icon view names.
  const void* queue = &ODItem::queue(b.views[0]->identifier);
  auto post = [&](bool empty) {
    ODNotificationCenter::defaultCenter().postNotificationName(kODQueueEmptyStateNotification, queue,
                                                               {{kODQueueEmptyStateKey, empty}});
  };
  post(false);
  // The queue empties after 900 ms, short of the second. The further 500 ms pass the moment at
  // which the indicator would have started, which shows that the start was cancelled.
  clock.step(900ms);
  post(true);
  clock.step(500ms);
  EXPECT_FALSE(b.window.indicator);
  post(false);
  clock.step(1100ms);
  EXPECT_TRUE(b.window.indicator);
  post(true);
  // Only the start is delayed; the stop takes effect at once when the queue reports empty.
  EXPECT_FALSE(b.window.indicator);
  // Closing cancels a start still waiting.
  post(false);
  b.container->prepareToClose();
  clock.step(2s);
  EXPECT_FALSE(b.window.indicator);
}

TEST_F(BrowserWindow, PaletteStatesBelongToOneContainerOnly) {
  std::string first;
  {
    Browser a;
    a.awake();
    first = a.container->stateName();
    // Set to a value other than the initial one, so that a state wrongly handed on to the next
    // container would be noticed below.
    ODBrowserNamedPalette::iptcPalette().state(first)->hidden = false;
  }
  EXPECT_FALSE(ODBrowserNamedPalette::iptcPalette().hasState(first));
  Browser b;
  b.awake();
  // Names are not used again after a container is gone, so the second browser cannot pick up the
  // first one's palette state.
  EXPECT_NE(b.container->stateName(), first);
  EXPECT_TRUE(ODBrowserNamedPalette::iptcPalette().state(b.container->stateName())->hidden);
  EXPECT_EQ(ODBrowserNamedPalette::previewPalette().activeStateName(), b.container->stateName());
  b.controller->windowDidResignMain();
  EXPECT_EQ(ODBrowserNamedPalette::previewPalette().activeStateName(), "");
  // The height grows from 48 to 80: 12 below the old origin and 20 past the old far edge. x and
  // width are kept.
  EXPECT_EQ(browserQuickLookFadeRect({10, 100, 64, 48}), (ODBrowserRect{10, 88, 64, 80}));
}

TEST_F(BrowserWindow, OpeningManyFilesAsksFirstAndQuickLookNamesItsCommand) {
  std::vector<std::string> asked;
  std::vector<std::vector<std::string>> opened;
  // The alert's result: 1 is the default button, Cancel, and opens nothing; 0 goes ahead. The
  // lambda reads it by reference, so changing it later changes the next answer.
  int answer = 1;
  ODBrowserContainerServices services;
  services.alert = [&](const std::string& message, const std::string& defaultButton, const std::string&) {
    asked.push_back(message + " [" + defaultButton + "]");
    return answer;
  };
  services.openFiles = [&](const std::vector<std::string>& paths) { opened.push_back(paths); };
  installBrowserContainerServices(services);
  Browser b;
  b.awake();
  // Nine files open without a question and ten are the first number to ask. The refused ten leave
  // the count of openings at 1, and the accepted ten make it 2.
  b.container->openFiles(std::vector<std::string>(9, "/a.jpg"));
  EXPECT_TRUE(asked.empty());
  b.container->openFiles(std::vector<std::string>(10, "/a.jpg"));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], "Do you really want to open 10 files/folders? This may take a long period. [Cancel]");
  EXPECT_EQ(opened.size(), 1u);
  answer = 0;
  b.container->openFiles(std::vector<std::string>(10, "/a.jpg"));
  EXPECT_EQ(opened.size(), 2u);
  b.container->openFiles({"/track.GpX"});
  // The track file is not passed to the openFiles service, so the count stays at 2.
  EXPECT_EQ(opened.size(), 2u);

  // This setting decides which quick look the same toggle opens, and the menu title follows the
  // one that is active.
  defaults().setBool(false, "ODBrowserQuickLookFullscreen");
  b.container->toggleQuickLook();
  EXPECT_TRUE(b.container->quickLookIsActive());
  EXPECT_EQ(b.container->quickLookMenuItem().first, "Close Fast Preview");
  b.container->toggleQuickLook();
  EXPECT_EQ(b.container->quickLookMenuItem().first, "Fast Preview");
  defaults().setBool(true, "ODBrowserQuickLookFullscreen");
  b.container->toggleQuickLook();
  EXPECT_TRUE(b.container->fullScreenQuickLookIsActive());
  EXPECT_EQ(b.container->quickLookMenuItem().first, "Close Full Screen Preview");
  // Turning full-screen quick look off closes it.
  defaults().setBool(false, "ODBrowserQuickLookFullscreen");
  EXPECT_FALSE(b.container->fullScreenQuickLookIsActive());
}

}  // namespace
}  // namespace od
