// The metadata table as rich text: one two-cell table per row (the name bold and
// right-aligned, the value left-aligned and wrapped at words, 4 points of padding
// between them), each section's name centred and bold above its rows.
#pragma once

#include <QColor>

#include <memory>
#include <optional>
#include <vector>

#include "Browser/Caches/ODImageExtendedWrapper.h"

class QTextDocument;

namespace od {

/// The colours of the three parts; a missing one leaves the text's default colour.
struct ODMetadataTextColors {
  std::optional<QColor> header, name, value;
};

/// The dictionary as a table; an absent or empty one gives an empty document.
std::unique_ptr<QTextDocument> metadataTableDocument(const ODOrderedDictionary* dictionary,
                                                     const ODMetadataTextColors* colors, double fontSize);

/// Which of a wrapper's four dictionaries.
enum class ODWrapperSection { exif, exifTool, iptc, summary };
const std::shared_ptr<ODOrderedDictionary>& wrapperDictionary(const ODImageExtendedWrapper& wrapper,
                                                              ODWrapperSection section);
/// The combined dictionary of the wrappers' section (see ODExifHelper::combinedDictionary)
/// as a table.
std::unique_ptr<QTextDocument> metadataAttributedStringFromWrappers(const std::vector<ODWrapperPtr>& wrappers,
                                                                    ODWrapperSection section,
                                                                    const ODMetadataTextColors* colors,
                                                                    double fontSize);

}  // namespace od
