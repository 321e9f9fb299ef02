/*
 * Drives the import dialog from inside its own modal run. The fixture installs a runner that
 * stands in for the user: it calls the test's action on the open dialog, then presses OK or
 * Cancel. Checks on the open window therefore sit in the lambdas given to read(), while the values
 * handed back by ask() are checked after it returns. The runner is installed through
 * ODWindowController rather than passed to the dialog, so it must be in place before read() is
 * called.
 */
#include "Controllers/Dialogs/SaveOptions/ODECWImportDialog.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QSpinBox>

#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Controllers/Dialogs/SaveOptions/ImportDialogsTestSupport.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "tests/CoreContextSupport.h"

namespace od {
namespace {

class ECWImportDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt cannot make a widget before the application object exists, so this comes first.
    ensureTestApplication();
    test::startCoreAsInstalled();
    ODWindowController::setModalRunner(runner);
  }
  // The runner is held outside the fixture, so without this reset it would outlive the test that
  // set it.
  void TearDown() override { ODWindowController::setModalRunner(nullptr); }
  static QSpinBox* field(ODECWImportDialog& d, const char* name) {
    for (QSpinBox* box : d.window()->findChildren<QSpinBox*>())
      if (box->accessibleName() == QLatin1String(name)) return box;
    // ASSERT_ macros return nothing and so cannot be used in a function with a result; ADD_FAILURE
    // records the miss and lets the null be returned.
    ADD_FAILURE() << "no field " << name;
    return nullptr;
  }
  /// Plays the reader: asks for a picture of that size, level 1 (full size) proposed.
  std::int64_t read(OSType type, std::int64_t width, std::int64_t height, bool grey,
                    std::function<void(ODECWImportDialog&)> act, std::int64_t* area = nullptr,
                    std::int64_t* level = nullptr) {
    runner->action = std::move(act);
    // The -1s mark slots that ask() never wrote, which is how the cancelled run below shows that
    // no area came back.
    std::int64_t proposed = 1, out[4] = {-1, -1, -1, -1};
    const std::int64_t answer = ODECWImportDialog::ask(&file, type, width, height, grey, level ? level : &proposed,
                                                       &out[0], &out[1], &out[2], &out[3]);
    if (area) std::copy(out, out + 4, area);
    return answer;
  }
  FSRef file{};
  std::shared_ptr<test::ActingModalRunner<ODECWImportDialog>> runner =
      std::make_shared<test::ActingModalRunner<ODECWImportDialog>>();
};

// The memory text follows the area, the level and the depth, shown in the window.
TEST_F(ECWImportDialogTest, MemoryFollowsTheAreaTheLevelAndTheDepth) {
  struct Case {
    std::int64_t width, height;
    bool grey;
    int level;
    std::int64_t narrowTo;  // a right edge that narrows the area; 0 keeps it whole
    const char* memory;
  };
  // The figures agree with four bytes a pixel in colour and one in grey: 1000000 × 1000000 × 4 /
  // 2^30 is 3725 GB, far beyond 32 bits. Each level halves both sides, so 4 GB falls to 1 GB at
  // level 1. With the right edge at 31, about 15 × 15000 pixels remain, less than one megabyte,
  // hence "0 MB".
  for (const Case& c : {Case{40000, 30000, false, 0, 0, "4 GB"}, Case{40000, 30000, false, 1, 0, "1 GB"},
                        Case{40000, 30000, false, 2, 0, "285 MB"}, Case{40000, 30000, true, 0, 0, "1 GB"},
                        Case{40000, 30000, false, 1, 31, "0 MB"}, Case{1000000, 1000000, false, 0, 0, "3725 GB"}}) {
    EXPECT_EQ(read(kODMrSIDFileType, c.width, c.height, c.grey,
                   [&](ODECWImportDialog& d) {
                     EXPECT_EQ(d.window()->windowTitle().toStdString(), "Define mrSID Import Area and Scale");
                     EXPECT_EQ(d.right(), c.width) << "the whole picture to start with";
                     EXPECT_EQ(d.bottom(), c.height);
                     d.setDownsample(c.level);
                     // Goes through the spin box and not a setter, so the text is seen to follow
                     // an edit made in the window.
                     if (c.narrowTo) field(d, "Right")->setValue(int(c.narrowTo));
                     EXPECT_EQ(d.memoryUsage(), c.memory) << c.width << " level " << c.level;
                   }),
              1);
  }
}

// The fields admit only an area of at least one pixel inside the picture; a rectangle
// drawn in the preview becomes the area (truncated), the preview follows the fields, and
// OK answers the area and the level counted from 1.
TEST_F(ECWImportDialogTest, AreaComesFromTheFieldsAndThePreviewWithinTheirRanges) {
  // The caller counts levels from 1 and the dialog from 0, so 3 goes in, downsample() reads 2 and
  // 3 comes out again.
  std::int64_t area[4] = {}, level = 3;
  EXPECT_EQ(read(kODECWFileType, 800, 600, false,
                 [](ODECWImportDialog& d) {
                   EXPECT_EQ(d.window()->windowTitle().toStdString(), "Define ECW Import Area and Scale");
                   EXPECT_EQ(d.previewView()->image(), nullptr) << "ECW files get no preview";
                   EXPECT_EQ(d.downsample(), 2);
                   field(d, "Left")->setValue(100);
                   // The left edge sets the right one's lower limit: 100 + 1 = 101.
                   EXPECT_EQ(d.rightFormatter(), (ODIntegerRange{101, 800}));
                   field(d, "Right")->setValue(100);  // left = right is refused by the field
                   EXPECT_EQ(d.right(), 101);
                   // With the right edge at 101 the left one can reach 100 at most, so 500 ends
                   // there.
                   d.setLeft(500);
                   EXPECT_EQ(d.left(), 100) << "held below the right edge";
                   // The far edges are summed before they are truncated: 10.7 + 100.9 = 111.6
                   // gives 111, where truncating origin and width first would give 110. Likewise
                   // 20.2 + 50.5 gives 70.
                   d.cropPreviewViewDidChangeCropRect(*d.previewView(), CGRectMake(10.7, 20.2, 100.9, 50.5));
                   EXPECT_EQ(d.left(), 10);
                   EXPECT_EQ(d.right(), 111);
                   EXPECT_EQ(d.top(), 20);
                   EXPECT_EQ(d.bottom(), 70);
                   EXPECT_EQ(field(d, "Bottom")->value(), 70);
                   EXPECT_EQ(d.leftFormatter(), (ODIntegerRange{0, 110}));
                   field(d, "Top")->setValue(30);
                   // The crop is origin and size, so the edges turn into 111 − 10 = 101 wide and
                   // 70 − 30 = 40 high.
                   EXPECT_EQ(d.previewView()->cropRect(), CGRectMake(10, 30, 101, 40));
                 },
                 area, &level),
            1);
  EXPECT_EQ(level, 3);
  // The order is left, right, top, bottom, not that of a rectangle's origin and size.
  EXPECT_EQ(std::vector<std::int64_t>(area, area + 4), (std::vector<std::int64_t>{10, 111, 30, 70}));

  // "Full" and Cancel: nothing comes back, the open is told.
  int notices = 0;
  // The observer holds a reference to the local counter, so it has to be removed before the test
  // ends.
  const auto token = ODNotificationCenter::defaultCenter().addObserver(
      "ODImportDialogWasCanceledNotification", [&](const std::string&, const void*) { ++notices; });
  runner->pressOk = false;
  EXPECT_EQ(read(kODMrSIDFileType, 800, 600, false,
                 [](ODECWImportDialog& d) {
                   d.setTop(300);
                   d.full();
                   EXPECT_EQ(d.top(), 0);
                   EXPECT_EQ(d.bottom(), 600);
                 },
                 area),
            2);
  ODNotificationCenter::defaultCenter().removeObserver(token);
  EXPECT_EQ(notices, 1);
  EXPECT_EQ(area[0], -1);
}

}  // namespace
}  // namespace od
