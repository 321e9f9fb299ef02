// The process-wide list of user filter matrices: convolution matrices of up to 63 x 63
// read at core start from the "Matrices" folders (the program's resources and the
// user's data folder), sorted by name, walked from the head by the n x n filters and
// named in the filter menu. It lives from core start to core end.
//
// A matrix file is text whose name ends in "txt": its first line holds n integers and
// fixes the size n; then n x n integers are read from the start of the file, row by
// row across line ends, missing ones 0. Anything but digits and minus signs separates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

inline constexpr int kFilterMatrixSlots = 4000;
inline constexpr SInt64 kFilterMatrixMaxCoefficients = 3999;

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
/// The same build: the resources' "Matrices" folder, then the user's.
void loadUserFilterMatrices();
/// Frees every record of the list and leaves it empty; answers null.
UserFilterMatrix* disposeFilterMatrixList();
/// The head of the list; null when it is empty.
UserFilterMatrix* getUserFilterMatrixList();
/// 1 and the display name of the entry at the 0-based index, else 0.
int getUserFilterMatrixName(SInt64 index, std::string* name);

/// Reads one matrix file of the folder and inserts its record ("PkgInfo" is never read).
void readUserFilterMatrixFile(const std::string& fileName, const std::string& folder);
/// The per-item step of a folder scan: files whose names end in "txt" are read.
void addMatrixFolderItem(const std::string& folder, const std::string& name, bool isFolder);
/// Every item of one folder through addMatrixFolderItem.
void scanMatrixFolder(const std::string& folder);

/// The matrix a file's text gives: false when its first line holds no integer or n x n
/// is above 3999. Integers outside 32 bits read as 0.
bool parseUserFilterMatrix(const char* text, std::size_t length, UserFilterMatrix* matrix);
/// The order of the list: case-insensitive, runs of digits by their value.
int compareMatrixNames(const std::string& a, const std::string& b);

}  // namespace od
