// A slide show of 50 camera JPEGs (4,000 x 3,000) written as a 1,920 x 1,080 movie with
// transitions of a second, beside libavcodec's Motion-JPEG encoder alone over as many
// frames as the movie holds (the cost of `ffmpeg -framerate 25 -i frame%04d.jpg -c:v
// mjpeg`, in this process): the export loads each preview at the frame size, renders its
// transition frames and encodes them, so the goal is within 1.3 times the encoder's time
// plus the rendering, one file's pictures in memory at a time.
#include <benchmark/benchmark.h>
#include <Magick++.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <string>
#include <vector>

#include "Backend/Shared/Core/StartCore.h"
#include "Platform/Foundation/UserDefaults.h"
#include "SlideShow/ODSlideShowController.h"
#include "bench/CameraPhotos.h"

namespace {

constexpr int kFiles = 50, kWidth = 1920, kHeight = 1080;
// 25 frames into each slide and its hold, then 25 frames out to the background.
constexpr int kFrames = kFiles * 26 + 25;

bench::CameraPhotos& photos() {
  static bench::CameraPhotos folder("od-slidemovie-bench", "movie", 4, kFiles);
  return folder;
}

void OurSlideShowMovie(benchmark::State& state) {
  od::startCore();
  od::UserDefaults& d = od::UserDefaults::standardUserDefaults();
  d.setInteger(kWidth, "ODSlideShowExportMovieSizeWidth");
  d.setInteger(kHeight, "ODSlideShowExportMovieSizeHeight");
  d.setDouble(1, "ODSlideShowSlideDuration");      // first and last transitions of 1 s
  d.setDouble(4.5, "ODSlideShowTransitionSpeed");  // 1 s between slides
  const bench::CameraPhotos& p = photos();
  const std::string movie = p.destination + "/show.mov";
  for (auto _ : state) {
    if (!od::ODSlideShowController::exportSlideShowForPaths({p.source}, movie, true, nullptr))
      return state.SkipWithError("the export failed");
  }
  state.counters["frames"] = kFrames;
  p.emptyDestination();
}

void FFmpegMJPEGEncode(benchmark::State& state) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
  AVCodecContext* cc = codec ? avcodec_alloc_context3(codec) : nullptr;
  if (!cc) return state.SkipWithError("no Motion-JPEG encoder");
  cc->width = kWidth;
  cc->height = kHeight;
  cc->pix_fmt = AV_PIX_FMT_YUVJ444P;
  cc->time_base = AVRational{1, 25};
  cc->flags |= AV_CODEC_FLAG_QSCALE;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  if (avcodec_open2(cc, codec, nullptr) < 0 || !frame || !packet) return state.SkipWithError("no encoder");
  frame->format = cc->pix_fmt;
  frame->width = kWidth;
  frame->height = kHeight;
  av_frame_get_buffer(frame, 0);
  // The same kind of pixels as the slides: a camera picture scaled to the frame.
  const std::vector<std::uint8_t> rgb = bench::cameraPixels(3, kWidth, kHeight);
  SwsContext* sws = sws_getContext(kWidth, kHeight, AV_PIX_FMT_RGB24, kWidth, kHeight, AV_PIX_FMT_YUVJ444P,
                                   SWS_POINT, nullptr, nullptr, nullptr);
  const std::uint8_t* planes[1] = {rgb.data()};
  const int strides[1] = {kWidth * 3};
  sws_scale(sws, planes, strides, 0, kHeight, frame->data, frame->linesize);
  std::int64_t bytes = 0;
  for (auto _ : state) {
    for (int i = 0; i < kFrames; ++i) {
      frame->pts = i;
      frame->quality = 5 * FF_QP2LAMBDA;  // the export's normal quality
      avcodec_send_frame(cc, frame);
      while (avcodec_receive_packet(cc, packet) == 0) {
        bytes += packet->size;
        av_packet_unref(packet);
      }
    }
  }
  benchmark::DoNotOptimize(bytes);
  state.counters["frames"] = kFrames;
  sws_freeContext(sws);
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&cc);
}

BENCHMARK(OurSlideShowMovie)->Name("SlideShowMovie/ordalith")->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(FFmpegMJPEGEncode)->Name("SlideShowMovie/libavcodec")->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  Magick::InitializeMagick(argv[0]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
