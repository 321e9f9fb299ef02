/*
 * Holds the rules behind the preference lists as functions over strings, vectors and ordered
 * dictionaries, with no state kept between calls. The save-format actions build a changed copy of
 * an entry and store it under the same key, so a dictionary the table held before is not edited
 * itself. A desktop entry goes from file text through parseDesktopEntry, which fills an
 * ODDesktopEntry, to desktopEntryCommand, which turns its Exec line into an argument list; both
 * rely on splitExec, so they agree on what can be read. The update functions check a feed address,
 * take a version from the feed's text and order two versions.
 */
#include "Controllers/Preferences/Rules/ODPreferencesListRules.h"
#include "Platform/CarbonCore/UserFileInput.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace od {
namespace {

constexpr std::int64_t kMostUsedFormats[] = {1, 3, 4, 9, 11, 12, 15, 26, 69, 73};
constexpr std::size_t kMaximumDesktopEntryBytes = 64 * 1024;

// The cast is needed because std::tolower is undefined for negative values, which bytes above 127
// have where char is signed. Work is done byte by byte, so in the C locale only ASCII letters
// change.
std::string lowerCased(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string caseChanged(std::string s, bool upper) {
  for (char& c : s) c = char(upper ? std::toupper(static_cast<unsigned char>(c)) : std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A missing key and a value that is not a string both give an empty string, so callers cannot tell
// either from a stored empty text.
std::string textIn(const ODOrderedDictionary& entry, const char* key) {
  const PropertyValue* v = entry.objectForKey(key);
  const std::string* s = v ? v->asString() : nullptr;
  return s ? *s : std::string();
}

// Takes an optional minus sign and decimal digits: "-2" gives -2 and "007" gives 7, while "-",
// "+3" and "12a" give none. The limit of nine characters keeps n at 999999999 or below, so the
// arithmetic cannot overflow.
std::optional<std::int64_t> formatNumber(const std::string& key) {
  if (key.empty() || key.size() > 9) return std::nullopt;
  std::int64_t n = 0;
  std::size_t i = key[0] == '-' ? 1 : 0;
  if (i == key.size()) return std::nullopt;
  for (; i < key.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(key[i]))) return std::nullopt;
    n = n * 10 + (key[i] - '0');
  }
  return key[0] == '-' ? -n : n;
}

// Each entry of the table through a changed copy.
template <typename Change>
void changeEveryEntry(ODOrderedDictionary& formats, Change change) {
  // The keys are copied first because the loop writes to the table it walks. Values that are not
  // dictionaries are passed over.
  const std::vector<std::string> keys = formats.allKeys();
  for (const std::string& key : keys) {
    const PropertyValue* v = formats.objectForKey(key);
    const ODOrderedDictionary* entry = v ? v->asDictionary() : nullptr;
    if (!entry) continue;
    auto copy = ODOrderedDictionary::dictionary();
    for (std::size_t i = 0; i < entry->count(); ++i) copy->setObject(*entry->valueAtIndex(i), *entry->keyAtIndex(i));
    change(key, *copy);
    formats.setObject(PropertyValue(copy), key);
  }
}

// The value of a desktop entry's string: \s \n \t \r \\ unescaped.
std::string unescapedValue(const std::string& value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept as it stands.
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    const char c = value[++i];
    switch (c) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      default: out += '\\'; out += c; break;  // kept for the Exec quoting rules
    }
  }
  return out;
}

// One argument with its quotes removed. The quoted flag is set as soon as a part of it stood in
// quotes; desktopEntryCommand then keeps the argument even when it is empty and does not take it
// for a standalone field code.
struct ExecArgument {
  std::string text;
  bool quoted = false;
};

// Splits at unquoted blanks; inside double quotes a backslash escapes " ` $ and \.
std::optional<std::vector<ExecArgument>> splitExec(const std::string& exec) {
  // The line app "my file" a"b c"d gives three arguments: app, my file and ab cd, the last two
  // marked as quoted. An empty line gives an empty list; none is kept for an unclosed quote.
  std::vector<ExecArgument> args;
  ExecArgument current;
  bool inArgument = false, inQuotes = false;
  for (std::size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (inQuotes) {
      if (c == '"') {
        inQuotes = false;
      } else if (c == '\\' && i + 1 < exec.size() && std::string_view("\"`$\\").find(exec[i + 1]) != std::string_view::npos) {
        current.text += exec[++i];
      } else {
        current.text += c;
      }
      continue;
    }
    if (c == ' ' || c == '\t') {
      if (inArgument) args.push_back(current);
      current = ExecArgument{};
      inArgument = false;
      continue;
    }
    // Set before the quote test, so that a pair of quotes with nothing between them still yields
    // an (empty) argument.
    inArgument = true;
    if (c == '"') {
      inQuotes = true;
      current.quoted = true;
    } else {
      current.text += c;
    }
  }
  if (inQuotes) return std::nullopt;
  if (inArgument) args.push_back(current);
  return args;
}

}  // namespace

bool isMostUsedFormat(std::int64_t formatType) {
  return std::find(std::begin(kMostUsedFormats), std::end(kMostUsedFormats), formatType) != std::end(kMostUsedFormats);
}

std::vector<std::string> formatKeysSortedByName(const ODOrderedDictionary& formats) {
  std::vector<std::pair<std::string, std::string>> named;
  for (std::size_t i = 0; i < formats.count(); ++i) {
    const ODOrderedDictionary* entry = formats.valueAtIndex(i)->asDictionary();
    // Pairs compare by name first and then by key as text, so under equal names "11" comes before
    // "3". Entries that are no dictionary or lack a Name sort first, under the empty name.
    named.emplace_back(lowerCased(entry ? textIn(*entry, "Name") : std::string()), *formats.keyAtIndex(i));
  }
  std::stable_sort(named.begin(), named.end());
  std::vector<std::string> keys;
  for (auto& [name, key] : named) keys.push_back(key);
  return keys;
}

bool setFormatValue(ODOrderedDictionary& formats, const std::string& key, const std::string& column,
                    const PropertyValue& value) {
  const PropertyValue* v = formats.objectForKey(key);
  // A key whose value is not a dictionary is refused in the same way as an unknown one.
  if (!v || !v->asDictionary()) return false;
  const std::size_t at = formats.indexOfKey(key);
  const ODOrderedDictionary* entry = v->asDictionary();
  auto copy = ODOrderedDictionary::dictionary();
  for (std::size_t i = 0; i < entry->count(); ++i) copy->setObject(*entry->valueAtIndex(i), *entry->keyAtIndex(i));
  copy->setObject(value, column);
  // Replaced in place, so the table keeps its order.
  std::vector<std::pair<std::string, PropertyValue>> rest;
  // The later entries are copied out and then set again after the changed one. With keys 1, 3, 4
  // and a change to 1, the writes run 1, 3, 4, which gives that order whether setObject keeps an
  // existing key's place or moves it to the end.
  for (std::size_t i = at + 1; i < formats.count(); ++i) rest.emplace_back(*formats.keyAtIndex(i), *formats.valueAtIndex(i));
  formats.setObject(PropertyValue(copy), key);
  for (auto& [k, val] : rest) formats.setObject(val, k);
  return true;
}

void selectAllFormats(ODOrderedDictionary& formats) {
  changeEveryEntry(formats, [](const std::string&, ODOrderedDictionary& e) { e.setObject(PropertyValue(true), "IsActive"); });
}

void selectMostUsedFormats(ODOrderedDictionary& formats) {
  // Writes false as well as true, so formats the user had switched on are switched off unless they
  // are among the most used. A key that formatNumber cannot read counts as not most used.
  changeEveryEntry(formats, [](const std::string& key, ODOrderedDictionary& e) {
    const std::optional<std::int64_t> n = formatNumber(key);
    e.setObject(PropertyValue(n && isMostUsedFormat(*n)), "IsActive");
  });
}

void changeCaseOfAllExtensions(ODOrderedDictionary& formats, bool upper) {
  // Only "DefaultExtension" changes; "OriginalDefaultExtension" is left alone, which is what lets
  // restoreFormatDefaults undo this.
  changeEveryEntry(formats, [upper](const std::string&, ODOrderedDictionary& e) {
    e.setObject(PropertyValue(caseChanged(textIn(e, "DefaultExtension"), upper)), "DefaultExtension");
  });
}

void restoreFormatDefaults(ODOrderedDictionary& formats) {
  changeEveryEntry(formats, [](const std::string& key, ODOrderedDictionary& e) {
    const std::optional<std::int64_t> n = formatNumber(key);
    e.setObject(PropertyValue(n && isMostUsedFormat(*n)), "IsActive");
    // An entry that carries no original extension keeps its current one instead of having it
    // emptied.
    if (e.objectForKey("OriginalDefaultExtension"))
      e.setObject(PropertyValue(textIn(e, "OriginalDefaultExtension")), "DefaultExtension");
  });
}

std::vector<std::string> activeFormatKeys(const ODOrderedDictionary& formats) {
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < formats.count(); ++i) {
    const ODOrderedDictionary* entry = formats.valueAtIndex(i)->asDictionary();
    const PropertyValue* active = entry ? entry->objectForKey("IsActive") : nullptr;
    // The first asBool test covers a value of another type, the second reads the flag itself. An
    // entry without "IsActive" counts as inactive.
    if (active && active->asBool() && *active->asBool()) keys.push_back(*formats.keyAtIndex(i));
  }
  return keys;
}

std::optional<std::size_t> exchangeDroppedEditor(std::vector<std::string>& paths, std::size_t firstDragged,
                                                 std::size_t dropRow) {
  if (paths.empty() || firstDragged >= paths.size()) return std::nullopt;
  // With paths A, B, C, dragging row 0 to drop row 3 gives target 2 and the order C, B, A; B stays
  // put because this is a swap, not an insertion.
  const std::size_t target = dropRow >= paths.size() ? paths.size() - 1 : dropRow;
  std::swap(paths[target], paths[firstDragged]);
  return target;
}

std::optional<ODDesktopEntry> readDesktopEntry(const std::string& path, std::string* error) {
  UserFileInput in(path, std::ios::binary);
  if (!in) {
    if (error) *error = "The application entry \"" + path + "\" cannot be read.";
    return std::nullopt;
  }
  std::string text;
  // One byte more than the limit is asked for, so a file that is too large shows itself without
  // its size being queried: 65536 bytes pass, 65537 do not. A shorter file ends the read early,
  // and gcount gives the true length.
  text.resize(kMaximumDesktopEntryBytes + 1);
  in.read(text.data(), std::streamsize(text.size()));
  text.resize(std::size_t(in.gcount()));
  if (text.size() > kMaximumDesktopEntryBytes) {
    if (error) *error = "The application entry \"" + path + "\" is too large.";
    return std::nullopt;
  }
  return parseDesktopEntry(text, path, error);
}

std::optional<ODDesktopEntry> parseDesktopEntry(const std::string& text, const std::string& path, std::string* error) {
  ODDesktopEntry entry;
  entry.path = path;
  std::string type;
  bool inGroup = false, sawGroup = false;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // Any other group header switches reading off, so the Name and Exec of a "[Desktop Action
      // ...]" group cannot replace the main ones. The header must match exactly, without trailing
      // blanks.
      inGroup = line == "[Desktop Entry]";
      sawGroup = sawGroup || inGroup;
      continue;
    }
    if (!inGroup) continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    // Split at the first equals sign only, so "Exec=env A=b app" keeps "env A=b app" as its value.
    // Blanks around that sign are trimmed below.
    std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    while (!value.empty() && value.front() == ' ') value.erase(value.begin());
    // The first of each key counts; localised names ("Name[de]") are left to the desktop.
    if (key == "Name" && entry.name.empty()) entry.name = unescapedValue(value);
    else if (key == "Icon" && entry.icon.empty()) entry.icon = unescapedValue(value);
    else if (key == "Exec" && entry.exec.empty()) entry.exec = unescapedValue(value);
    else if (key == "Type" && type.empty()) type = value;
  }
  std::string reason;
  // The first reason that applies is reported. A missing Type is accepted, but one that is present
  // must be exactly "Application". The last test runs splitExec just to reject an unclosed quote
  // here rather than at launch.
  if (!sawGroup) reason = "is not an application entry";
  else if (!type.empty() && type != "Application") reason = "does not describe an application";
  else if (entry.exec.empty()) reason = "names no program to run";
  else if (!splitExec(entry.exec)) reason = "has a program line that cannot be read";
  if (!reason.empty()) {
    if (error) *error = "The application entry \"" + path + "\" " + reason + ".";
    return std::nullopt;
  }
  // Falls back to the file name with its suffix: "/usr/share/applications/foo.desktop" gives
  // "foo.desktop".
  if (entry.name.empty()) {
    const std::size_t slash = path.find_last_of('/');
    entry.name = slash == std::string::npos ? path : path.substr(slash + 1);
  }
  return entry;
}

std::vector<std::string> desktopEntryCommand(const ODDesktopEntry& entry, const std::vector<std::string>& files,
                                             std::string* error) {
  const std::optional<std::vector<ExecArgument>> split = splitExec(entry.exec);
  // The empty case can occur even for a parsed entry: an Exec value of "\s" is unescaped to one
  // blank, which is not empty but splits into no arguments.
  if (!split || split->empty()) {
    if (error) *error = "The program line of \"" + entry.name + "\" cannot be read.";
    return {};
  }
  std::vector<std::string> command;
  bool filesPlaced = false;
  for (const ExecArgument& arg : *split) {
    // Only the first file is passed on here; with files a and b, "app %f" gives app, a. The flag
    // is set even when there are no files, since the line has said where they belong.
    if (!arg.quoted && (arg.text == "%f" || arg.text == "%u")) {
      if (!files.empty()) command.push_back(files.front());
      filesPlaced = true;
      continue;
    }
    if (!arg.quoted && (arg.text == "%F" || arg.text == "%U")) {
      command.insert(command.end(), files.begin(), files.end());
      filesPlaced = true;
      continue;
    }
    if (!arg.quoted && arg.text == "%i") {
      if (!entry.icon.empty()) {
        command.push_back("--icon");
        command.push_back(entry.icon);
      }
      continue;
    }
    // Expansion happens after splitting, so a name with blanks put in for %c stays within one
    // argument: "--title=%c" with the name My App gives the single argument "--title=My App".
    std::string out;
    for (std::size_t i = 0; i < arg.text.size(); ++i) {
      if (arg.text[i] != '%' || i + 1 == arg.text.size()) {
        out += arg.text[i];
        continue;
      }
      switch (arg.text[++i]) {
        case '%': out += '%'; break;
        case 'c': out += entry.name; break;
        case 'k': out += entry.path; break;
        default: break;  // field codes inside an argument, deprecated ones: dropped
      }
    }
    // An unquoted argument that expands to nothing, such as a lone "%d", is left out rather than
    // passed as an empty string.
    if (!out.empty() || arg.quoted) command.push_back(out);
  }
  // This has to come before the files are appended: for an Exec line of just "%d" the first file
  // would otherwise land in the program's place.
  if (command.empty()) {
    if (error) *error = "The program line of \"" + entry.name + "\" names no program.";
    return {};
  }
  if (!filesPlaced) command.insert(command.end(), files.begin(), files.end());
  return command;
}

std::vector<std::string> desktopEntryFolders() {
  std::vector<std::string> folders;
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  // A variable that is set but empty counts as unset. With neither variable usable, the list has
  // no user folder and starts with the shared ones.
  if (dataHome && *dataHome) folders.push_back(std::string(dataHome) + "/applications");
  else if (home && *home) folders.push_back(std::string(home) + "/.local/share/applications");
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
  // Empty and relative parts are skipped: "/a::b:/c" yields "/a/applications" and
  // "/c/applications". Whether the folders exist is not checked.
  std::istringstream parts(list);
  for (std::string dir; std::getline(parts, dir, ':');)
    if (!dir.empty() && dir.front() == '/') folders.push_back(dir + "/applications");
  return folders;
}

}  // namespace od

namespace od {

std::optional<std::string> versionFromUpdateFeed(const std::string& body) {
  std::istringstream lines(body);
  for (std::string line; std::getline(lines, line);) {
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    std::size_t start = 0;
    while (start < line.size() && std::isspace(static_cast<unsigned char>(line[start]))) ++start;
    line.erase(0, start);
    if (line.empty()) continue;
    // The first line that is not blank decides; later lines are not tried when it fails. A feed of
    // " 4.2.1 " followed by notes gives "4.2.1", while an HTML page fails at its leading "<".
    if (line.size() > 64 || !std::isdigit(static_cast<unsigned char>(line[0]))) return std::nullopt;
    for (char c : line)
      if (!std::isalnum(static_cast<unsigned char>(c)) && std::string_view(".-+~").find(c) == std::string_view::npos)
        return std::nullopt;
    return line;
  }
  return std::nullopt;
}

int compareVersions(const std::string& a, const std::string& b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    const bool da = i < a.size() && std::isdigit(static_cast<unsigned char>(a[i]));
    const bool db = j < b.size() && std::isdigit(static_cast<unsigned char>(b[j]));
    if (da && db) {
      while (i < a.size() && a[i] == '0') ++i;
      while (j < b.size() && b[j] == '0') ++j;
      std::size_t ei = i, ej = j;
      while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
      while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
      // With leading zeros skipped, the longer run of digits is the larger number, so "1.9" is
      // older than "1.10" and runs of any length compare without conversion or overflow. "1.01"
      // and "1.1" come out equal.
      if (ei - i != ej - j) return ei - i < ej - j ? -1 : 1;
      if (const int c = a.compare(i, ei - i, b, j, ej - j); c != 0) return c < 0 ? -1 : 1;
      i = ei;
      j = ej;
      continue;
    }
    // The end of a text counts as -1, below every character, so "1.0" is older than "1.0.1".
    const int ca = i < a.size() ? static_cast<unsigned char>(a[i]) : -1;
    const int cb = j < b.size() ? static_cast<unsigned char>(b[j]) : -1;
    if (da != db) return da ? 1 : -1;  // "1.10" is newer than "1.a"; "1.0" newer than "1."
    if (ca != cb) return ca < cb ? -1 : 1;
    // Reached only when both texts hold the same non-digit character, so neither index can pass
    // its end.
    ++i;
    ++j;
  }
  return 0;
}

bool isAcceptableUpdateFeed(const std::string& url) {
  // rfind with position 0 tests the prefix only. The match is case-sensitive, and the length test
  // demands something after the eight characters of the scheme.
  return url.rfind("https://", 0) == 0 && url.size() > 8 && url.find_first_of(" \t\r\n") == std::string::npos;
}

}  // namespace od
