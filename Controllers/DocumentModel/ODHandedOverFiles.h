// Copies of pictures handed to another program (Image > Edit with External Editor). They
// are the user's as soon as the other program may change them: they live in a folder of
// the user's state folder that no temporary sweep reaches, each with a note of the file
// as it was handed over (beside it, hidden). Each copy has a name of its own, never given
// out again. A copy still as it was handed over goes at Quit or, after a run that ended
// without one, at the next start, once no other program holds it; a changed copy goes
// only when the user says so, and one kept is asked about again only once it changes. A
// copy this program saved is the user's own file: let go, never asked about or removed.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Controllers/DocumentModel/ODDocument.h"

namespace od {

class ODHandedOverFiles {
 public:
  static ODHandedOverFiles& shared();

  /// The folder of the copies (made when missing); empty when it cannot be made.
  static std::string folder();
  /// A path in the folder for a copy with that extension, named as no other hand-over of
  /// this run or any other was: a name once handed over is never given out again.
  std::string freshPath(const std::string& extension);
  /// Whether a program other than this one has the file open or was started on it.
  static bool heldByAnotherProgram(const std::string& path);
  /// The copy at path is handed over as it is now: its note is written beside it. False
  /// when the file is not there or the note cannot be written, with the system's reason
  /// in reason (errno's value).
  bool noteHandedOver(const std::string& path, int* reason = nullptr);
  /// The copy at path was never handed over after all (its program did not start): it
  /// goes with its note.
  void withdraw(const std::string& path) { forget(path, true); }
  /// The document at path was written by this program (the user's save, Save As, Save To
  /// or autosave onto a copy): a handed-over copy there is the user's file from now on,
  /// let go without being removed, never asked about or swept as the other program's.
  /// Safe from any thread.
  void savedHere(const std::string& path);
  /// Whether the copy was changed since it was handed over (false for one that is gone).
  bool changedSinceHandedOver(const std::string& path) const;
  /// The copies this run knows of, handed over here or left by an ended run.
  std::vector<std::string> paths();

  /// The quit's question: each copy changed since it was handed over is kept, opened in a
  /// window (the quit stops) or deleted, as the user says. True when the quit may go on.
  /// A copy the user saved here is not among them (see savedHere).
  bool mayQuit();
  /// After the quit was agreed: the copies still as they were handed over go with their
  /// notes, unless another program still holds them; a changed one stays.
  void removeUnchanged();
  /// At the start: the copies of runs that ended (their process is gone) that are still
  /// as handed over and held by no other program go; the changed ones are taken over, so that this run's Quit asks.
  /// Answers how many went.
  int sweepLeftovers();
  /// At the start, after the sweep: the changed copies it took over are offered back, as
  /// the other work an ended run kept is: Open shows them in their windows, Delete removes
  /// them, Keep (or no answer) leaves them where they are, asked about again (by a start
  /// or a Quit) only once they change.
  void offerTakenOver();

 private:
  struct Entry {
    std::string path;
    ODDocument::FileStamp stamp;
    /// The file as it was when the user answered Keep (kept in the note): asked again only
    /// once it changes.
    std::optional<ODDocument::FileStamp> kept;
  };
  static std::string notePath(const std::string& path);
  static std::optional<Entry> readNote(const std::string& path, long* process);
  bool writeNote(const std::string& path, const ODDocument::FileStamp& stamp,
                 const std::optional<ODDocument::FileStamp>& kept, int* reason = nullptr);
  /// The user's Keep of the copy as it is now, written into its note.
  void keep(const std::string& path, const std::optional<ODDocument::FileStamp>& now);
  void forget(const std::string& path, bool removeFile);
  /// The copies savedHere named since the last call are let go (their files stay).
  void letGoSaved();
  std::vector<Entry> entries_;
  /// The changed copies of ended runs the sweep took over, not yet offered.
  std::vector<std::string> takenOver_;
  /// This run's part of the copies' names, and how many it has handed over.
  std::string runName_;
  unsigned handedOverCount_ = 0;
  /// Copies saved here not yet let go: a save can end on a worker thread.
  std::mutex savedMutex_;
  std::vector<std::string> saved_;
};

}  // namespace od
