// Long jobs off the main thread. ODProgressListener runs one job at a time on a
// worker thread of its own, lets the core report progress and status texts from that
// thread through listenerProgressCallback (a ProgressReporter callback), opens a
// progress window when the job takes long, and sends the caller its end message on the
// main thread with whether the user pressed the stop button.
//
// The window is a host service (HostServices.h: runProgressWindow,
// closeProgressWindow): its state lives in ODProgressWindowController, a plain object
// the host shows; headless nothing shows and the state still follows the job. The
// listener's main-thread steps are queued through the host's postToMain.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Backend/Utils/ProgressReporter.h"
#include "Platform/CarbonCore/MacTypes.h"

namespace od {

/// The state of the progress window: title line, bar, used and remaining time, stop
/// button. Touched on the main thread; the stop flag is also read by the job thread.
class ODProgressWindowController {
 public:
  static std::shared_ptr<ODProgressWindowController> progressWindowController();

  /// The window has loaded: hides the stop button without hasStopButton, lets the
  /// bar animate on its own thread and shows the start value.
  void awakeFromNib();
  /// A null text is ignored.
  void setTitle(const std::string* title);
  /// 0 or less: indeterminate and animating; above 0: determinate, showing the value.
  void setProgressValue(SInt64 value);
  /// Records the flag and enables the stop button.
  void setHasStopButton(bool flag);
  void setStartProgressValue(SInt64 value) { startProgressValue_ = value; }
  /// "%02ld:%02ld:%02ld" of the whole seconds (truncated toward zero); hours do not wrap.
  static std::string timeStringFromTimeInterval(double seconds);
  void setUsedTime(double seconds);
  void setRestTime(double seconds);
  /// The stop button's action: sets the stop flag and disables the button.
  void stopProgress();
  bool stopProgressFlag() const { return stopProgressFlag_; }
  void setStopProgressFlag(bool flag) { stopProgressFlag_ = flag; }

  /// Called after every change of what the window shows (the host's redraw).
  void setChangeHandler(std::function<void()> handler) { changed_ = std::move(handler); }

  /// The window's own title: the job's title as it was started (empty: the host's own).
  void setWindowTitle(std::string title) { windowTitle_ = std::move(title); }
  const std::string& windowTitle() const { return windowTitle_; }

  // What the window shows.
  const std::string& title() const { return title_; }
  SInt64 progressValue() const { return value_; }
  bool isIndeterminate() const { return indeterminate_; }
  bool isAnimating() const { return animating_; }
  bool usesThreadedAnimation() const { return threadedAnimation_; }
  const std::string& usedTimeText() const { return usedTime_; }
  const std::string& restTimeText() const { return restTime_; }
  bool isStopButtonHidden() const { return stopButtonHidden_; }
  bool isStopButtonEnabled() const { return stopButtonEnabled_; }
  bool hasStopButton() const { return hasStopButton_; }
  SInt64 startProgressValue() const { return startProgressValue_; }

 private:
  void notify() {
    if (changed_) changed_();
  }

  std::string title_;
  std::string windowTitle_;
  SInt64 value_ = 0;
  bool indeterminate_ = false;
  bool animating_ = false;
  bool threadedAnimation_ = false;
  std::string usedTime_;
  std::string restTime_;
  bool stopButtonHidden_ = false;
  bool stopButtonEnabled_ = false;
  bool hasStopButton_ = false;
  SInt64 startProgressValue_ = 0;
  std::atomic<bool> stopProgressFlag_{false};
  std::function<void()> changed_;
};

/// The clock of the listener: seconds on a steady scale and the pause of the waiting
/// start's loop. Tests put in their own.
struct ODProgressListenerClock {
  std::function<double()> now;
  std::function<void(double seconds)> sleep;
  /// The steady clock and a real sleep.
  static ODProgressListenerClock system();
};

class ODProgressListener {
 public:
  /// The job, run on the job's thread.
  using Job = std::function<void()>;
  /// The end message, on the main thread: stopped (the user pressed stop), the end context.
  using DidEnd = std::function<void(bool stopped, const std::shared_ptr<void>& context)>;

  /// The application's listener.
  static ODProgressListener& sharedInstance();
  /// A listener of its own (tests), on the given clock.
  explicit ODProgressListener(ODProgressListenerClock clock = ODProgressListenerClock::system());
  /// Waits for the job threads still running.
  ~ODProgressListener();
  ODProgressListener(const ODProgressListener&) = delete;
  ODProgressListener& operator=(const ODProgressListener&) = delete;

  /// The waiting start: returns at once when the job ends within 3 seconds, else after
  /// the first progress report has been handled on the main thread or the job ended.
  /// The target, when given, is kept alive by the job and only weakly by the listener:
  /// gone at the end, it gets no end message. The stack size is the one the caller
  /// asks for; std::jthread runs on the process's default stack (8 MiB on Debian),
  /// which covers the 4 MiB the batch callers ask for.
  void performSelectorInBackground(Job job, std::shared_ptr<void> target, const std::string& title,
                                   bool hasStopButton, DidEnd didEnd, std::shared_ptr<void> context,
                                   std::optional<std::size_t> stackSize = std::nullopt, bool userActivity = false);
  /// The non-waiting start: the same job, window and end, returning once the thread runs.
  void startSelectorInBackground(Job job, std::shared_ptr<void> target, const std::string& title, bool hasStopButton,
                                 DidEnd didEnd, std::shared_ptr<void> context,
                                 std::optional<std::size_t> stackSize = std::nullopt, bool userActivity = false);

  /// Work another thread needs done on the thread `on` (the main thread), run at once by
  /// a waiting start that waits there in its first 3 seconds instead of after the wait:
  /// a question the job asks comes up without that delay. True when it ran so (it has
  /// run when this returns); false when no waiting start waits on that thread now, and
  /// the caller takes its own road.
  static bool runInWaitingStart(const std::function<void()>& work, std::thread::id on);

  /// True while an end context is held (from a start given one until its end).
  bool inUse() const;
  /// The callback and context to hand to the core's progress record.
  static ProgressCallback progressCallback();
  void* progressCallbackContext() { return this; }

  // Main-thread steps (queued by the listener itself).
  void titleDidChange(const std::string* title);
  void progressDidChange(SInt64 reported);
  void finishProgress();

  // State, for hosts and tests.
  std::string title() const;
  SInt64 progress() const { return progress_; }
  std::shared_ptr<ODProgressWindowController> progressWC() const;
  bool wasFinished() const;
  bool wasProgressReceived() const;
  SInt64 startProgress() const;
  bool hasStopButton() const;

  /// The progress function: status texts go to the title (the code then ignored),
  /// codes to progress; the cancel byte receives the window's stop flag.
  static void listenerProgressCallback(SInt16 code, void* context, const std::string* text, UInt8* cancel);

 private:
  void start(bool waiting, Job job, std::shared_ptr<void> target, const std::string& title, bool hasStopButton,
             DidEnd didEnd, std::shared_ptr<void> context, bool userActivity);
  void reapThreads();

  ODProgressListenerClock clock_;
  mutable std::mutex mutex_;
  std::condition_variable jobDone_;

  // Guarded by mutex_.
  std::string title_;
  /// The title the job was started with (status texts change title_).
  std::string jobTitle_;
  std::weak_ptr<void> target_;
  bool hadTarget_ = false;
  DidEnd didEnd_;
  std::shared_ptr<void> context_;
  std::uint64_t activityToken_ = 0;
  std::shared_ptr<ODProgressWindowController> progressWC_;
  double startDate_ = 0;
  SInt64 startProgress_ = 0;
  double startProgressDate_ = 0;
  double lastUpdateDate_ = 0;
  bool wasFinished_ = false;
  bool wasProgressReceived_ = false;
  bool hasStopButton_ = false;
  /// The hand-over of the waiting start: the job of this number has ended.
  std::uint64_t jobNumber_ = 0;
  std::uint64_t jobsEnded_ = 0;

  std::atomic<SInt64> progress_{0};

  struct Worker {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex threadsMutex_;
  std::vector<Worker> threads_;
};

}  // namespace od
