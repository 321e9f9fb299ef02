// The four curves of the curves effect, held by the core for the whole process: each
// has room for 100 points, every point one 32-bit word with the input level x in the
// high and the output level y in the low 16 bits (both on the 0-255 scale). The colour
// curves kernel applies curves 1 to 3 to red, green and blue (curve 1 alone to grey
// images); curve 0 travels with them.
//
// Beside them the single curve (centre-brightness correction) and the brightness curve
// (brightness with curve), and the curves file: 16-bit big-endian integers, version
// (1 written, 1 or 4 read), number of curves, then per curve its point count and its
// points as output level y, input level x.
//
// Every accessor takes one process-wide lock: editors on the main thread and batch
// workers applying or loading curves share the stores.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/CarbonCore/Files.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

inline constexpr int kCurveCount = 4;
inline constexpr int kCurveMaxPoints = 100;

/// A point as the store keeps it: x in the high, y in the low 16 bits.
constexpr SInt32 packCurvePoint(SInt16 x, SInt16 y) {
  return SInt32(UInt32(UInt16(x)) << 16 | UInt32(UInt16(y)));
}

/// Sets each of the four curves to the two points (0, 0) and (255, 255).
void resetCurvesToDefault();

/// The accessors answer 0 for a curve outside 0 to 3 or a point outside 0 to 99, and
/// the setters leave the store alone then; a count above 100 is refused.
SInt32 getCurvePointCount(int curve);
void setCurvePointCount(int curve, SInt32 count);
SInt32 getCurvePoint(int curve, int index);
void setCurvePoint(int curve, int index, SInt32 packedPoint);
/// A whole curve read or replaced under the store's lock (at most 100 points kept,
/// coordinates truncated to whole numbers), so a worker applying curves never sees a
/// curve half written by an editor.
std::vector<CGPoint> getCurvePoints(int curve);
void setCurvePoints(int curve, const std::vector<CGPoint>& points);

/// The single curve, default (0, 0), (255, 50); the same checks as the four curves.
void resetSingleCurveToDefault();
SInt32 getSingleCurvePointCount();
void setSingleCurvePointCount(SInt32 count);
SInt32 getSingleCurvePoint(int index);
void setSingleCurvePoint(int index, SInt32 packedPoint);
std::vector<CGPoint> getSingleCurvePoints();
void setSingleCurvePoints(const std::vector<CGPoint>& points);

/// The brightness curve, default (0, 0), (45, 57), (90, 115), (153, 191), (255, 255).
void resetBrightnessCurveToDefault();
const CGPoint* getBrightnessCurvePoints();
SInt32 getBrightnessCurvePointCount();
void setBrightnessCurvePointCount(SInt32 count);
CGPoint getBrightnessCurvePoint(int index);
void setBrightnessCurvePoint(int index, double x, double y);
/// The first count points, copied under the lock.
std::vector<CGPoint> getBrightnessCurvePointsList();

/// Curves-file kinds: the single curve, the brightness curve; any other the four curves.
inline constexpr int kCurvesFileSingle = 1;
inline constexpr int kCurvesFileBrightness = 2;

/// The file bytes of the stored curves of a kind.
std::vector<std::uint8_t> curvesFileBytes(int kind);
/// Reads file bytes into the store; false (store unchanged) for a version other than
/// 1 or 4 or a file too short for its header. Point counts above 100 are cut to 100
/// and a file that ends early gives the points it holds.
bool readCurvesFileBytes(const std::uint8_t* bytes, std::size_t length, int kind);
/// Four curves of point arrays; nothing for a file that does not read.
std::optional<std::vector<std::vector<CGPoint>>> curveArraysFromBytes(const std::uint8_t* bytes, std::size_t length);
std::vector<std::uint8_t> curveArraysFileBytes(const std::vector<std::vector<CGPoint>>& curves);

/// Writes the file (type '8BSC', creator '<<<<') into the folder; false when it could
/// not be written. The old file of the name stays until the new one is complete.
class ODBContextManager;
bool writeCurvesFile(ODBContextManager* context, const std::string& name, int kind, const FSRef* parent);
void loadCurvesFile(int kind, const FSRef* file);
void readCurvesFile(const FSRef* file, int kind);
bool writeCurveArraysFile(ODBContextManager* context, const std::string& name,
                          const std::vector<std::vector<CGPoint>>& curves, const FSRef* parent);
std::optional<std::vector<std::vector<CGPoint>>> readCurveArraysFile(const FSRef* file);

}  // namespace od
