// Copies of the unsaved pictures kept while a plug-in module runs. A module is native
// code in the program's process, and one that crashes takes every window with it: before
// the program first calls into a module, each picture with unsaved changes is written to
// a folder of the user's state folder, and the copies go once the run has ended. Copies
// found at the next start are what a crash left: the user opens them again (as new,
// unsaved pictures) or lets them go.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace od {

class ODRecoveryCopies {
 public:
  static ODRecoveryCopies& shared();

  /// The folder of the copies (made when missing); empty when it cannot be made.
  static std::string folder();
  /// Main thread: writes a copy of each open picture with unsaved changes (and of one
  /// that was copied before and changed since); answers how many copies this run holds.
  std::size_t keepUnsavedDocuments();
  /// Any thread: the copies this run wrote go (the module returned).
  void letGo();
  /// Main thread: while a module runs (between the keep and the let go), the copies are
  /// written again (a picture the module delivered opened meanwhile).
  void refreshWhileRunning();
  /// The copies a run that ended without letting them go left, oldest first.
  static std::vector<std::string> leftovers();
  /// At the start: asks about the leftovers; Open shows each as a new, unsaved picture
  /// (and the copy goes), Delete removes them, Keep leaves them for the next start.
  static void offerLeftovers();

 private:
  std::mutex mutex_;
  std::vector<std::string> written_;
  bool running_ = false;
};

}  // namespace od
