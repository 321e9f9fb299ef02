// A path as keyed archives keep it ("NSBezierPath" holding its elements under
// "ODPathElements": per element a kind byte, then its points as native doubles).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODArchivedBezierPath : public ArchivableObject {
 public:
  /// Paths beyond this many points are not taken from archives.
  static constexpr std::size_t kMaxPoints = std::size_t(1) << 22;

  std::vector<std::uint8_t> elements;

  /// The path's elements, their points through t when one is given.
  static std::shared_ptr<ODArchivedBezierPath> fromPath(CGPathRef path, const CGAffineTransform* t = nullptr);
  /// The path (the caller releases); null for malformed elements or points that are
  /// not finite.
  CGMutablePathRef createPath() const;
  /// Makes the keyed unarchiver know "NSBezierPath" (once).
  static void registerClass();

  std::vector<std::string> archiveClassNames() const override { return {"NSBezierPath", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& coder) const override;
  static std::shared_ptr<ArchivableObject> decode(KeyedUnarchiver& coder);
};

}  // namespace od
