// OpenJPEG's entry points as the JPEG 2000 codec calls them, taken from the installed
// library when a JPEG 2000 stream is first read or written: a conversion that meets
// none never maps it. The macros at the end send calls by the usual names through the
// table. When the library is missing every call answers as OpenJPEG does on a stream
// it rejects (a null codec or stream, false), and standard error hears why once.
// Internal to this folder.
#pragma once

#include <openjpeg.h>

namespace od::openjpegapi {

// Every function the code calls.
#define OD_OPENJPEG_FUNCTIONS(X) \
  X(opj_codec_set_threads) X(opj_create_compress) X(opj_create_decompress) X(opj_decode) \
  X(opj_destroy_codec) X(opj_destroy_cstr_info) X(opj_get_cstr_info) X(opj_set_decoded_resolution_factor) X(opj_encode) X(opj_end_compress) X(opj_end_decompress) X(opj_image_create) \
  X(opj_image_destroy) X(opj_read_header) X(opj_set_decoded_components) \
  X(opj_set_default_decoder_parameters) X(opj_set_default_encoder_parameters) X(opj_set_error_handler) \
  X(opj_set_info_handler) X(opj_set_warning_handler) X(opj_setup_decoder) X(opj_setup_encoder) \
  X(opj_start_compress) X(opj_stream_create) X(opj_stream_destroy) X(opj_stream_set_read_function) \
  X(opj_stream_set_seek_function) X(opj_stream_set_skip_function) X(opj_stream_set_user_data) \
  X(opj_stream_set_user_data_length) X(opj_stream_set_write_function)

struct Api {
  /// False when a library or one of the functions is missing.
  bool loaded = false;
#define OD_OPENJPEG_FUNCTIONS_MEMBER(name) decltype(&::name) name = nullptr;
  OD_OPENJPEG_FUNCTIONS(OD_OPENJPEG_FUNCTIONS_MEMBER)
#undef OD_OPENJPEG_FUNCTIONS_MEMBER
};

/// The table, loaded on the first call (thread-safe); kept for the process.
const Api& api();
inline bool available() { return api().loaded; }

}  // namespace od::openjpegapi

// Calls by the usual names go through the table (a macro does not expand inside itself).
#define opj_codec_set_threads(...) ::od::openjpegapi::api().opj_codec_set_threads(__VA_ARGS__)
#define opj_create_compress(...) ::od::openjpegapi::api().opj_create_compress(__VA_ARGS__)
#define opj_create_decompress(...) ::od::openjpegapi::api().opj_create_decompress(__VA_ARGS__)
#define opj_decode(...) ::od::openjpegapi::api().opj_decode(__VA_ARGS__)
#define opj_destroy_codec(...) ::od::openjpegapi::api().opj_destroy_codec(__VA_ARGS__)
#define opj_destroy_cstr_info(...) ::od::openjpegapi::api().opj_destroy_cstr_info(__VA_ARGS__)
#define opj_get_cstr_info(...) ::od::openjpegapi::api().opj_get_cstr_info(__VA_ARGS__)
#define opj_set_decoded_resolution_factor(...) ::od::openjpegapi::api().opj_set_decoded_resolution_factor(__VA_ARGS__)
#define opj_encode(...) ::od::openjpegapi::api().opj_encode(__VA_ARGS__)
#define opj_end_compress(...) ::od::openjpegapi::api().opj_end_compress(__VA_ARGS__)
#define opj_end_decompress(...) ::od::openjpegapi::api().opj_end_decompress(__VA_ARGS__)
#define opj_image_create(...) ::od::openjpegapi::api().opj_image_create(__VA_ARGS__)
#define opj_image_destroy(...) ::od::openjpegapi::api().opj_image_destroy(__VA_ARGS__)
#define opj_read_header(...) ::od::openjpegapi::api().opj_read_header(__VA_ARGS__)
#define opj_set_decoded_components(...) ::od::openjpegapi::api().opj_set_decoded_components(__VA_ARGS__)
#define opj_set_default_decoder_parameters(...) ::od::openjpegapi::api().opj_set_default_decoder_parameters(__VA_ARGS__)
#define opj_set_default_encoder_parameters(...) ::od::openjpegapi::api().opj_set_default_encoder_parameters(__VA_ARGS__)
#define opj_set_error_handler(...) ::od::openjpegapi::api().opj_set_error_handler(__VA_ARGS__)
#define opj_set_info_handler(...) ::od::openjpegapi::api().opj_set_info_handler(__VA_ARGS__)
#define opj_set_warning_handler(...) ::od::openjpegapi::api().opj_set_warning_handler(__VA_ARGS__)
#define opj_setup_decoder(...) ::od::openjpegapi::api().opj_setup_decoder(__VA_ARGS__)
#define opj_setup_encoder(...) ::od::openjpegapi::api().opj_setup_encoder(__VA_ARGS__)
#define opj_start_compress(...) ::od::openjpegapi::api().opj_start_compress(__VA_ARGS__)
#define opj_stream_create(...) ::od::openjpegapi::api().opj_stream_create(__VA_ARGS__)
#define opj_stream_destroy(...) ::od::openjpegapi::api().opj_stream_destroy(__VA_ARGS__)
#define opj_stream_set_read_function(...) ::od::openjpegapi::api().opj_stream_set_read_function(__VA_ARGS__)
#define opj_stream_set_seek_function(...) ::od::openjpegapi::api().opj_stream_set_seek_function(__VA_ARGS__)
#define opj_stream_set_skip_function(...) ::od::openjpegapi::api().opj_stream_set_skip_function(__VA_ARGS__)
#define opj_stream_set_user_data(...) ::od::openjpegapi::api().opj_stream_set_user_data(__VA_ARGS__)
#define opj_stream_set_user_data_length(...) ::od::openjpegapi::api().opj_stream_set_user_data_length(__VA_ARGS__)
#define opj_stream_set_write_function(...) ::od::openjpegapi::api().opj_stream_set_write_function(__VA_ARGS__)
