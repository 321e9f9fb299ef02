// The background side of watched-folder conversion: the listener starts one run at a
// time on a thread of its own (with the stack size asked for), holds an activity that
// keeps the system from idling while the run lasts, and delivers the run's end once,
// on the main queue. The log keeps the lines the monitor writes (one per file and
// preset), at most maxLineCount of them, the oldest dropped first; the log window
// shows it and lives on after its window closes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace od {

/// How the interface holds the system awake: begin answers the end of the activity
/// (none where the system offers nothing).
struct ODAutoConvertActivity {
  std::function<std::function<void()>(const std::string& reason)> begin;
};
void setAutoConvertActivity(ODAutoConvertActivity activity);

class ODAutoConvertProgressListener {
 public:
  /// The shared listener; main thread.
  static ODAutoConvertProgressListener& sharedInstance();

  /// Starts the job on a new thread; the end block then runs on the main queue with 0.
  /// An empty title gives the activity the reason "ordalith operation".
  void startInBackground(std::function<void()> job, const std::string& progressTitle, bool progressHasStopButton,
                         std::optional<std::size_t> stackSize, bool userActivity,
                         std::function<void(int)> didEnd);
  /// The job's end: the activity ends, and the end block is delivered unless it was
  /// already; main thread.
  void finishProgress();

  const std::string& title() const { return title_; }
  bool holdsActivity() const { return bool(activityToken); }
  /// The reason of the last activity begun.
  const std::string& activityReason() const { return activityReason_; }

 private:
  std::function<void(int)> block_;
  bool wasFinished_ = true;
  std::function<void()> activityToken;
  std::string title_;
  std::string activityReason_;
};

class ODAutoConvertLog {
 public:
  static ODAutoConvertLog& sharedLog();

  /// Appends the text as it is; when the log holds maxLineCount lines or more, the
  /// oldest go first so that the text ends with at most that many. Main thread.
  void appendLogMessage(const std::string& message);
  void clearLog();
  const std::string& text() const { return text_; }
  /// Every line, also a last one without its line end.
  std::size_t lineCount() const;
  std::int64_t maxLineCount() const { return maxLineCount_; }
  void setMaxLineCount(std::int64_t count) { maxLineCount_ = count; }
  /// Told after every change (the window shows the text).
  void setObserver(std::function<void()> observer) { observer_ = std::move(observer); }

 private:
  std::string text_;
  std::int64_t maxLineCount_ = 1000;
  std::function<void()> observer_;
};

}  // namespace od
