// The one way the browser's consumers (catalogues, prints, movies, mail, slide shows,
// exports, conversions, uploads and the commands that write a picture back) read the
// pictures of a selection: each file is opened quietly on the calling thread (whatever a
// reader finds goes into the answer, never into an alert), judged by its readers' own
// verdict (whole, cut or damaged, or unreadable) and handed on only when whole. The files
// left out are kept in one list with their reasons, for the one notice the consumer
// shows when it has ended.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace od {

class ODBContextManager;
class ODDocumentData;

/// The files of a selection a consumer left out, in the order met, each with the
/// sentence that says why ("The file name is damaged and was skipped.").
/// The sentence of a file a command left as it was, ending by saying so once: a
/// reader's "... and was skipped." becomes "... and was left as it was.", a sentence
/// that says it already stays, any other gets " It was left as it was.".
std::string saidLeftAsItWas(std::string sentence);

class LeftOutFiles {
 public:
  struct File {
    std::string path, sentence;
  };
  void add(const std::string& path, const std::string& sentence);
  /// A file left out for the reason that the consumer gives in its own words.
  void addWithReason(const std::string& path, const std::string& reason);
  bool empty() const { return files_.empty(); }
  const std::vector<File>& files() const { return files_; }
  /// The user cancelled a question the consumer asked: the run stops there, and whoever
  /// started it answers as cancelled rather than as a failure of the file.
  void markCancelled() { cancelled_ = true; }
  bool cancelled() const { return cancelled_; }
  /// The one notice naming every file left out, a sentence each; empty when none was.
  std::string notice() const;

 private:
  std::vector<File> files_;
  bool cancelled_ = false;
};

/// A selection is a set of files, not of names: entries that reach one file (a link and
/// its target, two links, hard links; the same device and inode once links are followed)
/// are taken once, by the first entry met. Any thread.
class SelectionFiles {
 public:
  /// Whether the entry reaches a file no earlier entry reached; when not, leftOut names
  /// the two entries. An entry that reaches no file (missing, a dangling link) is taken,
  /// for its reader to name.
  bool takeOnce(const std::string& path, LeftOutFiles* leftOut);

 private:
  std::mutex lock_;
  std::map<std::pair<unsigned long long, unsigned long long>, std::string> seen_;
};

/// A run over a selection that changes its files: which entries reach one file is read
/// for all entries at once, before the first is changed (a writer that replaces a file
/// gives it a new inode, so that a later look would no longer see a link and its target
/// as one). Any thread.
class SelectionRun {
 public:
  explicit SelectionRun(std::vector<std::string> paths) : paths_(std::move(paths)) {}
  /// Whether the entry is worked on: false for an entry that reaches a file an earlier
  /// entry reached (named in leftOut), or an entry met already. The first call reads
  /// every entry's file.
  bool take(const std::string& path, LeftOutFiles* leftOut);

 private:
  std::once_flag read_;
  std::vector<std::string> paths_;
  std::map<std::string, std::string> sameAs_, repeated_;
  std::mutex lock_;
  std::vector<std::string> met_;
};

/// The entries that reach distinct files, in their order; the others named in leftOut.
std::vector<std::string> distinctSelectionFiles(const std::vector<std::string>& paths, LeftOutFiles* leftOut);

/// A run that moves or renames the selected entries as themselves (a link is moved as a
/// link, its file left where it is unless that was selected too) keeps every selected
/// link reaching its file: built before the run, it reads each link entry and the file it
/// reaches; mend() after the run finds the link and the file where the run put them (the
/// link's and the file's own folders, to a depth of three) and rewrites a link that no
/// longer reaches its file so that it does again, relative if it was relative. A link
/// that cannot be made to reach its file again is named in leftOut. Any thread.
class SelectionLinks {
 public:
  explicit SelectionLinks(const std::vector<std::string>& paths);
  /// The entries in their order, except that an entry that is itself the file comes before
  /// the links that reach it: entries that reach one file are taken once, by the file.
  static std::vector<std::string> filesBeforeLinks(const std::vector<std::string>& paths);
  void mend(LeftOutFiles* leftOut) const;

 private:
  struct Link {
    std::string path, fileBefore;
    unsigned long long device = 0, linkNode = 0, fileDevice = 0, fileNode = 0;
    bool relative = false;
  };
  std::vector<Link> links_;
};

/// Why the entry is no file a picture can be read from, as the rest of a notice's
/// sentence ("is empty and was skipped."), from the file system's own answer: a dangling
/// link, a missing entry, a folder, pipe, socket or device, an empty file, a file that
/// cannot be read (with the system's reason). Empty for a regular file with bytes that
/// opens for reading; nothing is read from the file.
std::string entryKindReason(const std::string& path);

/// The kind of an entry that is no file of data, as a browser names it ("named pipe",
/// "socket", "device", "dangling link"); empty for a file, a folder or a link that
/// reaches one. Nothing is opened.
std::string oddEntryKindName(const std::string& path);

/// Why a command that writes the file back must leave it as it was, as the rest of a
/// notice's sentence ("is read-only and was left as it was."): the file or its folder
/// cannot be written by the program's own rights (read-only, on a read-only volume).
/// Empty when both can be written. Nothing is read from the file.
std::string unwritableEntryReason(const std::string& path);

/// The picture of the file opened whole into a new document; null, with the file named
/// in leftOut, when it cannot be opened or opens only in part (cut short, damaged, a
/// shortened film). Quiet on the calling thread whichever thread it is.
std::shared_ptr<ODDocumentData> openSelectionPicture(ODBContextManager* context, const std::string& path,
                                                     LeftOutFiles* leftOut);

/// Whether the file's picture reads whole: the check before a command rewrites the file
/// in place or hands its bytes on unchanged (a lossless turn, a copy into an album). A
/// file that does not is named in leftOut.
bool selectionPictureIsWhole(ODBContextManager* context, const std::string& path, LeftOutFiles* leftOut);

/// The files of the paths that read whole, in their order, each file once; the rest
/// named in leftOut.
std::vector<std::string> wholeSelectionPictures(ODBContextManager* context, const std::vector<std::string>& paths,
                                                LeftOutFiles* leftOut);

}  // namespace od
