// The browser's look in its two display modes: the standard mode, which follows the
// system's colours, and the dark mode with grey backgrounds and white text for working on
// photographs. Every colour, gradient, text attribute and rating image the browser's
// views, cells, preview pane, folder trees, split views and metadata palettes use comes
// from here.
//
// The mode is the integer user default "ODBrowserDisplayMode" (0 standard, 1 dark), read
// anew at every call: a change of the preference shows at the next call. Each value keeps
// a pair (standard, dark), made on first use and held for the process, and answers the
// element of the current mode; a stored mode other than 1 counts as standard.
#pragma once

#include <QImage>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Extensions/GraphicsCore/ODColorExtensions.h"
#include "Extensions/GraphicsCore/ODDrawingPresets.h"

namespace od {

/// The metadata lists' text colours of the dark mode, by attribute name.
using ODColorAttributes = std::map<std::string, ODColorRef>;
using ODColorAttributesRef = std::shared_ptr<const ODColorAttributes>;

class ODBrowserDisplayModeProvider {
 public:
  ODBrowserDisplayModeProvider() = delete;

  /// The stored mode: "ODBrowserDisplayMode" read as an integer.
  static long displayMode();

  static ODColorRef fileBrowserColor();
  /// Always the file browser's colour.
  static ODColorRef dropAreaColor();
  static ODColorRef fileSystemTreeBrowserColor();
  static ODColorRef linksBrowserColor();
  static ODColorRef windowBackgroundColor();
  static ODColorRef previewAreaBackgroundColor();
  static ODColorRef metadataCaptionBackgroundColor();
  static ODColorRef metadataBackgroundColor();
  static ODColorRef metadataSeparatorColor();
  /// Null in the standard mode (the lists keep their own colours); in the dark mode the
  /// three entries "ODHeaderForegroundColorAttributeName" (white),
  /// "ODNameForegroundColorAttributeName" (white 0.52) and
  /// "ODValueForegroundColorAttributeName" (white), the same object on every call.
  static ODColorAttributesRef metadataTextColorAttributes();
  static ODColorRef textColor();
  static ODColorRef fileNameLabelColor();
  /// The title colour of items with a label: the same in both modes.
  static ODColorRef labeledFileNameLabelColor();
  static ODColorRef fileAttributesLabelColor();
  static QImage ratingStarImage();
  static QImage ratingDotImage();
  static ODColorRef topSmartGradientColor();
  static ODColorRef bottomSmartGradientColor();
  static ODColorRef darkSmartDividerColor();
  static ODColorRef lightSmartDividerColor();
  static ODColorRef iconSelectionColor();
  static ODColorRef iconSelectionFrameColor();
  static ODColorRef iconInactiveSelectionColor();
  /// Two colours: the rows alternate between them.
  static const std::vector<ODColorRef>& alternatingRowBackgroundColors();
  static ODColorRef splitDividerColor();
  static ODGradientRef treeViewSelectionGradient();
  static ODGradientRef treeViewInactiveSelectionGradient();
};

}  // namespace od
