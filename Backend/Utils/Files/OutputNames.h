// The names an export run writes its outputs under. Each name is checked before its file
// is written: a name that an existing item holds (one of the run's own inputs, an output
// written earlier in the run, or any other file) is asked about as a conversion asks
// (Rename / Replace / Skip, and the same for every later clash), never written over
// unasked. Runs whose naming is a counter step past taken names instead.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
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
  /// One sentence naming each output left unwritten; empty when none was.
  std::string notice() const;

 private:
  enum class All { none, replace, skip, rename };
  All all_ = All::none;
  bool stopped_ = false;
  std::vector<std::string> skipped_;
};

/// Whether an item (a file, a folder or a link, dangling or not) holds the path.
bool outputPathIsTaken(const std::string& path);

/// The first name nameOf(n), for n from *number on, that nothing in the folder holds;
/// *number is left at that n, so the caller's next name starts after it.
std::string nextFreeNumberedName(const std::string& folder, std::size_t* number,
                                 const std::function<std::string(std::size_t)>& nameOf);

/// A free name beside a taken one: "name_2.ext", "name_3.ext" and so on.
std::string freeNameBeside(const std::string& folder, const std::string& name);

}  // namespace od
