/*
 * Looks up the core's texts in a PO catalogue and gives the English key back when there is no
 * translation. One process-wide state holds the folder, the preferred localisations and the
 * catalogue chosen from them; its mutex guards them all. Changing the folder or the preferences
 * merely marks the choice as stale, and the next lookup searches again and reads the file. The
 * parser and the reading of locale variables use none of this state, so they can be called on
 * their own.
 */
#include "Backend/Utils/StringLists/Localization.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>

#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/PreferenceHooks.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {
namespace {

// A catalogue larger than this is not a translation of our few thousand texts;
// it is refused rather than read into memory.
constexpr std::streamoff kMaxCatalogueBytes = 16 * 1024 * 1024;

// Functions whose names end in "Locked" expect the caller to hold this mutex. The localisations of
// the environment are read once and kept, so later changes of the locale variables have no effect
// on them.
struct State {
  std::mutex mutex;
  std::string folder;
  std::vector<std::string> overridden;
  std::optional<std::vector<std::string>> fromEnvironment;
  // The catalogue chosen for the current folder and localisations; reset whenever
  // either changes.
  bool resolved = false;
  // Null together with resolved means that the search was made and found nothing. That result is
  // kept as well, so texts without a catalogue don't cause a file search at every lookup.
  std::shared_ptr<const TranslationCatalogue> catalogue;
};

State& state() {
  static State s;
  return s;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// "de_DE.UTF-8@euro" -> "de"; "zh_TW.UTF-8" -> "zh_TW"; "C" -> "en".
std::string localizationOfLocaleName(std::string_view name) {
  // Encoding and modifier go first, so that "C.UTF-8" becomes "C" and is then recognised as
  // English.
  if (size_t cut = name.find_first_of(".@"); cut != std::string_view::npos) name = name.substr(0, cut);
  if (name.empty() || name == "C" || name == "POSIX") return "en";
  size_t underscore = name.find('_');
  std::string_view language = name.substr(0, underscore);
  if (language == "zh" && underscore != std::string_view::npos) return std::string(name);
  return std::string(language);
}

std::vector<std::string> environmentLocalizations() {
  return localizationsFromLocaleVariables(std::getenv("LANGUAGE"), std::getenv("LC_ALL"),
                                          std::getenv("LC_MESSAGES"), std::getenv("LANG"));
}

// An explicit list wins over the environment as a whole; the two are not merged.
std::vector<std::string> preferredLocked(State& s) {
  if (!s.overridden.empty()) return s.overridden;
  if (!s.fromEnvironment) s.fromEnvironment = environmentLocalizations();
  return *s.fromEnvironment;
}

// The separator is part of the prefix test, so "en_GB" and "en-US" count as English while another
// code that merely begins with "en", such as "enm", does not.
bool isEnglish(const std::string& localization) {
  std::string l = lower(localization);
  return l == "en" || l == "english" || l.rfind("en_", 0) == 0 || l.rfind("en-", 0) == 0;
}

// A localisation name becomes part of a file name: only plain names are accepted.
bool isPlainName(const std::string& name) {
  // Dots and slashes are refused below, so a name such as "../de" can't lead out of the catalogue
  // folder.
  if (name.empty() || name.size() > 32) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
              c == '-';
    if (!ok) return false;
  }
  return true;
}

// The size is checked before the buffer is allocated. tellg gives -1 on failure, which the test
// for a negative size catches. An empty file gives an empty text, not nullopt, and so still counts
// as a catalogue.
std::optional<std::string> readSmallFile(const std::string& path) {
  UserFileInput in(path, std::ios::binary);
  if (!in) return std::nullopt;
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  if (size < 0 || size > kMaxCatalogueBytes) return std::nullopt;
  in.seekg(0, std::ios::beg);
  std::string text(static_cast<size_t>(size), '\0');
  if (size > 0 && !in.read(text.data(), size)) return std::nullopt;
  return text;
}

// The catalogue of the first preferred localisation that has one. English needs
// none and ends the search, as the English texts are the program's own.
std::shared_ptr<const TranslationCatalogue> resolveLocked(State& s) {
  if (s.resolved) return s.catalogue;
  // Set before the search, so that the early return for an empty folder and a search without a
  // match are remembered too.
  s.resolved = true;
  s.catalogue.reset();
  if (s.folder.empty()) return nullptr;
  for (const std::string& loc : preferredLocked(s)) {
    // With {"en", "de"} the search stops here and the texts stay English although "de.po" may
    // exist. A name that isn't plain is just passed over, and the next one gets its turn.
    if (isEnglish(loc)) break;
    if (!isPlainName(loc)) continue;
    // The first readable file ends the search even if it lacks some texts; those fall back to
    // English, not to the next preferred localisation.
    if (auto text = readSmallFile(s.folder + "/" + loc + ".po")) {
      s.catalogue = std::make_shared<const TranslationCatalogue>(parseTranslationCatalogue(*text));
      break;
    }
  }
  return s.catalogue;
}

// --- PO parsing ---

// Reads one quoted PO string starting at s[pos] == '"'; false on a malformed string.
bool readQuoted(std::string_view s, size_t pos, std::string* out) {
  // On failure out may already hold part of the string, so the caller has to discard the entry.
  // Text after the closing quote is ignored.
  if (pos >= s.size() || s[pos] != '"') return false;
  for (size_t i = pos + 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') return true;
    if (c == '\\') {
      if (++i >= s.size()) return false;
      switch (s[i]) {
        case 'n': out->push_back('\n'); break;
        case 't': out->push_back('\t'); break;
        case 'r': out->push_back('\r'); break;
        case 'a': out->push_back('\a'); break;
        case 'b': out->push_back('\b'); break;
        case 'f': out->push_back('\f'); break;
        case 'v': out->push_back('\v'); break;
        default: out->push_back(s[i]); break;  // \" \\ and anything else: the character
      }
    } else {
      out->push_back(c);
    }
  }
  return false;
}

std::string_view trimmed(std::string_view line) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
    line.remove_suffix(1);
  return line;
}

struct PoEntry {
  std::string context;  // read, but not part of the key
  std::string msgid;
  std::string msgstr;
  bool hasId = false;
  bool fuzzy = false;
  bool plural = false;
  bool broken = false;
};

// The header has an empty msgid and is dropped by that test. If a msgid occurs twice, the later
// translation replaces the earlier one. The entry is reset in either case, so no flag leaks into
// the next.
void finish(PoEntry& e, TranslationCatalogue& out) {
  if (e.hasId && !e.fuzzy && !e.plural && !e.broken && !e.msgid.empty() && !e.msgstr.empty() &&
      isValidUTF8(e.msgid) && isValidUTF8(e.msgstr))
    out[e.msgid] = e.msgstr;
  e = PoEntry{};
}

}  // namespace

// Works line by line: a keyword line selects the string being filled, quoted lines after it append
// to that string, and the next msgctxt or msgid stores the finished entry. A damaged line spoils
// its own entry, and parsing goes on.
TranslationCatalogue parseTranslationCatalogue(std::string_view text) {
  TranslationCatalogue out;
  PoEntry entry;
  bool nextFuzzy = false;
  std::string* target = nullptr;  // the string that continuation lines extend
  size_t start = 0;
  // The bound includes the text's size, so a last line without a newline is handled. After a final
  // newline there is one more empty pass, and start then lies beyond the end.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = trimmed(text.substr(start, end - start));
    start = end + 1;
    if (line.empty()) continue;
    if (line[0] == '#') {
      // The flag comment stands before the entry it describes, while entry still holds the
      // previous one, so the flag waits for the next keyword.
      if (line.rfind("#,", 0) == 0 && line.find("fuzzy") != std::string_view::npos) nextFuzzy = true;
      continue;
    }
    if (line[0] == '"') {
      if (!target || !readQuoted(line, 0, target)) entry.broken = true;
      continue;
    }
    size_t space = line.find(' ');
    std::string_view keyword = line.substr(0, space);
    // Without a blank or a quote the position lies beyond the line, readQuoted fails and the entry
    // is marked broken.
    size_t quote = space == std::string_view::npos ? line.size() : line.find('"', space);
    if (keyword == "msgctxt" || keyword == "msgid") {
      // A new entry begins with its context or, without one, with its msgid.
      if (keyword == "msgctxt" || entry.hasId) finish(entry, out);
      if (keyword == "msgctxt") {
        target = &entry.context;
      } else {
        entry.hasId = true;
        target = &entry.msgid;
      }
      // An entry with a context passes here twice, at msgctxt and at msgid. The first pass clears
      // nextFuzzy, so the flag already stored must be kept at the second.
      entry.fuzzy = entry.fuzzy || nextFuzzy;
      nextFuzzy = false;
    } else if (keyword == "msgid_plural" || keyword.rfind("msgstr[", 0) == 0) {
      entry.plural = true;
      target = nullptr;
      continue;
    } else if (keyword == "msgstr") {
      target = &entry.msgstr;
    } else {
      entry.broken = true;
      target = nullptr;
      continue;
    }
    if (!readQuoted(line, quote, target)) entry.broken = true;
  }
  // No further msgid follows the last entry, so it has to be stored here.
  finish(entry, out);
  return out;
}

std::vector<std::string> localizationsFromLocaleVariables(const char* language, const char* lcAll,
                                                          const char* lcMessages, const char* lang) {
  // A variable that is set but empty counts as unset, so an empty LC_ALL lets LC_MESSAGES decide.
  auto set = [](const char* v) { return v && *v; };
  const char* locale = set(lcAll) ? lcAll : set(lcMessages) ? lcMessages : set(lang) ? lang : nullptr;
  std::vector<std::string> out;
  // Repeats are dropped and the first place kept: "de_AT:zh_CN:de" gives "de" and "zh_CN", as the
  // last "de" is already there.
  auto add = [&](std::string_view name) {
    if (name.empty()) return;
    std::string loc = localizationOfLocaleName(name);
    for (const std::string& have : out)
      if (have == loc) return;
    out.push_back(std::move(loc));
  };
  // As in gettext, LANGUAGE counts only when a real locale is selected.
  bool plainC = !locale || std::string_view(locale) == "C" || std::string_view(locale) == "POSIX" ||
                std::string_view(locale).rfind("C.", 0) == 0;
  if (set(language) && !plainC) {
    std::string_view list(language);
    size_t pos = 0;
    while (pos <= list.size()) {
      size_t colon = list.find(':', pos);
      if (colon == std::string_view::npos) colon = list.size();
      add(list.substr(pos, colon - pos));
      pos = colon + 1;
    }
  }
  // The locale itself comes last, after the LANGUAGE list. With no locale "C" stands in and gives
  // "en", which keeps the result from being empty.
  add(locale ? std::string_view(locale) : std::string_view("C"));
  return out;
}

std::vector<std::string> preferredLocalizations() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  return preferredLocked(s);
}

void setPreferredLocalizations(std::vector<std::string> localizations) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  s.overridden = std::move(localizations);
  s.resolved = false;
}

void setLocalizationFolder(std::string folder) {
  State& s = state();
  std::lock_guard lock(s.mutex);
  // The support library's texts reach the catalogues through its hook.
  setLocalizedTextLookup(folder.empty() ? LocalizedTextLookup() : LocalizedTextLookup(getLocalizedString));
  // The choice of the hook above still tests folder, so it may be moved from only now.
  s.folder = std::move(folder);
  s.resolved = false;
}

std::string localizationFolder() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  return s.folder;
}

// The lock covers just the choice of the catalogue, including the reading of its file on the first
// lookup. The search runs outside it: the shared pointer keeps this catalogue alive even if
// another thread changes the folder meanwhile, and a catalogue isn't modified once it is made.
std::string getLocalizedString(std::string_view key) {
  if (key.empty()) return {};
  std::shared_ptr<const TranslationCatalogue> catalogue;
  {
    State& s = state();
    std::lock_guard lock(s.mutex);
    catalogue = resolveLocked(s);
  }
  if (catalogue) {
    auto it = catalogue->find(std::string(key));
    if (it != catalogue->end()) return it->second;
  }
  return std::string(key);
}

}  // namespace od
