#include "SlideShow/ODSlideTransitions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "Backend/Utils/RowBands.h"

namespace od {
namespace {

struct TransitionName {
  const char* shown;
  const char* resource;
};

constexpr std::array<TransitionName, kODSlideTransitionCount> kTransitionNames{{
    {"Fade", "Fade"},
    {"Push", "Push"},
    {"Disintegrate", "DisintegrateWithMask"},
    {"Mosaic Flip", "Mosaic Flip"},
    {"Cube", "Cube"},
    {"Bar Swipe", "BarSwipe"},
    {"Copy Machine", "CopyMachine"},
    {"Dissolve", "Dissolve"},
    {"Star", "Star"},
    {"Swing", "Swing"},
    {"Blur", "Blur"},
    {"Curtain Down", "CurtainDown"},
    {"Curtain Left", "CurtainLeft"},
    {"Curtain Right", "CurtainRight"},
    {"Curtain Up", "CurtainUp"},
    {"Points", "Points"},
    {"Rectangles", "Rectangles"},
    {"Bars Down", "BarsBottom"},
    {"Bars Left", "BarsLeft"},
    {"Bars Right", "BarsRight"},
    {"Bars Up", "BarsTop"},
    {"Ken Burns", "KenBurns"},
}};

/// A fixed value in [0, 1) for a cell: the dissolving transitions' order of pixels.
inline float transitionCellOrder(std::uint32_t x, std::uint32_t y) {
  std::uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return float(h >> 8) * (1.0f / 16777216.0f);
}

inline std::uint8_t blendChannel(std::uint8_t a, std::uint8_t b, std::uint32_t weight256) {
  return std::uint8_t((a * (256u - weight256) + b * weight256 + 128u) >> 8);
}

void blendRow(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, std::size_t bytes,
              std::uint32_t weight256) {
  for (std::size_t i = 0; i < bytes; ++i) out[i] = blendChannel(a[i], b[i], weight256);
}

/// Rows whose pixels come whole from the source or the destination: showsDestination(x, y)
/// decides each one.
template <class Mask>
void selectRows(const ODSlideFrames& f, std::size_t first, std::size_t end, Mask showsDestination) {
  for (std::size_t y = first; y < end; ++y) {
    const auto* s = reinterpret_cast<const std::uint32_t*>(f.source + y * f.stride);
    const auto* d = reinterpret_cast<const std::uint32_t*>(f.destination + y * f.stride);
    auto* o = reinterpret_cast<std::uint32_t*>(f.out + y * f.stride);
    // Without a branch: the masks of the dissolving transitions change pixel by pixel.
    for (std::size_t x = 0; x < f.width; ++x) {
      const std::uint32_t m = 0u - std::uint32_t(bool(showsDestination(x, y)));
      o[x] = (d[x] & m) | (s[x] & ~m);
    }
  }
}

/// Rows whose pixels are taken from places of the source or the destination: place(x, y)
/// answers {fromDestination, sourceX, sourceY} within the picture.
template <class Place>
void moveRows(const ODSlideFrames& f, std::size_t first, std::size_t end, Place place) {
  for (std::size_t y = first; y < end; ++y) {
    auto* o = reinterpret_cast<std::uint32_t*>(f.out + y * f.stride);
    for (std::size_t x = 0; x < f.width; ++x) {
      const auto [fromDestination, sx, sy] = place(x, y);
      const std::uint8_t* row = (fromDestination ? f.destination : f.source) + sy * f.stride;
      o[x] = reinterpret_cast<const std::uint32_t*>(row)[sx];
    }
  }
}

struct Placed {
  bool fromDestination;
  std::size_t x, y;
};

/// Bars that wipe one after another: bar i of `bars` starts at a fixed delay and is
/// done by t = 1.
inline double barProgress(double t, std::size_t bar) {
  const double delay = transitionCellOrder(std::uint32_t(bar), 7u) * 0.5;
  return std::clamp((t - delay) / (1.0 - delay), 0.0, 1.0);
}

void renderBand(std::size_t index, const ODSlideFrames& f, double t, std::size_t first, std::size_t end) {
  const double w = double(f.width), h = double(f.height);
  const std::size_t rowBytes = f.width * 4;
  const auto weight = [](double v) { return std::uint32_t(std::lround(std::clamp(v, 0.0, 1.0) * 256.0)); };
  switch (index) {
    case 0:  // Fade
    case 7: {  // Dissolve: the same blend, eased
      const double v = index == 0 ? t : t * t * (3 - 2 * t);
      for (std::size_t y = first; y < end; ++y)
        blendRow(f.source + y * f.stride, f.destination + y * f.stride, f.out + y * f.stride, rowBytes, weight(v));
      return;
    }
    case 1: {  // Push: the destination comes in from the right and pushes the source out
      const std::size_t offset = std::min(f.width, std::size_t(std::lround(t * w)));
      moveRows(f, first, end, [&](std::size_t x, std::size_t y) {
        return x + offset < f.width ? Placed{false, x + offset, y} : Placed{true, x + offset - f.width, y};
      });
      return;
    }
    case 2:  // Disintegrate: pixel by pixel
      selectRows(f, first, end, [&](std::size_t x, std::size_t y) {
        return transitionCellOrder(std::uint32_t(x), std::uint32_t(y)) < t;
      });
      return;
    case 3:  // Mosaic Flip: tiles of 32 pixels
      selectRows(f, first, end, [&](std::size_t x, std::size_t y) {
        return transitionCellOrder(std::uint32_t(x / 32), std::uint32_t(y / 32)) < t;
      });
      return;
    case 4: {  // Cube: the source squeezed to the left while the destination grows from the right
      const double edge = (1 - t) * w;
      moveRows(f, first, end, [&](std::size_t x, std::size_t y) {
        if (double(x) < edge)
          return Placed{false, std::min(f.width - 1, std::size_t(double(x) / (1 - t))), y};
        return Placed{true, std::min(f.width - 1, std::size_t((double(x) - edge) / t)), y};
      });
      return;
    }
    case 5: {  // Bar Swipe: a slanted edge from left to right
      const double reach = t * (w + 0.3 * h);
      selectRows(f, first, end, [&](std::size_t x, std::size_t y) { return double(x) + 0.3 * double(y) < reach; });
      return;
    }
    case 6: {  // Copy Machine: a soft edge passing from left to right
      const double band = std::max(1.0, w / 10), edge = t * (w + band) - band;
      // Left of the edge the destination, right of the band the source, the band blended.
      const auto clampX = [&](double v) { return std::size_t(std::clamp(v, 0.0, w)); };
      const std::size_t blendFrom = clampX(std::ceil(edge)), blendTo = clampX(std::floor(edge + band) + 1);
      std::vector<std::uint32_t> weights(blendTo - blendFrom);
      for (std::size_t x = blendFrom; x < blendTo; ++x) weights[x - blendFrom] = weight((edge + band - double(x)) / band);
      for (std::size_t y = first; y < end; ++y) {
        const std::uint8_t* s = f.source + y * f.stride;
        const std::uint8_t* d = f.destination + y * f.stride;
        std::uint8_t* o = f.out + y * f.stride;
        std::memcpy(o, d, blendFrom * 4);
        for (std::size_t x = blendFrom; x < blendTo; ++x) blendRow(s + 4 * x, d + 4 * x, o + 4 * x, 4, weights[x - blendFrom]);
        std::memcpy(o + blendTo * 4, s + blendTo * 4, (f.width - blendTo) * 4);
      }
      return;
    }
    case 8: {  // Star: a five-pointed star growing from the centre
      const double cx = w / 2, cy = h / 2, most = std::hypot(cx, cy) / 0.6 + 1;
      const double reach = t * most;
      selectRows(f, first, end, [&](std::size_t x, std::size_t y) {
        const double dx = double(x) + 0.5 - cx, dy = double(y) + 0.5 - cy;
        // cos 5θ as a polynomial of the offsets: r^5 cos 5θ = dx^5 - 10 dx^3 dy^2 + 5 dx dy^4.
        const double dx2 = dx * dx, dy2 = dy * dy, r2 = dx2 + dy2;
        if (r2 == 0) return true;
        const double r = std::sqrt(r2);
        const double cos5 = dx * (dx2 * dx2 - 10 * dx2 * dy2 + 5 * dy2 * dy2) / (r2 * r2 * r);
        return r < reach * (0.6 + 0.4 * cos5);
      });
      return;
    }
    case 9: {  // Swing: the destination opens from the left edge like a door
      const double edge = t * w;
      moveRows(f, first, end, [&](std::size_t x, std::size_t y) {
        if (double(x) < edge) return Placed{true, std::min(f.width - 1, std::size_t(double(x) / t)), y};
        return Placed{false, x, y};
      });
      return;
    }
    case 10: {  // Blur: the blend smeared along the rows, most in the middle
      const std::size_t radius = std::size_t(std::lround(std::sin(t * 3.14159265358979) * std::max(1.0, w / 200)));
      std::vector<std::uint8_t> mixed(rowBytes);
      std::vector<std::uint32_t> sums((f.width + 1) * 4);
      for (std::size_t y = first; y < end; ++y) {
        blendRow(f.source + y * f.stride, f.destination + y * f.stride, mixed.data(), rowBytes, weight(t));
        std::uint8_t* o = f.out + y * f.stride;
        if (radius == 0) {
          std::memcpy(o, mixed.data(), rowBytes);
          continue;
        }
        for (std::size_t c = 0; c < 4; ++c) sums[c] = 0;
        for (std::size_t x = 0; x < f.width; ++x)
          for (std::size_t c = 0; c < 4; ++c) sums[(x + 1) * 4 + c] = sums[x * 4 + c] + mixed[x * 4 + c];
        for (std::size_t x = 0; x < f.width; ++x) {
          const std::size_t a = x > radius ? x - radius : 0, b = std::min(f.width, x + radius + 1);
          for (std::size_t c = 0; c < 4; ++c)
            o[x * 4 + c] = std::uint8_t((sums[b * 4 + c] - sums[a * 4 + c] + (b - a) / 2) / (b - a));
        }
      }
      return;
    }
    case 11:  // Curtain Down
      selectRows(f, first, end, [&](std::size_t, std::size_t y) { return double(y) < t * h; });
      return;
    case 12:  // Curtain Left
      selectRows(f, first, end, [&](std::size_t x, std::size_t) { return double(x) >= (1 - t) * w; });
      return;
    case 13:  // Curtain Right
      selectRows(f, first, end, [&](std::size_t x, std::size_t) { return double(x) < t * w; });
      return;
    case 14:  // Curtain Up
      selectRows(f, first, end, [&](std::size_t, std::size_t y) { return double(y) >= (1 - t) * h; });
      return;
    case 15: {  // Points: dots growing in a grid of 40 pixels
      const double r = t * 40 * 0.75, r2 = r * r;
      selectRows(f, first, end, [&](std::size_t x, std::size_t y) {
        const double dx = double(x % 40) + 0.5 - 20, dy = double(y % 40) + 0.5 - 20;
        return dx * dx + dy * dy < r2;
      });
      return;
    }
    case 16: {  // Rectangles: squares growing in a grid of 40 pixels
      const double r = t * 20;
      selectRows(f, first, end, [&](std::size_t x, std::size_t y) {
        return std::max(std::abs(double(x % 40) + 0.5 - 20), std::abs(double(y % 40) + 0.5 - 20)) < r;
      });
      return;
    }
    case 17:    // Bars Down: columns of 64 pixels wiping downwards one after another
    case 20: {  // Bars Up
      // Each column's reach is worked out once for the band.
      std::vector<double> reach(f.width / 64 + 1);
      for (std::size_t i = 0; i < reach.size(); ++i)
        reach[i] = index == 17 ? barProgress(t, i) * h : (1 - barProgress(t, i)) * h;
      if (index == 17)
        selectRows(f, first, end, [&](std::size_t x, std::size_t y) { return double(y) < reach[x / 64]; });
      else
        selectRows(f, first, end, [&](std::size_t x, std::size_t y) { return double(y) >= reach[x / 64]; });
      return;
    }
    case 18:  // Bars Left: rows of 64 pixels wiping to the left
      selectRows(f, first, end,
                 [&](std::size_t x, std::size_t y) { return double(x) >= (1 - barProgress(t, y / 64)) * w; });
      return;
    case 19:  // Bars Right
      selectRows(f, first, end, [&](std::size_t x, std::size_t y) { return double(x) < barProgress(t, y / 64) * w; });
      return;
    case 21: {  // Ken Burns: the destination settles from a slight zoom while it fades in
      const double zoom = 1 + 0.1 * (1 - t), cx = w / 2, cy = h / 2;
      const std::uint32_t wd = weight(t);
      std::vector<std::uint8_t> zoomed(rowBytes);
      for (std::size_t y = first; y < end; ++y) {
        const auto sy = std::min(f.height - 1, std::size_t(std::max(0.0, cy + (double(y) + 0.5 - cy) / zoom)));
        const std::uint8_t* drow = f.destination + sy * f.stride;
        for (std::size_t x = 0; x < f.width; ++x) {
          const auto sx = std::min(f.width - 1, std::size_t(std::max(0.0, cx + (double(x) + 0.5 - cx) / zoom)));
          std::memcpy(zoomed.data() + 4 * x, drow + 4 * sx, 4);
        }
        blendRow(f.source + y * f.stride, zoomed.data(), f.out + y * f.stride, rowBytes, wd);
      }
      return;
    }
    default:
      renderBand(0, f, t, first, end);
  }
}

}  // namespace

std::optional<std::string> slideTransitionName(std::size_t index) {
  if (index >= kODSlideTransitionCount) return std::nullopt;
  return kTransitionNames[index].shown;
}

std::string slideTransitionResourceName(std::size_t index) {
  return kTransitionNames[index < kODSlideTransitionCount ? index : 0].resource;
}

void renderSlideTransition(std::size_t index, const ODSlideFrames& f, double t) {
  if (!f.source || !f.destination || !f.out || f.width == 0 || f.height == 0) return;
  if (!(t > 0)) t = 0;
  if (t > 1) t = 1;
  const std::size_t rowBytes = f.width * 4;
  // The ends are the two slides themselves, whatever the transition would round to.
  if (t == 0 || t == 1) {
    const std::uint8_t* from = t == 0 ? f.source : f.destination;
    forRowBands(f.height, rowBytes, [&](std::size_t first, std::size_t end) {
      for (std::size_t y = first; y < end; ++y) std::memcpy(f.out + y * f.stride, from + y * f.stride, rowBytes);
    });
    return;
  }
  if (index >= kODSlideTransitionCount) index = 0;
  forRowBands(f.height, rowBytes * 4, [&](std::size_t first, std::size_t end) { renderBand(index, f, t, first, end); });
}

}  // namespace od
