// The process-wide list of user filter matrices: convolution matrices of up to 63 x 63
// read at core start from the "Matrices" folders, sorted by name, walked from the head
// by the n x n filters and named in the filter menu. It lives from core start to core
// end.
#pragma once

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

inline constexpr int kFilterMatrixSlots = 4000;

/// One matrix of the list; the list owns its records (made with new).
struct UserFilterMatrix {
  SInt64 size = 0;  // n: the matrix is n x n, n x n at most 3999
  Str255 name = {};
  SInt64 coefficients[kFilterMatrixSlots] = {};  // row by row, the first n x n used
  UserFilterMatrix* next = nullptr;
};

/// Builds the list at core start from the matrices the system can read; with none the
/// list is empty (a null head). A list left from before is freed first.
void loadFilterMatrices();
/// Frees every record of the list and leaves it empty; answers null.
UserFilterMatrix* disposeFilterMatrixList();
/// The head of the list; null when it is empty.
UserFilterMatrix* getUserFilterMatrixList();

}  // namespace od
