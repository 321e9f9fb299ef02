// Decoding one video frame of a movie into an image: seek to the key frame before the
// time, decode forward to the frame showing at the time, convert it to xRGB.
#include "Platform/AVFoundation/MovieAccess.h"
#include "Platform/AVFoundation/FFmpegHandles.h"

#include <cstdlib>
#include <memory>

namespace od {
namespace {

using namespace ffmpeg;

// At this limit a row takes 65536 bytes and the image 1 GiB, so the row length still fits the int
// strides of sws_scale.
constexpr int kMaxSide = 16384;

// Releases the malloc'd pixels when the data provider that owns them goes away.
void freePixels(void*, const void* data, std::size_t) { std::free(const_cast<void*>(data)); }

CGImageRef imageOfFrame(const AVFrame* frame) {
  const int w = frame->width, h = frame->height;
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return nullptr;
  // Source and target have the same size, so only the pixel format is converted.
  std::unique_ptr<SwsContext, ScaleFree> scale(sws_getContext(w, h, AVPixelFormat(frame->format), w, h,
                                                              AV_PIX_FMT_ARGB, SWS_POINT, nullptr, nullptr, nullptr));
  if (!scale) return nullptr;
  const std::size_t rowBytes = std::size_t(w) * 4;
  auto* pixels = static_cast<std::uint8_t*>(std::malloc(rowBytes * std::size_t(h)));
  if (!pixels) return nullptr;
  uint8_t* planes[4] = {pixels, nullptr, nullptr, nullptr};
  int strides[4] = {int(rowBytes), 0, 0, 0};
  if (sws_scale(scale.get(), frame->data, frame->linesize, 0, h, planes, strides) != h) {
    std::free(pixels);
    return nullptr;
  }
  // From here the provider owns the pixels and frees them through freePixels. Only when it could
  // not be created must they be freed by hand.
  CGPtr<CGDataProvider> provider(CGDataProviderCreateWithData(nullptr, pixels, rowBytes * std::size_t(h), freePixels));
  if (!provider) {
    std::free(pixels);
    return nullptr;
  }
  CGPtr<CGColorSpace> space(CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB));
  // SkipFirst matches the ARGB byte order written above: the first byte of a pixel is ignored.
  return CGImageCreate(std::size_t(w), std::size_t(h), 8, 32, rowBytes, space.get(), kCGImageAlphaNoneSkipFirst,
                       provider.get(), nullptr, false, kCGRenderingIntentDefault);
}

}  // namespace

// Opens the file anew for the call, with its own decoder, so neither the current time nor an
// earlier call affects the result.
CGImageRef Movie::copyFrameImageAtTime(const MovieTime& time) const {
  if (path_.empty()) return nullptr;
  AVFormatContext* raw = nullptr;
  if (openUserInput(&raw, path_) < 0) return nullptr;
  std::unique_ptr<AVFormatContext, FormatCloser> fmt(raw);
  if (avformat_find_stream_info(fmt.get(), nullptr) < 0) return nullptr;
  const AVCodec* codec = nullptr;
  const int video = av_find_best_stream(fmt.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (video < 0 || !codec) return nullptr;
  AVStream* stream = fmt->streams[video];
  std::unique_ptr<AVCodecContext, CodecFree> cc(avcodec_alloc_context3(codec));
  if (!cc || avcodec_parameters_to_context(cc.get(), stream->codecpar) < 0 ||
      avcodec_open2(cc.get(), codec, nullptr) < 0)
    return nullptr;

  const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
  const int scaleUnits = time.timeScale > 0 ? time.timeScale : kMovieTimeScale;
  // The time in the stream's own units, counted from its first timestamp. With a 1/5 s base and
  // start 0, 120 units of 1/600 s give 1.
  const int64_t target =
      start + av_rescale_q(time.timeScale > 0 ? time.timeValue : 0, AVRational{1, scaleUnits}, stream->time_base);
  // Decoding has to begin at a key frame, because later frames build on it. BACKWARD asks for one
  // at or before the target.
  av_seek_frame(fmt.get(), video, target, AVSEEK_FLAG_BACKWARD);

  std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
  std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
  std::unique_ptr<AVFrame, FrameFree> best(av_frame_alloc());
  if (!packet || !frame || !best) return nullptr;
  bool haveBest = false, done = false, draining = false;
  // Frames up to the target replace the best so far; the first frame past it ends the
  // search (and is taken when nothing came before it).
  auto receive = [&] {
    // One packet may yield no frame or several, so frames are taken until the decoder has none
    // ready. With frames at 0, 10 and 20 and a target of 14, 0 and then 10 become the best, and 20
    // ends the search.
    while (!done && avcodec_receive_frame(cc.get(), frame.get()) == 0) {
      const int64_t pts = frame->best_effort_timestamp;
      if (pts != AV_NOPTS_VALUE && pts > target && haveBest) {
        done = true;
      } else {
        // av_frame_move_ref overwrites its destination without releasing it, so the old best must
        // be let go first.
        av_frame_unref(best.get());
        av_frame_move_ref(best.get(), frame.get());
        haveBest = true;
        if (pts != AV_NOPTS_VALUE && pts >= target) done = true;
      }
      av_frame_unref(frame.get());
    }
  };
  while (!done && !draining) {
    if (av_read_frame(fmt.get(), packet.get()) < 0) {
      draining = true;
      // A null packet makes the decoder give out the frames it still holds back for reordering.
      // Without it a time near the end would miss the last ones.
      avcodec_send_packet(cc.get(), nullptr);
    } else {
      if (packet->stream_index == video) avcodec_send_packet(cc.get(), packet.get());
      av_packet_unref(packet.get());
    }
    receive();
  }
  return haveBest ? imageOfFrame(best.get()) : nullptr;
}

}  // namespace od
