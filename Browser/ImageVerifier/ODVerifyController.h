// The verifier's checker: each request checks the next file the store says is due, on
// the checker's own serial queue, and writes the result into every record of that file.
// A file's first check stores its SHA-1 and asks the image loader to read it (the format
// check); each later check, once the re-check interval has passed, compares the SHA-1 (the
// checksum check). ODImageVerifierDriver paces the requests so that the checker works about
// the share "ODBrowserVerifyLoadFactor" of the time.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Backend/Utils/SerialQueue.h"
#include "Bridge/Runtime/ODMainQueue.h"

namespace od {

class ODImageVerifierDBManager;

/// The SHA-1 of the file's contents, read in chunks of up to 4 MiB (never whole, never
/// mapped), the next chunk read on the pool while the current one is hashed; none when the
/// file cannot be opened or read.
std::optional<std::vector<std::uint8_t>> sha1OfFile(const std::string& path);

class ODVerifyController {
 public:
  /// The checker of the process's store (null store: requests do nothing).
  static ODVerifyController& verifyController();
  /// A checker of the store; the loader answers whether the image loader reads the file
  /// (tests give their own; by default the program's loader, silently).
  explicit ODVerifyController(ODImageVerifierDBManager* store,
                              std::function<bool(const std::string& path)> loader = nullptr);
  ~ODVerifyController();
  ODVerifyController(const ODVerifyController&) = delete;
  ODVerifyController& operator=(const ODVerifyController&) = delete;

  /// Queues one step and returns; when it has ended, block runs through post (the main
  /// queue by default) with the step's duration in nanoseconds and whether a file was
  /// checked. Nothing happens while the checker is stopping.
  void checkNextItemAndNotify(std::function<void(std::uint64_t nanoseconds, bool checked)> block,
                              std::function<void(std::function<void()>)> post = nullptr);
  /// Refuses new steps, waits for the queued ones to end, then accepts again.
  void finishProcessing();
  bool stopFlag() const { return stop_; }
  void setStopFlag(bool stop) { stop_ = stop; }

  /// One step on the calling thread: whether a file was checked.
  bool checkNextItem();
  /// Where notifications go to the main queue; tests run them at once.
  void setMainQueuePosterForTesting(std::function<void(std::function<void()>)> post) { post_ = std::move(post); }

 private:
  void postOnMain(std::function<void()> work);
  ODImageVerifierDBManager* store_;
  std::function<bool(const std::string&)> loader_;
  std::function<void(std::function<void()>)> post_;
  std::atomic<bool> stop_{false};
  SerialWorkQueue queue_{"com.quenbright.ordalith9.imageverifier.verifier"};
};

/// The next pause after a step: 60 s when nothing was checked, else (1/L - 1) times the
/// step's duration, at least the minimum delay (L: the load factor, kept within (0, 1]).
double verifierDelayAfterStep(bool checked, std::uint64_t nanoseconds, double loadFactor, double minDelay);

/// Paces the checker on the main queue while "ODBrowserImageVerifier" is on: one step, then
/// the pause verifierDelayAfterStep gives, again and again.
class ODImageVerifierDriver {
 public:
  static ODImageVerifierDriver& shared();
  ODImageVerifierDriver(ODVerifyController& checker, std::function<bool()> enabled);
  /// Cancels a pending step and arms one after the delay (seconds).
  void arm(double delay);
  /// Cancels the pending step.
  void cancel();
  bool isArmed() const { return pending_ != 0; }

 private:
  void fire();
  ODVerifyController& checker_;
  std::function<bool()> enabled_;
  DelayedCallId pending_ = 0;
};

}  // namespace od
