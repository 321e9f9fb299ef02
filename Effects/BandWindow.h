// Neighbourhood filters that write an image in place, in bands of rows over the cores,
// while every result comes from the unchanged input. A band keeps copies of the rows of
// its window (the rows within the radius of the one being written, clamped to the
// image) in a ring, a row being copied when it enters the window, before anything above
// it is written; the rows of neighbouring bands it reads are copied before any band
// starts. A window row may carry a margin of pad pixels on either side holding copies
// of the row's first and last pixel, so that a kernel reads past the edges without
// tests.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "Backend/Utils/RowBands.h"

namespace od {

/// The image a band window reads and its kernel writes: rows of samplesPerRow Sample
/// values, samplesPerPixel to a pixel, rowBytes apart.
struct BandImage {
  std::uint8_t* base = nullptr;
  std::size_t rowBytes = 0, height = 0, samplesPerRow = 0, samplesPerPixel = 1;
  std::uint8_t* row(std::size_t y) const { return base + y * rowBytes; }
};

template <class Sample>
class BandWindow {
 public:
  BandWindow(const BandImage& image, std::size_t first, std::size_t end, std::size_t radius, std::size_t pad)
      : image_(image), first_(first), end_(end), radius_(radius), pad_(pad * image.samplesPerPixel),
        n_(image.samplesPerRow), stride_(n_ + 2 * pad_) {}

  /// Allocates the copies (throws std::bad_alloc when they cannot be had).
  void allocate() {
    outside_.resize(2 * radius_ * n_);
    ring_.resize((2 * radius_ + 1) * stride_);
  }
  /// Copies the rows of the band's neighbours it reads (before any band writes).
  void saveOutsideRows() {
    for (long k = 0; k < long(radius_); ++k) {
      saveIfOutside(long(first_) - long(radius_) + k);
      saveIfOutside(long(end_) + k);
    }
  }
  /// Loads the window of the band's first row.
  void start() {
    y_ = long(first_);
    for (long yy = y_ - long(radius_); yy <= y_ + long(radius_); ++yy) load(yy);
  }
  /// The copy of image row yy, within the radius of the current row; with a margin, the
  /// first pixel of the row lies pad pixels in.
  const Sample* row(long yy) const { return ring_.data() + slot(yy) * stride_; }
  /// Moves to the next row: the row radius + 1 below enters the window in place of the
  /// one radius above the current row.
  void advance() {
    ++y_;
    if (y_ < long(end_)) load(y_ + long(radius_));
  }
  std::size_t first() const { return first_; }
  std::size_t end() const { return end_; }

 private:
  long clampRow(long yy) const { return std::clamp<long>(yy, 0, long(image_.height) - 1); }
  std::size_t slot(long yy) const { return std::size_t(yy - long(first_) + long(radius_)) % (2 * radius_ + 1); }
  bool outsideBand(long c) const { return c < long(first_) || c >= long(end_); }
  /// Where the copy of an image row outside the band is kept: the radius rows before
  /// the band, then the radius rows after it.
  Sample* outsideCopy(long c) {
    const std::size_t index = c < long(first_) ? std::size_t(c - (long(first_) - long(radius_)))
                                               : radius_ + std::size_t(c - long(end_));
    return outside_.data() + index * n_;
  }
  std::size_t bytes() const { return n_ * sizeof(Sample); }
  void saveIfOutside(long yy) {
    const long c = clampRow(yy);
    if (outsideBand(c)) std::memcpy(outsideCopy(c), image_.row(std::size_t(c)), bytes());
  }
  void load(long yy) {
    const long c = clampRow(yy);
    Sample* into = ring_.data() + slot(yy) * stride_;
    const void* from = outsideBand(c) ? static_cast<const void*>(outsideCopy(c)) : image_.row(std::size_t(c));
    std::memcpy(into + pad_, from, bytes());
    if (pad_ == 0 || n_ == 0) return;
    const std::size_t perPixel = image_.samplesPerPixel;
    for (std::size_t m = 0; m < pad_; m += perPixel) {
      std::memcpy(into + m, into + pad_, perPixel * sizeof(Sample));
      std::memcpy(into + pad_ + n_ + m, into + pad_ + n_ - perPixel, perPixel * sizeof(Sample));
    }
  }

  BandImage image_;
  std::size_t first_, end_, radius_, pad_, n_, stride_;
  long y_ = 0;
  std::vector<Sample> outside_, ring_;
};

/// Runs kernel(window, band) for every band of the plan, each on a window of radius
/// rows with pad pixels of margin, started on the band's first row; false (nothing
/// changed) when the windows cannot be had.
template <class Sample, class Kernel>
bool runBandWindows(const BandImage& image, const std::vector<std::pair<std::size_t, std::size_t>>& plan,
                    std::size_t radius, std::size_t pad, Kernel kernel) {
  std::vector<BandWindow<Sample>> windows;
  try {
    windows.reserve(plan.size());
    for (const auto& [first, end] : plan) windows.emplace_back(image, first, end, radius, pad).allocate();
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (BandWindow<Sample>& window : windows) window.saveOutsideRows();
  runRowBands(plan, [&](std::size_t first, std::size_t) {
    const auto at = std::find_if(plan.begin(), plan.end(), [&](const auto& band) { return band.first == first; });
    const std::size_t band = std::size_t(at - plan.begin());
    windows[band].start();
    kernel(windows[band], band);
  });
  return true;
}

}  // namespace od
