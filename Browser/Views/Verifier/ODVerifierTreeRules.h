// The verifier folder tree's rules without a toolkit: a row's status marks, the info
// popup's six lines and its place beside the row, when a drag out of the tree removes
// its folders, and where a move of top-level rows lands.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "Browser/ImageVerifier/ODImageVerifierDBManager.h"

namespace od {

/// What the status button of a folder row shows: the OK mark alone, or the error and
/// warning marks with "subtree/own" counts (an empty text for a mark not shown).
struct ODVerifierStatusMarks {
  bool ok = true;
  std::string corruptedText, warningText;
};
ODVerifierStatusMarks verifierStatusMarks(const std::optional<ODFolderStats>& stats);

/// The popup's lines: checked, in progress, damaged, warnings, unsupported and
/// processing errors; "?" for every count while the folder has no statistics.
std::vector<std::string> verifyInfoLines(const std::optional<ODFolderStats>& stats);

struct ODRect {
  double x = 0, y = 0, width = 0, height = 0;
};
/// Where the popup goes: its origin and the side its arrow is on (anchorX 0 left, 1 right).
struct ODPopupPlacement {
  double x = 0, y = 0, anchorX = 0;
};
/// The arrow's height as a share of the popup's, from the bottom.
inline constexpr double kVerifyPopupArrowProportion = 2.0 / 3.0;
/// Places a w x h popup beside the row (screen coordinates, y upwards), on the preferred
/// side when it fits on the screen with its margin, else on the other.
ODPopupPlacement placeVerifyPopup(const ODRect& row, double w, double h, const ODRect& screen, double margin,
                                  bool atLeft);
/// With y growing downwards, as the interface's screens count: the same placement.
ODPopupPlacement placeVerifyPopupTopDown(const ODRect& row, double w, double h, const ODRect& screen, double margin,
                                         bool atLeft);

/// A drag of folders out of the tree removes them when it ends outside the tree more
/// than a second after it began.
inline bool verifierDragCanRemove(bool insideTree, double secondsSinceBegin) {
  return !insideTree && secondsSinceBegin > 1.0;
}

/// The target of a move of the rows at the indexes to the index (-1: the end), counted
/// as if the moved rows were already gone.
std::size_t verifierMoveTarget(const std::vector<std::size_t>& indexes, long index, std::size_t rowCount);

}  // namespace od
