#include "Backend/Utils/ODProgressListener.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "Backend/Utils/HostServices.h"

namespace od {

// ---- The window's state -----------------------------------------------------------

std::shared_ptr<ODProgressWindowController> ODProgressWindowController::progressWindowController() {
  return std::make_shared<ODProgressWindowController>();
}

void ODProgressWindowController::awakeFromNib() {
  stopButtonHidden_ = !hasStopButton_;
  threadedAnimation_ = true;
  setProgressValue(startProgressValue_);
}

void ODProgressWindowController::setTitle(const std::string* title) {
  if (!title) return;
  title_ = *title;
  notify();
}

void ODProgressWindowController::setProgressValue(SInt64 value) {
  if (value <= 0) {
    indeterminate_ = true;
    animating_ = true;
  } else {
    if (indeterminate_) animating_ = false;
    indeterminate_ = false;
  }
  value_ = value;
  notify();
}

void ODProgressWindowController::setHasStopButton(bool flag) {
  hasStopButton_ = flag;
  stopButtonEnabled_ = true;
  notify();
}

std::string ODProgressWindowController::timeStringFromTimeInterval(double seconds) {
  const long whole = static_cast<long>(seconds);  // truncated toward zero
  char text[64];
  std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", whole / 3600, (whole % 3600) / 60, whole % 60);
  return text;
}

void ODProgressWindowController::setUsedTime(double seconds) {
  usedTime_ = timeStringFromTimeInterval(seconds);
  notify();
}

void ODProgressWindowController::setRestTime(double seconds) {
  restTime_ = timeStringFromTimeInterval(seconds);
  notify();
}

void ODProgressWindowController::stopProgress() {
  stopProgressFlag_ = true;
  stopButtonEnabled_ = false;
  notify();
}

// ---- The listener -------------------------------------------------------------------

namespace {

/// The hand-over of work to a waiting start: what other threads need done on the thread
/// that waits, each item done once that thread has run it.
struct HandedWork {
  const std::function<void()>* work;
  std::thread::id on;
  bool done = false;
};

std::mutex gHandOverMutex;
std::condition_variable gHandOverDone;
/// Guarded by gHandOverMutex: the threads that wait in a waiting start (once a level of
/// nesting), and the work handed to them.
std::vector<std::thread::id> gWaitingThreads;
std::vector<HandedWork*> gHandedWork;

/// Runs, on the calling thread, the work handed to it, without a lock held.
void runHandedWork() {
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock<std::mutex> lock(gHandOverMutex);
  for (;;) {
    const auto it =
        std::find_if(gHandedWork.begin(), gHandedWork.end(), [self](const HandedWork* w) { return w->on == self; });
    if (it == gHandedWork.end()) return;
    HandedWork* item = *it;
    gHandedWork.erase(it);
    lock.unlock();
    (*item->work)();
    lock.lock();
    item->done = true;
    gHandOverDone.notify_all();
  }
}

}  // namespace

bool ODProgressListener::runInWaitingStart(const std::function<void()>& work, std::thread::id on) {
  if (!work) return true;
  std::unique_lock<std::mutex> lock(gHandOverMutex);
  if (std::find(gWaitingThreads.begin(), gWaitingThreads.end(), on) == gWaitingThreads.end()) return false;
  HandedWork item{&work, on};
  gHandedWork.push_back(&item);
  gHandOverDone.wait(lock, [&item] { return item.done; });
  return true;
}

ODProgressListenerClock ODProgressListenerClock::system() {
  ODProgressListenerClock c;
  c.now = [] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  };
  c.sleep = [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); };
  return c;
}

ODProgressListener& ODProgressListener::sharedInstance() {
  // Never destroyed: a job still running when the process ends must not be joined.
  static auto* listener = new ODProgressListener();
  return *listener;
}

ODProgressListener::ODProgressListener(ODProgressListenerClock clock) : clock_(std::move(clock)) {
  ODProgressListenerClock d = ODProgressListenerClock::system();
  if (!clock_.now) clock_.now = d.now;
  if (!clock_.sleep) clock_.sleep = d.sleep;
}

ODProgressListener::~ODProgressListener() {
  std::lock_guard<std::mutex> lock(threadsMutex_);
  threads_.clear();  // joins
}

ProgressCallback ODProgressListener::progressCallback() { return &ODProgressListener::listenerProgressCallback; }

void ODProgressListener::reapThreads() {
  std::lock_guard<std::mutex> lock(threadsMutex_);
  std::erase_if(threads_, [](const Worker& w) { return w.done->load(); });
}

void ODProgressListener::performSelectorInBackground(Job job, std::shared_ptr<void> target, const std::string& title,
                                                     bool hasStopButton, DidEnd didEnd, std::shared_ptr<void> context,
                                                     std::optional<std::size_t>, bool userActivity) {
  start(true, std::move(job), std::move(target), title, hasStopButton, std::move(didEnd), std::move(context),
        userActivity);
}

void ODProgressListener::startSelectorInBackground(Job job, std::shared_ptr<void> target, const std::string& title,
                                                   bool hasStopButton, DidEnd didEnd, std::shared_ptr<void> context,
                                                   std::optional<std::size_t>, bool userActivity) {
  start(false, std::move(job), std::move(target), title, hasStopButton, std::move(didEnd), std::move(context),
        userActivity);
}

void ODProgressListener::start(bool waiting, Job job, std::shared_ptr<void> target, const std::string& title,
                               bool hasStopButton, DidEnd didEnd, std::shared_ptr<void> context, bool userActivity) {
  reapThreads();
  const HostServices& host = hostServices();
  std::uint64_t number = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    wasFinished_ = false;
    wasProgressReceived_ = false;
    hasStopButton_ = hasStopButton;
    title_ = title;
    jobTitle_ = title;
    target_ = target;
    hadTarget_ = target != nullptr;
    didEnd_ = std::move(didEnd);
    context_ = std::move(context);
    startDate_ = clock_.now();
    if (waiting) number = ++jobNumber_;
  }
  if (userActivity) {
    const std::uint64_t token = host.beginActivity(title.empty() ? std::string("ordalith operation") : title);
    std::lock_guard<std::mutex> lock(mutex_);
    activityToken_ = token;
  }

  auto done = std::make_shared<std::atomic<bool>>(false);
  std::jthread thread([this, waiting, number, done, job = std::move(job), target = std::move(target)]() mutable {
    disableShowingMessages();
    if (job) job();
    enableShowingMessages();
    target.reset();  // the listener only watches the target from here on
    if (waiting) {
      std::lock_guard<std::mutex> lock(mutex_);
      jobsEnded_ = std::max(jobsEnded_, number);
      jobDone_.notify_all();
    }
    hostServices().postToMain([this] { finishProgress(); });
    done->store(true);
  });
  {
    std::lock_guard<std::mutex> lock(threadsMutex_);
    threads_.push_back(Worker{std::move(thread), done});
  }
  if (!waiting) return;

  // Wait until 3 seconds after the start for the job (counted from before its thread
  // ran: a job that has already used them must not be given 3 more); then until the
  // first report has been handled or the job has ended, letting the main thread
  // deliver what was queued for it.
  // Meanwhile what the job needs done on this thread (its questions) is done here at
  // once, not after the wait.
  const std::thread::id self = std::this_thread::get_id();
  {
    std::lock_guard<std::mutex> handOver(gHandOverMutex);
    gWaitingThreads.push_back(self);
  }
  std::unique_lock<std::mutex> lock(mutex_);
  const double deadline = startDate_ + 3.0;
  while (jobsEnded_ < number && clock_.now() < deadline) {
    lock.unlock();
    runHandedWork();
    lock.lock();
    if (jobsEnded_ >= number) break;
    jobDone_.wait_for(lock, std::chrono::milliseconds(20));
  }
  lock.unlock();
  {
    std::lock_guard<std::mutex> handOver(gHandOverMutex);
    gWaitingThreads.erase(std::find(gWaitingThreads.begin(), gWaitingThreads.end(), self));
  }
  runHandedWork();  // what was handed over before the wait ended
  lock.lock();
  if (jobsEnded_ >= number || wasProgressReceived_) return;
  while (!wasFinished_) {
    lock.unlock();
    host.processMainEvents();
    clock_.sleep(1.0);
    lock.lock();
    if (wasProgressReceived_) break;
  }
}

bool ODProgressListener::inUse() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return context_ != nullptr;
}

void ODProgressListener::listenerProgressCallback(SInt16 code, void* context, const std::string* text, UInt8* cancel) {
  auto* listener = static_cast<ODProgressListener*>(context);
  if (!listener) return;
  if (text) {
    hostServices().postToMain([listener, copy = *text] { listener->titleDidChange(&copy); });
  } else {
    listener->progress_ = code;
    hostServices().postToMain([listener, code] { listener->progressDidChange(code); });
  }
  if (cancel) {
    std::shared_ptr<ODProgressWindowController> window = listener->progressWC();
    *cancel = window && window->stopProgressFlag() ? 1 : 0;
  }
}

void ODProgressListener::titleDidChange(const std::string* title) {
  if (!title) return;
  std::shared_ptr<ODProgressWindowController> window;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    title_ = *title;
    window = progressWC_;
  }
  // The window is told after the lock is let go: showing a change may run the event
  // loop (a modal window does), which delivers further steps that take the lock.
  if (window) window->setTitle(title);
}

void ODProgressListener::progressDidChange(SInt64 reported) {
  std::shared_ptr<ODProgressWindowController> opened;
  // What the window is to show, gathered under the lock and shown after it.
  std::shared_ptr<ODProgressWindowController> window;
  std::string title;
  SInt64 current = 0;
  std::optional<double> usedTime, restTime;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    wasProgressReceived_ = true;
    current = progress_;
    if (current == kProgressEndCode) return;
    const double now = clock_.now();
    if (!progressWC_ && now - startDate_ > 3.0 && current <= 69) {
      startProgressDate_ = now;
      lastUpdateDate_ = now;
      startProgress_ = current;
      opened = ODProgressWindowController::progressWindowController();
      opened->setHasStopButton(hasStopButton_);
      opened->setWindowTitle(jobTitle_);
      opened->setStartProgressValue(current);
      opened->awakeFromNib();
      progressWC_ = opened;
    } else {
      if (reported < current) return;  // an older report overtaken by a newer one
      window = progressWC_;
      title = title_;
      if (now - lastUpdateDate_ > 0.9) {
        lastUpdateDate_ = now;
        if (window) {
          usedTime = now - startDate_;
          if (current > 5 && current > startProgress_) {
            const double t = now - startProgressDate_;
            restTime = std::max(0.0, double(100 - startProgress_) * t / double(current - startProgress_) - t);
          }
        }
      }
    }
  }
  // Runs the window modally; returns when the end step closes it.
  if (opened) {
    hostServices().runProgressWindow(opened);
    return;
  }
  if (!window) return;
  window->setTitle(&title);
  window->setProgressValue(current);
  if (usedTime) window->setUsedTime(*usedTime);
  if (restTime) window->setRestTime(*restTime);
}

void ODProgressListener::finishProgress() {
  const HostServices& host = hostServices();
  std::shared_ptr<ODProgressWindowController> window;
  std::shared_ptr<void> context;
  DidEnd didEnd;
  bool stopped = false;
  bool send = false;
  std::uint64_t token = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    std::swap(token, activityToken_);
    if (!wasFinished_) {
      wasFinished_ = true;
      progress_ = kProgressEndCode;
      window = std::move(progressWC_);
      progressWC_.reset();
      stopped = window && window->stopProgressFlag();
      context = std::move(context_);
      context_.reset();
      didEnd = didEnd_;
      send = didEnd && (!hadTarget_ || !target_.expired());
    }
  }
  if (token) host.endActivity(token);
  if (window) host.closeProgressWindow(window);
  if (send) didEnd(stopped, context);
}

std::string ODProgressListener::title() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return title_;
}

std::shared_ptr<ODProgressWindowController> ODProgressListener::progressWC() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return progressWC_;
}

bool ODProgressListener::wasFinished() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return wasFinished_;
}

bool ODProgressListener::wasProgressReceived() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return wasProgressReceived_;
}

SInt64 ODProgressListener::startProgress() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return startProgress_;
}

bool ODProgressListener::hasStopButton() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return hasStopButton_;
}

}  // namespace od
