// The pen's overlay: the segments of one pen drag collect in a transparent bitmap of the
// layer's size above it (RGB with premultiplied alpha, the layer's bits per component),
// which the compositor draws after its layer while the mouse moves; the release merges it
// into the layer. Until then the layer's pixels are untouched, so a segment crossing an
// earlier one of the same drag does not darken the crossing: the overlay keeps each
// pixel's largest coverage, as one stroked path would. A drag in one plain colour keeps
// that coverage alone, and the bitmap's pixels are made from it where they are read.
//
// The overlay refers to its layer weakly: the layer holds the overlay while it is
// attached, and a drag that never ends must not keep both alive.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "Backend/Shared/Editing/RoundSegments.h"
#include "Backend/Shared/Editing/StrokeOverlay.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

class ODPenOverlay : public ODStrokeOverlayBase {
 public:
  /// An overlay for the layer: opacity 1, blend mode 0, width 1, a cleared bitmap of the
  /// layer image's size; context() is null when the bitmap cannot be made.
  static std::shared_ptr<ODPenOverlay> initWithLayer(const std::shared_ptr<ODBitmapLayer>& layer);

  /// Strokes one segment (layer coordinates): both points moved by the whole part of
  /// -width / 2, the line width * pressure wide, round caps, translated by half the
  /// line width; the dirty rectangle grows by the segment's box and the line width.
  void drawLineFromPoint(CGPoint from, CGPoint to, bool antialias, double pressure);
  /// Draws the part of fromRect that was stroked, with that part's origin at the point
  /// plus its offset in fromRect, with the overlay's opacity and blend mode. Nothing
  /// (not even a state change of the target) when fromRect misses the strokes.
  void drawIntoContext(CGContextRef context, CGPoint atPoint, CGRect fromRect, bool withAlpha) override;
  /// Puts the strokes into the layer's image; into its alpha (as opaque) only with
  /// canDrawInOpacifier. The overlay stays as it is.
  void mergeIntoLayer() override;

  /// The overlay's bitmap, every segment drawn so far in it.
  CGContextRef context() {
    flushPendingSegment();
    writeMaskIntoBitmap();
    return context_.get();
  }
  double width() const { return width_; }
  void setWidth(double width) { width_ = width; }
  /// Whether the merge makes the stroked pixels opaque in the layer's alpha (the
  /// "canDrawInOpacifier" preference, read when the drag starts).
  bool canDrawInOpacifier() const { return canDrawInOpacifier_; }
  void setCanDrawInOpacifier(bool on) { canDrawInOpacifier_ = on; }

 private:
  ODPenOverlay() : ODStrokeOverlayBase(1) {}
  /// A segment measured by rows: rows[i] holds row segment.y0 + i as from, to, fullFrom,
  /// fullTo (RoundSegment::row; all 0 where the row misses it).
  struct SweptSegment {
    RoundSegment segment;
    std::vector<std::array<long, 4>> rows;
    /// Row y's wholly covered columns [*from, *to): false when there are none.
    bool fullRow(long y, long* from, long* to) const {
      if (!segment.valid || y < segment.y0 || y >= segment.y1) return false;
      const auto& r = rows[std::size_t(y - segment.y0)];
      *from = r[2], *to = r[3];
      return r[2] < r[3];
    }
  };
  /// The antialiased plain-colour segment on an 8-bit overlay, by rows; false when the
  /// overlay or the settings need the general drawing. The segment is measured and kept
  /// until the next one arrives (or the bitmap is read), so that its edge pixels that the
  /// next one covers wholly are not measured for nothing.
  bool strokeSegmentByRows(CGPoint a, CGPoint b, double lineWidth);
  /// Paints the kept segment: the columns the one before it covered wholly passed over,
  /// and of its edge those that ahead (the next segment, or null) covers wholly.
  void sweepPendingSegment(const SweptSegment* ahead);
  /// The kept segment's rows painted into the rows at base (Stride bytes a pixel, its
  /// alpha first) with paint(pixel, coverage).
  template <std::size_t Stride, class Paint>
  void sweepPendingRows(std::uint8_t* base, std::size_t rowBytes, std::integral_constant<std::size_t, Stride>,
                        std::uint32_t fullAlpha, const SweptSegment* ahead, Paint&& paint);
  /// penCopyOfPart's copy of the whole-pixel rectangle r, made from the coverage mask.
  CGContextRef maskedCopyOfPart(CGRect r) const;
  /// Paints the kept segment, if any, with nothing ahead of it.
  void flushPendingSegment();
  /// Puts the coverage mask's strokes into the bitmap in the mask's colour and lets the
  /// mask go; nothing without one.
  void writeMaskIntoBitmap();
  /// Calls run(from, to, row) for the runs forEachPaintedRun gives, row holding the
  /// overlay's premultiplied pixels of the part's row (pixel i at row + 4 * i, read for
  /// from <= i < to only): the bitmap's own, or made from the coverage mask.
  template <class Run>
  void forEachPaintedSource(std::size_t memoryRow, std::size_t partX, std::size_t partWidth, Run&& run) const;
  /// The stroked part source-over into 8-bit xRGB rows at the same place; false when
  /// the target or the settings need the general drawing.
  bool compositeIntoRows(CGContextRef target, CGRect part) const;
  /// The merge into 8-bit xRGB colours with an 8-bit inverted alpha of the same size, by
  /// rows; false when the layer needs the general drawing.
  bool mergeIntoRowsWithAlpha(CGContextRef image, CGContextRef alpha, CGRect part) const;
  /// Calls run(from, to) for the column runs [from, to) of the part's row (memory row
  /// of the overlay, the part's first column and width) that may hold paint.
  template <class Run>
  void forEachPaintedRun(std::size_t memoryRow, std::size_t partX, std::size_t partWidth, Run&& run) const;

  /// The columns of one bit of paintedBlocks_: one cache line of the overlay's rows.
  static constexpr std::size_t kBlockColumns = 16;

  CGPtr<CGContext> context_;
  // The kBlockColumns-column blocks of each memory row a stroke reached (one bit each,
  // blockWords_ words a row), while every segment went by rows: the merge then reads only
  // those, not the whole box of a long drag. Empty once a segment took the general drawing.
  std::vector<std::uint64_t> paintedBlocks_;
  // The last segment painted by rows, whose wholly covered pixels the next one passes
  // over (invalid after one that took the general drawing), and the one measured but
  // not painted yet.
  SweptSegment previous_, pending_, next_;
  // While every segment goes by rows in one plain colour, the strokes' coverage alone
  // (the overlay's alpha, one byte a pixel, rows as the bitmap's): a quarter of the
  // memory a drag reaches, and the bitmap's pages are not touched. The bitmap's pixels
  // are made from it when something asks for the bitmap itself or a segment needs the
  // general drawing.
  struct UnmapBytes {
    UnmapBytes() noexcept : bytes(0) {}
    explicit UnmapBytes(std::size_t length) noexcept : bytes(length) {}
    void operator()(std::uint8_t* p) const;
    std::size_t bytes;
  };
  std::unique_ptr<std::uint8_t[], UnmapBytes> mask_;
  bool maskDecided_ = false;
  std::uint32_t maskColour_[3] = {};
  std::uint32_t maskAlpha_ = 0;
  mutable std::vector<std::uint8_t> scratch_;  // one part row made from the mask
  std::size_t blockWords_ = 0;
  bool blocksKnown_ = true;
  double width_ = 1;
  bool canDrawInOpacifier_ = false;
};

}  // namespace od
