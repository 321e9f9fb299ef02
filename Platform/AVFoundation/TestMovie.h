// For tests only: writes a tiny movie (MJPEG frames in an AVI container) so that the
// movie layer can be tried on a real file.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <string>

namespace od::test {

/// frames frames of 32 x 16 pixels at fps frames per second; true when written.
inline bool writeTestMovie(const std::string& path, int frames, int fps) {
  AVFormatContext* oc = nullptr;
  if (avformat_alloc_output_context2(&oc, nullptr, "avi", path.c_str()) < 0 || !oc) return false;
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
  AVCodecContext* cc = codec ? avcodec_alloc_context3(codec) : nullptr;
  AVStream* st = avformat_new_stream(oc, nullptr);
  // Later steps run only while ok holds, and every path goes through the cleanup at the end.
  bool ok = cc && st;
  if (ok) {
    cc->width = 32;
    cc->height = 16;
    // Full-range 4:2:0: the two chroma planes have half the width and half the height of the luma
    // plane.
    cc->pix_fmt = AV_PIX_FMT_YUVJ420P;
    // One tick per frame, so the frame number serves directly as its time.
    cc->time_base = AVRational{1, fps};
    st->time_base = cc->time_base;
    ok = avcodec_open2(cc, codec, nullptr) >= 0 && avcodec_parameters_from_context(st->codecpar, cc) >= 0 &&
         avio_open(&oc->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(oc, nullptr) >= 0;
  }
  AVFrame* frame = av_frame_alloc();
  AVPacket* pkt = av_packet_alloc();
  if (ok) {
    frame->format = cc->pix_fmt;
    frame->width = cc->width;
    frame->height = cc->height;
    ok = av_frame_get_buffer(frame, 0) >= 0;
  }
  auto drain = [&] {
    while (avcodec_receive_packet(cc, pkt) == 0) {
      // The muxer may choose another time base for the stream when the header is written.
      av_packet_rescale_ts(pkt, cc->time_base, st->time_base);
      pkt->stream_index = st->index;
      av_interleaved_write_frame(oc, pkt);
    }
  };
  // Runs once more than there are frames: the extra pass sends a null frame, so that drain() also
  // gets the packets the encoder held back.
  for (int i = 0; ok && i <= frames; ++i) {
    if (i == frames) {
      avcodec_send_frame(cc, nullptr);
    } else {
      av_frame_make_writable(frame);
      // Plane 0 is 32 x 16, planes 1 and 2 are 16 x 8. The ramp shifts with each frame and wraps
      // at 256: x = 2 in frame 3 gives 16 + 60 = 76.
      for (int p = 0; p < 3; ++p)
        for (int y = 0; y < (p ? 8 : 16); ++y)
          for (int x = 0; x < (p ? 16 : 32); ++x) frame->data[p][y * frame->linesize[p] + x] = uint8_t(x * 8 + i * 20);
      frame->pts = i;
      ok = avcodec_send_frame(cc, frame) >= 0;
    }
    drain();
  }
  if (ok) ok = av_write_trailer(oc) >= 0;
  av_packet_free(&pkt);
  av_frame_free(&frame);
  avcodec_free_context(&cc);
  // The file is closed first, because its handle is reached through the context freed next.
  if (oc && oc->pb) avio_closep(&oc->pb);
  avformat_free_context(oc);
  return ok;
}

}  // namespace od::test
