// The help the program points to without an interface toolkit: the downloadable manuals
// and workshop booklets in the documentation folder and their version list, the
// manuals and guides that lie among the program's resources, chosen by language, and
// the addresses of the maker's web pages, mail boxes and servers.
//
// The addresses are settings: the environment variables below, read when asked. A
// command whose address is not set has nothing to open and is shown disabled.
//   OD_MANUALS_URL                 the manuals server ("https://host"): documents and version list
//   OD_WEBSITE_URL                 the product web site
//   OD_INTERNATIONAL_WEBSITE_URL   the international product web site (else OD_WEBSITE_URL)
//   OD_FRENCH_DISTRIBUTOR_URL      the French distributor's site
//   OD_SUPPORT_MAIL                the international support address
//   OD_SUPPORT_MAIL_DE, OD_SUPPORT_MAIL_FR, OD_SUPPORT_MAIL_IT   the German, French and Italian ones
//   OD_VIDEO_CHANNEL_URL           the maker's channel on a video-sharing service
//   OD_INTRO_VIDEO_URL, OD_INTRO_VIDEO_DE_URL   the English and German introduction videos
//   OD_USER_GROUP_FR_URL           the French user group's page
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace od {

/// One downloadable document: its file in the documentation folder and its path on the
/// manuals server (empty for the ones only the French distributor offers).
struct ODHelpDocument {
  const char* fileName;
  const char* serverPath;
};

/// The seven documents in the order of the version list's lines.
inline constexpr std::size_t kHelpDocumentCount = 7;
const std::array<ODHelpDocument, kHelpDocumentCount>& helpDocuments();
inline constexpr const char* kVersionListFileName = "versions.txt";
inline constexpr const char* kVersionListServerPath = "/files/manuals_od9/versions.txt";
/// The longest version list read: seven short lines fit many times over.
inline constexpr std::uint64_t kVersionListMaximumBytes = 64 * 1024;

/// $XDG_DATA_HOME/Ordalith/<name> (not created).
std::string supportItemPath(const std::string& name);
/// $XDG_DATA_HOME/Ordalith/Documentation (not created).
std::string documentationFolderPath();
/// Whether the document's file lies in the documentation folder.
bool helpDocumentAvailable(const std::string& fileName);

/// The listed size of a version-list line (its first tab-separated field); none when the
/// field is not a decimal number.
std::optional<std::int64_t> listedDocumentSize(std::string_view line);
/// Whether the line lists a new edition of the file: its local copy exists and its size
/// differs from the listed one, larger or smaller. Each answer is logged.
bool checkDocumentVersion(std::string_view line, const std::string& fileName);
/// The new-edition flags of the seven documents from the version list's bytes; none
/// when the list holds no line at all. Lines the list does not have leave their flag
/// off; lines after the seventh are not read.
std::optional<std::array<bool, kHelpDocumentCount>> newEditionsFromVersionList(std::string_view bytes);

// ---- Choices by language ----
/// The main manual's file: German, then French, else English.
std::string mainManualFileName();
enum class ODBundleGuide { varnel, slideshowShortcuts, performance, troubleshooting };
/// The guide's resource name among the program's resources (without ".pdf").
std::string bundleGuideName(ODBundleGuide guide);
/// The guide's file when the program's resources hold it; none otherwise.
std::optional<std::string> bundleGuidePath(const std::string& resourceName);
/// A regular file of the program's resources ("Credits.html"); none when missing.
std::optional<std::string> resourceFilePath(const std::string& fileName);

// ---- Addresses (none when the setting is missing) ----
std::optional<std::string> manualsServerURL(const char* path);
enum class ODHelpPage { introductionVideo, videoWorkshops, versionHistory, faqs };
/// The help menu's web pages, by language (German first, then French).
std::optional<std::string> helpPageURL(ODHelpPage page);
/// "mailto:" of the support address of the help menu's item tag: 1 German, 2 French
/// distributor, 3 Italian distributor, any other the international one.
std::optional<std::string> supportMailURL(std::int64_t tag);
/// The product site of the item tag: 1 the product site, 2 the French distributor's
/// product page, any other the international site.
std::optional<std::string> websiteURL(std::int64_t tag);
/// The help dialog's pages: the version histories (English, German, French), the
/// support addresses (English, German, French), the user groups (0 the maker's, 2 the
/// French one), the videos and the French distributor's service and reference pages.
std::optional<std::string> helpDialogHistoryURL(std::int64_t tag);
std::optional<std::string> helpDialogMailURL(std::int64_t tag);
std::optional<std::string> helpDialogUserGroupURL(std::int64_t tag);
std::optional<std::string> videoChannelURL();

/// Why an address function makes no address: the settings it reads (environment
/// variables) that are not set, named. Empty when it makes one.
std::string missingAddressReason(const std::function<std::optional<std::string>()>& address);
/// Why a guide of the resources is not shown: where its file has to be put. Empty when it
/// is there.
std::string bundleGuideReason(const std::string& resourceName);
std::optional<std::string> frenchServicePageURL();
std::optional<std::string> frenchReferenceManualPageURL();

}  // namespace od
