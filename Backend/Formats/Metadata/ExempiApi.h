// Exempi's entry points as the XMP layer calls them, taken from the installed library
// when the first XMP is read, written or made: a conversion without metadata work never
// maps it, and the toolkit starts (xmpInitialize) at that first use. The macros at the end send calls by the usual names through the table. When
// the library is missing every call answers as the toolkit does on a failure (a null
// object, false), and standard error hears why once. Internal to this folder.
#pragma once

#include <exempi/xmp.h>
#include <exempi/xmpconsts.h>

namespace od::exempiapi {

// Every function the code calls.
#define OD_EXEMPI_FUNCTIONS(X) \
  X(xmp_append_array_item) X(xmp_delete_property) X(xmp_files_close) X(xmp_files_free) \
  X(xmp_files_get_xmp) X(xmp_files_get_xmp_xmpstring) X(xmp_files_new) X(xmp_files_open) X(xmp_free) X(xmp_get_array_item) \
  X(xmp_get_error) X(xmp_get_localized_text) X(xmp_get_property) X(xmp_has_property) X(xmp_init) \
  X(xmp_iterator_free) X(xmp_iterator_new) X(xmp_iterator_next) X(xmp_iterator_skip) \
  X(xmp_new) X(xmp_new_empty) X(xmp_register_namespace) X(xmp_serialize_and_format) \
  X(xmp_set_localized_text) X(xmp_set_property) X(xmp_string_cstr) X(xmp_string_free) \
  X(xmp_string_len) X(xmp_string_new) X(xmp_terminate)

struct Api {
  /// False when a library or one of the functions is missing.
  bool loaded = false;
#define OD_EXEMPI_FUNCTIONS_MEMBER(name) decltype(&::name) name = nullptr;
  OD_EXEMPI_FUNCTIONS(OD_EXEMPI_FUNCTIONS_MEMBER)
#undef OD_EXEMPI_FUNCTIONS_MEMBER
};

// The schema URIs the layer names. The library's own copies are data in it, which
// would tie the program to it at the start; these are the same texts.
inline constexpr char kNamespaceXAP[] = "http://ns.adobe.com/xap/1.0/";
inline constexpr char kNamespaceDC[] = "http://purl.org/dc/elements/1.1/";
inline constexpr char kNamespacePhotoshop[] = "http://ns.adobe.com/photoshop/1.0/";
inline constexpr char kNamespaceTIFF[] = "http://ns.adobe.com/tiff/1.0/";
inline constexpr char kNamespaceXAPRights[] = "http://ns.adobe.com/xap/1.0/rights/";
inline constexpr char kNamespaceIPTC4XMP[] = "http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/";
inline constexpr char kNamespaceCameraRawSettings[] = "http://ns.adobe.com/camera-raw-settings/1.0/";

/// The table, loaded on the first call (thread-safe); kept for the process.
const Api& api();
inline bool available() { return api().loaded; }
/// The table once the toolkit has started (xmpInitialize): every call but the toolkit's
/// start and its strings and error code needs it started.
const Api& started();

}  // namespace od::exempiapi

#define NS_XAP ::od::exempiapi::kNamespaceXAP
#define NS_DC ::od::exempiapi::kNamespaceDC
#define NS_PHOTOSHOP ::od::exempiapi::kNamespacePhotoshop
#define NS_TIFF ::od::exempiapi::kNamespaceTIFF
#define NS_XAP_RIGHTS ::od::exempiapi::kNamespaceXAPRights
#define NS_IPTC4XMP ::od::exempiapi::kNamespaceIPTC4XMP
#define NS_CAMERA_RAW_SETTINGS ::od::exempiapi::kNamespaceCameraRawSettings

// Calls by the usual names go through the table (a macro does not expand inside itself);
// all but the start, the strings and the error code start the toolkit first.
#define xmp_append_array_item(...) ::od::exempiapi::started().xmp_append_array_item(__VA_ARGS__)
#define xmp_delete_property(...) ::od::exempiapi::started().xmp_delete_property(__VA_ARGS__)
#define xmp_files_close(...) ::od::exempiapi::started().xmp_files_close(__VA_ARGS__)
#define xmp_files_free(...) ::od::exempiapi::started().xmp_files_free(__VA_ARGS__)
#define xmp_files_get_xmp(...) ::od::exempiapi::started().xmp_files_get_xmp(__VA_ARGS__)
#define xmp_files_get_xmp_xmpstring(...) ::od::exempiapi::started().xmp_files_get_xmp_xmpstring(__VA_ARGS__)
#define xmp_files_new(...) ::od::exempiapi::started().xmp_files_new(__VA_ARGS__)
#define xmp_files_open(...) ::od::exempiapi::started().xmp_files_open(__VA_ARGS__)
#define xmp_free(...) ::od::exempiapi::started().xmp_free(__VA_ARGS__)
#define xmp_get_array_item(...) ::od::exempiapi::started().xmp_get_array_item(__VA_ARGS__)
#define xmp_get_error(...) ::od::exempiapi::api().xmp_get_error(__VA_ARGS__)
#define xmp_get_localized_text(...) ::od::exempiapi::started().xmp_get_localized_text(__VA_ARGS__)
#define xmp_get_property(...) ::od::exempiapi::started().xmp_get_property(__VA_ARGS__)
#define xmp_has_property(...) ::od::exempiapi::started().xmp_has_property(__VA_ARGS__)
#define xmp_init(...) ::od::exempiapi::api().xmp_init(__VA_ARGS__)
#define xmp_iterator_free(...) ::od::exempiapi::started().xmp_iterator_free(__VA_ARGS__)
#define xmp_iterator_new(...) ::od::exempiapi::started().xmp_iterator_new(__VA_ARGS__)
#define xmp_iterator_next(...) ::od::exempiapi::started().xmp_iterator_next(__VA_ARGS__)
#define xmp_iterator_skip(...) ::od::exempiapi::started().xmp_iterator_skip(__VA_ARGS__)
#define xmp_new(...) ::od::exempiapi::started().xmp_new(__VA_ARGS__)
#define xmp_new_empty(...) ::od::exempiapi::started().xmp_new_empty(__VA_ARGS__)
#define xmp_register_namespace(...) ::od::exempiapi::api().xmp_register_namespace(__VA_ARGS__)
#define xmp_serialize_and_format(...) ::od::exempiapi::started().xmp_serialize_and_format(__VA_ARGS__)
#define xmp_set_localized_text(...) ::od::exempiapi::started().xmp_set_localized_text(__VA_ARGS__)
#define xmp_set_property(...) ::od::exempiapi::started().xmp_set_property(__VA_ARGS__)
#define xmp_string_cstr(...) ::od::exempiapi::api().xmp_string_cstr(__VA_ARGS__)
#define xmp_string_free(...) ::od::exempiapi::api().xmp_string_free(__VA_ARGS__)
#define xmp_string_len(...) ::od::exempiapi::api().xmp_string_len(__VA_ARGS__)
#define xmp_string_new(...) ::od::exempiapi::api().xmp_string_new(__VA_ARGS__)
#define xmp_terminate(...) ::od::exempiapi::api().xmp_terminate(__VA_ARGS__)
