/*
 * Builds and holds the process-wide list of convolution matrices. A folder scan hands each item to
 * a name check, and accepted files are size-checked, parsed and inserted in name order; a full
 * build then turns the file names into display names. No lock guards the list, so building or
 * freeing it must not overlap with a walk, and record pointers are dead once it is disposed of or
 * rebuilt.
 */
#include "Effects/FilterMatrices.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>
#include <vector>

#include "Backend/Utils/Files/SupportFolders.h"
#include "Platform/CarbonCore/UserFileInput.h"

namespace od {
namespace {

// Owns the records through their next links: insertSorted takes them over and
// disposeFilterMatrixList deletes them.
UserFilterMatrix* gHead = nullptr;

constexpr int kMatricesSupportFolder = 21;
// A matrix file beyond this is no matrix: 3999 numbers need far less.
constexpr std::uintmax_t kMaxMatrixFileSize = 1u << 20;

// A decimal point or plus sign is a separator, so 1.5 reads as the two numbers 1 and 5.
bool isNumberChar(char c) { return (c >= '0' && c <= '9') || c == '-'; }

// A run of digits and minus signs as a signed integer; anything that is not a number,
// or does not fit in 32 bits, reads as 0.
SInt64 runValue(const char* begin, const char* end) {
  const char* p = begin;
  bool negative = false;
  if (p < end && *p == '-') {
    negative = true;
    ++p;
  }
  if (p == end) return 0;
  SInt64 value = 0;
  for (; p < end; ++p) {
    // A minus sign inside a run spoils all of it: 3-4 reads as one 0, not as 3 and -4.
    if (*p < '0' || *p > '9') return 0;
    value = value * 10 + (*p - '0');
    // Stopping here keeps the 64-bit value from overflowing on long runs. One above INT_MAX is let
    // through because -2147483648 is valid; the last line turns the positive 2147483648 into 0.
    if (value > SInt64(INT_MAX) + 1) return 0;
  }
  value = negative ? -value : value;
  return value < INT_MIN || value > INT_MAX ? 0 : value;
}

std::string nameOf(const UserFilterMatrix& m) { return std::string(reinterpret_cast<const char*>(m.name + 1), m.name[0]); }

void setName(UserFilterMatrix* m, const std::string& name) {
  // The length has to fit in one byte, so longer names are cut to 255 bytes.
  const std::size_t n = std::min<std::size_t>(name.size(), 255);
  m->name[0] = UInt8(n);
  std::memcpy(m->name + 1, name.data(), n);
}

// Takes ownership of the record. Equal names are kept side by side: a new record goes behind a
// head of the same name, but in front of an equal one further down.
void insertSorted(UserFilterMatrix* record) {
  const std::string name = nameOf(*record);
  if (!gHead || compareMatrixNames(name, nameOf(*gHead)) < 0) {
    record->next = gHead;
    gHead = record;
    return;
  }
  UserFilterMatrix* before = gHead;
  while (before->next && compareMatrixNames(nameOf(*before->next), name) < 0) before = before->next;
  record->next = before->next;
  before->next = record;
}

}  // namespace

// Edge_2 comes before Edge_10: the text before the digits is equal, and a run of one digit is
// smaller than a run of two. Comparing lengths and digits instead of converting means that no run
// can overflow. Names that differ only in letter case or leading zeros count as equal.
int compareMatrixNames(const std::string& a, const std::string& b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[j]);
    if (std::isdigit(x) && std::isdigit(y)) {
      // Runs of digits by value: leading zeros dropped, then the longer run is larger.
      std::size_t ei = i, ej = j;
      while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
      while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
      // The last digit of a run stays, so 000 is compared as 0 and never as an empty run.
      std::size_t si = i, sj = j;
      while (si + 1 < ei && a[si] == '0') ++si;
      while (sj + 1 < ej && b[sj] == '0') ++sj;
      if (ei - si != ej - sj) return ei - si < ej - sj ? -1 : 1;
      if (int c = a.compare(si, ei - si, b, sj, ej - sj)) return c < 0 ? -1 : 1;
      i = ei;
      j = ej;
      continue;
    }
    const int lx = std::tolower(x), ly = std::tolower(y);
    if (lx != ly) return lx < ly ? -1 : 1;
    ++i;
    ++j;
  }
  // One name has run out with all before it equal, so the shorter one goes first.
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

bool parseUserFilterMatrix(const char* text, std::size_t length, UserFilterMatrix* matrix) {
  const char* end = text + length;
  const char* lineEnd = text;
  while (lineEnd < end && *lineEnd != '\r' && *lineEnd != '\n') ++lineEnd;
  SInt64 n = 0;
  for (const char* p = text; p < lineEnd;) {
    if (!isNumberChar(*p)) {
      ++p;
      continue;
    }
    while (p < lineEnd && isNumberChar(*p)) ++p;
    ++n;
  }
  // 63 x 63 is 3969 and fits, 64 x 64 is 4096 and does not. The matrix has not been written to at
  // this point, so a refusal leaves it as it was.
  if (n < 1 || n * n > kFilterMatrixMaxCoefficients) return false;
  matrix->size = n;
  std::fill(std::begin(matrix->coefficients), std::end(matrix->coefficients), 0);
  SInt64 count = 0;
  // Reading starts again at the top because the first line, used above only for counting, is also
  // the first row.
  for (const char* p = text; p < end && count < n * n;) {
    if (!isNumberChar(*p)) {
      ++p;
      continue;
    }
    const char* start = p;
    while (p < end && isNumberChar(*p)) ++p;
    matrix->coefficients[count++] = runValue(start, p);
  }
  return true;
}

void readUserFilterMatrixFile(const std::string& fileName, const std::string& folder) {
  if (fileName == "PkgInfo") return;
  const std::filesystem::path path = std::filesystem::path(folder) / fileName;
  std::error_code ec;
  // The size is asked before opening, so an oversized file is never loaded; a file whose size
  // cannot be read is skipped too.
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size > kMaxMatrixFileSize) return;
  UserFileInput in(path, std::ios::binary);
  if (!in) return;
  const std::vector<char> text{std::istreambuf_iterator<char>(in), {}};
  auto record = std::make_unique<UserFilterMatrix>();
  if (!parseUserFilterMatrix(text.data(), text.size(), record.get())) return;
  setName(record.get(), fileName);
  // Until this release the unique_ptr frees the record if parsing refuses the text.
  insertSorted(record.release());
}

void addMatrixFolderItem(const std::string& folder, const std::string& name, bool isFolder) {
  if (isFolder || name.empty()) return;
  // The ending is compared without a dot and with letter case: matrixtxt is read, A.TXT is not.
  if (name.size() >= 3 && name.compare(name.size() - 3, 3, "txt") == 0) readUserFilterMatrixFile(name, folder);
}

void scanMatrixFolder(const std::string& folder) {
  std::error_code ec;
  // If the folder cannot be opened, the iterator starts at its end and the scan adds nothing.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    std::error_code kindError;
    addMatrixFolderItem(folder, entry.path().filename().string(), entry.is_directory(kindError));
  }
}

void loadUserFilterMatrices() {
  disposeFilterMatrixList();
  FSRef resources{};
  if (getResourcesFolderFSRef(&resources) == noErr) {
    const std::string folder = POSIXPathOfFSRef(&resources) + "/Matrices";
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) scanMatrixFolder(folder);
  }
  const std::string user = getSupportFolderURL(kMatricesSupportFolder);
  if (!user.empty()) scanMatrixFolder(user);
  // Display names: the file name without its last four characters, blanks for underscores.
  for (UserFilterMatrix* m = gHead; m; m = m->next) {
    std::string name = nameOf(*m);
    // A file named just txt passes the name check, and its display name becomes empty.
    name.resize(name.size() >= 4 ? name.size() - 4 : 0);
    std::replace(name.begin(), name.end(), '_', ' ');
    setName(m, name);
  }
}

void loadFilterMatrices() { loadUserFilterMatrices(); }

UserFilterMatrix* disposeFilterMatrixList() {
  while (gHead) {
    UserFilterMatrix* next = gHead->next;
    delete gHead;
    gHead = next;
  }
  return nullptr;
}

UserFilterMatrix* getUserFilterMatrixList() { return gHead; }

int getUserFilterMatrixName(SInt64 index, std::string* name) {
  if (index < 0) return 0;
  SInt64 i = 0;
  for (UserFilterMatrix* m = gHead; m; m = m->next, ++i)
    if (i == index) {
      if (name) *name = nameOf(*m);
      return 1;
    }
  return 0;
}

}  // namespace od
