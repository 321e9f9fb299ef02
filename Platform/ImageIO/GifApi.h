// giflib's entry points as the GIF reader and writers call them, taken from the installed
// library when the first GIF is read or written: a conversion of other files never maps
// it. The macros at the end send calls by the usual names through the table. When the
// library is missing every call fails (a null file, GIF_ERROR), and standard error hears
// why once.
#pragma once

#include <gif_lib.h>

#include "Platform/CarbonCore/OnDemandLibraries.h"

namespace od::gifapi {

// Every function the callers use.
#define OD_GIF_FUNCTIONS(X)                                                                                    \
  X(DGifCloseFile) X(DGifExtensionToGCB) X(DGifGetCode) X(DGifGetCodeNext) X(DGifGetExtension)               \
  X(DGifGetExtensionNext) X(DGifGetImageDesc) X(DGifGetLine) X(DGifGetRecordType) X(DGifOpen)                 \
  X(DGifSavedExtensionToGCB) X(DGifSlurp) X(EGifCloseFile) X(EGifGCBToExtension) X(EGifOpen)                  \
  X(EGifOpenFileHandle) X(EGifPutExtension) X(EGifPutExtensionBlock) X(EGifPutExtensionLeader)                \
  X(EGifPutExtensionTrailer) X(EGifPutImageDesc) X(EGifPutLine) X(EGifPutScreenDesc) X(EGifSetGifVersion)     \
  X(GifFreeMapObject) X(GifMakeMapObject) X(GifQuantizeBuffer)

struct Api {
  /// False when the library or one of the functions is missing.
  bool loaded = false;
  OD_GIF_FUNCTIONS(OD_ON_DEMAND_ENTRY)
};

/// The table, loaded on the first call (thread-safe); kept for the process.
const Api& api();

}  // namespace od::gifapi

// Calls by the usual names go through the table (a macro does not expand inside itself).
#define DGifCloseFile(...) ::od::gifapi::api().DGifCloseFile(__VA_ARGS__)
#define DGifExtensionToGCB(...) ::od::gifapi::api().DGifExtensionToGCB(__VA_ARGS__)
#define DGifGetCode(...) ::od::gifapi::api().DGifGetCode(__VA_ARGS__)
#define DGifGetCodeNext(...) ::od::gifapi::api().DGifGetCodeNext(__VA_ARGS__)
#define DGifGetExtension(...) ::od::gifapi::api().DGifGetExtension(__VA_ARGS__)
#define DGifGetExtensionNext(...) ::od::gifapi::api().DGifGetExtensionNext(__VA_ARGS__)
#define DGifGetImageDesc(...) ::od::gifapi::api().DGifGetImageDesc(__VA_ARGS__)
#define DGifGetLine(...) ::od::gifapi::api().DGifGetLine(__VA_ARGS__)
#define DGifGetRecordType(...) ::od::gifapi::api().DGifGetRecordType(__VA_ARGS__)
#define DGifOpen(...) ::od::gifapi::api().DGifOpen(__VA_ARGS__)
#define DGifSavedExtensionToGCB(...) ::od::gifapi::api().DGifSavedExtensionToGCB(__VA_ARGS__)
#define DGifSlurp(...) ::od::gifapi::api().DGifSlurp(__VA_ARGS__)
#define EGifCloseFile(...) ::od::gifapi::api().EGifCloseFile(__VA_ARGS__)
#define EGifGCBToExtension(...) ::od::gifapi::api().EGifGCBToExtension(__VA_ARGS__)
#define EGifOpen(...) ::od::gifapi::api().EGifOpen(__VA_ARGS__)
#define EGifOpenFileHandle(...) ::od::gifapi::api().EGifOpenFileHandle(__VA_ARGS__)
#define EGifPutExtension(...) ::od::gifapi::api().EGifPutExtension(__VA_ARGS__)
#define EGifPutExtensionBlock(...) ::od::gifapi::api().EGifPutExtensionBlock(__VA_ARGS__)
#define EGifPutExtensionLeader(...) ::od::gifapi::api().EGifPutExtensionLeader(__VA_ARGS__)
#define EGifPutExtensionTrailer(...) ::od::gifapi::api().EGifPutExtensionTrailer(__VA_ARGS__)
#define EGifPutImageDesc(...) ::od::gifapi::api().EGifPutImageDesc(__VA_ARGS__)
#define EGifPutLine(...) ::od::gifapi::api().EGifPutLine(__VA_ARGS__)
#define EGifPutScreenDesc(...) ::od::gifapi::api().EGifPutScreenDesc(__VA_ARGS__)
#define EGifSetGifVersion(...) ::od::gifapi::api().EGifSetGifVersion(__VA_ARGS__)
#define GifFreeMapObject(...) ::od::gifapi::api().GifFreeMapObject(__VA_ARGS__)
#define GifMakeMapObject(...) ::od::gifapi::api().GifMakeMapObject(__VA_ARGS__)
#define GifQuantizeBuffer(...) ::od::gifapi::api().GifQuantizeBuffer(__VA_ARGS__)
