// The frame-size question of headerless YUV files is asked on the main thread: directly
// when the read already runs there (no queue to wait on, so no self-deadlock), and from a
// batch worker through a blocking hand-over while the main thread's loop runs on.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QSpinBox>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "Backend/Utils/ImportQuestions.h"
#include "Controllers/App/AppTestSupport.h"
#include "Controllers/App/ODQtInterface.h"

namespace od {
namespace {

using YUVSizeQuestionTest = apptest::AppFixture;

/// Answers the first YUV Import window it finds with its OK button, noting the thread it ran on
/// and the height the window proposed.
struct YUVQuestionAnswerer {
  QTimer timer;
  std::atomic<int> answered{0};
  int proposedHeight = -1;
  bool onMainThread = false;
  YUVQuestionAnswerer() {
    QObject::connect(&timer, &QTimer::timeout, [this] {
      QDialog* dialog = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->windowTitle() == QStringLiteral("YUV Import"))
          dialog = d;
      if (!dialog) return;
      for (QSpinBox* field : dialog->findChildren<QSpinBox*>())
        if (field->accessibleName() == QStringLiteral("Height")) proposedHeight = field->value();
      onMainThread = QThread::currentThread() == qApp->thread();
      for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        if (button->text() == QStringLiteral("OK") && answered == 0) {
          ++answered;
          button->click();
        }
    });
    timer.start(10);
  }
};

TEST_F(YUVSizeQuestionTest, AskedOnTheMainThreadFromEitherThread) {
  installQtInterface();
  // An NV12 file of a length no frame size names: 1280 wide proposes length / 1280 / 3 x 2.
  constexpr std::int64_t kLength = 1280 * 300 * 3 / 2 + 77;
  const auto ask = [] {
    std::int64_t width = 1280, height = 0;
    const std::optional<std::int64_t> answer = importQuestions().yuvImport(1280, 3, kLength, &width, &height);
    return std::make_pair(answer.value_or(-1), height);
  };
  ASSERT_TRUE(bool(importQuestions().yuvImport));
  {
    YUVQuestionAnswerer answerer;
    const auto [answer, height] = ask();
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(height, kLength / 1280 / 3 * 2);
    EXPECT_EQ(answerer.answered, 1);
    EXPECT_EQ(answerer.proposedHeight, kLength / 1280 / 3 * 2);
  }
  {
    YUVQuestionAnswerer answerer;
    std::atomic<bool> done{false};
    std::pair<std::int64_t, std::int64_t> result{-1, -1};
    std::thread worker([&] {
      result = ask();
      done = true;
    });
    // The main loop runs until the worker has its answer: processEvents returns at once
    // when nothing is pending, so a count of turns could end before the worker's question
    // arrived, and the join then waited on a question no loop would ever show. A question
    // not answered in time is closed, so that the worker always comes back.
    const auto start = std::chrono::steady_clock::now();
    bool late = false;
    while (!done) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
      if (!late && std::chrono::steady_clock::now() - start > std::chrono::seconds(120)) {
        late = true;
        ADD_FAILURE() << "the worker's question was not answered within 120 s";
        for (QWidget* w : QApplication::topLevelWidgets())
          if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
      }
    }
    worker.join();
    EXPECT_EQ(result.first, 1);
    EXPECT_EQ(result.second, kLength / 1280 / 3 * 2);
    EXPECT_EQ(answerer.answered, 1);
    EXPECT_TRUE(answerer.onMainThread);
  }
}

}  // namespace
}  // namespace od
