/*
 * Turns keyword list files into trees and trees back into files. keywordsFromListFile decodes the
 * bytes and picks one of three readers by the first line; the two text readers recurse over one
 * shared line index, each call taking the entries of its own level. Saving and exporting build
 * their content in memory, and writeKeywordListFile alone touches the disk.
 */
#include "Browser/Metadata/Keywords/ODKeywordLists.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Platform/Foundation/PropertyList.h"

namespace od {

namespace {

// Also bounds the recursion: a line's level lies between 0 and 5 however many tabs it has, so the
// readers nest at most six calls deep.
constexpr int kDeepestListLevel = 5;

int leadingTabs(std::string_view line) {
  std::size_t tabs = 0;
  while (tabs < line.size() && line[tabs] == '\t') ++tabs;
  return static_cast<int>(std::min<std::size_t>(tabs, kDeepestListLevel));
}

std::string_view trimTabs(std::string_view line) {
  const std::size_t first = line.find_first_not_of('\t');
  if (first == std::string_view::npos) return {};
  return line.substr(first, line.find_last_not_of('\t') - first + 1);
}

// A deeper run belongs to the entry before it; without one it joins this level.
void attachDeeperRun(ODKeywordTree& level, ODKeywordTree run) {
  if (level.empty()) {
    for (ODKeywordNode& node : run) level.push_back(std::move(node));
    return;
  }
  ODKeywordNode& last = level.back();
  // Entries are read as plain and turn into groups here, so an entry with nothing below it stays
  // plain.
  if (last.kind == ODKeywordNode::Kind::plain) last.kind = ODKeywordNode::Kind::group;
  for (ODKeywordNode& node : run) last.subkeys.push_back(std::move(node));
}

}  // namespace

// The lines are views into text, which must outlive them. A final line break adds no empty line:
// "a\r\nb\n" gives "a" and "b".
std::vector<std::string_view> keywordListLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

ODKeywordTree keywordsSubArray(const std::vector<std::string_view>& lines, std::size_t& index, int depth) {
  ODKeywordTree nodes;
  while (index < lines.size()) {
    const std::string_view line = lines[index];
    if (line.empty() || line.front() != '\t') break;  // ends the whole list
    const int level = leadingTabs(line);
    if (level == depth) {
      nodes.push_back(ODKeywordNode::plain(std::string(trimTabs(line))));
      ++index;
    } else if (level > depth) {
      // Goes straight to the line's own level, so the inner call takes at least this line and
      // index moves on. After A at one tab, B at three and C at two come back as separate runs,
      // and both end up below A: A(B,C).
      attachDeeperRun(nodes, keywordsSubArray(lines, index, level));
    } else {
      break;
    }
  }
  return nodes;
}

ODKeywordTree keywordsFromTabbedList(const std::vector<std::string_view>& lines, std::size_t& index, int depth) {
  ODKeywordTree nodes;
  while (index < lines.size()) {
    const std::string_view line = lines[index];
    const std::string_view entry = trimTabs(line);
    if (entry.empty()) {
      ++index;
      continue;
    }
    const int level = leadingTabs(line);
    if (level == depth) {
      nodes.push_back(ODKeywordNode::plain(std::string(entry)));
      ++index;
    } else if (level > depth) {
      // Descends one level at a time, unlike the header reader. With A, then B at three tabs and C
      // at one, B finds no entry at level 2 or 1 and rises to level 1, where C joins it: A(B,C).
      attachDeeperRun(nodes, keywordsFromTabbedList(lines, index, depth + 1));
    } else {
      break;
    }
  }
  return nodes;
}

void generateKeywordsString(std::string& text, const ODKeywordTree& nodes, int depth) {
  for (const ODKeywordNode& node : nodes) {
    // Such a node gets no line, so the text form drops it.
    if (node.kind == ODKeywordNode::Kind::other) continue;
    text.append(static_cast<std::size_t>(depth) + 1, '\t');
    text += node.name;
    text += '\n';
    if (node.isGroup()) generateKeywordsString(text, node.subkeys, depth + 1);
  }
}

std::optional<ODKeywordTree> keywordsFromListFile(const std::vector<std::uint8_t>& bytes) {
  std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::string text;
  if (isValidUTF8(raw)) {
    // The byte order mark has to go before the first line is compared with "Keywords".
    if (raw.starts_with("\xEF\xBB\xBF")) raw.remove_prefix(3);
    text.assign(raw);
  } else {
    text = macRomanToUTF8(raw);
  }
  const std::vector<std::string_view> lines = keywordListLines(text);
  if (lines.empty()) return std::nullopt;

  if (lines.front() == "Keywords") {
    std::size_t index = 1;
    ODKeywordTree tree = keywordsSubArray(lines, index, 1);
    if (tree.empty()) return std::nullopt;
    return tree;
  }
  if (lines.front().find("<?xml") != std::string_view::npos) {
    // Parsed from the file's own bytes, not from the converted text.
    const std::optional<PropertyValue> list = propertyListFromData(bytes);
    if (!list || !list->asArray()) return std::nullopt;
    const PropertyValue marker(kODKeywordListMarker);
    PropertyValue::Array array = *list->asArray();
    // Removes every copy of the marker, so that none turns into a keyword; an array without one is
    // refused.
    const auto end = std::remove(array.begin(), array.end(), marker);
    if (end == array.end()) return std::nullopt;
    array.erase(end, array.end());
    return keywordTreeFromPropertyValue(PropertyValue(std::move(array)));
  }
  std::size_t index = 0;
  ODKeywordTree tree = keywordsFromTabbedList(lines, index, 0);
  if (tree.empty()) return std::nullopt;
  return tree;
}

std::string keywordsTextList(const ODKeywordTree& tree) {
  std::string text = "Keywords\n";
  generateKeywordsString(text, tree, 0);
  return text;
}

std::vector<std::uint8_t> keywordsPropertyList(const ODKeywordTree& tree) {
  PropertyValue value = propertyValueFromKeywordTree(tree);
  value.asArray()->push_back(PropertyValue(kODKeywordListMarker));
  return dataFromPropertyList(value, PropertyListFormat::xml);
}

std::string invalidKeywordListMessage(const std::string& fileName) {
  std::string message = getLocalizedString("Sorry, the file \"%@\" doesn't contain a valid keywords list.");
  if (const std::size_t at = message.find("%@"); at != std::string::npos) message.replace(at, 2, fileName);
  return message;
}

bool writeKeywordListFile(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* error) {
  const std::filesystem::path target(path);
  const std::string name = target.filename().string();
  // The temporary lies in the target's folder because rename cannot cross file systems.
  std::string temp = (target.parent_path() / ("." + name + ".XXXXXX")).string();
  const int fd = ::mkstemp(temp.data());
  bool ok = fd >= 0;
  int failure = ok ? 0 : errno;
  if (ok) {
    std::size_t written = 0;
    while (ok && written < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = false;
        failure = errno;
      } else {
        written += static_cast<std::size_t>(n);
      }
    }
    // Flushed before the rename, so the new name does not stand for data still unwritten.
    if (ok && ::fsync(fd) != 0) {
      ok = false;
      failure = errno;
    }
    // close runs after a failure too, but its error counts only when nothing failed before.
    if (::close(fd) != 0 && ok) {
      ok = false;
      failure = errno;
    }
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
      ok = false;
      failure = errno;
    }
    if (!ok) ::unlink(temp.c_str());
  }
  if (!ok && error)
    *error = getLocalizedString("The file \"%@\" could not be written.") + " (" + std::strerror(failure) + ")";
  if (!ok && error) {
    if (const std::size_t at = error->find("%@"); at != std::string::npos) error->replace(at, 2, name);
  }
  return ok;
}

}  // namespace od
