/*
 * Checks how operations are made from parameters, how they run, cancel and finish, and how their
 * progress is put into figures and text. Operations held at their current object let a test cancel
 * or measure in mid-run, with the main queue pumped until work has begun. Notice counters show
 * that a finish is posted once and that calls without effect post nothing. The size tests change a
 * shared user default and clear it afterwards.
 */
#include "Browser/FileSystemModel/ODFileOperation.h"

#include <gtest/gtest.h>

#include "Backend/Utils/ODDateExtension.h"
#include "Browser/FileSystemModel/FileOperationTestSupport.h"
#include "Browser/FileSystemModel/ODFSFileOperation.h"
#include "Browser/FileSystemModel/ODFSFileTrashOperation.h"
#include "Platform/Foundation/UserDefaults.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

using test::HeldOperation;
using test::NoticeCounter;

// Checks the operation and the name separately, since a type can have a name and still give no
// operation: 7 is "Make Alias" but yields null here.
TEST(FileOperationParameters, TypesMakeTheirOperationsAndNames) {
  struct Case {
    std::optional<long> type;
    bool makesOperation;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {std::nullopt, false, std::nullopt}, {0, false, std::nullopt},      {12, false, std::nullopt},
      // The camera kinds are made by the cameras' library, which this program lacks.
      {10, false, "Transfer"},             {11, false, "Remove from camera"},
      {2, true, "Move Files"},             {3, true, "Move Files"},       {4, true, "Copy Files"},
      {5, true, "Copy Files"},             {6, true, "Copy Files"},       {9, true, "Copy Files mixed"},
      {7, false, "Make Alias"},            {8, false, "Rotate pictures"}, {1, false, std::nullopt},
  };
  for (const Case& c : cases) {
    ODFileOperationParameters p;
    p.type = c.type;
    p.files = {"/a/b.jpg"};
    p.directory = "/c";
    p.description = "Rotate pictures";
    ODFileOperation::Ptr op = ODFileOperation::fileOperationWithParameters(p);
    // The -1 only labels a failure message for the row without a type.
    EXPECT_EQ(op != nullptr, c.makesOperation) << c.type.value_or(-1);
    EXPECT_EQ(ODFileOperation::fileOperationNameFromParameters(p), c.name) << c.type.value_or(-1);
    if (op) {
      EXPECT_EQ(op->objects(), p.files);
      EXPECT_EQ(op->destinationPath(), "/c");
      EXPECT_FALSE(op->shouldRename());
    }
  }
  ODFileOperationParameters p;
  p.type = 3;
  p.shouldRename = true;
  ODFileOperation::Ptr op = ODFileOperation::fileOperationWithParameters(p);
  ASSERT_TRUE(op);
  EXPECT_TRUE(op->shouldRename());
  // Types 2 and 3 share the name "Move Files", and 4, 5 and 6 share "Copy Files", so only the
  // class tells whether the right one was made.
  EXPECT_TRUE(std::dynamic_pointer_cast<ODFSFileMoveWithXMPOperation>(op));
  p.type = 6;
  EXPECT_TRUE(std::dynamic_pointer_cast<ODFSFileCopyOperationWithIndex>(ODFileOperation::fileOperationWithParameters(p)));
}

// The extension is compared whole and without regard to case: ".Xmp" is dropped, while ".xmpx" and
// a name without extension stay.
TEST(FileOperationParameters, ItemsWithoutXMPKeepOrderAndOtherExtensions) {
  EXPECT_EQ(ODFileOperation::itemsWithoutXMP({"/a/1.xmp", "/a/2.CR2", "/a/3.XMP", "/a/4.Xmp", "/a/5.xmpx", "/a/6"}),
            (std::vector<std::string>{"/a/2.CR2", "/a/5.xmpx", "/a/6"}));
}

TEST(FileOperationLifecycle, EmptyRunFinishesOnceAndLaterCallsPostNothing) {
  auto op = ODFileOperation::operationCopyFiles({}, "/nowhere");
  NoticeCounter notices(op);
  ASSERT_TRUE(test::runToEnd(op));
  EXPECT_EQ(notices.finishes, 1);
  EXPECT_FALSE(op->revertOperationParameters());
  EXPECT_EQ(op->title(), "Copy to \"nowhere\"");
  // Taken after the finish, so any later rise comes from the calls below.
  const int changes = notices.changes;
  op->cancel();
  op->cancel();
  op->timerFire();
  // Pumps until a drain returns 0, so that a notice still waiting on the main queue would be
  // counted too.
  test::pumpUntil([] { return drainMainQueue() == 0; });
  EXPECT_EQ(notices.changes, changes);
  EXPECT_EQ(notices.finishes, 1);
  EXPECT_FALSE(op->canceled());
}

TEST(FileOperationLifecycle, CancelWhileRunningStopsAfterTheCurrentObject) {
  auto op = HeldOperation::make({"a", "b", "c"});
  NoticeCounter notices(op);
  op->start();
  EXPECT_EQ(op->status(), "Preparing hold…");
  ASSERT_TRUE(test::pumpUntil([&] { return op->working; }));
  const int before = notices.changes;
  op->cancel();
  op->cancel();
  // The first cancel posts one change for the new status; the repeated one posts none.
  EXPECT_EQ(notices.changes, before + 1);
  EXPECT_EQ(op->status(), "Stopping…");
  op->finishCurrent();
  // Nothing is pumped in between, so the operation must end within finishCurrent itself. Objects
  // "b" and "c" are never begun.
  EXPECT_TRUE(op->finished());
  EXPECT_EQ(op->objectsStarted, 1);
  EXPECT_EQ(notices.finishes, 1);
  // The state text a finished, cancelled operation reports.
  EXPECT_EQ(op->status(), "Stopping…");
}

// One object gives its own path, several give a general image name and none gives an empty icon. A
// trash operation shows its own image even for several objects.
TEST(FileOperationLifecycle, IconFollowsTheObjects) {
  EXPECT_EQ(ODFileOperation::operationCopyFiles({"/a/x.jpg"}, "/b")->operationIcon(),
            (ODFileOperationIcon{"", "/a/x.jpg"}));
  EXPECT_EQ(ODFileOperation::operationCopyFiles({"/a/x.jpg", "/a/y.jpg"}, "/b")->operationIcon(),
            (ODFileOperationIcon{"NSMultipleDocuments", ""}));
  EXPECT_TRUE(ODFileOperation::operationCopyFiles({}, "/b")->operationIcon().empty());
  EXPECT_EQ(ODFileOperation::operationTrashFiles({"/a/x.jpg", "/a/y.jpg"})->operationIcon().imageName, "user-trash");
}

// ---- Progress figures and texts ----------------------------------------------------------

class SizeUnits : public ::testing::Test {
 protected:
  // The defaults are shared by the whole process, so an empty value is set to keep the chosen unit
  // from reaching other tests.
  void TearDown() override { UserDefaults::standardUserDefaults().setObject(PropertyValue(), kKey); }
  void useUnits(long units) { UserDefaults::standardUserDefaults().setObject(PropertyValue(units), kKey); }
  static constexpr const char* kKey = "ODUnitOfFileAndMemorySizes";
};

TEST_F(SizeUnits, DecimalAndBinaryTextsStayInTheirLargestUnit) {
  struct Case {
    long units;
    std::uint64_t bytes;
    const char* text;
  };
  const Case cases[] = {
      {0, 0, "0.00 B"},
      {0, 999, "999.00 B"},
      {0, 1024, "1.02 KB"},
      {0, 1536, "1.54 KB"},
      {0, 1000000, "1.00 MB"},
      {1, 1024, "1.00 KiB"},
      {1, 1536, "1.50 KiB"},
      {2, 1ull << 30, "1.00 GiB"},
      // Past the largest unit the number grows instead of running off the unit list.
      {0, 1000000000000000ull, "1000.00 TB"},
      {0, 18446744073709551615ull, "18446744.07 TB"},
      {1, 1ull << 50, "1024.00 TiB"},
  };
  for (const Case& c : cases) {
    useUnits(c.units);
    EXPECT_EQ(ODFileOperation::fileSizeString(c.bytes), c.text) << c.bytes << " units " << c.units;
  }
}

TEST(FileOperationProgress, FiguresByBytesAndByObjects) {
  // 3725 is 3600 + 2 * 60 + 5. Hours are not turned into days, so 360000 seconds give three digits
  // of hours.
  EXPECT_EQ(timeStringFromTimeInterval(3725), "01:02:05");
  EXPECT_EQ(timeStringFromTimeInterval(360000), "100:00:00");

  auto bytes = std::make_shared<HeldOperation>(std::vector<std::string>{"a"}, ODProgressCounting::bytes);
  const Date now = currentDate();
  // The arguments are the total, the amount processed and the start date. A zero total and a start
  // ten seconds ahead must cause neither a division by zero nor a negative speed.
  bytes->setCounts(0, 0, now + std::chrono::duration<double>(10));
  EXPECT_EQ(bytes->progress(), 0);
  EXPECT_EQ(bytes->throughput(), 0);
  EXPECT_EQ(bytes->estimatedTime(), "Unknown");
  // More processed than counted (files grew meanwhile).
  bytes->setCounts(100, 200, now - std::chrono::duration<double>(10));
  // 200 of 100 bytes reads as 0, not as 200 percent.
  EXPECT_EQ(bytes->progress(), 0);
  EXPECT_EQ(bytes->estimatedTime(), "Unknown");
  bytes->setCounts(2000000, 1000000, now - std::chrono::duration<double>(3600));
  EXPECT_DOUBLE_EQ(bytes->progress(), 50);
  // An hour went by for half of the bytes; the clock moved on a little since.
  const std::string remaining = bytes->estimatedTime();
  EXPECT_TRUE(remaining == "01:00:00" || remaining == "00:59:59") << remaining;
  // 1000000 bytes in 3600 seconds are 277.78 per second, shown cut to 277.00. The estimate must
  // use the uncut speed, because 1000000 / 277 would give about 3610 seconds, or 01:00:10.
  EXPECT_EQ(bytes->progressInfoString(),
            "Processed: 1.00 MB of 2.00 MB - Speed: 277.00 B/s - Estimated time: " + remaining);

  auto none = HeldOperation::make({});
  EXPECT_EQ(none->progress(), 0);
  auto objects = HeldOperation::make({"a", "b", "c", "d"});
  objects->start();
  ASSERT_TRUE(test::pumpUntil([&] { return objects->working; }));
  // With no object done there is no pace to estimate from; after the first of four, progress is
  // 25.
  EXPECT_EQ(objects->estimatedTime(), "Unknown");
  objects->finishCurrent();
  EXPECT_DOUBLE_EQ(objects->progress(), 25);
  EXPECT_EQ(objects->progressInfoString(), "Processed 1 of 4 items - Remaining time: " + objects->estimatedTime());
  EXPECT_NE(objects->estimatedTime(), "Unknown");
  // Cancelling means that finishing the object in work ends the run, so the test need not go
  // through the remaining ones.
  objects->cancel();
  objects->finishCurrent();
  EXPECT_TRUE(objects->finished());
}

}  // namespace
}  // namespace od
