// FFmpeg's entry points as the movie layer uses them, taken from the installed
// libraries when a movie is first read or written: a conversion that meets no movie
// never maps the codec libraries (dozens of them, which cost most of a short run's
// start). Internal to this folder.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/mathematics.h>
#include <libavutil/parseutils.h>
#include <libswscale/swscale.h>
}

#include <string>

namespace od::ffmpeg {

// Every function the layer calls.
#define OD_FFMPEG_FUNCTIONS(X)                                                                                    \
  X(av_dict_get) X(av_find_best_stream) X(av_find_input_format) X(av_frame_alloc) X(av_frame_free)              \
  X(av_frame_get_buffer) X(av_frame_make_writable) X(av_frame_move_ref) X(av_frame_unref)                       \
  X(av_interleaved_write_frame) X(av_packet_alloc) X(av_packet_free) X(av_packet_rescale_ts) X(av_packet_unref) \
  X(av_parse_time) X(av_read_frame) X(av_rescale_q) X(av_rescale_q_rnd) X(av_seek_frame) X(av_write_trailer)    \
  X(avcodec_alloc_context3) X(avcodec_find_encoder) X(avcodec_find_decoder) X(avcodec_free_context)             \
  X(avcodec_open2) X(avcodec_parameters_from_context) X(avcodec_parameters_to_context) X(avcodec_receive_frame) \
  X(avcodec_receive_packet) X(avcodec_send_frame) X(avcodec_send_packet) X(avformat_alloc_output_context2)      \
  X(avformat_close_input) X(avformat_find_stream_info) X(avformat_free_context) X(avformat_new_stream)          \
  X(avformat_open_input) X(avformat_write_header) X(avio_closep) X(avio_open) X(sws_freeContext)               \
  X(sws_getCoefficients) X(sws_getContext) X(sws_scale) X(sws_setColorspaceDetails)                           \
  X(avcodec_parameters_copy) X(av_channel_layout_default) X(av_channel_layout_uninit) X(av_channel_layout_copy) \
  X(avformat_alloc_context) X(avio_alloc_context) X(avio_context_free) X(av_malloc) X(av_freep)

struct Api {
  /// False when a library or one of the functions is missing: no movie opens then.
  bool loaded = false;
#define OD_FFMPEG_MEMBER(name) decltype(&::name) name = nullptr;
  OD_FFMPEG_FUNCTIONS(OD_FFMPEG_MEMBER)
#undef OD_FFMPEG_MEMBER
};

/// The table, loaded on the first call (thread-safe); kept for the process.
const Api& api();
inline bool available() { return api().loaded; }

/// avformat_open_input for a user's file: the file is opened through the one open of
/// users' files (a named pipe, a device or a socket is refused at once, where FFmpeg's
/// own open would wait on it) and read through its descriptor; the path still names
/// the file for the format's guess. 0, or a negative FFmpeg error. The context is let
/// go through closeInput (FormatCloser), which closes the file too.
int openUserInput(AVFormatContext** context, const std::string& path);
void closeInput(AVFormatContext* context);

}  // namespace od::ffmpeg
