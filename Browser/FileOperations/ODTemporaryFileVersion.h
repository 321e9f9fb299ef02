// A copy of a file's current contents kept so that a command that rewrites the file in
// place can be undone. The copies live in the version store, "Versions" in the
// program's cache folder ($XDG_CACHE_HOME/Ordalith), as clones of the file where the
// file system shares blocks, else as copies that keep the file's holes. A copy that is
// not a clone must leave the store's volume the reserve the undo store keeps, or it is not
// made: the version then names why, and a command that needs it leaves the file alone.
// Each process keeps its copies in a folder of its own that
// it holds locked while it runs; the folders of runs that ended without cleaning up are
// swept when the store is first used.
//
// Restoring puts the copy back through a temporary beside the file and a rename, and
// takes the copy out of the store only once the file was replaced. A version freed
// without being restored leaves the file alone and goes from the store in the
// background.
#pragma once

#include <memory>
#include <mutex>
#include <string>

namespace od {

class ODTemporaryFileVersion {
 public:
  using Ptr = std::shared_ptr<ODTemporaryFileVersion>;
  /// A version of the file's current contents; the object exists also when no copy could
  /// be made (restoring it then does nothing).
  static Ptr addVersionOfItemAtURL(const std::string& path);
  explicit ODTemporaryFileVersion(const std::string& path);
  ~ODTemporaryFileVersion();
  ODTemporaryFileVersion(const ODTemporaryFileVersion&) = delete;
  ODTemporaryFileVersion& operator=(const ODTemporaryFileVersion&) = delete;

  /// Puts the kept contents back into the file and removes the copy from the store;
  /// true when the file was replaced. A failed replacement keeps the copy and logs.
  bool restoreVersion();
  /// Removes the copy from the store without touching the file.
  void removeVersion();

  bool hasVersion() const;
  /// Why no copy is held of a regular file (no room for it, the copy failed); empty when
  /// a copy is held or the path named no regular file.
  const std::string& failureReason() const { return _failureReason; }
  const std::string& fileURL() const { return _fileURL; }
  /// The store's folder, and the folder of this process's copies.
  static std::string versionStoreFolder();
  static std::string runFolder();
  /// Removes the folders of runs that no longer hold their lock. Answers how many went.
  static int sweepAbandonedVersions();
  /// The same on a thread of its own (the interface calls it at start).
  static void sweepAbandonedVersionsInBackground();
  /// Waits until the background removals queued so far are done (tests, shutdown).
  static void waitForBackgroundRemovals();

 private:
  mutable std::mutex lock_;
  std::string _fileVersion;  // the copy's path in the store; empty when none is held
  std::string _fileURL;
  std::string _failureReason;
};

}  // namespace od
