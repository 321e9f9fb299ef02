/*
 * Composes film frames by copying only on change. share hands out the current context and gives up
 * ownership, and the next real change goes through writableRow, which has makeOwnCopy charge for
 * and make a fresh one. clearSpan and drawSpan therefore look for a difference before asking for a
 * writable row. They return nothing, so a caller learns from exhausted() that a change was
 * dropped.
 */
#include "Platform/ImageIO/FilmCanvas.h"

#include <algorithm>
#include <cstring>

namespace od {

// A rectangle wholly outside comes back inverted, not zeroed: x = -10 with width 4 gives x0 = 0,
// x1 = -6. Check empty() before using the bounds.
FilmCanvasRegion clipToFilmCanvas(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height,
                                  std::int64_t canvasWidth, std::int64_t canvasHeight) {
  return FilmCanvasRegion{std::max<std::int64_t>(x, 0), std::max<std::int64_t>(y, 0),
                          std::min(x + width, canvasWidth), std::min(y + height, canvasHeight)};
}

// Alpha wins over grey. The member order matters, as pixelBytes_ is computed from grey_ and
// scratch_ from pixelBytes_. No context is made until the first change or share.
FilmCanvas::FilmCanvas(std::int64_t width, std::int64_t height, bool alpha, bool grey, std::uint64_t budget,
                       MakeContext makeContext)
    : width_(width), height_(height), alpha_(alpha), grey_(grey && !alpha), budget_(budget),
      pixelBytes_(grey_ ? 1 : 4), makeContext_(makeContext), scratch_(std::size_t(width) * pixelBytes_) {}

// Exhaustion is permanent: with 80 of 100 spent, a charge of 30 is refused, and so is a later one
// of 10 that would have fitted.
bool FilmCanvas::charge(std::uint64_t bytes) {
  if (exhausted_ || spent_ + bytes > budget_) return !(exhausted_ = true);
  spent_ += bytes;
  return true;
}

const std::uint8_t* FilmCanvas::row(std::int64_t y) const {
  return current_ ? static_cast<const std::uint8_t*>(CGBitmapContextGetData(current_.get())) +
                        std::size_t(y) * CGBitmapContextGetBytesPerRow(current_.get())
                  : nullptr;
}

// The copy replaces current_, so a pointer taken from row() earlier must not be used after this
// call.
std::uint8_t* FilmCanvas::writableRow(std::int64_t y) {
  if (!owned_ && !makeOwnCopy()) return nullptr;
  return static_cast<std::uint8_t*>(CGBitmapContextGetData(current_.get())) +
         std::size_t(y) * CGBitmapContextGetBytesPerRow(current_.get());
}

CGPtr<CGContext> FilmCanvas::share() {
  if (!current_ && !makeOwnCopy()) return CGPtr<CGContext>();
  owned_ = false;
  return current_;
}

// A frame may still hold the saved context, so it counts as shared and the next write copies it.
void FilmCanvas::restore(CGPtr<CGContext> saved) {
  current_ = std::move(saved);
  owned_ = false;
}

// Nothing is clipped here: the row and columns must already lie on the canvas, as clipToFilmCanvas
// gives them.
void FilmCanvas::clearSpan(std::int64_t y, std::int64_t x0, std::int64_t x1) {
  const std::uint8_t* now = row(y);
  if (!now) return;
  const std::size_t from = std::size_t(x0) * pixelBytes_, bytes = std::size_t(x1 - x0) * pixelBytes_;
  const std::uint8_t* p = now + from;
  if (std::all_of(p, p + bytes, [](std::uint8_t b) { return b == 0; })) return;
  if (std::uint8_t* w = writableRow(y)) std::memset(w + from, 0, bytes);
}

void FilmCanvas::drawSpan(std::int64_t y, const std::uint8_t* rgba, std::int64_t count, std::int64_t x0,
                          std::int64_t step, bool over) {
  if (y < 0 || y >= height_ || count <= 0 || x0 >= width_) return;
  if (over && !rgba) return;  // transparent pixels leave the canvas
  std::int64_t first = 0, last = count;  // pixel indices inside the canvas
  // Rounded up to the first column at or past 0: x0 = -5 and step 4 give (5 + 3) / 4 = 2, as pixel
  // 1 falls on -1 and pixel 2 on 3.
  if (x0 < 0) first = (-x0 + step - 1) / step;
  if (x0 + (last - 1) * step >= width_) last = (width_ - 1 - x0) / step + 1;
  // A wide step can jump right over a narrow canvas, leaving no pixel.
  if (first >= last) return;
  if (over) {
    bool visible = false;
    for (std::int64_t i = first; i < last && !visible; ++i) visible = rgba[i * 4 + 3] != 0;
    if (!visible) return;
  }
  // The span covers the columns between steps too; they pass through the scratch row unchanged.
  const std::int64_t xa = x0 + first * step, xb = x0 + (last - 1) * step + 1;
  const std::size_t from = std::size_t(xa) * pixelBytes_, bytes = std::size_t(xb - xa) * pixelBytes_;
  const std::uint8_t* now = row(y);
  std::uint8_t* s = scratch_.data();
  if (now) std::memcpy(s, now + from, bytes);
  else std::memset(s, 0, bytes);
  static constexpr std::uint8_t kNone[4] = {0, 0, 0, 0};
  for (std::int64_t i = first; i < last; ++i) {
    const std::uint8_t* p = rgba ? rgba + i * 4 : kNone;
    std::uint8_t* d = s + std::size_t((i - first) * step) * pixelBytes_;
    if (over) {
      if (p[3] == 0) continue;
      // Blending is needed only for a partial source over something drawn. As p[3] is not 0 here,
      // outA255 is at least 255 and can divide.
      if (alpha_ && p[3] != 255 && d[0] != 0) {
        const unsigned sa = p[3], da = d[0];
        // Alpha 128 over 255 gives keep = 255 × 127 = 32385 and outA255 = 32640 + 32385 = 65025,
        // so the output alpha is 255.
        const unsigned keep = da * (255 - sa);     // destination weight × 255
        const unsigned outA255 = sa * 255 + keep;  // output alpha × 255
        for (int c = 0; c < 3; ++c)
          d[c + 1] = std::uint8_t((p[c] * sa * 255 + d[c + 1] * keep + outA255 / 2) / outA255);
        d[0] = std::uint8_t((outA255 + 127) / 255);
        continue;
      }
    }
    if (grey_) {
      d[0] = p[0];
    } else {
      // The unused byte stays 0, as in a new context, so the comparison below sees only real
      // changes.
      d[0] = alpha_ ? p[3] : 0;
      d[1] = p[0];
      d[2] = p[1];
      d[3] = p[2];
    }
  }
  if (now ? std::memcmp(s, now + from, bytes) == 0
          : std::all_of(s, s + bytes, [](std::uint8_t b) { return b == 0; }))
    return;
  if (std::uint8_t* w = writableRow(y)) std::memcpy(w + from, s, bytes);
}

bool FilmCanvas::makeOwnCopy() {
  // Charged before allocating, so a refused copy takes no memory.
  if (!charge(canvasBytes())) return false;
  CGPtr<CGContext> copy(makeContext_(std::size_t(width_), std::size_t(height_), alpha_, grey_));
  if (!copy) {
    exhausted_ = true;
    return false;
  }
  // A new context is all zero, which is the canvas before anything is drawn.
  if (current_)
    std::memcpy(CGBitmapContextGetData(copy.get()), CGBitmapContextGetData(current_.get()),
                CGBitmapContextGetBytesPerRow(current_.get()) * CGBitmapContextGetHeight(current_.get()));
  current_ = std::move(copy);
  owned_ = true;
  return true;
}

}  // namespace od
