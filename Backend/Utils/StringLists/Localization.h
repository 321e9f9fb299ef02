// Translation of the core's texts, keyed by their English text.
//
// Every localised text of the core is looked up by its English text in the
// translation catalogue of the current localisation; when the catalogue has no
// translation for it (or there is no catalogue), the English text itself comes back.
// So the English texts are the program's texts and the fallback of every translation.
//
// Catalogues are gettext PO files named "<localisation>.po" (for example "de.po",
// "zh_TW.po") in the translations folder; Resources/Translations/README.md describes
// the format and how the Qt interface shares the same files.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace od {

/// The translation of key in the current localisation, or key itself.
/// Safe to call from any thread.
std::string getLocalizedString(std::string_view key);

/// Sets the folder that holds the "<localisation>.po" catalogues. Empty (the start
/// value) means no catalogues: every text is its English text.
void setLocalizationFolder(std::string folder);
std::string localizationFolder();

/// The user's preferred localisations, most preferred first: those set with
/// setPreferredLocalizations, else those of the locale environment.
std::vector<std::string> preferredLocalizations();
/// Overrides the preferred localisations (the host's language setting, tests);
/// an empty list goes back to the locale environment.
void setPreferredLocalizations(std::vector<std::string> localizations);

/// The localisations named by the locale variables LANGUAGE, LC_ALL, LC_MESSAGES and
/// LANG (any may be null), in gettext's order of precedence: encoding and modifier
/// dropped ("de_DE.UTF-8" gives "de"), the region kept only for Chinese, whose
/// written forms differ by region ("zh_TW"); the C and POSIX locales give "en".
/// Never empty: with nothing set the answer is {"en"}.
std::vector<std::string> localizationsFromLocaleVariables(const char* language, const char* lcAll,
                                                          const char* lcMessages, const char* lang);

/// English text -> translation, as read from one catalogue.
using TranslationCatalogue = std::unordered_map<std::string, std::string>;

/// Parses the text of a PO catalogue. Entries without a translation (empty msgstr),
/// fuzzy entries, plural entries, the header and entries that are not valid UTF-8
/// are left out; a message context (msgctxt) does not take part in the key.
TranslationCatalogue parseTranslationCatalogue(std::string_view text);

}  // namespace od
