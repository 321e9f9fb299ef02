/*
 * Decodes one audio stream of a file into interleaved 16-bit samples, whatever sample format the
 * decoder delivers. Packets of that stream go to the decoder one at a time, and the frames each
 * one yields are collected before the next is read; a null packet at the end brings out the frames
 * still held back. Reading stops early when the sample limit cuts a frame or a frame is unusable,
 * and the samples gathered until then are still returned.
 */
#include "Platform/AVFoundation/SoundFile.h"
#include "Platform/AVFoundation/FFmpegHandles.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace od {
namespace {

using namespace ffmpeg;

constexpr int kMaxSoundChannels = 8;

std::int16_t sampleFromFloat(double v) {
  if (!(v == v)) return 0;  // NaN
  // Clamping comes first so that an overdriven sample cannot wrap round: 1.5 becomes 32767 and
  // -1.5 becomes -32767.
  return std::int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
}

/// One decoded sample of channel c at frame i, whatever FFmpeg's layout.
std::int16_t soundSampleAt(const AVFrame& f, AVSampleFormat format, int channels, int c, int i) {
  // Relies on FFmpeg's enum order, where the planar formats from U8P to DBLP are adjacent.
  const bool planar = format >= AV_SAMPLE_FMT_U8P && format <= AV_SAMPLE_FMT_DBLP;
  const std::uint8_t* base = planar ? f.extended_data[c] : f.extended_data[0];
  // Planar sound has a buffer per channel, indexed by frame alone. Packed sound shares one buffer:
  // in stereo, channel 1 of frame 3 is at 3 * 2 + 1 = 7.
  const std::size_t at = planar ? std::size_t(i) : std::size_t(i) * std::size_t(channels) + std::size_t(c);
  switch (format) {
    case AV_SAMPLE_FMT_U8:
    case AV_SAMPLE_FMT_U8P:
      // Unsigned 8-bit silence is 128: 0 becomes -32768, 128 becomes 0 and 255 becomes 32512.
      return std::int16_t((int(base[at]) - 128) << 8);
    case AV_SAMPLE_FMT_S16:
    case AV_SAMPLE_FMT_S16P: {
      std::int16_t v;
      // Copying the bytes avoids reading through a pointer of the wrong type or alignment.
      std::memcpy(&v, base + at * 2, 2);
      return v;
    }
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_S32P: {
      std::int32_t v;
      std::memcpy(&v, base + at * 4, 4);
      return std::int16_t(v >> 16);
    }
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_FLTP: {
      float v;
      std::memcpy(&v, base + at * 4, 4);
      return sampleFromFloat(v);
    }
    case AV_SAMPLE_FMT_DBL:
    case AV_SAMPLE_FMT_DBLP: {
      double v;
      std::memcpy(&v, base + at * 8, 8);
      return sampleFromFloat(v);
    }
    default:
      return 0;
  }
}

// Answers 0 for a format soundSampleAt cannot read; decodeSoundFile refuses a first frame of such
// a format.
int bytesPerSoundSample(AVSampleFormat format) {
  switch (format) {
    case AV_SAMPLE_FMT_U8: case AV_SAMPLE_FMT_U8P: return 1;
    case AV_SAMPLE_FMT_S16: case AV_SAMPLE_FMT_S16P: return 2;
    case AV_SAMPLE_FMT_S32: case AV_SAMPLE_FMT_S32P: case AV_SAMPLE_FMT_FLT: case AV_SAMPLE_FMT_FLTP: return 4;
    case AV_SAMPLE_FMT_DBL: case AV_SAMPLE_FMT_DBLP: return 8;
    default: return 0;
  }
}

}  // namespace

std::optional<DecodedSound> decodeSoundFile(const std::string& path, std::size_t maxSamples) {
  if (path.empty() || !available()) return std::nullopt;
  AVFormatContext* raw = nullptr;
  if (openUserInput(&raw, path) < 0) return std::nullopt;
  // From here fmt owns the opened input and closes it on every return.
  std::unique_ptr<AVFormatContext, FormatCloser> fmt(raw);
  if (avformat_find_stream_info(fmt.get(), nullptr) < 0) return std::nullopt;
  const AVCodec* codec = nullptr;
  const int audio = av_find_best_stream(fmt.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  if (audio < 0 || !codec) return std::nullopt;
  std::unique_ptr<AVCodecContext, CodecFree> cc(avcodec_alloc_context3(codec));
  if (!cc || avcodec_parameters_to_context(cc.get(), fmt->streams[audio]->codecpar) < 0 ||
      avcodec_open2(cc.get(), codec, nullptr) < 0)
    return std::nullopt;
  std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
  std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
  if (!packet || !frame) return std::nullopt;

  DecodedSound out;
  bool full = false, broken = false;
  // Frames are taken as they come; the first frame fixes the rate and channels, and a
  // frame that changes them or whose buffers are smaller than it claims ends the sound.
  auto receive = [&] {
    while (!full && !broken && avcodec_receive_frame(cc.get(), frame.get()) == 0) {
      const AVFrame& f = *frame;
      const auto format = AVSampleFormat(f.format);
      const int channels = f.ch_layout.nb_channels;
      const int bytes = bytesPerSoundSample(format);
      const bool planar = format >= AV_SAMPLE_FMT_U8P && format <= AV_SAMPLE_FMT_DBLP;
      if (out.channels == 0) {
        if (channels < 1 || channels > kMaxSoundChannels || f.sample_rate < 1 || f.sample_rate > 768000 || !bytes) {
          broken = true;
          break;
        }
        out.channels = channels;
        out.sampleRate = f.sample_rate;
      }
      // Bytes that one plane must hold: 1024 stereo frames of 16-bit sound need 4096 packed, but
      // 2048 in each plane when planar.
      const std::size_t perPlane =
          std::size_t(std::max(0, f.nb_samples)) * std::size_t(bytes) * (planar ? 1u : std::size_t(channels));
      // FFmpeg gives the size of an audio plane in linesize[0] alone. The check comes before any
      // sample is read, so the copying loop stays inside the buffers.
      if (channels != out.channels || f.sample_rate != out.sampleRate || f.nb_samples < 0 || !f.extended_data ||
          std::size_t(std::max(0, f.linesize[0])) < perPlane) {
        broken = true;
        break;
      }
      // Counted in whole frames, so that the sound never ends between two channels: a limit of
      // 1001 keeps 1000 samples of stereo. The samples held never exceed maxSamples, so the
      // subtraction cannot wrap.
      const std::size_t room = (maxSamples - out.samples.size()) / std::size_t(channels);
      const int frames = int(std::min<std::size_t>(std::size_t(f.nb_samples), room));
      out.samples.reserve(out.samples.size() + std::size_t(frames) * std::size_t(channels));
      for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) out.samples.push_back(soundSampleAt(f, format, channels, c, i));
      // A sound that exactly fills the limit is not yet full; a further frame then finds no room
      // and sets this.
      if (std::size_t(frames) < std::size_t(f.nb_samples)) full = true;
      av_frame_unref(frame.get());
    }
  };
  while (!full && !broken && av_read_frame(fmt.get(), packet.get()) >= 0) {
    if (packet->stream_index == audio) {
      // A packet the decoder refuses is skipped: the sound goes on from the next one.
      if (avcodec_send_packet(cc.get(), packet.get()) >= 0) receive();
    }
    // Packets of other streams hold a reference too, so each one is released before the next read.
    av_packet_unref(packet.get());
  }
  // Skipped after an early stop, since the frames still in the decoder belong after the point
  // where the sound ended.
  if (!full && !broken && avcodec_send_packet(cc.get(), nullptr) >= 0) receive();
  if (out.channels == 0 || out.samples.empty()) return std::nullopt;
  return out;
}

}  // namespace od
