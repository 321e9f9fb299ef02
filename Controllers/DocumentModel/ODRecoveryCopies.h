// Copies of the user's unsaved work kept while a plug-in module runs, and when the
// program is told to end (logout, a process manager). A module is native code in the
// program's process, and one that crashes takes every window with it: before the program
// first calls into a module, each holder of unsaved work (the documents, each by its kind,
// and the holders registered here: the scanner's pages, the composer's changes) writes its
// copy to a folder of the user's state folder, and the copies go once the run has ended.
// Copies found at the next start are what a crash or an ending left: the user opens them
// again (as new, unsaved documents) or lets them go.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace od {

class ODDocument;

class ODRecoveryCopies {
 public:
  static ODRecoveryCopies& shared();

  /// The folder of the copies (made when missing); empty when it cannot be made.
  static std::string folder();
  /// One piece of unsaved work: the name it is shown by, the extension of its copy and
  /// the write of the copy to the path given.
  struct Work {
    std::string name;
    std::string extension;
    std::function<bool(const std::string& path)> write;
    /// Offered back in the composer (a photo with its adjustments), not as a document.
    bool inComposer = false;
    /// The open document it is the work of, for the length of one keep.
    const ODDocument* document = nullptr;
    /// The file the work is of (the composer's photo, a document's file), noted beside the
    /// copy.
    std::string source = {};
  };
  /// Main thread: a holder answers its unsaved work (none: nothing unsaved).
  using Holder = std::function<std::vector<Work>()>;
  std::uint64_t addHolder(Holder holder);
  void removeHolder(std::uint64_t token);
  /// Main thread: writes a copy of each open document with unsaved changes and of each
  /// holder's unsaved work (and of one copied before and changed since); answers how many
  /// copies this run holds.
  std::size_t keepUnsavedWork();
  /// A piece of work the last keep could not write: its name and why (the writer's own
  /// words where it had any).
  struct NotKept {
    std::string name;
    std::string reason;
  };
  /// Main thread: what the last keep could not write (none: every piece was kept).
  const std::vector<NotKept>& notKept() const { return notKept_; }
  /// Main thread, the program told to end: the unsaved work is written and kept for the
  /// next start, which says it was kept when Ordalith was ended.
  std::size_t keepWhenEnded();
  /// At the start: the record of what an end of this run could not keep, made now at its
  /// full size, so that writing it at the end needs no room a full disk would refuse.
  /// When it cannot be made the user is told at once (an end would lose work unsaid);
  /// answers whether it was made.
  static bool reserveEndRecord();
  /// At the start: tells what ended runs could not keep and why (their records), then
  /// removes the records of runs that are over.
  static void tellNotKeptAtEnd();
  /// At a quit that asked for the work: this run's record goes.
  static void dropEndRecord();
  /// Any thread: the copies this run wrote go (the module returned).
  void letGo();
  /// Main thread: while a module runs (between the keep and the let go), the copies are
  /// written again (a picture the module delivered opened meanwhile).
  void refreshWhileRunning();
  /// The copies a run that ended without letting them go left, oldest first.
  static std::vector<std::string> leftovers();
  /// The files the leftovers are the unsaved work of (the ones whose file is known).
  static std::set<std::string> leftoverSources();
  /// At the start: asks about the leftovers; Open shows each in its window as a new,
  /// unsaved document (its copy stays until the user saves or discards it), Delete
  /// removes them, Keep leaves them for the next start.
  static void offerLeftovers();
  /// The start's tidying of what ended runs left (half-written copies, notes without a
  /// copy), without the question.
  static void tidyLeftovers();
  /// The questions alone: the note of work an ended run could not keep, then the offer of
  /// the copies still left (nothing when there are none).
  static void askAboutLeftovers();
  /// Main thread: the copy stays this run's while the document opened from it holds
  /// unsaved work, and goes when the user lets the work go (saves it under any name, or
  /// closes the document) or a later copy of the document is kept in its place.
  void adoptCopy(const std::shared_ptr<ODDocument>& document, const std::string& path);
  /// Main thread: the document was saved or closes; the copy it was opened from goes.
  void documentLetGo(const ODDocument* document);
  /// Main thread: the copy of the composer's changes, given back, is this run's from now on
  /// (answers its path, with its note beside it): it stays until the composer's changes are
  /// written to their photo or discarded (composerCopyGone), or a later copy of them is kept
  /// when the program is told to end.
  std::string adoptComposerCopy(const std::string& path);
  void composerCopyGone(const std::string& path);

 private:
  std::vector<Work> unsavedWork() const;
  /// The copies open documents were given back from (a document that closes takes its
  /// copy along; an expired one leaves its copy for the next start).
  std::vector<std::pair<std::weak_ptr<ODDocument>, std::string>> adopted_;
  std::size_t nextAdopted_ = 0;
  /// The documents the last keep wrote a copy of (compared, never followed).
  std::vector<const ODDocument*> keptDocuments_;
  /// The last keep wrote a copy of the composer's changes.
  bool keptComposer_ = false;
  /// The copies the composer's changes shown were given back from.
  std::vector<std::string> adoptedComposer_;
  std::vector<std::pair<std::uint64_t, Holder>> holders_;
  std::uint64_t nextHolder_ = 0;
  std::mutex mutex_;
  std::vector<std::string> written_;
  bool running_ = false;
  std::vector<NotKept> notKept_;
};

}  // namespace od
