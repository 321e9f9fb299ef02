// Owners of FFmpeg's handles, shared by the movie reader, the frame decoder and the writer.
// Internal to this folder: nothing above the movie layer includes FFmpeg's headers.
#pragma once

#include "Platform/AVFoundation/FFmpegApi.h"

// Calls in this folder go through the loaded table (see FFmpegApi.h); each public entry
// checks ffmpeg::available() before the first of them.
#define av_dict_get ::od::ffmpeg::api().av_dict_get
// These macros must come after FFmpeg's own headers, or they would rewrite the declarations there;
// including FFmpegApi.h above sees to that. A macro's name is not expanded again inside its own
// expansion, so the member after api() stays as written. Code that sees these macros cannot write
// table.av_frame_free on an Api of its own, because the member name would be replaced too.
#define av_find_best_stream ::od::ffmpeg::api().av_find_best_stream
#define av_find_input_format ::od::ffmpeg::api().av_find_input_format
#define av_frame_alloc ::od::ffmpeg::api().av_frame_alloc
#define av_frame_free ::od::ffmpeg::api().av_frame_free
#define av_frame_get_buffer ::od::ffmpeg::api().av_frame_get_buffer
#define av_frame_make_writable ::od::ffmpeg::api().av_frame_make_writable
#define av_frame_move_ref ::od::ffmpeg::api().av_frame_move_ref
#define av_frame_unref ::od::ffmpeg::api().av_frame_unref
#define av_interleaved_write_frame ::od::ffmpeg::api().av_interleaved_write_frame
#define av_packet_alloc ::od::ffmpeg::api().av_packet_alloc
#define av_packet_free ::od::ffmpeg::api().av_packet_free
#define av_packet_rescale_ts ::od::ffmpeg::api().av_packet_rescale_ts
#define av_packet_unref ::od::ffmpeg::api().av_packet_unref
#define av_parse_time ::od::ffmpeg::api().av_parse_time
#define av_read_frame ::od::ffmpeg::api().av_read_frame
#define av_rescale_q ::od::ffmpeg::api().av_rescale_q
#define av_rescale_q_rnd ::od::ffmpeg::api().av_rescale_q_rnd
#define av_seek_frame ::od::ffmpeg::api().av_seek_frame
#define av_write_trailer ::od::ffmpeg::api().av_write_trailer
#define avcodec_alloc_context3 ::od::ffmpeg::api().avcodec_alloc_context3
#define avcodec_find_encoder ::od::ffmpeg::api().avcodec_find_encoder
#define avcodec_find_decoder ::od::ffmpeg::api().avcodec_find_decoder
#define avcodec_free_context ::od::ffmpeg::api().avcodec_free_context
#define avcodec_open2 ::od::ffmpeg::api().avcodec_open2
#define avcodec_parameters_from_context ::od::ffmpeg::api().avcodec_parameters_from_context
#define avcodec_parameters_to_context ::od::ffmpeg::api().avcodec_parameters_to_context
#define avcodec_receive_frame ::od::ffmpeg::api().avcodec_receive_frame
#define avcodec_receive_packet ::od::ffmpeg::api().avcodec_receive_packet
#define avcodec_send_frame ::od::ffmpeg::api().avcodec_send_frame
#define avcodec_send_packet ::od::ffmpeg::api().avcodec_send_packet
#define avformat_alloc_output_context2 ::od::ffmpeg::api().avformat_alloc_output_context2
// This alone does not fully release a context from openUserInput: its descriptor, buffer and I/O
// context would remain. closeInput deals with those as well.
#define avformat_close_input ::od::ffmpeg::api().avformat_close_input
#define avformat_find_stream_info ::od::ffmpeg::api().avformat_find_stream_info
#define avformat_free_context ::od::ffmpeg::api().avformat_free_context
#define avformat_new_stream ::od::ffmpeg::api().avformat_new_stream
// A user's file is opened through openUserInput alone (FFmpegApi.h).
#define avformat_write_header ::od::ffmpeg::api().avformat_write_header
// Closes what avio_open opened and sets the caller's pointer to null, hence the address it takes.
#define avio_closep ::od::ffmpeg::api().avio_closep
#define avio_open ::od::ffmpeg::api().avio_open
#define sws_freeContext ::od::ffmpeg::api().sws_freeContext
#define sws_getCoefficients ::od::ffmpeg::api().sws_getCoefficients
#define sws_getContext ::od::ffmpeg::api().sws_getContext
#define sws_scale ::od::ffmpeg::api().sws_scale
#define sws_setColorspaceDetails ::od::ffmpeg::api().sws_setColorspaceDetails
#define avcodec_parameters_copy ::od::ffmpeg::api().avcodec_parameters_copy
#define av_channel_layout_default ::od::ffmpeg::api().av_channel_layout_default
#define av_channel_layout_uninit ::od::ffmpeg::api().av_channel_layout_uninit
#define av_channel_layout_copy ::od::ffmpeg::api().av_channel_layout_copy

namespace od::ffmpeg {

// Deleter for contexts made by openUserInput. Going through closeInput releases the custom reader
// and its descriptor along with the context.
struct FormatCloser {
  void operator()(AVFormatContext* c) const { closeInput(c); }
};
// FFmpeg's free function wants the address of a pointer so that it can null it. Here that is the
// by-value parameter, so only the local copy is cleared and the owner has to forget its own
// pointer, as a smart pointer does.
struct CodecFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
// Freeing a frame also drops its references to the data buffers; pixels that another frame still
// references stay alive.
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
// The packet's payload is reference counted in the same way, so freeing this packet leaves other
// references to the data valid.
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
// sws_freeContext takes the pointer itself, not its address, unlike the frame, packet and codec
// calls above.
struct ScaleFree {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};

}  // namespace od::ffmpeg
