// A path filled into a caller's one-byte mask. The path goes to cairo exactly as a bitmap
// context's fill hands it over (device space, then memory rows from the top, through a
// path copied from a probe), and cairo renders it without antialiasing into a small
// buffer per band of rows; each band's rows then go to the mask, turned upside down.
// Cairo's device offset moves whole pixels only, so a band renders its rows as one
// fill of the whole mask would.

#include "Platform/Quartz/PathMask.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Platform/Quartz/CGInternal.h"
#include "Platform/Quartz/CairoApi.h"

namespace od {
namespace {

// Cairo's image surfaces are at most this many pixels wide: wider masks go in strips.
constexpr std::size_t kMaskStripColumns = 16384;
// A band renders through a buffer of at most about this size, so that it stays in the
// cache; each part of a band hands cairo the whole path again.
constexpr std::size_t kMaskChunkBytes = std::size_t(1) << 20;

struct MaskFill {
  cairo_path_t* path = nullptr;
  bool evenOdd = false;
  bool replace = false;
  std::uint8_t* rows = nullptr;
  std::size_t rowBytes = 0, width = 0, height = 0;
  std::size_t bandRows = 0;
  std::vector<PathMaskExtent> found;  // per band

  // Memory rows [first, end) (counted from the top, as cairo counts them).
  void band(std::size_t index) {
    const std::size_t first = index * bandRows, end = std::min(height, first + bandRows);
    PathMaskExtent& e = found[index];
    long minX = long(width), maxX = -1, minY = -1, maxY = -1;
    std::vector<std::uint8_t> buffer;
    for (std::size_t c0 = 0; c0 < width; c0 += kMaskStripColumns) {
      const std::size_t columns = std::min(kMaskStripColumns, width - c0);
      const std::size_t stride = std::size_t(cairo_format_stride_for_width(CAIRO_FORMAT_A8, int(columns)));
      const std::size_t chunk = std::clamp<std::size_t>(kMaskChunkBytes / stride, 1, std::max<std::size_t>(end - first, 1));
      buffer.resize(stride * chunk);
      for (std::size_t m0 = first; m0 < end; m0 += chunk) {
        const std::size_t n = std::min(chunk, end - m0);
        std::memset(buffer.data(), 0, stride * n);
        cairo_surface_t* surface =
            cairo_image_surface_create_for_data(buffer.data(), CAIRO_FORMAT_A8, int(columns), int(n), int(stride));
        cairo_surface_set_device_offset(surface, -double(c0), -double(m0));
        cairo_t* cr = cairo_create(surface);
        cairo_append_path(cr, path);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr);
        const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        cairo_surface_destroy(surface);
        if (!drawn) std::memset(buffer.data(), 0, stride * n);
        for (std::size_t r = 0; r < n; ++r) {
          const std::size_t maskRow = height - 1 - (m0 + r);
          if (take(buffer.data() + r * stride, rows + maskRow * rowBytes + c0, columns, long(c0), minX, maxX)) {
            if (maxY < 0) maxY = long(maskRow);
            minY = long(maskRow);
          }
        }
      }
    }
    if (maxY >= 0) e = {minX, minY, maxX + 1, maxY + 1};
  }

  // Moves one row of coverage to the mask (a pixel half covered or more counts) and
  // widens [minX, maxX] by the covered columns; true when any is covered.
  bool take(const std::uint8_t* src, std::uint8_t* dst, std::size_t n, long x0, long& minX, long& maxX) const {
    std::uint8_t any = 0;
    if (replace) {
      for (std::size_t x = 0; x < n; ++x) {
        const std::uint8_t on = std::uint8_t(std::int8_t(src[x]) >> 7);
        dst[x] = on;
        any |= on;
      }
    } else {
      for (std::size_t x = 0; x < n; ++x) {
        const std::uint8_t on = std::uint8_t(std::int8_t(src[x]) >> 7);
        dst[x] |= on;
        any |= on;
      }
    }
    if (!any) return false;
    // Only ends that widen the extent are looked for.
    const std::size_t below = std::size_t(std::clamp<long>(minX - x0, 0, long(n)));
    const std::size_t first = firstCovered(src, below);
    if (first < below) minX = x0 + long(first);
    const std::size_t above = std::size_t(std::clamp<long>(maxX + 1 - x0, 0, long(n)));
    const std::size_t last = lastCovered(src + above, n - above);
    if (last < n - above) maxX = x0 + long(above + last);
    return true;
  }

  // The first and the last byte of 128 or more among n (n when there is none), eight at a time.
  static std::size_t firstCovered(const std::uint8_t* p, std::size_t n) {
    std::size_t i = 0;
    for (std::uint64_t w; i + 8 <= n && (std::memcpy(&w, p + i, 8), !(w & kHighBits));) i += 8;
    while (i < n && p[i] < 128) ++i;
    return i;
  }
  static std::size_t lastCovered(const std::uint8_t* p, std::size_t n) {
    std::size_t e = n;
    for (std::uint64_t w; e >= 8 && (std::memcpy(&w, p + e - 8, 8), !(w & kHighBits));) e -= 8;
    while (e > 0 && p[e - 1] < 128) --e;
    return e ? e - 1 : n;
  }
  static constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
};

// The path as a bitmap context's fill hands it to cairo: through the CTM into device
// space, then into memory coordinates, read back from a probe context. Null when cairo
// cannot take it.
cairo_path_t* maskCairoPath(const CGPath& path, CGPoint origin, std::size_t height) {
  PathData device;
  const CGAffineTransform ctm =
      CGAffineTransformConcat(CGAffineTransformMakeTranslation(-origin.x, -origin.y), CGAffineTransformIdentity);
  device.append(path.d, &ctm);
  cairo_surface_t* probe = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
  cairo_t* cr = cairo_create(probe);
  addDevicePath(cr, device, double(height));
  cairo_path_t* copied = cairo_copy_path(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(probe);
  if (copied && copied->status != CAIRO_STATUS_SUCCESS) {
    cairo_path_destroy(copied);
    return nullptr;
  }
  return copied;
}

}  // namespace

bool fillPathIntoMask(CGPathRef path, bool evenOdd, CGPoint origin, std::uint8_t* rows, std::size_t rowBytes,
                      std::size_t width, std::size_t height, PathMaskWrite write, PathMaskExtent* covered) {
  if (covered) *covered = {};
  if (!rows || width == 0 || height == 0 || rowBytes < width || height > std::size_t(1) << 30) return false;
  MaskFill fill;
  fill.evenOdd = evenOdd;
  fill.replace = write == PathMaskWrite::replace;
  fill.rows = rows;
  fill.rowBytes = rowBytes;
  fill.width = width;
  fill.height = height;
  if (path && !path->d.empty() && std::isfinite(origin.x) && std::isfinite(origin.y) && cairoAvailable())
    fill.path = maskCairoPath(*path, origin, height);
  if (!fill.path) {
    if (fill.replace)
      for (std::size_t i = 0; i < height; ++i) std::memset(rows + i * rowBytes, 0, width);
    return false;
  }
  const std::size_t bands = drawingBandCount(DeviceRect{0, 0, long(width), long(height)});
  fill.bandRows = (height + bands - 1) / bands;
  const std::size_t used = (height + fill.bandRows - 1) / fill.bandRows;
  fill.found.assign(used, PathMaskExtent{});
  runDrawingBands(used, [](void* f, std::size_t i) { static_cast<MaskFill*>(f)->band(i); }, &fill);
  cairo_path_destroy(fill.path);
  PathMaskExtent all;
  bool any = false;
  for (const PathMaskExtent& e : fill.found) {
    if (e.empty()) continue;
    all = any ? PathMaskExtent{std::min(all.x0, e.x0), std::min(all.y0, e.y0), std::max(all.x1, e.x1),
                               std::max(all.y1, e.y1)}
              : e;
    any = true;
  }
  if (covered) *covered = all;
  return any;
}

}  // namespace od
