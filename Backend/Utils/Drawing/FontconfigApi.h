// fontconfig's entry points as the font family check calls them, taken from the
// installed library when a font is first looked up: a conversion that sets no text
// never maps fontconfig and the libraries it brings (FreeType, Expat, Brotli). The
// macros at the end send calls by the usual names through the table. When the library
// is missing every call fails (FcInit answers false), and standard error hears why
// once. Internal to this folder.
#pragma once

#include <fontconfig/fontconfig.h>

namespace od::fontconfigapi {

// Every function the check calls.
#define OD_FONTCONFIG_FUNCTIONS(X)                                                                           \
  X(FcInit) X(FcPatternCreate) X(FcPatternAddString) X(FcObjectSetBuild) X(FcFontList) X(FcFontSetDestroy) \
  X(FcObjectSetDestroy) X(FcPatternDestroy)

struct Api {
  /// False when a library or one of the functions is missing.
  bool loaded = false;
#define OD_FONTCONFIG_MEMBER(name) decltype(&::name) name = nullptr;
  OD_FONTCONFIG_FUNCTIONS(OD_FONTCONFIG_MEMBER)
#undef OD_FONTCONFIG_MEMBER
};

/// The table, loaded on the first call (thread-safe); kept for the process.
const Api& api();
inline bool available() { return api().loaded; }

}  // namespace od::fontconfigapi

// Calls by the usual names go through the table (a macro does not expand inside itself).
#define FcInit(...) ::od::fontconfigapi::api().FcInit(__VA_ARGS__)
#define FcPatternCreate(...) ::od::fontconfigapi::api().FcPatternCreate(__VA_ARGS__)
#define FcPatternAddString(...) ::od::fontconfigapi::api().FcPatternAddString(__VA_ARGS__)
#define FcObjectSetBuild(...) ::od::fontconfigapi::api().FcObjectSetBuild(__VA_ARGS__)
#define FcFontList(...) ::od::fontconfigapi::api().FcFontList(__VA_ARGS__)
#define FcFontSetDestroy(...) ::od::fontconfigapi::api().FcFontSetDestroy(__VA_ARGS__)
#define FcObjectSetDestroy(...) ::od::fontconfigapi::api().FcObjectSetDestroy(__VA_ARGS__)
#define FcPatternDestroy(...) ::od::fontconfigapi::api().FcPatternDestroy(__VA_ARGS__)
