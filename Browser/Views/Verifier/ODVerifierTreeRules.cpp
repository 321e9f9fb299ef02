/*
 * Turns a folder's verification counts into row marks and popup text, and computes the popup's
 * position and the landing row of a move. The functions keep no state and touch no widget, so
 * results depend on the arguments and, for the text, on the current localization.
 */
#include "Browser/Views/Verifier/ODVerifierTreeRules.h"

#include "Backend/Utils/StringLists/Localization.h"

namespace od {

namespace {

// The format is also the lookup key. Only the first "%@" is replaced; a translation without one is
// returned as it stands.
std::string filled(const char* format, const std::string& value) {
  std::string text = getLocalizedString(format);
  const std::size_t at = text.find("%@");
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}

}  // namespace

ODVerifierStatusMarks verifierStatusMarks(const std::optional<ODFolderStats>& stats) {
  ODVerifierStatusMarks marks;
  if (!stats) return marks;
  // The totals decide whether a mark appears; folderInfo only supplies the number after the slash,
  // so totals of 3 and folderInfo of 0 give "3/0".
  const std::int64_t c = stats->totals.corrupted, w = stats->totals.warning;
  marks.ok = c == 0 && w == 0;
  if (c > 0) marks.corruptedText = std::to_string(c) + "/" + std::to_string(stats->folderInfo.corrupted);
  if (w > 0) marks.warningText = std::to_string(w) + "/" + std::to_string(stats->folderInfo.warning);
  return marks;
}

std::vector<std::string> verifyInfoLines(const std::optional<ODFolderStats>& stats) {
  const auto count = [&stats](std::int64_t ODVerifyCounts::*field) {
    return stats ? std::to_string((*stats).totals.*field) : std::string("?");
  };
  return {filled("%@ image(s) checked", count(&ODVerifyCounts::checked)),
          filled("%@ in progress", count(&ODVerifyCounts::inProgress)),
          filled("%@ damaged image(s)", count(&ODVerifyCounts::corrupted)),
          filled("%@ warnings:", count(&ODVerifyCounts::warning)),
          filled("\u25CF %@ file(s) in unsupported/unknown format", count(&ODVerifyCounts::unsupported)),
          filled("\u25CF %@ file processing error(s)", count(&ODVerifyCounts::error))};
}

ODPopupPlacement placeVerifyPopup(const ODRect& row, double w, double h, const ODRect& screen, double margin,
                                  bool atLeft) {
  ODPopupPlacement p;
  // Here y grows upwards: p.y is the bottom edge, chosen so the arrow meets the row's middle.
  p.y = row.y + row.height / 2 - h * kVerifyPopupArrowProportion;
  // Each side may overhang the screen by the margin. If the preferred side fails, the other is
  // used unchecked.
  const auto fits = [&](double x) { return x + margin >= screen.x && screen.x + screen.width >= x + w - margin; };
  const double left = row.x - w, right = row.x + row.width;
  if (atLeft) {
    if (fits(left)) p = {left, p.y, 1};
    else p = {right, p.y, 0};
  } else {
    if (fits(right)) p = {right, p.y, 0};
    else p = {left, p.y, 1};
  }
  return p;
}

ODPopupPlacement placeVerifyPopupTopDown(const ODRect& row, double w, double h, const ODRect& screen, double margin,
                                         bool atLeft) {
  // Mirror the rows into y upwards within the screen, place, and mirror back.
  const double top = screen.y, bottom = screen.y + screen.height;
  const ODRect up{row.x, top + bottom - (row.y + row.height), row.width, row.height};
  ODPopupPlacement p = placeVerifyPopup(up, w, h, screen, margin, atLeft);
  p.y = top + bottom - (p.y + h);
  return p;
}

// Converts a drop index counted before the move into one counted after the moved rows are taken
// out: rows {1, 2} dropped at 3 give 1. Indexes must be distinct, and are compared with the
// original index, not the shrinking target.
std::size_t verifierMoveTarget(const std::vector<std::size_t>& indexes, long index, std::size_t rowCount) {
  std::size_t target = index < 0 ? rowCount : std::size_t(index);
  for (const std::size_t i : indexes)
    if (i < std::size_t(index < 0 ? long(rowCount) : index) && target > 0) --target;
  return target;
}

}  // namespace od
