// The state and rules of the operations palette, without a toolkit: the list of running
// file operations (one row each), the fitting of the window to its rows (the top edge
// kept), showing 0.25 s after a change that leaves rows and hiding at once when the
// last row goes, the row layout and texts, the stop button and its tooltip, and the
// "Operation finished" notice. The palette's window draws from it and forwards its
// clicks; the notice goes to the desktop's notification service through a hook.
// Main thread only.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Bridge/Runtime/ODMainQueue.h"
#include "Bridge/Runtime/ODNotificationCenter.h"
#include "Browser/FileSystemModel/ODFileOperation.h"

namespace od {

struct ODPaletteRect {
  double x = 0, y = 0, width = 0, height = 0;
  bool contains(double px, double py) const { return px >= x && py >= y && px < x + width && py < y + height; }
  bool operator==(const ODPaletteRect&) const = default;
};

/// What one row shows.
struct ODFileOperationRow {
  std::string title, status, progressInfo;
  ODFileOperationIcon icon;
  double progress = 0;  // 0 to 100
  bool cancelEnabled = true;
};

/// The parts of a row's cell for a cell frame (top-left origin, y growing downwards).
struct ODFileOperationProgressCell {
  static ODPaletteRect iconRectForBounds(const ODPaletteRect& f) { return {f.x + 2, f.y, 32, 32}; }
  static ODPaletteRect titleRectForBounds(const ODPaletteRect& f) { return {f.x + 38, f.y, f.width - 58, 14}; }
  static ODPaletteRect infoRectForBounds(const ODPaletteRect& f) { return {f.x + 38, f.y + 16, f.width - 58, 14}; }
  static ODPaletteRect progressRectForBounds(const ODPaletteRect& f) { return {f.x + 2, f.y + 34, f.width - 20, 12}; }
  static ODPaletteRect progressInfoRectForBounds(const ODPaletteRect& f) {
    return {f.x + 2, f.y + 48, f.width - 22, 14};
  }
  static ODPaletteRect cancelIconRectForBounds(const ODPaletteRect& f) {
    const ODPaletteRect bar = progressRectForBounds(f);
    return {bar.x + bar.width + 4, bar.y - 2, 14, 14};
  }
};

class ODFileOperationsPalette {
 public:
  static ODFileOperationsPalette& sharedInstance();
  /// The palette if it was made, else null.
  static ODFileOperationsPalette* sharedInstanceIfExists();
  ODFileOperationsPalette();
  ~ODFileOperationsPalette();
  ODFileOperationsPalette(const ODFileOperationsPalette&) = delete;
  ODFileOperationsPalette& operator=(const ODFileOperationsPalette&) = delete;

  void addFileOperation(const ODFileOperation::Ptr& operation);
  void removeFileOperation(const ODFileOperation* operation);
  const std::vector<ODFileOperation::Ptr>& fileOperations() const { return fileOperations_; }

  // Rows.
  std::size_t numberOfRows() const { return fileOperations_.size(); }
  ODFileOperationRow rowAt(std::size_t row) const;
  /// "Cancel" over the row's stop button, none elsewhere.
  std::optional<std::string> toolTipAt(std::size_t row, double x, double y) const;
  /// The stop button of the row: cancels its operation when it is enabled.
  void cancelOperation(std::size_t row);
  /// A click in a row: only the stop button does anything.
  void clickAt(std::size_t row, double x, double y);
  /// The frame of a row's cell in the table (rows of rowHeight, 2 points apart).
  ODPaletteRect cellFrame(std::size_t row) const;

  // The window.
  void show();
  void hide();
  bool visible() const { return visible_; }
  /// The content rectangle of the window (top-left origin, y downwards).
  const ODPaletteRect& windowFrame() const { return frame_; }
  void setWindowFrame(const ODPaletteRect& frame) { frame_ = frame; }
  double rowHeight() const { return rowHeight_; }
  void setRowHeight(double height) { rowHeight_ = height; }
  double maximumWidth() const { return maximumWidth_; }
  /// Fits the window to the rows: height rows × (row height + 2), top kept; shows it
  /// 0.25 s later, or hides it at once when there are no rows.
  void updateWindowFrame();

  /// The window's hook: told after every change of rows, frame or visibility.
  void setChangeHandler(std::function<void()> handler) { changed_ = std::move(handler); }
  /// Where "Operation finished" goes (title, text); null for nowhere.
  static void setUserNotificationHook(std::function<void(const std::string&, const std::string&)> hook);

 private:
  void operationDidFinish(const ODFileOperation* operation);
  void notifyChanged() const;

  std::vector<ODFileOperation::Ptr> fileOperations_;
  std::map<const ODFileOperation*, std::pair<ODNotificationCenter::Token, ODNotificationCenter::Token>> observers_;
  ODPaletteRect frame_{40, 40, 360, 0};
  double rowHeight_ = 64;
  double maximumWidth_ = 0;
  bool visible_ = false;
  DelayedCallId pendingShow_ = 0;
  std::function<void()> changed_;
};

}  // namespace od
