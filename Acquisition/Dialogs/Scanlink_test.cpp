// The scanlink plug-in's code over SANE's real "test" backend, in a configuration of its
// own that lists only that backend with two devices of one model ("frontend-tester"),
// and the scan controller turning its pages into pictures, judged against scanimage.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QtTest/QTest>
#include <dlfcn.h>
#include <pthread.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>

#include "Acquisition/ScanlinkController.h"
#include "Bridge/DataBridge/ODImageDocumentDataBridge.h"
#include "Controllers/App/AppTestSupport.h"
#include "PlugIns/scanlink/ScanlinkDevice.h"
#include "PlugIns/scanlink/ScanlinkInterface.h"
#include "PlugIns/scanlink/ScanlinkSettingsView.h"
#include "PlugIns/scanlink/ScanlinkWindows.h"

// SANE's threaded backends (the "test" one among them) let their reader thread be
// cancelled asynchronously, at any instruction: sane_cancel soon after sane_start or
// the last block lands in the middle of the reader's malloc or free, and the
// allocator's lock stays held for ever, so that this process's next allocation never
// returns (seen under the address sanitizer, whose allocator takes a lock on each
// call). Here the reader is cancelled deferred instead, at its next write or sleep,
// which are cancellation points; the code under test sees the same calls.
extern "C" __attribute__((visibility("default"))) int pthread_setcanceltype(int type, int* oldType) {
  using Real = int (*)(int, int*);
  // RTLD_NEXT looks up the definition after this one in the search order, the C library's own; a
  // plain call by name would come back here without end. The static keeps the pointer, so the
  // lookup happens once for the process.
  static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "pthread_setcanceltype"));
  // The asynchronous type alone is changed; a request for the deferred type passes through as it
  // is, and the real function fills oldType and gives the result.
  return real(type == PTHREAD_CANCEL_ASYNCHRONOUS ? PTHREAD_CANCEL_DEFERRED : type, oldType);
}

namespace od {
namespace {

using namespace scanlink;

// Registered during static initialisation, before main, and owned by googletest, which deletes it.
// Environments are set up in the order of registration, so these folders are in place before gSane
// below is set up.
[[maybe_unused]] auto* const gFolders = ::testing::AddGlobalTestEnvironment(new apptest::OwnFolders);

// SANE reads its configuration at each sane_init: the folder is set once for the program.
class SaneTestBackend : public ::testing::Environment {
 public:
  // Both files are written through temporary streams, which close at the end of their statement:
  // the configuration is complete on disk before the environment variable points at it.
  void SetUp() override {
    std::ofstream(folder_.file("dll.conf")) << "test\n";
    // Two devices give the names test:0 and test:1 that the tests below use throughout. Names such
    // as test:7 and test:9 serve them as scanners that cannot be opened, so raising this number
    // far enough would break those tests.
    std::ofstream(folder_.file("test.conf")) << "number_of_devices 2\n";
    setenv("SANE_CONFIG_DIR", folder_.path().c_str(), 1);
    // Kept mapped past each sane_exit, so that the leak checker can name the backend's
    // own leftovers (see Backend/Utils/LeakCheckerSuppressions.h).
    backend_ = dlopen(OD_SANE_BACKEND_FOLDER "/libsane-test.so.1", RTLD_NOW | RTLD_LOCAL);
  }
  // The tests pass this folder to scanimage on its command line, so that the separate process sees
  // the same backend and the same two devices.
  const std::string& path() const { return folder_.path(); }

 private:
  test::ScratchFolder folder_;
  void* backend_ = nullptr;
};
// AddGlobalTestEnvironment returns the base class pointer; the cast back gives the tests access to
// path(). googletest keeps the ownership, so nothing here deletes it.
auto* const gSane = static_cast<SaneTestBackend*>(::testing::AddGlobalTestEnvironment(new SaneTestBackend));

// A host that keeps what the plug-in posts, logs and alerts (and may pass the posts on).
struct RecordingHost {
  // The posts in the order they were made, which the transfer test relies on: it checks the first,
  // the last and the running offsets of the blocks in between.
  std::vector<std::pair<std::string, Info>> posts;
  std::vector<std::string> logs, alerts;
  // Stands for the host's stored settings. A key that is absent and a key holding an empty text
  // read alike through the host, but the tests can tell them apart by looking in the map.
  std::map<std::string, std::string> stored;
  // When set, each post also goes to the default notification centre, which is how a
  // ScanlinkController in the pixel tests hears of pages.
  bool forward = false;
  ScanlinkHost host;
  // The host's functions hold this recorder's address, so it has to stay where it is and outlive
  // the interface built over its host. The fixtures keep it as a member for that reason: it
  // outlives the locals of a test body.
  RecordingHost() {
    host.post = [this](const std::string& name, Info info) {
      // Forwarded before it is recorded, because the next statement moves info away; the other way
      // round the observers would get an emptied dictionary.
      if (forward) ODNotificationCenter::defaultCenter().postNotificationName(name, nullptr, info);
      posts.emplace_back(name, std::move(info));
    };
    // The count is asked first because operator[] would insert an empty entry for a missing key,
    // and the chooser test would then take a removed setting for a stored one.
    host.readString = [this](const std::string& key) { return stored.count(key) ? stored[key] : std::string(); };
    host.writeString = [this](const std::string& key, const std::string* value) {
      // A null value means removal, not an empty text: the chooser test checks that the key itself
      // is gone after a confirmation without a row.
      if (value)
        stored[key] = *value;
      else
        stored.erase(key);
    };
    host.log = [this](const std::string& line) { logs.push_back(line); };
    host.alert = [this](const std::string& message) { alerts.push_back(message); };
  }
  // Compares whole names, so the notices for the start of a page and for the start of the whole
  // capture are counted apart.
  std::size_t count(const char* name) const {
    return std::size_t(std::count_if(posts.begin(), posts.end(), [&](const auto& p) { return p.first == name; }));
  }
};

/// Answers the settings window's waits for the next page from the list: true scans
/// again, false is Done.
void answerNextPages(ScanlinkInterface& iface, std::deque<bool> answers) {
  // To be called after twainAcquire, which makes the window, and before scan(), which does not
  // return until the transfer is over. Without a window there is nothing to answer and no timer is
  // made.
  ScanlinkScanWindow* window = iface.scanWindow();
  if (!window) return;
  // The timer goes with the window, which outlives every wait it answers.
  auto* timer = new QTimer(window);
  timer->setInterval(1);
  QPointer<ScanlinkScanWindow> w(window);
  // The lambda owns its copy of the answers and is mutable so that it can use them up. The first
  // page comes from the caller's own scan(), so {true, true, false} gives three pages: that one
  // and one for each true.
  QObject::connect(timer, &QTimer::timeout, timer, [w, answers]() mutable {
    // A tick outside a wait uses up no answer, so the number of ticks that pass while a page is
    // read does not matter.
    if (!w || !w->waiting()) return;
    // A list that has run out answers Done, so a transfer that asks more often than expected ends
    // and fails its checks, where it would otherwise wait for ever.
    const bool again = answers.empty() ? false : answers.front();
    if (!answers.empty()) answers.pop_front();
    if (again)
      w->scan();
    else
      w->doneScanning();
  });
  timer->start();
}

/// The test backend's colour pattern in the mode and depth given, at 25 dpi over its top
/// left 60 x 40 mm: a page of a few dozen rows.
void chooseSmallPatternPage(ScanlinkDevice& device, const char* mode, double depth) {
  // The values repeat what the scanimage commands below ask for (25 dpi, 60 x 40 mm, the same
  // picture), so both must change together. 60 mm at 25 dpi is 60 / 25.4 * 25, about 59 columns,
  // and 40 mm about 39 rows. The results of the setters are not looked at here; a setting that did
  // not take shows as a difference in the comparison.
  device.setString("mode", mode);
  device.setNumber("depth", depth);
  device.setString("test-picture", "Color pattern");
  device.setNumber("resolution", 25);
  device.setNumber("br-x", 60);
  device.setNumber("br-y", 40);
}

/// The windows the transfer let go, gone.
void dropClosedWindows() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// The fixture for tests that need a Qt application but no documents. Closed windows wait for a
// deferred delete, which needs an event loop to carry it out; TearDown does it by hand, while the
// recorder is still alive.
class ScanlinkBridge : public ::testing::Test {
 protected:
  void SetUp() override { ensureTestApplication(); }
  void TearDown() override { dropClosedWindows(); }
  RecordingHost recorder;
};

TEST_F(ScanlinkBridge, IdentityRecordsAndStrings) {
  ScanlinkInterface iface(recorder.host);
  const ScanlinkIdentity& app = iface.appIdentity();
  EXPECT_EQ(app.manufacturer(), "Quenbright Software GmbH");
  EXPECT_EQ(app.productFamily(), "Scan-Bridge");
  EXPECT_EQ(app.productName(), "Ordalith");
  EXPECT_EQ(app.record().majorNum, 8);
  EXPECT_EQ(app.record().minorNum, 0);
  const TWStr32& info = app.record().info;
  // The text is a Pascal string: byte 0 holds the length and the characters start at byte 1, with
  // no terminator to rely on. The length is therefore given to the constructor, here 3 for "8.x".
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.data() + 1), info[0]), "8.x");

  TWStr32 s{};
  // A known filling shows which bytes the conversion leaves alone: after it, byte 32 must still
  // hold 0xAA.
  s.fill(0xAA);
  // Forty characters are cut to 31: byte 0 becomes 31, bytes 1 to 31 hold the text, and the byte
  // behind them is not touched.
  twcstrtopstr32(std::string(40, 'x').c_str(), s.data());
  EXPECT_EQ(s[0], 31);
  EXPECT_EQ(s[31], 'x');
  EXPECT_EQ(s[32], 0xAA) << "no terminator is written";

  ScanlinkIdentityRecord other = applicationIdentityRecord();
  EXPECT_TRUE(ScanlinkIdentity(other) == app);
  // From an equal record, one field is changed at a time: first the product name, then, on a fresh
  // copy, the id. Either alone must make two identities unequal.
  twcstrtopstr32("Ordalith 2", other.productName.data());
  EXPECT_FALSE(ScanlinkIdentity(other) == app);
  other = applicationIdentityRecord();
  other.id = 5;
  EXPECT_FALSE(ScanlinkIdentity(other) == app);
}

TEST_F(ScanlinkBridge, StateFlagsAndChoiceByName) {
  ScanlinkInterface iface(recorder.host);
  EXPECT_TRUE(iface.openDataSourceManager());
  EXPECT_TRUE(iface.openDataSourceManager()) << "an open manager answers true";
  const std::vector<ScanlinkIdentity> sources = iface.listSources();
  ASSERT_EQ(sources.size(), 2u);
  // The two devices share their product name, so a choice by that name cannot tell them apart; the
  // device name does, and the cases below check which one was taken.
  EXPECT_EQ(sources[0].productName(), sources[1].productName());
  struct Case {
    const char* name;
    const char* device;  // null: none taken
  };
  // The name is tried both ways: the model name takes the first device that bears it, test:0, a
  // device name takes exactly that device, and an unknown name takes none and answers false.
  for (const Case& c :
       {Case{"frontend-tester", "test:0"}, Case{"test:1", "test:1"}, Case{"no such scanner", nullptr}}) {
    EXPECT_EQ(iface.selectDataSource(c.name), c.device != nullptr) << c.name;
    if (c.device) {
      EXPECT_EQ(iface.sourceIdentity()->deviceName(), c.device) << c.name;
    }
  }
  // The last case of the loop chose nothing, so a source is chosen again before the opening is
  // tried.
  ASSERT_TRUE(iface.selectDataSource("frontend-tester"));
  EXPECT_TRUE(iface.openDataSource());
  // Unlike the manager, which answers true when it is open already, a second opening of the source
  // answers false. A caller cannot read that false as a failure to reach the device.
  EXPECT_FALSE(iface.openDataSource()) << "an open source is not opened again";
  EXPECT_TRUE(iface.enableDataSource());
  EXPECT_FALSE(iface.enableDataSource()) << "an enabled source is not enabled again";
  EXPECT_TRUE(iface.scanWindow() && iface.scanWindow()->isVisible());
  // One call undoes all three stages, enabled, opened and manager open. Since no page was scanned,
  // the whole round must leave no post behind.
  iface.finish();
  EXPECT_FALSE(iface.isDSEnabled() || iface.isDSOpened() || iface.isDSMOpened());
  EXPECT_TRUE(recorder.posts.empty());
}

// The chooser preselects the stored device; confirming without a row forgets it and
// says so with an empty dictionary; cancelling posts nothing.
TEST_F(ScanlinkBridge, Chooser) {
  {
    // With no rows, a stored name such as test:1 matches nothing, and Select has to stay disabled.
    ScanlinkSourceWindowController empty({}, "test:1");
    EXPECT_FALSE(empty.selectButton()->isEnabled());
  }
  ScanlinkInterface iface(recorder.host);
  ASSERT_TRUE(iface.openDataSourceManager());
  recorder.stored["ScanlinkInterfaceLastDataSource"] = "test:1";
  struct Case {
    const char* what;
    bool clearRow, confirm;
    bool chosen;
    const char* stored;  // null: removed
    std::size_t posts;
  };
  // Confirming with a row stores the device and posts its name; cancelling leaves the stored name
  // as it was and posts nothing; confirming without a row removes the stored name and still posts
  // once.
  const Case cases[] = {
      {"the preselected row confirmed", false, true, true, "test:1", 1},
      {"cancelled", false, false, false, "test:1", 0},
      {"confirmed without a row", true, true, false, nullptr, 1},
  };
  for (const Case& c : cases) {
    recorder.posts.clear();
    // Three values are told apart: -2 if the chooser was never reached, -1 if it came up without a
    // selected row, otherwise the row. The expected 1 is the second device, test:1.
    int preselected = -2;
    // userSelectDataSource blocks in the chooser's own event loop, so the user's part is queued
    // beforehand and runs inside that loop, when the chooser is the active modal widget. A failed
    // ASSERT in here leaves only the lambda, not the test.
    QTimer::singleShot(0, [&] {
      auto* chooser = qobject_cast<ScanlinkSourceWindowController*>(QApplication::activeModalWidget());
      ASSERT_TRUE(chooser);
      const auto rows = chooser->table()->selectionModel()->selectedRows();
      preselected = rows.isEmpty() ? -1 : rows.front().row();
      // The case without a row needs Select to be enabled still after the selection is cleared:
      // click() does nothing on a disabled button, and the chooser would stay open.
      if (c.clearRow) chooser->table()->clearSelection();
      if (c.confirm)
        chooser->selectButton()->click();
      else
        chooser->reject();
    });
    EXPECT_EQ(iface.userSelectDataSource(), c.chosen) << c.what;
    EXPECT_EQ(preselected, 1) << c.what;
    ASSERT_EQ(recorder.posts.size(), c.posts) << c.what;
    if (c.posts) {
      EXPECT_EQ(recorder.posts[0].first, kDidSelectDataSource);
      // A missing key gives a null pointer, shown as "(none)" below, so an empty dictionary is
      // told from one that carries an empty name.
      const std::string* source = userInfoValue<std::string>(recorder.posts[0].second, "dataSource");
      EXPECT_EQ(source ? *source : std::string("(none)"), c.stored ? c.stored : "(none)") << c.what;
    }
    EXPECT_EQ(recorder.stored.count("ScanlinkInterfaceLastDataSource") != 0, c.stored != nullptr) << c.what;
    // Puts back what the confirmation without a row removed, so that the cases do not depend on
    // their order.
    if (!c.stored) recorder.stored["ScanlinkInterfaceLastDataSource"] = "test:1";
  }
}

TEST_F(ScanlinkBridge, AGoneScannerIsNamedAndAnotherMayBeChosen) {
  // The stored scanner cannot be opened: the user hears which, and Cancel closes
  // everything without a post; Select Scanner… leads to the chooser, whose row opens.
  for (const bool choose : {false, true}) {
    ScanlinkInterface iface(recorder.host);
    recorder.posts.clear();
    QString told;
    bool chooserShown = false;
    // Queued before twainAcquire, which blocks in the message box; the lambda runs in the box's
    // event loop and answers it there.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_TRUE(box);
      told = box->text();
      // With choose set, this finds the button of that text; otherwise it takes the first button
      // with a different text, which is Cancel as long as the box has no third button.
      for (QAbstractButton* b : box->buttons())
        if ((b->text() == QString::fromUtf8("Select Scanner\u2026")) == choose) {
          // Queued before the click below: the click ends the box's event loop, and this then runs
          // in the next one, the chooser's.
          if (choose)
            QTimer::singleShot(0, [&] {
              auto* chooser = qobject_cast<ScanlinkSourceWindowController*>(QApplication::activeModalWidget());
              ASSERT_TRUE(chooser);
              chooserShown = true;
              chooser->table()->selectRow(0);
              chooser->selectButton()->click();
            });
          b->click();
          break;
        }
    });
    // The name test:7 is not among the two devices of the configuration, so the opening must fail
    // first. The call then answers true just when the user went on to choose a scanner that opens.
    EXPECT_EQ(iface.twainAcquire("test:7", true), choose);
    EXPECT_NE(told.indexOf("test:7"), -1) << told.toStdString();
    EXPECT_EQ(chooserShown, choose);
    if (!choose) {
      EXPECT_FALSE(iface.isDSEnabled() || iface.isDSOpened() || iface.isDSMOpened());
      EXPECT_TRUE(recorder.posts.empty());
    } else {
      EXPECT_TRUE(iface.isDSEnabled());
      iface.finish();
    }
    // The user was told in a message, so the failure is not written to the log as well, whichever
    // way was taken.
    EXPECT_TRUE(recorder.logs.empty());
    dropClosedWindows();
  }
}

TEST_F(ScanlinkBridge, ADragOnThePreviewSetsTheArea) {
  ScanlinkInterface iface(recorder.host);
  ASSERT_TRUE(iface.twainAcquire("test:0", true));
  ScanlinkSettingsView* view = iface.scanWindow()->settingsView();
  ScanlinkDevice* device = iface.device();
  // Each range is a pair of the smallest and the largest value; the largest serves here as the
  // width and height of the bed.
  const auto width = device->numberRange("br-x"), height = device->numberRange("br-y");
  ASSERT_TRUE(width && height);
  // A small area first: the preview still shows the whole bed, and the area is kept.
  view->areaBox(2)->setValue(width->second / 4);
  // The picture now covers the whole bed although the area is a quarter of its width. That is what
  // lets the drag below turn fractions of the picture straight into fractions of the bed.
  view->preview();
  EXPECT_NEAR(view->areaBox(2)->value(), width->second / 4, 0.1);
  QLabel* preview = view->previewLabel();
  const QPixmap picture = preview->pixmap();
  ASSERT_FALSE(picture.isNull());
  const QRect inside = preview->contentsRect();
  // The picture is centred in the label, so half the spare room on each side has to be added: a
  // picture 120 wide in 200 starts 40 from the left edge. Without this the drag would begin beside
  // the intended point.
  const QPoint origin(inside.x() + (inside.width() - picture.width()) / 2,
                      inside.y() + (inside.height() - picture.height()) / 2);
  // Turns fractions of the picture into a point in the label's coordinates, which is what the
  // mouse events take.
  const auto at = [&](double fx, double fy) {
    return origin + QPoint(int(fx * picture.width()), int(fy * picture.height()));
  };
  // From a quarter of the width and half the height to half the width and three quarters of the
  // height. The area boxes 0 to 3 are then left, top, right and bottom, as the four checks below
  // read them.
  QTest::mousePress(preview, Qt::LeftButton, {}, at(0.25, 0.5));
  QTest::mouseMove(preview, at(0.5, 0.75));
  QTest::mouseRelease(preview, Qt::LeftButton, {}, at(0.5, 0.75));
  // Mouse positions are whole pixels, so two pixels of the picture are allowed, in the bed's
  // units: over a bed of 200 mm shown 400 pixels wide that is 1 mm.
  const double tolerance = 2.0 * width->second / picture.width();
  EXPECT_NEAR(view->areaBox(0)->value(), width->second * 0.25, tolerance);
  EXPECT_NEAR(view->areaBox(1)->value(), height->second * 0.5, tolerance);
  EXPECT_NEAR(view->areaBox(2)->value(), width->second * 0.5, tolerance);
  EXPECT_NEAR(view->areaBox(3)->value(), height->second * 0.75, tolerance);
  iface.finish();
}

// The scanner's own window reads its preview beside its events too: Cancel shows while it
// is read, and Escape then stops it and closes the window once the read has ended.
TEST_F(ScanlinkBridge, APreviewIsReadBesideTheEventsAndEscapeClosesAfterIt) {
  ScanlinkInterface iface(recorder.host);
  ASSERT_TRUE(iface.twainAcquire("test:0", true));
  ScanlinkDevice* device = iface.device();
  ASSERT_TRUE(device->setString("mode", "Color"));
  ASSERT_TRUE(device->setNumber("depth", 16));
  // The delay slows each buffer the backend delivers, and 16-bit colour makes more of them. The
  // preview then lasts long enough for a timer tick to find it being read.
  ASSERT_TRUE(device->setBool("read-delay", true));
  ASSERT_TRUE(device->setNumber("read-delay-duration", 200000));
  ScanlinkScanWindow* window = iface.scanWindow();
  // The options were set on the device directly, behind the window's back; the reload brings its
  // fields into line with them.
  window->reloadFromDevice();
  window->show();
  bool sawCancel = false;
  auto* timer = new QTimer(window);
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, timer, [&, timer, window] {
    // Ticks that come before the read has begun do nothing; the first one during it stops the
    // timer, so Escape is sent once.
    if (!window->settingsView()->reading()) return;
    timer->stop();
    sawCancel = window->cancelButton()->isVisible();
    QTest::keyClick(window, Qt::Key_Escape);
  });
  timer->start();
  // Returns once the read has ended, with the timer above served meanwhile. By then the window may
  // be gone, so the checks after it ask the interface for its window and do not use the pointer
  // again.
  window->preview();
  EXPECT_TRUE(sawCancel);
  EXPECT_FALSE(iface.scanWindow()) << "the window goes once the preview has ended";
  EXPECT_FALSE(iface.isDSOpened());
  EXPECT_EQ(recorder.count(kDataCaptureWillStartPage), 0u) << "a preview is no page";
}

TEST_F(ScanlinkBridge, EveryScannerIsLabelledAndNoneIsSaid) {
  ScanlinkIdentityRecord r;
  twcstrtopstr32("Noname", r.manufacturer.data());
  twcstrtopstr32("frontend-tester", r.productName.data());
  // Both records are the same, so the label needs the device name in brackets to tell the rows
  // apart.
  ScanlinkSourceWindowController chooser({ScanlinkIdentity(r, "test:0"), ScanlinkIdentity(r, "test:1")}, "");
  EXPECT_EQ(chooser.table()->item(0, 0)->text().toStdString(), "Noname frontend-tester (test:0)");
  EXPECT_EQ(chooser.table()->item(1, 0)->text().toStdString(), "Noname frontend-tester (test:1)");
  ScanlinkSourceWindowController none({}, "");
  // Has to come before the search below: isVisible() is false for the children of a window that
  // was never shown.
  none.show();
  // Finds a label or a button by its exact text, and only while it is visible; null stands for not
  // shown, whether the widget is hidden or does not exist.
  const auto shows = [&](const char* text) {
    for (QWidget* w : none.findChildren<QWidget*>()) {
      auto* label = qobject_cast<QLabel*>(w);
      auto* button = qobject_cast<QPushButton*>(w);
      if (((label && label->text() == text) || (button && button->text() == text)) && w->isVisible()) return w;
    }
    return static_cast<QWidget*>(nullptr);
  };
  ASSERT_TRUE(shows("No scanner was found."));
  auto* again = qobject_cast<QPushButton*>(shows("Search Again"));
  ASSERT_TRUE(again);
  // Gives the chooser the search that Search Again runs. It finds one scanner, so after the click
  // there is one row, the message is hidden and Select is enabled.
  none.setSearch([&] { return std::vector<ScanlinkIdentity>{ScanlinkIdentity(r, "test:0")}; });
  again->click();
  EXPECT_EQ(none.table()->rowCount(), 1);
  EXPECT_FALSE(shows("No scanner was found."));
  EXPECT_TRUE(none.selectButton()->isEnabled());
}

struct TransferCase {
  const char* what;
  // The value "yes" marks a boolean option and is set with setBool; other values are set as
  // strings.
  std::vector<std::pair<const char*, const char*>> options;  // string options set on the device
  std::deque<bool> nextPages;
  // The page count includes failed pages, since these are announced as started and finished too.
  // blocksAtLeast is a lower limit, because how a page is cut into blocks is not fixed here, but 0
  // means that not one block may come.
  std::size_t pages, blocksAtLeast;
  // Null when the user must not be told anything.
  const char* alert;
  std::size_t failed = 0;  // pages announced as failed, none of them counted
};

TEST_F(ScanlinkBridge, Transfers) {
  // The cases differ in who ends the transfer. On the flatbed it is the answer to the wait: {true,
  // false} after a failed page gives a second page, hence 2 pages, both failed. With the feeder it
  // is the device: a jam ends it at the first sheet with an alert, an empty feeder after the
  // backend's ten sheets without one.
  const TransferCase cases[] = {
      {"a flatbed page, then Done", {{"mode", "Color"}}, {false}, 1, 1, nullptr},
      {"three flatbed pages", {{"mode", "Gray"}}, {true, true, false}, 3, 3, nullptr},
      {"a failing read ends the page as failed and the next still comes",
       {{"read-return-value", "SANE_STATUS_IO_ERROR"}},
       {true, false},
       2,
       0,
       nullptr,
       2},
      {"a failing read stops the feeder at its first sheet, told",
       {{"source", "Automatic Document Feeder"}, {"read-return-value", "SANE_STATUS_JAMMED"}},
       {},
       1,
       0,
       "The scanner reported an error before the page ended: Document feeder jammed",
       1},
      {"the feeder until it has no documents", {{"source", "Automatic Document Feeder"}}, {}, 10, 10, nullptr},
      {"three-pass colour is refused",
       {{"mode", "Color"}, {"three-pass", "yes"}},
       {},
       0,
       0,
       "This scanner delivers colours in three passes, which is not supported"},
  };
  for (const TransferCase& c : cases) {
    dropClosedWindows();
    recorder.posts.clear();
    recorder.alerts.clear();
    recorder.logs.clear();
    ScanlinkInterface iface(recorder.host);
    ASSERT_TRUE(iface.twainAcquire("test:0", true)) << c.what;
    ScanlinkDevice* device = iface.device();
    ASSERT_TRUE(device);
    // The same 20 dpi is expected in each page's announcement further down, for both directions.
    device->setNumber("resolution", 20);
    for (const auto& [name, value] : c.options) {
      if (std::string(value) == "yes")
        EXPECT_TRUE(device->setBool(name, true)) << c.what << ": " << name;
      else
        EXPECT_TRUE(device->setString(name, value)) << c.what << ": " << name;
    }
    iface.scanWindow()->reloadFromDevice();
    // The answers must be in place before scan(), which runs the whole transfer, waits included,
    // before it returns.
    answerNextPages(iface, c.nextPages);
    iface.scanWindow()->scan();
    EXPECT_FALSE(iface.scanWindow()) << c.what << ": the window goes after the transfer";
    EXPECT_FALSE(iface.isDSOpened() || iface.isDSMOpened()) << c.what;
    EXPECT_EQ(recorder.count(kDataCaptureWillStartPage), c.pages) << c.what;
    EXPECT_EQ(recorder.count(kDataCaptureDidFinishPage), c.pages) << c.what;
    EXPECT_GE(recorder.count(kDataCaptureProgress), c.blocksAtLeast) << c.what;
    // The comparison with "at least" holds for any number when the limit is 0, so here the absence
    // of blocks is checked exactly.
    if (c.blocksAtLeast == 0) {
      EXPECT_EQ(recorder.count(kDataCaptureProgress), 0u) << c.what;
    }
    ASSERT_FALSE(recorder.posts.empty()) << c.what;
    // Start and finish enclose every case, even the refused three-pass scan that has no page: a
    // listener that opens something at the start can count on the end.
    EXPECT_EQ(recorder.posts.front().first, kDataCaptureWillStart) << c.what;
    EXPECT_EQ(recorder.posts.back().first, kDataCaptureDidFinish) << c.what;
    EXPECT_EQ(recorder.alerts, c.alert ? std::vector<std::string>{c.alert} : std::vector<std::string>{}) << c.what;
    // One log line for each failed page and none otherwise. The jammed feeder has both its log
    // line and the alert.
    EXPECT_EQ(recorder.logs.size(), c.failed) << c.what;
    EXPECT_EQ(std::size_t(std::count_if(recorder.posts.begin(), recorder.posts.end(),
                                        [](const auto& p) {
                                          // The test is for the key alone: userInfoValue returns a
                                          // pointer, so any value under "failed" counts.
                                          return p.first == kDataCaptureDidFinishPage && userInfoValue<std::int64_t>(p.second, "failed");
                                        })),
              c.failed)
        << c.what;
    // Pages in order: each page's blocks come between its start and its end, as whole
    // rows adding up to the announced height.
    std::int64_t height = 0, rows = 0;
    // Replays the posts in order, adding up the rows of the current page. With blocks of 10 and 10
    // rows the offsets must be 0 and 10, so a gap, an overlap or a block that strays into the next
    // page shows at once.
    for (const auto& [name, info] : recorder.posts) {
      if (name == kDataCaptureWillStartPage) {
        height = *userInfoValue<std::int64_t>(info, "imageHeight");
        EXPECT_EQ(*userInfoValue<std::int64_t>(info, "XResolution"), 20) << c.what;
        EXPECT_EQ(*userInfoValue<std::int64_t>(info, "YResolution"), 20) << c.what;
        rows = 0;
      } else if (name == kDataCaptureProgress) {
        EXPECT_EQ(*userInfoValue<std::int64_t>(info, "yOffset"), rows) << c.what;
        const auto bytes = *userInfoValue<std::int64_t>(info, "bytesWritten");
        // A block holds whole rows: its bytes are its rows times the bytes of one row, with no
        // part of a row left over.
        EXPECT_EQ(bytes,
                  *userInfoValue<std::int64_t>(info, "rows") * *userInfoValue<std::int64_t>(info, "bytesPerRow"));
        rows += *userInfoValue<std::int64_t>(info, "rows");
      } else if (name == kDataCaptureDidFinishPage && c.blocksAtLeast) {
        // Checked just for the cases that expect blocks; a failed page ends without having
        // delivered its height.
        EXPECT_EQ(rows, height) << c.what;
      }
    }
  }
}

// ---- Pixels against scanimage ---------------------------------------------------------

struct Pnm {
  // A binary PNM picture. The kind is the digit of its magic number: 4 for one bit a pixel, 5 for
  // grey, 6 for colour. The zero defaults are what a text that is not PNM leaves behind, and the
  // tests reject a width of 0.
  char kind = 0;
  int width = 0, height = 0, maxval = 1;
  std::vector<std::uint8_t> data;
};

Pnm readPnm(const std::string& bytes) {
  Pnm p;
  std::istringstream in(bytes);
  std::string magic;
  in >> magic;
  if (magic.size() != 2 || magic[0] != 'P') return p;
  p.kind = magic[1];
  // Reads the next header number, passing over white space and comment lines, which may stand
  // before any of them.
  auto number = [&in] {
    int v = 0;
    in >> std::ws;
    while (in.peek() == '#') {
      std::string comment;
      std::getline(in, comment);
      in >> std::ws;
    }
    in >> v;
    return v;
  };
  p.width = number();
  p.height = number();
  // A bitmap header has no largest value, so reading one would eat into the pixels; maxval keeps
  // its default of 1.
  if (p.kind != '4') p.maxval = number();
  // Exactly one white space byte parts the header from the pixels. Skipping more would lose pixels
  // whose value happens to be a space or a line feed, such as 32 or 10.
  in.get();
  // Iterates over the stream buffer itself, which hands on each byte as it is; formatted reading
  // would drop the white space values among the pixels.
  p.data.assign(std::istreambuf_iterator<char>(in), {});
  return p;
}

// The fixture for scans that end in documents or saved files: the application fixture brings the
// scratch folder and the application controller, the recorder passes the plug-in's posts on to the
// notification centre.
class ScanlinkPixels : public apptest::AppFixture {
 protected:
  RecordingHost recorder;
};

TEST_F(ScanlinkPixels, PagesEqualScanimage) {
  OD_REQUIRE_INSTALLED(test::haveTool("scanimage"), "scanimage (sane-utils)");
  struct Case {
    const char* mode;
    int depth;
  };
  for (const Case& c : {Case{"Color", 8}, Case{"Color", 16}, Case{"Gray", 8}, Case{"Gray", 1}}) {
    const std::string what = std::string(c.mode) + " " + std::to_string(c.depth);
    std::ostringstream command;
    // A process of its own reads the same device with the same options as chooseSmallPatternPage,
    // which makes its output independent of the code under test. Its messages are dropped further
    // down so that they cannot mix with the picture.
    command << "SANE_CONFIG_DIR='" << gSane->path() << "' scanimage --device test:0 --format=pnm --mode " << c.mode
            << " --depth " << c.depth << " --test-picture 'Color pattern' --resolution 25 -x 60 -y 40";
    bool ok = false;
    const Pnm expected = readPnm(test::captureCommand(command.str() + " 2>/dev/null", &ok));
    ASSERT_TRUE(ok && expected.width > 0 && !expected.data.empty()) << what;

    UserDefaults::standardUserDefaults().setInteger(0, kScanlinkScanTypeKey);
    installScanSaveHooks({});
    // These outlive the controller and its document: the observer fills them while the page is
    // still there, and the comparison runs when both are gone.
    std::vector<std::uint8_t> page;
    std::size_t pageRowBytes = 0, pageWidth = 0, pageHeight = 0, bitsPerPixel = 0;
    // Hides the fixture's application controller of the same name within this loop. It is left
    // empty at first because the observer below has to be registered before this controller is
    // made.
    std::optional<ScanlinkController> controller;
    // Registered before the controller's own observers: the page is read before its end.
    const auto token = ODNotificationCenter::defaultCenter().addObserver(
        kDataCaptureDidFinishPage, ODNotificationCenter::InfoObserver([&](const ODNotificationCenter::Notification&) {
          // Nothing to copy while there is no controller or no document yet; page then stays empty
          // and the size checks below fail.
          if (!controller || !controller->documentData()) return;
          CGContextRef context = controller->documentData()->newImageContext();
          pageRowBytes = CGBitmapContextGetBytesPerRow(context);
          pageWidth = CGBitmapContextGetWidth(context);
          pageHeight = CGBitmapContextGetHeight(context);
          bitsPerPixel = CGBitmapContextGetBitsPerPixel(context);
          const auto* base = static_cast<const std::uint8_t*>(CGBitmapContextGetData(context));
          // Copied because the context is released right after. The copy includes any padding at
          // the ends of the rows, so the comparison steps by pageRowBytes and not by the width.
          page.assign(base, base + pageRowBytes * pageHeight);
          CGContextRelease(context);
        }));
    controller.emplace();
    recorder.forward = true;
    ScanlinkInterface iface(recorder.host);
    ASSERT_TRUE(iface.twainAcquire("test:0", true));
    chooseSmallPatternPage(*iface.device(), c.mode, c.depth);
    iface.scanWindow()->reloadFromDevice();
    answerNextPages(iface, {false});
    iface.scanWindow()->scan();
    // The observer refers to variables of this round, so it has to go before they do.
    ODNotificationCenter::defaultCenter().removeObserver(token);
    controller.reset();

    // These stop the test when the sizes differ, since the loops below index the page by the
    // expected width and height.
    ASSERT_EQ(pageWidth, std::size_t(expected.width)) << what;
    ASSERT_EQ(pageHeight, std::size_t(expected.height)) << what;
    std::size_t differing = 0;
    for (int y = 0; y < expected.height; ++y)
      for (int x = 0; x < expected.width; ++x) {
        const std::uint8_t* got = page.data() + std::size_t(y) * pageRowBytes;
        // In the expected file the pixels are packed eight to a byte, highest bit first, each row
        // filled up to a whole byte, and a set bit is black. For x = 10 that is byte 1 of the row
        // and the mask 0x20. The page has one byte a pixel, 0 for black and 255 for white.
        if (c.depth == 1) {
          const std::size_t rowBytes = std::size_t(expected.width + 7) / 8;
          const bool black = expected.data[std::size_t(y) * rowBytes + std::size_t(x) / 8] & (0x80 >> (x % 8));
          differing += got[x] != (black ? 0 : 255);
        } else if (c.depth == 8 && expected.kind == '6') {
          // Four bytes a pixel, of which the first is passed over: the three colours stand at
          // bytes 1 to 3, against three packed bytes in the expected file.
          ASSERT_EQ(bitsPerPixel, 32u);
          for (int s = 0; s < 3; ++s)
            differing +=
                got[x * 4 + 1 + s] !=
                expected.data[(std::size_t(y) * std::size_t(expected.width) + std::size_t(x)) * 3 + std::size_t(s)];
        } else if (c.depth == 16 && expected.kind == '6') {
          // Four samples of 16 bits a pixel, the colours in the first three. The expected file has
          // three samples, so at width 59 the green of x = 2, y = 1 starts at byte ((59 + 2) * 3 +
          // 1) * 2 = 368.
          ASSERT_EQ(bitsPerPixel, 64u);
          for (int s = 0; s < 3; ++s) {
            const std::size_t i =
                ((std::size_t(y) * std::size_t(expected.width) + std::size_t(x)) * 3 + std::size_t(s)) * 2;
            const unsigned want = unsigned(expected.data[i]) << 8 | expected.data[i + 1];  // PNM: big-endian
            std::uint16_t have;
            // The page's samples are in the machine's own byte order, so they are taken as they
            // lie; memcpy does it without asking for an aligned address. The expected bytes 0x12
            // 0x34 were put together as 0x1234 above.
            std::memcpy(&have, got + x * 8 + s * 2, 2);
            differing += have != want;
          }
        } else {
          // What remains is 8-bit grey, one byte a pixel on both sides.
          ASSERT_EQ(bitsPerPixel, 8u);
          differing += got[x] != expected.data[std::size_t(y) * std::size_t(expected.width) + std::size_t(x)];
        }
      }
    EXPECT_EQ(differing, 0u) << what;
    // The recorder is shared by all rounds; its posts are cleared so that they do not pile up from
    // one to the next.
    recorder.posts.clear();
    dropClosedWindows();
  }
  UserDefaults::standardUserDefaults().removeObjectForKey(kScanlinkScanTypeKey);
}

TEST_F(ScanlinkPixels, GreyAndLineArtPagesAreStoredAsWhatTheyAre) {
  OD_REQUIRE_INSTALLED(test::haveTool("tiffinfo"), "tiffinfo (libtiff-tools)");
  OD_REQUIRE_INSTALLED(test::haveTool("pdfimages"), "pdfimages (poppler-utils)");
  // A grey page stays 8-bit grey; a page of one bit a pixel is line art: CCITT Group 4
  // in the TIFF, one bit in the PDF (tiffinfo and pdfimages -list read the files).
  struct Case {
    int kind, depth;
    // For a TIFF each text is looked for on its own anywhere in tiffinfo's output; for a PDF the
    // single entry must equal three columns of the image's row.
    std::vector<const char*> said;  // in tiffinfo's text; pdfimages' colour, components and bits
  };
  const Case cases[] = {
      {0, 8, {"Bits/Sample: 8", "min-is-black", "Compression Scheme: None"}},
      {0, 1, {"Bits/Sample: 1", "min-is-white", "CCITT Group 4"}},
      {1, 8, {"gray 1 8"}},
      {1, 1, {"gray 1 1"}},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.kind ? "PDF" : "TIFF") + " depth " + std::to_string(c.depth);
    const std::string path = folder.file("page-" + std::to_string(c.kind) + "-" + std::to_string(c.depth) +
                                         (c.kind ? ".pdf" : ".tif"));
    // The kind stored here decides the file the pages are saved to, 0 for TIFF and 1 for PDF, and
    // the name in path has to carry the matching ending.
    UserDefaults::standardUserDefaults().setInteger(c.kind, kScanlinkScanTypeKey);
    UserDefaults::standardUserDefaults().setBool(false, kScanlinkMultipageOpenAfterSavingKey);
    // The first hook names the folder, the second answers the save question with the path, so no
    // panel waits for a user. Both refer to this round's variables and are therefore replaced
    // again before the round ends.
    installScanSaveHooks({[&] { return folder.path(); }, [&](const ScanSaveRequest&) { return std::optional(path); }});
    std::optional<ScanlinkController> controller;
    controller.emplace();
    recorder.forward = true;
    ScanlinkInterface iface(recorder.host);
    ASSERT_TRUE(iface.twainAcquire("test:0", true)) << what;
    chooseSmallPatternPage(*iface.device(), "Gray", c.depth);
    iface.scanWindow()->reloadFromDevice();
    answerNextPages(iface, {false});
    iface.scanWindow()->scan();
    controller.reset();
    installScanSaveHooks({});
    ASSERT_TRUE(std::filesystem::exists(path)) << what;
    bool ok = false;
    const std::string said = c.kind ? test::captureCommand("pdfimages -list " + test::shellQuoted(path), &ok)
                                    : test::captureCommand("tiffinfo " + test::shellQuoted(path) + " 2>&1", &ok);
    ASSERT_TRUE(ok) << what;
    if (c.kind == 1) {
      // The image row: page num type width height color comp bpc ...
      std::istringstream rows(said);
      std::string line;
      std::vector<std::string> fields;
      // The list begins with a heading and a rule. A line that does not start with page 1 is
      // emptied again, so the loop goes on until it holds a row of at least eight fields.
      while (std::getline(rows, line) && fields.size() < 8) {
        std::istringstream words(line);
        fields.assign(std::istream_iterator<std::string>(words), {});
        if (fields.empty() || fields[0] != "1") fields.clear();
      }
      ASSERT_GE(fields.size(), 8u) << what << "\n" << said;
      // In a row such as "1 0 image 59 39 gray 1 8" the fields 5, 6 and 7 are the colour, its
      // components and the bits of each, joined here as "gray 1 8".
      EXPECT_EQ(fields[5] + " " + fields[6] + " " + fields[7], c.said.front()) << what << "\n" << said;
    } else {
      for (const char* part : c.said) EXPECT_NE(said.find(part), std::string::npos) << what << ": " << part << "\n" << said;
    }
    recorder.posts.clear();
    dropClosedWindows();
  }
  UserDefaults::standardUserDefaults().removeObjectForKey(kScanlinkScanTypeKey);
  UserDefaults::standardUserDefaults().removeObjectForKey(kScanlinkMultipageOpenAfterSavingKey);
}

// Quit while scanned pages wait in the settings window for the next page: nothing ends
// before the pages are asked for. The quit is held, the scan ends as with Done, the save
// panel of the pages comes and writes them, and only then the quit goes on (the
// documents asked as before). Without pages waiting the quit goes on at once.
TEST_F(ScanlinkPixels, QuitWithPagesWaitingBringsTheirSavePanelFirst) {
  for (const int kind : {0, 1}) {
    SCOPED_TRACE(kind ? "PDF" : "TIFF");
    const std::string path = folder.file(kind ? "waiting.pdf" : "waiting.tif");
    UserDefaults::standardUserDefaults().setInteger(kind, kScanlinkScanTypeKey);
    UserDefaults::standardUserDefaults().setBool(false, kScanlinkMultipageOpenAfterSavingKey);
    // One list for all the callbacks, since the order in which they come is what this test is
    // about.
    std::vector<std::string> events;
    installScanSaveHooks({[&] { return folder.path(); }, [&](const ScanSaveRequest&) {
                            events.push_back("save panel");
                            return std::optional(path);
                          }});
    // Replaces the quitting itself with a note in the list, so the test can see the quit go on
    // without the program ending.
    controller->setQuitCommand([&] { events.push_back("quit again"); });
    std::optional<ScanlinkController> scans;
    scans.emplace();
    // With no page waiting the answer is true at once and the callback is not used: "resumed" must
    // not appear in the list later.
    EXPECT_TRUE(scans->mayQuit([&] { events.push_back("resumed"); })) << "no page waits";
    recorder.forward = true;
    ScanlinkInterface iface(recorder.host);
    // Gives the controller its means to end the scan when a quit comes in. The lambda refers to
    // iface, so scans is reset at the end of the round while iface still exists.
    scans->setSessionEnder([&] { return iface.twainEndSession(); });
    ASSERT_TRUE(iface.twainAcquire("test:0", true));
    chooseSmallPatternPage(*iface.device(), "Color", 8);
    iface.scanWindow()->reloadFromDevice();
    // At the wait after the first page: Quit, as the menu's Ctrl+Q; a Done afterwards
    // only if the quit left the wait running.
    ScanlinkScanWindow* window = iface.scanWindow();
    auto* timer = new QTimer(window);
    timer->setInterval(1);
    QPointer<ScanlinkScanWindow> w(window);
    std::optional<bool> quitAnswer;
    QObject::connect(timer, &QTimer::timeout, timer, [&, w] {
      if (!w || !w->waiting()) return;
      // Quit is asked a single time; later ticks find an answer and do nothing.
      if (!quitAnswer) {
        EXPECT_EQ(scans->collectedPages(), 1u);
        // Answers before the save panel is shown, which is why "quit asked" must stand first in
        // the list. The false it returns holds the quit, and the scan then ends by itself.
        quitAnswer = controller->terminate();
        events.push_back("quit asked");
        // Asked afresh, since terminate() may have ended the wait or let the window go. If the
        // wait is still on, the test fails, and Done keeps it from hanging.
        if (w && w->waiting()) {
          ADD_FAILURE() << "the quit left the scan waiting";
          w->doneScanning();
        }
      }
    });
    timer->start();
    iface.scanWindow()->scan();
    ASSERT_TRUE(quitAnswer);
    EXPECT_FALSE(*quitAnswer) << "the quit waits for the pages' question";
    EXPECT_EQ(events, (std::vector<std::string>{"quit asked", "save panel", "quit again"}));
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(scans->collectedPages(), 0u);
    // Asked again, the scanner holds nothing.
    EXPECT_TRUE(scans->mayQuit([&] { events.push_back("resumed"); }));
    // Still the three events from before: with the pages saved, mayQuit answered true without
    // calling back.
    EXPECT_EQ(events.size(), 3u);
    scans.reset();
    installScanSaveHooks({});
    // The command refers to this round's list of events and must not outlast it.
    controller->setQuitCommand(nullptr);
    recorder.posts.clear();
    dropClosedWindows();
  }
  UserDefaults::standardUserDefaults().removeObjectForKey(kScanlinkScanTypeKey);
  UserDefaults::standardUserDefaults().removeObjectForKey(kScanlinkMultipageOpenAfterSavingKey);
}

}  // namespace
}  // namespace od

namespace od {
namespace {

// ---- Merging the pages that opened as windows -----------------------------------------

class ScanMerge : public apptest::AppFixture {};

TEST_F(ScanMerge, OpenPagesBecomeFramesOfTheFirst) {
  OD_REQUIRE_INSTALLED(test::havePillow(), "python3-pil");
  const std::string gif = folder.file("animated.gif");
  // Makes a film of two frames, the size of the single pictures, so that the merge can be seen to
  // keep both and add one.
  ASSERT_TRUE(test::runPython(folder.path(),
                              "import sys\nfrom PIL import Image\n"
                              "frames = [Image.new('P', (12, 9), c) for c in (1, 2)]\n"
                              "frames[0].save(sys.argv[1], save_all=True, append_images=frames[1:], duration=100)\n",
                              "'" + gif + "'"));
  for (int i = 0; i < 3; ++i) apptest::makePicture(folder.file("page" + std::to_string(i) + ".png"), 12, 9);
  // A file name marked "scan:" opens as a page the scanner delivered; "edited:" is then
  // changed by the user.
  struct Case {
    const char* what;
    std::vector<std::string> files;
    std::deque<int> answers;
    /// The names the question lists; none: no question.
    std::vector<std::string> named;
    /// Frames of the first after the merge (0: no merge), the documents left open.
    std::int64_t frames;
    // Counts the first document, which stays open as the merged film. A document whose closing the
    // user cancelled remains as well.
    std::size_t left;
  };
  // In the last case the first answer merges, the second closes the edited scan without saving,
  // and the third cancels the closing of the photo. All three pictures are frames by then, so the
  // film has 3 while 2 documents stay open. The animation case counts frames, not files: 2 + 1 =
  // 3.
  const Case cases[] = {
      {"three scanned pages", {"scan:page0.png", "scan:page1.png", "scan:page2.png"}, {}, {}, 3, 1},
      {"an animation first, kept as it is, and a scanned page", {"scan:animated.gif", "scan:page0.png"}, {}, {}, 3, 1},
      {"a photo among the scans, cancelled",
       {"scan:page0.png", "page1.png", "scan:page2.png"}, {kODAlertDefaultReturn}, {"page1.png"}, 0, 3},
      {"a photo among the scans, merged", {"scan:page0.png", "page1.png"}, {kODAlertAlternateReturn}, {"page1.png"}, 2, 1},
      {"an edited scan and an edited photo, merged; the photo's save question cancelled",
       {"scan:page0.png", "edited:scan:page1.png", "edited:page2.png"},
       {kODAlertAlternateReturn, kODAlertAlternateReturn, kODAlertOtherReturn},
       {"page1.png", "page2.png"}, 3, 2},
  };
  for (const Case& c : cases) {
    user.questions.clear();
    user.answers = c.answers;
    std::vector<ODImageDocumentPtr> opened;
    // Taken by value because the marks are cut off to get the file name. "edited:" is looked for
    // first, as it stands before "scan:" where a name has both.
    for (std::string f : c.files) {
      const bool edited = f.rfind("edited:", 0) == 0;
      if (edited) f.erase(0, 7);
      const bool scanned = f.rfind("scan:", 0) == 0;
      if (scanned) f.erase(0, 5);
      opened.push_back(open(folder.file(f)));
      ASSERT_TRUE(opened.back()) << c.what << ": " << f;
      if (scanned) opened.back()->markAsScannedPage();
      // The change makes a scanned page count as no longer unchanged, so it has to be named in the
      // question like a photo.
      if (edited) opened.back()->updateChangeCount(kODChangeDone);
    }
    ASSERT_TRUE(controller->validateApplicationCommand("mergeScannedPages:")) << c.what;
    controller->mergeScannedPages();
    if (c.named.empty()) {
      EXPECT_TRUE(user.questions.empty()) << c.what << ": " << user.questions.front().message;
    } else {
      ASSERT_FALSE(user.questions.empty()) << c.what;
      const ODAlertRequest& ask = user.questions.front();
      EXPECT_EQ(ask.defaultButton, "Cancel") << c.what;
      for (const std::string& n : c.named) EXPECT_NE(ask.informative.find(n), std::string::npos) << c.what << ": " << n;
      // The pages that are still just as they were scanned must not be listed. The line feed after
      // the name makes the search match the end of a list line.
      for (const ODImageDocumentPtr& d : opened)
        EXPECT_TRUE(!d->isUnchangedScannedPage() || ask.informative.find(d->displayName() + "\n") == std::string::npos)
            << c.what << ": " << d->displayName();
    }
    EXPECT_EQ(controller->documents().size(), c.left) << c.what;
    EXPECT_EQ(controller->documents().front(), opened.front()) << c.what;
    if (c.frames) {
      EXPECT_EQ(opened.front()->documentData()->filmFrameCount(), c.frames) << c.what;
      // Each edited picture closed only through its own save question.
      std::size_t saveQuestions = 0;
      // Told by their wording, because the question about merging is in the same list. There must
      // be one for each edited picture, even where the user then cancelled.
      for (const ODAlertRequest& q : user.questions) saveQuestions += q.message.find("save the changes") != std::string::npos;
      std::size_t edited = 0;
      for (const std::string& f : c.files) edited += f.rfind("edited:", 0) == 0;
      EXPECT_EQ(saveQuestions, edited) << c.what;
    } else {
      // After a cancelled merge the first document is still a single picture, and no question
      // followed the first.
      EXPECT_FALSE(opened.front()->documentData()->isFilmFile()) << c.what;
      EXPECT_EQ(user.questions.size(), 1u) << c.what;
    }
    // Answers for closing what this case leaves open: an edited picture asks about saving, and up
    // to three documents can remain.
    user.answers = {kODAlertAlternateReturn, kODAlertAlternateReturn, kODAlertAlternateReturn};
    // Goes over a copy, since closing a document takes it out of the controller's own list.
    for (const auto& d : std::vector<ODDocumentPtr>(controller->documents())) d->close();
  }
}

}  // namespace
}  // namespace od

#include "Acquisition/ScannerWindowHost.h"
#include "Controllers/AppCore/ODFolderAccessController.h"
#include "PlugIns/capturepane/ODICAScannerWindowController.h"
#include "PlugIns/scanlink/ScanlinkSettingsView.h"

namespace od {
namespace {

// ---- The scanner window that scans to files -------------------------------------------

struct CaptureRecorder {
  struct Post {
    std::string name;
    // Kept as a bare address and compared with the controller's, never followed, so it may be
    // stale once the controller is gone.
    const void* object;
    capturepane::Info info;
  };
  std::vector<Post> posts;
  std::vector<std::string> logs;
  capturepane::CapturepaneHost host;
  // As with the other recorder, the functions hold this object's address. As a fixture member it
  // outlives the controllers made in the test bodies, which still post when their windows close.
  CaptureRecorder() {
    host.post = [this](const std::string& name, const void* object, capturepane::Info info) {
      posts.push_back({name, object, std::move(info)});
    };
    host.log = [this](const std::string& line) { logs.push_back(line); };
  }
};

class CaptureWindow : public apptest::AppFixture {
 protected:
  CaptureRecorder recorder;
};

// The browser lists the backend's scanners and starts on the first; a camera chosen
// changes nothing; a device that does not open is logged; each scan lands in the
// downloads folder and is told by its path only; closing tells the controller itself.
TEST_F(CaptureWindow, ScannersFilesAndNotices) {
  capturepane::ODICAScannerWindowController controller(recorder.host);
  // Lists the devices and opens the first one; the checks on devices() and the device name depend
  // on it having run.
  controller.awakeFromNib();
  ASSERT_EQ(controller.devices().size(), 2u);
  EXPECT_EQ(controller.devices()[0].name, "test:0");
  EXPECT_EQ(controller.scannerDeviceName(), "test:0");
  // The browser may also offer cameras. Each of these types must leave the open scanner in place
  // and, as checked below, log nothing.
  for (const char* type : {"still camera", "video camera", "webcam"}) {
    controller.deviceBrowserSelectionDidChange({"v4l:/dev/video0", "Vendor", "Cam", type});
    EXPECT_EQ(controller.scannerDeviceName(), "test:0") << type;
  }
  EXPECT_TRUE(recorder.logs.empty());
  controller.deviceBrowserSelectionDidChange({"test:9", "Noname", "gone", "flatbed scanner"});
  ASSERT_EQ(recorder.logs.size(), 1u);
  // A search from position 0 for the beginning: the reason that follows the device name is left
  // open.
  EXPECT_EQ(recorder.logs[0].rfind("IKScannerDeviceView did encounter error: test:9", 0), 0u) << recorder.logs[0];
  // The failed choice also let go of the scanner that was open before, so there is nothing to scan
  // with until another is chosen.
  EXPECT_EQ(controller.scan(), 0) << "no device";
  controller.deviceBrowserSelectionDidChange(controller.devices()[1]);
  EXPECT_EQ(controller.scannerDeviceName(), "test:1");

  // Without a downloads folder nothing is scanned, and the reason is logged.
  recorder.logs.clear();
  EXPECT_EQ(controller.scan(), 0);
  EXPECT_EQ(recorder.logs.size(), 1u);
  EXPECT_TRUE(recorder.posts.empty());

  const std::string downloads = folder.file("downloads");
  std::filesystem::create_directory(downloads);
  controller.setDownloadsDirectory(downloads);
  // Takes the first name beforehand, so the scan has to go on to "Scan 2.png" and must not write
  // over this file.
  std::ofstream(downloads + "/Scan 1.png") << "taken";
  ASSERT_EQ(controller.scan(), 1);
  ASSERT_EQ(recorder.posts.size(), 1u);
  const auto& posted = recorder.posts[0];
  EXPECT_EQ(posted.name, "ODICADataCaptureDidScanToURLNotification");
  // The cast matters: the sender is posted as the protocol part of the controller, whose address
  // need not be that of the whole object.
  EXPECT_EQ(posted.object, static_cast<const capturepane::ScannerWindowControllerProtocol*>(&controller));
  EXPECT_EQ(posted.info.size(), 1u);
  const std::string* url = userInfoValue<std::string>(posted.info, "url");
  ASSERT_TRUE(url);
  EXPECT_EQ(*url, downloads + "/Scan 2.png") << "a taken name is passed over";
  bool ok = false;
  const std::string identified = test::captureCommand("identify -format '%m %wx%h' '" + *url + "'", &ok);
  EXPECT_TRUE(ok) << identified;
  EXPECT_EQ(identified.rfind("PNG ", 0), 0u) << identified;

  // The notice's dictionary ends at the first missing value.
  const std::string path = "/somewhere/Scan 9.png";
  const std::vector<std::uint8_t> data{1, 2, 3};
  struct Case {
    const std::string* url;
    const std::vector<std::uint8_t>* data;
    std::size_t entries;
  };
  // The path comes first and the data second. With both there are 2 entries, with the path alone
  // 1, and with the data alone none, because the missing path already ends the dictionary.
  for (const Case& c : {Case{&path, &data, 2}, Case{&path, nullptr, 1}, Case{nullptr, &data, 0}}) {
    recorder.posts.clear();
    controller.scannerDeviceViewDidScanToURL(c.url, c.data);
    ASSERT_EQ(recorder.posts.size(), 1u);
    EXPECT_EQ(recorder.posts[0].info.size(), c.entries);
    if (c.data && c.url) {
      EXPECT_EQ(*userInfoValue<std::vector<std::uint8_t>>(recorder.posts[0].info, "data"), data);
    }
  }

  recorder.posts.clear();
  controller.window()->close();
  ASSERT_EQ(recorder.posts.size(), 1u);
  EXPECT_EQ(recorder.posts[0].name, "NSWindowWillCloseNotification");
  EXPECT_EQ(recorder.posts[0].object, static_cast<const capturepane::ScannerWindowControllerProtocol*>(&controller));
}

// The files hold what scanimage delivers with the same options (judged by ImageMagick),
// at the scan's resolution; the feeder gives one file per sheet until it is empty.
TEST_F(CaptureWindow, FilesEqualScanimage) {
  OD_REQUIRE_INSTALLED(test::haveTool("scanimage") && test::haveTool("compare"), "scanimage, imagemagick");
  const std::string downloads = folder.file("files");
  std::filesystem::create_directory(downloads);
  struct Case {
    const char* mode;
    int depth;
    const char* source;
    std::size_t files;
  };
  const Case cases[] = {
      {"Color", 8, "Flatbed", 1},
      {"Color", 16, "Flatbed", 1},
      {"Gray", 8, "Flatbed", 1},
      {"Gray", 16, "Flatbed", 1},
      {"Gray", 1, "Flatbed", 1},
      {"Gray", 8, "Automatic Document Feeder", 10},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.mode) + " " + std::to_string(c.depth) + " " + c.source;
    // Emptied for each case, so that names from the round before do not shift the numbering or mix
    // with its files.
    std::filesystem::remove_all(downloads);
    std::filesystem::create_directory(downloads);
    recorder.posts.clear();
    capturepane::ODICAScannerWindowController controller(recorder.host);
    controller.awakeFromNib();
    controller.setDownloadsDirectory(downloads);
    // The settings view is reached as a child of the window, and the device through it, since the
    // options are set on the very device the scan will use.
    auto* view = controller.window()->findChild<scanlink::ScanlinkSettingsView*>();
    ASSERT_TRUE(view && view->device()) << what;
    scanlink::ScanlinkDevice& device = *view->device();
    ASSERT_TRUE(device.setString("source", c.source)) << what;
    chooseSmallPatternPage(device, c.mode, c.depth);
    view->reloadFromDevice();
    EXPECT_EQ(std::size_t(controller.scan()), c.files) << what;
    ASSERT_EQ(recorder.posts.size(), c.files) << what << ": " << (recorder.logs.empty() ? "" : recorder.logs.back());

    const std::string pnm = folder.file("expected.pnm");
    std::ostringstream command;
    command << "SANE_CONFIG_DIR='" << gSane->path() << "' scanimage --device test:0 --format=pnm --mode " << c.mode
            << " --depth " << c.depth << " --test-picture 'Color pattern' --resolution 25 -x 60 -y 40 > '" << pnm
            << "' 2>/dev/null";
    ASSERT_EQ(std::system(command.str().c_str()), 0) << what;
    // The last file of the round: with the feeder this is the tenth sheet, so a fault that builds
    // up from sheet to sheet would show.
    const std::string file = *userInfoValue<std::string>(recorder.posts.back().info, "url");
    bool ok = false;
    // The AE metric is the number of pixels that differ, printed on the error output, hence the
    // redirection into the captured text. That text is judged, not the exit status, and it must be
    // exactly "0".
    const std::string differing =
        test::captureCommand("(compare -metric AE '" + file + "' '" + pnm + "' null: 2>&1)", &ok);
    EXPECT_EQ(differing, "0") << what;
    // Line art is kept as a two-colour palette.
    const std::string facts = test::captureCommand(
        "identify -units PixelsPerInch -format '%z %[fx:round(resolution.x)]' '" + file + "'", &ok);
    // The depth reported for line art is 8, that of the palette's two colours and not the one bit
    // of its pixels.
    EXPECT_EQ(facts, std::to_string(c.depth == 1 ? 8 : c.depth) + " 25") << what;
  }
}

// Every figure of a page comes from the device: one that would not fit the budget is
// refused before anything is allocated.
TEST_F(CaptureWindow, PageBeyondTheBudgetIsRefused) {
  capturepane::ODICAScannerWindowController controller(recorder.host);
  controller.awakeFromNib();
  auto* view = controller.window()->findChild<scanlink::ScanlinkSettingsView*>();
  ASSERT_TRUE(view && view->device());
  scanlink::ScanlinkDevice& device = *view->device();
  ASSERT_TRUE(device.setNumber("resolution", 100));
  // readScannedFrame takes a frame that is already started, and the size it judges comes from the
  // device after the start.
  ASSERT_EQ(sane_start(device.handle), SANE_STATUS_GOOD);
  // The budget of 1000 is far below a page at 100 dpi, so the figures alone must lead to the
  // refusal.
  const scanlink::ScannedFrame frame = scanlink::readScannedFrame(device, 1000);
  // The frame was started here, so it is ended here as well, before any check can leave the test.
  sane_cancel(device.handle);
  EXPECT_TRUE(frame.image.isNull());
  EXPECT_EQ(frame.error, scanlink::kPageTooLargeRefusal);
}

/// Runs action once the predicate holds, polled on the event loop (the page under way).
void whenTrue(QObject* owner, std::function<bool()> holds, std::function<void()> action) {
  // The timer belongs to the owner and goes with it, so a condition that never comes true leaves
  // nothing behind.
  auto* timer = new QTimer(owner);
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, holds = std::move(holds), action = std::move(action)] {
    if (!holds()) return;
    // Stopped before the action, which may close the owner or run events, so that it happens once.
    // The timer is deleted later and not at once, because the running lambda and the action in it
    // belong to its connection.
    timer->stop();
    timer->deleteLater();
    action();
  });
  timer->start();
}

// A slow page (the backend's buffers delayed: a minute a page, half a second a preview)
// is read beside the window's events: its progress shows (and moves), Cancel or the
// window's close stops it at once, no file is written, and a close tells the host only
// once the read has ended. A preview is read the same way.
TEST_F(CaptureWindow, ASlowPageIsReadBesideTheEventsAndStops) {
  const std::string downloads = folder.file("slow");
  std::filesystem::create_directory(downloads);
  // Each round makes one of the four ends: a page or a preview, stopped by Cancel or by closing
  // the window. Only the two that close the window may leave a post.
  enum class Way { cancelScan, closeDuringScan, cancelPreview, closeDuringPreview };
  for (const Way way : {Way::cancelScan, Way::closeDuringScan, Way::cancelPreview, Way::closeDuringPreview}) {
    const bool preview = way == Way::cancelPreview || way == Way::closeDuringPreview;
    const bool close = way == Way::closeDuringScan || way == Way::closeDuringPreview;
    SCOPED_TRACE(int(way));
    recorder.posts.clear();
    capturepane::ODICAScannerWindowController controller(recorder.host);
    controller.awakeFromNib();
    controller.setDownloadsDirectory(downloads);
    // Needed for the checks on the bar and on Cancel, which ask for visibility.
    controller.showWindow();
    auto* view = controller.window()->findChild<scanlink::ScanlinkSettingsView*>();
    ASSERT_TRUE(view && view->device());
    scanlink::ScanlinkDevice& device = *view->device();
    ASSERT_TRUE(device.setString("mode", "Color"));
    ASSERT_TRUE(device.setNumber("depth", 16));
    ASSERT_TRUE(device.setNumber("resolution", 300));
    ASSERT_TRUE(device.setBool("read-delay", true));
    ASSERT_TRUE(device.setNumber("read-delay-duration", 200000));
    view->reloadFromDevice();
    auto* bar = controller.window()->findChild<QProgressBar*>();
    QPushButton* cancel = nullptr;
    QPushButton* scanButton = nullptr;
    for (QPushButton* b : controller.window()->findChildren<QPushButton*>()) {
      if (b->text() == "Cancel") cancel = b;
      if (b->text() == "Scan") scanButton = b;
    }
    ASSERT_TRUE(bar && cancel && scanButton);
    bool sawReading = false;
    // The 99 stands for an action that never ran; the check for 0 below then fails instead of
    // passing by accident.
    std::size_t postsDuringRead = 99;
    // Set up before the read starts, as scan() and preview() return when it is over. For a page
    // the bar must also have moved off 0; a preview is caught as soon as its bar shows.
    whenTrue(
        controller.window(),
        [&] { return controller.reading() && bar->isVisible() && (preview || bar->value() > 0); },
        [&] {
          sawReading = cancel->isVisible() && !scanButton->isEnabled();
          if (close)
            controller.window()->close();
          else
            cancel->click();
          // Taken straight after the click or the close, while the read is still on the stack: a
          // close told too early would already be counted here.
          postsDuringRead = recorder.posts.size();
        });
    QElapsedTimer clock;
    clock.start();
    if (preview)
      view->preview();
    else
      EXPECT_EQ(controller.scan(), 0);
    // Well below the minute a full page takes at this delay, so the limit tells a stopped read
    // from a finished one without depending on the machine's speed.
    EXPECT_LT(clock.elapsed(), 20000) << "the page was read to its end";
    EXPECT_TRUE(sawReading) << "progress and Cancel while the page is read";
    EXPECT_EQ(postsDuringRead, 0u) << "the close was told before the read ended";
    EXPECT_FALSE(controller.reading());
    EXPECT_FALSE(bar->isVisible());
    EXPECT_TRUE(std::filesystem::is_empty(downloads)) << "a file was written";
    // A stopped preview leaves no picture, not even the rows it had read.
    EXPECT_TRUE(view->previewLabel()->pixmap().isNull());
    ASSERT_EQ(recorder.posts.size(), close ? 1u : 0u);
    if (close) {
      EXPECT_EQ(recorder.posts[0].name, "NSWindowWillCloseNotification");
    }
    EXPECT_NEAR(*device.numberValue("resolution"), 300, 0.5) << "the device's settings stay";
  }
}

// What was typed stays across a change of mode: it goes to the device before the mode,
// the fields show it again, and the scan is made at it (the size scanimage gives).
TEST_F(CaptureWindow, TypedSettingsStayAcrossAModeChange) {
  OD_REQUIRE_INSTALLED(test::haveTool("scanimage") && test::haveTool("identify"), "scanimage, imagemagick");
  const std::string downloads = folder.file("typed");
  std::filesystem::create_directory(downloads);
  capturepane::ODICAScannerWindowController controller(recorder.host);
  controller.awakeFromNib();
  controller.setDownloadsDirectory(downloads);
  auto* view = controller.window()->findChild<scanlink::ScanlinkSettingsView*>();
  ASSERT_TRUE(view && view->device());
  // Starts from grey so that the change to colour below is a real one.
  ASSERT_TRUE(view->device()->setString("mode", "Gray"));
  view->reloadFromDevice();
  QDoubleSpinBox* resolution = nullptr;
  for (auto* box : view->findChildren<QDoubleSpinBox*>())
    if (box->accessibleName() == "Resolution") resolution = box;
  // Takes the first choice box and lets the check on its accessible name confirm that it is the
  // mode.
  auto* mode = view->findChildren<QComboBox*>().value(0);
  ASSERT_TRUE(resolution && mode && mode->accessibleName() == "Mode");
  resolution->setValue(50);
  view->areaBox(2)->setValue(40);
  mode->setCurrentText("Color");
  // setCurrentText changes the box without this signal, which Qt sends for a choice made by the
  // user; sent by hand, it sets off what a real choice would.
  emit mode->textActivated("Color");
  // Both values were typed into the fields and not set on the device. Had the change of mode just
  // read the device again, its old values would stand here.
  EXPECT_EQ(resolution->value(), 50);
  EXPECT_NEAR(view->areaBox(2)->value(), 40, 0.05);
  ASSERT_EQ(controller.scan(), 1);
  const std::string pnm = folder.file("typed.pnm");
  // Gives the resolution and the right edge alone and leaves the rest at the device's defaults, as
  // the window does. 40 mm at 50 dpi is about 79 pixels, so a setting lost on either side shows in
  // the size.
  const std::string command = "SANE_CONFIG_DIR='" + gSane->path() +
                              "' scanimage --device test:0 --format=pnm --mode Color --resolution 50 -x 40 > '" + pnm +
                              "' 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  bool ok = false;
  const std::string expected = test::captureCommand("identify -format '%wx%h' '" + pnm + "'", &ok);
  const std::string made = test::captureCommand("identify -format '%wx%h' '" + downloads + "/Scan 1.png'", &ok);
  EXPECT_EQ(made, expected);
}

// The application's side over the built plug-in: the stored downloads folder, the
// window's Scan opening the scanned file as a document, one window at a time, and the
// controller let go after its window closed.
TEST_F(CaptureWindow, ScanToFilesOpensTheScannedFile) {
  const std::string downloads = folder.file("scans");
  std::filesystem::create_directory(downloads);
  // Stored under the key the host reads; the check on downloadsDirectory() further down shows that
  // it reached the plug-in's window.
  ODFolderAccessController::sharedFolderAccessController().setPathForKey(downloads, kImageCaptureDownloadToPathKey);
  ScannerWindowHost host;
  host.setPluginPath(OD_CAPTUREPANE_TEST_PATH);
  ASSERT_TRUE(host.scanImage());
  ASSERT_TRUE(host.isScannerWindowOpen());
  capturepane::ScannerWindowControllerProtocol* shown = host.scannerController();
  EXPECT_EQ(shown->downloadsDirectory(), downloads);
  // A second call while the window is open succeeds too but makes no new controller: the pointer
  // must be the same.
  EXPECT_TRUE(host.scanImage()) << "brought forward";
  EXPECT_EQ(host.scannerController(), shown);

  QWidget* window = nullptr;
  // The window belongs to the plug-in and the host does not hand it out here, so it is found among
  // the application's windows by its title.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowTitle() == "Scan to Files") window = w;
  ASSERT_TRUE(window);
  QPushButton* scan = nullptr;
  for (QPushButton* b : window->findChildren<QPushButton*>())
    if (b->text() == "Scan") scan = b;
  ASSERT_TRUE(scan && scan->isEnabled());
  const std::size_t before = controller->documents().size();
  // The whole way runs within the click: the page is scanned, its path is posted, and the host
  // opens the file, so the new document can be counted right after.
  scan->click();
  ASSERT_EQ(controller->documents().size(), before + 1);
  EXPECT_EQ(controller->documents().back()->fileURL(), downloads + "/Scan 1.png");

  window->close();
  EXPECT_FALSE(host.isScannerWindowOpen());
  // The window counts as closed at once, but the controller is let go through the main queue;
  // running the queue here completes that before the host is destroyed.
  drainMainQueue();
  for (const auto& d : std::vector<ODDocumentPtr>(controller->documents())) d->close();
}

}  // namespace
}  // namespace od
