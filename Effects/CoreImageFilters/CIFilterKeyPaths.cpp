/*
 * Reads and writes a single number inside a filter input, named by a path of the form
 * "kind#inputKey". Both directions split the path first, then choose by the kind's prefix and
 * finally by its full name. A write reads the current input, changes one part and stores the whole
 * input again, so the other parts survive. Paths without "#" go straight to the filter as plain
 * keys.
 */
#include "Effects/CoreImageFilters/CIFilterKeyPaths.h"

#include <cmath>

#include "Backend/Utils/CGAffineTransformExtensions.h"

namespace od {
namespace {

// When compound is false, kind and key are empty and the caller uses the original path.
struct SplitKeyPath {
  bool compound = false;
  std::string kind, key;
};

// Kind and input key; parts after a second "#" are ignored.
SplitKeyPath splitKeyPath(const std::string& path) {
  // "A#b#c" gives kind "A" and key "b". Without a second "#", npos as the length takes the rest of
  // the string.
  const std::size_t hash = path.find('#');
  if (hash == std::string::npos) return {};
  const std::size_t next = path.find('#', hash + 1);
  return {true, path.substr(0, hash), path.substr(hash + 1, next == std::string::npos ? next : next - hash - 1)};
}

// Searching backwards from position 0 can match only at the start, so the rest of the string is
// never scanned.
bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Values that hold no double count as 0, so writing one to a vector component stores 0 there.
double numberOf(const CIValue& v) {
  if (const double* d = std::get_if<double>(&v)) return *d;
  return 0.0;
}

}  // namespace

// Either output may be null. For a path without "#" the outputs given are set to empty strings.
bool splitFilterKeyPath(const std::string& keyPath, std::string* kind, std::string* inputKey) {
  const SplitKeyPath p = splitKeyPath(keyPath);
  if (kind) *kind = p.kind;
  if (inputKey) *inputKey = p.key;
  return p.compound;
}

// Only the first "%@" is replaced; a format without one comes back unchanged.
std::string filterKeyPath(const char* format, const std::string& inputKey) {
  std::string s(format);
  const std::size_t at = s.find("%@");
  if (at != std::string::npos) s.replace(at, 2, inputKey);
  return s;
}

CIValue valueForODKeyPath(const CIFilter& filter, const std::string& keyPath) {
  const SplitKeyPath p = splitKeyPath(keyPath);
  if (!p.compound) return filter.valueForKey(keyPath);
  const CIValue v = filter.valueForKey(p.key);
  const std::string& k = p.kind;
  if (startsWith(k, "CIVector")) {
    const CIVector* vec = std::get_if<CIVector>(&v);
    // An input that holds no vector reads as a default-constructed one.
    const CIVector c = vec ? *vec : CIVector{};
    if (k == "CIVectorX" || k == "CIVectorOffsetX" || k == "CIVectorValueX") return c.X();
    if (k == "CIVectorY" || k == "CIVectorOffsetY" || k == "CIVectorValueY") return c.Y();
    if (k == "CIVectorZ" || k == "CIVectorValueZ") return c.Z();
    if (k == "CIVectorW" || k == "CIVectorValueW") return c.W();
    // A suffix the family doesn't know falls back to the whole path as a plain key.
    return filter.valueForKey(keyPath);
  }
  if (startsWith(k, "NSAffineTransform")) {
    const CGAffineTransform* tp = std::get_if<CGAffineTransform>(&v);
    const CGAffineTransform t = tp ? *tp : CGAffineTransformIdentity;
    if (k == "NSAffineTransformOriginX") return origin(t).x;
    if (k == "NSAffineTransformOriginY") return origin(t).y;
    // Scale is exchanged as a power of ten, so a scale of 10 reads as 1. The write in
    // setValueForODKey uses pow to undo this, and the two must stay a pair.
    if (k == "NSAffineTransformScale") return std::log10(scale(t));
    if (k == "NSAffineTransformAngle") return angle(t);
    if (k == "NSAffineTransformStretch") return std::log10(stretch(t));
    if (k == "NSAffineTransformSkew") return skew(t);
    return filter.valueForKey(keyPath);
  }
  if (startsWith(k, "NSNumber") || startsWith(k, "CIColor")) return v;
  if (startsWith(k, "CIImage")) return {};
  return filter.valueForKey(keyPath);
}

void setValueForODKey(CIFilter& filter, const CIValue& value, const std::string& keyPath) {
  const SplitKeyPath p = splitKeyPath(keyPath);
  if (!p.compound) {
    filter.setValueForKey(value, keyPath);
    return;
  }
  const std::string& k = p.kind;
  const CIValue current = filter.valueForKey(p.key);
  const CIVector* cv = std::get_if<CIVector>(&current);
  const CIVector vec = cv ? *cv : CIVector{};
  const double x = numberOf(value);
  // The longer prefixes must be tested before plain "CIVector", which matches them too. This
  // family always stores four components, so a shorter vector is widened.
  if (startsWith(k, "CIVectorValue")) {
    double c[4] = {vec.X(), vec.Y(), vec.Z(), vec.W()};
    if (k == "CIVectorValueX") c[0] = x;
    if (k == "CIVectorValueY") c[1] = x;
    if (k == "CIVectorValueZ") c[2] = x;
    if (k == "CIVectorValueW") c[3] = x;
    filter.setValueForKey(CIVector{c[0], c[1], c[2], c[3]}, p.key);
  } else if (startsWith(k, "CIVectorOffset")) {
    double c[2] = {vec.X(), vec.Y()};
    if (k == "CIVectorOffsetX") c[0] = x;
    if (k == "CIVectorOffsetY") c[1] = x;
    // Offsets are always stored with exactly two components.
    filter.setValueForKey(CIVector{c[0], c[1]}, p.key);
  } else if (startsWith(k, "CIVector")) {
    const std::size_t n = vec.count();
    // Z and W are read only if the vector has them. The count chosen below stays as it was, so
    // writing W to the two-component {150, 200} changes nothing.
    double c[4] = {vec.X(), vec.Y(), n >= 3 ? vec.Z() : 0.0, n > 3 ? vec.W() : 0.0};
    if (k == "CIVectorX") c[0] = x;
    if (k == "CIVectorY") c[1] = x;
    if (k == "CIVectorZ") c[2] = x;
    if (k == "CIVectorW") c[3] = x;
    if (n == 4)
      filter.setValueForKey(CIVector{c[0], c[1], c[2], c[3]}, p.key);
    else if (n == 3)
      filter.setValueForKey(CIVector{c[0], c[1], c[2]}, p.key);
    else if (n == 2)
      filter.setValueForKey(CIVector{c[0], c[1]}, p.key);
    else
      filter.setValueForKey(current, p.key);
  } else if (startsWith(k, "NSAffineTransform")) {
    const CGAffineTransform* tp = std::get_if<CGAffineTransform>(&current);
    CGAffineTransform t = tp ? *tp : CGAffineTransformIdentity;
    // setOrigin takes both coordinates, so the old origin supplies the one that isn't being
    // written.
    const CGPoint o = origin(t);
    if (k == "NSAffineTransformOriginX") setOrigin(t, CGPointMake(x, o.y));
    if (k == "NSAffineTransformOriginY") setOrigin(t, CGPointMake(o.x, x));
    if (k == "NSAffineTransformScale") setScale(t, std::pow(10.0, x));
    if (k == "NSAffineTransformAngle") setAngle(t, x);
    if (k == "NSAffineTransformStretch") setStretch(t, std::pow(10.0, x));
    if (k == "NSAffineTransformSkew") setSkew(t, x);
    filter.setValueForKey(t, p.key);
  } else if (startsWith(k, "NSNumber") || startsWith(k, "CIColor")) {
    filter.setValueForKey(value, p.key);
  }
}

}  // namespace od
