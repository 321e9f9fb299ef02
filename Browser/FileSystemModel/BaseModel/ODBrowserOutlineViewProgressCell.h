// The folder tree's cell of a folder that loads from a service: its name, truncated as
// the folder asks, and a spinning indicator while the folder's contents are fetched.
// The folder owns its cell and hands it out as its tree cell; the tree draws it and
// animates the indicator while it shows progress.
#pragma once

#include <atomic>

#include "Platform/Foundation/AttributedString.h"

namespace od {

/// Posted (no sender) when a cell starts or stops showing progress.
inline constexpr const char* kODBrowserOutlineViewProgressCellDidChangeNotification =
    "ODBrowserOutlineViewProgressCellDidChangeNotification";

class ODBrowserOutlineViewProgressCell {
 public:
  void setLineBreakMode(ODLineBreakMode mode) { lineBreakMode_ = mode; }
  ODLineBreakMode lineBreakMode() const { return lineBreakMode_; }
  /// Starts or stops the indicator; a switch is posted so that the tree redraws.
  void setDisplaysProgress(bool on);
  bool displaysProgress() const { return displaysProgress_; }

 private:
  std::atomic<ODLineBreakMode> lineBreakMode_{ODLineBreakMode::truncatingTail};
  std::atomic<bool> displaysProgress_{false};
};

}  // namespace od
