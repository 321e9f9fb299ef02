// libwebpmux's entry points as the WebP reader and writer and the metadata readers and
// writers call them, taken from the installed library when the first WebP file's chunks
// are read or written: a conversion of other files never maps it. The macros at the end
// send calls by the usual names through the table (the library's two inline starters
// call its versioned entries directly). When the library is missing every call fails
// (a null mux, an error), and standard error hears why once.
#pragma once

#include <webp/mux.h>

#include "Platform/CarbonCore/OnDemandLibraries.h"

namespace od::webpmuxapi {

// Every function the callers use.
#define OD_WEBPMUX_FUNCTIONS(X)                                                                         \
  X(WebPNewInternal) X(WebPMuxCreateInternal) X(WebPMuxDelete) X(WebPMuxGetChunk) X(WebPMuxSetChunk) \
  X(WebPMuxAssemble) X(WebPMuxGetFeatures) X(WebPMuxSetImage)

struct Api {
  /// False when the library or one of the functions is missing.
  bool loaded = false;
  OD_WEBPMUX_FUNCTIONS(OD_ON_DEMAND_ENTRY)
};

/// The table, loaded on the first call (thread-safe); kept for the process.
const Api& api();

}  // namespace od::webpmuxapi

// Calls by the usual names go through the table (a macro does not expand inside itself).
#define WebPMuxNew() ::od::webpmuxapi::api().WebPNewInternal(WEBP_MUX_ABI_VERSION)
#define WebPMuxCreate(bitstream, copyData) \
  ::od::webpmuxapi::api().WebPMuxCreateInternal(bitstream, copyData, WEBP_MUX_ABI_VERSION)
#define WebPMuxDelete(...) ::od::webpmuxapi::api().WebPMuxDelete(__VA_ARGS__)
#define WebPMuxGetChunk(...) ::od::webpmuxapi::api().WebPMuxGetChunk(__VA_ARGS__)
#define WebPMuxSetChunk(...) ::od::webpmuxapi::api().WebPMuxSetChunk(__VA_ARGS__)
#define WebPMuxAssemble(...) ::od::webpmuxapi::api().WebPMuxAssemble(__VA_ARGS__)
#define WebPMuxGetFeatures(...) ::od::webpmuxapi::api().WebPMuxGetFeatures(__VA_ARGS__)
#define WebPMuxSetImage(...) ::od::webpmuxapi::api().WebPMuxSetImage(__VA_ARGS__)
