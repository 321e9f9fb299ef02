/*
 * Turns the raw mosaic bytes of a DAT file into a 32-bit picture. readDJ1000Image checks its
 * arguments, allocates the working planes, has reconstructDJ1000Colours fill them and copies the
 * result into the document's world. The reconstruction has a fixed order: estimate the horizontal
 * neighbour value at every photosite, solve for three colours, raise the saturation, then map to 8
 * bits between a black and a white point. The colour planes are overwritten in place, so a step
 * cannot be moved or repeated on its own. The two points live in a static guarded by a mutex.
 */
#include "Backend/Formats/Scientific/DJ1000.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "Backend/Formats/JPEGFiles/EXIFFromFiles.h"
#include "Backend/Shared/ImageRecord/LayerAccessors.h"
#include "Backend/Shared/ImageRecord/ODDocumentData.h"
#include "Backend/Shared/ImageRecord/RecordHelpers.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/ODGWorld.h"

namespace od {

namespace {

// These bounds cover 500 columns by 241 rows, which must match the output size below, the offsets
// of the pixel copy and the pixel count assumed in findDJ1000Levels.
constexpr int kFirstColumn = 2, kLastColumn = 501, kFirstRow = 1, kLastRow = 241;
constexpr double kGainA = 0.64, kGainB = 0.58, kGainC = 1.0, kSaturation = 1.5, kToneExponent = 0.5;
constexpr int kClipShare = 3;
constexpr int kOutputWidth = 500, kOutputHeight = 241;

// The reconstruction's settings that outlive one file: the black and white points of
// the first file read (-1 while automatic), shared by every reading thread.
struct DJ1000Levels {
  std::mutex lock;
  int black = -1;
  int white = -1;
};
DJ1000Levels& storedLevels() {
  static DJ1000Levels levels;
  return levels;
}

inline std::int32_t rounded(double v) { return std::int32_t(v + 0.5); }
// A quotient whose denominator is 0 counts as 0.
inline double ratio(double numerator, double denominator) { return denominator != 0 ? numerator / denominator : 0; }

int rawAt(const UInt8* raw, int i, int c) { return raw[i * kDJ1000Columns + c]; }

// Fills N with 64 times the mean of the left and right neighbours, hence the factor 32 on their
// sum. Columns 2 and 501 take their inner neighbour alone and keep that value through the
// refinement.
void interpolateDJ1000Neighbours(const UInt8* raw, DJ1000Plane& n) {
  for (int i = 0; i < kDJ1000Rows; ++i) {
    n[i][2] = rawAt(raw, i, 3) * 64;
    n[i][501] = rawAt(raw, i, 500) * 64;
    for (int c = 3; c <= 500; ++c) n[i][c] = (rawAt(raw, i, c - 1) + rawAt(raw, i, c + 1)) * 32;
  }
}

// Re-estimates N as the photosite times the mean ratio of value to N on both sides. Each pass does
// the odd columns first, so the even ones already use the updated results. The factor 2048
// restores the scale of 64: for a flat raw 100, N stays at 100 * (100/6400 + 100/6400) * 2048 =
// 6400.
void refineDJ1000Interpolation(const UInt8* raw, DJ1000Plane& n) {
  for (int i = 0; i < kDJ1000Rows; ++i)
    for (int pass = 0; pass < 3; ++pass)
      for (int first : {3, 4})
        for (int c = first; c <= 499 + (first - 3); c += 2)
          n[i][c] = rounded(rawAt(raw, i, c) *
                            (ratio(rawAt(raw, i, c - 1), n[i][c - 1]) + ratio(rawAt(raw, i, c + 1), n[i][c + 1])) *
                            2048);
}

void separateDJ1000Colours(const UInt8* raw, const DJ1000Plane& n, DJ1000Plane& a, DJ1000Plane& b, DJ1000Plane& k) {
  // The part a photosite holds of the sum of itself and its N, from 0 to 1. Being a ratio, it
  // carries over to another row of different brightness.
  auto q = [&](int row, int c) {
    const double h = rawAt(raw, row, c) * 64.0;
    return ratio(h, h + n[row][c]);
  };
  for (int i = kFirstRow; i <= kLastRow; ++i)
    for (int c = kFirstColumn; c <= kLastColumn; ++c) {
      const std::int32_t H = rawAt(raw, i, c) * 64, G = n[i][c];
      // The first and last rows have a neighbour row inside the area on one side only and use that
      // one alone; the others average the rows above and below.
      const double share = i == kFirstRow ? q(2, c) : i == kLastRow ? q(240, c) : (q(i - 1, c) + q(i + 1, c)) * 0.5;
      const std::int32_t r = rounded((G + H) * share);
      std::int32_t va, vb, vk;
      // Row and column parity select which filter H lies behind, and so which equations give the
      // three colours from H, G and r. The four cases must agree on an even area: with H = G = r =
      // 6400 each yields a = 1280, b = 2560 and k = 1280.
      const bool oddRow = i % 2 == 1, oddColumn = c % 2 == 1;
      if (oddRow && !oddColumn) {
        vk = (3 * G - H - r) / 5;
        vb = (G + H - r - vk) / 2;
        va = H - 2 * vb;
      } else if (oddRow) {
        vk = (2 * (H - G) + r) / 5;
        vb = (r - vk) / 2;
        va = G - 2 * vb;
      } else if (!oddColumn) {
        va = (r + 2 * (H - G)) / 5;
        vb = (r - va) / 2;
        vk = G - 2 * vb;
      } else {
        va = (3 * G - H - r) / 5;
        vb = 2 * va + H - G;
        vk = H - 2 * vb;
      }
      // Noise or sharp edges can make a solution negative; the later rounding and the histogram
      // indices need values of 0 or more.
      a[i][c] = std::max(va, 0);
      b[i][c] = std::max(vb, 0);
      k[i][c] = std::max(vk, 0);
    }
}

// Applies the channel gains, then spreads the channels away from the smallest one: the largest
// distance grows by kSaturation, the middle one by its square root. Scaling all three by l0 / l1
// afterwards restores the weighted brightness.
void adjustDJ1000Saturation(DJ1000Plane& a, DJ1000Plane& b, DJ1000Plane& k) {
  const double root = std::sqrt(kSaturation);
  for (int i = kFirstRow; i <= kLastRow; ++i)
    for (int c = kFirstColumn; c <= kLastColumn; ++c) {
      double v[3] = {a[i][c] * kGainA, b[i][c] * kGainB, k[i][c] * kGainC};
      if (kSaturation != 1) {
        const auto luminance = [](const double* x) { return 0.476 * x[0] + 0.299 * x[1] + 0.175 * x[2]; };
        const double l0 = luminance(v);
        int order[3] = {0, 1, 2};
        std::sort(order, order + 3, [&](int x, int y) { return v[x] < v[y]; });
        const double lo = v[order[0]], mid = v[order[1]], hi = v[order[2]];
        v[order[2]] = lo + (hi - lo) * kSaturation;
        v[order[1]] = lo + (mid - lo) * root;
        const double l1 = luminance(v);
        const double factor = ratio(l0, l1);
        for (double& x : v) x *= factor;
      }
      a[i][c] = rounded(v[0]);
      b[i][c] = rounded(v[1]);
      k[i][c] = rounded(v[2]);
    }
}

// The black and white points that clip kClipShare per cent of the pixels at each end.
void findDJ1000Levels(const DJ1000Plane& a, const DJ1000Plane& b, const DJ1000Plane& k, int* black, int* white) {
  std::int64_t m = 0;
  for (int i = kFirstRow; i <= kLastRow; ++i)
    for (int c = kFirstColumn; c <= kLastColumn; ++c) m = std::max<std::int64_t>({m, a[i][c], b[i][c], k[i][c]});
  if (m == 0) {  // an all-black picture
    if (*black < 0) *black = 0;
    if (*white < 0) *white = 1;
    return;
  }
  // One per cent of the 500 * 241 = 120,500 pixels is 1205, so the target is 3615 pixels.
  const std::int64_t target = std::int64_t(kClipShare) * 1205;
  // A value equal to the maximum m lands in bin 4096, so 4097 bins are needed. The low histogram
  // counts each pixel's smallest channel, the high one its largest.
  std::vector<std::int64_t> low(4097, 0), high(4097, 0);
  for (int i = kFirstRow; i <= kLastRow; ++i)
    for (int c = kFirstColumn; c <= kLastColumn; ++c) {
      const std::int64_t lo = std::min({a[i][c], b[i][c], k[i][c]}), hi = std::max({a[i][c], b[i][c], k[i][c]});
      ++low[std::size_t(lo * 4096 / m)];
      ++high[std::size_t(hi * 4096 / m)];
    }
  if (*black < 0) {
    std::int64_t count = 0;
    int bins = 0;
    while (bins <= 4096 && count < target) count += low[std::size_t(bins++)];
    *black = int((m * bins + 2048) / 4096);
  }
  if (*white < 0) {
    std::int64_t count = 0;
    int e = 4096;
    while (e >= 0 && count < target) count += high[std::size_t(e--)];
    *white = int((m * std::max(e, 0) + 2048) / 4096);
  }
}

// The black test comes first, so when white is not above black every value becomes 0 or 255 and
// the empty table is never indexed.
void applyDJ1000ToneCurve(DJ1000Plane& plane, int black, int white, const std::vector<UInt8>& table) {
  for (int i = kFirstRow; i <= kLastRow; ++i)
    for (int c = kFirstColumn; c <= kLastColumn; ++c) {
      const std::int32_t v = plane[i][c];
      plane[i][c] = v <= black ? 0 : v >= white ? 255 : table[std::size_t(v - black)];
    }
}

// With the exponent 0.5 an entry is 256 * sqrt(t / n) + 0.5, capped at 255 and truncated: a
// quarter of the way up, t = 100 of n = 400, gives 128.
std::vector<UInt8> buildDJ1000ToneTable(int black, int white) {
  const int n = std::max(white - black, 0);
  std::vector<UInt8> table(static_cast<std::size_t>(n));
  for (int t = 0; t < n; ++t)
    table[std::size_t(t)] =
        UInt8(std::min(255.0, std::pow(std::pow(256.0, 1 / kToneExponent) * t / n, kToneExponent) + 0.5));
  return table;
}

}  // namespace

void reconstructDJ1000Colours(const UInt8* raw, DJ1000Plane& c, DJ1000Plane& b, DJ1000Plane& a, DJ1000Plane& n) {
  interpolateDJ1000Neighbours(raw, n);
  refineDJ1000Interpolation(raw, n);
  separateDJ1000Colours(raw, n, a, b, c);
  adjustDJ1000Saturation(a, b, c);
  int black, white;
  {
    DJ1000Levels& stored = storedLevels();
    // The lock is held during the search, so two threads reading at once cannot each set their own
    // levels. The copies let the table and the tone curve run after it is released.
    std::lock_guard guard(stored.lock);
    findDJ1000Levels(a, b, c, &stored.black, &stored.white);
    black = stored.black, white = stored.white;
  }
  const std::vector<UInt8> table = buildDJ1000ToneTable(black, white);
  for (DJ1000Plane* plane : {&a, &b, &c}) applyDJ1000ToneCurve(*plane, black, white, table);
}

bool readDJ1000Image(const CodecReadArgs& args, bool probing) {
  if (!args.document || !args.bytes || args.length < kDJ1000RawBytes || args.length > 124928) return false;
  if (probing && getUpperCaseExtension(args.fileName) != "DAT") return false;
  struct Planes {
    DJ1000Plane c, b, a, n;
  };
  // The four planes take about 2 MB, too much to put on a thread's stack. The nothrow form turns a
  // failed allocation into a reported error instead of an exception.
  std::unique_ptr<Planes> planes(new (std::nothrow) Planes{});
  if (!planes) {
    reportFileError(args.context, -108, args.fileName, args.alertKind);
    return false;
  }
  if (!codecCreateWorld(args, kOutputWidth, kOutputHeight, 32)) return false;
  startLoadTiming(args.document);
  reconstructDJ1000Colours(args.bytes, planes->c, planes->b, planes->a, planes->n);
  T_BildRecS* rec = args.document->bildPtr();
  ODGWorld* world = rec->BildODGWorldPtr;
  for (int i = 0; i < kOutputHeight; ++i) {
    UInt8* row = world->pixels + i * world->rowBytes;
    for (int j = 0; j < kOutputWidth; ++j) {
      row[4 * j] = 0;
      // Output pixel (0, 0) comes from row 1, column 2 of the planes; the tone curve has already
      // brought the values into 0 to 255.
      row[4 * j + 1] = UInt8(planes->a[i + 1][j + 2]);
      row[4 * j + 2] = UInt8(planes->b[i + 1][j + 2]);
      row[4 * j + 3] = UInt8(planes->c[i + 1][j + 2]);
    }
  }
  setImageDimensions(args.document, kOutputWidth, kOutputHeight);
  rec->BitsProPixel = 32;
  codecSetFormat(args.document, "DJ1000", FOUR_CHAR_CODE("DJ10"));
  commitODGWorldToCurrentLayer(args.document, false, false);
  stopLoadTiming(args.document);
  return true;
}

}  // namespace od
