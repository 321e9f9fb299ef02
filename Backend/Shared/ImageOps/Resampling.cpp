#include "Backend/Shared/ImageOps/Resampling.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <numbers>

#include <type_traits>

#include "Backend/Shared/ImageOps/ResamplePlan.h"
#include "Backend/Shared/ImageRecord/MemoryAlerts.h"
#include "Backend/Utils/Files/FileServices.h"
#include "Backend/Utils/RowBands.h"
#include "Backend/Utils/ODQContexts.h"
#include "Platform/CarbonCore/HugePages.h"
#include "Platform/CarbonCore/MacMemory.h"

namespace od {

// ---- Filters ----------------------------------------------------------------------------

namespace {

double sinc(double t) {
  if (t == 0) return 1;
  const double x = std::numbers::pi * t;
  return std::sin(x) / x;
}

double hermite(double t) {
  t = std::fabs(t);
  return t < 1 ? (2 * t - 3) * t * t + 1 : 0;
}
double box(double t) { return t > -0.5 && t <= 0.5 ? 1 : 0; }
double triangle(double t) {
  t = std::fabs(t);
  return t < 1 ? 1 - t : 0;
}
double bell(double t) {
  t = std::fabs(t);
  if (t < 0.5) return 0.75 - t * t;
  if (t < 1.5) return 0.5 * (t - 1.5) * (t - 1.5);
  return 0;
}
double bSpline(double t) {
  t = std::fabs(t);
  if (t < 1) return 0.5 * t * t * t - t * t + 2.0 / 3.0;
  if (t < 2) return (2 - t) * (2 - t) * (2 - t) / 6;
  return 0;
}
double lanczos3(double t) { return std::fabs(t) < 3 ? sinc(t) * sinc(t / 3) : 0; }
double mitchell(double t) {
  t = std::fabs(t);
  if (t < 1) return (7 * t * t * t - 12 * t * t + 16.0 / 3.0) / 6;
  if (t < 2) return (-(7.0 / 3.0) * t * t * t + 12 * t * t - 20 * t + 32.0 / 3.0) / 6;
  return 0;
}

// Two parallel tables by filter index - 2.
using Kernel = double (*)(double);
constexpr Kernel kKernels[] = {hermite, box, triangle, bell, bSpline, sinc, lanczos3, mitchell};
constexpr double kSupports[] = {1.0, 0.5, 1.0, 1.5, 2.0, 1.0, 3.0, 2.0};

bool knownFilter(SInt32 index) { return index >= kFirstResampleFilter && index <= kLastResampleFilter; }

}  // namespace

double resampleFilterKernel(SInt32 filterIndex, double t) {
  return knownFilter(filterIndex) ? kKernels[filterIndex - kFirstResampleFilter](t) : 0;
}

double resampleFilterSupport(SInt32 filterIndex) {
  return knownFilter(filterIndex) ? kSupports[filterIndex - kFirstResampleFilter] : 0;
}

// ---- Contribution lists -----------------------------------------------------------------

SInt16 computeResampleContributions(std::int64_t n, std::int64_t m, SInt32 filterIndex, ResampleEdge edge,
                                    ResampleContributions* out) {
  if (!knownFilter(filterIndex)) return kResampleBadFilter;
  if (n < 1 || m < 1 || !out) return -50;
  const Kernel kernel = kKernels[filterIndex - kFirstResampleFilter];
  const double support = kSupports[filterIndex - kFirstResampleFilter];
  const double scale = double(m) / double(n);
  const bool reducing = scale < 1;
  const double radius = reducing ? support / scale : support;
  const double capacity = std::floor(2 * radius + 1);
  // Every list has room for the widest; a reduction so steep that the table would not
  // fit in memory is a memory failure, not a wrapped size.
  if (!(capacity * double(m) < double(std::int64_t(1) << 40))) return -108;
  try {
    out->capacity = std::int64_t(capacity);
    out->counts.assign(std::size_t(m), 0);
    out->entries.assign(std::size_t(m) * std::size_t(out->capacity), ResampleContribution{0, 0});
  } catch (const std::bad_alloc&) {
    return -108;
  }
  for (std::int64_t i = 0; i < m; ++i) {
    // The centre of destination pixel i in source pixels: pixel centres sit at
    // (index + 0.5), so i maps to (i + 0.5) / scale - 0.5. Taking i / scale instead
    // shifts the picture by half a source pixel minus half a destination pixel.
    const double centre = (double(i) + 0.5) / scale - 0.5;
    const auto first = std::int64_t(std::ceil(centre - radius));
    const auto last = std::int64_t(std::floor(centre + radius));
    ResampleContribution* list = out->entries.data() + std::size_t(i) * std::size_t(out->capacity);
    std::int64_t count = 0;
    double sum = 0;
    for (std::int64_t j = first; j <= last && count < out->capacity; ++j) {
      const double weight =
          reducing ? kernel((centre - double(j)) / (1.0 / scale)) / (1.0 / scale) : kernel(centre - double(j));
      std::int64_t pixel = j;
      if (pixel < 0) pixel = edge == ResampleEdge::mirror ? -pixel - 1 : 0;
      if (pixel >= n) pixel = edge == ResampleEdge::mirror ? 2 * n - pixel - 1 : n - 1;
      // A source narrower than the filter reaches past the mirrored pixel too.
      pixel = std::clamp<std::int64_t>(pixel, 0, n - 1);
      list[count++] = {pixel, weight};
      sum += weight;
    }
    // The weights of a list sum to 1: without this a flat area comes out brighter or
    // darker by the filter (the sinc filter's lists sum to up to 1.27).
    if (sum != 0)
      for (std::int64_t k = 0; k < count; ++k) list[k].weight /= sum;
    out->counts[std::size_t(i)] = count;
  }
  return 0;
}

// ---- Tables kept between calls ----------------------------------------------------------

namespace {

/// What one pass's table depends on: the lengths, the filter (0 for the nearest pixel),
/// the edge and the fixed-point shift (0 for lists of doubles).
struct TableKey {
  std::int64_t from = 0, to = 0;
  SInt32 filter = 0;
  ResampleEdge edge = ResampleEdge::mirror;
  int shift = 0;
  bool operator==(const TableKey&) const = default;
};

/// The tables of the last few passes, kept so that a run of pictures of one size (a
/// batch, a folder's thumbnails, the two axes of a square picture) makes its tables
/// once. A table is shared and never changed once kept; tables too large to be worth
/// keeping are made for their call alone.
template <class Table>
class RecentTables {
 public:
  std::shared_ptr<const Table> find(const TableKey& key) {
    std::lock_guard<std::mutex> hold(mutex_);
    for (auto it = kept_.begin(); it != kept_.end(); ++it)
      if (it->key == key) {
        Entry entry = *it;
        kept_.erase(it);
        kept_.push_front(entry);
        return entry.table;
      }
    return nullptr;
  }
  void keep(const TableKey& key, std::shared_ptr<const Table> table, std::size_t bytes) {
    if (bytes > kMaximumBytes / 4) return;
    std::lock_guard<std::mutex> hold(mutex_);
    for (const Entry& e : kept_)
      if (e.key == key) return;  // made at the same time on another thread
    kept_.push_front({key, std::move(table), bytes});
    bytes_ += bytes;
    while (kept_.size() > kMaximumTables || bytes_ > kMaximumBytes) {
      bytes_ -= kept_.back().bytes;
      kept_.pop_back();
    }
  }

 private:
  static constexpr std::size_t kMaximumTables = 8, kMaximumBytes = std::size_t(32) << 20;
  struct Entry {
    TableKey key;
    std::shared_ptr<const Table> table;
    std::size_t bytes;
  };
  std::mutex mutex_;
  std::deque<Entry> kept_;
  std::size_t bytes_ = 0;
};

std::size_t bytesOf(const FixedTaps& t) {
  return t.start.size() * sizeof t.start[0] + t.pixel.size() * sizeof t.pixel[0] +
         t.weight.size() * sizeof t.weight[0];
}

std::size_t bytesOf(const ResampleContributions& c) {
  return c.counts.size() * sizeof c.counts[0] + c.entries.size() * sizeof c.entries[0];
}

/// The kept table of the key, or the one make (SInt16(Table*)) builds, then kept: 0, or
/// make's error, or -108 without memory.
template <class Table, class Make>
SInt16 recentTable(RecentTables<Table>& recent, const TableKey& key, const Make& make,
                   std::shared_ptr<const Table>* out) {
  try {
    if ((*out = recent.find(key))) return 0;
    auto table = std::make_shared<Table>();
    if (const SInt16 err = make(table.get())) return err;
    recent.keep(key, table, bytesOf(*table));
    *out = std::move(table);
  } catch (const std::bad_alloc&) {
    return -108;
  }
  return 0;
}

RecentTables<FixedTaps>& recentTaps() {
  static RecentTables<FixedTaps> recent;
  return recent;
}

RecentTables<ResampleContributions>& recentLists() {
  static RecentTables<ResampleContributions> recent;
  return recent;
}

}  // namespace

// ---- Row bands over the cores -----------------------------------------------------------

namespace {

/// The threads a pass over rows of costPerRow may use: the band setting (or one per
/// core), at most one per row, and none below about 2^17 operations a thread.
unsigned bandThreads(std::int64_t rows, double costPerRow) {
  const double threads = double(rowBandThreads());
  const double byCost = std::max(1.0, double(rows) * costPerRow / 131072.0);
  return unsigned(std::min<double>({threads, double(std::max<std::int64_t>(rows, 1)), byCost}));
}

/// Runs work(begin, end, band) over [0, rows) in `threads` contiguous bands on the
/// process's pool, band 0 on the calling thread.
template <class Work>
void forEachIndexedBand(std::int64_t rows, unsigned threads, const Work& work) {
  if (rows <= 0) return;
  threads = std::max(1u, threads);
  const std::int64_t per = rows / threads, extra = rows % threads;
  forPoolTasks(threads, [&](std::size_t band) {
    const std::int64_t t = std::int64_t(band);
    const std::int64_t begin = t * per + std::min(t, extra);
    work(begin, begin + per + (t < extra ? 1 : 0), unsigned(band));
  });
}

/// Runs work(begin, end) over [0, rows) in contiguous bands, one per thread.
template <class Work>
void forEachRowBand(std::int64_t rows, double costPerRow, const Work& work) {
  forEachIndexedBand(rows, bandThreads(rows, costPerRow),
                     [&work](std::int64_t begin, std::int64_t end, unsigned) { work(begin, end); });
}

// ---- The fixed-point passes -------------------------------------------------------------

template <class T>
struct Fixed;
template <>
struct Fixed<std::uint8_t> {
  using Acc = std::int32_t;
  static constexpr int shift = 14;
};
template <>
struct Fixed<std::uint16_t> {
  using Acc = std::int64_t;
  static constexpr int shift = 20;
};

template <class T, class Acc>
inline T clampShifted(Acc a, int shift) {
  if (a <= 0) return 0;
  const Acc v = a >> shift;
  return v >= Acc(std::numeric_limits<T>::max()) ? std::numeric_limits<T>::max() : T(v);
}

/// Rows [y0, y1): every destination pixel the weighted sum of its list's source pixels.
template <class T>
void horizontalPass(const std::uint8_t* source, std::int64_t sourceBytesPerRow, std::uint8_t* work,
                    std::int64_t workBytesPerRow, std::int64_t width, const FixedTaps& taps, std::int64_t y0,
                    std::int64_t y1) {
  using Acc = typename Fixed<T>::Acc;
  constexpr int shift = Fixed<T>::shift;
  const std::int64_t* start = taps.start.data();
  const std::int64_t* pixel = taps.pixel.data();
  const std::int32_t* weight = taps.weight.data();
  for (std::int64_t y = y0; y < y1; ++y) {
    const T* in = reinterpret_cast<const T*>(source + y * sourceBytesPerRow);
    T* out = reinterpret_cast<T*>(work + y * workBytesPerRow);
    for (std::int64_t x = 0; x < width; ++x) {
      Acc a0 = 0, a1 = 0, a2 = 0, a3 = 0;
      for (std::int64_t k = start[x]; k < start[x + 1]; ++k) {
        const T* p = in + pixel[k] * 4;
        const Acc w = weight[k];
        a0 += w * p[0];
        a1 += w * p[1];
        a2 += w * p[2];
        a3 += w * p[3];
      }
      out[4 * x] = clampShifted<T>(a0, shift);
      out[4 * x + 1] = clampShifted<T>(a1, shift);
      out[4 * x + 2] = clampShifted<T>(a2, shift);
      out[4 * x + 3] = clampShifted<T>(a3, shift);
    }
  }
}

// 8-bit components sum in float: every product of an integer weight (below 2^15) and a
// component (below 2^8), and every sum of a list's products, is an integer below 2^24,
// which float holds exactly, so the result is the integer one, bit for bit, while the
// four components of a pixel go through one vector operation.
using Float4 = float __attribute__((vector_size(16)));
using Byte4 = std::uint8_t __attribute__((vector_size(4)));

inline std::uint8_t clampShiftedExact(float sum) { return clampShifted<std::uint8_t>(std::int32_t(sum), 14); }

template <>
void horizontalPass<std::uint8_t>(const std::uint8_t* source, std::int64_t sourceBytesPerRow, std::uint8_t* work,
                                  std::int64_t workBytesPerRow, std::int64_t width, const FixedTaps& taps,
                                  std::int64_t y0, std::int64_t y1) {
  const std::int64_t* start = taps.start.data();
  const std::int64_t* pixel = taps.pixel.data();
  const std::int32_t* weight = taps.weight.data();
  for (std::int64_t y = y0; y < y1; ++y) {
    const std::uint8_t* in = source + y * sourceBytesPerRow;
    std::uint8_t* out = work + y * workBytesPerRow;
    for (std::int64_t x = 0; x < width; ++x) {
      Float4 sum = {0, 0, 0, 0};
      for (std::int64_t k = start[x]; k < start[x + 1]; ++k) {
        Byte4 p;
        std::memcpy(&p, in + pixel[k] * 4, 4);
        sum += __builtin_convertvector(p, Float4) * float(weight[k]);
      }
      for (int c = 0; c < 4; ++c) out[4 * x + c] = clampShiftedExact(sum[c]);
    }
  }
}

/// Destination rows [y0, y1): each row the weighted sum of whole work rows, summed row
/// by row into one accumulator row. The work holds source rows from workFirstRow on.
/// False (no row written) when the accumulator row cannot be had.
template <class T>
bool verticalPass(const std::uint8_t* work, std::int64_t workFirstRow, std::int64_t workBytesPerRow,
                  std::uint8_t* destination, std::int64_t destinationBytesPerRow, std::int64_t width,
                  const FixedTaps& taps, std::int64_t y0, std::int64_t y1) {
  // 8-bit sums in float as in the horizontal pass, 16-bit ones in 64-bit integers.
  using Acc = std::conditional_t<sizeof(T) == 1, float, typename Fixed<T>::Acc>;
  constexpr int shift = Fixed<T>::shift;
  const std::size_t samples = std::size_t(width) * 4;
  std::unique_ptr<Acc[]> sums(new (std::nothrow) Acc[samples]);
  if (!sums) return false;
  Acc* acc = sums.get();
  for (std::int64_t y = y0; y < y1; ++y) {
    std::fill(acc, acc + samples, Acc(0));
    for (std::int64_t k = taps.start[std::size_t(y)]; k < taps.start[std::size_t(y) + 1]; ++k) {
      const T* in =
          reinterpret_cast<const T*>(work + (taps.pixel[std::size_t(k)] - workFirstRow) * workBytesPerRow);
      const Acc w = Acc(taps.weight[std::size_t(k)]);
      for (std::size_t i = 0; i < samples; ++i) acc[i] += w * Acc(in[i]);
    }
    T* out = reinterpret_cast<T*>(destination + y * destinationBytesPerRow);
    if constexpr (sizeof(T) == 1)
      for (std::size_t i = 0; i < samples; ++i) out[i] = clampShiftedExact(acc[i]);
    else
      for (std::size_t i = 0; i < samples; ++i) out[i] = clampShifted<T>(acc[i], shift);
  }
  return true;
}

/// A resampling made ready: its sizes, both passes' integer taps and how the passes run.
struct ResampleSetup {
  bool wide = false;
  std::int64_t sourceHeight = 0, destinationWidth = 0, destinationHeight = 0;
  std::shared_ptr<const FixedTaps> horizontal, vertical;
  double horizontalCost = 0, verticalCost = 0;
  PassPlan plan;
  /// The rows of destinationWidth pixels the work image must hold.
  std::int64_t workRows() const {
    return plan.whole ? sourceHeight : std::int64_t(plan.threads) * plan.rowsPerThread;
  }
};

/// Checks the sizes of a resampling and makes its taps and plan: 0, kResampleBadFilter,
/// -50 for sizes below 1 or rows too short for their width, -108 without memory.
SInt16 setUpResample(std::int64_t sourceWidth, std::int64_t sourceHeight, std::int64_t sourceBytesPerRow,
                     SInt32 bitsPerPixel, std::int64_t destinationWidth, std::int64_t destinationHeight,
                     std::int64_t workBytesPerRow, std::int64_t destinationBytesPerRow, SInt32 filterIndex,
                     ResampleSetup* setup) {
  if (!knownFilter(filterIndex)) return kResampleBadFilter;
  setup->wide = bitsPerPixel == 64;
  const std::int64_t pixelBytes = setup->wide ? 8 : 4;
  auto rowFits = [&](std::int64_t width, std::int64_t rowBytes) {
    std::int64_t need = 0;
    return width >= 1 && !__builtin_mul_overflow(width, pixelBytes, &need) && rowBytes >= need;
  };
  if (sourceHeight < 1 || destinationHeight < 1 || !rowFits(sourceWidth, sourceBytesPerRow) ||
      !rowFits(destinationWidth, workBytesPerRow) || !rowFits(destinationWidth, destinationBytesPerRow))
    return -50;
  setup->sourceHeight = sourceHeight;
  setup->destinationWidth = destinationWidth;
  setup->destinationHeight = destinationHeight;
  const int shift = setup->wide ? Fixed<std::uint16_t>::shift : Fixed<std::uint8_t>::shift;
  auto makeTaps = [&](std::int64_t from, std::int64_t to, std::shared_ptr<const FixedTaps>* taps) -> SInt16 {
    return recentTable(recentTaps(), TableKey{from, to, filterIndex, ResampleEdge::mirror, shift},
                       [&](FixedTaps* made) -> SInt16 {
                         ResampleContributions lists;
                         if (SInt16 err = computeResampleContributions(from, to, filterIndex, ResampleEdge::mirror,
                                                                       &lists))
                           return err;
                         return makeFixedTaps(lists, shift, made) ? 0 : -108;
                       },
                       taps);
  };
  if (SInt16 err = makeTaps(sourceWidth, destinationWidth, &setup->horizontal)) return err;
  if (SInt16 err = makeTaps(sourceHeight, destinationHeight, &setup->vertical)) return err;
  setup->horizontalCost = double(setup->horizontal->pixel.size()) * 4;
  setup->verticalCost =
      double(setup->vertical->pixel.size()) / double(destinationHeight) * double(destinationWidth) * 4;
  const double chunkCost =
      setup->verticalCost + setup->horizontalCost * double(sourceHeight) / double(destinationHeight);
  try {
    setup->plan = planPasses(*setup->vertical, sourceHeight, destinationHeight, workBytesPerRow,
                             bandThreads(destinationHeight, chunkCost));
  } catch (const std::bad_alloc&) {
    return -108;
  }
  return 0;
}

/// False when a vertical pass could not get its row of sums.
template <class T>
bool runPasses(const ResampleSetup& s, const std::uint8_t* source, std::int64_t sourceBytesPerRow,
               std::uint8_t* work, std::int64_t workBytesPerRow, std::uint8_t* destination,
               std::int64_t destinationBytesPerRow) {
  if (s.plan.whole) {
    forEachRowBand(s.sourceHeight, s.horizontalCost, [&](std::int64_t y0, std::int64_t y1) {
      horizontalPass<T>(source, sourceBytesPerRow, work, workBytesPerRow, s.destinationWidth, *s.horizontal, y0, y1);
    });
    std::atomic<bool> complete{true};
    forEachRowBand(s.destinationHeight, s.verticalCost, [&](std::int64_t y0, std::int64_t y1) {
      if (!verticalPass<T>(work, 0, workBytesPerRow, destination, destinationBytesPerRow, s.destinationWidth,
                           *s.vertical, y0, y1))
        complete = false;
    });
    return complete;
  }
  std::atomic<bool> complete{true};
  forEachIndexedBand(s.destinationHeight, s.plan.threads, [&](std::int64_t y0, std::int64_t y1, unsigned band) {
    std::uint8_t* rows = work + std::int64_t(band) * s.plan.rowsPerThread * workBytesPerRow;
    for (std::int64_t c0 = y0; c0 < y1; c0 += s.plan.chunkRows) {
      const std::int64_t c1 = std::min(y1, c0 + s.plan.chunkRows);
      const SourceRowSpan span = sourceRowsOf(*s.vertical, c0, c1);
      if (span.last < span.first) continue;
      horizontalPass<T>(source + span.first * sourceBytesPerRow, sourceBytesPerRow, rows, workBytesPerRow,
                        s.destinationWidth, *s.horizontal, 0, span.last - span.first + 1);
      if (!verticalPass<T>(rows, span.first, workBytesPerRow, destination, destinationBytesPerRow,
                           s.destinationWidth, *s.vertical, c0, c1)) {
        complete = false;
        return;
      }
    }
  });
  return complete;
}

/// Runs a resampling made ready through a work image of setup.workRows() rows or more;
/// -50 when a buffer is missing, -108 when a pass runs out of memory.
SInt16 resampleWith(const ResampleSetup& setup, const void* sourcePixels, std::int64_t sourceBytesPerRow,
                    void* workPixels, std::int64_t workBytesPerRow, void* destinationPixels,
                    std::int64_t destinationBytesPerRow) {
  if (!sourcePixels || !workPixels || !destinationPixels) return -50;
  const auto* source = static_cast<const std::uint8_t*>(sourcePixels);
  auto* work = static_cast<std::uint8_t*>(workPixels);
  auto* destination = static_cast<std::uint8_t*>(destinationPixels);
  const bool complete =
      setup.wide ? runPasses<std::uint16_t>(setup, source, sourceBytesPerRow, work, workBytesPerRow, destination,
                                            destinationBytesPerRow)
                 : runPasses<std::uint8_t>(setup, source, sourceBytesPerRow, work, workBytesPerRow, destination,
                                           destinationBytesPerRow);
  return complete ? 0 : -108;
}

}  // namespace

SInt16 resampleSeparable(const void* sourcePixels, void* workPixels, void* destinationPixels,
                         std::int64_t sourceWidth, std::int64_t sourceHeight, std::int64_t sourceBytesPerRow,
                         SInt32 bitsPerPixel, std::int64_t destinationWidth, std::int64_t destinationHeight,
                         std::int64_t workBytesPerRow, std::int64_t destinationBytesPerRow, SInt32 filterIndex) {
  ResampleSetup setup;
  if (const SInt16 err = setUpResample(sourceWidth, sourceHeight, sourceBytesPerRow, bitsPerPixel, destinationWidth,
                                       destinationHeight, workBytesPerRow, destinationBytesPerRow, filterIndex,
                                       &setup))
    return err;
  // The work image given holds every source row: enough for either plan.
  return resampleWith(setup, sourcePixels, sourceBytesPerRow, workPixels, workBytesPerRow, destinationPixels,
                      destinationBytesPerRow);
}

CGContextRef createResampledContext(ODBContextManager* context, CGContextRef source, std::int64_t width,
                                    std::int64_t height, SInt32 filterIndex, bool lockWork, SInt32 reportMode) {
  if (!source || width < 1 || height < 1 || width > INT32_MAX || height > INT32_MAX) return nullptr;
  const std::size_t bitsPerPixel = CGBitmapContextGetBitsPerPixel(source);
  const auto destinationRowBytes = std::int64_t(bitsPerPixel / 8 * std::size_t(width));
  const auto sourceRowBytes = std::int64_t(CGBitmapContextGetBytesPerRow(source));
  ResampleSetup setup;
  if (const SInt16 err = setUpResample(std::int64_t(CGBitmapContextGetWidth(source)),
                                       std::int64_t(CGBitmapContextGetHeight(source)), sourceRowBytes,
                                       SInt32(bitsPerPixel), width, height, destinationRowBytes, destinationRowBytes,
                                       filterIndex, &setup)) {
    reportFileError(context, err, "", reportMode);
    return nullptr;
  }
  CGPtr<CGContext> destination(CGBitmapContextCreate(
      nullptr, std::size_t(width), std::size_t(height), CGBitmapContextGetBitsPerComponent(source),
      std::size_t(destinationRowBytes), CGBitmapContextGetColorSpace(source), CGBitmapContextGetBitmapInfo(source)));
  if (!destination) return nullptr;
  // The work image holds the rows the passes need at once: a few per thread for
  // pictures of many rows, every source row otherwise.
  std::uint64_t workSize = 0;
  if (__builtin_mul_overflow(std::uint64_t(setup.workRows()), std::uint64_t(destinationRowBytes), &workSize))
    workSize = UINT64_MAX;
  Handle work = nullptr;
  if (!allocateHandleWithAlert(context, &work, workSize, 4096, reportMode)) return nullptr;
  if (lockWork) HLock(work);
  adviseFreshPictureHugePages(*work, std::size_t(workSize));
  adviseFreshPictureHugePages(CGBitmapContextGetData(destination.get()), ODQGetBitmapContextDataSize(destination.get()));
  const SInt16 err = resampleWith(setup, CGBitmapContextGetData(source), sourceRowBytes, *work, destinationRowBytes,
                                  CGBitmapContextGetData(destination.get()), destinationRowBytes);
  DisposeHandle(work);
  if (err == 0) return destination.take();
  reportFileError(context, err, "", reportMode);
  return nullptr;
}

// ---- Linear light -----------------------------------------------------------------------

namespace {

constexpr double kGamma = 2.2;

/// Where the colour components of an RGB context of 32 or 64 bits per pixel are.
struct ColourLayout {
  std::uint8_t* base = nullptr;
  std::int64_t width = 0, height = 0, rowBytes = 0;
  bool wide = false;
  int first = 0;  // index of red among the four components
};

bool colourLayoutOf(CGContextRef c, ColourLayout* layout) {
  if (!c || CGColorSpaceGetModel(CGBitmapContextGetColorSpace(c)) != kCGColorSpaceModelRGB) return false;
  const std::size_t bpp = CGBitmapContextGetBitsPerPixel(c), bpc = CGBitmapContextGetBitsPerComponent(c);
  if (!((bpp == 32 && bpc == 8) || (bpp == 64 && bpc == 16))) return false;
  layout->base = static_cast<std::uint8_t*>(CGBitmapContextGetData(c));
  layout->width = std::int64_t(CGBitmapContextGetWidth(c));
  layout->height = std::int64_t(CGBitmapContextGetHeight(c));
  layout->rowBytes = std::int64_t(CGBitmapContextGetBytesPerRow(c));
  layout->wide = bpp == 64;
  const CGImageAlphaInfo alpha = CGBitmapContextGetAlphaInfo(c);
  layout->first = alpha == kCGImageAlphaPremultipliedFirst || alpha == kCGImageAlphaFirst ||
                          alpha == kCGImageAlphaNoneSkipFirst
                      ? 1
                      : 0;
  return layout->base != nullptr;
}

unsigned componentAt(const ColourLayout& l, std::int64_t x, std::int64_t y, int c) {
  const std::uint8_t* row = l.base + y * l.rowBytes;
  if (!l.wide) return row[x * 4 + l.first + c];
  const std::uint8_t* p = row + (x * 4 + l.first + c) * 2;
  return unsigned(p[0] | p[1] << 8);
}

void setComponentAt(const ColourLayout& l, std::int64_t x, std::int64_t y, int c, unsigned v) {
  std::uint8_t* row = l.base + y * l.rowBytes;
  if (!l.wide) {
    row[x * 4 + l.first + c] = std::uint8_t(v);
    return;
  }
  std::uint8_t* p = row + (x * 4 + l.first + c) * 2;
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
}

/// The powers v^gamma of every component value (0..maximum), made once for each
/// component size. May throw std::bad_alloc.
const std::vector<double>& powerTable(bool wide) {
  auto make = [](std::size_t maximum) {
    std::vector<double> table(maximum + 1);
    for (std::size_t v = 0; v < table.size(); ++v) table[v] = std::pow(double(v), kGamma);
    return table;
  };
  if (wide) {
    static const std::vector<double> table = make(65535);
    return table;
  }
  static const std::vector<double> table = make(255);
  return table;
}

/// The same powers divided by the largest one, as floats. May throw std::bad_alloc.
const std::vector<float>& unitPowerTable(bool wide) {
  auto make = [](const std::vector<double>& powers) {
    std::vector<float> table(powers.size());
    for (std::size_t v = 0; v < table.size(); ++v) table[v] = float(powers[v] / powers.back());
    return table;
  };
  if (wide) {
    static const std::vector<float> table = make(powerTable(true));
    return table;
  }
  static const std::vector<float> table = make(powerTable(false));
  return table;
}

/// Back from linear light: 0 and below give 0, the maximum and above the maximum,
/// others truncated. A value within rounding noise below a whole number counts as that
/// number, so that white comes back as white.
unsigned fromLinear(double linear, double maximum) {
  if (!(linear > 0)) return 0;
  const double v = std::pow(linear, 1 / kGamma) + maximum * 1e-6;
  if (v >= maximum) return unsigned(maximum);
  return unsigned(v);
}

}  // namespace

bool reduceHalfLinearLight(CGContextRef source, CGContextRef destination) {
  ColourLayout s, d;
  if (!colourLayoutOf(source, &s) || !colourLayoutOf(destination, &d) || s.wide != d.wide) return false;
  const std::int64_t width = s.width / 2, height = s.height / 2;
  if (d.width < width || d.height < height) return false;
  const double maximum = s.wide ? 65535 : 255;
  const std::vector<double>* powers = nullptr;
  try {
    powers = &powerTable(s.wide);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const std::vector<double>& table = *powers;
  forEachRowBand(height, double(width) * 12, [&](std::int64_t y0, std::int64_t y1) {
    for (std::int64_t y = y0; y < y1; ++y)
      for (std::int64_t x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c) {
          const double sum = table[componentAt(s, 2 * x, 2 * y, c)] + table[componentAt(s, 2 * x + 1, 2 * y, c)] +
                             table[componentAt(s, 2 * x, 2 * y + 1, c)] +
                             table[componentAt(s, 2 * x + 1, 2 * y + 1, c)];
          setComponentAt(d, x, y, c, fromLinear(sum * 0.25, maximum));
        }
  });
  return true;
}

namespace {

/// One separable pass over float pixels of four components (the fourth unused).
void floatPass(const float* in, std::int64_t inStride, std::int64_t inStep, float* out, std::int64_t outStride,
               std::int64_t outStep, std::int64_t lines, const ResampleContributions& lists) {
  const std::int64_t positions = std::int64_t(lists.counts.size());
  forEachRowBand(lines, double(lists.entries.size()) * 3, [&](std::int64_t l0, std::int64_t l1) {
    for (std::int64_t l = l0; l < l1; ++l)
      for (std::int64_t i = 0; i < positions; ++i) {
        const ResampleContribution* list = lists.list(std::size_t(i));
        float r = 0, g = 0, b = 0;
        for (std::int64_t k = 0; k < lists.counts[std::size_t(i)]; ++k) {
          const float* p = in + l * inStride + list[k].pixel * inStep;
          const auto w = float(list[k].weight);
          r += w * p[0], g += w * p[1], b += w * p[2];
        }
        float* q = out + l * outStride + i * outStep;
        q[0] = r, q[1] = g, q[2] = b, q[3] = 0;
      }
  });
}

/// The nearest-pixel lists of the drawing path without interpolation: the source
/// pixel whose area holds the destination pixel's centre.
void nearestContributions(std::int64_t n, std::int64_t m, ResampleContributions* out) {
  out->capacity = 1;
  out->counts.assign(std::size_t(m), 1);
  out->entries.resize(std::size_t(m));
  for (std::int64_t i = 0; i < m; ++i) {
    const auto j = std::int64_t(std::floor((double(i) + 0.5) * double(n) / double(m)));
    out->entries[std::size_t(i)] = {std::clamp<std::int64_t>(j, 0, n - 1), 1.0};
  }
}

using FloatBuffer = std::unique_ptr<float[]>;

FloatBuffer newFloats(std::int64_t width, std::int64_t height) {
  std::size_t count = 0;
  if (__builtin_mul_overflow(std::size_t(width), std::size_t(height), &count) ||
      __builtin_mul_overflow(count, std::size_t(4), &count))
    return nullptr;
  return FloatBuffer(new (std::nothrow) float[count]);
}

}  // namespace

bool resampleLinearLight(CGContextRef source, CGContextRef destination, SInt32 algorithm, bool /*antialias*/) {
  ColourLayout s, d;
  if (!colourLayoutOf(source, &s) || !colourLayoutOf(destination, &d) || s.wide != d.wide) return false;
  const double maximum = s.wide ? 65535 : 255;
  const std::vector<float>* powers = nullptr;
  try {
    powers = &unitPowerTable(s.wide);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const std::vector<float>& table = *powers;
  // The triangle of bilinear drawing, or Lanczos 3; 0 keys the nearest pixel's lists.
  const SInt32 filter = algorithm == 1 ? 0 : algorithm == 2 ? 4 : 8;
  auto lists = [&](std::int64_t from, std::int64_t to, std::shared_ptr<const ResampleContributions>* out) {
    return recentTable(recentLists(), TableKey{from, to, filter, ResampleEdge::clamp, 0},
                       [&](ResampleContributions* made) -> SInt16 {
                         if (filter != 0) return computeResampleContributions(from, to, filter, ResampleEdge::clamp, made);
                         nearestContributions(from, to, made);
                         return 0;
                       },
                       out);
  };
  std::shared_ptr<const ResampleContributions> across, down;
  if (lists(s.width, d.width, &across) || lists(s.height, d.height, &down)) return false;
  const double maxPower = std::pow(maximum, kGamma);

  FloatBuffer linear = newFloats(s.width, s.height);
  if (!linear) return false;
  forEachRowBand(s.height, double(s.width) * 3, [&](std::int64_t y0, std::int64_t y1) {
    for (std::int64_t y = y0; y < y1; ++y)
      for (std::int64_t x = 0; x < s.width; ++x) {
        float* p = linear.get() + (y * s.width + x) * 4;
        for (int c = 0; c < 3; ++c) p[c] = table[componentAt(s, x, y, c)];
        p[3] = 0;
      }
  });
  FloatBuffer across_ = newFloats(d.width, s.height);
  FloatBuffer result = across_ ? newFloats(d.width, d.height) : nullptr;
  if (!result) return false;
  floatPass(linear.get(), s.width * 4, 4, across_.get(), d.width * 4, 4, s.height, *across);
  linear.reset();
  floatPass(across_.get(), 4, d.width * 4, result.get(), 4, d.width * 4, d.width, *down);
  across_.reset();
  forEachRowBand(d.height, double(d.width) * 12, [&](std::int64_t y0, std::int64_t y1) {
    for (std::int64_t y = y0; y < y1; ++y)
      for (std::int64_t x = 0; x < d.width; ++x) {
        const float* p = result.get() + (y * d.width + x) * 4;
        for (int c = 0; c < 3; ++c) setComponentAt(d, x, y, c, fromLinear(double(p[c]) * maxPower, maximum));
      }
  });
  return true;
}

void drawContextScaledLinear(CGContextRef source, CGContextRef destination, bool gammaAware, SInt32 algorithm,
                             bool antialias, CGRect destinationRect) {
  if (!source || !destination) return;
  if (gammaAware) {
    const auto halfWidth = double(CGBitmapContextGetWidth(source) / 2);
    const auto halfHeight = double(CGBitmapContextGetHeight(source) / 2);
    // Contexts the linear-light workers do not take (not RGB) are drawn plainly.
    if (destinationRect.size.width == halfWidth && destinationRect.size.height == halfHeight) {
      if (reduceHalfLinearLight(source, destination)) return;
    } else if (resampleLinearLight(source, destination, algorithm, antialias)) {
      return;
    }
  }
  if (source != destination) {
    // The drawing reads the source's own pixels: they do not change while it runs.
    ODQCopyContextRect(source, destination, nullptr, ODQGetBitmapContextBounds(source), destinationRect);
    return;
  }
  CGPtr<CGImage> image(CGBitmapContextCreateImage(source));
  if (image) ODQDrawImageInBands(destination, image.get(), destinationRect);
}

}  // namespace od
