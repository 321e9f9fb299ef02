#include "Browser/Views/Verifier/ODVerifierTree.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QUrl>

#include <filesystem>
#include <fstream>

#include "Browser/Views/Verifier/ODVerifierTreeRules.h"
#include "Extensions/Foundation/ODTestApplication.h"
#include "Platform/Foundation/URLBookmarks.h"
#include "tests/CoreContextSupport.h"
#include "tests/MenuReasonsSupport.h"
#include "tests/ToolSupport.h"

namespace od {
namespace {

namespace fs = std::filesystem;

class VerifierTree : public ::testing::Test {
 protected:
  void SetUp() override {
    ensureTestApplication();
    test::startCoreAsInstalled();
    store = ODImageVerifierDBManager::openAt(scratch.file("iv.storedata"));
    ASSERT_NE(store, nullptr);
    for (const char* name : {"a", "b", "c", "d", "a/sub"}) fs::create_directories(scratch.file(name));
    std::ofstream(scratch.file("file.jpg")) << "x";
  }
  std::vector<std::string> stored() {
    store->drain();
    std::vector<std::string> paths;
    for (const auto& bookmark : store->imageVerifierFolderBookmarks())
      if (auto path = pathByResolvingBookmarkData(bookmark)) paths.push_back(*path);
    return paths;
  }
  static QMimeData* urls(const std::vector<std::string>& paths) {
    auto* data = new QMimeData;
    QList<QUrl> list;
    for (const std::string& p : paths) list << QUrl::fromLocalFile(QString::fromStdString(p));
    data->setUrls(list);
    return data;
  }
  test::ScratchFolder scratch;
  std::unique_ptr<ODImageVerifierDBManager> store;
};

// Drops add the folders not yet watched at the drop's row (files and missing paths
// skipped, the drop still taken); the rows, the stored list and the root change together.
// A drop onto a folder row is refused.
TEST_F(VerifierTree, DropsReorderingAndRemoval) {
  ODVerifierTreeDataSource source(store.get(), nullptr, false);
  const std::string a = scratch.file("a"), b = scratch.file("b"), c = scratch.file("c"), d = scratch.file("d");
  std::unique_ptr<QMimeData> first(urls({a, c, scratch.file("file.jpg"), scratch.file("gone")}));
  ASSERT_TRUE(source.canDropMimeData(first.get(), Qt::CopyAction, -1, 0, {}));
  ASSERT_TRUE(source.dropMimeData(first.get(), Qt::CopyAction, -1, 0, {}));
  std::unique_ptr<QMimeData> second(urls({b, a}));
  ASSERT_TRUE(source.dropMimeData(second.get(), Qt::CopyAction, 1, 0, {}));  // a is watched already
  EXPECT_EQ(source.topLevelPaths(), (std::vector<std::string>{a, b, c}));
  EXPECT_EQ(source.rowCount(), 3);
  EXPECT_EQ(stored(), (std::vector<std::string>{a, b, c}));
  std::unique_ptr<QMimeData> onlyFiles(urls({scratch.file("file.jpg")}));
  EXPECT_FALSE(source.canDropMimeData(onlyFiles.get(), Qt::CopyAction, -1, 0, {}));
  std::unique_ptr<QMimeData> onto(urls({d}));
  EXPECT_FALSE(source.canDropMimeData(onto.get(), Qt::CopyAction, -1, 0, source.index(0, 0)));

  // The first of three dragged below the third: the target 3 becomes 2, the end.
  std::unique_ptr<QMimeData> drag(source.mimeData({source.index(0, 0)}));
  ASSERT_TRUE(source.dragIsLocalReorder(drag.get()));
  ASSERT_TRUE(source.dropMimeData(drag.get(), Qt::MoveAction, 3, 0, {}));
  source.dragEnded(false);
  EXPECT_EQ(source.topLevelPaths(), (std::vector<std::string>{b, c, a}));
  EXPECT_EQ(stored(), (std::vector<std::string>{b, c, a}));

  // A subfolder row is not removed; a top-level one is, with its stored entry.
  const QModelIndex aRow = source.index(2, 0);
  ASSERT_EQ(source.rowCount(aRow), 1);
  EXPECT_FALSE(source.removeItems({source.folderForIndex(source.index(0, 0, aRow))}));
  EXPECT_EQ(source.topLevelPaths().size(), 3u);
  // A drag out of the tree held long enough removes what it carried.
  std::unique_ptr<QMimeData> out(source.mimeData({source.index(0, 0)}));
  source.dragEnded(true);
  EXPECT_EQ(source.topLevelPaths(), (std::vector<std::string>{c, a}));
  EXPECT_EQ(stored(), (std::vector<std::string>{c, a}));
}

// Backspace and Delete on a top-level row remove it; another key does not.
TEST_F(VerifierTree, DeleteKeysRemoveTheSelectedFolder) {
  ODVerifierTreeDataSource source(store.get(), nullptr, false);
  source.insertItems({scratch.file("a"), scratch.file("b")}, -1);
  ODVerifierFolderTreeView view(&source);
  view.setCurrentIndex(source.index(0, 0));
  QKeyEvent letter(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
  QApplication::sendEvent(&view, &letter);
  EXPECT_EQ(source.rowCount(), 2);
  for (const Qt::Key key : {Qt::Key_Backspace, Qt::Key_Delete}) {
    view.setCurrentIndex(source.index(0, 0));
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&view, &press);
  }
  EXPECT_EQ(source.rowCount(), 0);
  EXPECT_TRUE(stored().empty());
}

// The pane's Remove waits for a first-level folder and says so: with nothing selected and
// with a subfolder selected it is disabled giving its reason; on a first-level row it
// is enabled.
TEST_F(VerifierTree, RemoveSaysWhichRowItWaitsFor) {
  ODVerifierTreeDataSource source(store.get(), nullptr, false);
  source.insertItems({scratch.file("a")}, -1);
  ODVerifierTreePane pane(&source);
  QItemSelectionModel* selection = pane.tree()->selectionModel();
  const QModelIndex top = source.index(0, 0);
  ASSERT_EQ(source.rowCount(top), 1);
  const struct {
    const char* what;
    QModelIndex row;
    std::size_t disabled;
  } cases[] = {{"nothing selected", {}, 1}, {"a subfolder", source.index(0, 0, top), 1}, {"a first-level folder", top, 0}};
  for (const auto& c : cases) {
    selection->clearSelection();
    if (c.row.isValid()) selection->select(c.row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    test::MenuWalk walk;
    test::walkControls(&pane, QStringLiteral("image verification"), walk);
    EXPECT_EQ(walk.disabled, c.disabled) << c.what;
    EXPECT_TRUE(walk.withoutReason.empty()) << c.what << ": " << walk.withoutReason.front();
  }
}

// The marks, the popup's lines and its place, and when a drag out removes.
TEST_F(VerifierTree, StatusMarksPopupAndDragRules) {
  EXPECT_TRUE(verifierStatusMarks(ODFolderStats{}).ok);
  ODFolderStats damaged;
  damaged.totals.corrupted = 3;
  const ODVerifierStatusMarks marks = verifierStatusMarks(damaged);
  EXPECT_FALSE(marks.ok);
  EXPECT_EQ(marks.corruptedText, "3/0");
  EXPECT_EQ(marks.warningText, "");
  const std::vector<std::string> unknown = verifyInfoLines(std::nullopt);
  ASSERT_EQ(unknown.size(), 6u);
  EXPECT_EQ(unknown[0], "? image(s) checked");
  EXPECT_EQ(unknown[4], "\u25CF ? file(s) in unsupported/unknown format");
  EXPECT_EQ(verifyInfoLines(damaged)[2], "3 damaged image(s)");
  // A row near the screen's right edge: the popup goes to its left, the arrow side right.
  const ODRect screen{0, 0, 1000, 800};
  const ODPopupPlacement near = placeVerifyPopup({800, 400, 190, 20}, 200, 120, screen, 12, false);
  EXPECT_EQ(near.x, 600);
  EXPECT_EQ(near.anchorX, 1);
  EXPECT_EQ(near.y, 410 - 80);
  const ODPopupPlacement room = placeVerifyPopup({100, 400, 190, 20}, 200, 120, screen, 12, false);
  EXPECT_EQ(room.x, 290);
  EXPECT_EQ(room.anchorX, 0);
  EXPECT_FALSE(verifierDragCanRemove(false, 0.9));
  EXPECT_FALSE(verifierDragCanRemove(true, 5));
  EXPECT_TRUE(verifierDragCanRemove(false, 1.1));
  EXPECT_EQ(verifierMoveTarget({0}, 3, 3), 2u);
  EXPECT_EQ(verifierMoveTarget({2}, 0, 3), 0u);
  EXPECT_EQ(verifierMoveTarget({0}, -1, 3), 2u);
}

}  // namespace
}  // namespace od
