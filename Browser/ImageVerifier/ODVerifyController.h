// The verifier's checker: each request checks the next file the store says is due, on
// the checker's own serial queue, and writes the result into every record of that file.
// A file's first check stores its SHA-1 and decodes it to its end (the format check: a
// JPEG, PNG or TIFF file through every scan, row or strip, then the image loader); each later check, once the re-check interval has passed, compares the SHA-1 (the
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

/// What a format check found: the format status (2 read, 3 not a picture the loader
/// reads, kODVerifyStatusDamaged) and, for a damaged picture, what was wrong.
struct ODFormatCheckResult {
  std::int64_t status = 3;
  std::string damage;
};
/// The program's format check: the picture decoded to its end (JPEG, PNG, TIFF), then
/// loaded by the image loader, silently; a load that reports data ending early or not
/// decoding is damage too.
ODFormatCheckResult formatCheckOfFile(const std::string& path);

class ODVerifyController {
 public:
  /// The checker of the process's store (null store: requests do nothing).
  static ODVerifyController& verifyController();
  /// A checker of the store; the loader makes the format check (tests give their own; by
  /// default formatCheckOfFile).
  explicit ODVerifyController(ODImageVerifierDBManager* store,
                              std::function<ODFormatCheckResult(const std::string& path)> loader = nullptr);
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
  std::function<ODFormatCheckResult(const std::string&)> loader_;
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
