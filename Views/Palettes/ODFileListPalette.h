// The slide show's file list: a floating palette with one "filename" column, a row per
// slide in slide order. A click on a row makes the show jump there; the show reselects
// the slide it shows and scrolls it into view with three rows of context either side.
// Its frame is kept under "ODFileListPalette" followed by "Frame".
// The palette draws a frame of its own, dark over the show: its content view
// (ODFileListContentView) draws the nine "FileList" pieces with the title and the resize
// knob, moves the palette on drags and resizes it from the knob; the close widget shows
// ODFileListPanel's picture. (The palette is its own window, so the panel's part, the
// close picture, is a class of its own beside it.)
#pragma once

#include <QPointer>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Views/Palettes/ODPalette.h"

class QTableWidget;

namespace od {

/// The pictures of the file list's frame: the nine pieces and the resize knob, each made
/// once (an empty picture, and so a zero rectangle, while the resources lack it).
class ODFileListContentView : public ODBaseContentView {
  Q_OBJECT

 public:
  using ODBaseContentView::ODBaseContentView;
  /// "FileListBottomLeft", "FileListBottomMiddle", ... "FileListCenter", ... "FileListTopRight".
  static const char* pieceImageName(ODPanelPiece piece);
  const ODKitImage* pieceImage(ODPanelPiece piece) const override;
  /// "ResizeWindow".
  const ODKitImage* resizeKnobImage() const override;
};

/// The file list window's close picture, "Close_Normal".
class ODFileListPanel {
 public:
  static const ODKitImage& closeNormalImage();
};

class ODFileListPalette : public ODPalette {
  Q_OBJECT

 public:
  static constexpr const char* kAutosaveFrameName = "ODFileListPalette";
  static constexpr const char* kFileNameColumn = "filename";
  static ODFileListPalette* sharedInstance();
  static ODFileListPalette* sharedInstanceIfExists();
  ODFileListPalette();

  std::vector<std::string> files() const { return files_; }
  /// The rows become the files (none: an empty table, and no selection).
  void setFiles(const std::optional<std::vector<std::string>>& files);
  void updateTable();
  /// Selects exactly that row; a row that is not one of the files (a negative one too)
  /// changes nothing.
  void selectRow(long row);
  /// Scrolls the row three below the selection into view, then the one three above.
  void scrollSelectedRowToVisible();
  /// Those two rows for a selected row of count rows: (min(s + 3, count - 1), max(s - 3, 0)).
  static std::pair<long, long> rowsAroundSelection(long selected, long count);
  /// What a column shows at a row: the file's name in the "filename" column, nothing
  /// in any other.
  std::optional<std::string> objectValue(const std::string& column, long row) const;
  /// The table's selected row; -1 for none.
  long selectedRow() const;
  QTableWidget* tableView() const { return table_; }
  ODFileListContentView* contentView() const { return content_; }
  QPushButton* closeButton() const { return close_; }
  /// Resized by dragging the frame's knob.
  bool isResizable() const override { return true; }

  /// The delegate's jump (the slide show): a row the user chose.
  std::function<void(std::size_t row)> showSlideWithIndex;

 private:
  void layOutFrame();

  ODFileListContentView* content_;
  QTableWidget* table_;
  QPushButton* close_ = nullptr;
  std::vector<std::string> files_;
};

}  // namespace od
