// The metadata of an open image as the information palette shows it: its EXIF entries
// and the ExifTool report, each as sections of description and value, and those
// sections as styled text.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Backend/Utils/FoundationDates.h"
#include "Platform/Foundation/AttributedString.h"
#include "Platform/Foundation/OrderedDictionary.h"

namespace od {

class ODDocumentData;

class ODExifHelper {
 public:
  /// Sections (ordered dictionaries of description -> value) of the document's EXIF
  /// entries: an entry whose description begins with "--" starts a section named by
  /// it; the first section is "-- IFD0 --". Empty sections are left out.
  static std::shared_ptr<ODOrderedDictionary> exifInfoFromData(ODDocumentData* document);
  /// Sections of the document's ExifTool text: a non-empty line without a tab starts a
  /// section named by the line; a line with a tab adds the part before the first tab
  /// as the description and the rest as the value.
  static std::shared_ptr<ODOrderedDictionary> exifToolInfoFromData(ODDocumentData* document);
  /// The sections as text at the label font size: each section's name in bold on a
  /// line of its own, then one line "description: value" per entry.
  static AttributedString exifInfoFromDictionary(const std::shared_ptr<ODOrderedDictionary>& sections);
  /// The image's capture date: its EXIF DateTimeOriginal (36867), else its
  /// DateTimeDigitized (36868), the first that reads as a date; none without either.
  static std::optional<Date> exifGenerationDateFromData(ODDocumentData* document);
};

}  // namespace od
