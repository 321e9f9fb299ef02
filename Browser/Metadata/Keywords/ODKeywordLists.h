// The keyword list files the keywords palette imports, saves and exports:
//  - the header list: a first line "Keywords", then one entry a line after one tab for
//    the top level and one more per level below (written by Export as text);
//  - the plain tabbed list: no header, no tab for the top level (read only);
//  - an XML property list of the stored tree with the marker string
//    "com.quenbright.ordalith" anywhere in its root array (written by Save).
// An entry followed by deeper entries becomes a group holding them, any other entry a
// plain keyword. Indentation that skips a level is repaired: a deeper run without an
// entry before it joins the level above, and a deeper run after an entry that is
// already a group adds to that group.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Browser/Metadata/Keywords/ODKeywords.h"

namespace od {

inline constexpr const char* kODKeywordListMarker = "com.quenbright.ordalith";

/// The lines of a text (split at line feeds, carriage returns and their pairs).
std::vector<std::string_view> keywordListLines(std::string_view text);
/// The header rule: the nodes of level depth (1 to 5) from lines[index], advancing index.
ODKeywordTree keywordsSubArray(const std::vector<std::string_view>& lines, std::size_t& index, int depth);
/// The plain rule: the nodes of level depth (0 to 5), empty lines skipped.
ODKeywordTree keywordsFromTabbedList(const std::vector<std::string_view>& lines, std::size_t& index, int depth);
/// Appends the lines of nodes at depth (depth + 1 tabs each), children after their group.
void generateKeywordsString(std::string& text, const ODKeywordTree& nodes, int depth);

/// The catalogue a file's bytes hold (UTF-8, else Mac OS Roman), by its first line;
/// none when it holds no valid list.
std::optional<ODKeywordTree> keywordsFromListFile(const std::vector<std::uint8_t>& bytes);
/// The text Export writes: "Keywords" and the header list.
std::string keywordsTextList(const ODKeywordTree& tree);
/// The XML property list Save writes: the stored tree with the marker as last element.
std::vector<std::uint8_t> keywordsPropertyList(const ODKeywordTree& tree);

/// The alert text of a file that holds no valid list.
std::string invalidKeywordListMessage(const std::string& fileName);

/// Writes bytes to a temporary beside path and renames it over path, so an existing file
/// is never left half written; the error text names the file.
bool writeKeywordListFile(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* error);

}  // namespace od
