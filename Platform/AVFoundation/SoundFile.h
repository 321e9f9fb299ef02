// A sound file read whole into memory as 16-bit interleaved samples (WAV, MP3, AAC in
// M4A and whatever else the installed FFmpeg decodes), for playing beside a picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace od {

struct DecodedSound {
  int sampleRate = 0;
  int channels = 0;
  /// Interleaved, channels values per frame.
  std::vector<std::int16_t> samples;
  /// Seconds of sound decoded.
  double duration() const {
    return sampleRate > 0 && channels > 0 ? double(samples.size() / std::size_t(channels)) / sampleRate : 0;
  }
};

/// At most this many samples (all channels) are kept: about 23 minutes of 48 kHz stereo.
inline constexpr std::size_t kMaxDecodedSoundSamples = std::size_t(128) << 20;

/// The first audio stream of the file decoded from its start; a stream that turns bad
/// keeps what came before. None when the file has no audio that decodes (or FFmpeg is
/// missing). A sound longer than maxSamples keeps its first maxSamples.
std::optional<DecodedSound> decodeSoundFile(const std::string& path,
                                            std::size_t maxSamples = kMaxDecodedSoundSamples);

}  // namespace od
