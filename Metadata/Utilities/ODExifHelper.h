// The metadata of an image as text. Collecting: its EXIF entries, the ExifTool report,
// its IPTC fields and a chosen list of catalogue items, each as an ordered dictionary
// of label -> text (a nested dictionary is a section). Combining: the dictionaries of
// several files into one, rows that differ marked. Rendering: the information
// palette's plain sections and the caption of slide shows and printed catalogues. No
// state survives a call; the collecting calls run on any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Backend/Utils/FoundationDates.h"
#include "Platform/Foundation/AttributedString.h"
#include "Platform/Foundation/OrderedDictionary.h"

namespace od {

class ODDocumentData;

class ODExifHelper {
 public:
  /// The user-defaults keys of the three chosen item lists.
  static constexpr const char* kSummaryTagsKey = "ODBrowserSummaryTabTags";
  static constexpr const char* kSlideShowTagsKey = "ODSlideShowMetadataTags";
  static constexpr const char* kPrintCatalogTagsKey = "ODPrintCatalogMetadataTags";

  /// The localised "<multiple values>": one text for the life of the process, the
  /// marker of rows whose values differ between files.
  static const std::string& multipleValuesString();

  /// Sections (ordered dictionaries of description -> value) of the document's EXIF
  /// entries: an entry whose description begins with "--" makes the section of that
  /// name current (created when met, even when no entry follows); entries before the
  /// first marker go to "-- IFD0 --". An entry needs a description and a value.
  static std::shared_ptr<ODOrderedDictionary> exifInfoFromData(ODDocumentData* document);
  /// The document's ExifTool text: a non-empty line without a tab starts a section
  /// named by the line; a line with a tab adds the part before the first tab as the
  /// description and the rest as the value, to the current section or, before the
  /// first section, to the top level.
  static std::shared_ptr<ODOrderedDictionary> exifToolInfoFromData(ODDocumentData* document);
  static std::shared_ptr<ODOrderedDictionary> exifToolInfoFromText(const std::string& text);
  /// The 36 IPTC rows (the fields, "Rating" and the Spotlight "Comment"), each present,
  /// empty where the document has no value.
  static std::shared_ptr<ODOrderedDictionary> iptcInfoFromData(ODDocumentData* document);
  /// The listed catalogue items in list order: display name -> text (empty when the
  /// document gives none); codes the catalogue lacks are skipped.
  static std::shared_ptr<ODOrderedDictionary> fullInfoFromData(ODDocumentData* document, const std::vector<long>& tags);
  /// fullInfoFromData over the list kept under the key; a missing list gives nothing.
  static std::shared_ptr<ODOrderedDictionary> summaryInfoFromData(ODDocumentData* document);
  static std::shared_ptr<ODOrderedDictionary> slideShowMetadataInfoFromData(ODDocumentData* document);
  static std::shared_ptr<ODOrderedDictionary> printCatalogMetadataInfoFromData(ODDocumentData* document);
  /// The item list kept in the user defaults under key; integers only, empty when the
  /// key is missing.
  static std::vector<long> tagListForKey(const std::string& key);
  /// The printed catalogue's caption items as stored (an array of identifiers); never
  /// chosen (no array stored), the file name alone, so that a first catalogue names its
  /// pictures.
  static std::vector<long> printCatalogTags(const PropertyValue& stored);
  /// Several files' dictionaries as one: the last one, then intersected with the others
  /// from the first on, differing rows and rows on one side only becoming the marker,
  /// sections that come out empty dropped. Absent dictionaries are passed over; none
  /// for an empty list.
  static std::shared_ptr<ODOrderedDictionary> combinedDictionary(
      const std::vector<std::shared_ptr<ODOrderedDictionary>>& dictionaries);
  /// The caption of a flat item dictionary: consecutive "IPTC: " items as one
  /// comma-separated group, consecutive "EXIF: " items as another, other items by
  /// their value; groups and items separated by a line feed or "; ", trimmed. With
  /// titles each grouped item reads "<name without prefix>: <value>".
  static std::string metadataStringFromDictionary(const ODOrderedDictionary& dictionary, bool withTitle,
                                                  bool withLinefeed);
  /// The caption as centred text in the font (12-point system font when none).
  static AttributedString metadataAttributedStringFromDictionary(const ODOrderedDictionary& dictionary,
                                                                 bool withTitle, bool withLinefeed,
                                                                 std::optional<ODFontDescription> font = std::nullopt);
  /// The IPTC urgency as the editors name it: "High" 1, "Normal" 5, "Low" 8, "No" 10,
  /// empty when not set (-1), else the number.
  static std::string urgencyString(long urgency);
  /// "Public Domain" 1, "Copyrighted" 2, else "Unknown" (localised).
  static std::string copyrightStatusString(long status);
  /// The sections as text at the label font size: each section's name in bold on a
  /// line of its own, then one line "description: value" per entry.
  static AttributedString exifInfoFromDictionary(const std::shared_ptr<ODOrderedDictionary>& sections);
  /// The image's capture date: its EXIF DateTimeOriginal (36867), else its
  /// DateTimeDigitized (36868), the first that reads as a date; none without either.
  static std::optional<Date> exifGenerationDateFromData(ODDocumentData* document);
};

}  // namespace od
