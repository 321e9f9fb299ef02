/*
 * Computes what the mail, unskew and define-unit dialogs show and store, as plain functions of
 * their arguments with no shared state. The mail rules come in pairs, one from the stored value to
 * the shown one and one back.
 */
#include "Controllers/Dialogs/ODCommandDialogStates.h"

#include <algorithm>
#include <cmath>

namespace od {

std::int64_t ODSendMailRules::shownMailApplication(std::int64_t stored) {
  return stored == kCollectOnly ? kCollectOnly : kDesktopMailProgram;
}

std::int64_t ODSendMailRules::storedMailApplication(std::int64_t shown, std::int64_t stored) {
  if (shown == kCollectOnly) return kCollectOnly;
  // A stored 5 stays 5, while 0, 12 or 40 becomes 1.
  return stored >= 2 && stored <= 11 ? stored : kDesktopMailProgram;
}

int ODSendMailRules::batchIndex(const std::string& stored, const std::vector<std::string>& batches) {
  if (stored.empty()) return 0;
  // The none entry (position 0) is not a batch, whatever its title.
  for (std::size_t i = 1; i < batches.size(); ++i)
    if (batches[i] == stored) return int(i);
  return 0;
}

std::string ODSendMailRules::storedBatch(int index, const std::vector<std::string>& batches) {
  if (index <= 0 || std::size_t(index) >= batches.size()) return std::string();
  return batches[std::size_t(index)];
}

std::string ODSendMailRules::fontFamily(const std::optional<std::string>& stored,
                                        const std::vector<std::string>& families, const std::string& userFontFamily) {
  if (stored && std::find(families.begin(), families.end(), *stored) != families.end()) return *stored;
  return userFontFamily;
}

std::int64_t unskewSize(std::int64_t stored, std::int64_t fallback) { return stored < 1 ? fallback : stored; }

std::optional<std::pair<std::int64_t, std::int64_t>> unskewMarkedSize(const std::vector<std::pair<double, double>>& p) {
  if (p.size() < 4) return std::nullopt;
  const auto side = [&](std::size_t a, std::size_t b) { return std::hypot(p[b].first - p[a].first, p[b].second - p[a].second); };
  // Corners (10,10), (590,30), (610,420), (0,380) give widths 580.3 and 611.3 and heights 390.5
  // and 370.1, so 611 x 391.
  const double w = std::max(side(0, 1), side(2, 3)), h = std::max(side(1, 2), side(0, 3));
  // Checked before rounding, because llround has no defined result for a value outside its range.
  if (!std::isfinite(w) || !std::isfinite(h) || w > 1e9 || h > 1e9) return std::nullopt;
  return std::pair<std::int64_t, std::int64_t>{std::llround(w), std::llround(h)};
}

double caliperScale(double userLength, std::int64_t pixelLength) {
  // Also keeps the division from a zero length.
  if (pixelLength <= 0 || !std::isfinite(userLength)) return 1.0;
  return userLength / double(pixelLength);
}

}  // namespace od
