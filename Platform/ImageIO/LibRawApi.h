// LibRaw's entry points as the camera raw reader calls them, taken from the installed
// library when a raw file is first read: a conversion that meets none never maps LibRaw
// (and the OpenMP and colour libraries it brings). The macros at the end send calls by
// the usual names through the table. When the library is missing every call answers
// as on a file LibRaw rejects (a null handle, an error), and standard error hears why
// once. Internal to this folder.
#pragma once

#include <libraw/libraw.h>

namespace od::librawapi {

// Every function the reader calls.
#define OD_LIBRAW_FUNCTIONS(X)                                                                                   \
  X(libraw_init) X(libraw_close) X(libraw_open_buffer) X(libraw_open_file) X(libraw_unpack) X(libraw_unpack_thumb) \
  X(libraw_dcraw_process) X(libraw_dcraw_make_mem_image) X(libraw_dcraw_make_mem_thumb) X(libraw_dcraw_clear_mem)

struct Api {
  /// False when a library or one of the functions is missing.
  bool loaded = false;
#define OD_LIBRAW_MEMBER(name) decltype(&::name) name = nullptr;
  OD_LIBRAW_FUNCTIONS(OD_LIBRAW_MEMBER)
#undef OD_LIBRAW_MEMBER
  // Two non-virtual members of the engine's class that the C interface lacks (the
  // developed picture's format, and its copy into rows of our own), taken by their
  // symbols: the object comes first, as the platform's C++ calling convention passes it.
  void (*getMemImageFormat)(const LibRaw* engine, int* width, int* height, int* colors, int* bps) = nullptr;
  int (*copyMemImage)(LibRaw* engine, void* scan0, int stride, int bgr) = nullptr;
};

/// The table, loaded on the first call (thread-safe); kept for the process.
const Api& api();
inline bool available() { return api().loaded; }

}  // namespace od::librawapi

// Calls by the usual names go through the table (a macro does not expand inside itself).
#define libraw_init(...) ::od::librawapi::api().libraw_init(__VA_ARGS__)
#define libraw_close(...) ::od::librawapi::api().libraw_close(__VA_ARGS__)
#define libraw_open_buffer(...) ::od::librawapi::api().libraw_open_buffer(__VA_ARGS__)
#define libraw_open_file(...) ::od::librawapi::api().libraw_open_file(__VA_ARGS__)
#define libraw_unpack(...) ::od::librawapi::api().libraw_unpack(__VA_ARGS__)
#define libraw_unpack_thumb(...) ::od::librawapi::api().libraw_unpack_thumb(__VA_ARGS__)
#define libraw_dcraw_process(...) ::od::librawapi::api().libraw_dcraw_process(__VA_ARGS__)
#define libraw_dcraw_make_mem_image(...) ::od::librawapi::api().libraw_dcraw_make_mem_image(__VA_ARGS__)
#define libraw_dcraw_make_mem_thumb(...) ::od::librawapi::api().libraw_dcraw_make_mem_thumb(__VA_ARGS__)
#define libraw_dcraw_clear_mem(...) ::od::librawapi::api().libraw_dcraw_clear_mem(__VA_ARGS__)
