// The metadata table as rich text: one two-cell table per row (the name bold and
// right-aligned, the value left-aligned and wrapped at words, 4 points of padding
// between them), each section's name centred and bold above its rows.
#pragma once

#include <QColor>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <optional>
#include <vector>

#include "Browser/Caches/ODImageDataLoader.h"
#include "Browser/Caches/ODImageExtendedWrapper.h"

class QTextDocument;

namespace od {

/// The colours of the three parts; a missing one leaves the text's default colour.
struct ODMetadataTextColors {
  std::optional<QColor> header, name, value;
};

/// The colours of the browser's display mode (none where the mode names none).
std::optional<ODMetadataTextColors> displayModeMetadataTextColors();

/// A listener of the image data loader that wants one path at a time (set from the
/// main thread, asked from any) and hands the results for it to a callback.
class ODWantedPathListener : public ODImageDataListener {
 public:
  explicit ODWantedPathListener(std::function<void(const ODImageDataResult&)> arrived) : arrived_(std::move(arrived)) {}
  void setWanted(const std::string& path);
  bool shouldCancelLoadImageAtPath(const std::string& path, CGSize) override;
  void imageDataDidLoad(const ODImageDataResult& result) override;

 private:
  std::function<void(const ODImageDataResult&)> arrived_;
  std::mutex lock_;
  std::string wanted_;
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
