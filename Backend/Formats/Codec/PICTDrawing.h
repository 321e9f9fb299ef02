// The QuickDraw picture interpreter's shared pieces: rectangles, regions, the canvas the
// picture is drawn into, and the painter of its shape and text opcodes.
#pragma once

#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Backend/Utils/ByteReader.h"
#include "Backend/Utils/ODGWorld.h"
#include "Platform/CarbonCore/MacTypes.h"
#include "Platform/Quartz/CoreGraphics.h"

namespace od::pict {

struct QDRect {
  SInt32 top = 0, left = 0, bottom = 0, right = 0;
  SInt32 width() const { return right - left; }
  SInt32 height() const { return bottom - top; }
  bool valid() const { return right > left && bottom > top; }
};

inline QDRect readRect(ByteReader& r) {
  QDRect q;
  q.top = r.s16be();
  q.left = r.s16be();
  q.bottom = r.s16be();
  q.right = r.s16be();
  return q;
}

/// floor(a / b) and ceil(a / b) for b > 0.
inline SInt64 floorDiv(SInt64 a, SInt64 b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
inline SInt64 ceilDiv(SInt64 a, SInt64 b) { return -floorDiv(-a, b); }

// ---- Regions --------------------------------------------------------------------------

/// A QuickDraw region: its bounding box and, for a non-rectangular one, scan lines of
/// inversion points. Row masks are kept as a sorted set of points whose parity left of
/// x says whether x is inside, so each scan line applies as a symmetric difference.
class Region {
 public:
  bool read(ByteReader& r) {
    const UInt16 size = r.u16be();
    box_ = readRect(r);
    if (!r.ok() || size < 10) return false;
    ByteReader lines = r.sub(size - 10u);
    if (!r.ok()) return false;
    rectangular_ = size == 10;
    while (lines.has(2)) {
      const SInt16 y = lines.s16be();
      if (y == 0x7FFF) break;
      Line line{y, {}};
      for (;;) {
        const SInt16 x = lines.s16be();
        if (!lines.ok() || x == 0x7FFF) break;
        line.points.push_back(x);
      }
      if (!lines.ok()) break;
      std::sort(line.points.begin(), line.points.end());
      lines_.push_back(std::move(line));
    }
    std::stable_sort(lines_.begin(), lines_.end(), [](const Line& a, const Line& b) { return a.y < b.y; });
    return true;
  }
  /// Moves the row state to picture row y; rows must come in non-decreasing order.
  void advanceTo(SInt32 y) {
    while (next_ < lines_.size() && lines_[next_].y <= y) {
      std::vector<SInt32> merged;
      std::set_symmetric_difference(state_.begin(), state_.end(), lines_[next_].points.begin(),
                                    lines_[next_].points.end(), std::back_inserter(merged));
      state_.swap(merged);
      ++next_;
    }
    y_ = y;
  }
  const QDRect& box() const { return box_; }
  bool contains(SInt32 x) const {
    if (y_ < box_.top || y_ >= box_.bottom || x < box_.left || x >= box_.right) return false;
    if (rectangular_) return true;
    return (std::upper_bound(state_.begin(), state_.end(), x) - state_.begin()) & 1;
  }

 private:
  struct Line {
    SInt32 y;
    std::vector<SInt32> points;
  };
  QDRect box_;
  bool rectangular_ = true;
  std::vector<Line> lines_;
  std::size_t next_ = 0;
  std::vector<SInt32> state_;
  SInt32 y_ = 0;
};

/// Where the picture's coordinates land in the image. A canvas with a page draws into that
/// context instead (paths, text and bitmaps as they are, the context's transform taking
/// picture coordinates to its space; width and height are then the picture's own).
struct Canvas {
  ODGWorld* world;
  QDRect picture;  // picture coordinates of the whole image
  SInt64 width, height;
  CGContextRef page = nullptr;
  SInt64 toImageX(SInt64 x) const { return floorDiv((x - picture.left) * width, picture.width()); }
  SInt64 toImageY(SInt64 y) const { return floorDiv((y - picture.top) * height, picture.height()); }
  SInt32 toPictureX(SInt64 x) const { return SInt32(picture.left + floorDiv(x * picture.width(), width)); }
  SInt32 toPictureY(SInt64 y) const { return SInt32(picture.top + floorDiv(y * picture.height(), height)); }
};

/// Picture header facts at the picture's start.
struct Header {
  QDRect frame;
  bool v2 = false;
  double xdpi = 0, ydpi = 0;
  QDRect source;
  /// The rectangle the opcodes' coordinates fill: the source rectangle of a version-2
  /// header when it has one, else the frame.
  QDRect coordinates() const { return v2 && source.valid() ? source : frame; }
};
Header readHeader(ByteReader r);

/// How a picture's opcodes ended: all drawn, stopped at an opcode whose data does not fit,
/// or stopped where the drawing asked for more work than the data allow.
enum class Outcome { kWhole, kDamaged, kTooMuchWork };

/// Draws the opcodes of the picture (from its size word on) into the canvas; what was
/// drawn before a damaged opcode stays.
Outcome drawOpcodes(const ByteReader& picture, const Header& header, Canvas& canvas, SInt64 dataLength);

/// The rasteriser work (about nanoseconds, see ShapePainter) that a picture of
/// dataLength bytes may ask for: half a second whatever the data, and what its opcodes
/// could reasonably need on top, as a world's memory is held to what the data can fill.
inline SInt64 pictWorkBudget(SInt64 dataLength) {
  constexpr SInt64 kWorkWithoutData = SInt64(1) << 29, kWorkPerDataByte = SInt64(1) << 13;
  return kWorkWithoutData + std::min<SInt64>(std::max<SInt64>(dataLength, 0), SInt64(1) << 32) * kWorkPerDataByte;
}

/// The shape, line, text, pen, pattern and colour opcodes, drawn into the canvas without
/// antialiasing (text is antialiased) in the pen mode and pattern QuickDraw gives them.
class ShapePainter {
 public:
  /// workBudget: the rasteriser work the picture's opcodes may ask for in all (see
  /// pictWorkBudget); a shape beyond it is not drawn, nor is any after it.
  ShapePainter(Canvas& canvas, bool version2, SInt64 workBudget);
  ~ShapePainter();
  ShapePainter(const ShapePainter&) = delete;
  ShapePainter& operator=(const ShapePainter&) = delete;

  /// Whether the opcode is one of the painter's.
  static bool handles(UInt16 op);
  /// Reads and draws the opcode; false when its data does not fit.
  bool run(ByteReader& r, UInt16 op);
  /// Whether a shape asked for more work than was left (and everything from it on was
  /// left out).
  bool workExhausted() const;
  /// Takes the work of painting every pixel the picture rectangle covers (for drawing
  /// that is not the painter's own); false once it is more than is left.
  bool spendWork(const QDRect& pictureBox);
  /// Takes that much work; false once it is more than is left.
  bool spendWork(SInt64 work);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace od::pict
