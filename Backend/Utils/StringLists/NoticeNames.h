// Names of files in a text that names several: each by its own name, and a file whose
// name another file of the text shares (in another folder) by as much of its path as
// tells the two apart.
#pragma once

#include <string>
#include <vector>

namespace od {

/// The name each path is shown by, in the order given: the last component, or for paths
/// whose last components are alike the shortest trailing part of each path that no
/// other path of the list ends in ("2023/a.jpg", "2024/a.jpg"). A path given twice is
/// one file and keeps one name.
std::vector<std::string> namesTellingApart(const std::vector<std::string>& paths);

/// One sentence about a file, named in it by its last path component.
struct NamedSentence {
  std::string path, sentence;
};

/// The sentences, each file named as namesTellingApart names it among all of them (its
/// first mention of its own name is replaced); a sentence of no path stays as it is.
std::vector<std::string> sentencesNamedApart(const std::vector<NamedSentence>& sentences);
/// sentencesNamedApart joined by the separator.
std::string sentencesNamingFilesApart(const std::vector<NamedSentence>& sentences, const std::string& separator);

}  // namespace od
