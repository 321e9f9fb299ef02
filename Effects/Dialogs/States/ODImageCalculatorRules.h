// The image calculator's choices without a window: which open documents it offers (no
// movies) and which two it proposes: the one whose window opened it first, then the last
// offered document after that one, or the first offered when none follows.
#pragma once

#include <cstddef>
#include <vector>

namespace od {

struct ODImageCalculatorRules {
  /// Operation codes 1 (sum) to 10 (the second image alone).
  static constexpr int kOperations = 10;
  struct Operands {
    /// Positions in the document list of the documents offered, in order.
    std::vector<std::size_t> offered;
    /// Positions in offered of the proposed first and second operands (0 when none).
    std::size_t first = 0, second = 0;
  };
  /// movie: one flag per open document, in the list's order; initial: the position of
  /// the opening document (past the end when it is not listed).
  static Operands operands(const std::vector<bool>& movie, std::size_t initial);
};

}  // namespace od
