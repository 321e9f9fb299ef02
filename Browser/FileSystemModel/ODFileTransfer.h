// The file operations' own transfers: copying, moving or trashing one item (a file, a
// folder with everything in it, or a symbolic link as a link) on a worker thread that
// reports its stages and byte counts back.
//
// A copy is written under a temporary name in the destination folder and renamed into
// place at the end, so the final name never holds a partial copy and an item it
// replaces stays as it was until the copy is complete. Moves are renames within one file
// system, and a copy followed by deleting the source across file systems. A stopped
// transfer removes what it wrote and reports userCanceledErr.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

enum class ODTransferKind { copy, move, trash };

/// An entry inside a transferred folder that was not copied (a pipe, socket or device):
/// its path where it lies, and its kind in words ("it is a named pipe (FIFO)").
struct ODTransferLeftOut {
  std::string path, reason;
  bool operator==(const ODTransferLeftOut&) const = default;
};

/// One report of a running transfer.
struct ODTransferStatus {
  /// 1 preflighting, 2 running, 3 complete.
  int stage = 0;
  OSErr error = 0;
  /// The item reported on: the source while running or after a failure, the new item
  /// once complete.
  std::string url;
  /// Bytes of the item copied so far (all of it once complete).
  std::uint64_t bytesCompleted = 0;
  /// After a failure: why, read from the file system on the transfer's own thread
  /// (transferFailureReason), and whether the item is a folder.
  std::string failure;
  bool folder = false;
  /// Where the item that the transfer replaced now lies in the Trash, and the path it had
  /// (none when nothing was replaced).
  std::string replacedInTrash, replacedPath;
  /// Once complete: the entries inside the item that were not copied with it.
  std::vector<ODTransferLeftOut> leftOut;
};

class ODFileTransfer {
 public:
  /// Called on the worker thread with each report; the last one has stage 3.
  using StatusCallback = std::function<void(const ODTransferStatus&)>;

  /// A transfer of the item at source into destinationFolder under newName (both unused
  /// for trash). With overwrite an item of that name is put into the Trash once the new
  /// item is ready to take its place (never removed for good); without it the
  /// transfer fails with dupFNErr. Running reports come at most every statusInterval
  /// seconds (0: only the preflight and the completion).
  ODFileTransfer(ODTransferKind kind, std::string source, std::string destinationFolder, std::string newName,
                 bool overwrite, double statusInterval, StatusCallback callback);
  /// Stops the worker (see stop) and waits for it.
  ~ODFileTransfer();
  ODFileTransfer(const ODFileTransfer&) = delete;
  ODFileTransfer& operator=(const ODFileTransfer&) = delete;

  /// Starts the worker thread; once only.
  void start();
  /// Asks the worker to stop: an unfinished copy is removed and the transfer completes
  /// with userCanceledErr. A transfer that already placed its item completes normally.
  void stop();

 private:
  void run(std::stop_token stop);

  const ODTransferKind kind_;
  const std::string source_, destinationFolder_, newName_;
  const bool overwrite_;
  const double statusInterval_;
  StatusCallback callback_;
  std::jthread worker_;
};

/// Runs one transfer on the calling thread (the synchronous sidecar transfers). The new
/// item's path goes to *newPath on success. With replacedInTrash an item it replaces goes
/// into the Trash and where it lies there to *replacedInTrash; without it the item is
/// replaced for good (a kept version put back over its file).
OSErr transferItemNow(ODTransferKind kind, const std::string& source, const std::string& destinationFolder,
                      const std::string& newName, bool overwrite, std::string* newPath = nullptr,
                      std::string* replacedInTrash = nullptr);

/// Removes an item for good: a folder with everything in it, a link as a link.
OSErr removeItemPermanently(const std::string& path);

/// A copy in progress lies in its destination folder under a hidden name of the process
/// (".od-copy-PID-N") and is listed in the process's journal in the cache's "Transfers"
/// folder until it has its name. Removes what the journals of processes no longer running
/// list (a copy killed half way), and those journals; the program calls it at its start.
void sweepAbandonedCopies();
/// The folder of the journals (tests); empty without a cache folder.
std::string copyJournalFolder();

/// What moves an item into the Trash (moveFSRefToTrash). Tests put in one that answers
/// for a volume without a Trash; null puts the real one back.
using TrashItemFunction = OSErr (*)(const std::string& path, std::string* trashedPath);
void setTrashItemFunctionForTesting(TrashItemFunction trash);

/// Called on the worker thread after each step of a data copy with the bytes copied so
/// far of the item; tests hold a transfer at a chosen point with it. Null for none.
void setTransferStepObserverForTesting(std::function<void(std::uint64_t bytesCopied)> observer);

}  // namespace od
