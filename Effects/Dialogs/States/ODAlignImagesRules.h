// Aligning two pinned pictures without a window: which two open windows take part, and
// where the overlay preview puts both pictures. The preview's coordinates are those of an
// unflipped view (y upwards), as are the pins the image windows report.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

struct ODAlignImagesRules {
  /// pinned: one flag per open document in the list's order (an image document whose
  /// first window has a valid pin). The first two pinned, in that order; none with fewer.
  static std::optional<std::pair<std::size_t, std::size_t>> alignPair(const std::vector<bool>& pinned);

  /// Where the preview draws: image 1 fitted and centred in the bounds; image 2 drawn into
  /// image2Rect under transform (view space), so that its pin lands on image 1's pin,
  /// turned clockwise by degree / 10 degrees and scaled by scale / 100.
  struct Overlay {
    double fit = 0;
    CGRect image1Rect = CGRectZero;
    CGAffineTransform transform = CGAffineTransformIdentity;
    CGRect image2Rect = CGRectZero;
  };
  /// None when a size is empty or not finite.
  static std::optional<Overlay> overlay(CGSize bounds, CGSize image1, CGSize image2, CGPoint point1, CGPoint point2,
                                        long degree, long scale);
  /// Whether OK changes anything: a turn or a scale other than 100 %.
  static bool changesImages(long degree, long scale) { return degree != 0 || scale != 100; }
};

}  // namespace od
