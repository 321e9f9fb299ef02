// The browser's gate to the core's file commands: each method makes the file reference
// of a path, takes the shared backend context and calls the core. For now the readers the
// previews use: rating, keywords, the IPTC summary and the XMP packet.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace od {

/// One entry of an ExifTool change: the tag (in the group when one is given) gets the
/// value, or is deleted without one.
struct ODExifToolProperty {
  std::optional<std::string> group;
  std::string tag;
  std::optional<std::string> value;
};

class ODBrowserBridge {
 public:
  /// The rating of the file's XMP (aliases and links followed); 0 when there is none or
  /// the path names nothing.
  static long ratingAtPath(const std::string& path);
  static long ratingAtURL(const std::string& fileURLPath);
  /// Writes the rating into the metadata of the file the path resolves to (JPEG, PNG,
  /// TIFF, raw and movie files); when that worked and "ODBrowserWriteRatingToXattr" is
  /// on, also the desktops' attribute "user.baloo.rating" on their 0-10 scale (twice the
  /// stars). The file watch hears the change. Answers setRatingInFileMetadata's result:
  /// 0, -1 for a file that keeps no rating, or the write error.
  static long setRatingForPath(long rating, const std::string& path);
  /// The keywords, each followed by ";"; none without an IPTC record.
  static std::optional<std::string> iptcKeywordsAtPath(const std::string& path);
  /// The IPTC summary through the pointers, each of which may be null: the rating, the
  /// caption, keywords, title, country and city (empty when absent), the unapplied-
  /// effects flag, and the XMP's longitude and latitude (0 when absent). When the path
  /// names nothing the texts are empty and the numbers 0, the two positions untouched.
  static void getIptcInfoAtPath(const std::string& path, long* rating, std::string* caption, std::string* keywords,
                                std::string* title, std::string* country, std::string* city, long* unappliedChanges,
                                double* longitude, double* latitude);
  /// The file's XMP packet, or none.
  static std::optional<std::vector<std::uint8_t>> browserCreateDataFromXMP(const std::string& path);

  // The keyword and copyright commands: YES when the file was written or had nothing to
  // change, NO on a failed write (reported to the user) or a refused keyword.
  /// The copyright URL of the file's IPTC record, or none.
  static std::optional<std::string> iptcCopyrightURLAtPath(const std::string& path);
  static bool addRemoveIPTCKeywordsAtPath(const std::string& path, const std::string& keyword, bool isAddOperation);
  static bool addIPTCCopyrightAtPath(const std::string& path, const std::string& copyright);
  static bool changeIPTCKeywordsAtPath(const std::string& path, const std::vector<std::string>& removeKeywords,
                                       const std::vector<std::string>& addKeywords);
  static bool replaceIPTCKeywordsAtPath(const std::string& path, const std::string& oldKeyword,
                                        const std::string& newKeyword);

  /// Changes the file's tags through ExifTool: a changed copy takes the file's place,
  /// its modification date kept while "keeps the file date" is on. Each entry is one
  /// argument of its own. A list whose group or tag is not a plain ExifTool name
  /// (letters, digits, "_", "-", and ":" in groups) or whose text holds a line break
  /// is refused with the file untouched. True when the file was changed.
  /// Whether the extension (any case) is a camera raw file's, or with media also a movie's.
  static bool extensionIndicatesAdcrawFile(const std::string& extension, bool checkMedia);

  static bool browserChangeEXIF(const std::string& path, const std::vector<ODExifToolProperty>& propertyList);
};

}  // namespace od
