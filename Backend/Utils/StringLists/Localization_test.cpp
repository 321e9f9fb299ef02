/*
 * Checks the reading of locale variables and the PO parser on fixed inputs, then the whole lookup
 * with catalogues written to a temporary folder. The folder tests go through the string list
 * getters and the file size text as well as getLocalizedString, so they show that translations
 * reach those callers. Folder and preferences are process-wide settings, which the fixture clears
 * after each test.
 */
#include "Backend/Utils/StringLists/Localization.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Backend/Utils/ODStringExtension.h"
#include "Backend/Utils/StringLists/StringLists.h"

namespace od {
namespace {

TEST(Localization, LocalizationsFromLocaleVariables) {
  struct Case {
    const char* language;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    std::vector<std::string> expected;
  };
  // Null stands for a variable that isn't set, "" for one that is set but empty. Both must be
  // passed over in the same way, as the row with the empty LC_ALL shows.
  const Case cases[] = {
      {nullptr, nullptr, nullptr, "de_DE.UTF-8", {"de"}},
      {nullptr, nullptr, nullptr, "zh_TW.UTF-8", {"zh_TW"}},
      {nullptr, nullptr, nullptr, "sr_RS@latin", {"sr"}},
      {nullptr, nullptr, nullptr, nullptr, {"en"}},
      {nullptr, nullptr, nullptr, "C.UTF-8", {"en"}},
      {nullptr, "fr_FR.UTF-8", "it_IT.UTF-8", "de_DE.UTF-8", {"fr"}},
      {nullptr, "", "it_IT.UTF-8", "de_DE.UTF-8", {"it"}},
      {"de_AT:zh_CN:de", nullptr, nullptr, "en_GB.UTF-8", {"de", "zh_CN", "en"}},
      {"de", nullptr, nullptr, "C", {"en"}},  // LANGUAGE counts only with a real locale
  };
  for (const Case& c : cases)
    EXPECT_EQ(localizationsFromLocaleVariables(c.language, c.lcAll, c.lcMessages, c.lang), c.expected)
        << (c.language ? c.language : "") << "|" << (c.lang ? c.lang : "");
}

TEST(Localization, ParsesPoCatalogues) {
  // In a raw string the backslashes stay as written, so the parser itself has to turn \n and \"
  // into characters.
  const char* po = R"po(# A translator's comment
msgid ""
msgstr ""
"Content-Type: text/plain; charset=UTF-8\n"

msgid "Erase"
msgstr "Löschen"

#, fuzzy
msgid "Draw"
msgstr "Zeichnen?"

msgid "Fill"
msgstr ""

msgctxt "Toolbox"
msgid "Selection (M)\n"
"(Double click for more options)"
msgstr "Auswahl (M)\n"
"(Doppelklick für mehr Optionen)"

msgid "Scanned Image "
msgstr "Gescanntes Bild "

msgid "The file \"#\" is empty."
msgstr "Die Datei \"#\" ist leer."

msgid "# file"
msgid_plural "# files"
msgstr[0] "# Datei"
msgstr[1] "# Dateien"

msgid "Unterminated
msgstr "kaputt"
)po";
  // The invalid byte is appended in an ordinary literal because a raw string would keep "\xff" as
  // four characters.
  std::string text = std::string(po) + "msgid \"Bad \xff\"\nmsgstr \"kaputt\"\n";
  TranslationCatalogue c = parseTranslationCatalogue(text);
  // The whole map is compared, so an entry that should have been left out fails the test too:
  // header, fuzzy "Draw", empty "Fill", the plural, the unterminated msgid and the invalid byte.
  const TranslationCatalogue expected = {
      {"Erase", "Löschen"},
      {"Selection (M)\n(Double click for more options)", "Auswahl (M)\n(Doppelklick für mehr Optionen)"},
      {"Scanned Image ", "Gescanntes Bild "},
      {"The file \"#\" is empty.", "Die Datei \"#\" ist leer."},
  };
  EXPECT_EQ(c, expected);
}

class TranslationFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fixture's address makes the name differ between fixtures that exist at the same time in
    // one process.
    folder_ = std::filesystem::temp_directory_path() /
              ("od_translations_" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override {
    setLocalizationFolder("");
    setPreferredLocalizations({});
    std::filesystem::remove_all(folder_);
  }
  void write(const std::string& name, const std::string& text) {
    std::ofstream(folder_ / name, std::ios::binary) << text;
  }
  std::filesystem::path folder_;
};

TEST_F(TranslationFolder, EnglishIsTheFallbackOfEveryTranslation) {
  write("de.po",
        "msgid \"Erase\"\nmsgstr \"Löschen\"\n"
        "msgid \"Draw\"\nmsgstr \"描く\"\n"  // a character Mac OS Roman lacks
        "msgid \"JPG\"\nmsgstr \"XXX\"\n"
        "msgid \"reserved\"\nmsgstr \"reserviert\"\n");
  setPreferredLocalizations({"de"});
  EXPECT_EQ(getLocalizedString("Erase"), "Erase") << "no folder set: the English texts";

  // The lookup before this has already settled on "no catalogue". The new folder must make that
  // result stale, or the following lines would still give English.
  setLocalizationFolder(folder_.string());
  EXPECT_EQ(getUndoActionName(1), "Löschen");
  // List 170 holds the same undo names, so the general getter must agree with the direct one.
  EXPECT_EQ(getStringListEntry(170, 1), "Löschen");
  EXPECT_EQ(getUndoActionName(3), "Fill") << "untranslated: the English text";
  EXPECT_EQ(getDefaultSaveFormatExtension(11), "JPG") << "fixed lists are never translated";
  Str255 p;
  getLightSourceNamePascal(p, 7);
  // A Pascal string keeps its length in the first byte and its characters after it, hence the
  // offset and the explicit length.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(p + 1), p[0]), "reserviert");
  getLightSourceNamePascal(p, 1000);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(p + 1), p[0]), "reserviert") << "the default text, translated";

  // A translation outside the system encoding: whole from the getter, empty in
  // Pascal form and through the dispatcher.
  EXPECT_EQ(getUndoActionName(2), "描く");
  getUndoActionNamePascal(p, 2);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(getStringListEntry(170, 2), "");

  setPreferredLocalizations({"en", "de"});
  EXPECT_EQ(getUndoActionName(1), "Erase") << "English preferred: no translation";
  // There is no "fr.po" in the folder, so the search moves on to "de".
  setPreferredLocalizations({"fr", "de"});
  EXPECT_EQ(getUndoActionName(1), "Löschen") << "the first preferred localisation with a catalogue";
  // "../de" is refused as a name and "pt" has no file, so no catalogue is left.
  setPreferredLocalizations({"../de", "pt"});
  EXPECT_EQ(getUndoActionName(1), "Erase") << "names that are not plain are not file names";
}

TEST_F(TranslationFolder, SupportLibraryTextsAreTranslatedOnceTheFolderIsSet) {
  write("fr.po", "msgid \"KB\"\nmsgstr \"Ko\"\n");
  setPreferredLocalizations({"fr"});
  // 1536 / 1024 = 1.5. The preference alone changes nothing, because the support library is
  // connected only when a folder is set.
  EXPECT_EQ(stringFromFileSize(1536, 1), "1.5 KB");
  setLocalizationFolder(folder_.string());
  EXPECT_EQ(stringFromFileSize(1536, 1), "1.5 Ko");
  // 999 is below 1024 and stays in bytes, a unit the catalogue doesn't contain.
  EXPECT_EQ(stringFromFileSize(999, 1), "999.0 B") << "untranslated: the English unit";
  setLocalizationFolder("");
  EXPECT_EQ(stringFromFileSize(1536, 1), "1.5 KB");
}

}  // namespace
}  // namespace od
