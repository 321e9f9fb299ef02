/*
 * Turns a CGPath into a flat byte list for a keyed archive and back. An element is one byte for
 * its kind followed by its points, each as two doubles of 16 bytes together, so a cubic curve
 * takes 1 + 3 * 16 = 49 bytes. Writing applies an optional transform; reading checks the bytes and
 * returns null at the first fault.
 */
#include "Backend/Shared/Editing/BezierPathArchive.h"

#include <cmath>
#include <cstring>
#include <mutex>

namespace od {
namespace {

/// Element kinds and the number of points each carries.
constexpr int kPointsOfElement[] = {1, 1, 2, 3, 0};

}  // namespace

std::shared_ptr<ODArchivedBezierPath> ODArchivedBezierPath::fromPath(CGPathRef path, const CGAffineTransform* t) {
  auto archived = std::make_shared<ODArchivedBezierPath>();
  // A null path gives an empty archive, not a null pointer.
  if (!path) return archived;
  struct Target {
    std::vector<std::uint8_t>* out;
    const CGAffineTransform* t;
  } target{&archived->elements, t};
  CGPathApply(const_cast<CGPath*>(path), &target, [](void* info, const CGPathElement* e) {
    const Target& to = *static_cast<const Target*>(info);
    const int kind = int(e->type);
    // The kind indexes kPointsOfElement, which has five entries.
    if (kind < 0 || kind > 4) return;
    to.out->push_back(std::uint8_t(kind));
    for (int i = 0; i < kPointsOfElement[kind]; ++i) {
      const CGPoint p = to.t ? CGPointApplyAffineTransform(e->points[i], *to.t) : e->points[i];
      const double xy[2] = {p.x, p.y};
      const auto* b = reinterpret_cast<const std::uint8_t*>(xy);
      to.out->insert(to.out->end(), b, b + sizeof xy);
    }
  });
  return archived;
}

CGMutablePathRef ODArchivedBezierPath::createPath() const {
  const std::vector<std::uint8_t>& e = elements;
  // A point takes 16 bytes, so this quotient is never below the number of points and bounds the
  // work beforehand.
  if (e.size() / 16 > kMaxPoints) return nullptr;
  CGPtr<CGPath> path(CGPathCreateMutable());
  CGMutablePathRef p = path.get();
  std::size_t at = 0;
  bool open = false;
  while (at < e.size()) {
    const int kind = e[at++];
    if (kind > 4) return nullptr;
    const std::size_t n = std::size_t(kPointsOfElement[kind]);
    // Compares with what is left, so a truncated last element is refused before it is read.
    if (e.size() - at < n * 16) return nullptr;
    double v[6] = {};
    // Copied because the kind bytes leave the doubles unaligned.
    std::memcpy(v, e.data() + at, n * 16);
    at += n * 16;
    for (std::size_t i = 0; i < 2 * n; ++i)
      if (!std::isfinite(v[i])) return nullptr;
    // Lines and curves need a current point, so a move must come first; a close without one is
    // skipped.
    if (kind != kCGPathElementMoveToPoint && kind != kCGPathElementCloseSubpath && !open) return nullptr;
    switch (kind) {
      case kCGPathElementMoveToPoint: CGPathMoveToPoint(p, nullptr, v[0], v[1]); open = true; break;
      case kCGPathElementAddLineToPoint: CGPathAddLineToPoint(p, nullptr, v[0], v[1]); break;
      case kCGPathElementAddQuadCurveToPoint: CGPathAddQuadCurveToPoint(p, nullptr, v[0], v[1], v[2], v[3]); break;
      case kCGPathElementAddCurveToPoint:
        CGPathAddCurveToPoint(p, nullptr, v[0], v[1], v[2], v[3], v[4], v[5]);
        break;
      default:
        if (open) CGPathCloseSubpath(p);
        break;
    }
  }
  // Ownership passes to the caller; the early returns release the unfinished path.
  return path.take();
}

void ODArchivedBezierPath::encodeWithCoder(KeyedArchiver& coder) const { coder.encodeBytes(elements, "ODPathElements"); }

std::shared_ptr<ArchivableObject> ODArchivedBezierPath::decode(KeyedUnarchiver& coder) {
  auto p = std::make_shared<ODArchivedBezierPath>();
  p->elements = coder.decodeBytes("ODPathElements");
  return p;
}

void ODArchivedBezierPath::registerClass() {
  static std::once_flag once;
  std::call_once(once, [] { KeyedUnarchiver::registerClass("NSBezierPath", &ODArchivedBezierPath::decode); });
}

}  // namespace od
