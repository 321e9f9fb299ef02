// A path filled into a caller's one-byte mask. The path goes to cairo exactly as a bitmap
// context's fill hands it over (device space, then memory rows from the top, through a
// path copied from a probe), and cairo renders it without antialiasing into a buffer per
// band of rows; each band's rows then go to the mask, turned upside down, their runs
// noted on the way.
// Cairo's device offset moves whole pixels only, so a band renders its rows as one
// fill of the whole mask would.

#include "Platform/Quartz/PathMask.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Platform/Quartz/CGInternal.h"
#include "Platform/Quartz/CairoApi.h"

namespace od {
namespace {

// Cairo's image surfaces are at most this many pixels wide: wider masks go in strips.
constexpr std::size_t kMaskStripColumns = 16384;
// A band renders through a buffer of at most about this size, kept by its thread from one
// fill to the next (fresh pages cost a fault each); each part of a band hands cairo the
// whole path again.
constexpr std::size_t kMaskChunkBytes = std::size_t(1) << 20;
// The fill is bound by writing the mask: beyond a few bands the threads gain little, and
// every band more is one more chance to wait for a worker that a busy machine has put
// aside.
constexpr std::size_t kMaskMostBands = 4;

using MaskRun = std::pair<std::uint32_t, std::uint32_t>;

struct MaskFill {
  cairo_path_t* path = nullptr;
  bool evenOdd = false;
  bool replace = false;
  std::uint8_t* rows = nullptr;
  std::size_t rowBytes = 0, width = 0, height = 0;
  std::size_t bandRows = 0;
  bool wantRuns = false;
  std::vector<PathMaskExtent> found;  // per band
  // Per band and strip: the runs of the band's rows in memory order, and where each row's
  // runs begin (one more than the band's rows).
  struct StripRuns {
    std::vector<MaskRun> runs;
    std::vector<std::size_t> start;
  };
  std::vector<std::vector<StripRuns>> bandRuns;

  // Memory rows [first, end) (counted from the top, as cairo counts them).
  void band(std::size_t index) {
    const std::size_t first = index * bandRows, end = std::min(height, first + bandRows);
    PathMaskExtent& e = found[index];
    long minX = long(width), maxX = -1, minY = -1, maxY = -1;
    thread_local std::vector<std::uint8_t> buffer;
    thread_local std::vector<std::uint32_t> edges;
    for (std::size_t c0 = 0; c0 < width; c0 += kMaskStripColumns) {
      const std::size_t columns = std::min(kMaskStripColumns, width - c0);
      StripRuns* stripRuns = wantRuns ? &bandRuns[index][c0 / kMaskStripColumns] : nullptr;
      const std::size_t stride = std::size_t(cairo_format_stride_for_width(CAIRO_FORMAT_A8, int(columns)));
      const std::size_t chunk = std::clamp<std::size_t>(kMaskChunkBytes / stride, 1, std::max<std::size_t>(end - first, 1));
      buffer.resize(stride * chunk);
      edges.resize(columns + 1);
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
          if (stripRuns) stripRuns->start.push_back(stripRuns->runs.size());
          const std::uint8_t* src = buffer.data() + r * stride;
          std::uint8_t* dst = rows + maskRow * rowBytes + c0;
          const std::size_t k = replace ? takeRow<true>(src, dst, columns, edges.data())
                                        : takeRow<false>(src, dst, columns, edges.data());
          if (k == 0) continue;
          if (stripRuns)
            for (std::size_t i = 0; i < k; i += 2) stripRuns->runs.emplace_back(edges[i], edges[i + 1]);
          minX = std::min(minX, long(c0 + edges[0]));
          maxX = std::max(maxX, long(c0 + edges[k - 1]) - 1);
          if (maxY < 0) maxY = long(maskRow);
          minY = long(maskRow);
        }
      }
      if (stripRuns) stripRuns->start.push_back(stripRuns->runs.size());
    }
#if defined(__SSE2__)
    _mm_sfence();  // the streamed rows are in memory before the band is reported done
#endif
    if (maxY >= 0) e = {minX, minY, maxX + 1, maxY + 1};
  }

  // The mask's rows from the bottom, each row's runs of the strips joined where they touch.
  void collectRuns(PathMaskRuns& out) const {
    out.rowStart.assign(1, 0);
    out.runs.clear();
    for (std::size_t i = 0; i < height; ++i) {
      const std::size_t m = height - 1 - i, band = m / bandRows, k = m - band * bandRows;
      const std::size_t rowBegin = out.runs.size();
      for (std::size_t s = 0; s < bandRuns[band].size(); ++s) {
        const StripRuns& strip = bandRuns[band][s];
        const auto c0 = std::uint32_t(s * kMaskStripColumns);
        for (std::size_t j = strip.start[k]; j < strip.start[k + 1]; ++j) {
          const std::uint32_t first = strip.runs[j].first + c0, end = strip.runs[j].second + c0;
          if (out.runs.size() > rowBegin && out.runs.back().second == first) out.runs.back().second = end;
          else out.runs.emplace_back(first, end);
        }
      }
      out.rowStart.push_back(out.runs.size());
    }
  }

  // Moves one row of n bytes of coverage to the mask (a pixel half covered or more
  // counts) and writes the columns where covered runs begin and end, alternately, to edges
  // (room for n + 1); answers how many. Only locals carry the state: the mask's bytes may
  // alias anything else.
  template <bool Replace>
  static std::size_t takeRow(const std::uint8_t* src, std::uint8_t* dst, std::size_t n, std::uint32_t* edges) {
    std::uint32_t* e = edges;
    bool inRun = false;
    const auto one = [&](std::size_t x) {
      const std::uint8_t on = std::uint8_t(std::int8_t(src[x]) >> 7);
      if constexpr (Replace) dst[x] = on;
      else dst[x] |= on;
      if ((on != 0) != inRun) *e++ = std::uint32_t(x), inRun = !inRun;
    };
    std::size_t x = 0;
#if defined(__SSE2__)
    // Sixteen pixels at a time into aligned blocks of the mask. Replaced blocks are written
    // past the cache, which spares reading them in first: nothing reads the mask soon, the
    // runs and the extent standing for it.
    const std::size_t head = std::min(n, std::size_t(-reinterpret_cast<std::uintptr_t>(dst) & 15));
    for (; x < head; ++x) one(x);
    for (; x + 16 <= n; x += 16) {
      const __m128i on = _mm_cmplt_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x)), _mm_setzero_si128());
      auto* block = reinterpret_cast<__m128i*>(dst + x);
      if constexpr (Replace) _mm_stream_si128(block, on);
      else _mm_store_si128(block, _mm_or_si128(_mm_load_si128(block), on));
      const unsigned bits = unsigned(_mm_movemask_epi8(on));
      if (bits == (inRun ? 0xFFFFu : 0u)) continue;
      for (unsigned b = 0; b < 16; ++b)
        if (bool((bits >> b) & 1) != inRun) *e++ = std::uint32_t(x + b), inRun = !inRun;
    }
#endif
    for (; x < n; ++x) one(x);
    if (inRun) *e++ = std::uint32_t(n);
    return std::size_t(e - edges);
  }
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
                      std::size_t width, std::size_t height, PathMaskWrite write, PathMaskExtent* covered,
                      PathMaskRuns* runs) {
  if (covered) *covered = {};
  if (runs) *runs = {};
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
    if (runs) runs->rowStart.assign(height + 1, 0);
    return false;
  }
  const std::size_t bands = std::min(kMaskMostBands, drawingBandCount(DeviceRect{0, 0, long(width), long(height)}));
  fill.bandRows = (height + bands - 1) / bands;
  const std::size_t used = (height + fill.bandRows - 1) / fill.bandRows;
  fill.found.assign(used, PathMaskExtent{});
  fill.wantRuns = runs != nullptr;
  if (runs) fill.bandRuns.assign(used, std::vector<MaskFill::StripRuns>((width + kMaskStripColumns - 1) / kMaskStripColumns));
  runDrawingBands(used, [](void* f, std::size_t i) { static_cast<MaskFill*>(f)->band(i); }, &fill);
  cairo_path_destroy(fill.path);
  if (runs) fill.collectRuns(*runs);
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
