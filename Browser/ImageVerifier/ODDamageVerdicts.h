// The browser's "Damaged Files" and "Files with Warnings" filters ask here what is known of
// a file: the verifier's store when it has checked the file, else a format check made for
// the filter (the picture decoded to its end, then the image loader). Verdicts are kept by
// path with the size and time the file had when judged, so a file changed since is judged
// again; the checks run off the main thread, a batch at a time on the pool, and each
// batch's end is posted as kODDamageVerdictsChangedNotification on the main queue.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "Backend/Utils/SerialQueue.h"
#include "Browser/ImageVerifier/ODVerifyController.h"

namespace od {

class ODImageVerifierDBManager;

inline constexpr const char* kODDamageVerdictsChangedNotification = "ODDamageVerdictsChanged";

class ODDamageVerdicts {
 public:
  enum Verdict : int { kPending = 0, kSound = 1, kDamaged = 2, kWarning = 3 };

  /// The process's verdicts over the process's store.
  static ODDamageVerdicts& shared();
  /// Verdicts over the store (may be null); check is the format check (formatCheckOfFile by default).
  explicit ODDamageVerdicts(ODImageVerifierDBManager* store,
                            std::function<ODFormatCheckResult(const std::string&)> check = nullptr);
  ~ODDamageVerdicts();
  ODDamageVerdicts(const ODDamageVerdicts&) = delete;
  ODDamageVerdicts& operator=(const ODDamageVerdicts&) = delete;

  /// The verdict on the file as it is now; kPending while it is being judged (the first
  /// ask of a file, or of one changed since, queues its check). Any thread.
  int verdictOf(const std::string& path);
  /// What was found wrong with a damaged file (empty otherwise).
  std::string reasonOf(const std::string& path);
  /// Waits for the queued checks (tests).
  void drain() { queue_.drain(); }
  /// Where the batches' ends are posted; tests run them at once.
  void setMainQueuePosterForTesting(std::function<void(std::function<void()>)> post) { post_ = std::move(post); }

 private:
  struct Entry {
    std::int64_t size = -1;
    std::int64_t modSeconds = 0, modNanoseconds = 0;
    int verdict = kPending;
    std::string reason;
  };
  void judgeQueued();
  ODImageVerifierDBManager* store_;
  std::function<ODFormatCheckResult(const std::string&)> check_;
  std::function<void(std::function<void()>)> post_;
  std::mutex lock_;
  std::unordered_map<std::string, Entry> entries_;
  std::vector<std::string> queued_;
  bool scheduled_ = false;
  SerialWorkQueue queue_{"com.quenbright.ordalith9.imageverifier.verdicts"};
};

}  // namespace od
