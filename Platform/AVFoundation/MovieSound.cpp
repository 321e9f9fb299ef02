/*
 * Rewrites a movie with its pictures copied and a looped AAC sound track beside them. A first pass
 * over the movie measures its pictures, which settles how much sound to decode. The second pass
 * copies picture packets and, before each one, encodes the sound up to that picture's time, so the
 * two tracks lie interleaved in the file. Output goes to a temporary file that takes the movie's
 * place only at the end. Inside the writing loop failures collect in the flag ok, which stops
 * further work and decides the outcome.
 */
#include "Platform/AVFoundation/MovieSound.h"

#include "Platform/AVFoundation/FFmpegHandles.h"
#include "Platform/AVFoundation/SoundFile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/CarbonCore/ReplacingFile.h"

namespace od {

namespace {

using namespace ffmpeg;

/// At most this many samples a channel are kept of the sound (an hour at 48 kHz).
constexpr std::int64_t kMaximumSoundSamples = std::int64_t(48000) * 3600;

// Returns false so that a caller can report and leave in one statement.
bool failWith(std::string* error, const char* reason) {
  if (error) *error = reason;
  return false;
}

/// The sound's samples, one float plane a channel (one or two channels), and its rate.
struct SoundPlanes {
  // Planes of equal length, indexed by channel and then by sample, with values scaled to the float
  // range the encoder takes.
  std::vector<std::vector<float>> planes;
  int rate = 0;
};

/// The sound file's first audio track through the one sound decoder, as planes, only as
/// much of it as the movie needs (the rest would be cut).
bool decodeSoundPlanes(const std::string& path, std::int64_t wantedSamplesAt48k, SoundPlanes* sound,
                       std::string* error) {
  // Frames at up to 96 kHz for the wanted time and a second more, over up to eight
  // channels: the decoder keeps no more than that.
  const std::size_t budget = std::size_t(std::min<std::int64_t>(
      std::int64_t(kMaxDecodedSoundSamples), (std::min(kMaximumSoundSamples, wantedSamplesAt48k) * 2 + 96000) * 8));
  const std::optional<DecodedSound> pcm = decodeSoundFile(path, budget);
  if (!pcm) return failWith(error, "The sound file holds no sound that can be decoded.");
  sound->rate = pcm->sampleRate;
  if (sound->rate < 8000 || sound->rate > 96000) return failWith(error, "The sound's sample rate is not supported.");
  const std::size_t channelsIn = std::size_t(pcm->channels);
  const std::size_t channels = std::min<std::size_t>(channelsIn, 2);
  // The wanted time at the sound's own rate plus one second, but no more than the file holds. For
  // 10 s at 44100 Hz that is 441000 + 44100 = 485100 samples a channel.
  const std::int64_t wanted =
      std::min({kMaximumSoundSamples, wantedSamplesAt48k * sound->rate / 48000 + sound->rate,
                std::int64_t(pcm->samples.size() / channelsIn)});
  if (wanted <= 0) return failWith(error, "The sound file holds no samples.");
  sound->planes.assign(channels, std::vector<float>(std::size_t(wanted)));
  // The decoded samples are interleaved, so the step is the source's channel count even when only
  // the first two channels are kept. A sample of -32768 becomes -1.0.
  for (std::size_t c = 0; c < channels; ++c)
    for (std::size_t i = 0; i < std::size_t(wanted); ++i)
      sound->planes[c][i] = pcm->samples[i * channelsIn + c] / 32768.0f;
  return true;
}

}  // namespace

bool addLoopedSoundToMovie(const std::string& moviePath, const std::string& soundPath, std::string* error) {
  if (!available()) return failWith(error, "The movie libraries are not installed.");
  AVFormatContext* raw = nullptr;
  if (openUserInput(&raw, moviePath) < 0) return failWith(error, "The movie cannot be opened.");
  std::unique_ptr<AVFormatContext, FormatCloser> movie(raw);
  if (avformat_find_stream_info(movie.get(), nullptr) < 0) return failWith(error, "The movie cannot be read.");
  const int videoIndex = av_find_best_stream(movie.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (videoIndex < 0) return failWith(error, "The movie holds no pictures.");
  AVStream* video = movie->streams[videoIndex];
  // The pictures' length: the end of the last frame.
  std::int64_t videoEnd = 0;
  {
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    if (!packet) return failWith(error, "There is not enough memory for the movie.");
    while (av_read_frame(movie.get(), packet.get()) >= 0) {
      if (packet->stream_index == videoIndex) videoEnd = std::max(videoEnd, packet->pts + packet->duration);
      av_packet_unref(packet.get());
    }
  }
  // Opened anew for the copy of its pictures, from the first.
  raw = nullptr;
  if (openUserInput(&raw, moviePath) < 0) return failWith(error, "The movie cannot be read again.");
  movie.reset(raw);
  if (avformat_find_stream_info(movie.get(), nullptr) < 0) return failWith(error, "The movie cannot be read again.");
  // The earlier stream pointer died with the first context, so it must be fetched again.
  video = movie->streams[videoIndex];
  const double seconds = double(videoEnd) * av_q2d(video->time_base);
  if (!(seconds > 0)) return failWith(error, "The movie has no length.");

  SoundPlanes sound;
  if (!decodeSoundPlanes(soundPath, std::int64_t(seconds * 48000), &sound, error)) return false;
  const int channels = int(sound.planes.size());
  // The sound's exact length in samples a channel, rounded to the nearest: 2 s at 44100 Hz give
  // 88200.
  const std::int64_t total = std::int64_t(seconds * sound.rate + 0.5);

  const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (!aac) return failWith(error, "No AAC encoder is installed.");
  ReplacementFile file;
  if (openReplacement(moviePath, &file) != 0) return failWith(error, "The movie cannot be written again.");
  // Drops the temporary file on every early return below. It is declared before the output context
  // and so destroyed after it, when the file is already closed.
  struct Abandon {
    ReplacementFile* file;
    bool done = false;
    ~Abandon() { if (!done) abandonReplacement(file); }
  } abandon{&file};
  AVFormatContext* outRaw = nullptr;
  if (avformat_alloc_output_context2(&outRaw, nullptr, "mov", file.temporary.c_str()) < 0 || !outRaw)
    return failWith(error, "The movie cannot be written again.");
  // avformat_free_context does not close the file, so that comes first.
  struct OutputFree {
    void operator()(AVFormatContext* c) const {
      if (c->pb) avio_closep(&c->pb);
      avformat_free_context(c);
    }
  };
  std::unique_ptr<AVFormatContext, OutputFree> out(outRaw);
  AVStream* outVideo = avformat_new_stream(out.get(), nullptr);
  AVStream* outAudio = avformat_new_stream(out.get(), nullptr);
  std::unique_ptr<AVCodecContext, CodecFree> encoder(avcodec_alloc_context3(aac));
  if (!outVideo || !outAudio || !encoder || avcodec_parameters_copy(outVideo->codecpar, video->codecpar) < 0)
    return failWith(error, "The movie cannot be written again.");
  // The source container's tag may mean nothing in a mov file. With 0 the muxer picks its own.
  outVideo->codecpar->codec_tag = 0;
  outVideo->time_base = video->time_base;
  encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
  encoder->sample_rate = sound.rate;
  av_channel_layout_default(&encoder->ch_layout, channels);
  encoder->bit_rate = 128000 * channels;
  encoder->time_base = AVRational{1, sound.rate};
  // Such containers keep the codec's setup data in their header instead of in the packets. The
  // flag must be set before the encoder is opened.
  if (out->oformat->flags & AVFMT_GLOBALHEADER) encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(encoder.get(), aac, nullptr) < 0 ||
      avcodec_parameters_from_context(outAudio->codecpar, encoder.get()) < 0)
    return failWith(error, "The sound cannot be encoded for this movie.");
  outAudio->time_base = encoder->time_base;
  // Writing the header may change the streams' time bases, which is why packets are rescaled to
  // them afterwards.
  if (avio_open(&out->pb, file.temporary.c_str(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(out.get(), nullptr) < 0)
    return failWith(error, "The movie cannot be written again.");

  std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
  std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc()), audioPacket(av_packet_alloc());
  if (!frame || !packet || !audioPacket) return failWith(error, "There is not enough memory for the movie.");
  // A frame size of 0 means that the encoder takes any size, and 1024 is used then.
  const int frameSize = encoder->frame_size > 0 ? encoder->frame_size : 1024;
  std::int64_t written = 0;  // samples a channel handed to the encoder
  const std::size_t length = sound.planes[0].size();
  bool ok = true;
  // Passes on the packets that the encoder has ready. EAGAIN means it wants more input and EOF
  // that it is fully flushed; another result is a failure.
  const auto writeAudioPackets = [&]() {
    int result = 0;
    while ((result = avcodec_receive_packet(encoder.get(), audioPacket.get())) == 0) {
      av_packet_rescale_ts(audioPacket.get(), encoder->time_base, outAudio->time_base);
      audioPacket->stream_index = outAudio->index;
      // The muxer takes over the packet's data and leaves the packet blank, so no unref follows
      // here or for the pictures.
      if (av_interleaved_write_frame(out.get(), audioPacket.get()) < 0) ok = false;
    }
    if (result != AVERROR(EAGAIN) && result != AVERROR_EOF) ok = false;
  };
  // The sound up to a time (in samples): from its start again whenever it ends.
  // Whole frames only, but for the very last one of the sound.
  const auto encodeUntil = [&](std::int64_t until) {
    // With frames of 1024, a limit of 2500 stops at 2048, because a third frame would pass it. If
    // 2500 is also the total, a last short frame of 452 samples follows.
    while (ok && written < until && (until == total || written + frameSize <= until)) {
      const int count = int(std::min<std::int64_t>(frameSize, until - written));
      frame->nb_samples = count;
      frame->format = encoder->sample_fmt;
      frame->sample_rate = encoder->sample_rate;
      // A new buffer for each frame, since the encoder may still hold a reference to the previous
      // one.
      if (av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout) < 0 || av_frame_get_buffer(frame.get(), 0) < 0) {
        ok = false;
        break;
      }
      for (int c = 0; c < channels; ++c) {
        float* plane = reinterpret_cast<float*>(frame->extended_data[c]);
        // The remainder makes the sound loop: with a length of 1000, sample 1030 is sample 30
        // again.
        for (int i = 0; i < count; ++i) plane[i] = sound.planes[std::size_t(c)][std::size_t((written + i) % std::int64_t(length))];
      }
      // The encoder's time base is one sample, so the running count is the timestamp.
      frame->pts = written;
      written += count;
      if (avcodec_send_frame(encoder.get(), frame.get()) < 0) ok = false;
      av_frame_unref(frame.get());
      writeAudioPackets();
    }
  };
  // The pictures as they are, the sound written alongside up to each picture's time.
  while (ok && av_read_frame(movie.get(), packet.get()) >= 0) {
    // Other tracks are left out, including sound the movie already had, so the new sound replaces
    // it.
    if (packet->stream_index != videoIndex) {
      av_packet_unref(packet.get());
      continue;
    }
    const double at = double(packet->pts) * av_q2d(video->time_base);
    // A picture at 0.2 s with sound at 44100 Hz allows 8820 samples, which is eight whole frames
    // of 1024.
    encodeUntil(std::min(total, std::int64_t(at * sound.rate)));
    av_packet_rescale_ts(packet.get(), video->time_base, outVideo->time_base);
    packet->stream_index = outVideo->index;
    // The byte position in the source file does not hold for the new one.
    packet->pos = -1;
    if (av_interleaved_write_frame(out.get(), packet.get()) < 0) ok = false;
  }
  // The rest of the sound, from the last picture's time to the end of the pictures.
  encodeUntil(total);
  // A null frame flushes the encoder, which holds back its last packets until then.
  if (ok && avcodec_send_frame(encoder.get(), nullptr) >= 0) writeAudioPackets();
  ok = ok && av_write_trailer(out.get()) >= 0;
  // The close comes before ok in the condition so that it runs even after a failure. Its own
  // result counts too, as buffered data may fail to be written only now.
  if (out->pb) ok = avio_closep(&out->pb) >= 0 && ok;
  // commitReplacement settles the temporary file from here on, told by its second argument whether
  // writing failed, so the guard must not act as well.
  abandon.done = true;
  if (commitReplacement(&file, !ok) != 0 || !ok) return failWith(error, "The movie with its sound could not be written.");
  return true;
}

}  // namespace od
