// libimagequant's entry points as the colour reduction and the PNG writer's palette
// call them, taken from the installed library when colours are first reduced: a
// conversion that reduces none never maps it. The macros at the end send calls by the
// usual names through the table. When the library is missing every call fails (a null
// attribute set, an error), and standard error hears why once.
#pragma once

#include <libimagequant.h>

#include "Platform/CarbonCore/OnDemandLibraries.h"

namespace od::imagequantapi {

// Every function the callers use.
#define OD_IMAGEQUANT_FUNCTIONS(X) \
  X(liq_attr_create) X(liq_attr_destroy) X(liq_get_palette) X(liq_image_create_rgba) \
  X(liq_image_destroy) X(liq_image_quantize) X(liq_result_destroy) X(liq_set_max_colors) \
  X(liq_set_quality) X(liq_set_speed) X(liq_write_remapped_image)

struct Api {
  /// False when the library or one of the functions is missing.
  bool loaded = false;
  OD_IMAGEQUANT_FUNCTIONS(OD_ON_DEMAND_ENTRY)
};

/// The table, loaded on the first call (thread-safe); kept for the process.
const Api& api();
inline bool available() { return api().loaded; }

}  // namespace od::imagequantapi

// Calls by the usual names go through the table (a macro does not expand inside itself).
#define liq_attr_create(...) ::od::imagequantapi::api().liq_attr_create(__VA_ARGS__)
#define liq_attr_destroy(...) ::od::imagequantapi::api().liq_attr_destroy(__VA_ARGS__)
#define liq_get_palette(...) ::od::imagequantapi::api().liq_get_palette(__VA_ARGS__)
#define liq_image_create_rgba(...) ::od::imagequantapi::api().liq_image_create_rgba(__VA_ARGS__)
#define liq_image_destroy(...) ::od::imagequantapi::api().liq_image_destroy(__VA_ARGS__)
#define liq_image_quantize(...) ::od::imagequantapi::api().liq_image_quantize(__VA_ARGS__)
#define liq_result_destroy(...) ::od::imagequantapi::api().liq_result_destroy(__VA_ARGS__)
#define liq_set_max_colors(...) ::od::imagequantapi::api().liq_set_max_colors(__VA_ARGS__)
#define liq_set_quality(...) ::od::imagequantapi::api().liq_set_quality(__VA_ARGS__)
#define liq_set_speed(...) ::od::imagequantapi::api().liq_set_speed(__VA_ARGS__)
#define liq_write_remapped_image(...) ::od::imagequantapi::api().liq_write_remapped_image(__VA_ARGS__)
