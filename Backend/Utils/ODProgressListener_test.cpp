#include "Backend/Utils/ODProgressListener.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "Backend/Utils/HostServices.h"

namespace od {
namespace {

// A fake host: the main thread's queue is drained by the test (the test thread is the
// main thread), the window is recorded, never modal; and a fake clock moved by the job.
class ListenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HostServices s;
    s.postToMain = [this](std::function<void()> work) {
      std::lock_guard<std::mutex> lock(queueMutex);
      queue.push_back(std::move(work));
    };
    s.processMainEvents = [this] { drain(); };
    s.runProgressWindow = [this](const std::shared_ptr<ODProgressWindowController>& w) {
      ++windowsOpened;
      shown = w;
    };
    s.closeProgressWindow = [this](const std::shared_ptr<ODProgressWindowController>&) { ++windowsClosed; };
    s.alert = [this](const HostAlert&) {
      ++alertsShown;
      return 1;
    };
    installHostServices(std::move(s));
    ODProgressListenerClock clock;
    clock.now = [this] { return seconds.load(); };
    clock.sleep = [this](double s) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      seconds = seconds + s;
    };
    listener = std::make_unique<ODProgressListener>(clock);
  }
  void TearDown() override {
    listener.reset();  // joins the job threads
    drainQueueOnly();
    resetHostServices();
  }
  void drain() { drainQueueOnly(); }
  void drainQueueOnly() {
    for (;;) {
      std::function<void()> work;
      {
        std::lock_guard<std::mutex> lock(queueMutex);
        if (queue.empty()) return;
        work = std::move(queue.front());
        queue.pop_front();
      }
      work();
    }
  }
  /// Drains until the job's end has been handled.
  void drainUntilFinished() {
    while (!listener->wasFinished()) {
      drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  /// Reports from the job thread as the core does, answering the cancel byte.
  UInt8 report(SInt16 code, const std::string* text = nullptr) {
    UInt8 cancel = 0;
    ODProgressListener::progressCallback()(code, listener->progressCallbackContext(), text, &cancel);
    return cancel;
  }
  void advance(double s) { seconds = seconds + s; }

  std::atomic<double> seconds{1000.0};
  std::mutex queueMutex;
  std::deque<std::function<void()>> queue;
  int windowsOpened = 0;
  int windowsClosed = 0;
  int alertsShown = 0;
  std::shared_ptr<ODProgressWindowController> shown;
  std::unique_ptr<ODProgressListener> listener;
};

TEST_F(ListenerTest, QuickJobOpensNoWindowAndEndsNotStopped) {
  int ends = 0;
  bool stoppedSeen = true;
  bool alertsOffInJob = false;
  listener->performSelectorInBackground(
      [&] {
        alertsOffInJob = isShowingMessagesDisabled() && hostServices().alert({"m", "", {}, false}) == 0;
        advance(1.0);
        report(50);
      },
      nullptr, "Quick", true,
      [&](bool stopped, const std::shared_ptr<void>&) {
        ++ends;
        stoppedSeen = stopped;
      },
      nullptr);
  // The waiting start came back once the job was done; the end comes from the main queue.
  EXPECT_EQ(ends, 0);
  drainUntilFinished();
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(stoppedSeen);
  EXPECT_EQ(windowsOpened, 0);
  EXPECT_TRUE(alertsOffInJob);
  EXPECT_EQ(alertsShown, 0) << "the job's alert was answered quietly";
  EXPECT_FALSE(isShowingMessagesDisabled());
  EXPECT_EQ(listener->progress(), kProgressEndCode);
}

// Hands the job thread and the test thread turns: the job waits at each step until
// the test has looked at what the previous one did.
class Steps {
 public:
  void jobWaitsFor(int step) {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [&] { return allowed_ >= step; });
  }
  void jobReached(int step) {
    std::lock_guard<std::mutex> lock(m_);
    reached_ = step;
    cv_.notify_all();
  }
  void testWaitsFor(int step) {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait(lock, [&] { return reached_ >= step; });
  }
  void allow(int step) {
    std::lock_guard<std::mutex> lock(m_);
    allowed_ = step;
    cv_.notify_all();
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  int allowed_ = 0, reached_ = 0;
};

TEST_F(ListenerTest, LateFirstReportOpensTheWindowWhichFollowsTheJobUntilStopped) {
  Steps steps;
  std::atomic<int> cancelSeen{-1};
  bool stoppedSeen = false;
  listener->startSelectorInBackground(
      [&] {
        advance(4.0);
        report(50);
        steps.jobReached(1);
        steps.jobWaitsFor(1);
        advance(1.0);
        const std::string status = "Reading";
        report(-1, &status);
        report(75);
        steps.jobReached(2);
        steps.jobWaitsFor(2);
        report(kProgressEndCode);
        steps.jobReached(3);
        steps.jobWaitsFor(3);
        cancelSeen = report(80);
      },
      nullptr, "Job", true, [&](bool stopped, const std::shared_ptr<void>&) { stoppedSeen = stopped; },
      std::make_shared<int>(7));
  EXPECT_TRUE(listener->inUse());

  steps.testWaitsFor(1);
  drain();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->startProgressValue(), 50);
  EXPECT_EQ(shown->progressValue(), 50);
  EXPECT_FALSE(shown->isStopButtonHidden());

  steps.allow(1);
  steps.testWaitsFor(2);
  drain();
  // 75 was handled 1 s after the opening: title, used and remaining time show.
  EXPECT_EQ(shown->title(), "Reading");
  EXPECT_EQ(shown->progressValue(), 75);
  EXPECT_EQ(shown->usedTimeText(), "00:00:05");
  EXPECT_EQ(shown->restTimeText(), "00:00:01");  // 25 % took 1 s, 25 % are left

  steps.allow(2);
  steps.testWaitsFor(3);
  drain();
  EXPECT_EQ(shown->progressValue(), 75) << "the end code never updates the window";

  shown->stopProgress();
  EXPECT_FALSE(shown->isStopButtonEnabled());
  steps.allow(3);
  drainUntilFinished();
  EXPECT_EQ(cancelSeen, 1);
  EXPECT_TRUE(stoppedSeen);
  EXPECT_EQ(windowsOpened, 1);
  EXPECT_EQ(windowsClosed, 1);
  EXPECT_FALSE(listener->inUse());
  EXPECT_EQ(listener->progressWC(), nullptr);
}

TEST_F(ListenerTest, FirstReportAbove69NeverOpensAndTheWaitingStartReturnsWhileTheJobRuns) {
  Steps steps;
  std::atomic<bool> jobEnded{false};
  listener->performSelectorInBackground(
      [&] {
        advance(4.0);
        report(70);
        steps.jobWaitsFor(1);
        advance(2.0);
        report(90);
        jobEnded = true;
      },
      nullptr, "", false, nullptr, nullptr);
  EXPECT_TRUE(listener->wasProgressReceived());
  EXPECT_FALSE(jobEnded);
  EXPECT_FALSE(listener->inUse()) << "a job without an end context is never in use";
  steps.allow(1);
  drainUntilFinished();
  EXPECT_EQ(windowsOpened, 0);
}

TEST_F(ListenerTest, WaitingStartCountsItsThreeSecondsFromTheStart) {
  // The job uses its 3 seconds before the waiting start first looks at the clock after
  // starting it: the start must not grant 3 more, but return on the first report while
  // the job still runs (the job gives up waiting after 3 real seconds).
  std::atomic<bool> jobAdvanced{false}, startReturned{false}, jobEnded{false};
  std::atomic<int> callerReads{0};
  const std::thread::id caller = std::this_thread::get_id();
  ODProgressListenerClock clock;
  clock.now = [&] {
    if (std::this_thread::get_id() == caller && ++callerReads == 2)
      for (int i = 0; i < 3000 && !jobAdvanced; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return seconds.load();
  };
  clock.sleep = [this](double s) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    seconds = seconds + s;
  };
  listener = std::make_unique<ODProgressListener>(clock);
  listener->performSelectorInBackground(
      [&] {
        advance(4.0);
        jobAdvanced = true;
        report(70);
        for (int i = 0; i < 3000 && !startReturned; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        jobEnded = true;
      },
      nullptr, "", false, nullptr, nullptr);
  EXPECT_FALSE(jobEnded);
  startReturned = true;
  drainUntilFinished();
  listener.reset();
}

TEST_F(ListenerTest, WorkHandedToTheWaitingStartRunsThereAtOnce) {
  // The job needs something done on the waiting thread (a question): it runs there while
  // the start still waits, not once its 3 seconds are over. Should it not, a watchdog
  // ends the wait after 3 real seconds, and the work is seen to run late.
  const std::thread::id caller = std::this_thread::get_id();
  std::thread::id ranOn;
  double ranAt = 0;
  std::atomic<bool> ran{false}, handed{false}, elsewhere{true};
  const double started = seconds.load();
  std::jthread watchdog([&](std::stop_token stop) {
    for (int i = 0; i < 3000 && !ran && !stop.stop_requested(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!ran) advance(5.0);
  });
  listener->performSelectorInBackground(
      [&] {
        // Only the thread that waits takes work.
        elsewhere = ODProgressListener::runInWaitingStart([] {}, std::thread::id());
        handed = ODProgressListener::runInWaitingStart(
            [&] {
              ranOn = std::this_thread::get_id();
              ranAt = seconds.load();
              ran = true;
            },
            caller);
      },
      nullptr, "Asks", false, nullptr, nullptr);
  EXPECT_TRUE(handed);
  EXPECT_FALSE(elsewhere);
  EXPECT_EQ(ranOn, caller);
  EXPECT_LT(ranAt - started, 3.0);
  // With no waiting start, nothing is taken.
  bool outside = true;
  std::thread([&] { outside = ODProgressListener::runInWaitingStart([] {}, caller); }).join();
  EXPECT_FALSE(outside);
  watchdog.request_stop();
  drainUntilFinished();
}

TEST_F(ListenerTest, TargetGoneAtTheEndGetsNoEndMessage) {
  auto target = std::make_shared<int>(1);
  std::weak_ptr<int> watch = target;
  int ends = 0;
  listener->startSelectorInBackground([] {}, std::move(target), "", false,
                                      [&](bool, const std::shared_ptr<void>&) { ++ends; }, std::make_shared<int>(2));
  drainUntilFinished();
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(ends, 0);
}

// A modal window runs the event loop while it shows a change, and that loop delivers the
// listener's next queued steps on the same thread: the window must be told with no lock
// of the listener held. The handler checks from another thread that the listener can be
// read (a held lock times out there instead of hanging the test), and only then runs the
// queue as the modal window does.
TEST_F(ListenerTest, WindowIsToldWithoutTheListenersLockSoItMayRunTheQueue) {
  Steps steps;
  std::vector<std::thread> probes;
  int changes = 0, lockedChanges = 0;
  auto handler = [&] {
    ++changes;
    auto answered = std::make_shared<std::promise<void>>();
    std::future<void> done = answered->get_future();
    probes.emplace_back([this, answered] {
      (void)listener->title();
      answered->set_value();
    });
    if (done.wait_for(std::chrono::seconds(2)) != std::future_status::ready) {
      ++lockedChanges;
      return;
    }
    drainQueueOnly();
  };
  listener->startSelectorInBackground(
      [&] {
        advance(4.0);
        report(20);
        steps.jobReached(1);
        steps.jobWaitsFor(1);
        const std::string status = "Processing file: b.jpg";
        report(-1, &status);
        for (SInt16 p = 30; p <= 60; p += 10) {
          advance(1.0);
          report(p);
        }
        steps.jobReached(2);
        steps.jobWaitsFor(2);
      },
      nullptr, "Job", true, [](bool, const std::shared_ptr<void>&) {}, nullptr);
  steps.testWaitsFor(1);
  drain();
  ASSERT_TRUE(shown);
  shown->setChangeHandler(handler);
  steps.allow(1);
  steps.testWaitsFor(2);
  drain();
  EXPECT_GT(changes, 0);
  EXPECT_EQ(lockedChanges, 0) << "the window was told while the listener's lock was held";
  EXPECT_EQ(shown->title(), "Processing file: b.jpg");
  EXPECT_EQ(shown->progressValue(), 60);
  shown->setChangeHandler(nullptr);
  steps.allow(2);
  drainUntilFinished();
  for (std::thread& t : probes) t.join();
}

TEST(ProgressWindow, TimeTextsAndBarStates) {
  struct Case {
    double seconds;
    const char* text;
  };
  for (const Case& c : {Case{3725.9, "01:02:05"}, Case{360000, "100:00:00"}, Case{0.99, "00:00:00"}})
    EXPECT_EQ(ODProgressWindowController::timeStringFromTimeInterval(c.seconds), c.text) << c.seconds;

  auto w = ODProgressWindowController::progressWindowController();
  w->setHasStopButton(false);
  w->setStartProgressValue(0);
  w->awakeFromNib();
  EXPECT_TRUE(w->isStopButtonHidden());
  EXPECT_TRUE(w->isIndeterminate());
  EXPECT_TRUE(w->isAnimating());
  w->setProgressValue(10);
  EXPECT_FALSE(w->isIndeterminate());
  EXPECT_FALSE(w->isAnimating());
  EXPECT_EQ(w->progressValue(), 10);
  w->setTitle(nullptr);
  EXPECT_EQ(w->title(), "");
}

}  // namespace
}  // namespace od
