// libde265's and x265's entry points as the BPG reader and writer call them, taken from
// the installed libraries when a BPG picture is first read or written: a conversion
// that meets none never maps them (x265 alone brings NUMA and three builds of its
// encoder). The macros at the end send calls by the usual names through the table.
// When a library is missing every call answers as on a stream it rejects (a null
// decoder or encoder interface, an error), and standard error hears why once.
// Internal to this folder.
#pragma once

#include <libde265/de265.h>
#include <x265.h>

namespace od::hevcapi {

// Every function the code calls.
#define OD_HEVC_FUNCTIONS(X) \
  X(de265_decode) X(de265_flush_data) X(de265_free_decoder) X(de265_get_bits_per_pixel) \
  X(de265_get_image_height) X(de265_get_image_plane) X(de265_get_image_width) X(de265_get_warning) \
  X(de265_isOK) X(de265_new_decoder) X(de265_peek_next_picture) X(de265_push_NAL) \
  X(de265_push_end_of_frame) X(de265_release_next_picture) X(de265_set_verbosity)

struct Api {
  /// False when a library or one of the functions is missing.
  bool loaded = false;
#define OD_HEVC_FUNCTIONS_MEMBER(name) decltype(&::name) name = nullptr;
  OD_HEVC_FUNCTIONS(OD_HEVC_FUNCTIONS_MEMBER)
#undef OD_HEVC_FUNCTIONS_MEMBER
  // x265's interface of one bit depth (its name carries the library's build number).
  const x265_api* (*x265ApiGet)(int bitDepth) = nullptr;
};

/// The table, loaded on the first call (thread-safe); kept for the process.
const Api& api();
inline bool available() { return api().loaded; }

}  // namespace od::hevcapi

#undef x265_api_get
// Calls by the usual names go through the table (a macro does not expand inside itself).
#define de265_decode(...) ::od::hevcapi::api().de265_decode(__VA_ARGS__)
#define de265_flush_data(...) ::od::hevcapi::api().de265_flush_data(__VA_ARGS__)
#define de265_free_decoder(...) ::od::hevcapi::api().de265_free_decoder(__VA_ARGS__)
#define de265_get_bits_per_pixel(...) ::od::hevcapi::api().de265_get_bits_per_pixel(__VA_ARGS__)
#define de265_get_image_height(...) ::od::hevcapi::api().de265_get_image_height(__VA_ARGS__)
#define de265_get_image_plane(...) ::od::hevcapi::api().de265_get_image_plane(__VA_ARGS__)
#define de265_get_image_width(...) ::od::hevcapi::api().de265_get_image_width(__VA_ARGS__)
#define de265_get_warning(...) ::od::hevcapi::api().de265_get_warning(__VA_ARGS__)
#define de265_isOK(...) ::od::hevcapi::api().de265_isOK(__VA_ARGS__)
#define de265_new_decoder(...) ::od::hevcapi::api().de265_new_decoder(__VA_ARGS__)
#define de265_peek_next_picture(...) ::od::hevcapi::api().de265_peek_next_picture(__VA_ARGS__)
#define de265_push_NAL(...) ::od::hevcapi::api().de265_push_NAL(__VA_ARGS__)
#define de265_push_end_of_frame(...) ::od::hevcapi::api().de265_push_end_of_frame(__VA_ARGS__)
#define de265_release_next_picture(...) ::od::hevcapi::api().de265_release_next_picture(__VA_ARGS__)
#define de265_set_verbosity(...) ::od::hevcapi::api().de265_set_verbosity(__VA_ARGS__)
#define x265_api_get(...) ::od::hevcapi::api().x265ApiGet(__VA_ARGS__)
