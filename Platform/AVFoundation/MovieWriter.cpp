/*
 * Encodes xRGB pictures as Motion JPEG and muxes them into a MOV that grows in a temporary file.
 * create() builds the whole FFmpeg chain and writes the header; each added frame is then converted
 * to YUV, stamped from a running clock, encoded and written; finish() flushes the encoder, writes
 * the trailer and settles the temporary. The chain lives in one State object, so an early return
 * at any stage releases whatever exists by then. The first encoding or writing error sets a flag
 * that refuses later frames and makes finish() return false.
 */
#include "Platform/AVFoundation/MovieWriter.h"

#include "Platform/AVFoundation/FFmpegHandles.h"

#include <algorithm>

#include "Platform/CarbonCore/ReplacingFile.h"

namespace od {

struct MovieWriter::State {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* scaler = nullptr;
  ReplacementFile file;
  // Start time of the next frame in 1/600 s: the sum of the durations added so far.
  SInt64 nextTime = 0;
  bool failed = false;
  // Set by finish() whether or not it succeeded, so that the destructor does not deal with the
  // replacement a second time.
  bool finished = false;

  ~State() {
    // The output handle belongs to the format context, so it is closed before that context is
    // freed.
    if (format && format->pb) avio_closep(&format->pb);
    avformat_free_context(format);
    avcodec_free_context(&codec);
    av_frame_free(&frame);
    av_packet_free(&packet);
    sws_freeContext(scaler);
    if (!finished) abandonReplacement(&file);
  }

  /// Writes every packet the encoder has ready.
  bool drain() {
    int result = 0;
    while ((result = avcodec_receive_packet(codec, packet)) == 0) {
      // Writing the header may change the stream's time base, so times are converted rather than
      // assumed equal.
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      if (av_interleaved_write_frame(format, packet) < 0) return false;
    }
    // EAGAIN (more input wanted) and EOF (fully flushed) are the normal ends of the loop; any
    // other code is an encoder error.
    return result == AVERROR(EAGAIN) || result == AVERROR_EOF;
  }
};

namespace {

constexpr int kTimeScale = 600;

}  // namespace

std::unique_ptr<MovieWriter> MovieWriter::create(const std::string& path, int width, int height) {
  if (path.empty() || width <= 0 || height <= 0 || width > 16384 || height > 16384 || !ffmpeg::available())
    return nullptr;
  std::unique_ptr<MovieWriter> writer(new MovieWriter());
  writer->state_ = std::make_unique<State>();
  State& s = *writer->state_;
  // The movie grows in a temporary beside the target, which it replaces when finished.
  if (openReplacement(path, &s.file) != 0) return nullptr;
  const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
  if (!encoder || avformat_alloc_output_context2(&s.format, nullptr, "mov", s.file.temporary.c_str()) < 0 || !s.format)
    return nullptr;
  s.codec = avcodec_alloc_context3(encoder);
  s.stream = avformat_new_stream(s.format, nullptr);
  s.frame = av_frame_alloc();
  s.packet = av_packet_alloc();
  if (!s.codec || !s.stream || !s.frame || !s.packet) return nullptr;
  s.codec->width = width;
  s.codec->height = height;
  s.codec->pix_fmt = AV_PIX_FMT_YUV444P;
  s.codec->color_range = AVCOL_RANGE_JPEG;  // full-range samples, as JPEG keeps them
  s.codec->time_base = AVRational{1, kTimeScale};
  // Makes the encoder take its quantiser from each frame's quality field, which
  // addFrameWithQuantiser sets.
  s.codec->flags |= AV_CODEC_FLAG_QSCALE;
  s.stream->time_base = s.codec->time_base;
  // The order matters: the stream copies its parameters from the opened encoder, and the header
  // needs both those parameters and an open file.
  if (avcodec_open2(s.codec, encoder, nullptr) < 0 ||
      avcodec_parameters_from_context(s.stream->codecpar, s.codec) < 0 ||
      avio_open(&s.format->pb, s.file.temporary.c_str(), AVIO_FLAG_WRITE) < 0 ||
      avformat_write_header(s.format, nullptr) < 0)
    return nullptr;
  s.frame->format = s.codec->pix_fmt;
  s.frame->width = width;
  s.frame->height = height;
  if (av_frame_get_buffer(s.frame, 0) < 0) return nullptr;
  s.scaler = sws_getContext(width, height, AV_PIX_FMT_0RGB, width, height, AV_PIX_FMT_YUV444P, SWS_POINT, nullptr,
                            nullptr, nullptr);
  if (!s.scaler) return nullptr;
  const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
  // Both sides use BT.601 and full range (the two 1s), matching the range declared on the codec.
  // Brightness 0 and 1 << 16, which is 1.0 in 16.16 fixed point, for contrast and saturation leave
  // the picture unchanged.
  sws_setColorspaceDetails(s.scaler, coefficients, 1, coefficients, 1, 0, 1 << 16, 1 << 16);
  return writer;
}

MovieWriter::~MovieWriter() = default;

bool MovieWriter::addFrame(const UInt8* xrgb, std::size_t rowBytes, SInt64 duration, int quality) {
  // Codec quality 0..1024 onto the JPEG quantiser scale 31..1.
  const int q = std::clamp(quality, 0, 1024);
  // Quality 1024 gives 1, 512 gives 1 + 15 = 16 and 0 gives 31.
  return addFrameWithQuantiser(xrgb, rowBytes, duration, 1 + (1024 - q) * 30 / 1024);
}

bool MovieWriter::addFrameWithQuantiser(const UInt8* xrgb, std::size_t rowBytes, SInt64 duration, int qscale) {
  State& s = *state_;
  if (s.failed || s.finished || !xrgb) return false;
  // The encoder may still hold the last picture's buffer; the frame then gets a new one instead of
  // overwriting it.
  if (av_frame_make_writable(s.frame) < 0) return s.failed = true, false;
  const UInt8* planes[1] = {xrgb};
  const int strides[1] = {int(rowBytes)};
  sws_scale(s.scaler, planes, strides, 0, s.codec->height, s.frame->data, s.frame->linesize);
  s.frame->quality = std::clamp(qscale, 1, 31) * FF_QP2LAMBDA;
  s.frame->pts = s.nextTime;
  // A duration below 1 counts as 1, so that no two frames share a start time.
  s.nextTime += std::max<SInt64>(duration, 1);
  if (avcodec_send_frame(s.codec, s.frame) < 0) return s.failed = true, false;
  // The encoder does not keep the frame's duration: the packet gets it here.
  int result = 0;
  while ((result = avcodec_receive_packet(s.codec, s.packet)) == 0) {
    s.packet->duration = std::max<SInt64>(duration, 1);
    av_packet_rescale_ts(s.packet, s.codec->time_base, s.stream->time_base);
    s.packet->stream_index = s.stream->index;
    if (av_interleaved_write_frame(s.format, s.packet) < 0) return s.failed = true, false;
  }
  if (result != AVERROR(EAGAIN) && result != AVERROR_EOF) return s.failed = true, false;
  return true;
}

bool MovieWriter::finish() {
  State& s = *state_;
  if (s.finished) return false;
  // The null frame starts the flush, and drain() writes what is left. After a failure neither this
  // nor the trailer is attempted, but the file is still closed and settled below.
  bool ok = !s.failed && avcodec_send_frame(s.codec, nullptr) >= 0 && s.drain();
  ok = ok && av_write_trailer(s.format) >= 0;
  // Closing writes out buffered data, so its failure counts too, and it has to precede the commit.
  // The call stands left of && so that it runs even when ok is already false.
  if (s.format->pb) ok = avio_closep(&s.format->pb) >= 0 && ok;
  ok = commitReplacement(&s.file, !ok) == 0 && ok;
  s.finished = true;
  return ok;
}

}  // namespace od
