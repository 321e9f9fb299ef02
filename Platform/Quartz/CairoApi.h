// Cairo's and pango's entry points as the drawing stand-ins call them, taken from the
// installed libraries when a path, a text or a PDF page is first drawn: a conversion that
// draws none never maps them and the thirty-odd libraries they bring (fonts, X, GIO),
// whose loading cost most of a short run's start.
//
// A file that includes this header calls these functions by their usual names: the
// macros at its end send each call through the table. Before the first call, a caller
// asks cairoAvailable(); without the libraries it draws nothing and says so once on
// standard error.
#pragma once

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

namespace od::cairoapi {

// Every function the stand-ins call.
#define OD_CAIRO_FUNCTIONS(X)                                                                                       \
  X(cairo_append_path) X(cairo_close_path) X(cairo_copy_path) X(cairo_create) X(cairo_curve_to) X(cairo_destroy)    \
  X(cairo_fill) X(cairo_font_options_create) X(cairo_font_options_destroy) X(cairo_font_options_set_antialias)      \
  X(cairo_font_options_set_hint_metrics) X(cairo_font_options_set_hint_style) X(cairo_format_stride_for_width)      \
  X(cairo_get_source) X(cairo_identity_matrix) X(cairo_image_surface_create) X(cairo_image_surface_create_for_data) \
  X(cairo_line_to) X(cairo_matrix_init) X(cairo_move_to) X(cairo_new_path) X(cairo_paint) X(cairo_path_destroy)     \
  X(cairo_path_extents) X(cairo_pattern_set_filter) X(cairo_pdf_surface_create) X(cairo_pdf_surface_set_size)       \
  X(cairo_scale) X(cairo_set_antialias) X(cairo_set_dash) X(cairo_set_fill_rule) X(cairo_set_line_cap)              \
  X(cairo_set_line_join) X(cairo_set_line_width) X(cairo_set_matrix) X(cairo_set_miter_limit)                       \
  X(cairo_set_source_surface) X(cairo_show_page) X(cairo_status) X(cairo_stroke) X(cairo_stroke_extents)            \
  X(cairo_surface_destroy) X(cairo_surface_finish) X(cairo_surface_flush) X(cairo_surface_set_device_offset)        \
  X(cairo_surface_status) X(cairo_user_to_device) X(g_object_unref) X(g_utf8_validate) X(pango_attr_list_insert)    \
  X(pango_attr_list_new) X(pango_attr_list_unref) X(pango_attr_underline_new)                                       \
  X(pango_cairo_context_set_font_options) X(pango_cairo_create_layout) X(pango_cairo_layout_line_path)              \
  X(pango_cairo_layout_path) X(pango_font_description_free) X(pango_font_description_new)                           \
  X(pango_font_description_set_absolute_size) X(pango_font_description_set_family)                                 \
  X(pango_font_description_set_stretch) X(pango_font_description_set_style) X(pango_font_description_set_weight)   \
  X(pango_layout_context_changed) X(pango_layout_get_context) X(pango_layout_get_line_readonly)                     \
  X(pango_layout_line_get_extents) X(pango_layout_set_attributes) X(pango_layout_set_font_description)              \
  X(pango_layout_set_single_paragraph_mode) X(pango_layout_set_text) X(pango_layout_set_width)                      \
  X(pango_layout_set_wrap) X(cairo_clip) X(cairo_paint_with_alpha) X(cairo_pattern_set_extend) X(cairo_rectangle)   \
  X(cairo_restore) X(cairo_save) X(cairo_set_source_rgba) X(cairo_translate) X(pango_cairo_show_layout)             \
  X(pango_cairo_show_layout_line) \
  X(pango_attr_family_new) X(pango_attr_size_new_absolute) \
  X(pango_attr_weight_new) X(pango_attr_style_new) \
  X(pango_attr_foreground_new) X(pango_attr_letter_spacing_new) \
  X(pango_layout_get_iter) X(pango_layout_iter_free) \
  X(pango_layout_iter_next_run) X(pango_layout_iter_get_run_readonly) \
  X(pango_layout_iter_get_run_extents) X(pango_layout_iter_get_baseline) \
  X(pango_cairo_glyph_string_path) X(pango_layout_set_alignment) \
  X(pango_layout_set_justify) X(pango_font_get_metrics) \
  X(pango_font_metrics_get_underline_position) X(pango_font_metrics_get_underline_thickness) \
  X(pango_font_metrics_unref) X(pango_layout_get_extents) X(cairo_recording_surface_create) \
  X(cairo_surface_set_mime_data) X(pango_layout_set_line_spacing) \
  X(cairo_pattern_reference) X(cairo_set_source) X(cairo_pattern_destroy) \
  X(pango_attr_list_copy) X(pango_layout_get_attributes) X(pango_attr_foreground_alpha_new) \
  X(cairo_mask_surface) X(cairo_surface_mark_dirty) X(cairo_image_surface_get_data) X(cairo_image_surface_get_stride)

// One pointer per entry of OD_CAIRO_FUNCTIONS. A new function needs both an entry there and a call
// macro below: with the entry alone, a plain call still refers to the library's symbol and needs
// it at link time. Pointers that were not resolved must not be called, which is why
// cairoAvailable() comes first.
struct Api {
  /// False when a library or one of the functions is missing.
  bool loaded = false;
// The type comes from the library's own declaration without using the symbol, so nothing has to be
// linked. For cairo_fill this gives a member of type void (*)(cairo_t*); the leading :: names the
// global function, not the member being declared.
#define OD_CAIRO_MEMBER(name) decltype(&::name) name = nullptr;
  // The loader expands the same list, so the members and the looked-up symbols cannot drift apart.
  OD_CAIRO_FUNCTIONS(OD_CAIRO_MEMBER)
#undef OD_CAIRO_MEMBER
};

/// The table, loaded on the first call (thread-safe); kept for the process.
const Api& api();

}  // namespace od::cairoapi

namespace od {

/// Whether cairo and pango could be loaded; the first call that finds them missing
/// writes why to standard error.
bool cairoAvailable();


}  // namespace od

// Calls by the usual names go through the table (a macro does not expand inside itself).
#define cairo_append_path(...) ::od::cairoapi::api().cairo_append_path(__VA_ARGS__)
// The variadic form passes the arguments on as they stand, so one pattern serves calls with none
// and cairo_curve_to with its seven. Only a name followed by a parenthesis expands: passing a
// function's address, say as a destroy callback, bypasses the table and needs the symbol at link
// time.
#define cairo_close_path(...) ::od::cairoapi::api().cairo_close_path(__VA_ARGS__)
// The copy belongs to the caller, who frees it with cairo_path_destroy(), also when the copy
// failed and holds only an error status.
#define cairo_copy_path(...) ::od::cairoapi::api().cairo_copy_path(__VA_ARGS__)
// Failure does not show as a null result but as an error status on the returned context, read with
// cairo_status(). The context holds its own reference to the surface.
#define cairo_create(...) ::od::cairoapi::api().cairo_create(__VA_ARGS__)
#define cairo_curve_to(...) ::od::cairoapi::api().cairo_curve_to(__VA_ARGS__)
#define cairo_destroy(...) ::od::cairoapi::api().cairo_destroy(__VA_ARGS__)
// Filling empties the current path, as stroking and clipping do. The variants that preserve it are
// not in the table, so a shape that is filled and then stroked has to be built or appended again.
#define cairo_fill(...) ::od::cairoapi::api().cairo_fill(__VA_ARGS__)
#define cairo_font_options_create(...) ::od::cairoapi::api().cairo_font_options_create(__VA_ARGS__)
#define cairo_font_options_destroy(...) ::od::cairoapi::api().cairo_font_options_destroy(__VA_ARGS__)
#define cairo_font_options_set_antialias(...) ::od::cairoapi::api().cairo_font_options_set_antialias(__VA_ARGS__)
// Metric hinting rounds advances to whole device pixels, for example 7.4 to 7, which makes text
// widths depend on the scale; turning it off keeps them proportional.
#define cairo_font_options_set_hint_metrics(...) ::od::cairoapi::api().cairo_font_options_set_hint_metrics(__VA_ARGS__)
#define cairo_font_options_set_hint_style(...) ::od::cairoapi::api().cairo_font_options_set_hint_style(__VA_ARGS__)
// Gives the row length cairo_image_surface_create_for_data() expects: rows are padded to 4 bytes,
// so an 8-bit mask 5 pixels wide needs 8. The answer is -1 when the width is too large.
#define cairo_format_stride_for_width(...) ::od::cairoapi::api().cairo_format_stride_for_width(__VA_ARGS__)
// The pattern is borrowed from the context. Whoever keeps it past the next change of source takes
// a reference with cairo_pattern_reference() first.
#define cairo_get_source(...) ::od::cairoapi::api().cairo_get_source(__VA_ARGS__)
#define cairo_identity_matrix(...) ::od::cairoapi::api().cairo_identity_matrix(__VA_ARGS__)
#define cairo_image_surface_create(...) ::od::cairoapi::api().cairo_image_surface_create(__VA_ARGS__)
// The surface draws straight into the caller's memory, which must stay valid until the surface is
// finished or destroyed.
#define cairo_image_surface_create_for_data(...) ::od::cairoapi::api().cairo_image_surface_create_for_data(__VA_ARGS__)
#define cairo_line_to(...) ::od::cairoapi::api().cairo_line_to(__VA_ARGS__)
#define cairo_matrix_init(...) ::od::cairoapi::api().cairo_matrix_init(__VA_ARGS__)
#define cairo_move_to(...) ::od::cairoapi::api().cairo_move_to(__VA_ARGS__)
#define cairo_new_path(...) ::od::cairoapi::api().cairo_new_path(__VA_ARGS__)
#define cairo_paint(...) ::od::cairoapi::api().cairo_paint(__VA_ARGS__)
#define cairo_path_destroy(...) ::od::cairoapi::api().cairo_path_destroy(__VA_ARGS__)
#define cairo_path_extents(...) ::od::cairoapi::api().cairo_path_extents(__VA_ARGS__)
// The filter sits on the pattern, not on the context. After cairo_set_source_surface() it must be
// set anew, since that call installs a fresh pattern.
#define cairo_pattern_set_filter(...) ::od::cairoapi::api().cairo_pattern_set_filter(__VA_ARGS__)
#define cairo_pdf_surface_create(...) ::od::cairoapi::api().cairo_pdf_surface_create(__VA_ARGS__)
// Sizes are in points and apply to the current page, so the call has to come before anything is
// drawn on that page.
#define cairo_pdf_surface_set_size(...) ::od::cairoapi::api().cairo_pdf_surface_set_size(__VA_ARGS__)
#define cairo_scale(...) ::od::cairoapi::api().cairo_scale(__VA_ARGS__)
#define cairo_set_antialias(...) ::od::cairoapi::api().cairo_set_antialias(__VA_ARGS__)
// A count of 0 gives solid lines, and a single length serves for both dash and gap: {3} draws 3
// and skips 3. Negative lengths or all zeros put the context into an error state.
#define cairo_set_dash(...) ::od::cairoapi::api().cairo_set_dash(__VA_ARGS__)
#define cairo_set_fill_rule(...) ::od::cairoapi::api().cairo_set_fill_rule(__VA_ARGS__)
#define cairo_set_line_cap(...) ::od::cairoapi::api().cairo_set_line_cap(__VA_ARGS__)
#define cairo_set_line_join(...) ::od::cairoapi::api().cairo_set_line_join(__VA_ARGS__)
// The width is taken through the matrix in force when the stroke is made: 3 under a scale of 2
// covers 6 pixels.
#define cairo_set_line_width(...) ::od::cairoapi::api().cairo_set_line_width(__VA_ARGS__)
#define cairo_set_matrix(...) ::od::cairoapi::api().cairo_set_matrix(__VA_ARGS__)
// The limit compares miter length with line width, which is 1 / sin(angle / 2). With a limit of 2,
// joins sharper than 60 degrees become bevels.
#define cairo_set_miter_limit(...) ::od::cairoapi::api().cairo_set_miter_limit(__VA_ARGS__)
#define cairo_set_source_surface(...) ::od::cairoapi::api().cairo_set_source_surface(__VA_ARGS__)
#define cairo_show_page(...) ::od::cairoapi::api().cairo_show_page(__VA_ARGS__)
// An error sticks to the context and turns later drawing into no-ops, so one check after a series
// of calls covers them together.
#define cairo_status(...) ::od::cairoapi::api().cairo_status(__VA_ARGS__)
#define cairo_stroke(...) ::od::cairoapi::api().cairo_stroke(__VA_ARGS__)
// Counts line width, caps and joins, unlike cairo_path_extents(), and leaves the path in place, so
// it can be asked before cairo_stroke() consumes it.
#define cairo_stroke_extents(...) ::od::cairoapi::api().cairo_stroke_extents(__VA_ARGS__)
#define cairo_surface_destroy(...) ::od::cairoapi::api().cairo_surface_destroy(__VA_ARGS__)
// Finishing a PDF surface writes the end of the file. Write errors can appear only then, so the
// surface's status has to be read after this call and before the last reference goes.
#define cairo_surface_finish(...) ::od::cairoapi::api().cairo_surface_finish(__VA_ARGS__)
#define cairo_surface_flush(...) ::od::cairoapi::api().cairo_surface_flush(__VA_ARGS__)
// The offset is in device pixels and is applied after the matrix. A small surface standing for the
// area at (300, 200) takes (-300, -200), so device point (310, 205) lands on its pixel (10, 5).
#define cairo_surface_set_device_offset(...) ::od::cairoapi::api().cairo_surface_set_device_offset(__VA_ARGS__)
#define cairo_surface_status(...) ::od::cairoapi::api().cairo_surface_status(__VA_ARGS__)
#define cairo_user_to_device(...) ::od::cairoapi::api().cairo_user_to_device(__VA_ARGS__)
// Releases layouts from pango_cairo_create_layout(), which are GObjects without a free function of
// their own. Contexts from pango_layout_get_context() are borrowed and must not be released here.
#define g_object_unref(...) ::od::cairoapi::api().g_object_unref(__VA_ARGS__)
#define g_utf8_validate(...) ::od::cairoapi::api().g_utf8_validate(__VA_ARGS__)
// The list takes over the attribute, so the caller must not free it. Its range is set before
// inserting and counts UTF-8 bytes: in "é9" the 9 starts at index 2.
#define pango_attr_list_insert(...) ::od::cairoapi::api().pango_attr_list_insert(__VA_ARGS__)
#define pango_attr_list_new(...) ::od::cairoapi::api().pango_attr_list_new(__VA_ARGS__)
#define pango_attr_list_unref(...) ::od::cairoapi::api().pango_attr_list_unref(__VA_ARGS__)
#define pango_attr_underline_new(...) ::od::cairoapi::api().pango_attr_underline_new(__VA_ARGS__)
#define pango_cairo_context_set_font_options(...) ::od::cairoapi::api().pango_cairo_context_set_font_options(__VA_ARGS__)
#define pango_cairo_create_layout(...) ::od::cairoapi::api().pango_cairo_create_layout(__VA_ARGS__)
// Places the line's baseline at the current point, whereas pango_cairo_layout_path() places the
// layout's top left corner there. Mixing them up shifts text by the ascent.
#define pango_cairo_layout_line_path(...) ::od::cairoapi::api().pango_cairo_layout_line_path(__VA_ARGS__)
#define pango_cairo_layout_path(...) ::od::cairoapi::api().pango_cairo_layout_path(__VA_ARGS__)
#define pango_font_description_free(...) ::od::cairoapi::api().pango_font_description_free(__VA_ARGS__)
#define pango_font_description_new(...) ::od::cairoapi::api().pango_font_description_new(__VA_ARGS__)
// The size is in Pango units, 1024 to a device unit, and ignores the screen resolution: 28 pixels
// are 28672.
#define pango_font_description_set_absolute_size(...) ::od::cairoapi::api().pango_font_description_set_absolute_size(__VA_ARGS__)
#define pango_font_description_set_family(...) ::od::cairoapi::api().pango_font_description_set_family(__VA_ARGS__)
#define pango_font_description_set_stretch(...) ::od::cairoapi::api().pango_font_description_set_stretch(__VA_ARGS__)
#define pango_font_description_set_style(...) ::od::cairoapi::api().pango_font_description_set_style(__VA_ARGS__)
#define pango_font_description_set_weight(...) ::od::cairoapi::api().pango_font_description_set_weight(__VA_ARGS__)
// Needed after changing font options on a layout's context, so that lines measured earlier are
// laid out again.
#define pango_layout_context_changed(...) ::od::cairoapi::api().pango_layout_context_changed(__VA_ARGS__)
#define pango_layout_get_context(...) ::od::cairoapi::api().pango_layout_get_context(__VA_ARGS__)
// The line belongs to the layout and must not be kept across a change to it; an index out of range
// gives null.
#define pango_layout_get_line_readonly(...) ::od::cairoapi::api().pango_layout_get_line_readonly(__VA_ARGS__)
#define pango_layout_line_get_extents(...) ::od::cairoapi::api().pango_layout_line_get_extents(__VA_ARGS__)
#define pango_layout_set_attributes(...) ::od::cairoapi::api().pango_layout_set_attributes(__VA_ARGS__)
#define pango_layout_set_font_description(...) ::od::cairoapi::api().pango_layout_set_font_description(__VA_ARGS__)
#define pango_layout_set_single_paragraph_mode(...) ::od::cairoapi::api().pango_layout_set_single_paragraph_mode(__VA_ARGS__)
#define pango_layout_set_text(...) ::od::cairoapi::api().pango_layout_set_text(__VA_ARGS__)
// In Pango units, so 112 pixels are 114688; -1 turns wrapping off, and the wrap mode then has no
// effect.
#define pango_layout_set_width(...) ::od::cairoapi::api().pango_layout_set_width(__VA_ARGS__)
#define pango_layout_set_wrap(...) ::od::cairoapi::api().pango_layout_set_wrap(__VA_ARGS__)
// A clip can only shrink. Widening it again takes a cairo_save() before and a cairo_restore()
// after.
#define cairo_clip(...) ::od::cairoapi::api().cairo_clip(__VA_ARGS__)
#define cairo_paint_with_alpha(...) ::od::cairoapi::api().cairo_paint_with_alpha(__VA_ARGS__)
// By default, samples outside the picture are transparent, which fades the edges of a scaled
// image; padding repeats the edge pixels instead.
#define cairo_pattern_set_extend(...) ::od::cairoapi::api().cairo_pattern_set_extend(__VA_ARGS__)
#define cairo_rectangle(...) ::od::cairoapi::api().cairo_rectangle(__VA_ARGS__)
#define cairo_restore(...) ::od::cairoapi::api().cairo_restore(__VA_ARGS__)
#define cairo_save(...) ::od::cairoapi::api().cairo_save(__VA_ARGS__)
#define cairo_set_source_rgba(...) ::od::cairoapi::api().cairo_set_source_rgba(__VA_ARGS__)
#define cairo_translate(...) ::od::cairoapi::api().cairo_translate(__VA_ARGS__)
#define pango_cairo_show_layout(...) ::od::cairoapi::api().pango_cairo_show_layout(__VA_ARGS__)
#define pango_cairo_show_layout_line(...) ::od::cairoapi::api().pango_cairo_show_layout_line(__VA_ARGS__)
#define pango_attr_family_new(...) ::od::cairoapi::api().pango_attr_family_new(__VA_ARGS__)
#define pango_attr_size_new_absolute(...) ::od::cairoapi::api().pango_attr_size_new_absolute(__VA_ARGS__)
#define pango_attr_weight_new(...) ::od::cairoapi::api().pango_attr_weight_new(__VA_ARGS__)
#define pango_attr_style_new(...) ::od::cairoapi::api().pango_attr_style_new(__VA_ARGS__)
#define pango_attr_foreground_new(...) ::od::cairoapi::api().pango_attr_foreground_new(__VA_ARGS__)
#define pango_attr_letter_spacing_new(...) ::od::cairoapi::api().pango_attr_letter_spacing_new(__VA_ARGS__)
#define pango_layout_get_iter(...) ::od::cairoapi::api().pango_layout_get_iter(__VA_ARGS__)
#define pango_layout_iter_free(...) ::od::cairoapi::api().pango_layout_iter_free(__VA_ARGS__)
#define pango_layout_iter_next_run(...) ::od::cairoapi::api().pango_layout_iter_next_run(__VA_ARGS__)
// Null marks the end of a line, not of the layout, so a loop skips it and goes on until
// pango_layout_iter_next_run() answers false.
#define pango_layout_iter_get_run_readonly(...) ::od::cairoapi::api().pango_layout_iter_get_run_readonly(__VA_ARGS__)
#define pango_layout_iter_get_run_extents(...) ::od::cairoapi::api().pango_layout_iter_get_run_extents(__VA_ARGS__)
#define pango_layout_iter_get_baseline(...) ::od::cairoapi::api().pango_layout_iter_get_baseline(__VA_ARGS__)
#define pango_cairo_glyph_string_path(...) ::od::cairoapi::api().pango_cairo_glyph_string_path(__VA_ARGS__)
#define pango_layout_set_alignment(...) ::od::cairoapi::api().pango_layout_set_alignment(__VA_ARGS__)
#define pango_layout_set_justify(...) ::od::cairoapi::api().pango_layout_set_justify(__VA_ARGS__)
#define pango_font_get_metrics(...) ::od::cairoapi::api().pango_font_get_metrics(__VA_ARGS__)
// Positive is above the baseline, so with y growing downwards the value is subtracted; it is in
// Pango units, like the thickness.
#define pango_font_metrics_get_underline_position(...) ::od::cairoapi::api().pango_font_metrics_get_underline_position(__VA_ARGS__)
#define pango_font_metrics_get_underline_thickness(...) ::od::cairoapi::api().pango_font_metrics_get_underline_thickness(__VA_ARGS__)
#define pango_font_metrics_unref(...) ::od::cairoapi::api().pango_font_metrics_unref(__VA_ARGS__)
#define pango_layout_get_extents(...) ::od::cairoapi::api().pango_layout_get_extents(__VA_ARGS__)
#define cairo_recording_surface_create(...) ::od::cairoapi::api().cairo_recording_surface_create(__VA_ARGS__)
#define cairo_surface_set_mime_data(...) ::od::cairoapi::api().cairo_surface_set_mime_data(__VA_ARGS__)
#define pango_layout_set_line_spacing(...) ::od::cairoapi::api().pango_layout_set_line_spacing(__VA_ARGS__)
#define cairo_pattern_reference(...) ::od::cairoapi::api().cairo_pattern_reference(__VA_ARGS__)
// The context takes its own reference, so a caller holding one from cairo_pattern_reference()
// still has to destroy it.
#define cairo_set_source(...) ::od::cairoapi::api().cairo_set_source(__VA_ARGS__)
#define cairo_pattern_destroy(...) ::od::cairoapi::api().cairo_pattern_destroy(__VA_ARGS__)
#define cairo_mask_surface(...) ::od::cairoapi::api().cairo_mask_surface(__VA_ARGS__)
// Follows direct writes to a surface's pixels, as cairo_surface_flush() precedes them; otherwise
// cairo may go on using cached contents.
#define cairo_surface_mark_dirty(...) ::od::cairoapi::api().cairo_surface_mark_dirty(__VA_ARGS__)
#define cairo_image_surface_get_data(...) ::od::cairoapi::api().cairo_image_surface_get_data(__VA_ARGS__)
// Rows are stepped by this value, not by width times pixel size, because rows may be padded.
#define cairo_image_surface_get_stride(...) ::od::cairoapi::api().cairo_image_surface_get_stride(__VA_ARGS__)
// The list from pango_layout_get_attributes() belongs to the layout. Adding to a copy and setting
// that makes the layout notice the change; the caller then drops its own reference to the copy.
#define pango_attr_list_copy(...) ::od::cairoapi::api().pango_attr_list_copy(__VA_ARGS__)
#define pango_layout_get_attributes(...) ::od::cairoapi::api().pango_layout_get_attributes(__VA_ARGS__)
// Alpha has 16 bits, 65535 being opaque and 32768 about half, and is separate from the colour
// attribute, which carries none.
#define pango_attr_foreground_alpha_new(...) ::od::cairoapi::api().pango_attr_foreground_alpha_new(__VA_ARGS__)
