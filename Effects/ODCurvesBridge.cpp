/*
 * Forwards curve reads and writes to the stores, translating points and paths on the way. Single
 * points of the integer curves travel as one packed 32-bit value, while whole curves and the
 * brightness curve pass as CGPoints. Saving resolves the parent folder and hands over the file
 * name separately; loading resolves the file itself. The two functions at the end feed stored
 * curves to the context kernels.
 */
#include "Effects/ODCurvesBridge.h"

#include "Backend/Shared/ImageOps/ToneCurves.h"
#include "Backend/Shared/Preferences/ODBContextManager.h"
#include "Effects/CurvesStore.h"
#include "Platform/CarbonCore/Files.h"

namespace od {

namespace {

bool refForPath(const std::string& path, FSRef* out) {
  // FSPathMakeRef resolves existing items only, so a file still to be created must be reached
  // through its parent folder.
  return !path.empty() && FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), out, nullptr) == noErr;
}

// The folder that holds the path and the file's name in it.
bool parentRefAndName(const std::string& path, FSRef* parent, std::string* name) {
  const std::size_t slash = path.rfind('/');
  // A path with no slash, or one ending in a slash, has no folder and name to split and is refused
  // before the outputs are written.
  if (slash == std::string::npos || slash + 1 >= path.size()) return false;
  *name = path.substr(slash + 1);
  // For "/a.crv" the slash is at 0 and the text before it is empty, which refForPath refuses; "/"
  // is therefore passed in its place.
  return refForPath(slash == 0 ? std::string("/") : path.substr(0, slash), parent);
}

// The cast drops the fraction towards zero before narrowing to 16 bits: (127.9, 64.2) is stored as
// (127, 64).
SInt32 packed(CGPoint p) { return packCurvePoint(SInt16(SInt32(p.x)), SInt16(SInt32(p.y))); }

// Shifting as unsigned brings in zeros, and the SInt16 casts then restore the sign of each half:
// 0xFFFF0005 gives (-1, 5).
CGPoint unpacked(SInt32 v) { return CGPoint{CGFloat(SInt16(UInt32(v) >> 16)), CGFloat(SInt16(UInt32(v) & 0xFFFF))}; }

}  // namespace

SInt32 ODCurvesBridge::pointsCountOfCurve(int curve) { return getCurvePointCount(curve); }
void ODCurvesBridge::setPointsCountOfCurve(SInt32 count, int curve) { setCurvePointCount(curve, count); }

CGPoint ODCurvesBridge::pointWithIndex(int index, int curve) {
  // (0, 0) is also a legitimate curve point, so a caller that must tell the two apart has to
  // compare the index with the count.
  if (index < 0 || index >= getCurvePointCount(curve)) return CGPoint{0, 0};
  return unpacked(getCurvePoint(curve, index));
}

void ODCurvesBridge::setPointWithIndexOfCurveToValue(int index, int curve, CGPoint value) {
  setCurvePoint(curve, index, packed(value));
}

std::vector<CGPoint> ODCurvesBridge::pointsOfCurve(int curve) { return getCurvePoints(curve); }
void ODCurvesBridge::setPointsOfCurve(int curve, const std::vector<CGPoint>& points) { setCurvePoints(curve, points); }
void ODCurvesBridge::resetRGBCurves() { resetCurvesToDefault(); }

SInt32 ODCurvesBridge::pointsCountOfSingleCurve() { return getSingleCurvePointCount(); }
void ODCurvesBridge::setPointsCountOfSingleCurveToValue(SInt32 count) { setSingleCurvePointCount(count); }

CGPoint ODCurvesBridge::pointOfSingleCurveWithIndex(int index) {
  if (index < 0 || index >= getSingleCurvePointCount()) return CGPoint{0, 0};
  return unpacked(getSingleCurvePoint(index));
}

void ODCurvesBridge::setPointOfSingleCurveWithIndexToValue(int index, CGPoint value) {
  setSingleCurvePoint(index, packed(value));
}

std::vector<CGPoint> ODCurvesBridge::singleCurvePoints() { return getSingleCurvePoints(); }
void ODCurvesBridge::setSingleCurve(const std::vector<CGPoint>& points) { setSingleCurvePoints(points); }

const CGPoint* ODCurvesBridge::brightnessCurve() { return getBrightnessCurvePoints(); }
std::vector<CGPoint> ODCurvesBridge::brightnessCurvePointsList() { return getBrightnessCurvePointsList(); }
SInt32 ODCurvesBridge::pointsCountOfBrightnessCurve() { return getBrightnessCurvePointCount(); }
void ODCurvesBridge::setPointsCountOfBrightnessCurveToValue(SInt32 count) { setBrightnessCurvePointCount(count); }
CGPoint ODCurvesBridge::pointOfBrightnessCurveWithIndex(int index) { return getBrightnessCurvePoint(index); }
void ODCurvesBridge::setPointOfBrightnessCurveWithIndexToValue(int index, CGPoint value) {
  setBrightnessCurvePoint(index, value.x, value.y);
}

bool ODCurvesBridge::saveCurvesToURL(const std::string& path, int kind) {
  FSRef parent;
  std::string name;
  // An unresolvable parent folder ends the save here, before the writer is called.
  if (!parentRefAndName(path, &parent, &name)) return false;
  return writeCurvesFile(ODBContextManager::sharedInstance(), name, kind, &parent);
}

void ODCurvesBridge::loadCurvesFromURL(const std::string& path, int kind) {
  FSRef file;
  if (refForPath(path, &file)) loadCurvesFile(kind, &file);
}

bool ODCurvesBridge::saveAllCurvesToURL(const std::vector<std::vector<CGPoint>>& curves, const std::string& path) {
  FSRef parent;
  std::string name;
  if (!parentRefAndName(path, &parent, &name)) return false;
  return writeCurveArraysFile(ODBContextManager::sharedInstance(), name, curves, &parent);
}

std::optional<std::vector<std::vector<CGPoint>>> ODCurvesBridge::allCurvesFromURL(const std::string& path) {
  FSRef file;
  if (!refForPath(path, &file)) return std::nullopt;
  return readCurveArraysFile(&file);
}

void applyStoredCurvesToContext(CGContextRef context) {
  // Curves 1 to 3 are handed over; the master curve, 0, is not among the arguments.
  applyCurvesToContext(context, getCurvePoints(1), getCurvePoints(2), getCurvePoints(3));
}

void applyCenterBrightnessCorrectionToContext(CGContextRef context) {
  applyCenterBrightnessCurveToContext(context, getSingleCurvePoints());
}

}  // namespace od
