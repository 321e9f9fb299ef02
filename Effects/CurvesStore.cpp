/*
 * Holds the process-wide curve stores and converts them to and from the bytes of curves files.
 * Points are kept as packed words for the four curves and the single curve, and as floating-point
 * pairs for the brightness curve. Saving first builds the complete bytes in memory and then writes
 * them; loading reads the whole file, checks the header and only then changes a store. A second
 * pair of functions does the same for curves passed as arrays, without touching the stores.
 */
#include "Effects/CurvesStore.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace od {
namespace {

// The dialogs edit the stores on the main thread while batch workers apply and load
// curves: every access, and every whole-curve read or write, holds this one lock.
std::mutex& storeLock() {
  // Being local to the function, the mutex is built on first use, so it is ready even for a caller
  // running during static initialisation.
  static std::mutex lock;
  return lock;
}
using Guard = std::lock_guard<std::mutex>;

// The count says how many leading slots are in use; slots beyond it keep whatever was last stored
// there.
struct Curve {
  SInt32 pointCount;
  SInt32 points[kCurveMaxPoints];
};

// All counts start at 0, so until a reset or a load the curves are empty, not the default
// diagonal.
Curve gCurves[kCurveCount] = {};

bool validCurve(int curve) { return curve >= 0 && curve < kCurveCount; }
// The index is checked against the room for points, not the current count, so an editor can fill
// slot 2 first and then raise the count to 3.
bool validPoint(int curve, int index) { return validCurve(curve) && index >= 0 && index < kCurveMaxPoints; }

// The caller must already hold the store's lock; readCurvesFileBytes uses this to reset and fill
// the curves within one locked step.
void resetCurvesToDefaultLocked() {
  for (Curve& c : gCurves) {
    c.pointCount = 2;
    c.points[0] = packCurvePoint(0, 0);
    c.points[1] = packCurvePoint(255, 255);
  }
}

// The unsigned shift brings the high half down without sign bits, and the SInt16 casts restore
// negative coordinates. For example 0x00FF0032 gives x 255 and y 50, and a half of 0xFFFF gives
// -1.
CGPoint unpackCurvePoint(SInt32 packed) {
  return CGPoint{CGFloat(SInt16(UInt32(packed) >> 16)), CGFloat(SInt16(UInt32(packed) & 0xFFFF))};
}

std::vector<CGPoint> pointsOf(const Curve& c) {
  std::vector<CGPoint> points;
  const SInt32 n = std::clamp<SInt32>(c.pointCount, 0, kCurveMaxPoints);
  points.reserve(std::size_t(n));
  for (SInt32 i = 0; i < n; ++i) points.push_back(unpackCurvePoint(c.points[i]));
  return points;
}

// Truncation goes towards zero, so 127.9 is kept as 127 and -0.5 as 0. Points past the hundredth
// are dropped, and an empty list leaves the curve with a count of 0.
void assignPoints(Curve* c, const std::vector<CGPoint>& points) {
  const std::size_t n = std::min<std::size_t>(points.size(), kCurveMaxPoints);
  for (std::size_t i = 0; i < n; ++i)
    c->points[i] = packCurvePoint(SInt16(std::trunc(points[i].x)), SInt16(std::trunc(points[i].y)));
  c->pointCount = SInt32(n);
}

}  // namespace

void resetCurvesToDefault() {
  Guard g(storeLock());
  resetCurvesToDefaultLocked();
}

SInt32 getCurvePointCount(int curve) {
  Guard g(storeLock());
  return validCurve(curve) ? gCurves[curve].pointCount : 0;
}

// Raising the count exposes slots with their previous contents, so new points should be written
// before the count includes them.
void setCurvePointCount(int curve, SInt32 count) {
  Guard g(storeLock());
  if (validCurve(curve) && count >= 0 && count <= kCurveMaxPoints) gCurves[curve].pointCount = count;
}

SInt32 getCurvePoint(int curve, int index) {
  Guard g(storeLock());
  return validPoint(curve, index) ? gCurves[curve].points[index] : 0;
}

void setCurvePoint(int curve, int index, SInt32 packedPoint) {
  Guard g(storeLock());
  if (validPoint(curve, index)) gCurves[curve].points[index] = packedPoint;
}

std::vector<CGPoint> getCurvePoints(int curve) {
  Guard g(storeLock());
  return validCurve(curve) ? pointsOf(gCurves[curve]) : std::vector<CGPoint>{};
}

void setCurvePoints(int curve, const std::vector<CGPoint>& points) {
  Guard g(storeLock());
  if (validCurve(curve)) assignPoints(&gCurves[curve], points);
}

}  // namespace od

// ---- The single and the brightness curve, and the curves files ----------------------------------
//
// The two curves belong with the preferences' parameter record; until the record holds
// them they live here, process-wide, with the same defaults.

#include "Backend/Utils/Files/FileReferences.h"
#include "Backend/Utils/Files/SaveFiles.h"
#include "Backend/Utils/SizedBlock.h"

namespace od {
namespace {

// The same default is written out again in resetSingleCurveToDefault; the two must be changed
// together.
Curve gSingle = {2, {packCurvePoint(0, 0), packCurvePoint(255, 50)}};
// Coordinates stay fractional here while in memory; the packed form, and so the file, drops the
// fraction: 57.6 is saved as 57.
struct BrightnessCurve {
  SInt32 pointCount;
  CGPoint points[kCurveMaxPoints];
};
BrightnessCurve gBrightness = {5, {{0, 0}, {45, 57}, {90, 115}, {153, 191}, {255, 255}}};

// Ample for the largest output: a 4-byte header and four curves of 2 + 100 x 4 bytes make 1612, so
// the vector does not grow while being filled.
constexpr std::size_t kCurvesFileBufferSize = 10240;

// Writes the high byte first and keeps only the low 16 bits: 300 becomes 01 2C, and -1 becomes FF
// FF.
void put16(std::vector<std::uint8_t>* out, SInt32 v) {
  out->push_back(std::uint8_t(UInt16(v) >> 8));
  out->push_back(std::uint8_t(v));
}
// The file order is the reverse of the packed word: the point (255, 50) is written as 00 32 00 FF.
void putPacked(std::vector<std::uint8_t>* out, SInt32 packed) {
  put16(out, SInt16(packed & 0xFFFF));  // y
  put16(out, SInt16(packed >> 16));     // x
}

// A bounds-checked reader of 16-bit big-endian values.
struct Reader {
  const std::uint8_t* bytes;
  std::size_t length;
  std::size_t at = 0;
  bool next(SInt16* v) {
    // A failed read consumes nothing and leaves the output value alone; a single odd byte at the
    // end is not read as a value.
    if (at + 2 > length) return false;
    *v = SInt16(UInt16(bytes[at] << 8 | bytes[at + 1]));
    at += 2;
    return true;
  }
  // A count and its points, the count cut to the room of a curve and to what the file
  // still holds: a damaged count never reads past the data or the curve.
  std::vector<SInt32> curve() {
    SInt16 count = 0;
    std::vector<SInt32> points;
    if (!next(&count)) return points;
    const SInt32 wanted = std::clamp<SInt32>(count, 0, kCurveMaxPoints);
    for (SInt32 i = 0; i < wanted; ++i) {
      SInt16 y = 0, x = 0;
      // A point needs both halves: if the data ends after a y, that y is dropped and the points
      // read so far are returned.
      if (!next(&y) || !next(&x)) break;
      points.push_back(packCurvePoint(x, y));
    }
    return points;
  }
};

// The reader is returned by value with its position just past the 4-byte header, so the next call
// to curve() yields the first curve. The number of curves is passed on as stored, possibly
// negative or too large, and callers must bound it.
std::optional<std::pair<Reader, SInt16>> openCurves(const std::uint8_t* bytes, std::size_t length) {
  Reader r{bytes, length};
  SInt16 version = 0, curves = 0;
  if (!r.next(&version) || !r.next(&curves) || (version != 1 && version != 4)) return std::nullopt;
  return std::make_pair(r, curves);
}

// The bytes are copied out and the block is released on success and failure alike, so the caller
// owns nothing but the vector. When ok is false the vector is empty.
std::vector<std::uint8_t> readFile(const FSRef* file, bool* ok) {
  void* block = nullptr;
  UInt32 length = 0;
  *ok = file && readWholeDataFork(file, &block, &length) == noErr && block;
  std::vector<std::uint8_t> bytes;
  if (*ok) bytes.assign(static_cast<std::uint8_t*>(block), static_cast<std::uint8_t*>(block) + length);
  freeSizedBlock(&block);
  return bytes;
}

// Once the fork is open, each path ends it exactly once, by abandoning it or by closing it.
bool writeFile(ODBContextManager* context, const std::string& name, const FSRef* parent,
               const std::vector<std::uint8_t>& bytes) {
  FSIORefNum fork = -1;
  if (!createAndOpenSaveFile(context, name, FOUR_CHAR_CODE("<<<<"), FOUR_CHAR_CODE("8BSC"), &fork, false, parent, 0))
    return false;
  UInt32 written = 0;
  const OSErr err = FSWriteFork(fork, fsFromStart, 0, UInt32(bytes.size()), bytes.data(), &written);
  // A write that reports no error but stores fewer bytes also counts as a failure, so a truncated
  // file is not passed off as saved.
  if (err != noErr || written != bytes.size()) {
    FSAbandonFork(fork);
    return false;
  }
  // The result of closing decides success too, since an error can still surface at this point.
  return FSCloseFork(fork) == noErr;
}

}  // namespace

void resetSingleCurveToDefault() {
  Guard g(storeLock());
  gSingle = {2, {packCurvePoint(0, 0), packCurvePoint(255, 50)}};
}
SInt32 getSingleCurvePointCount() {
  Guard g(storeLock());
  return gSingle.pointCount;
}
void setSingleCurvePointCount(SInt32 count) {
  Guard g(storeLock());
  if (count >= 0 && count <= kCurveMaxPoints) gSingle.pointCount = count;
}
SInt32 getSingleCurvePoint(int index) {
  Guard g(storeLock());
  return index >= 0 && index < kCurveMaxPoints ? gSingle.points[index] : 0;
}
void setSingleCurvePoint(int index, SInt32 packedPoint) {
  Guard g(storeLock());
  if (index >= 0 && index < kCurveMaxPoints) gSingle.points[index] = packedPoint;
}
std::vector<CGPoint> getSingleCurvePoints() {
  Guard g(storeLock());
  return pointsOf(gSingle);
}
void setSingleCurvePoints(const std::vector<CGPoint>& points) {
  Guard g(storeLock());
  assignPoints(&gSingle, points);
}

void resetBrightnessCurveToDefault() {
  Guard g(storeLock());
  // Must stay equal to the initial value of gBrightness above.
  gBrightness = {5, {{0, 0}, {45, 57}, {90, 115}, {153, 191}, {255, 255}}};
}
const CGPoint* getBrightnessCurvePoints() { return gBrightness.points; }
SInt32 getBrightnessCurvePointCount() {
  Guard g(storeLock());
  return gBrightness.pointCount;
}
void setBrightnessCurvePointCount(SInt32 count) {
  Guard g(storeLock());
  if (count >= 0 && count <= kCurveMaxPoints) gBrightness.pointCount = count;
}
CGPoint getBrightnessCurvePoint(int index) {
  Guard g(storeLock());
  return index >= 0 && index < kCurveMaxPoints ? gBrightness.points[index] : CGPoint{};
}
void setBrightnessCurvePoint(int index, double x, double y) {
  Guard g(storeLock());
  if (index >= 0 && index < kCurveMaxPoints) gBrightness.points[index] = CGPoint{x, y};
}
// Count and points are taken under one lock, so they belong together; reading them through the
// single accessors could mix two states of an edit.
std::vector<CGPoint> getBrightnessCurvePointsList() {
  Guard g(storeLock());
  const SInt32 n = std::clamp<SInt32>(gBrightness.pointCount, 0, kCurveMaxPoints);
  return std::vector<CGPoint>(gBrightness.points, gBrightness.points + n);
}

// The lock is held while the whole output is built, so each count matches the points after it. The
// default single curve gives 14 bytes: 00 01, 00 01, 00 02, then 00 00 00 00 and 00 32 00 FF.
std::vector<std::uint8_t> curvesFileBytes(int kind) {
  Guard g(storeLock());
  std::vector<std::uint8_t> out;
  out.reserve(kCurvesFileBufferSize);
  put16(&out, 1);
  if (kind == kCurvesFileSingle) {
    put16(&out, 1);
    put16(&out, gSingle.pointCount);
    for (SInt32 i = 0; i < gSingle.pointCount; ++i) putPacked(&out, gSingle.points[i]);
  } else if (kind == kCurvesFileBrightness) {
    put16(&out, 1);
    put16(&out, gBrightness.pointCount);
    for (SInt32 i = 0; i < gBrightness.pointCount; ++i)
      putPacked(&out, packCurvePoint(SInt16(std::trunc(gBrightness.points[i].x)),
                                     SInt16(std::trunc(gBrightness.points[i].y))));
  } else {
    put16(&out, kCurveCount);
    for (const Curve& c : gCurves) {
      put16(&out, c.pointCount);
      for (SInt32 i = 0; i < c.pointCount; ++i) putPacked(&out, c.points[i]);
    }
  }
  return out;
}

// The header is checked before the lock is taken and before anything is changed, which is what
// keeps the store intact for a refused file.
bool readCurvesFileBytes(const std::uint8_t* bytes, std::size_t length, int kind) {
  auto opened = openCurves(bytes, length);
  if (!opened) return false;
  Guard g(storeLock());
  Reader& r = opened->first;
  // For these kinds the header's number of curves is not consulted: the first curve in the file is
  // taken, so a file of four curves supplies its curve 0.
  if (kind == kCurvesFileSingle || kind == kCurvesFileBrightness) {
    const std::vector<SInt32> points = r.curve();
    if (kind == kCurvesFileSingle) {
      // A file that ends right after its header gives an empty curve with count 0, and the read
      // still counts as successful.
      gSingle.pointCount = SInt32(points.size());
      std::copy(points.begin(), points.end(), gSingle.points);
    } else {
      gBrightness.pointCount = SInt32(points.size());
      for (std::size_t i = 0; i < points.size(); ++i)
        gBrightness.points[i] = CGPoint{double(SInt16(points[i] >> 16)), double(SInt16(points[i] & 0xFFFF))};
    }
    return true;
  }
  // Resetting first gives curves the file does not announce a defined value: with a header count
  // of 3, curve 3 ends up as the diagonal instead of keeping its former points.
  resetCurvesToDefaultLocked();
  // Both limits are needed: a zero or negative count leaves all four at the default, and a count
  // of 5 or more stops after the fourth.
  for (SInt16 c = 0; c < opened->second && c < kCurveCount; ++c) {
    const std::vector<SInt32> points = r.curve();
    gCurves[c].pointCount = SInt32(points.size());
    std::copy(points.begin(), points.end(), gCurves[c].points);
  }
  return true;
}

// Works on its arguments alone and therefore takes no lock. As in the store, curves beyond the
// header's count stay at the diagonal, while an announced curve without points comes back empty.
std::optional<std::vector<std::vector<CGPoint>>> curveArraysFromBytes(const std::uint8_t* bytes, std::size_t length) {
  auto opened = openCurves(bytes, length);
  if (!opened) return std::nullopt;
  std::vector<std::vector<CGPoint>> curves(kCurveCount, std::vector<CGPoint>{{0, 0}, {255, 255}});
  for (SInt16 c = 0; c < opened->second && c < kCurveCount; ++c) {
    std::vector<CGPoint> points;
    for (SInt32 p : opened->first.curve()) points.push_back(CGPoint{double(SInt16(p >> 16)), double(SInt16(p & 0xFFFF))});
    curves[std::size_t(c)] = std::move(points);
  }
  return curves;
}

std::vector<std::uint8_t> curveArraysFileBytes(const std::vector<std::vector<CGPoint>>& curves) {
  std::vector<std::uint8_t> out;
  put16(&out, 1);
  put16(&out, kCurveCount);
  for (std::size_t c = 0; c < kCurveCount; ++c) {
    // The header always announces four curves, so a missing one is written with a count of 0 to
    // keep the layout right; surplus curves and points are left out.
    const std::size_t n = c < curves.size() ? std::min<std::size_t>(curves[c].size(), kCurveMaxPoints) : 0;
    put16(&out, SInt32(n));
    for (std::size_t i = 0; i < n; ++i)
      putPacked(&out, packCurvePoint(SInt16(std::trunc(curves[c][i].x)), SInt16(std::trunc(curves[c][i].y))));
  }
  return out;
}

bool writeCurvesFile(ODBContextManager* context, const std::string& name, int kind, const FSRef* parent) {
  // The bytes are complete and the lock is released before any file access, so a slow disk does
  // not hold up editors or workers.
  return writeFile(context, name, parent, curvesFileBytes(kind));
}

void readCurvesFile(const FSRef* file, int kind) {
  bool ok = false;
  const std::vector<std::uint8_t> bytes = readFile(file, &ok);
  // A file that cannot be read, or whose header is refused, leaves the store as it was, and the
  // caller gets no sign of it.
  if (ok) readCurvesFileBytes(bytes.data(), bytes.size(), kind);
}

void loadCurvesFile(int kind, const FSRef* file) { readCurvesFile(file, kind); }

bool writeCurveArraysFile(ODBContextManager* context, const std::string& name,
                          const std::vector<std::vector<CGPoint>>& curves, const FSRef* parent) {
  return writeFile(context, name, parent, curveArraysFileBytes(curves));
}

std::optional<std::vector<std::vector<CGPoint>>> readCurveArraysFile(const FSRef* file) {
  bool ok = false;
  const std::vector<std::uint8_t> bytes = readFile(file, &ok);
  // An unreadable file and a refused header both give nullopt, which stays distinct from a valid
  // file with empty curves.
  if (!ok) return std::nullopt;
  return curveArraysFromBytes(bytes.data(), bytes.size());
}

}  // namespace od
