/*
 * Answers from memory what is known of a file's damage and judges files it has not yet seen on a
 * serial queue. An ask compares the file's size and modification time with the entry kept for its
 * path; a mismatch queues the path and answers kPending. The queued job takes paths in batches,
 * judges them in parallel, writes the results back and posts a notification, so that callers ask
 * again. One mutex guards the entries, the queue of paths and the scheduled flag, and is not held
 * while files are judged.
 */
#include "Browser/ImageVerifier/ODDamageVerdicts.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "Backend/Utils/WorkerPool.h"
#include "Bridge/Runtime/ODMainQueue.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Browser/ImageVerifier/ODImageVerifierDBManager.h"
#include "Browser/ImageVerifier/ODURLExtensions.h"

namespace od {

namespace {

/// Files judged in one round on the pool: a round's end tells the views.
constexpr std::size_t kBatch = 32;

}  // namespace

ODDamageVerdicts& ODDamageVerdicts::shared() {
  static ODDamageVerdicts* verdicts = new ODDamageVerdicts(ODImageVerifierDBManager::sharedManager());  // process lifetime
  return *verdicts;
}

ODDamageVerdicts::ODDamageVerdicts(ODImageVerifierDBManager* store,
                                   std::function<ODFormatCheckResult(const std::string&)> check)
    : store_(store), check_(std::move(check)) {
  if (!check_) check_ = formatCheckOfFile;
}

// A queued job holds a bare this pointer, so it has to finish before the members it uses are
// destroyed.
ODDamageVerdicts::~ODDamageVerdicts() { queue_.drain(); }

int ODDamageVerdicts::verdictOf(const std::string& path) {
  struct stat st;
  // A missing path or a folder counts as sound and gets no entry; stat follows links, so a link is
  // judged by its target.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return kSound;
  std::lock_guard guard(lock_);
  Entry& e = entries_[path];
  // A fresh entry has size -1, which no file has, so even an empty file fails this test on its
  // first ask.
  if (e.size == std::int64_t(st.st_size) && e.modSeconds == st.st_mtim.tv_sec && e.modNanoseconds == st.st_mtim.tv_nsec)
    return e.verdict;
  // New, or changed since it was judged: judged (again) off this thread.
  e.size = std::int64_t(st.st_size);
  e.modSeconds = st.st_mtim.tv_sec;
  e.modNanoseconds = st.st_mtim.tv_nsec;
  // With the new size and time already stored, further asks match above and return kPending
  // without queueing the path twice.
  e.verdict = kPending;
  e.reason.clear();
  queued_.push_back(path);
  if (!scheduled_) {
    scheduled_ = true;
    queue_.async([this] { judgeQueued(); });
  }
  return kPending;
}

std::string ODDamageVerdicts::reasonOf(const std::string& path) {
  std::lock_guard guard(lock_);
  auto it = entries_.find(path);
  return it == entries_.end() ? std::string() : it->second.reason;
}

void ODDamageVerdicts::judgeQueued() {
  for (;;) {
    std::vector<std::string> batch;
    {
      std::lock_guard guard(lock_);
      // With 70 paths waiting, the rounds take 32, 32 and 6; the next finds none and ends the job.
      const std::size_t n = std::min(kBatch, queued_.size());
      batch.assign(queued_.begin(), queued_.begin() + std::ptrdiff_t(n));
      queued_.erase(queued_.begin(), queued_.begin() + std::ptrdiff_t(n));
      if (batch.empty()) {
        // Cleared under the lock that found the queue empty, so a path added afterwards schedules
        // a new job instead of being stranded.
        scheduled_ = false;
        return;
      }
    }
    // Each task writes only its own index, so the tasks need no lock; a slot left untouched means
    // sound.
    std::vector<int> verdicts(batch.size(), kSound);
    std::vector<std::string> reasons(batch.size());
    forPoolTasks(batch.size(), [&](std::size_t i) {
      const std::string& path = batch[i];
      // What the verifier found, when it has checked the file as it is now (its record's
      // size and time are the file's): a file changed since is judged here again.
      if (store_) {
        const std::string resolved = URLByResolvingSymlinksAndAliasInPath(path).value_or(path);
        std::optional<std::int64_t> format, checksum;
        std::string damage;
        if (store_->fetchCurrentItemAtPath(resolved, &format, &checksum, &damage) && format.value_or(0) != 0) {
          if (ODImageVerifierDBManager::corruptedItemStatus(format, checksum)) {
            verdicts[i] = kDamaged;
            reasons[i] = std::move(damage);
          } else if (ODImageVerifierDBManager::warningItemFormatStatus(format, checksum)) {
            verdicts[i] = kWarning;
          }
          return;
        }
      }
      ODFormatCheckResult result = check_(path);
      if (result.status == kODVerifyStatusDamaged) {
        verdicts[i] = kDamaged;
        reasons[i] = std::move(result.damage);
      } else if (result.status != 2) {
        verdicts[i] = kWarning;
      }
    });
    {
      std::lock_guard guard(lock_);
      for (std::size_t i = 0; i < batch.size(); ++i) {
        auto it = entries_.find(batch[i]);
        // A file asked for again meanwhile (changed) waits for its own check.
        if (it == entries_.end() || std::find(queued_.begin(), queued_.end(), batch[i]) != queued_.end()) continue;
        it->second.verdict = verdicts[i];
        it->second.reason = std::move(reasons[i]);
      }
    }
    auto tell = [] {
      ODNotificationCenter::defaultCenter().postNotificationName(kODDamageVerdictsChangedNotification, nullptr, {});
    };
    if (post_) post_(tell);
    else performOnMainThread(tell);
  }
}

}  // namespace od
