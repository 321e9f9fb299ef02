/*
 * Turns a property list into a tree of preference pages and answers questions about positions in
 * it. A location is a page index plus a path of row indexes, one for each level, and it counts
 * only the entries kept while loading, so it fits just the tree it was made from. For searching,
 * buildSearchIndex flattens the tree into paths of display names, filteredSearchPaths picks
 * matches, and splitSearchPath and followSearchPath lead a chosen path back to a location. The
 * same displayName must serve both ends, because names are matched by equality.
 */
#include "Controllers/Preferences/Rules/ODPreferencesPageTree.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "Backend/Utils/StringComparisons.h"
#include "Platform/Foundation/OrderedDictionary.h"
#include "Platform/Foundation/PropertyList.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {
namespace {

// The tree is a small resource: anything far larger is no page tree.
constexpr std::size_t kMaxTreeBytes = 4 << 20;
// Pages start at depth 0, so entries down to depth 16 are kept and deeper ones dropped. The bound
// also limits the recursion of findIn and appendKeywords over a loaded tree.
constexpr int kMaxTreeDepth = 16;

std::string textOf(const ODOrderedDictionary& d, const char* key) {
  const PropertyValue* v = d.objectForKey(key);
  const std::string* s = v ? v->asString() : nullptr;
  return s ? *s : std::string();
}

// Missing texts become empty strings. A subtab that is no dictionary or lies too deep is left out
// while its siblings stay, so row numbers count the kept subtabs, not the positions in the file.
std::optional<ODPreferencesEntry> entryOf(const PropertyValue& value, int depth) {
  const ODOrderedDictionary* d = value.asDictionary();
  if (!d || depth > kMaxTreeDepth) return std::nullopt;
  ODPreferencesEntry e;
  e.identifier = textOf(*d, "Identifier");
  e.name = textOf(*d, "Name");
  e.tooltip = textOf(*d, "Tooltip");
  e.icon = textOf(*d, "Icon");
  e.controller = textOf(*d, "Controller");
  if (const PropertyValue* subs = d->objectForKey("Subtabs"))
    if (const PropertyValue::Array* a = subs->asArray())
      for (const PropertyValue& s : *a)
        if (auto sub = entryOf(s, depth + 1)) e.subtabs.push_back(std::move(*sub));
  return e;
}

// Searches depth first, a parent before its subtabs, and uses rows as a stack. On success rows
// holds the whole path, for example {2, 1} for the second subtab of the third row; on failure each
// push has been undone and rows is as it was.
bool findIn(const std::vector<ODPreferencesEntry>& entries, const std::string& className,
            std::vector<std::size_t>& rows) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    rows.push_back(i);
    if (entries[i].controller == className) return true;
    if (findIn(entries[i].subtabs, className, rows)) return true;
    rows.pop_back();
  }
  return false;
}

// Adds the entry's own path, then for each subtab the texts of its controls and the subtab's own
// branch. The controller of the entry passed in is not asked for texts, so a page's own controls
// are not indexed. An empty controlTexts leaves just the names.
void appendKeywords(std::vector<std::string>& index, const ODPreferencesEntry& entry, const std::string& path,
                    const ODDisplayName& displayName, const ODControlTexts& controlTexts) {
  index.push_back(path);
  for (const ODPreferencesEntry& sub : entry.subtabs) {
    const std::string subPath = path + kPreferencesPathSeparator + displayName(sub.name);
    if (!sub.controller.empty() && controlTexts)
      for (const std::string& text : controlTexts(sub.controller)) index.push_back(subPath + kPreferencesPathSeparator + text);
    appendKeywords(index, sub, subPath, displayName, controlTexts);
  }
}

}  // namespace

ODPreferencesTree preferencesTreeFromPropertyList(const PropertyValue& plist) {
  ODPreferencesTree tree;
  const PropertyValue::Array* pages = plist.asArray();
  if (!pages) return tree;
  for (const PropertyValue& p : *pages) {
    auto page = entryOf(p, 0);
    // Dropped entries take no index, so page numbers run without gaps over the kept pages.
    if (!page || !page->isPage()) continue;
    tree.push_back(std::move(*page));
  }
  return tree;
}

ODPreferencesTree preferencesTreeFromFile(const std::string& path) {
  UserFileInput in(path, std::ios::binary);
  if (!in) return {};
  std::vector<std::uint8_t> bytes;
  char buffer[8192];
  // Reading stops once the limit is passed, at most one buffer beyond it, and the file is then
  // refused rather than parsed in part. A missing, oversized or unparsable file gives the same
  // empty tree.
  while (in && bytes.size() <= kMaxTreeBytes) {
    in.read(buffer, sizeof buffer);
    bytes.insert(bytes.end(), buffer, buffer + in.gcount());
  }
  if (bytes.size() > kMaxTreeBytes) return {};
  const auto plist = propertyListFromData(bytes);
  return plist ? preferencesTreeFromPropertyList(*plist) : ODPreferencesTree();
}

// Empty rows mean the page itself. The result points into the tree, so it holds only as long as
// the tree is neither changed nor destroyed.
const ODPreferencesEntry* entryAt(const ODPreferencesTree& tree, const ODPreferencesLocation& location) {
  if (location.page >= tree.size()) return nullptr;
  const ODPreferencesEntry* e = &tree[location.page];
  for (std::size_t r : location.rows) {
    if (r >= e->subtabs.size()) return nullptr;
    e = &e->subtabs[r];
  }
  return e;
}

std::optional<ODPreferencesLocation> locationOfContainer(const ODPreferencesTree& tree, const std::string& className) {
  // Without this test an empty name would match the first entry that has no controller.
  if (className.empty()) return std::nullopt;
  for (std::size_t p = 0; p < tree.size(); ++p) {
    std::vector<std::size_t> rows;
    if (findIn(tree[p].subtabs, className, rows)) return ODPreferencesLocation{p, rows};
  }
  return std::nullopt;
}

std::optional<ODPreferencesLocation> initialLocation(const ODPreferencesTree& tree, const std::string& lastPage) {
  // A remembered page that no longer exists is not found, and the first row of the first page is
  // used instead.
  if (auto found = locationOfContainer(tree, lastPage)) return found;
  if (tree.empty()) return std::nullopt;
  ODPreferencesLocation first{0, {}};
  if (!tree[0].subtabs.empty()) first.rows.push_back(0);
  return first;
}

ODFrame windowFrameForView(const ODFrame& window, double containerWidth, double containerHeight, double viewWidth,
                           double viewHeight, bool fitDialog) {
  ODFrame frame = window;
  // Negative when the view is larger than its container. Truncation means that a difference of
  // less than one unit leaves the frame alone.
  const double dw = std::trunc(containerWidth - viewWidth);
  const double dh = std::trunc(containerHeight - viewHeight);
  if (fitDialog || dw < 0) frame.width -= dw;
  if (fitDialog || dh < 0) {
    // Moving y by the opposite of the height change keeps y + height fixed. For a container of 300
    // and a view of 400, dh is -100: y goes from 500 to 400 and height from 600 to 700, and the
    // sum stays 1100.
    frame.y += dh;
    frame.height -= dh;
  }
  return frame;
}

std::vector<std::string> buildSearchIndex(const ODPreferencesTree& tree, const ODDisplayName& displayName,
                                          const ODControlTexts& controlTexts) {
  std::vector<std::string> index;
  for (const ODPreferencesEntry& page : tree) appendKeywords(index, page, displayName(page.name), displayName, controlTexts);
  return index;
}

// The result has at least one name: an empty path gives one empty name, and a trailing separator
// adds an empty last one.
std::vector<std::string> splitSearchPath(const std::string& path) {
  std::vector<std::string> names;
  const std::string sep = kPreferencesPathSeparator;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = path.find(sep, start);
    if (at == std::string::npos) {
      names.push_back(path.substr(start));
      return names;
    }
    names.push_back(path.substr(start, at - start));
    start = at + sep.size();
  }
}

std::vector<std::string> filteredSearchPaths(const std::vector<std::string>& index, const std::string& text) {
  std::vector<std::string> found;
  const std::string sep = kPreferencesPathSeparator;
  for (const std::string& path : index) {
    // Only the last name is compared, so a search for a page's name does not bring up everything
    // below that page.
    const std::size_t at = path.rfind(sep);
    const std::string last = at == std::string::npos ? path : path.substr(at + sep.size());
    if (containsIgnoringCaseAndDiacritics(last, text)) found.push_back(path);
  }
  std::sort(found.begin(), found.end());
  return found;
}

ODSearchTarget followSearchPath(const ODPreferencesTree& tree, const std::vector<std::string>& names,
                                const ODDisplayName& displayName) {
  ODSearchTarget target;
  if (names.empty()) return target;
  // The pages first.
  std::size_t page = 0;
  while (page < tree.size() && displayName(tree[page].name) != names[0]) ++page;
  if (page == tree.size()) return target;
  target.page = page;
  // The page's first row is the fallback: it stays selected if the path has only the page's name
  // or a later name is not found.
  target.row = ODPreferencesLocation{page, tree[page].subtabs.empty() ? std::vector<std::size_t>{} : std::vector<std::size_t>{0}};
  const std::vector<ODPreferencesEntry>* entries = &tree[page].subtabs;
  std::vector<std::size_t> rows;
  for (std::size_t n = 1; n < names.size(); ++n) {
    std::size_t i = 0;
    while (i < entries->size() && displayName((*entries)[i].name) != names[n]) ++i;
    // Groups passed on the way stay in target.expanded even though the rest of the path was not
    // found.
    if (i == entries->size()) return target;
    rows.push_back(i);
    const ODPreferencesEntry& e = (*entries)[i];
    if (e.isGroup()) {
      target.expanded.push_back(ODPreferencesLocation{page, rows});
      // A path that ends at a group selects the group's first subtab, not the group.
      if (n + 1 == names.size()) {
        std::vector<std::size_t> first = rows;
        first.push_back(0);
        target.row = ODPreferencesLocation{page, first};
        return target;
      }
      entries = &e.subtabs;
      continue;
    }
    target.row = ODPreferencesLocation{page, rows};
    // Names after this row are not looked up in the tree, as they are texts of its controls. If
    // the path ends at the row, the text is the row's own name.
    target.flashText = names.back();
    return target;
  }
  return target;
}

}  // namespace od
