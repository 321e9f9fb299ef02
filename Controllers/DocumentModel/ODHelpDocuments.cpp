/*
 * Turns names, tags and the user's language into file paths, web addresses and mail links, giving
 * an empty optional or string when there is nothing to open. The web and mail functions end in one
 * environment lookup, which also notes unset names while a reason is being gathered, so the
 * explanation shown to the user follows the same branches as the address itself. Downloaded
 * documents are looked up in the user's data folder, guides in the program's resources. The
 * version check compares listed file sizes with the local files by position in the document table,
 * so list and table must keep the same order.
 */
#include "Controllers/DocumentModel/ODHelpDocuments.h"

#include <sys/stat.h>

#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Utils/Services/ODUtilities.h"
#include "Backend/Utils/StringLists/Localization.h"
#include "Platform/CarbonCore/Files.h"

namespace od {
namespace {

/// The settings an address function asked for and found unset, while one is gathered.
thread_local std::vector<std::string>* tUnsetSettings = nullptr;

// A variable that is set but empty counts as unset, so an empty string can switch a command off.
// The name is recorded only while missingAddressReason has pointed tUnsetSettings at its list; at
// other times the pointer is null and the lookup leaves no trace.
std::optional<std::string> setting(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) {
    if (tUnsetSettings) tUnsetSettings->push_back(name);
    return std::nullopt;
  }
  // Copied at once, because the storage getenv points to may change when the environment is
  // modified later.
  return std::string(value);
}

/// The host setting joined with the path (one slash between them).
std::optional<std::string> page(const char* hostSetting, std::string_view path) {
  std::optional<std::string> host = setting(hostSetting);
  if (!host) return std::nullopt;
  while (!host->empty() && host->back() == '/') host->pop_back();
  return *host + std::string(path);
}

std::optional<std::string> mail(const char* addressSetting) {
  const std::optional<std::string> address = setting(addressSetting);
  if (!address) return std::nullopt;
  return "mailto:" + *address;
}

// When neither setting is there, both names are recorded in the order tried, which is how the user
// gets to read "A or B". When the second one answers, the address is made and the recorded first
// name is dropped by missingAddressReason.
std::optional<std::string> internationalSite(std::string_view path) {
  if (auto site = page("OD_INTERNATIONAL_WEBSITE_URL", path)) return site;
  return page("OD_WEBSITE_URL", path);
}

const ODUtilities& utilities() { return ODUtilities::sharedUtilities(); }

// stat follows symbolic links, so a link to a regular file counts, while a folder of that name or
// a dangling link does not.
bool isRegularFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::int64_t> fileSize(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return std::int64_t(st.st_size);
}

}  // namespace

// The position in this table is the key: newEditionsFromVersionList pairs line i of the list with
// entry i and sets flag i. Reordering or inserting an entry shifts the meaning of the list and of
// the flags together.
const std::array<ODHelpDocument, kHelpDocumentCount>& helpDocuments() {
  static const std::array<ODHelpDocument, kHelpDocumentCount> documents = {{
      {"Manual_EN.pdf", "/files/manuals_od9/Manual_EN.pdf"},
      {"Manual_DE.pdf", "/files/manuals_od9/Manual_DE.pdf"},
      {"Workshops_EN.pdf", "/files/manuals_od9/Workshops_EN.pdf"},
      {"Workshops_DE.pdf", "/files/manuals_od9/Workshops_DE.pdf"},
      {"Manual_FR.pdf", "/files/manuals_od9/Manual_FR.pdf"},
      {"Manual_Reference_FR.pdf", ""},
      {"Workshops_FR.pdf", ""},
  }};
  return documents;
}

std::string supportItemPath(const std::string& name) {
  // A relative XDG_DATA_HOME is ignored and HOME is used instead: with HOME=/home/u the item
  // "versions.txt" becomes /home/u/.local/share/Ordalith/versions.txt. With neither usable the
  // result is empty, which callers have to test before appending a file name.
  std::string base;
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') base = data;
  else if (const char* home = std::getenv("HOME"); home && *home) base = std::string(home) + "/.local/share";
  if (base.empty()) return {};
  return base + "/Ordalith/" + name;
}

std::string documentationFolderPath() { return supportItemPath(getSupportSubfolderName(11)); }

bool helpDocumentAvailable(const std::string& fileName) {
  const std::string folder = documentationFolderPath();
  // Without the test for an empty folder the lookup would be for "/" plus the name, a file in the
  // root of the file system.
  return !folder.empty() && isRegularFile(folder + "/" + fileName);
}

// A line without a tab is taken whole, since substr clamps the npos that find returns. Parsing
// starts at the first character and stops at the first one that is no digit, so "1024\tx" gives
// 1024 and a leading blank gives none. Negative and overflowing numbers give none as well.
std::optional<std::int64_t> listedDocumentSize(std::string_view line) {
  const std::string_view field = line.substr(0, line.find('\t'));
  std::int64_t size = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), size);
  if (error != std::errc() || end == field.data() || size < 0) return std::nullopt;
  return size;
}

// A document that was never downloaded is not reported as new. Sizes are compared for inequality
// only: a local file of 1000 bytes against a listed 900 is a new edition, and a replacement of
// exactly the same size goes unnoticed.
bool checkDocumentVersion(std::string_view line, const std::string& fileName) {
  const std::string path = documentationFolderPath() + "/" + fileName;
  const std::optional<std::int64_t> local = fileSize(path);
  if (!local) {
    std::fprintf(stderr, "[OD] Manual version check: %s doesn't exit\n", path.c_str());
    return false;
  }
  // A line without a size lists no edition: a damaged list reports nothing new.
  const std::optional<std::int64_t> listed = listedDocumentSize(line);
  if (!listed || *listed == *local) {
    // The logged -1 stands for a line whose size could not be read.
    std::fprintf(stderr, "[OD] Manual version check: %s no new version available (%lld)\n", path.c_str(),
                 static_cast<long long>(listed.value_or(-1)));
    return false;
  }
  std::fprintf(stderr, "[OD] Manual version check: %s new version available (%lld/%lld)\n", path.c_str(),
               static_cast<long long>(*local), static_cast<long long>(*listed));
  return true;
}

std::optional<std::array<bool, kHelpDocumentCount>> newEditionsFromVersionList(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  std::array<bool, kHelpDocumentCount> flags{};
  std::size_t start = 0;
  for (std::size_t i = 0; i < kHelpDocumentCount && start <= bytes.size(); ++i) {
    // For "100\n200\n" the lines start at 0 and 4; start then becomes 8, the size, and the loop
    // breaks with the other flags still off. Without the last line feed, end is clamped to 7 and
    // start again becomes 8, now past the size, so the loop condition ends it. A blank line in
    // between still uses up its document's turn.
    const std::size_t end = std::min(bytes.find('\n', start), bytes.size());
    // A list that ends with its line feed has no further line.
    if (start == bytes.size() && i > 0) break;
    flags[i] = checkDocumentVersion(bytes.substr(start, end - start), helpDocuments()[i].fileName);
    start = end + 1;
  }
  return flags;
}

std::string mainManualFileName() {
  if (utilities().germanLanguage()) return "Manual_DE.pdf";
  if (utilities().frenchLanguage()) return "Manual_FR.pdf";
  return "Manual_EN.pdf";
}

std::string bundleGuideName(ODBundleGuide guide) {
  const ODUtilities& u = utilities();
  struct Choice {
    bool applies;
    const char* suffix;
  };
  // Each guide has its own list, holding the languages it has a suffix for. The first entry that
  // applies wins, so the order matters only if more than one language test is true. A language not
  // listed gets the bare name: Italian gives "Varnel" for the first guide but "Shortcuts_IT" for
  // the second.
  std::vector<Choice> order;
  const char* base = "";
  switch (guide) {
    case ODBundleGuide::varnel:
      base = "Varnel";
      order = {{u.germanLanguage(), "_DE"}, {u.danishLanguage(), "_DA"}, {u.frenchLanguage(), "_FR"}};
      break;
    case ODBundleGuide::slideshowShortcuts:
      base = "Shortcuts";
      order = {{u.germanLanguage(), "_DE"}, {u.frenchLanguage(), "_FR"}, {u.danishLanguage(), "_DA"},
               {u.italianLanguage(), "_IT"}};
      break;
    case ODBundleGuide::performance:
      base = "Performance";
      order = {{u.germanLanguage(), "_DE"}, {u.italianLanguage(), "_IT"}, {u.danishLanguage(), "_DA"},
               {u.frenchLanguage(), "_FR"}};
      break;
    case ODBundleGuide::troubleshooting:
      base = "Troubleshooting";
      order = {{u.germanLanguage(), "_DE"}, {u.frenchLanguage(), "_FR"}, {u.danishLanguage(), "_DA"}};
      break;
  }
  for (const Choice& choice : order)
    if (choice.applies) return std::string(base) + choice.suffix;
  return base;
}

std::optional<std::string> resourceFilePath(const std::string& fileName) {
  FSRef folder{};
  if (getResourcesFolderFSRef(&folder) != noErr) return std::nullopt;
  char path[PATH_MAX];
  if (FSRefMakePath(&folder, reinterpret_cast<UInt8*>(path), sizeof path) != noErr) return std::nullopt;
  const std::string file = std::string(path) + "/" + fileName;
  if (!isRegularFile(file)) return std::nullopt;
  return file;
}

std::optional<std::string> bundleGuidePath(const std::string& resourceName) {
  return resourceFilePath(resourceName + ".pdf");
}

std::optional<std::string> manualsServerURL(const char* path) { return page("OD_MANUALS_URL", path); }

std::optional<std::string> helpPageURL(ODHelpPage which) {
  const bool german = utilities().germanLanguage();
  // German takes precedence, so the two flags are never both true. The two video cases test only
  // german, so French users get the same address there as other non-German ones.
  const bool french = !german && utilities().frenchLanguage();
  switch (which) {
    case ODHelpPage::introductionVideo:
      return german ? setting("OD_INTRO_VIDEO_DE_URL") : setting("OD_INTRO_VIDEO_URL");
    case ODHelpPage::videoWorkshops:
      return page("OD_WEBSITE_URL", german ? "/en/products/ordalith/videos/do" : "/en/products/ordalith/videos/");
    case ODHelpPage::versionHistory:
      if (german) return page("OD_WEBSITE_URL", "/produkte/ordalith/versionsuebersicht/");
      if (french) return page("OD_FRENCH_DISTRIBUTOR_URL", "/ordalith/versions/");
      return page("OD_WEBSITE_URL", "/en/products/ordalith/overview-of-new-features-and-versions/");
    case ODHelpPage::faqs:
      if (german) return page("OD_WEBSITE_URL", "/produkte/ordalith/faq/");
      if (french) return page("OD_FRENCH_DISTRIBUTOR_URL", "/ordalith/faq/");
      return page("OD_WEBSITE_URL", "/en/products/ordalith/questions-and-answers-faq/");
  }
  return std::nullopt;
}

std::optional<std::string> supportMailURL(std::int64_t tag) {
  switch (tag) {
    case 1: return mail("OD_SUPPORT_MAIL_DE");
    case 2: return mail("OD_SUPPORT_MAIL_FR");
    case 3: return mail("OD_SUPPORT_MAIL_IT");
    default: return mail("OD_SUPPORT_MAIL");
  }
}

// An unknown tag falls back to the international address here and in supportMailURL, whereas the
// helpDialog functions below answer none for a tag they do not know.
std::optional<std::string> websiteURL(std::int64_t tag) {
  switch (tag) {
    case 1: return page("OD_WEBSITE_URL", "/");
    case 2: return page("OD_FRENCH_DISTRIBUTOR_URL", "/ordalith/");
    default: return internationalSite("/");
  }
}

std::optional<std::string> helpDialogHistoryURL(std::int64_t tag) {
  switch (tag) {
    case 0: return page("OD_WEBSITE_URL", "/en/products/ordalith/overview-of-new-features-and-versions/");
    case 1: return page("OD_WEBSITE_URL", "/produkte/ordalith/versionsuebersicht/");
    case 2: return page("OD_FRENCH_DISTRIBUTOR_URL", "/ordalith/versions/");
    default: return std::nullopt;
  }
}

std::optional<std::string> helpDialogMailURL(std::int64_t tag) {
  switch (tag) {
    case 0: return mail("OD_SUPPORT_MAIL");
    case 1: return mail("OD_SUPPORT_MAIL_DE");
    case 2: return mail("OD_SUPPORT_MAIL_FR");
    default: return std::nullopt;
  }
}

// Tag 1 has no page. As no setting is read for it, missingAddressReason finds no name to report
// and gives its general message.
std::optional<std::string> helpDialogUserGroupURL(std::int64_t tag) {
  switch (tag) {
    case 0: return page("OD_WEBSITE_URL", "/redirect/odmac.htm");
    case 2: return setting("OD_USER_GROUP_FR_URL");
    default: return std::nullopt;
  }
}

std::optional<std::string> videoChannelURL() { return setting("OD_VIDEO_CHANNEL_URL"); }

// Runs the address function itself and collects what it looked up in vain, so the reason needs no
// separate table of settings. The list is reached through a thread-local pointer, so the function
// must do its lookups on the calling thread. The former pointer is put back afterwards, which lets
// calls nest.
std::string missingAddressReason(const std::function<std::optional<std::string>()>& address) {
  std::vector<std::string> unset;
  std::vector<std::string>* outer = tUnsetSettings;
  tUnsetSettings = &unset;
  // An empty function object counts as no address and, having read no setting, leads to the
  // general message.
  const bool made = address && address().has_value();
  tUnsetSettings = outer;
  if (made) return std::string();
  std::string names;
  for (std::size_t i = 0; i < unset.size(); ++i) names += (i ? " or " : "") + unset[i];
  if (names.empty()) return getLocalizedString("This item has no address on this system.");
  return getLocalizedString("No address is set for this item: the program has none built in. Set ") + names +
         getLocalizedString(" in the environment before starting Ordalith.");
}

std::string bundleGuideReason(const std::string& resourceName) {
  if (bundleGuidePath(resourceName)) return std::string();
  FSRef folder{};
  // Starts empty and is emptied again on failure, because path[0] decides below whether the
  // message names the real folder or only describes it.
  char path[PATH_MAX] = "";
  if (getResourcesFolderFSRef(&folder) != noErr ||
      FSRefMakePath(&folder, reinterpret_cast<UInt8*>(path), sizeof path) != noErr)
    path[0] = 0;
  return getLocalizedString("This guide is not installed: put ") + resourceName + ".pdf" +
         getLocalizedString(" into ") + (path[0] ? std::string(path) : std::string("the program's Resources folder")) +
         ".";
}
std::optional<std::string> frenchServicePageURL() { return page("OD_FRENCH_DISTRIBUTOR_URL", "/service/"); }
std::optional<std::string> frenchReferenceManualPageURL() {
  return page("OD_FRENCH_DISTRIBUTOR_URL", "/ordalith/manuel-de-reference/");
}

}  // namespace od
