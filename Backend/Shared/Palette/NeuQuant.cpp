/*
 * Trains 256 neurons on sampled pixels until their colours form a palette, then answers
 * nearest-colour queries on it. Each sample goes through a contest that picks one neuron. The
 * winner and its neighbours by position move towards the pixel, by amounts and over a reach that
 * shrink as learning cools. Unbiasing then brings the channels back to 8 bits and stamps each
 * neuron with its number. The colour map must be written before the index is built, because the
 * index sorts the neurons while searches still return the stamped numbers.
 */
#include "Backend/Shared/Palette/NeuQuant.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace od {
namespace {

// The sampling step is one of these primes times 3 bytes. A prime that does not divide the length
// makes the wrapped walk visit every pixel of a whole-pixel picture before it repeats one.
constexpr SInt32 kPrime1 = 499, kPrime2 = 491, kPrime3 = 487, kPrime4 = 503;
constexpr SInt32 kCycles = 100;
constexpr SInt32 kNetBiasShift = 4;         // channels carry 4 fraction bits while learning
constexpr SInt32 kIntBiasShift = 16;        // bias and freq in units of 1/65,536
constexpr SInt32 kIntBias = 1 << kIntBiasShift;
constexpr SInt32 kGammaShift = 10;
constexpr SInt32 kBetaShift = 10;
constexpr SInt32 kBeta = kIntBias >> kBetaShift;                          // 64
constexpr SInt32 kBetaGamma = kIntBias << (kGammaShift - kBetaShift);     // 65,536
constexpr SInt32 kInitRad = 32;
constexpr SInt32 kRadiusBiasShift = 6;
constexpr SInt32 kInitRadius = kInitRad << kRadiusBiasShift;             // 2,048
constexpr SInt32 kRadiusDec = 30;
constexpr SInt32 kInitAlpha = 1 << 10;                                    // 1,024
constexpr SInt32 kRadBias = 1 << 8;                                       // 256
// Full strength for a neighbour: kInitAlpha times kRadBias, 1,024 x 256, the same scale as the
// entries of radpower_.
constexpr SInt64 kAlphaRadBias = SInt64(1) << 18;                         // 262,144

/// Moves a neuron's channels towards the pixel by a / scale.
inline void moveTowards(std::array<SInt32, 4>& n, SInt64 a, SInt64 scale, SInt32 c0, SInt32 c1, SInt32 c2) {
  // The division truncates towards zero, so with a no larger than scale a channel never passes the
  // pixel. From 1,000 towards 200 with a / scale = 512 / 1,024 it moves 400, to 600.
  n[0] -= SInt32((a * (n[0] - c0)) / scale);
  n[1] -= SInt32((a * (n[1] - c1)) / scale);
  n[2] -= SInt32((a * (n[2] - c2)) / scale);
}

}  // namespace

void NeuQuantState::initNeuQuantNetwork(const UInt8* picture, SInt32 length, SInt32 sampleFactor) {
  // Only the pointer is kept, so the picture must stay alive until learning ends.
  picture_ = picture;
  length_ = std::max<SInt32>(length, 0);
  sampleFactor_ = std::max<SInt32>(sampleFactor, 1);
  for (int i = 0; i < kNetSize; ++i) {
    // Comes to i x 16, which is grey level i with its 4 fraction bits.
    const SInt32 v = (i << (kNetBiasShift + 8)) / kNetSize;
    network_[std::size_t(i)] = {v, v, v, 0};
    freq_[std::size_t(i)] = kIntBias / kNetSize;
    bias_[std::size_t(i)] = 0;
  }
  netindex_.fill(0);
  step_ = samplePixels_ = 0;
}

// The pull falls off with the square of the distance k. For rad 32, alpha 1,024 and k 16 the entry
// is 1,024 x 192 = 196,608, three quarters of full strength. rad may not exceed the 32 entries of
// radpower_; 0 skips the loop and its division.
void NeuQuantState::setRadiusPowers(SInt32 rad, SInt32 alpha) {
  for (SInt32 k = 0; k < rad; ++k)
    radpower_[std::size_t(k)] = alpha * (((rad * rad - k * k) * kRadBias) / (rad * rad));
}

// Two winners are tracked. The nearest neuron has its frequency raised and its bias lowered, while
// the one returned for training is nearest after the bias is subtracted, so neurons that seldom
// win get their turn. One win lowers the bias by 65,536, which counts as 16 more distance, one
// 8-bit step.
SInt32 NeuQuantState::contestNeuQuant(SInt32 c0, SInt32 c1, SInt32 c2) {
  SInt32 bestDistance = INT32_MAX, bestBiasDistance = INT32_MAX, best = 0, bestBiased = 0;
  for (int i = 0; i < kNetSize; ++i) {
    const auto& n = network_[std::size_t(i)];
    const SInt32 distance = std::abs(n[0] - c0) + std::abs(n[1] - c1) + std::abs(n[2] - c2);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = i;
    }
    const SInt32 biased = distance - (bias_[std::size_t(i)] >> (kIntBiasShift - kNetBiasShift));
    if (biased < bestBiasDistance) {
      bestBiasDistance = biased;
      bestBiased = i;
    }
    const SInt32 betaFreq = freq_[std::size_t(i)] >> kBetaShift;
    freq_[std::size_t(i)] -= betaFreq;
    bias_[std::size_t(i)] += betaFreq << kGammaShift;
  }
  freq_[std::size_t(best)] += kBeta;
  bias_[std::size_t(best)] -= kBetaGamma;
  return bestBiased;
}

void NeuQuantState::alterNeuQuantNeighbours(SInt32 rad, SInt32 j, SInt32 c0, SInt32 c1, SInt32 c2) {
  // Both limits are exclusive, which keeps k below rad and the positions within 0 to 255.
  const SInt32 lo = std::max(j - rad, -1), hi = std::min(j + rad, kNetSize);
  for (SInt32 k = 1; j + k < hi || j - k > lo; ++k) {
    const SInt64 a = radpower_[std::size_t(k)];
    if (j + k < hi)
      moveTowards(network_[std::size_t(j + k)], a, kAlphaRadBias, c0, c1, c2);
    if (j - k > lo)
      moveTowards(network_[std::size_t(j - k)], a, kAlphaRadBias, c0, c1, c2);
  }
}

void NeuQuantState::learnNeuQuantNetwork() {
  const SInt32 alphaDec = 30 + (sampleFactor_ - 1) / 3;
  samplePixels_ = length_ / (3 * sampleFactor_);
  // Fewer than 100 samples would make delta 0 and the schedule divide by zero: such a
  // small picture cools after every sample instead.
  const SInt32 delta = std::max<SInt32>(samplePixels_ / kCycles, 1);
  SInt32 alpha = kInitAlpha, radius = kInitRadius;
  SInt32 rad = radius >> kRadiusBiasShift;
  // A radius of 1 reaches no neighbour, so it counts as 0 and only the winner moves.
  if (rad <= 1)
    rad = 0;
  setRadiusPowers(rad, alpha);
  std::fprintf(stderr, "beginning 1D learning: initial radius=%d\n", rad);

  if (length_ % kPrime1 != 0)
    step_ = 3 * kPrime1;
  else if (length_ % kPrime2 != 0)
    step_ = 3 * kPrime2;
  else if (length_ % kPrime3 != 0)
    step_ = 3 * kPrime3;
  else
    step_ = 3 * kPrime4;

  SInt64 position = 0;
  for (SInt32 i = 0; i < samplePixels_ && picture_;) {
    const UInt8* p = picture_ + position;
    const SInt32 c0 = p[0] << kNetBiasShift, c1 = p[1] << kNetBiasShift, c2 = p[2] << kNetBiasShift;
    const SInt32 j = contestNeuQuant(c0, c1, c2);
    moveTowards(network_[std::size_t(j)], alpha, kInitAlpha, c0, c1, c2);
    if (rad)
      alterNeuQuantNeighbours(rad, j, c0, c1, c2);
    position += step_;
    // Wrap so that a whole pixel always remains (a length that is no multiple of 3
    // would otherwise leave a partial one at the end).
    while (position + 3 > length_) position -= length_;
    // With a length that is no multiple of 3 the wrap can land one or two bytes before the
    // picture.
    if (position < 0)
      position = 0;
    ++i;
    if (i % delta == 0) {
      // With sample factor 10 the first cooling takes alpha from 1,024 to 993 and radius from
      // 2,048 to 1,980, so rad drops from 32 to 30.
      alpha -= alpha / alphaDec;
      radius -= radius / kRadiusDec;
      rad = radius >> kRadiusBiasShift;
      if (rad <= 1)
        rad = 0;
      setRadiusPowers(rad, alpha);
    }
  }
  std::fprintf(stderr, "finished 1D learning: final alpha=%f !\n", double(alpha) / kInitAlpha);
}

void NeuQuantState::unbiasNeuQuantNetwork() {
  for (int i = 0; i < kNetSize; ++i) {
    auto& n = network_[std::size_t(i)];
    for (int k = 0; k < 3; ++k) n[std::size_t(k)] = std::min((n[std::size_t(k)] + 8) >> kNetBiasShift, 255);
    n[3] = i;
  }
}

void NeuQuantState::writeNeuQuantColorMap(UInt8* destination) const {
  for (int plane = 0; plane < 3; ++plane)
    for (int i = 0; i < kNetSize; ++i)
      destination[plane * kNetSize + i] = UInt8(network_[std::size_t(i)][std::size_t(2 - plane)]);
}

// Selection sort on channel 1, whose values must already be 0 to 255 because they index netindex_.
// A value that occurs points to the middle of its run, a missing one to the first neuron above it.
// If 10 fills positions 4 to 6 and 13 starts at 7, entry 10 is 5 and entries 11 and 12 are 7.
void NeuQuantState::buildNeuQuantIndex() {
  SInt32 previous = 0, start = 0;
  for (int i = 0; i < kNetSize; ++i) {
    int smallest = i;
    SInt32 value = network_[std::size_t(i)][1];
    for (int j = i + 1; j < kNetSize; ++j)
      if (network_[std::size_t(j)][1] < value) {
        smallest = j;
        value = network_[std::size_t(j)][1];
      }
    if (smallest != i)
      std::swap(network_[std::size_t(i)], network_[std::size_t(smallest)]);
    if (value != previous) {
      netindex_[std::size_t(previous)] = (start + i) >> 1;
      for (SInt32 v = previous + 1; v < value; ++v) netindex_[std::size_t(v)] = i;
      previous = value;
      start = i;
    }
  }
  netindex_[std::size_t(previous)] = (start + kNetSize - 1) >> 1;
  for (SInt32 v = previous + 1; v < 256; ++v) netindex_[std::size_t(v)] = kNetSize - 1;
}

// Walks outwards from the indexed position in both directions. Since the neurons are sorted by
// channel 1, a side ends once that channel's difference alone reaches the best distance. For 8-bit
// input the largest distance is 765, so the start value of 1,000 always yields a match.
SInt32 NeuQuantState::searchNeuQuantIndex(SInt32 c0, SInt32 c1, SInt32 c2) const {
  SInt32 bestDistance = 1000, best = -1;
  SInt32 i = netindex_[std::size_t(std::clamp(c1, 0, 255))], j = i - 1;
  const auto consider = [&](const std::array<SInt32, 4>& n, SInt32 distance) {
    distance += std::abs(n[0] - c0);
    if (distance < bestDistance) {
      distance += std::abs(n[2] - c2);
      if (distance < bestDistance) {
        bestDistance = distance;
        best = n[3];
      }
    }
  };
  while (i < kNetSize || j >= 0) {
    if (i < kNetSize) {
      const auto& n = network_[std::size_t(i)];
      const SInt32 distance = n[1] - c1;
      if (distance >= bestDistance) {
        i = kNetSize;
      } else {
        ++i;
        consider(n, std::abs(distance));
      }
    }
    if (j >= 0) {
      const auto& n = network_[std::size_t(j)];
      const SInt32 distance = c1 - n[1];
      if (distance >= bestDistance) {
        j = -1;
      } else {
        --j;
        consider(n, std::abs(distance));
      }
    }
  }
  return best;
}

}  // namespace od
