// The names an export run writes its outputs under. Each name is checked before its file
// is written: a name that an existing item holds (one of the run's own inputs, an output
// written earlier in the run, or any other file) is asked about as a conversion asks
// (Rename / Replace / Skip, and the same for every later clash), never written over
// unasked. Runs whose naming is a counter step past taken names instead. An item that is
// no regular file (a link above all: its target may be a photo) is never written over or
// through: its output takes a free name beside it.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace od {

class OutputNames {
 public:
  /// The name to write in the folder: the given one when nothing holds it, else the
  /// user's answer (a typed or numbered free name, or the same name to replace the item);
  /// nullopt to write nothing, the name then listed in skipped() (or the run stopped).
  std::optional<std::string> claim(const std::string& folder, const std::string& name);
  /// The answer was Stop (or the question was dismissed): the run writes nothing more.
  bool stopped() const { return stopped_; }
  /// The paths of the outputs not written because their names were taken.
  const std::vector<std::string>& skipped() const { return skipped_; }
  /// One sentence naming each output left unwritten, and each written beside an item that
  /// was no file to replace; empty when none was.
  std::string notice() const;

 private:
  enum class All { none, replace, skip, rename };
  All all_ = All::none;
  bool stopped_ = false;
  std::vector<std::string> skipped_;
  std::vector<std::pair<std::string, std::string>> besideItems_;  // the item's path, the name written
};

/// The names of outputs a command makes for itself where it asks nothing (a KML or a
/// sidecar beside its picture, a run's report, a catalogue's index): the name when
/// nothing holds it and the run has not given it yet, else the first free "base_n.ext".
/// Nothing already there is written over or through, and no two outputs of one run
/// share a name (two pictures of one stem get two files). Any thread.
class MadeOutputNames {
 public:
  /// The name the output takes in the folder.
  std::string place(const std::string& folder, const std::string& name);
  /// As place, but a regular file (not a link, and no file with another hard link) at the
  /// name that mayAddTo accepts keeps the name. mayAddTo accepts only what the command
  /// can tell is its own earlier output (by its contents), never any file of the name.
  std::string place(const std::string& folder, const std::string& name,
                    const std::function<bool(const std::string& path)>& mayAddTo);
  /// The path the output takes in place of path (its folder and a free name there).
  std::string placePath(const std::string& path);

 private:
  std::mutex lock_;
  std::set<std::string> given_;
};

/// Whether the item at the path is a regular file itself (lstat: a link is not).
bool outputPathIsPlainFile(const std::string& path);

/// Whether the path is a regular file's only name (not a link, no other hard link).
bool outputPathIsSoleNameOfFile(const std::string& path);

/// Whether an item (a file, a folder or a link, dangling or not) holds the path.
bool outputPathIsTaken(const std::string& path);

/// The first name nameOf(n), for n from *number on, that nothing in the folder holds;
/// *number is left at that n, so the caller's next name starts after it.
std::string nextFreeNumberedName(const std::string& folder, std::size_t* number,
                                 const std::function<std::string(std::size_t)>& nameOf);

/// A free name beside a taken one: "name_2.ext", "name_3.ext" and so on.
std::string freeNameBeside(const std::string& folder, const std::string& name);

}  // namespace od
