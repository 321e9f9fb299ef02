// Placing photos on a track: 5,000 capture times matched against a 100,000-point track
// (a fix every 2 s, some fixes sharing a time), beside the same lookup done by
// std::upper_bound over the sorted times in one process:
//   TrackPlaces   trackPlaceAt for every photo (segment search and the linear place);
//   UpperBound    std::upper_bound over the times for every photo, the bare search.
// The ratio of the two is the goal's figure (at most 1.5).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "Metadata/GPS/TrackMatching.h"

namespace {

constexpr std::size_t kPoints = 100000, kPhotos = 5000;

struct Fixture {
  std::vector<od::TrackPoint> track;
  std::vector<double> times, photos;
  Fixture() {
    track.resize(kPoints);
    double t = 1.7e9;
    for (std::size_t i = 0; i < kPoints; ++i) {
      if (i % 97 != 0) t += 2;  // every 97th fix repeats the time before it
      track[i].dateTime = od::dateFromSecondsSince1970(t);
      track[i].latitude = 50 + 1e-5 * double(i);
      track[i].longitude = 8 + 2e-5 * double(i);
      track[i].altitude = double(i % 300);
    }
    times = od::trackTimes(track);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> within(times.front(), times.back());
    for (std::size_t i = 0; i < kPhotos; ++i) photos.push_back(within(random));
  }
};

const Fixture& fixture() {
  static const Fixture f;
  return f;
}

void TrackPlaces(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) {
    double sum = 0;
    for (double t : f.photos)
      if (const auto place = od::trackPlaceAt(f.track, f.times, t, false)) sum += place->latitude;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(TrackPlaces)->Unit(benchmark::kMicrosecond);

void UpperBound(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) {
    std::size_t sum = 0;
    for (double t : f.photos) sum += std::size_t(std::upper_bound(f.times.begin(), f.times.end(), t) - f.times.begin());
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(UpperBound)->Unit(benchmark::kMicrosecond);

}  // namespace
