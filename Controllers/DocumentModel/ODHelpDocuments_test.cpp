#include "Controllers/DocumentModel/ODHelpDocuments.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Backend/Utils/StringLists/Localization.h"
#include "tests/UserFoldersSupport.h"

namespace od {
namespace {

/// The user's languages and locale for one test, put back afterwards.
class LanguageScope {
 public:
  LanguageScope(const char* language, const char* locale) {
    const char* old = std::getenv("LC_ALL");
    if (old) savedLocale_ = old;
    setPreferredLocalizations({language});
    setenv("LC_ALL", locale, 1);
  }
  ~LanguageScope() {
    setPreferredLocalizations({});
    if (savedLocale_) setenv("LC_ALL", savedLocale_->c_str(), 1);
    else unsetenv("LC_ALL");
  }

 private:
  std::optional<std::string> savedLocale_;
};

void writeBytes(const std::string& path, std::size_t count) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << std::string(count, 'x');
}

// German is asked before French (by the language, French by the locale's language part
// only), and each guide has its own order.
TEST(ODHelpDocuments, ManualsAndGuidesFollowTheLanguageTestsInTheirOrder) {
  struct Case {
    const char* language;
    const char* locale;
    const char* manual;
    const char* performance;
    const char* varnel;
  };
  const Case cases[] = {
      {"de", "fr_FR.UTF-8", "Manual_DE.pdf", "Performance_DE", "Varnel_DE"},
      {"en", "fr_CA.UTF-8", "Manual_FR.pdf", "Performance_FR", "Varnel_FR"},
      {"en", "en_FR.UTF-8", "Manual_EN.pdf", "Performance", "Varnel"},
      {"da", "da_DK.UTF-8", "Manual_EN.pdf", "Performance_DA", "Varnel_DA"},
      {"it", "fr_FR.UTF-8", "Manual_FR.pdf", "Performance_IT", "Varnel_FR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.locale);
    const LanguageScope scope(c.language, c.locale);
    EXPECT_EQ(mainManualFileName(), c.manual);
    EXPECT_EQ(bundleGuideName(ODBundleGuide::performance), c.performance);
    EXPECT_EQ(bundleGuideName(ODBundleGuide::varnel), c.varnel);
  }
}

// A listed size equal to the local copy's is no new edition; one byte more or less is.
// A document never downloaded is never new, and is logged once.
TEST(ODHelpDocuments, AnEditionIsNewWhenItsSizeDiffersFromTheLocalCopy) {
  const test::OwnUserFolders folders;
  writeBytes(documentationFolderPath() + "/Manual_EN.pdf", 100);
  struct Case {
    const char* line;
    bool isNew;
  };
  const Case cases[] = {{"100\tManual_EN.pdf", false}, {"101\t", true}, {"99", true},
                        {"", false},                   {"size\t100", false}, {"99999999999999999999999", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(checkDocumentVersion(c.line, "Manual_EN.pdf"), c.isNew);
  }

  testing::internal::CaptureStderr();
  const auto flags = newEditionsFromVersionList("101\n5\n5\n5\n5\n5\n5\n");
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(flags);
  EXPECT_EQ(*flags, (std::array<bool, kHelpDocumentCount>{true, false, false, false, false, false, false}));
  std::size_t missing = 0;
  for (std::size_t at = log.find("doesn't exit"); at != std::string::npos; at = log.find("doesn't exit", at + 1))
    ++missing;
  EXPECT_EQ(missing, kHelpDocumentCount - 1);
}

// A short list leaves the documents it does not list without a new edition, and nothing
// is read past its end; an empty answer changes nothing.
TEST(ODHelpDocuments, AShortOrEmptyVersionListIsReadOnlyAsFarAsItGoes) {
  const test::OwnUserFolders folders;
  for (const ODHelpDocument& document : helpDocuments()) writeBytes(documentationFolderPath() + "/" + document.fileName, 10);
  const auto three = newEditionsFromVersionList("11\n12\n13");
  ASSERT_TRUE(three);
  EXPECT_EQ(*three, (std::array<bool, kHelpDocumentCount>{true, true, true, false, false, false, false}));
  const auto many = newEditionsFromVersionList("1\n1\n1\n1\n1\n1\n1\n1\n1\n");
  ASSERT_TRUE(many);
  EXPECT_EQ(*many, (std::array<bool, kHelpDocumentCount>{true, true, true, true, true, true, true}));
  EXPECT_FALSE(newEditionsFromVersionList(""));
}

// An address that is not set leaves its command without a target (shown disabled); the
// support item of any tag but 1 to 3 writes to the international address.
TEST(ODHelpDocuments, AddressesComeFromTheSettings) {
  unsetenv("OD_SUPPORT_MAIL");
  EXPECT_FALSE(supportMailURL(0));
  setenv("OD_SUPPORT_MAIL", "help@example.org", 1);
  setenv("OD_SUPPORT_MAIL_DE", "hilfe@example.de", 1);
  EXPECT_EQ(supportMailURL(0), "mailto:help@example.org");
  EXPECT_EQ(supportMailURL(7), "mailto:help@example.org");
  EXPECT_EQ(supportMailURL(1), "mailto:hilfe@example.de");
  setenv("OD_MANUALS_URL", "https://manuals.example.org/", 1);
  EXPECT_EQ(manualsServerURL(kVersionListServerPath), "https://manuals.example.org/files/manuals_od9/versions.txt");
  for (const char* name : {"OD_SUPPORT_MAIL", "OD_SUPPORT_MAIL_DE", "OD_MANUALS_URL"}) unsetenv(name);
}

}  // namespace
}  // namespace od
