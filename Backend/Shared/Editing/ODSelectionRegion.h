// A selection region: the set of selected pixels of an image, kept as a coverage mask
// (one byte per pixel, 0 or 255) on an integer grid in image coordinates (origin lower
// left, y up). Outlines are built from the mask: one rectangle per run of selected
// pixels, runs of equal rows merged, so the outline fills exactly the selected pixels
// by either fill rule. Moves are rounded to whole pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Backend/Shared/ImageRecord/ODImageDocumentData.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODSelectionRegion : public ODSelection {
 public:
  /// An empty region over (0, 0, width, height).
  static std::shared_ptr<ODSelectionRegion> initEmptyWithSize(CGSize size);
  /// The region of any selection: a copy of a region, else its bounds as a rectangle.
  static std::shared_ptr<ODSelectionRegion> fromSelection(const ODSelection& selection);

  std::shared_ptr<ODSelection> copy() const override;
  std::shared_ptr<ODSelectionRegion> copyRegion() const;
  /// The bounds of the selected pixels; the zero rectangle when none are selected.
  CGRect bounds() const override;
  bool isRectangle() const override;
  bool isEmpty() const;
  /// Whether the pixel whose lower-left corner is (x, y) is selected.
  bool containsPixel(std::int64_t x, std::int64_t y) const;

  /// The outline (caller releases); null when empty.
  CGMutablePathRef newCGPath() const;
  /// Intersects the context's clip with the outline (clips everything when empty).
  void addClipToContext(CGContextRef context) const;

  void offset(double dx, double dy);
  /// Negative values grow the region by that many pixels on each side, positive
  /// values shrink it.
  void inset(double dx, double dy);
  /// Selects the pixels whose centres lie in the rectangle (the grid grows to hold it).
  void addRect(CGRect rect);
  /// Selects the pixels whose centres lie inside the path (non-zero rule).
  void addPath(CGPathRef path);
  void unionWithSelection(const ODSelectionRegion& other);
  void subtractSelection(const ODSelectionRegion& other);
  void intersectWithRect(CGRect rect);

 private:
  void growGridTo(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1);
  std::uint8_t* row(std::int64_t y) { return mask_.data() + std::size_t(y) * std::size_t(width_); }
  const std::uint8_t* row(std::int64_t y) const { return mask_.data() + std::size_t(y) * std::size_t(width_); }

  std::int64_t x0_ = 0, y0_ = 0, width_ = 0, height_ = 0;
  std::vector<std::uint8_t> mask_;  // rows from the bottom
};

/// A copy of the path moved by (dx, dy) (caller releases); null for null.
CGMutablePathRef createOffsetPath(CGPathRef path, double dx, double dy);

}  // namespace od
