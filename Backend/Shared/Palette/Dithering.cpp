/*
 * Reduces pictures to black and white by error diffusion, a fixed threshold, halftone cells or an
 * ordered matrix. Source rows go through readGrayRow to 8-bit grey first, so the decisions work on
 * one byte a pixel whatever the source depth. The document-level functions build the result in a
 * new grey context and change a document's picture, depth, palette or size only once the drawing
 * has succeeded. Halftone tables are either generated or parsed from a resources file, and both
 * end in the same CellTable that ditherToCells draws from. The row buffers come from the
 * work-buffer functions near the end and have to be freed on each way out.
 */
#include "Backend/Shared/Palette/Dithering.h"

#include "Backend/Shared/ImageOps/ColourDepth.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Backend/Shared/Editing/EditContexts.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/MemoryAlerts.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/Files/SupportFolders.h"
#include "Backend/Utils/MacTypesExtensions.h"
#include "Backend/Utils/ODQContexts.h"
#include "Backend/Utils/SizedBlock.h"
#include "Backend/Utils/StringLists/StringLists.h"

namespace od {
namespace {

/// A row as 8-bit grey through the shared row converter; depths without a grey form
/// read as black.
void readGrayRow(const UInt8* source, SInt32 bits, SInt64 width, UInt8* gray) {
  if (bits != 8 && bits != 16 && bits != 32 && bits != 64) {
    std::memset(gray, 0, std::size_t(width));
    return;
  }
  convertRowToGray8(source, std::size_t(width), bits, gray);
}

constexpr OSErr kFileError = -1;

// Steps by the context's own bytes per row, which may be larger than the pixels need. y is not
// checked, so callers keep it below the context's height.
UInt8* rowOf(CGContextRef c, SInt64 y) {
  return static_cast<UInt8*>(CGBitmapContextGetData(c)) + std::size_t(y) * CGBitmapContextGetBytesPerRow(c);
}

inline unsigned le16(const UInt8* p) { return unsigned(p[0]) | unsigned(p[1]) << 8; }

/// Progress of row y of height rows: a single row is complete at once (y x 100 /
/// (height - 1) would divide by zero).
SInt32 rowProgress(SInt64 y, SInt64 height) { return height > 1 ? SInt32(y * 100 / (height - 1)) : 100; }

/// The bytes of a resources file, or empty when it cannot be read.
std::vector<UInt8> readResourcesBytes(const std::string& name) {
  void* block = nullptr;
  UInt32 length = 0;
  std::vector<UInt8> bytes;
  if (readResourcesFileIntoBlock(name.c_str(), &block, &length) == noErr && block) {
    const auto* p = static_cast<const UInt8*>(block);
    // Takes the smaller of the reported length and the block's real size, so the copy cannot run
    // past the block.
    bytes.assign(p, p + std::min<UInt64>(length, getSizedBlockSize(block)));
  }
  // Runs after a failed read as well, so a block handed back together with an error is released
  // too.
  freeSizedBlock(&block);
  return bytes;
}

/// The shared diffusion: grey rows into a run of width x (height + 2) values, then the
/// decision of every pixel handed to put(x, y, black).
template <class Put>
bool diffuse(CGContextRef source, SInt64 width, SInt64 height, bool threeNeighbour, Put put) {
  // An empty job counts as success and put is never called; false is kept for a failed allocation.
  if (!source || width <= 0 || height <= 0)
    return true;
  const std::size_t w = std::size_t(width);
  // The two rows beyond height catch the shares that the last rows pass down. The farthest one, k
  // + 2w from the last pixel, lands on index w x (height + 2) - 1, the final byte, so the loop
  // needs no bounds tests.
  auto* work = static_cast<UInt8*>(allocateSizedBlock(UInt64(w) * UInt64(height + 2)));
  if (!work)
    return false;
  const SInt32 bits = SInt32(CGBitmapContextGetBitsPerPixel(source));
  // Rows and columns are clipped to the source, so a width or height larger than the picture does
  // not read outside it.
  const SInt64 rows = std::min<SInt64>(height, SInt64(CGBitmapContextGetHeight(source)));
  const SInt64 columns = std::min<SInt64>(width, SInt64(CGBitmapContextGetWidth(source)));
  // Rows are packed w bytes apart, without padding. That is what makes k + w the pixel directly
  // below k in the loop.
  for (SInt64 y = 0; y < rows; ++y) readGrayRow(rowOf(source, y), bits, columns, work + std::size_t(y) * w);
  const std::size_t total = w * std::size_t(height);
  // Takes from the stored grey and stops at 0, so a pixel made white (too bright by e) is paid for
  // by its neighbours.
  const auto lighten = [work](std::size_t k, int e) { work[k] = UInt8(std::max(0, int(work[k]) - e)); };
  // Adds to the stored grey and stops at 255. Used after a black pixel: its grey d was lost, so
  // the neighbours move towards white.
  const auto darken = [work](std::size_t k, int e) { work[k] = UInt8(std::min(255, int(work[k]) + e)); };
  // The order matters: each pixel is decided on a value that already holds the shares of the
  // pixels before it. The result depends on running top to bottom, left to right.
  for (std::size_t k = 0; k < total; ++k) {
    const int d = work[k];
    const bool black = d < 128;
    // The error is the distance to the value chosen. Grey 100 becomes black with e = 100; grey 200
    // becomes white with e = 55.
    const int e = black ? d : 255 - d;
    put(SInt64(k % w), SInt64(k / w), black);
    if (e == 0)
      continue;
    const auto share = [&](std::size_t at, int amount) {
      if (black)
        darken(at, amount);
      else
        lighten(at, amount);
    };
    // Three neighbours get 3/8, 3/8 and 1/4 of the error, nearly all of it: e = 100 gives 37, 37
    // and 25, with 1 lost to rounding.
    if (threeNeighbour) {
      share(k + 1, (3 * e) >> 3);
      share(k + w, (3 * e) >> 3);
      share(k + w + 1, e >> 2);
    } else {
      // k + w - 1 of a row's first pixel is the row's last pixel, already decided.
      const int s = e >> 3;
      share(k + 1, s);
      share(k + 2, s);
      share(k + w - 1, s);
      share(k + w, s);
      share(k + w + 1, s);
      share(k + 2 * w, s);
    }
  }
  freeSizedBlock(&work);
  return true;
}

}  // namespace

// ---- Error diffusion ----------------------------------------------------------------

bool ditherContextToBlackWhite(ODBContextManager*, CGContextRef source, SInt64 width, SInt64 height,
                               CGContextRef destination, bool threeNeighbour) {
  // The lambda below writes without bounds tests, one byte a pixel, so the destination has to be
  // 8-bit and at least width x height.
  if (!destination || SInt64(CGBitmapContextGetWidth(destination)) < width ||
      SInt64(CGBitmapContextGetHeight(destination)) < height || CGBitmapContextGetBitsPerPixel(destination) != 8)
    return false;
  return diffuse(source, width, height, threeNeighbour, [&](SInt64 x, SInt64 y, bool black) {
    UInt8* p = rowOf(destination, y) + x;
    *p = 255;
    if (black)
      *p = 0;
  });
}

void ditherContextToMonoBits(CGContextRef source, SInt64 width, SInt64 height, UInt8* bits, SInt64 bitsRowBytes,
                             bool threeNeighbour) {
  if (!bits)
    return;
  // Pixel x = 10 sets mask 0x20 in byte 1 of its row. The bits are ORed in, so rows need at least
  // (width + 7) / 8 bytes and old set bits would stay black.
  diffuse(source, width, height, threeNeighbour, [&](SInt64 x, SInt64 y, bool black) {
    if (black)
      bits[y * bitsRowBytes + x / 8] |= UInt8(0x80 >> (x & 7));
  });
}

bool ditherDocumentByDiffusion(ODBContextManager* context, ODDocumentData* document, SInt32 kind) {
  if (!document)
    return false;
  CGContextRef picture = getCurrentImageContext(document);
  const SInt64 width = picture ? SInt64(CGBitmapContextGetWidth(picture)) : 0;
  const SInt64 height = picture ? SInt64(CGBitmapContextGetHeight(picture)) : 0;
  // A missing or zero-sized picture also leaves gray null, so it takes the same reported failure
  // as a context that could not be created.
  CGPtr<CGContext> gray(width > 0 && height > 0 ? ODQCreateBitmapContextForColorModel(std::size_t(width), std::size_t(height),
                                                                                      8, kODQModelGray, false)
                                                : nullptr);
  if (!gray) {
    reportFileError(context, kFileError, document->fileURL(), 0);
    return false;
  }
  if (!ditherContextToBlackWhite(context, picture, width, height, gray.get(), kind != 0))
    return false;
  // Only now is the document touched. Picture, depth and palette change together, because the new
  // bytes 0 and 255 are indexes into the grey palette.
  setCurrentImageContext(document, gray.get());
  T_BildRecS* rec = document->bildPtr();
  rec->BitsProPixel = 8;
  fillGrayPalette(rec->Palette, 8, false);
  return true;
}

// ---- Threshold --------------------------------------------------------------------------

void applyThresholdToContext(ODBContextManager* context, SInt32 threshold, bool markChanged, ODDocumentData* document,
                             CGContextRef bitmap, SInt32 alertKind) {
  if (!bitmap)
    return;
  const SInt32 bits = SInt32(CGBitmapContextGetBitsPerPixel(bitmap));
  const SInt64 width = SInt64(CGBitmapContextGetWidth(bitmap));
  if (bits == 1 || width == 0)
    return;
  void* buffer = nullptr;
  if (!allocateWorkBuffer(context, &buffer, width, alertKind))
    return;
  auto* gray = static_cast<UInt8*>(buffer);
  const SInt64 height = SInt64(CGBitmapContextGetHeight(bitmap));
  for (SInt64 y = 0; y < height; ++y) {
    UInt8* p = rowOf(bitmap, y);
    // The whole row is read to grey before any pixel of it is overwritten, which is what allows
    // working in place.
    readGrayRow(p, bits, width, gray);
    for (SInt64 x = 0; x < width; ++x) {
      // A threshold of 0 or less turns everything white, and one above 255 turns everything black.
      const UInt8 v = gray[x] < threshold ? 0 : 255;
      switch (bits) {
        case 8: p[x] = v; break;
        // Both bytes get the same value, giving 0x0000 or 0xFFFF, so byte order does not matter.
        case 16: std::memset(p + 2 * x, v, 2); break;
        // Byte 0 of the four is left alone; only the three colour bytes after it change.
        case 32: std::memset(p + 4 * x + 1, v, 3); break;
        // Writes the first three 16-bit components and leaves the last two bytes of the pixel as
        // they were.
        case 64: std::memset(p + 8 * x, v, 6); break;
        default: break;
      }
    }
  }
  freeWorkBuffer(&buffer);
  // Reached only after the pixels were rewritten; the early returns leave the document unmarked.
  if (markChanged)
    markDocumentChanged(document);
}

// ---- Halftone cells ---------------------------------------------------------------------

namespace {

struct CellSize {
  int levels;
  double resolution;
  const char* label;
};
// Levels are N x N + 1, one for each possible count of black dots, except for 4 x 4 and 8 x 8,
// which have N x N. Returns null outside 2 to 8, which callers use as their test for a valid size.
const CellSize* cellSize(int n) {
  static const CellSize sizes[] = {{5, 150, "2x2"},  {10, 216, "3x3"}, {16, 300, "4x4"}, {26, 360, "5x5"},
                                   {37, 432, "6x6"}, {50, 504, "7x7"}, {64, 600, "8x8"}};
  return n >= 2 && n <= 8 ? &sizes[n - 2] : nullptr;
}

/// Black dots of level i: N x N - i, except that the top level of 4 x 4 and 8 x 8 is white.
int blackDots(int n, int levels, int level) { return level == levels - 1 && (n == 4 || n == 8) ? 0 : n * n - level; }

std::string cellTableFileName(int n) {
  return "dither_" + std::to_string(n) + "x" + std::to_string(n) + ".dith";
}

}  // namespace

// Each division puts grey 255 exactly on the last level: 255 / 52 = 4 of 5 levels, 255 / 4 = 63 of
// 64. Size 7 needs the fraction 5 / 26, giving 49 of 50; dividing by 5 would give 51, past the
// table.
int CellTable::levelOf(int g) const {
  switch (size) {
    case 2: return g / 52;
    case 3: return g / 28;
    case 4: return g / 16;
    case 5: return g / 10;
    case 6: return g / 7;
    case 7: return g * 5 / 26;
    case 8: return g / 4;
    default: return 0;
  }
}

double cellResolution(int size) {
  const CellSize* c = cellSize(size);
  return c ? c->resolution : 0;
}

CellTable generateCellTable(int n, SInt32 kind) {
  const CellSize* c = cellSize(n);
  if (!c || (kind != kCellKindRows && kind != kCellKindDiagonals))
    return {};
  // The ranking: which dot turns black first as the levels darken.
  std::vector<std::pair<int, int>> ranking;  // (row from the top, column)
  if (kind == kCellKindRows) {
    for (int r = n - 1; r >= 0; --r)
      for (int x = 0; x < n; ++x) ranking.emplace_back(r, x);
  } else {
    for (int d = 0; d <= 2 * (n - 1); ++d)  // d = column - row + N - 1, from the bottom-left corner
      for (int r = 0; r < n; ++r) {
        const int x = d + r - (n - 1);
        if (x >= 0 && x < n)
          ranking.emplace_back(r, x);
      }
  }
  CellTable t{n, c->levels, std::vector<UInt8>(std::size_t(c->levels * n), 0)};
  for (int level = 0; level < c->levels; ++level) {
    const int black = blackDots(n, c->levels, level);
    // Each level blackens the first dots of one fixed ranking, so a lighter level's dots are a
    // subset of a darker one's. For N = 2 by rows, level 3 has one black dot, the bottom-left: bit
    // 0 of rows[3 x 2 + 1].
    for (int k = 0; k < black; ++k)
      t.rows[std::size_t(level * n + ranking[std::size_t(k)].first)] |= UInt8(1u << ranking[std::size_t(k)].second);
  }
  return t;
}

CellTable parseCellTable(int n, const UInt8* bytes, std::size_t length) {
  const CellSize* c = cellSize(n);
  if (!c || !bytes)
    return {};
  // Size 4 is stored as one byte a row, the others as two, of which the first holds the dots. So 4
  // x 4 needs 64 bytes and 3 x 3 needs 10 x 3 x 2 = 60.
  const std::size_t entry = n == 4 ? 1 : 2;
  if (length < std::size_t(c->levels * n) * entry)
    return {};
  CellTable t{n, c->levels, std::vector<UInt8>(std::size_t(c->levels * n))};
  for (std::size_t i = 0; i < t.rows.size(); ++i) t.rows[i] = bytes[i * entry];
  return t;
}

bool ditherToCells(int n, ODDocumentData* destination, CGContextRef source, SInt64 width, SInt64 height,
                   CGContextRef target, UInt8* grayRow, ProgressReporter* progress, SInt32 kind) {
  // Target size and depth are checked here because the drawing loop does not check them. The
  // length of grayRow cannot be: it must hold a byte for each source pixel of a row.
  if (!cellSize(n) || !source || !target || !grayRow || width <= 0 || height <= 0 ||
      SInt64(CGBitmapContextGetWidth(target)) < n * width || SInt64(CGBitmapContextGetHeight(target)) < n * height ||
      CGBitmapContextGetBitsPerPixel(target) != 8)
    return false;
  CellTable table;
  if (kind == kCellKindTableFile) {
    // A missing or short table file is refused: reading past its end would draw noise.
    const std::vector<UInt8> bytes = readResourcesBytes(cellTableFileName(n));
    table = parseCellTable(n, bytes.data(), bytes.size());
  } else {
    table = generateCellTable(n, kind);
  }
  // An empty table has size 0, so this one test catches an unknown kind and a refused file. It
  // comes before the resolution is set, so a refusal leaves the destination document alone.
  if (table.size != n)
    return false;
  if (destination) {
    destination->bildPtr()->Xdpi = cellResolution(n);
    destination->bildPtr()->Ydpi = cellResolution(n);
  }
  const SInt32 bits = SInt32(CGBitmapContextGetBitsPerPixel(source));
  const SInt64 columns = std::min<SInt64>(width, SInt64(CGBitmapContextGetWidth(source)));
  for (SInt64 y = 0; y < height && y < SInt64(CGBitmapContextGetHeight(source)); ++y) {
    reportProgressValue(progress, rowProgress(y, height));
    readGrayRow(rowOf(source, y), bits, columns, grayRow);
    for (int r = 0; r < n; ++r) {
      UInt8* out = rowOf(target, SInt64(n) * y + r);
      for (SInt64 x = 0; x < columns; ++x) {
        // One source pixel picks a level, and row r of that level gives N dots, with bit 0 as the
        // leftmost. Source row y fills target rows N x y to N x y + N - 1.
        const UInt8 dots = table.rows[std::size_t(std::min(table.levelOf(grayRow[x]), table.levels - 1) * n + r)];
        for (int i = 0; i < n; ++i) out[n * x + i] = (dots >> i) & 1 ? 0 : 255;
      }
    }
  }
  return true;
}

// Defines the fixed-size functions, from ditherToCells2x2 to ditherToCells8x8, as plain forwards
// to ditherToCells.
#define OD_CELL_WORKER(N)                                                                                          \
  bool ditherToCells##N##x##N(ODDocumentData* destination, CGContextRef source, SInt64 width, SInt64 height,       \
                              CGContextRef target, UInt8* grayRow, ProgressReporter* progress, SInt32 kind) {      \
    return ditherToCells(N, destination, source, width, height, target, grayRow, progress, kind);                  \
  }
OD_CELL_WORKER(2)
OD_CELL_WORKER(3)
OD_CELL_WORKER(4)
OD_CELL_WORKER(5)
OD_CELL_WORKER(6)
OD_CELL_WORKER(7)
OD_CELL_WORKER(8)
#undef OD_CELL_WORKER

SInt32 ditherToMatrixCells(ODBContextManager* context, ODDocumentData* source, ODDocumentData* destination,
                           SInt32 n, bool inPlace, SInt32 kind) {
  const CellSize* cell = cellSize(n);
  CGContextRef picture = source ? getCurrentImageContext(source) : nullptr;
  if (!cell || !destination || !picture)
    return 0;
  const SInt64 width = SInt64(CGBitmapContextGetWidth(picture)), height = SInt64(CGBitmapContextGetHeight(picture));
  void* buffer = nullptr;
  if (!allocateWorkBuffer(context, &buffer, width, 0))
    return 0;
  CGPtr<CGContext> cells(ODQCreateBitmapContextForColorModel(std::size_t(n * width), std::size_t(n * height), 8,
                                                             kODQModelGray, false));
  // The table is drawn before either document changes: a refused table file leaves both as they were.
  if (!cells || !ditherToCells(n, nullptr, picture, width, height, cells.get(), static_cast<UInt8*>(buffer), nullptr,
                               kind)) {
    freeWorkBuffer(&buffer);
    reportFileError(context, kFileError, source->fileURL(), 0);
    return 0;
  }
  freeWorkBuffer(&buffer);

  // The destination's record is filled in both modes. In place, the source then takes its palette
  // and depth from it, which is why a destination is required even then.
  T_BildRecS* dest = destination->bildPtr();
  dest->BitsProPixel = 8;
  loadSystemPalette(8, dest->Palette);
  setImageDimensions(destination, n * width, n * height);
  dest->Xdpi = dest->Ydpi = cell->resolution;
  const std::string label = getGeneralLabel(139);
  const std::string method = stringWithPascalString(dest->Verfahren) + cell->label + " " + label;
  // A Pascal string has a single length byte, so the extended text is cut to at most 255 bytes.
  getStr255(method.substr(0, utf8PrefixLength(method, 255)), dest->Verfahren);
  if (!inPlace) {
    setCurrentImageContext(destination, cells.get());
    destination->setFileURL(source->fileURL() + " (" + label + ")");
    return 1;
  }
  setCurrentImageContext(source, cells.get());
  T_BildRecS* rec = source->bildPtr();
  std::copy(std::begin(dest->Palette), std::end(dest->Palette), std::begin(rec->Palette));
  setImageDimensions(source, n * width, n * height);
  rec->BitsProPixel = dest->BitsProPixel;
  rec->Xdpi = rec->Ydpi = cell->resolution;
  // In-place success returns 0 just as a refusal does; 1 means only that the destination received
  // the new picture.
  return 0;
}

// ---- Ordered threshold ------------------------------------------------------------------

OSErr orderedDitherWithTable(CGContextRef source, SInt64 width, SInt64 height, SInt32 n, CGContextRef destination,
                             UInt8* grayRow, const UInt8* table, std::size_t tableLength, ProgressReporter* progress) {
  if (n != 2 && n != 4 && n != 6)
    return paramErr;
  // Entry r x 6 + c for r and c below N: a shorter file is refused, not over-read.
  const std::size_t entries = std::size_t((n - 1) * 6 + n);
  if (!table || tableLength < 2 * entries)
    return kFileError;
  if (!source || !destination || !grayRow || width <= 0 || height <= 0)
    return paramErr;
  std::vector<unsigned> thresholds(entries);
  for (std::size_t i = 0; i < entries; ++i) thresholds[i] = unsigned(table[2 * i]) << 8 | table[2 * i + 1];
  const SInt32 bits = SInt32(CGBitmapContextGetBitsPerPixel(source));
  const SInt64 columns = std::min({width, SInt64(CGBitmapContextGetWidth(source)),
                                   SInt64(CGBitmapContextGetWidth(destination))});
  const SInt64 rows = std::min({height, SInt64(CGBitmapContextGetHeight(source)),
                                SInt64(CGBitmapContextGetHeight(destination))});
  for (SInt64 y = 0; y < rows; ++y) {
    reportProgressValue(progress, rowProgress(y, height));
    readGrayRow(rowOf(source, y), bits, columns, grayRow);
    UInt8* out = rowOf(destination, y);
    // Rows are six entries apart for every N, so the matrix repeats every N rows and columns but
    // is indexed with a step of 6.
    const unsigned* cells = thresholds.data() + (y % n) * 6;
    for (SInt64 x = 0; x < columns; ++x)
      if (grayRow[x] < cells[x % n])
        out[x] = 1;
  }
  return noErr;
}

OSErr orderedDitherToContext(CGContextRef source, SInt64 width, SInt64 height, SInt32 n, CGContextRef destination,
                             UInt8* grayRow, SInt32, ProgressReporter* progress) {
  if (n != 2 && n != 4 && n != 6)
    return paramErr;
  const std::vector<UInt8> bytes =
      readResourcesBytes("ordered_" + std::to_string(n) + "x" + std::to_string(n) + ".dith");
  return orderedDitherWithTable(source, width, height, n, destination, grayRow, bytes.data(), bytes.size(), progress);
}

// ---- Work buffers and gamma ---------------------------------------------------------------

bool allocateWorkBuffer(ODBContextManager* context, void** buffer, SInt64 length, SInt32 alertKind) {
  if (!buffer || length < 0)
    return false;
  return allocateBlockWithAlert(context, buffer, UInt64(length), 128, alertKind);
}

bool allocateShortWorkBuffer(ODBContextManager* context, void** buffer, SInt64 count, SInt32 alertKind) {
  // The limit keeps doubling the count, and the 128 bytes added to it, from overflowing 64 bits.
  if (!buffer || count < 0 || UInt64(count) > UINT64_MAX / 4)
    return false;
  return allocateBlockWithAlert(context, buffer, 2 * UInt64(count), 128, alertKind);
}

void freeWorkBuffer(void** buffer) {
  if (buffer)
    freeSizedBlock(buffer);
}

namespace {
SInt32 gammaCurve(SInt32 value, double gamma, double top) {
  if (gamma <= 0)
    gamma = 0.01;
  // Scales to 0..1, applies the power and scales back, so 0 and top stay fixed while a gamma above
  // 1 lightens the values between. With top 255, value 64 and gamma 2 give 127.75, truncated to
  // 127.
  const double v = top * std::pow(std::clamp(double(value), 0.0, top) / top, 1.0 / gamma);
  return SInt32(std::clamp(v, 0.0, top));
}
}  // namespace

SInt32 applyGamma8(SInt32 value, double gamma) { return gammaCurve(value, gamma, 255); }
SInt32 applyGamma16(SInt32 value, double gamma) { return gammaCurve(value, gamma, 65535); }

}  // namespace od
