// A selection region: the set of selected pixels of an image, kept as a two-valued
// mask (one byte per pixel, 0 or 255) placed over the image through an image origin:
// image point (x, y) lies on mask pixel (x + imageOrigin.x, y + imageOrigin.y). The
// mask starts at the image's size and grows (the origin only ever grows) when shapes
// are added outside what it covers, so a selection may reach beyond the image; growth
// is bounded to an area around the canvas the region was made for, and stops at a
// pixel cap (the region then reports -108 through lastError and keeps what it has).
// Only a rectangle of the mask holding the selected pixels is stored (every pixel
// outside it is unselected): making, copying, moving and tracing a selection costs
// what its bounds cover, not the image, and a move shifts the stored rectangle.
//
// Outlines: newCGPath is one rectangle per run of selected pixels, runs of equal rows
// merged (it fills exactly the selected pixels by either fill rule); path traces the
// mask along pixel edges (ODPathBuilder) and is meant for the even-odd rule. Shapes
// are filled without antialiasing: a pixel is taken when its centre lies inside.
//
// The region keeps its bounds and whether it has selected pixels, and both outlines
// once made, until a change makes them stale: adding a rectangle extends the bounds
// by the rectangle itself (its exact, possibly fractional, coordinates) without
// scanning the mask, so building a region run by run takes time linear in the runs.
//
// Programming errors ("Empty size", "Bitmap is NULL", "Bounds are empty") are logged
// with "[OD]" and change nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Backend/Shared/ImageRecord/ODImageDocumentData.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Foundation/KeyedArchive.h"
#include "Platform/Quartz/CoreGraphics.h"
#include "Platform/Quartz/PathMask.h"

namespace od {

inline constexpr const char* kODRegionPasteboardType = "OD region pasteboard type";

/// A one-bit QuickDraw bitmap: rows of rowBytes bytes, the most significant bit of a
/// byte the leftmost pixel, the first row the top row.
struct ODQuickDrawBitMap {
  const std::uint8_t* baseAddr = nullptr;
  SInt16 rowBytes = 0;
  Rect bounds{};
};

class ODSelectionRegion : public ODSelection {
 public:
  /// An empty region over (0, 0, width, height) (truncated to whole pixels); null, after
  /// logging "Empty size", for a non-positive side.
  static std::shared_ptr<ODSelectionRegion> initEmptyWithSize(CGSize size);
  /// The region of any selection: a copy of a region, else its bounds as a rectangle.
  static std::shared_ptr<ODSelectionRegion> fromSelection(const ODSelection& selection);
  /// A region of the bitmap's size selecting its set bits; null for no bitmap (logged
  /// "Bitmap is NULL") or empty bounds.
  static std::shared_ptr<ODSelectionRegion> initWithBitmap(const ODQuickDrawBitMap* bitmap);
  /// A region of the image's size with the path added (even-odd).
  static std::shared_ptr<ODSelectionRegion> initWithPath(CGPathRef path, CGSize imageSize);
  /// A region from the two pasteboard representations (either may be null): the region
  /// type is a keyed archive of the outline, the rect type exactly 32 bytes (x, y,
  /// width, height as native doubles); other lengths are ignored. Null with *error -108
  /// when the data asks for more mask than the pixel cap allows.
  static std::shared_ptr<ODSelectionRegion> initWithPasteboard(const std::vector<std::uint8_t>* regionData,
                                                               const std::vector<std::uint8_t>* rectData,
                                                               CGSize imageSize, OSErr* error = nullptr);

  std::shared_ptr<ODSelection> copy() const override;
  std::shared_ptr<ODSelectionRegion> copyRegion() const;
  /// The bounds in image coordinates: the rectangles added as given, the other shapes
  /// by their selected pixels; the zero rectangle when none are selected.
  CGRect bounds() const override;
  /// Whether every pixel inside the bounds is selected (false when empty).
  bool isRectangle() const override;
  bool isEmpty() const;
  /// Whether the pixel whose lower-left corner is (x, y) is selected.
  bool containsPixel(std::int64_t x, std::int64_t y) const;
  /// Whether the point (image coordinates) lies on a selected pixel.
  bool hitTest(CGPoint point) const;
  /// The offset of the image's point (0, 0) inside the mask, in mask pixels.
  CGPoint imageOrigin() const { return CGPointMake(double(-x0_), double(-y0_)); }
  /// The image rectangle the mask covers.
  CGRect availableBounds() const;
  CGSize maskSize() const { return CGSize{double(width_), double(height_)}; }
  /// 0, or -108 after the mask could not grow as far as an addition asked.
  OSErr lastError() const { return lastError_; }

  /// Rectangles of the selected runs (caller releases); null when empty.
  CGMutablePathRef newCGPath() const;
  /// The same outline, shared with the region's own: the caller releases it and never
  /// changes it. Null when empty.
  CGPathRef sharedCGPath() const;
  /// The traced outline in image coordinates, for the even-odd rule (caller releases);
  /// the exact rectangle when the region is a rectangle added to an empty region.
  CGMutablePathRef newTracedPath() const;
  /// Intersects the context's clip with the selected pixels (clips everything when empty).
  void addClipToContext(CGContextRef context) const;

  /// Moves the selection by whole pixels (rounded); nothing when both moves are below
  /// 0.00001. The mask grows to cover the old and the new place. A place the mask cannot
  /// grow to (beyond the area around the canvas, or past the pixel cap) leaves the
  /// selection where it was and sets lastError to -108: a move never loses it.
  void offset(double dx, double dy);
  /// Shrinks (positive) or grows (negative) the selection by floor(dx), floor(dy) pixels
  /// on each side: a square minimum or maximum filter per axis, the shrinking axis
  /// first, pixels beyond the mask counting as unselected. An inset that leaves no
  /// bounds empties the selection; empty bounds log "Bounds are empty".
  void inset(double dx, double dy);
  /// Moves the selection's centre to the target's and insets it by half the difference
  /// of the rectangles' sizes; nothing for equal rectangles.
  void mapFromRect(CGRect from, CGRect to);
  void addRect(CGRect rect);
  void addEllipseInRect(CGRect rect);
  /// Fills the path with the even-odd rule.
  void addPath(CGPathRef path);
  void addCGPath(CGPathRef path) { addPath(path); }
  void unionWithSelection(const ODSelectionRegion& other);
  void subtractSelection(const ODSelectionRegion& other);
  void intersectWithSelection(const ODSelectionRegion& other);
  void intersectWithRect(CGRect rect);
  /// Sets the mask pixels of the one-bit bitmap's set bits (top row first), leaving the
  /// others as they are.
  void setBitMap(const ODQuickDrawBitMap& bitmap);
  /// Selects the set bits of a one-bit mask of width x height pixels laid over the image
  /// rectangle (0, 0, width, height): rows of rowBytes bytes, the top row first, the most
  /// significant bit of a byte the leftmost pixel; the other pixels stay as they are.
  /// Same result as adding each run of set bits as a rectangle, in time linear in the
  /// mask's bytes; bits beyond the mask the region covers are left out.
  void addBitRows(const std::uint8_t* bits, std::size_t rowBytes, std::int64_t width, std::int64_t height);

  /// Keyed coding: "size" (the mask's size), "imageOrigin" and "path" (the traced
  /// outline); decoding rebuilds the mask from the outline.
  void encodeWithCoder(KeyedArchiver& coder) const;
  static std::shared_ptr<ODSelectionRegion> initWithCoder(KeyedUnarchiver& coder);
  /// Registers this coded form under "ODSelectionRegion" (the decoded object is an
  /// ODSelectionRegionArchive), replacing any other decoder of that name.
  static void registerArchiveClass();

 private:
  /// Grows the grid to hold the image-space pixels [x0, x1) x [y0, y1), as far as the
  /// bounded area and the pixel cap allow.
  void growGridTo(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1);
  /// Fills the pixels whose centres lie inside the path.
  void fillPath(CGPathRef path, bool evenOdd);
  /// The outlines are stale (the mask changed).
  void invalidateCache() {
    rectPath_ = {};
    runPath_ = {};
    tracedPath_ = {};
    filledRuns_.reset();
  }
  /// The mask changed in a way that may have removed pixels: bounds and the
  /// has-pixels state are found again when asked.
  void forgetBounds() {
    bounds_.reset();
    hasPixels_.reset();
  }
  /// The outline of newCGPath, made once until the mask changes; null when empty.
  CGPathRef runOutline() const;
  /// The bounds of the selected pixels by scanning the mask (the zero rectangle when
  /// none); sets the has-pixels state.
  CGRect scanPixelBounds() const;
  /// Makes the stored rectangle hold the image-space pixels [x0, x1) x [y0, y1) (clipped
  /// to the grid); false, with lastError -108, when memory ran out.
  bool store(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1);
  /// Narrows the stored rectangle to [x0, x1) x [y0, y1), which holds every selected pixel.
  void trimStorage(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1);
  /// Row i of the stored rectangle (image row sy0_ + i); pixel x at [x - sx0_].
  /// Writing goes to a mask of this region's own: copies share theirs until one changes.
  std::uint8_t* stored(std::int64_t i) { return ownMask() + std::size_t(i) * std::size_t(sw_); }
  const std::uint8_t* stored(std::int64_t i) const { return mask_->data() + std::size_t(i) * std::size_t(sw_); }
  std::uint8_t* ownMask() {
    if (mask_.use_count() > 1) mask_ = std::make_shared<MaskBytes>(*mask_);
    return mask_->data();
  }

  /// Leaves the bytes of a vector made or grown without a value unset: such a stored
  /// rectangle is written in full before anything reads it.
  template <class T>
  struct UnsetAllocator : std::allocator<T> {
    UnsetAllocator() noexcept = default;
    template <class U>
    UnsetAllocator(const UnsetAllocator<U>&) noexcept {}
    template <class U>
    void construct(U* p) noexcept {
      ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
      ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
  };
  using MaskBytes = std::vector<std::uint8_t, UnsetAllocator<std::uint8_t>>;

  // The grid: the image-space pixels [x0_, x0_ + width_) x [y0_, y0_ + height_).
  std::int64_t x0_ = 0, y0_ = 0, width_ = 0, height_ = 0;
  // The stored rectangle of the grid, [sx0_, sx0_ + sw_) x [sy0_, sy0_ + sh_), rows from the
  // bottom; grid pixels outside it are unselected.
  std::int64_t sx0_ = 0, sy0_ = 0, sw_ = 0, sh_ = 0;
  std::shared_ptr<MaskBytes> mask_ = std::make_shared<MaskBytes>();
  // The area the grid may grow into: the canvas the region was made for, widened.
  std::int64_t limitX0_, limitY0_, limitX1_, limitY1_;
  OSErr lastError_ = 0;
  CGPtr<CGPath> rectPath_;  // the exact outline of a rectangle added to an empty region
  // Caches: the bounds, whether any pixel is selected, the run and traced outlines.
  mutable std::optional<CGRect> bounds_;
  mutable std::optional<bool> hasPixels_;
  mutable CGPtr<CGPath> runPath_;
  mutable CGPtr<CGPath> tracedPath_;
  // The runs of the selected pixels as a fill into the empty region found them, the
  // rows from (x, y) upwards and the columns from x: the run outline is made from them
  // instead of from the mask, once.
  struct FilledRuns {
    std::int64_t x = 0, y = 0;
    PathMaskRuns rows;
  };
  mutable std::optional<FilledRuns> filledRuns_;

 public:
  ODSelectionRegion();
};

/// A region as the root or a member of a keyed archive, coded by the region itself.
class ODSelectionRegionArchive : public ArchivableObject {
 public:
  explicit ODSelectionRegionArchive(std::shared_ptr<ODSelectionRegion> region) : region(std::move(region)) {}
  std::shared_ptr<ODSelectionRegion> region;
  std::vector<std::string> archiveClassNames() const override { return {"ODSelectionRegion", "NSObject"}; }
  void encodeWithCoder(KeyedArchiver& coder) const override {
    if (region) region->encodeWithCoder(coder);
  }
};

/// A copy of the path moved by (dx, dy) (caller releases); null for null.
CGMutablePathRef createOffsetPath(CGPathRef path, double dx, double dy);

}  // namespace od
