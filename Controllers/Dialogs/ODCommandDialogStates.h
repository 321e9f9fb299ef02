// The rules of the image window's command dialogs without a window: the mail settings
// (which program, which batch, which font), the unskew sizes and the define-unit scale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace od {

// ---- Sending by e-mail -----------------------------------------------------------------

struct ODSendMailRules {
  /// The desktop's mail program and the desktop folder only; the numbers 2 to 11 name
  /// programs this system does not have and are shown as the desktop's mail program.
  static constexpr std::int64_t kDesktopMailProgram = 1;
  static constexpr std::int64_t kCollectOnly = 12;
  static std::int64_t shownMailApplication(std::int64_t stored);
  /// What OK stores: a stored 2 to 11 stays while the user keeps the desktop's program.
  static std::int64_t storedMailApplication(std::int64_t shown, std::int64_t stored);
  /// The batch menu's entry for the stored name: its position among the batches (after
  /// the none entry at 0), 0 for an empty name or one that no longer exists.
  static int batchIndex(const std::string& stored, const std::vector<std::string>& batches);
  /// What OK stores for an entry: the batch's name, empty for the none entry.
  static std::string storedBatch(int index, const std::vector<std::string>& batches);
  /// The stored family when it is one of the families, else the user font's family.
  static std::string fontFamily(const std::optional<std::string>& stored, const std::vector<std::string>& families,
                                const std::string& userFontFamily);
};

// ---- Small dialogs ---------------------------------------------------------------------

/// A stored unskew size below 1 opens as the fallback (400 wide, 600 high).
std::int64_t unskewSize(std::int64_t stored, std::int64_t fallback);
/// The size four marked corners give the result (the longer of each pair of opposite
/// sides, rounded): width from the sides P0 P1 and P2 P3, height from P1 P2 and P0 P3.
/// None for fewer than four points or sides that are no finite length.
std::optional<std::pair<std::int64_t, std::int64_t>> unskewMarkedSize(const std::vector<std::pair<double, double>>& points);
/// The caliper's scale for a measured length: user length per pixel (1 when nothing
/// was measured).
double caliperScale(double userLength, std::int64_t pixelLength);

}  // namespace od
