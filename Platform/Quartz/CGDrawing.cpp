// Path drawing: the current path, coverage rendered by cairo into 8-bit masks, and the
// row kernels that composite colours, patterns, gradients and shadows through those
// masks into every context kind.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/Quartz/CGInternal.h"
#include "Platform/Quartz/CairoApi.h"

namespace od {
namespace {

// Largest pattern cell side, in pixels.
constexpr int kMaxPatternSide = 4096;
// Cairo keeps coordinates in 24.8 fixed point; points are held inside this range.
constexpr double kCairoLimit = 4.0e6;

// NaN and both infinities become 0 rather than a limit, so a broken coordinate lands at the
// origin; a finite 1e9 is held at 4.0e6.
double safe(double v) { return std::isfinite(v) ? std::clamp(v, -kCairoLimit, kCairoLimit) : 0.0; }

// Adds the device-space path (y up) to cairo in memory coordinates (y down).
void addPath(cairo_t* cr, const PathData& path, double H) {
  // Drops whatever path cairo held. The points are already in device space, so cr must have the
  // identity matrix here or they would be transformed a second time.
  cairo_new_path(cr);
  // Holds the last point unflipped and unclamped, because a quadratic element doesn't carry its
  // own start point.
  CGPoint cur{};
  auto X = [](double x) { return safe(x); };
  auto Y = [H](double y) { return safe(H - y); };
  for (const PathElement& e : path.els) {
    switch (e.type) {
      case kCGPathElementMoveToPoint:
        cairo_move_to(cr, X(e.p[0].x), Y(e.p[0].y));
        cur = e.p[0];
        break;
      case kCGPathElementAddLineToPoint:
        cairo_line_to(cr, X(e.p[0].x), Y(e.p[0].y));
        cur = e.p[0];
        break;
      case kCGPathElementAddQuadCurveToPoint: {
        // The quadratic as the cubic with handles two thirds of the way to its control point.
        const CGPoint q = e.p[0], p = e.p[1];
        // For cur (0,0), q (3,3) and p (6,0) the handles come out at (2,2) and (4,2).
        const CGPoint c1{cur.x + 2.0 / 3.0 * (q.x - cur.x), cur.y + 2.0 / 3.0 * (q.y - cur.y)};
        const CGPoint c2{p.x + 2.0 / 3.0 * (q.x - p.x), p.y + 2.0 / 3.0 * (q.y - p.y)};
        cairo_curve_to(cr, X(c1.x), Y(c1.y), X(c2.x), Y(c2.y), X(p.x), Y(p.y));
        cur = p;
        break;
      }
      case kCGPathElementAddCurveToPoint:
        cairo_curve_to(cr, X(e.p[0].x), Y(e.p[0].y), X(e.p[1].x), Y(e.p[1].y), X(e.p[2].x), Y(e.p[2].y));
        cur = e.p[2];
        break;
      case kCGPathElementCloseSubpath:
        cairo_close_path(cr);
        // Closing moves the pen back to the start, so a quadratic that follows is converted from
        // there.
        cur = path.start;
        break;
    }
  }
}

// The CTM as a cairo matrix from user space to memory coordinates.
bool penMatrix(const CGContext& c, cairo_matrix_t& m) {
  // The second row of the matrix is negated and taken from the height, which turns y up into y
  // down. With a scale of 2, tx 0, ty 10 and height 100, the user point (3,5) goes to (6, 100 - 10
  // - 10) = (6, 80).
  const CGAffineTransform& t = c.state.ctm;
  const double det = t.a * t.d - t.b * t.c;
  // Cairo puts a context into a lasting error state when given a matrix that can't be inverted, so
  // such a CTM is refused before it gets there. The isfinite test also catches NaN.
  if (det == 0 || !std::isfinite(det)) return false;
  cairo_matrix_init(&m, t.a, -t.b, t.c, -t.d, t.tx, double(c.height) - t.ty);
  return true;
}

// Sets the rule or the pen; false when the stroke cannot be drawn (singular CTM).
bool setUp(cairo_t* cr, const CGContext& c, PaintKind kind) {
  // For a stroke this replaces cairo's matrix with the CTM, so the path has to be in place before
  // the call. Cairo keeps points already added where they are, and the new matrix then shapes just
  // the pen: under an uneven scale a round pen becomes an ellipse.
  const GState& s = c.state;
  cairo_set_antialias(cr, s.antialias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  if (kind != PaintKind::Stroke) {
    cairo_set_fill_rule(cr, kind == PaintKind::EOFill ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    return true;
  }
  cairo_matrix_t m;
  // Written as a negated comparison so that a NaN width is refused along with a negative one.
  if (!penMatrix(c, m) || !(s.lineWidth >= 0)) return false;
  cairo_set_matrix(cr, &m);
  // The width is in user units, since the CTM was set on the line before.
  cairo_set_line_width(cr, std::min(s.lineWidth, kCairoLimit));
  cairo_set_line_cap(cr, s.cap == kCGLineCapRound    ? CAIRO_LINE_CAP_ROUND
                         : s.cap == kCGLineCapSquare ? CAIRO_LINE_CAP_SQUARE
                                                     : CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, s.join == kCGLineJoinRound    ? CAIRO_LINE_JOIN_ROUND
                          : s.join == kCGLineJoinBevel ? CAIRO_LINE_JOIN_BEVEL
                                                       : CAIRO_LINE_JOIN_MITER);
  // CGContextSetMiterLimit stores any finite limit, so values below 1 are raised here, at the
  // point of use.
  cairo_set_miter_limit(cr, std::max(1.0, s.miterLimit));
  // One negative or non-finite length discards the whole dash list, and so does a list that adds
  // up to 0, such as {0, 0}. Cairo treats such lists as an error, which would stop the drawing;
  // here the line is stroked solid instead.
  double sum = 0;
  bool valid = !s.dashes.empty();
  for (CGFloat d : s.dashes) {
    valid = valid && d >= 0 && std::isfinite(d);
    sum += d;
  }
  if (valid && sum > 0) cairo_set_dash(cr, s.dashes.data(), int(s.dashes.size()), s.dashPhase);
  return true;
}

}  // namespace

void addDevicePath(cairo_t* cr, const PathData& path, double height) { addPath(cr, path, height); }
bool setUpPainting(cairo_t* cr, const CGContext& c, PaintKind kind) { return setUp(cr, c, kind); }

// Returns false just when the context has no page to draw on. An empty clip returns true, as there
// is nothing to paint. The callback must build its own path in memory coordinates, and it runs
// with the identity matrix, the clips and the source colour already set.
bool paintOnPage(CGContext& c, const CGFloat colour[5], const std::function<void(::_cairo*)>& paint) {
  cairo_t* cr = pageCairo(c);
  if (!cr) return false;
  const GState& s = c.state;
  const DeviceRect clip = intersect(s.clip, fullRect(c));
  if (clip.empty()) return true;
  // The save is paired with the restore at the end, so the clips, matrix and source set below
  // don't leak into the next drawing on the page.
  cairo_save(cr);
  cairo_identity_matrix(cr);
  const DeviceRect full = fullRect(c);
  if (clip.x0 != full.x0 || clip.y0 != full.y0 || clip.x1 != full.x1 || clip.y1 != full.y1) {
    cairo_rectangle(cr, double(clip.x0), double(clip.y0), double(clip.x1 - clip.x0), double(clip.y1 - clip.y0));
    cairo_clip(cr);
  }
  // Each cairo_clip intersects with the clip already in force, so the paths narrow one another.
  // The rule is set per path because each one carries its own.
  for (const auto& [path, evenOdd] : s.pageClips) {
    addPath(cr, path, double(c.height));
    cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_clip(cr);
  }
  // Working colours are premultiplied; cairo takes them straight.
  const double a = std::clamp(double(colour[4]), 0.0, 1.0);
  // At alpha 0 the colour stays black and the division is skipped. Otherwise a working red of 0.25
  // at alpha 0.5 becomes a straight 0.5.
  double rgb[3] = {0, 0, 0};
  if (a > 0) {
    CGFloat straight[4] = {0, 0, 0, 0};
    for (int k = 0; k < 4; ++k) straight[k] = colour[k] / a;
    CGFloat out[5];
    // An alpha of 1 is passed so that the converted colour comes back straight; the real alpha
    // goes to cairo on its own.
    convertColor(c.layout.model, straight, 1, kCGColorSpaceModelRGB, out);
    for (int k = 0; k < 3; ++k) rgb[k] = std::clamp(double(out[k]), 0.0, 1.0);
  }
  cairo_set_source_rgba(cr, rgb[0], rgb[1], rgb[2], a * std::clamp(double(s.alpha), 0.0, 1.0));
  paint(cr);
  // Cairo's current path isn't part of the state that save and restore cover, so leftovers of the
  // callback are cleared by hand.
  cairo_new_path(cr);
  cairo_restore(cr);
  return true;
}

// Turns a path built by the callback into an 8-bit mask in two passes: one measures, one renders.
// Returns false when the clip is empty, cairo is unavailable, the shape has no extent, the pen
// can't be set or cairo reports an error. Callers must use out only after a true result, since a
// failure in the second pass leaves it partly filled.
bool renderBuiltCoverage(const CGContext& c, const std::function<void(::_cairo*)>& build, PaintKind kind,
                         Coverage& out) {
  const DeviceRect limit = intersect(c.state.clip, fullRect(c));
  if (limit.empty() || !cairoAvailable()) return false;
  // First pass: the shape's device extents, to size the mask. The probe is unbounded:
  // on a bounded one text layout leaves out the glyphs that fall outside it.
  cairo_surface_t* probe = cairo_recording_surface_create(CAIRO_CONTENT_ALPHA, nullptr);
  cairo_t* cr = cairo_create(probe);
  build(cr);
  // The callback may leave its own matrix behind. cairo_copy_path reports points in the current
  // user space, so the identity is needed to get device coordinates.
  cairo_identity_matrix(cr);
  // Copied before setUp installs the pen matrix; taken afterwards, a stroked path would come back
  // in user units and be misplaced in the second pass.
  cairo_path_t* path = cairo_copy_path(cr);
  bool ok = setUp(cr, c, kind) && cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  if (ok) {
    if (kind == PaintKind::Stroke) {
      cairo_stroke_extents(cr, &x0, &y0, &x1, &y1);
      // Stroke extents come back in the pen's user space. Under a rotation or a flip any corner
      // can become the leftmost or topmost, so all four are mapped and the box is taken again
      // around them.
      double xs[4] = {x0, x1, x0, x1}, ys[4] = {y0, y0, y1, y1};
      x0 = y0 = INFINITY;
      x1 = y1 = -INFINITY;
      for (int i = 0; i < 4; ++i) {
        cairo_user_to_device(cr, &xs[i], &ys[i]);
        x0 = std::min(x0, xs[i]), x1 = std::max(x1, xs[i]), y0 = std::min(y0, ys[i]), y1 = std::max(y1, ys[i]);
      }
    } else {
      // The points' box holds the fill. The fill's own extents would tessellate the path,
      // which costs seconds for a polygon of a few thousand points that crosses itself.
      cairo_path_extents(cr, &x0, &y0, &x1, &y1);
    }
  }
  cairo_destroy(cr);
  cairo_surface_destroy(probe);
  // Rounds outwards and adds one pixel on each side for antialiased edges: extents of 10.3 to 20.6
  // become 9 to 22.
  DeviceRect box{long(std::floor(safe(x0))) - 1, long(std::floor(safe(y0))) - 1, long(std::ceil(safe(x1))) + 1,
                 long(std::ceil(safe(y1))) + 1};
  // Cutting to the clip bounds the mask by the context size, however large the path is.
  box = intersect(box, limit);
  // One non-zero extent is enough to go on, because a straight horizontal stroke can have a path
  // without height. The copied path is freed on this exit as well as on the normal one.
  if (!ok || !(x1 > x0 || y1 > y0) || box.empty() || path->status != CAIRO_STATUS_SUCCESS) {
    cairo_path_destroy(path);
    return false;
  }
  // Second pass: the coverage of the box.
  const int w = int(box.x1 - box.x0), h = int(box.y1 - box.y0);
  out.box = box;
  // Cairo rounds the stride up for alignment, so it can exceed w. Readers must step rows by stride
  // and not by the box width.
  out.stride = std::size_t(cairo_format_stride_for_width(CAIRO_FORMAT_A8, w));
  out.bytes.assign(out.stride * std::size_t(h), 0);
  // The surface draws straight into out.bytes, so the vector must not be resized until the surface
  // has been destroyed.
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(out.bytes.data(), CAIRO_FORMAT_A8, w, h, int(out.stride));
  // Shifts drawing so that the device point (box.x0, box.y0) lands on the first byte, which lets
  // the path keep its device coordinates.
  cairo_surface_set_device_offset(surface, -double(box.x0), -double(box.y0));
  cr = cairo_create(surface);
  // Appended while the matrix is still the identity. After setUp the device points of a stroke
  // would go through the CTM again.
  cairo_append_path(cr, path);
  setUp(cr, c, kind);
  if (kind == PaintKind::Stroke)
    cairo_stroke(cr);
  else
    cairo_fill(cr);
  ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  // Makes cairo finish pending writes before the bytes are read as plain memory.
  cairo_surface_flush(surface);
  cairo_surface_destroy(surface);
  cairo_path_destroy(path);
  return ok;
}

// An empty path gives false, which painting takes as nothing to do and clipping takes as nothing
// left visible.
bool renderPathCoverage(const CGContext& c, const PathData& path, PaintKind kind, Coverage& out) {
  if (path.empty()) return false;
  const double H = double(c.height);
  return renderBuiltCoverage(c, [&](cairo_t* cr) { addPath(cr, path, H); }, kind, out);
}

// ---- Compositing kernels ------------------------------------------------------------------

namespace {

// Reads one sample of B bytes. The byte order is spelled out with shifts, so the result doesn't
// depend on the machine's own order; with B of 1 the Little flag has no effect.
template <int B, bool Little>
inline std::uint32_t rd(const std::uint8_t* p) {
  if constexpr (B == 1) return p[0];
  else if constexpr (Little) return std::uint32_t(p[0] | (p[1] << 8));
  else return std::uint32_t((p[0] << 8) | p[1]);
}
template <int B, bool Little>
inline void wr(std::uint8_t* p, std::uint32_t v) {
  if constexpr (B == 1) {
    p[0] = std::uint8_t(v);
  } else if constexpr (Little) {
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
  } else {
    p[0] = std::uint8_t(v >> 8);
    p[1] = std::uint8_t(v);
  }
}

// Source-over of one solid colour through coverage, for layouts of 8- or 16-bit
// components. For coverage k: out = A[comp][k] + dst * F[k] in 16.16 fixed point, where
// A is the premultiplied sample times k / 255 and F = 1 - alpha * k / 255.
struct SolidTables {
  // The arrays allow for at most four components of two bytes. The tables are 64 bits wide because
  // a 16-bit sample in 16.16 form takes a full 32 bits, and the kernel still adds the
  // destination's share to it.
  int comps = 0, skip = -1;
  std::uint64_t A[4][256];
  std::uint64_t F[256];
  std::uint8_t full[8];  // the pixel painted at full coverage of an opaque colour
  bool opaque = false;
};

// The colour must be premultiplied, with its alpha in colour[4]. Samples are rounded to whole
// values first, so the table entry for coverage 255 and the ready-made pixel in full hold the same
// number.
void makeSolidTables(const PixelLayout& l, const CGFloat colour[5], SolidTables& t) {
  const double maxv = l.bpc == 8 ? 255.0 : 65535.0;
  t.comps = l.components;
  t.skip = l.skipIndex;
  double sample[4] = {0, 0, 0, 0};
  // Alpha and padding are found by index, and the remaining components by their distance from
  // firstColour, so one loop serves layouts with alpha before or after the colours. Padding is set
  // to the full value.
  for (int k = 0; k < l.components; ++k) {
    if (k == l.alphaIndex)
      sample[k] = colour[4];
    else if (k == l.skipIndex)
      sample[k] = 1;
    else
      sample[k] = colour[k - l.firstColour];
    sample[k] = std::round(std::clamp(sample[k], 0.0, 1.0) * maxv);
  }
  const double a = std::clamp(double(colour[4]), 0.0, 1.0);
  // At 8 bits, a white of alpha 0.5 has the sample 128. For coverage 255 that gives A = 128 *
  // 65536 and F = 32768.
  for (int cov = 0; cov < 256; ++cov) {
    for (int k = 0; k < l.components; ++k) t.A[k][cov] = std::uint64_t(std::llround(sample[k] * cov / 255.0 * 65536.0));
    t.F[cov] = std::uint64_t(std::llround((1.0 - a * cov / 255.0) * 65536.0));
  }
  t.opaque = a >= 1.0;
  // Written in the layout's own byte order, so the kernel can copy the pixel without knowing the
  // format.
  std::uint8_t* p = t.full;
  for (int k = 0; k < l.components; ++k) {
    const std::uint32_t v = std::uint32_t(sample[k]);
    if (l.bpc == 8) {
      *p++ = std::uint8_t(v);
    } else if (l.little16) {
      *p++ = std::uint8_t(v);
      *p++ = std::uint8_t(v >> 8);
    } else {
      *p++ = std::uint8_t(v >> 8);
      *p++ = std::uint8_t(v);
    }
  }
}

// Paints n pixels from pixel x0 of the row; cov[0] belongs to x0, not to the start of the row.
// Long runs of empty or full coverage are handled whole, and the remaining pixels go through the
// tables.
template <int B, bool Little>
void solidRow(const SolidTables& t, std::uint8_t* row, std::size_t x0, std::size_t n, const std::uint8_t* cov) {
  const int comps = t.comps, skip = t.skip;
  const std::size_t px = std::size_t(B * comps);
  const std::uint32_t maxv = B == 1 ? 255u : 65535u;
  std::uint8_t* p = row + x0 * px;
  // The end of the run of bytes equal to v (0 or 255) from i, eight bytes at a time.
  const auto runEnd = [&](std::size_t i, std::uint8_t v) {
    // The byte at i is already known to match, so the search starts after it. The e + 8 <= n test
    // keeps the eight-byte read inside the row, and memcpy allows any alignment. The result is one
    // past the end of the run.
    const std::uint64_t all = v ? ~std::uint64_t(0) : 0;
    std::size_t e = i + 1;
    for (std::uint64_t w; e + 8 <= n && (std::memcpy(&w, cov + e, 8), w == all);) e += 8;
    while (e < n && cov[e] == v) ++e;
    return e;
  };
  for (std::size_t i = 0; i < n; ++i, p += px) {
    const unsigned k = cov[i];
    if (k == 0) {
      const std::size_t e = runEnd(i, 0);
      // Moves to the last pixel of the run, as the loop header makes the final step. For i = 3 and
      // e = 10, p advances six pixels and i becomes 9; the header then takes both to pixel 10.
      p += (e - i - 1) * px;
      i = e - 1;
      continue;
    }
    // A translucent colour has to be mixed with what lies below even at coverage 255, so it takes
    // the table route.
    if (k == 255 && t.opaque) {
      // A run of full coverage takes the painted pixel throughout.
      const std::size_t e = runEnd(i, 255);
      if (px == 1) {
        std::memset(p, t.full[0], e - i);
      } else {
        for (std::uint8_t* q = p; q < p + (e - i) * px; q += px) std::memcpy(q, t.full, px);
      }
      p += (e - i - 1) * px;
      i = e - 1;
      continue;
    }
    const std::uint64_t f = t.F[k];
    for (int q = 0; q < comps; ++q) {
      if (q == skip) {
        // Padding isn't blended: any pixel touched gets the full value, whatever its coverage.
        wr<B, Little>(p + q * B, maxv);
        continue;
      }
      // Adding 0x8000 rounds to nearest. The two terms are rounded separately and can overshoot: a
      // sample of 128 over a destination of 255 at F = 32768 gives exactly 256, which would wrap
      // to 0 in a byte without the cap.
      const std::uint64_t v = t.A[q][k] + rd<B, Little>(p + q * B) * f + 0x8000;
      wr<B, Little>(p + q * B, std::uint32_t(std::min<std::uint64_t>(v >> 16, maxv)));
    }
  }
}

using SolidKernel = void (*)(const SolidTables&, std::uint8_t*, std::size_t, std::size_t, const std::uint8_t*);

// A null result sends paintSolid through paintRows, which handles the layout by unpacking it.
SolidKernel solidKernelFor(const PixelLayout& l) {
  if (l.bpc == 8) return solidRow<1, true>;
  if (l.bpc == 16) return l.little16 ? solidRow<2, true> : solidRow<2, false>;
  return nullptr;  // 5-5-5 goes through the working pixels
}

// The coverage row of the box at memory row y, multiplied by the clip mask.
const std::uint8_t* coverageRow(const CGContext& c, const Coverage& cov, long y, long x0, std::size_t n,
                                std::vector<std::uint8_t>& tmp) {
  // y and x0 must lie inside the coverage box, as nothing is checked here. Without a mask the
  // pointer goes straight into the coverage; with one it goes into tmp and holds until the next
  // call that reuses tmp.
  const std::uint8_t* r = cov.bytes.data() + std::size_t(y - cov.box.y0) * cov.stride + std::size_t(x0 - cov.box.x0);
  if (!c.state.mask) return r;
  const std::uint8_t* m = c.state.mask->span(y, x0, n, tmp);
  tmp.resize(n);  // m may point into tmp: resizing to its own size keeps it
  // Adding 127 rounds to nearest, so a full 255 leaves the other factor unchanged, and 128 with
  // 128 gives 64. Each index is read before it is written, which makes it work when m is tmp
  // itself.
  for (std::size_t i = 0; i < n; ++i) tmp[i] = std::uint8_t((r[i] * m[i] + 127) / 255);
  return tmp.data();
}

// Paints source rows through the coverage: src(y, x0, n, out) fills n working pixels.
template <class Src>
void paintRows(CGContext& c, const Coverage& cov, Src&& src) {
  // Cutting to the box, the clip and the context is what makes the unchecked indexing below and in
  // coverageRow valid.
  const DeviceRect b = intersect(intersect(cov.box, c.state.clip), fullRect(c));
  if (b.empty()) return;
  // Rows are handled in pieces of at most kPaintSpan pixels, so the float buffers stay small on
  // wide contexts.
  const std::size_t width = std::size_t(b.x1 - b.x0), span = std::min(width, kPaintSpan);
  std::vector<std::uint8_t> tmp;
  std::vector<float> s(span * kWork), d(span * kWork);
  const float ga = float(c.state.alpha);
  for (long y = b.y0; y < b.y1; ++y) {
    std::uint8_t* row = c.pixels() + std::size_t(y) * c.rowBytes;
    for (std::size_t done = 0; done < width; done += span) {
      const std::size_t n = std::min(span, width - done);
      const long x0 = b.x0 + long(done);
      const std::uint8_t* k = coverageRow(c, cov, y, x0, n, tmp);
      src(y, x0, n, s.data());
      // Working pixels are premultiplied, so the context's alpha scales every float of a pixel,
      // alpha included. Callers must therefore pass a source that isn't yet scaled by it.
      if (ga != 1.0f)
        for (std::size_t i = 0; i < n * kWork; ++i) s[i] *= ga;
      // The order matters: the destination is unpacked into d, the source is composited onto it
      // there, and d is packed back over the same pixels.
      unpackRow(c.layout, row, std::size_t(x0), n, d.data());
      compositeRow(c.state.blend, s.data(), d.data(), k, n, c.layout.colours);
      packRow(c.layout, d.data(), row, std::size_t(x0), n);
    }
  }
}

// Takes the integer kernel for a normal blend on 8- or 16-bit layouts, and the float route through
// paintRows for other blends and depths.
void paintSolid(CGContext& c, const Coverage& cov, const CGFloat colour[5]) {
  CGFloat col[5];
  // The kernel knows nothing of the context's alpha, so it is multiplied into the colour
  // beforehand.
  for (int k = 0; k < 5; ++k) col[k] = colour[k] * c.state.alpha;
  const SolidKernel kernel = solidKernelFor(c.layout);
  if (kernel && c.state.blend == kCGBlendModeNormal) {
    const DeviceRect b = intersect(intersect(cov.box, c.state.clip), fullRect(c));
    if (b.empty()) return;
    SolidTables t;
    makeSolidTables(c.layout, col, t);
    const std::size_t n = std::size_t(b.x1 - b.x0);
    std::vector<std::uint8_t> tmp;
    for (long y = b.y0; y < b.y1; ++y)
      kernel(t, c.pixels() + std::size_t(y) * c.rowBytes, std::size_t(b.x0), n, coverageRow(c, cov, y, b.x0, n, tmp));
    return;
  }
  float f[kWork];
  // Uses colour and not col, because paintRows applies the context's alpha itself; with col an
  // alpha of 0.5 would count as 0.25.
  for (int k = 0; k < kWork; ++k) f[k] = float(colour[k]);
  paintRows(c, cov, [&](long, long, std::size_t n, float* out) {
    for (std::size_t i = 0; i < n; ++i) std::copy_n(f, kWork, out + i * kWork);
  });
}

// Box blur of one axis over a row or column of samples (radius r), in place.
void boxBlur(std::uint8_t* p, std::size_t n, std::ptrdiff_t step, int r, std::vector<std::uint8_t>& line) {
  // The output overwrites p, while the running sum still needs the original samples, so these are
  // copied first. step is 1 for a row and the stride for a column.
  line.resize(n);
  for (std::size_t i = 0; i < n; ++i) line[i] = p[std::ptrdiff_t(i) * step];
  const int w = 2 * r + 1;
  long sum = 0;
  // Samples beyond the ends count as 0, so edges fade out. With r = 1 the samples 0, 255, 0 become
  // 85, 85, 85.
  for (int i = -r; i <= r; ++i) sum += (i >= 0 && std::size_t(i) < n) ? line[std::size_t(i)] : 0;
  for (std::size_t i = 0; i < n; ++i) {
    p[std::ptrdiff_t(i) * step] = std::uint8_t((sum + w / 2) / w);
    // The window slides by one sample, dropping the oldest and adding the next, so the cost per
    // sample doesn't grow with r.
    const long out = long(i) - r, in = long(i) + r + 1;
    if (out >= 0) sum -= line[std::size_t(out)];
    if (in < long(n)) sum += line[std::size_t(in)];
  }
}

// The shadow of a coverage: moved by the offset (y up) and blurred, painted first.
void paintShadow(CGContext& c, const Coverage& cov) {
  const GState& s = c.state;
  // The vertical offset is negated because memory rows run downwards. Offsets are rounded to whole
  // pixels, which lets the coverage be moved by plain copying.
  const long dx = std::lround(safe(s.shadowOffset.width)), dy = -std::lround(safe(s.shadowOffset.height));
  // The blur is capped at 100 and halved upwards: 5 gives a radius of 3, and 100 gives 50.
  const int r = int(std::ceil(std::clamp(s.shadowBlur, 0.0, 100.0) / 2));
  Coverage sh;
  // The margin of 2r must hold the reach of the blur, which is two passes of radius r / 2 + 1. For
  // r = 1 that is 2 of 2 pixels, for r = 2 it is 4 of 4, and larger radii leave room to spare.
  sh.box = {cov.box.x0 + dx - 2 * r, cov.box.y0 + dy - 2 * r, cov.box.x1 + dx + 2 * r, cov.box.y1 + dy + 2 * r};
  const std::size_t w = std::size_t(sh.box.x1 - sh.box.x0), h = std::size_t(sh.box.y1 - sh.box.y0);
  sh.stride = w;
  sh.bytes.assign(w * h, 0);
  // Copied row by row, since the source rows may carry cairo's padding and the shadow's rows have
  // none.
  const std::size_t cw = std::size_t(cov.box.x1 - cov.box.x0), ch = std::size_t(cov.box.y1 - cov.box.y0);
  for (std::size_t y = 0; y < ch; ++y)
    std::memcpy(sh.bytes.data() + (y + std::size_t(2 * r)) * w + std::size_t(2 * r), cov.bytes.data() + y * cov.stride, cw);
  blurShadowSamples(sh.bytes.data(), w, h, w, r);
  // The box may reach outside the context; paintSolid cuts it back and applies the clip mask and
  // the context's alpha.
  paintSolid(c, sh, s.shadowColour);
}

// The pattern's cell, drawn by its callback and read back as working pixels of the
// context's model.
bool patternCell(const CGContext& c, CGPattern& p, std::vector<float>& cell, int& tw, int& th) {
  // Phrased so that NaN fails too. Zero, negative and oversized steps are refused, which bounds
  // the memory for the cell.
  if (!(p.xStep >= 1 && p.yStep >= 1 && p.xStep <= kMaxPatternSide && p.yStep <= kMaxPatternSide)) return false;
  // The cell takes whole pixels, so a step of 7.5 gives 8. The small subtraction keeps a step such
  // as 8.0000000001, left by rounding, from growing to 9.
  tw = int(std::ceil(p.xStep - 1e-9));
  th = int(std::ceil(p.yStep - 1e-9));
  CGPtr<CGColorSpace> rgb(CGColorSpaceCreateDeviceRGB());
  // The cell is drawn in RGB at 16 bits whatever the target's format, and converted to the
  // target's model row by row below.
  CGPtr<CGContext> t(CGBitmapContextCreate(nullptr, std::size_t(tw), std::size_t(th), 16, 0, rgb.get(),
                                           kCGImageAlphaPremultipliedLast | kCGBitmapByteOrder16Little));
  if (!t) return false;
  if (p.callbacks.drawPattern) p.callbacks.drawPattern(p.info, t.get());
  cell.resize(std::size_t(tw) * std::size_t(th) * kWork);
  for (int y = 0; y < th; ++y) {
    float* row = cell.data() + std::size_t(y) * std::size_t(tw) * kWork;
    unpackRow(t->layout, t->pixels() + std::size_t(y) * t->rowBytes, 0, std::size_t(tw), row);
    convertModelRow(kCGColorSpaceModelRGB, c.layout.model, row, std::size_t(tw));
  }
  // This is just the pattern's own alpha. The context's alpha follows in paintRows, so it must not
  // be multiplied in here.
  const float a = float(std::clamp(c.state.patternAlpha, 0.0, 1.0));
  if (a != 1.0f)
    for (float& v : cell) v *= a;
  return true;
}

void paintPattern(CGContext& c, const Coverage& cov) {
  CGPattern* p = c.state.fillPattern.get();
  std::vector<float> cell;
  int tw = 0, th = 0;
  // With no pattern set, or a cell that can't be made, nothing is painted.
  if (!p || !patternCell(c, *p, cell, tw, th)) return;
  // The matrix's translation places the tile origin, rounded to whole pixels so that tiles are
  // copied without resampling.
  const long ox = std::lround(safe(p->matrix.tx)), oy = std::lround(safe(p->matrix.ty));
  const long H = long(c.height);
  // The % operator keeps the sign of its left side, so pixels left of or below the origin need the
  // second step: mod(-1, 8) is 7.
  auto mod = [](long v, long m) { return ((v % m) + m) % m; };
  paintRows(c, cov, [&](long y, long x0, std::size_t n, float* out) {
    // Tiles are counted from the bottom while the cell is stored top row first. With a height of
    // 100, a cell of 8 rows and oy = 0, memory row 99 is up = 0 and reads cell row 7, and row 98
    // reads row 6.
    const long up = H - 1 - y;  // device row counted from the bottom
    const long cy = th - 1 - mod(up - oy, th);
    const float* row = cell.data() + std::size_t(cy) * std::size_t(tw) * kWork;
    long cx = mod(x0 - ox, tw);
    for (std::size_t i = 0; i < n; ++i) {
      std::copy_n(row + std::size_t(cx) * kWork, kWork, out + i * kWork);
      if (++cx == tw) cx = 0;
    }
  });
}

}  // namespace

// The shadow goes first so that the shape covers it. An alpha of 0 in the shadow colour is how the
// state says that there is no shadow.
void paintCoverage(CGContext& c, const Coverage& cov, const CGFloat colour[5]) {
  if (c.state.shadowColour[4] > 0) paintShadow(c, cov);
  paintSolid(c, cov, colour);
}

void paintCoverageShadow(CGContext& c, const Coverage& cov) {
  if (c.state.shadowColour[4] > 0) paintShadow(c, cov);
}

void paintCoverageWithFill(CGContext& c, const Coverage& cov) {
  if (!c.state.fillIsPattern) return paintCoverage(c, cov, c.state.fill);
  // The shadow comes from the shape's coverage alone, so gaps in the pattern don't show in it.
  if (c.state.shadowColour[4] > 0) paintShadow(c, cov);
  paintPattern(c, cov);
}

// Converts a straight colour to the context's own model once, when it is set, so that painting can
// use it directly. out receives four colour values and then the alpha.
void setStateColour(const CGContext& c, CGColorSpaceModel from, const CGFloat* straight, CGFloat alpha,
                    CGFloat out[5]) {
  convertColor(from, straight, alpha, c.layout.model, out);
}

// ---- Graphics state of drawing ------------------------------------------------------------

void CGContextSetStrokeColorWithColor(CGContextRef c, CGColorRef color) {
  if (!c || !color) return;
  // A colour's components end with its alpha, hence the index count - 1.
  setStateColour(*c, color->space->model, color->components, color->components[color->count - 1], c->state.stroke);
}
void CGContextSetRGBStrokeColor(CGContextRef c, CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
  const CGFloat v[3] = {r, g, b};
  if (c) setStateColour(*c, kCGColorSpaceModelRGB, v, a, c->state.stroke);
}
void CGContextSetGrayStrokeColor(CGContextRef c, CGFloat grey, CGFloat a) {
  if (c) setStateColour(*c, kCGColorSpaceModelMonochrome, &grey, a, c->state.stroke);
}
void CGContextSetFillColorSpace(CGContextRef c, CGColorSpaceRef space) {
  if (!c || !space) return;
  // Pattern spaces are recognised by the name that CGColorSpaceCreatePattern gives them. Any other
  // space drops the pattern reference, while the plain fill colour is left as it was.
  c->state.fillIsPattern = space->name == "Pattern";
  if (!c->state.fillIsPattern) c->state.fillPattern = CGPtr<CGPattern>();
}
void CGContextSetFillPattern(CGContextRef c, CGPatternRef pattern, const CGFloat* components) {
  // Ignored unless a pattern space was selected first, so CGContextSetFillColorSpace has to be
  // called before this.
  if (!c || !c->state.fillIsPattern) return;
  c->state.fillPattern = CGPtr<CGPattern>::retained(pattern);
  // For a coloured pattern the single component is its alpha; without components it is opaque.
  c->state.patternAlpha = components ? components[0] : 1;
}
void CGContextSetLineWidth(CGContextRef c, CGFloat width) {
  // A negative, NaN or infinite width is ignored and the previous one stays in force.
  if (c && width >= 0 && std::isfinite(width)) c->state.lineWidth = width;
}
void CGContextSetLineCap(CGContextRef c, CGLineCap cap) {
  if (c) c->state.cap = cap;
}
void CGContextSetLineJoin(CGContextRef c, CGLineJoin join) {
  if (c) c->state.join = join;
}
void CGContextSetMiterLimit(CGContextRef c, CGFloat limit) {
  if (c && std::isfinite(limit)) c->state.miterLimit = limit;
}
void CGContextSetLineDash(CGContextRef c, CGFloat phase, const CGFloat* lengths, std::size_t count) {
  if (!c) return;
  // The lengths are copied, so the caller's array may go away. They are stored unchecked, and
  // setUp decides at each stroke whether they can be used.
  c->state.dashPhase = phase;
  if (lengths && count)
    c->state.dashes.assign(lengths, lengths + count);
  else
    c->state.dashes.clear();
}
void CGContextSetShouldAntialias(CGContextRef c, bool antialias) {
  if (c) c->state.antialias = antialias;
}
void CGContextSetShadowWithColor(CGContextRef c, CGSize offset, CGFloat blur, CGColorRef color) {
  if (!c) return;
  c->state.shadowOffset = offset;
  // Filtering NaN here matters because paintShadow clamps the blur and turns it into an integer
  // radius.
  c->state.shadowBlur = std::isfinite(blur) ? std::max(0.0, blur) : 0;
  // A null colour turns the shadow off through its alpha of 0.
  if (!color) {
    std::fill_n(c->state.shadowColour, 5, 0.0);
    return;
  }
  setStateColour(*c, color->space->model, color->components, color->components[color->count - 1],
                 c->state.shadowColour);
}
void CGContextSetShadow(CGContextRef c, CGSize offset, CGFloat blur) {
  // The default shadow is black at one third alpha. The smart pointer releases the colour after
  // the state has taken its converted values.
  CGPtr<CGColor> shadow(CGColorCreateGenericGray(0, 1.0 / 3.0));
  CGContextSetShadowWithColor(c, offset, blur, shadow.get());
}

// ---- The current path ------------------------------------------------------------------

namespace {
// Points are transformed as they are added, so a later change of the CTM doesn't move them. The
// pen differs: it uses the CTM in force when the path is stroked.
CGPoint dev(CGContextRef c, CGFloat x, CGFloat y) { return CGPointApplyAffineTransform({x, y}, c->state.ctm); }

// Leaves the current path in place, so that one path can be filled and then stroked; callers clear
// or restore it themselves.
void drawPath(CGContextRef c, PaintKind kind) {
  if (c->pdf) {
    if (kind != PaintKind::Stroke && c->state.fillIsPattern) return;  // patterns are not drawn on pages
    const double H = double(c->height);
    paintOnPage(*c, kind == PaintKind::Stroke ? c->state.stroke : c->state.fill, [&](cairo_t* cr) {
      addPath(cr, c->path, H);
      // Comes after addPath, because a stroke changes the matrix. Returning early here leaves just
      // the callback, and paintOnPage still clears the path and restores its state.
      if (!setUp(cr, *c, kind)) return;
      if (kind == PaintKind::Stroke)
        cairo_stroke(cr);
      else
        cairo_fill(cr);
    });
    return;
  }
  Coverage cov;
  if (renderPathCoverage(*c, c->path, kind, cov)) {
    if (kind == PaintKind::Stroke)
      paintCoverage(*c, cov, c->state.stroke);
    else
      paintCoverageWithFill(*c, cov);
  }
}

// Narrows the clip by the current path and uses the path up. On a page the path itself is kept and
// replayed for each painting; elsewhere it becomes an 8-bit mask.
void clipToPath(CGContextRef c, bool evenOdd) {
  if (c->pdf) {
    c->state.pageClips.emplace_back(std::move(c->path), evenOdd);
    // After the move the path's content is unspecified, so it is cleared to a known empty state.
    c->path.clear();
    return;
  }
  Coverage cov;
  // When the path covers nothing, the mask gets an empty default rectangle instead of the clip
  // being left alone.
  const bool any = renderPathCoverage(*c, c->path, evenOdd ? PaintKind::EOFill : PaintKind::Fill, cov);
  // The path covers nothing outside its coverage box, so the mask is held over that alone.
  ClipMask mask(any ? intersect(cov.box, fullRect(*c)) : DeviceRect{});
  const DeviceRect& b = mask.box;
  // The mask and the coverage can differ in stride, so rows are copied one at a time.
  for (long y = b.y0; y < b.y1; ++y)
    std::memcpy(mask.rowAt(y, b.x0),
                cov.bytes.data() + std::size_t(y - cov.box.y0) * cov.stride + std::size_t(b.x0 - cov.box.x0),
                mask.stride());
  intersectClipMask(*c, std::move(mask));
  c->path.clear();
}
}  // namespace

void CGContextBeginPath(CGContextRef c) {
  if (c) c->path.clear();
}
void CGContextMoveToPoint(CGContextRef c, CGFloat x, CGFloat y) {
  if (c) c->path.move(dev(c, x, y));
}
void CGContextAddLineToPoint(CGContextRef c, CGFloat x, CGFloat y) {
  if (c) c->path.line(dev(c, x, y));
}
void CGContextAddQuadCurveToPoint(CGContextRef c, CGFloat cx, CGFloat cy, CGFloat x, CGFloat y) {
  if (c) c->path.quad(dev(c, cx, cy), dev(c, x, y));
}
void CGContextAddCurveToPoint(CGContextRef c, CGFloat c1x, CGFloat c1y, CGFloat c2x, CGFloat c2y, CGFloat x,
                              CGFloat y) {
  if (c) c->path.cubic(dev(c, c1x, c1y), dev(c, c2x, c2y), dev(c, x, y));
}
void CGContextAddArc(CGContextRef c, CGFloat x, CGFloat y, CGFloat radius, CGFloat startAngle, CGFloat endAngle,
                     int clockwise) {
  // Arcs get the CTM and user-space values instead of a transformed centre, since a circle in user
  // space can be an ellipse on the device and the radius can't be mapped on its own.
  if (c) c->path.arc(c->state.ctm, {x, y}, radius, startAngle, endAngle, clockwise != 0);
}
void CGContextAddArcToPoint(CGContextRef c, CGFloat x1, CGFloat y1, CGFloat x2, CGFloat y2, CGFloat radius) {
  if (c) c->path.arcTo(c->state.ctm, {x1, y1}, {x2, y2}, radius);
}
void CGContextAddEllipseInRect(CGContextRef c, CGRect rect) {
  if (c) c->path.ellipse(c->state.ctm, rect);
}
void CGContextClosePath(CGContextRef c) {
  if (c) c->path.close();
}
void CGContextAddPath(CGContextRef c, CGPathRef path) {
  // A CGPath is held in the caller's coordinates and goes through the CTM as it is appended;
  // CGContextCopyPath does the reverse.
  if (c && path) c->path.append(path->d, &c->state.ctm);
}
void CGContextAddRect(CGContextRef c, CGRect rect) {
  if (c) c->path.rect(c->state.ctm, rect);
}
bool CGContextIsPathEmpty(CGContextRef c) { return !c || c->path.empty(); }
CGPathRef CGContextCopyPath(CGContextRef c) {
  if (!c || c->path.empty()) return nullptr;
  auto* p = new CGPath;
  // The current path is in device space, so the copy is taken back through the inverse of the CTM
  // now in force. Adding it again under the same CTM gives the same outline. The caller owns the
  // new path.
  const CGAffineTransform inv = CGAffineTransformInvert(c->state.ctm);
  p->d.append(c->path, &inv);
  return p;
}

void CGContextFillPath(CGContextRef c) {
  if (!c) return;
  drawPath(c, PaintKind::Fill);
  // The path is used up even when nothing could be painted, so the next one starts empty.
  c->path.clear();
}
void CGContextEOFillPath(CGContextRef c) {
  if (!c) return;
  drawPath(c, PaintKind::EOFill);
  c->path.clear();
}
void CGContextStrokePath(CGContextRef c) {
  if (!c) return;
  drawPath(c, PaintKind::Stroke);
  c->path.clear();
}
// The fill goes before the stroke, so the inner half of the line lies on top of it. The path is
// cleared just once, after both.
void CGContextDrawPath(CGContextRef c, CGPathDrawingMode mode) {
  if (!c) return;
  if (mode == kCGPathFill || mode == kCGPathFillStroke) drawPath(c, PaintKind::Fill);
  if (mode == kCGPathEOFill || mode == kCGPathEOFillStroke) drawPath(c, PaintKind::EOFill);
  if (mode == kCGPathStroke || mode == kCGPathFillStroke || mode == kCGPathEOFillStroke) drawPath(c, PaintKind::Stroke);
  c->path.clear();
}
void CGContextEOClip(CGContextRef c) {
  if (c) clipToPath(c, true);
}
void CGContextClip(CGContextRef c) {
  if (c) clipToPath(c, false);
}

void CGContextStrokeRect(CGContextRef c, CGRect rect) {
  if (!c) return;
  // The caller's unfinished path is set aside and put back, so drawing the rectangle doesn't
  // disturb it.
  PathData saved = std::move(c->path);
  c->path.clear();
  c->path.rect(c->state.ctm, rect);
  drawPath(c, PaintKind::Stroke);
  c->path = std::move(saved);
}
void CGContextStrokeRectWithWidth(CGContextRef c, CGRect rect, CGFloat width) {
  if (!c) return;
  const CGFloat w = c->state.lineWidth;
  // The setter ignores an invalid width, in which case the rectangle is drawn with the present
  // one. The old width is put back afterwards either way.
  CGContextSetLineWidth(c, width);
  CGContextStrokeRect(c, rect);
  c->state.lineWidth = w;
}
void CGContextFillEllipseInRect(CGContextRef c, CGRect rect) {
  if (!c) return;
  PathData saved = std::move(c->path);
  c->path.clear();
  c->path.ellipse(c->state.ctm, rect);
  drawPath(c, PaintKind::Fill);
  c->path = std::move(saved);
}
void CGContextStrokeEllipseInRect(CGContextRef c, CGRect rect) {
  if (!c) return;
  PathData saved = std::move(c->path);
  c->path.clear();
  c->path.ellipse(c->state.ctm, rect);
  drawPath(c, PaintKind::Stroke);
  c->path = std::move(saved);
}

// ---- Patterns -----------------------------------------------------------------------------

void cgRetainRef(CGPattern* p) { p->retain(); }
void cgReleaseRef(CGPattern* p) { p->release(); }
void cgRetainRef(CGGradient* p) { p->retain(); }
void cgReleaseRef(CGGradient* p) { p->release(); }

// The owner's info is handed back when the pattern object dies, not when the context stops using
// it, since both the caller and a graphics state can hold references.
CGPattern::~CGPattern() {
  if (callbacks.releaseInfo) callbacks.releaseInfo(info);
}

CGPatternRef CGPatternCreate(void* info, CGRect bounds, CGAffineTransform matrix, CGFloat xStep, CGFloat yStep,
                             CGPatternTiling, bool isColored, const CGPatternCallbacks* callbacks) {
  // Uncoloured patterns are refused. releaseInfo is not called on this exit, so info stays with
  // the caller.
  if (!isColored || !callbacks) return nullptr;
  auto* p = new CGPattern;
  p->info = info;
  p->bounds = bounds;
  p->matrix = matrix;
  p->xStep = xStep;
  p->yStep = yStep;
  // The callback table is copied, so the caller's struct need not outlive the pattern, but info
  // must stay valid until releaseInfo runs.
  p->callbacks = *callbacks;
  return p;
}
CGPatternRef CGPatternRetain(CGPatternRef p) {
  if (p) p->retain();
  return p;
}
void CGPatternRelease(CGPatternRef p) {
  if (p) p->release();
}
CGColorSpaceRef CGColorSpaceCreatePattern(CGColorSpaceRef base) {
  // A base space belongs to uncoloured patterns, which CGPatternCreate refuses too.
  if (base) return nullptr;
  auto* s = new CGColorSpace;
  s->name = "Pattern";
  return s;
}

// ---- Gradients --------------------------------------------------------------------------

CGGradientRef CGGradientCreateWithColorComponents(CGColorSpaceRef space, const CGFloat* components,
                                                  const CGFloat* locations, std::size_t count) {
  const std::size_t n = CGColorSpaceGetNumberOfComponents(space);
  if (!space || !components || count == 0 || n == 0 || space->model == kCGColorSpaceModelIndexed) return nullptr;
  auto* g = new CGGradient;
  g->model = space->model;
  // Input stops hold n components and an alpha; stored stops hold four components and an alpha,
  // padded with zeros. A grey stop {0.2, 1} becomes {0.2, 0, 0, 0, 1}, so stop j starts at j * 5
  // with its alpha at j * 5 + 4.
  for (std::size_t i = 0; i < count; ++i) {
    // Without locations the stops are spread evenly, three of them at 0, 0.5 and 1. A single stop
    // goes to 0, which avoids dividing by count - 1 = 0.
    g->locations.push_back(locations ? locations[i] : (count == 1 ? 0.0 : double(i) / double(count - 1)));
    for (std::size_t k = 0; k < 4; ++k) g->colours.push_back(k < n ? components[i * (n + 1) + k] : 0.0);
    g->colours.push_back(components[i * (n + 1) + n]);
  }
  return g;
}

CGGradientRef CGGradientCreateWithColors(CGColorSpaceRef space, const CGColorRef* colors, const CGFloat* locations,
                                         std::size_t count) {
  if (!colors || count == 0) return nullptr;
  // Holds the default space until the function returns; the gradient stores just the model, so it
  // can be released then.
  CGPtr<CGColorSpace> own;
  if (!space) {
    own = CGPtr<CGColorSpace>(CGColorSpaceCreateDeviceRGB());
    space = own.get();
  }
  const std::size_t n = CGColorSpaceGetNumberOfComponents(space);
  if (n == 0) return nullptr;
  std::vector<CGFloat> comps;
  for (std::size_t i = 0; i < count; ++i) {
    // One missing colour makes the whole gradient fail.
    if (!colors[i]) return nullptr;
    CGFloat out[5];
    // Each colour in the gradient's model, straight.
    convertColor(colors[i]->space->model, colors[i]->components, 1, space->model, out);
    for (std::size_t k = 0; k < n; ++k) comps.push_back(out[k]);
    // The conversion ran with alpha 1 to keep the colour straight, so the colour's own alpha is
    // added separately.
    comps.push_back(CGColorGetAlpha(colors[i]));
  }
  return CGGradientCreateWithColorComponents(space, comps.data(), locations, count);
}
CGGradientRef CGGradientRetain(CGGradientRef g) {
  if (g) g->retain();
  return g;
}
void CGGradientRelease(CGGradientRef g) {
  if (g) g->release();
}

namespace {

/// Fills the clip area with the gradient at the parameter that param(x, y) gives for a
/// point in user space: a value in 0...1 along the gradient, or a negative value where
/// nothing is drawn (the pixel's coverage stays 0).
template <class Param>
void drawGradient(CGContextRef c, CGGradientRef g, Param&& param, bool drawsEverywhere = false) {
  if (c->pdf) return;  // pages take no gradients
  const DeviceRect area = intersect(c->state.clip, fullRect(*c));
  if (area.empty()) return;
  // The colour at 1024 steps along the gradient, in the context's model.
  constexpr int kSteps = 1024;
  // One entry more than kSteps, so that the parameter 1 has a place of its own.
  std::vector<float> lut(std::size_t(kSteps + 1) * kWork);
  const std::size_t stops = g->locations.size();
  for (int i = 0; i <= kSteps; ++i) {
    const double t = double(i) / kSteps;
    // Finds the stop at or before t. This relies on rising locations and on at least one stop,
    // which the callers check.
    std::size_t j = 0;
    while (j + 1 < stops && g->locations[j + 1] < t) ++j;
    const CGFloat* a = &g->colours[j * 5];
    const CGFloat* b = &g->colours[std::min(j + 1, stops - 1) * 5];
    const double l0 = g->locations[j], l1 = g->locations[std::min(j + 1, stops - 1)];
    // Two stops at one location make a hard edge. With locations 0, 0.5, 0.5, 1, t = 0.5 ends on
    // the second stop's colour, and the next step already starts from the third.
    double f = l1 > l0 ? std::clamp((t - l0) / (l1 - l0), 0.0, 1.0) : (t >= l1 ? 1.0 : 0.0);
    if (t <= l0) f = 0;
    CGFloat mix[5];
    // Stops are mixed as straight colours in the gradient's own model; the conversion to the
    // context's model, with the mixed alpha, comes after.
    for (int k = 0; k < 5; ++k) mix[k] = a[k] + (b[k] - a[k]) * f;
    CGFloat out[5];
    convertColor(g->model, mix, mix[4], c->layout.model, out);
    for (int k = 0; k < kWork; ++k) lut[std::size_t(i) * kWork + std::size_t(k)] = float(out[k]);
  }
  const CGAffineTransform inv = CGAffineTransformInvert(c->state.ctm);
  const double H = double(c->height);
  // An opaque gradient over every pixel of the clip rectangle, with nothing to blend,
  // replaces the pixels: its rows are packed straight into the context, without a
  // coverage plane or reading the pixels under it.
  bool opaque = true;
  for (std::size_t j = 0; j < stops; ++j) opaque = opaque && g->colours[j * 5 + 4] >= 1.0;
  // drawsEverywhere is the caller's promise that param gives no negative value. This branch clamps
  // the parameter and has no coverage to leave a pixel out with. A mask, another blend or any
  // transparency needs the pixels below, and so the general route.
  if (drawsEverywhere && opaque && !c->state.mask && c->state.blend == kCGBlendModeNormal && c->state.alpha >= 1.0) {
    const std::size_t width = std::size_t(area.x1 - area.x0);
    if (c->layout.bpp % 8 == 0 && c->layout.bpp > 0) {
      // The steps packed once into the context's own pixels; each pixel copies its step.
      const std::size_t bytes = std::size_t(c->layout.bpp / 8);
      std::vector<std::uint8_t> packed(std::size_t(kSteps + 1) * bytes);
      packRow(c->layout, lut.data(), packed.data(), 0, std::size_t(kSteps + 1));
      for (long y = area.y0; y < area.y1; ++y) {
        std::uint8_t* out = c->pixels() + std::size_t(y) * c->rowBytes + std::size_t(area.x0) * bytes;
        // Along a row the user-space point moves by the inverse transform's first column.
        CGPoint u = CGPointApplyAffineTransform({double(area.x0) + 0.5, H - double(y) - 0.5}, inv);
        for (std::size_t i = 0; i < width; ++i, out += bytes) {
          const double t = std::clamp(param(u.x + double(i) * inv.a, u.y + double(i) * inv.b), 0.0, 1.0);
          // t is at least 0: adding a half and truncating rounds as lround does.
          std::memcpy(out, packed.data() + std::size_t(t * kSteps + 0.5) * bytes, bytes);
        }
      }
      return;
    }
    // Layouts whose pixels aren't whole bytes can't be copied pixel by pixel, so the steps are
    // collected as working pixels and packed a span at a time.
    const std::size_t span = std::min(width, kPaintSpan);
    std::vector<float> s(span * kWork);
    for (long y = area.y0; y < area.y1; ++y) {
      std::uint8_t* row = c->pixels() + std::size_t(y) * c->rowBytes;
      for (std::size_t done = 0; done < width; done += span) {
        const std::size_t n = std::min(span, width - done);
        const long x0 = area.x0 + long(done);
        for (std::size_t i = 0; i < n; ++i) {
          const CGPoint u = CGPointApplyAffineTransform({double(x0 + long(i)) + 0.5, H - double(y) - 0.5}, inv);
          const double t = std::clamp(param(u.x, u.y), 0.0, 1.0);
          std::copy_n(lut.data() + std::size_t(std::lround(t * kSteps)) * kWork, kWork, s.data() + i * kWork);
        }
        packRow(c->layout, s.data(), row, std::size_t(x0), n);
      }
    }
    return;
  }
  Coverage cov;
  cov.box = area;
  cov.stride = std::size_t(area.x1 - area.x0);
  cov.bytes.assign(cov.stride * std::size_t(area.y1 - area.y0), 255);
  // Pixels outside the drawn span keep their coverage at 0; the parameter is worked out
  // again while painting rather than held for every pixel of the area.
  auto at = [&](long x, long y) {
    const CGPoint u = CGPointApplyAffineTransform({double(x) + 0.5, H - double(y) - 0.5}, inv);
    return param(u.x, u.y);
  };
  for (long y = area.y0; y < area.y1; ++y) {
    std::uint8_t* k = cov.bytes.data() + std::size_t(y - area.y0) * cov.stride;
    // A negative parameter marks a pixel that gets no paint, such as one before the start when
    // drawing there is off.
    for (long x = area.x0; x < area.x1; ++x)
      if (at(x, y) < 0) k[x - area.x0] = 0;
  }
  paintRows(*c, cov, [&](long y, long x0, std::size_t n, float* out) {
    for (std::size_t i = 0; i < n; ++i) {
      // The clamp keeps the table index in range for undrawn pixels as well; they get the first
      // colour, which their coverage of 0 hides.
      const double t = std::clamp(at(x0 + long(i), y), 0.0, 1.0);
      std::copy_n(lut.data() + std::size_t(std::lround(t * kSteps)) * kWork, kWork, out + i * kWork);
    }
  });
}

}  // namespace

void CGContextDrawLinearGradient(CGContextRef c, CGGradientRef g, CGPoint start, CGPoint end,
                                 CGGradientDrawingOptions options) {
  if (!c || !g || g->locations.empty()) return;
  // The parameter is the point's projection on the axis divided by the squared length. From (0,0)
  // to (100,0), the point (25,40) gives 2500 / 10000 = 0.25.
  const double ax = end.x - start.x, ay = end.y - start.y, len2 = ax * ax + ay * ay;
  const bool before = options & kCGGradientDrawsBeforeStartLocation, after = options & kCGGradientDrawsAfterEndLocation;
  drawGradient(
      c, g,
      [&](double x, double y) {
        // When start and end coincide the parameter is 0 everywhere, so the area is filled with
        // the colour at the start of the gradient.
        const double t = len2 > 0 ? ((x - start.x) * ax + (y - start.y) * ay) / len2 : 0;
        if ((t < 0 && !before) || (t > 1 && !after)) return -1.0;
        return std::clamp(t, 0.0, 1.0);
      },
      before && after);
}

void CGContextDrawRadialGradient(CGContextRef c, CGGradientRef g, CGPoint startCenter, CGFloat startRadius,
                                 CGPoint endCenter, CGFloat endRadius, CGGradientDrawingOptions options) {
  if (!c || !g || g->locations.empty()) return;
  const bool before = options & kCGGradientDrawsBeforeStartLocation, after = options & kCGGradientDrawsAfterEndLocation;
  // The circles c(t) = start + t (end - start), r(t) = r0 + t (r1 - r0): a point takes the
  // largest t whose circle passes through it with r(t) >= 0 and t inside the drawn span.
  const double cx = endCenter.x - startCenter.x, cy = endCenter.y - startCenter.y, dr = endRadius - startRadius;
  // The condition |p - t c|² = (r0 + t dr)² becomes a t² - 2 b t + k = 0, with a, b and k as
  // computed here and below.
  const double a = cx * cx + cy * cy - dr * dr;
  auto usable = [&](double t) {
    // Keeps out circles of negative radius, and those beyond either end unless the options extend
    // the gradient there.
    return startRadius + t * dr >= 0 && (t >= 0 || before) && (t <= 1 || after);
  };
  drawGradient(c, g, [&](double x, double y) {
    const double px = x - startCenter.x, py = y - startCenter.y;
    const double b = px * cx + py * cy + startRadius * dr;
    const double k = px * px + py * py - startRadius * startRadius;
    double roots[2];
    int count = 0;
    // With a near 0 the equation is linear and t = k / (2b). If b is 0 as well there is no
    // solution and the point stays unpainted.
    if (std::fabs(a) < 1e-12) {
      if (b != 0) roots[count++] = k / (2 * b);
    } else {
      const double disc = b * b - a * k;
      // A negative discriminant means that no circle passes through the point. For concentric
      // circles of radius 0 and 10, a point at distance 5 has a = -100, b = 0 and k = 25, so s =
      // 50 and the roots are 0.5 and -0.5.
      if (disc >= 0) {
        const double s = std::sqrt(disc);
        // The larger root goes first because the loop returns the first usable one. max and min
        // are needed since a negative a swaps the order of the two quotients.
        roots[count++] = std::max((b + s) / a, (b - s) / a);
        roots[count++] = std::min((b + s) / a, (b - s) / a);
      }
    }
    for (int i = 0; i < count; ++i)
      if (usable(roots[i])) return std::clamp(roots[i], 0.0, 1.0);
    return -1.0;
  });
}

// Works in place and treats everything outside the rectangle as 0, so the caller must leave an
// empty margin for the blur to spread into. A radius of 0 or less leaves the samples as they are.
void blurShadowSamples(std::uint8_t* bytes, std::size_t width, std::size_t height, std::size_t stride, int radius) {
  if (radius <= 0) return;
  // Two box passes each way come close to a Gaussian.
  std::vector<std::uint8_t> line;
  // Each box has the radius / 2 + 1, so a radius of 5 gives 3 and a window of 7 samples. Columns
  // use the same routine as rows, with the stride as their step.
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t y = 0; y < height; ++y) boxBlur(bytes + y * stride, width, 1, radius / 2 + 1, line);
    for (std::size_t x = 0; x < width; ++x) boxBlur(bytes + x, height, std::ptrdiff_t(stride), radius / 2 + 1, line);
  }
}

}  // namespace od
