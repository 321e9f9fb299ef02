// NeuQuant: a 256-colour palette learnt by a one-dimensional self-organising map of 256
// neurons trained on pixels sampled across the picture (Dekker's published algorithm
// and constants; unbiasing rounds to the nearest value and clamps).
//
// A run goes init, learn, unbias, write colour map, build index, then any number of
// searches, on one state; two quantisations at the same time use two states.
#pragma once

#include <array>
#include <cstdint>

#include "Platform/CarbonCore/MacTypes.h"

namespace od {

class NeuQuantState {
 public:
  static constexpr int kNetSize = 256;

  /// Starts a run over picture (3 bytes a pixel, channels c0 c1 c2; length bytes),
  /// sampling one pixel in sampleFactor on average. The neurons start as a grey ramp.
  void initNeuQuantNetwork(const UInt8* picture, SInt32 length, SInt32 sampleFactor);
  /// Trains the network on length / (3 x sample factor) sampled pixels.
  void learnNeuQuantNetwork();
  /// Neurons back to 8-bit channels (rounded, clamped to 255), each numbered.
  void unbiasNeuQuantNetwork();
  /// 768 bytes: c2 of neurons 0 to 255, then c1, then c0.
  void writeNeuQuantColorMap(UInt8* destination) const;
  /// Sorts the neurons by c1 and builds the search index.
  void buildNeuQuantIndex();
  /// The colour number of the nearest neuron (sum of channel differences), -1 when none
  /// is nearer than 1,000.
  SInt32 searchNeuQuantIndex(SInt32 c0, SInt32 c1, SInt32 c2) const;

  // Steps of learning.
  SInt32 contestNeuQuant(SInt32 c0, SInt32 c1, SInt32 c2);
  void alterNeuQuantNeighbours(SInt32 rad, SInt32 j, SInt32 c0, SInt32 c1, SInt32 c2);

  /// What the last learning used: the byte step between samples and the sample count.
  SInt32 samplingStep() const { return step_; }
  SInt32 samplePixels() const { return samplePixels_; }

 private:
  void setRadiusPowers(SInt32 rad, SInt32 alpha);

  const UInt8* picture_ = nullptr;
  SInt32 length_ = 0;
  SInt32 sampleFactor_ = 1;
  std::array<std::array<SInt32, 4>, kNetSize> network_{};
  std::array<SInt32, kNetSize> bias_{};
  std::array<SInt32, kNetSize> freq_{};
  std::array<SInt32, 32> radpower_{};
  std::array<SInt32, 256> netindex_{};
  SInt32 step_ = 0;
  SInt32 samplePixels_ = 0;
};

}  // namespace od
