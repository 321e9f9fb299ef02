/*
 * Finds short names that tell a list of paths apart and puts them into sentences about those
 * files. Paths are split into components, and a name is rebuilt from as many trailing components
 * as its path needs. The sentence functions pass all their paths to namesTellingApart at once,
 * because how long a name must be depends on the other paths in the list.
 */
#include "Backend/Utils/StringLists/NoticeNames.h"

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <utility>

namespace od {
namespace {

/// The path's components, empty ones (doubled or trailing slashes) left out.
std::vector<std::string> componentsOf(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  // Reaching path.size() is allowed: after a trailing slash the last round finds an empty
  // component and leaves. "/p//a.jpg" gives "p" and "a.jpg".
  while (at <= path.size()) {
    const std::size_t slash = path.find('/', at);
    const std::size_t end = slash == std::string::npos ? path.size() : slash;
    if (end > at) parts.push_back(path.substr(at, end - at));
    if (slash == std::string::npos) break;
    at = slash + 1;
  }
  return parts;
}

/// The last n components joined by "/"; all of them with a leading "/" for an absolute
/// path once n passes their number.
std::string tail(const std::vector<std::string>& parts, std::size_t n, bool absolute) {
  std::string out;
  const std::size_t from = n >= parts.size() ? 0 : parts.size() - n;
  for (std::size_t i = from; i < parts.size(); ++i) out += (out.empty() ? "" : "/") + parts[i];
  // For "/raw/a.jpg", n = 2 gives "raw/a.jpg" and n = 3 gives "/raw/a.jpg".
  return n > parts.size() && absolute ? "/" + out : out;
}

}  // namespace

std::vector<std::string> namesTellingApart(const std::vector<std::string>& paths) {
  std::vector<std::vector<std::string>> parts;
  std::vector<std::size_t> depth(paths.size(), 1);
  for (const std::string& path : paths) parts.push_back(componentsOf(path));
  // Each round lengthens the names that another path's name still equals.
  for (bool clash = true; clash;) {
    clash = false;
    // A set of paths, so that a path listed twice counts once and does not clash with itself.
    std::map<std::string, std::set<std::string>> pathsByName;
    for (std::size_t i = 0; i < paths.size(); ++i)
      pathsByName[tail(parts[i], depth[i], !paths[i].empty() && paths[i][0] == '/')].insert(paths[i]);
    for (std::size_t i = 0; i < paths.size(); ++i) {
      const std::string name = tail(parts[i], depth[i], !paths[i].empty() && paths[i][0] == '/');
      const bool absolute = !paths[i].empty() && paths[i][0] == '/';
      // An absolute path may go one step past its components, for the leading slash. The limit
      // also ends the loop for two spellings of one path, such as "/p/a" and "/p//a", whose names
      // stay equal at any depth.
      if (pathsByName[name].size() > 1 && depth[i] < parts[i].size() + (absolute ? 1 : 0)) {
        ++depth[i];
        clash = true;
      }
    }
  }
  std::vector<std::string> names;
  // back() needs a component; "/" has none and is shown as "/", the empty path as empty text.
  for (std::size_t i = 0; i < paths.size(); ++i)
    names.push_back(depth[i] == 1 && !parts[i].empty() ? parts[i].back()
                                                       : tail(parts[i], depth[i], !paths[i].empty() && paths[i][0] == '/'));
  return names;
}

std::string sentencesNamingFilesApart(const std::vector<NamedSentence>& sentences, const std::string& separator) {
  std::string text;
  for (const std::string& sentence : sentencesNamedApart(sentences))
    text += (text.empty() ? "" : separator) + sentence;
  return text;
}

std::vector<std::string> sentencesNamedApart(const std::vector<NamedSentence>& sentences) {
  std::vector<std::string> paths;
  for (const NamedSentence& s : sentences) paths.push_back(s.path);
  const std::vector<std::string> names = namesTellingApart(paths);
  std::vector<std::string> out;
  for (std::size_t i = 0; i < sentences.size(); ++i) {
    std::string sentence = sentences[i].sentence;
    const std::vector<std::string> parts = componentsOf(sentences[i].path);
    if (!parts.empty() && names[i] != parts.back()) {
      // The name after the sentence's opening words, which may hold it by chance ("file").
      std::size_t from = 0;
      // In "The file file is empty", searching from offset 9 finds the name and not the word
      // "file" at offset 4.
      for (const char* opening : {"The file ", "The folder "})
        if (sentence.compare(0, std::char_traits<char>::length(opening), opening) == 0)
          from = std::char_traits<char>::length(opening);
      // A sentence that does not contain the name is passed on unchanged.
      if (const std::size_t at = sentence.find(parts.back(), from); at != std::string::npos)
        sentence.replace(at, parts.back().size(), names[i]);
    }
    out.push_back(std::move(sentence));
  }
  return out;
}

}  // namespace od
