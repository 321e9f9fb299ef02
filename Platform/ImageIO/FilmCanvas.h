// The canvas an animation's frames are composed on, row by row, for a film whose frames
// keep the composed picture each (GIF and APNG films).
//
// The canvas is the context of the frame it equals, shared with that frame and with every
// later frame that changes nothing; a row is written only once the canvas is a copy of
// its own, so a frame keeps its pixels and a frame that changes nothing costs no canvas.
// Each copy is charged to the film's budget, and so is any work the caller says no frame
// data pays for: the film ends where the budget runs out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Platform/Quartz/CoreGraphics.h"

namespace od {

/// A rectangle of the canvas as [x0, x1) × [y0, y1).
struct FilmCanvasRegion {
  std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool empty() const { return x0 >= x1 || y0 >= y1; }
  std::uint64_t pixels() const { return empty() ? 0 : std::uint64_t(x1 - x0) * std::uint64_t(y1 - y0); }
};

/// The part of a width × height rectangle at (x, y) that lies on a canvas of canvasWidth
/// × canvasHeight.
FilmCanvasRegion clipToFilmCanvas(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height,
                                  std::int64_t canvasWidth, std::int64_t canvasHeight);

class FilmCanvas {
 public:
  /// Makes a zeroed context of width × height in the canvas's layout (null when it
  /// cannot): A, R, G, B (alpha first) when alpha, else 8-bit grey when grey, else xRGB.
  using MakeContext = CGContextRef (*)(std::size_t width, std::size_t height, bool alpha, bool grey);

  FilmCanvas(std::int64_t width, std::int64_t height, bool alpha, bool grey, std::uint64_t budget,
             MakeContext makeContext);

  std::int64_t width() const { return width_; }
  std::int64_t height() const { return height_; }
  std::size_t pixelBytes() const { return pixelBytes_; }
  std::uint64_t canvasBytes() const { return std::uint64_t(width_) * std::uint64_t(height_) * pixelBytes_; }
  bool exhausted() const { return exhausted_; }

  /// Charges work that no frame data pays for; false (and exhausted) past the budget.
  bool charge(std::uint64_t bytes);

  /// Row y as it is (null while nothing was drawn: all zero).
  const std::uint8_t* row(std::int64_t y) const;

  /// The canvas as it is, for a frame to keep; null when it cannot be made. A later write
  /// copies it first.
  CGPtr<CGContext> share();

  /// The canvas becomes a state kept before (null: all zero).
  void restore(CGPtr<CGContext> saved);

  /// Pixels [x0, x1) of row y cleared to zero.
  void clearSpan(std::int64_t y, std::int64_t x0, std::int64_t x1);

  /// count frame pixels (R, G, B, A; none: transparent zeros) drawn onto row y from
  /// column x0 on, step columns apart, clipped to the canvas. Over blends by the
  /// straight-alpha "over" operator (a transparent pixel leaves the canvas); source
  /// replaces.
  void drawSpan(std::int64_t y, const std::uint8_t* rgba, std::int64_t count, std::int64_t x0, std::int64_t step,
                bool over);

 private:
  std::uint8_t* writableRow(std::int64_t y);
  bool makeOwnCopy();

  std::int64_t width_, height_;
  bool alpha_, grey_;
  std::uint64_t budget_, spent_ = 0;
  std::size_t pixelBytes_;
  MakeContext makeContext_;
  std::vector<std::uint8_t> scratch_;
  CGPtr<CGContext> current_;
  bool owned_ = false;
  bool exhausted_ = false;
};

}  // namespace od
