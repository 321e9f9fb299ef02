// Brush overlays: while a brush stroke is under way the layer's pixels stay untouched;
// the dabs collect in a stamp mask of the layer's size (white: no paint, black: full
// paint) and the compositor paints the overlay over its layer through that mask, with
// the overlay's colour or pattern (the pattern wins), opacity and blend mode. The end of
// the stroke merges the overlay into the layer. A filter overlay paints a filtered
// version of the layer as it was when the stroke began, kept tile by tile as the stroke
// first reaches each tile (a press costs what its dab covers, not a copy of the layer).
//
// The overlay refers to its layer weakly: the layer holds the overlay while it is
// attached, and a stroke that never ends must not keep both alive.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Backend/Shared/Editing/StrokeOverlay.h"
#include "Backend/Shared/Undo/UndoStore.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// A filter applied by filter brushes, known by its name.
class ODNamedFilter {
 public:
  virtual ~ODNamedFilter() = default;
  virtual std::string name() const = 0;
  /// The filtered image of the same size (the caller releases); null when it fails.
  virtual CGImageRef createOutputImage(CGImageRef input) = 0;
};

class ODBrushOverlay : public ODStrokeOverlayBase {
 public:
  /// An overlay of opacity 0 and blend mode 0 with a white stamp mask like the layer's
  /// alpha context (or a grey mask of the image context's size and depth).
  static std::shared_ptr<ODBrushOverlay> initWithLayer(const std::shared_ptr<ODBitmapLayer>& layer);
  /// The stamp mask, made white again under the strokes, is kept for the next overlay of
  /// its size, which then needs no new mask filled whole at the press.
  ~ODBrushOverlay() override;

  /// Draws the brush image centred on the point (layer space) into the stamp mask and
  /// widens the dirty rectangle by the dab's rectangle. Nothing without a brush image.
  void stampBrushAtPoint(CGPoint p);
  /// Makes the stamp mask white in the bands of rows under the rectangle (layer space)
  /// not yet white: a new mask is made white band by band as the dabs reach it, not whole
  /// at the press (100 MB on a 100 MP picture). Every dab calls it before it is laid, and
  /// all reading of the mask lies within the dirty rectangle, inside those bands.
  void whitenMaskUnder(CGRect rect);
  /// Draws the part fromRect of the stroke (clipped to the integral dirty rectangle)
  /// with that part's origin at the point, through the stamp mask.
  void drawIntoContext(CGContextRef context, CGPoint atPoint, CGRect fromRect, bool withAlpha) override;
  /// Paints the stroke into the layer's pixels (and, for a layer with alpha, its alpha).
  void mergeIntoLayer() override;
  CGImageRef brushMask() const { return brushMask_.get(); }
  void setBrushMask(CGImageRef image);
  CGContextRef maskContext() const { return maskContext_.get(); }
  double brushMaskPressure() const { return brushMaskPressure_; }
  void setBrushMaskPressure(double pressure) { brushMaskPressure_ = pressure; }

 protected:
  ODBrushOverlay() : ODStrokeOverlayBase(0) {}
  bool initialise(const std::shared_ptr<ODBitmapLayer>& layer);
  /// Paints the rectangle (point, size of fromRect) with the clip already set.
  virtual void drawIntoContextInternal(CGContextRef context, CGPoint atPoint, CGRect fromRect);

 private:
  CGPtr<CGImage> brushMask_;
  CGPtr<CGContext> maskContext_;
  std::vector<bool> whiteBands_;  // by bands of kMaskBand rows from the top: white yet
  double brushMaskPressure_ = 0;
};

class ODFilterBrushOverlay : public ODBrushOverlay {
 public:
  /// Null for a layer without pixels. The layer's pixels (colours premultiplied by its
  /// alpha when the filter reads them) are kept by tiles as the stroke reaches them; a
  /// layout that cannot be tiled is copied whole at once.
  static std::shared_ptr<ODFilterBrushOverlay> initWithLayer(const std::shared_ptr<ODBitmapLayer>& layer);

  std::shared_ptr<ODNamedFilter> filter() const;
  void setFilter(std::shared_ptr<ODNamedFilter> filter);
  double filterInset() const;
  void setFilterInset(double inset);
  /// The tiles of the layer kept so far (none for a layer copied whole).
  std::size_t keptTiles() const;

 protected:
  /// Paints the filtered snapshot under the rectangle; the filter sees the rectangle
  /// grown by filterInset (within the snapshot). Nothing without a filter.
  void drawIntoContextInternal(CGContextRef context, CGPoint atPoint, CGRect fromRect) override;

 private:
  /// The filter's input: the layer as at the press within the rectangle (layer space,
  /// whole pixels inside it), premultiplied; null when it cannot be made.
  CGImageRef newSourceImage(CGRect rect);
  /// The layer's rectangle as at the press.
  CGRect sourceBounds() const;

  mutable std::mutex sourceMutex_;  // the tiles, kept from the drawing and stroking threads
  ODUndoTiles source_;
  CGPtr<CGImage> srcImage_;  // the whole layer, for a layout the tiles do not take
  mutable std::mutex filterMutex_;
  std::shared_ptr<ODNamedFilter> filter_;
  double filterInset_ = 0;
};

}  // namespace od
