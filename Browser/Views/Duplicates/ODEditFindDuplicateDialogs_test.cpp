#include "Browser/Views/Duplicates/ODEditFindDuplicateDialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <filesystem>
#include <fstream>

#include "Bridge/Runtime/ODMainQueue.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "tests/CoreContextSupport.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

class FindDuplicateDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureTestApplication();
    test::startCoreAsInstalled();
    ODFindDuplicateSettings{}.store();
    // The comparator reports through the main queue, drained from the event loop as the
    // program's interface does.
    setMainQueueWakeUp([] { QMetaObject::invokeMethod(qApp, [] { drainMainQueue(); }, Qt::QueuedConnection); });
  }
  void TearDown() override {
    setMainQueueWakeUp(nullptr);
    drainMainQueue();
    ODFindDuplicateSettings{}.store();
  }
  std::string put(const std::string& name, const std::string& bytes) {
    std::ofstream(folder.file(name), std::ios::binary) << bytes;
    return folder.file(name);
  }
  test::ScratchFolder folder;
};

// The exact dialog runs its comparator when shown and closes itself with OK when it has
// finished: every step marked done, the counters as the steps counted.
TEST_F(FindDuplicateDialogs, ExactDialogClosesItselfWithTheGroups) {
  const std::string a = put("a.jpg", "same bytes"), b = put("b.jpg", "same bytes");
  put("c.jpg", "other");
  ODEditFindDuplicateExactDialog dialog(folder.path());
  QTimer::singleShot(20000, &dialog, [&dialog] { dialog.reject(); });  // a hang fails, never blocks
  ASSERT_EQ(dialog.exec(), QDialog::Accepted);
  const std::vector<ODFileGroup> groups = dialog.results();
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].size(), 2u);
  EXPECT_EQ(dialog.counter(0)->text(), QStringLiteral("3"));
  EXPECT_EQ(dialog.counter(2)->text(), QStringLiteral("1"));
  EXPECT_FALSE(dialog.doneMark(0)->isHidden());
  EXPECT_FALSE(dialog.doneMark(1)->isHidden());
}

// Cancel ends the dialog without OK, and the comparator is stopped and waited for.
TEST_F(FindDuplicateDialogs, CancelShowsNoResults) {
  for (int i = 0; i < 50; ++i) put("f" + std::to_string(i) + ".jpg", std::string(100000, 'x'));
  auto dialog = std::make_unique<ODEditFindDuplicateExactDialog>(folder.path());
  // Posted before the run starts, the Cancel comes first however soon the run ends (a
  // zero timer could fire after the run's own end on a busy machine).
  QMetaObject::invokeMethod(dialog.get(), [&dialog] { dialog->reject(); }, Qt::QueuedConnection);
  EXPECT_EQ(dialog->exec(), QDialog::Rejected);
  const ODFileComparator::Ptr comparator = dialog->comparator();
  dialog.reset();
  EXPECT_TRUE(comparator->finished());
}

// With more memory the similar dialog shows the pictures but keeps its histogram empty.
TEST_F(FindDuplicateDialogs, SimilarDialogWithMoreMemoryHasNoHistogram) {
  for (int i = 0; i < 2; ++i) {
    QImage picture(120, 90, QImage::Format_RGB32);
    picture.fill(QColor(200, 40 + i, 90));
    ASSERT_TRUE(picture.save(QString::fromStdString(folder.file("p" + std::to_string(i) + ".png"))));
  }
  for (const long moreMemory : {1L, 0L}) {
    ODFindDuplicateSettings settings;
    settings.findKind = 1;
    settings.duplicateTolerance = 2;
    settings.duplicateUseMoreMemory = moreMemory;
    settings.store();
    ODEditFindDuplicateSimilarDialog dialog(folder.path());
    QTimer::singleShot(20000, &dialog, [&dialog] { dialog.reject(); });
    ASSERT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_FALSE(dialog.imageView()->pixmap().isNull());
    EXPECT_EQ(dialog.histogramView()->isEmpty(), moreMemory == 1);
    EXPECT_EQ(dialog.results().size(), 1u);
  }
}

// The results dialog's buttons: Delete Right removes the file shown right and the group
// of two with it; the actions follow the rules' availability.
TEST_F(FindDuplicateDialogs, ResultsButtonsDeleteAndFollowAvailability) {
  std::vector<std::string> removed;
  ODDuplicateResultsServices services;
  services.removeFile = [&removed](const std::string& path, bool) {
    removed.push_back(path);
    return 0;
  };
  services.moveToTrash = [] { return true; };
  const auto file = [](const std::string& path) {
    return std::make_shared<ODFileCompareWrapper>(path, 4, std::nullopt, std::nullopt);
  };
  ODEditFindDuplicateResultsDialog dialog({{file("/none/a.jpg"), file("/none/b.jpg")},
                                           {file("/none/c.jpg"), file("/none/d.jpg"), file("/none/e.jpg")}},
                                          nullptr, services);
  EXPECT_EQ(dialog.table()->rowCount(), 2);
  EXPECT_EQ(dialog.table()->item(1, 1)->text(), QStringLiteral("2"));
  EXPECT_EQ(dialog.pairLabel()->text(), QStringLiteral("1 of 1"));
  EXPECT_FALSE(dialog.button("forward")->isEnabled());
  dialog.button("deleteRight")->click();
  EXPECT_EQ(removed, std::vector<std::string>{"/none/b.jpg"});
  EXPECT_EQ(dialog.table()->rowCount(), 1);
  EXPECT_EQ(dialog.table()->item(0, 0)->text(), QStringLiteral("c.jpg"));
  EXPECT_EQ(dialog.pairLabel()->text(), QStringLiteral("1 of 2"));
  EXPECT_TRUE(dialog.button("forward")->isEnabled());
  dialog.button("forward")->click();
  EXPECT_EQ(dialog.pairLabel()->text(), QStringLiteral("2 of 2"));
}

}  // namespace
}  // namespace od
