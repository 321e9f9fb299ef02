/*
 * Runs a job on a detached thread of its own, reports its end on the main thread, and keeps a text
 * log limited by lines. startInBackground stores the end callback and the activity token before
 * the thread exists; once the job returns, finishProgress gives the token back and passes 0 to the
 * callback. A listener has room for one run's state, so a new start belongs after the previous
 * finish.
 */
#include "Batch/AutoConvert/ODAutoConvertProgressListener.h"

#include <pthread.h>

#include <memory>
#include <mutex>

#include "Backend/Utils/StringLists/Localization.h"
#include "Bridge/Runtime/ODMainQueue.h"

namespace od {
namespace {

std::mutex gActivityMutex;
ODAutoConvertActivity gActivity;

struct ListenerJob {
  std::function<void()> work;
  ODAutoConvertProgressListener* listener;
};

// Takes ownership of the argument, so it is freed both on the new thread and when called directly.
void* runListenerJob(void* argument) {
  std::unique_ptr<ListenerJob> job(static_cast<ListenerJob*>(argument));
  job->work();
  // Copied out because the job is freed on return, possibly before the main thread gets to the
  // block; the listener itself must still exist then.
  ODAutoConvertProgressListener* listener = job->listener;
  performOnMainThread([listener] { listener->finishProgress(); });
  return nullptr;
}

}  // namespace

void setAutoConvertActivity(ODAutoConvertActivity activity) {
  std::lock_guard guard(gActivityMutex);
  gActivity = std::move(activity);
}

ODAutoConvertProgressListener& ODAutoConvertProgressListener::sharedInstance() {
  static ODAutoConvertProgressListener* listener = new ODAutoConvertProgressListener;  // process lifetime
  return *listener;
}

void ODAutoConvertProgressListener::startInBackground(std::function<void()> job, const std::string& progressTitle,
                                                      bool /*progressHasStopButton: no window to show it in*/,
                                                      std::optional<std::size_t> stackSize, bool userActivity,
                                                      std::function<void(int)> didEnd) {
  // All run state is set before the thread is created, since a short job can finish at once.
  wasFinished_ = false;
  title_ = progressTitle;
  block_ = std::move(didEnd);
  if (userActivity) {
    activityReason_ = progressTitle.empty() ? getLocalizedString("ordalith operation") : progressTitle;
    ODAutoConvertActivity activity;
    {
      std::lock_guard guard(gActivityMutex);
      activity = gActivity;
    }
    if (activity.begin) {
      // Ends an activity still held from an earlier run; overwriting its token would leave no way
      // to end it.
      if (activityToken) activityToken();
      activityToken = activity.begin(activityReason_);
    }
  }
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  // pthread_attr_setstacksize refuses sizes below the minimum, so a smaller request keeps the
  // default.
  if (stackSize && *stackSize >= std::size_t(PTHREAD_STACK_MIN)) pthread_attr_setstacksize(&attributes, *stackSize);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  auto* argument = new ListenerJob{std::move(job), this};
  pthread_t thread;
  const int failed = pthread_create(&thread, &attributes, runListenerJob, argument);
  pthread_attr_destroy(&attributes);
  if (failed) {
    // No thread: the job runs here, so that its end still comes.
    runListenerJob(argument);
  }
}

void ODAutoConvertProgressListener::finishProgress() {
  // Comes before the finished check, so a repeated call still ends an activity but never runs the
  // callback twice.
  if (activityToken) {
    activityToken();
    activityToken = nullptr;
  }
  if (wasFinished_) return;
  wasFinished_ = true;
  if (auto block = std::move(block_)) {
    // A moved-from std::function has an unspecified value, so it is emptied explicitly. The
    // callback can then start a new run that stores its own.
    block_ = nullptr;
    performOnMainThread([block = std::move(block)] { block(0); });
  }
}

// ---- The log --------------------------------------------------------------------------

ODAutoConvertLog& ODAutoConvertLog::sharedLog() {
  static ODAutoConvertLog* log = new ODAutoConvertLog;  // process lifetime
  return *log;
}

// An unfinished last line counts too: "a\nb" and "a\nb\n" both give 2, and empty text gives 0.
std::size_t ODAutoConvertLog::lineCount() const {
  std::size_t lines = 0;
  for (char c : text_)
    if (c == '\n') ++lines;
  if (!text_.empty() && text_.back() != '\n') ++lines;
  return lines;
}

void ODAutoConvertLog::appendLogMessage(const std::string& message) {
  const std::size_t count = lineCount();
  if (maxLineCount_ > 0 && std::int64_t(count) >= maxLineCount_) {
    // Makes room for one more line: with a limit of 3 and 5 lines present, 5 - 3 + 1 = 3 are
    // dropped and 2 stay. A limit of 0 or less never trims.
    std::size_t drop = count - std::size_t(maxLineCount_) + 1;
    std::size_t at = 0;
    while (drop > 0 && at < text_.size()) {
      const std::size_t end = text_.find('\n', at);
      at = end == std::string::npos ? text_.size() : end + 1;
      --drop;
    }
    text_.erase(0, at);
  }
  // No line break is added, so the message must bring its own.
  text_ += message;
  if (observer_) observer_();
}

void ODAutoConvertLog::clearLog() {
  text_.clear();
  if (observer_) observer_();
}

}  // namespace od
