#include <QApplication>
#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <chrono>
#include <filesystem>

#include "Browser/FileOperations/ODBrowserFileOperationAction.h"
#include "Browser/FileOperations/Palette/ODFileOperationsPaletteWindow.h"
#include "Browser/FileSystemModel/ODFileTransfer.h"
#include "Controllers/App/AppTestSupport.h"
#include "Controllers/App/ODQtInterface.h"

namespace od {
namespace {

class BrowserFileOperationsInApp : public apptest::AppFixture {};

// The program's operations palette window, when it exists and shows.
ODFileOperationsPaletteWindow* shownPalette() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* palette = qobject_cast<ODFileOperationsPaletteWindow*>(w); palette && palette->isVisible())
      return palette;
  return nullptr;
}

template <class Condition>
bool runEventsUntil(Condition condition, std::chrono::milliseconds limit = std::chrono::milliseconds(20000)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    drainMainQueue();
    QThread::msleep(1);
  }
  return true;
}

// A copy performed by the browser's actions controller in the running interface shows a
// row in the operations palette a quarter of a second after it starts, and the palette
// goes once the copy is done; the copy can then be undone.
TEST_F(BrowserFileOperationsInApp, ABrowserCopyShowsInTheOperationsPaletteUntilItIsDone) {
  installQtInterface();
  user.install();
  for (const char* name : {"a.jpg", "b.jpg"}) {
    std::filesystem::create_directories(folder.file("src"));
    std::ofstream(folder.file(std::string("src/") + name)) << std::string(300000, 'x');
  }
  std::filesystem::create_directories(folder.file("dst"));
  // The copy is held in its first data step until the palette has been seen.
  static std::atomic<bool> release{false};
  release = false;
  setTransferStepObserverForTesting([](std::uint64_t) {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  auto action = ODBrowserFileOperationAction::actionCopyFiles({folder.file("src/a.jpg"), folder.file("src/b.jpg")},
                                                              folder.file("dst"), false);
  auto controller = ODBrowserActionsController::sharedController();
  ASSERT_TRUE(controller->performAction(action));
  EXPECT_TRUE(runEventsUntil([] { return shownPalette() != nullptr; }));
  release = true;
  ASSERT_TRUE(runEventsUntil([&] { return action->done() && !action->fileOperation(); }));
  setTransferStepObserverForTesting(nullptr);
  EXPECT_TRUE(runEventsUntil([] { return shownPalette() == nullptr; }));
  EXPECT_TRUE(std::filesystem::exists(folder.file("dst/b.jpg")));
  ASSERT_TRUE(controller->undoManager().undo());
  ASSERT_TRUE(runEventsUntil([&] { return !action->done() && !controller->actionInProgress(); }));
  EXPECT_FALSE(std::filesystem::exists(folder.file("dst/a.jpg")));
}

}  // namespace
}  // namespace od
