/*
 * Turns lists of paths into the text of a saved selection and back, for the drop area and for the
 * main area. Both readers pass the text through savedSelectionPieces, which refuses unfit text
 * before splitting it, then apply their own header test and the shared limit on lines. The drop
 * area's reader filters the paths and asks a callback whether they exist; the main area's hands on
 * the stored lines unfiltered. The file functions are thin layers around this text handling, and
 * the message functions compare the resulting counts. Nothing is kept between calls.
 */
#include "Browser/Controllers/ODBrowserDropAreaSelection.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>

#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Platform/CarbonCore/ReplacingFile.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {

namespace {

/// An absolute path without "." or ".." steps.
bool isPlainAbsolutePath(const std::string& path) {
  if (path.empty() || path.front() != '/') return false;
  for (std::size_t start = 1; start <= path.size();) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    // Steps are compared whole, so "/a/..b" passes while "/a/../b" fails at its second step. Empty
    // steps, as in "/a//b" or after a final slash, pass too.
    const std::string step = path.substr(start, end - start);
    if (step == "." || step == "..") return false;
    start = end + 1;
  }
  return true;
}

/// The text's lines split at line feeds, or none when the text is no saved selection's
/// (too long, NUL bytes, not UTF-8). The last piece is the one after the last line feed.
std::optional<std::vector<std::string>> savedSelectionPieces(const std::string& text) {
  if (text.size() > kSavedSelectionMaximumBytes || text.find('\0') != std::string::npos || !isValidUTF8(text))
    return std::nullopt;
  std::vector<std::string> lines;
  // start may equal the size, so "a\n" gives "a" and then an empty piece, and an empty text gives
  // one empty piece. The empty last piece is how the readers recognize a final line feed.
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

/// The format with its two "%ld" filled in turn.
std::string withTwoCounts(const std::string& format, std::size_t first, std::size_t second) {
  std::string message;
  const std::size_t values[2] = {first, second};
  std::size_t next = 0, start = 0;
  for (std::size_t at; (at = format.find("%ld", start)) != std::string::npos; start = at + 3) {
    message += format.substr(start, at - start);
    // Only the format is searched, not the text already put in, and other percent signs are copied
    // as they stand. A third "%ld" stays in the message, since there is no value left for it.
    message += next < 2 ? std::to_string(values[next++]) : std::string("%ld");
  }
  return message + format.substr(start);
}

}  // namespace

std::string dropAreaSelectionText(const std::vector<std::string>& paths) {
  std::string text = "base path:droparea\n";
  for (const std::string& path : paths) text += path + "\n";
  return text;
}

std::optional<ODSavedSelection> readSavedSelection(const std::string& text,
                                                   const std::function<bool(const std::string&)>& exists) {
  std::optional<std::vector<std::string>> pieces = savedSelectionPieces(text);
  if (!pieces) return std::nullopt;
  std::vector<std::string>& lines = *pieces;
  // The header, then one line a path; the empty piece after the last line's end is no
  // line (a last line without its end still is one).
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  // The test for no lines must come first: an empty text had its single piece removed above, so
  // front() would have no element and the size less one would wrap around.
  if (lines.empty() || lines.front().find("base path:") == std::string::npos) return std::nullopt;
  if (lines.size() - 1 > kSavedSelectionMaximumPaths) return std::nullopt;
  ODSavedSelection selection;
  // Counted before the filter below, so repeated, relative and empty lines all count as stored and
  // can show up as not restored.
  selection.stored = lines.size() - 1;
  std::set<std::string> seen;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string& path = lines[i];
    // The order matters: exists is asked only about plain absolute paths, and once for each
    // different path. A repeat is stopped by seen even when its first occurrence was not found.
    if (isPlainAbsolutePath(path) && seen.insert(path).second && exists(path)) selection.found.push_back(path);
  }
  return selection;
}

std::optional<std::string> readSavedSelectionBytes(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size > kSavedSelectionMaximumBytes) return std::nullopt;
  UserFileInput in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(static_cast<std::size_t>(size), '\0');
  // The read must deliver all the bytes measured above; if the file has become shorter since, the
  // result is none rather than a text padded with NUL bytes.
  if (!in.read(text.data(), std::streamsize(text.size())) && size != 0) return std::nullopt;
  return text;
}

std::optional<ODSavedSelection> readSavedSelectionFile(const std::string& path) {
  const std::optional<std::string> text = readSavedSelectionBytes(path);
  if (!text) return std::nullopt;
  return readSavedSelection(*text, [](const std::string& p) {
    std::error_code e;
    // symlink_status does not follow a final link, so a link whose target is gone still counts as
    // found. The error code form keeps a failed lookup from throwing.
    return std::filesystem::exists(std::filesystem::symlink_status(p, e));
  });
}

bool writeSavedSelectionFile(const std::string& path, const std::string& text) {
  return replaceFileContents(path, text.data(), text.size());
}

std::string restoredSelectionMessage(std::size_t found, std::size_t stored) {
  if (found >= stored) return {};
  return withTwoCounts(getLocalizedString("%ld items of %ld drop area items are restored. The other items was not "
                                          "found at the stored path."),
                       found, stored);
}

std::string mainAreaSelectionText(const std::string& currentPath, const std::vector<std::string>& paths) {
  std::string text = "base path:" + currentPath + "\n";
  for (const std::string& path : paths) text += path + "\n";
  return text;
}

// Unlike readSavedSelection, this neither checks nor drops paths: relative, repeated and empty
// lines are returned as stored, and the caller has to judge them.
std::optional<ODMainAreaSelection> readMainAreaSelection(const std::string& text) {
  std::optional<std::vector<std::string>> pieces = savedSelectionPieces(text);
  // Two pieces mean at least one line feed: "base path:/p" is refused, while "base path:/p\n" is a
  // selection without paths. It also keeps the header in place when the last piece is removed
  // below.
  if (!pieces || pieces->size() < 2 || pieces->front().find("base path:") == std::string::npos) return std::nullopt;
  if (pieces->back().empty()) pieces->pop_back();
  if (pieces->size() - 1 > kSavedSelectionMaximumPaths) return std::nullopt;
  ODMainAreaSelection selection;
  // The folder is what follows the ten characters of "base path:".
  selection.basePath = pieces->front().size() > 10 ? pieces->front().substr(10) : std::string();
  selection.paths.assign(pieces->begin() + 1, pieces->end());
  return selection;
}

std::string restoredMainAreaSelectionMessage(std::size_t selected, std::size_t stored) {
  // Nothing stored gives no message either, since 0 >= 0.
  if (selected >= stored) return {};
  return withTwoCounts(getLocalizedString("%ld items of %ld selected items are restored."), selected, stored);
}

}  // namespace od
