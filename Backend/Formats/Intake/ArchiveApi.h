// libarchive's entry points as the archive unpacking calls them, taken from the installed
// library when an archive is first opened: a conversion that opens none never maps it
// and the libraries it brings (compression, cryptography, XML, access lists). The
// macros at the end send calls by the usual names through the table; before the first
// call the unpacking asks archiveLibraryAvailable(). Internal to this folder.
#pragma once

#include <archive.h>
#include <archive_entry.h>

namespace od::archiveapi {

// Every function the unpacking calls.
#define OD_ARCHIVE_FUNCTIONS(X) \
  X(archive_entry_filetype) X(archive_entry_hardlink) X(archive_entry_pathname) X(archive_entry_symlink) \
  X(archive_read_data_block) X(archive_read_data_skip) X(archive_read_free) X(archive_read_new) \
  X(archive_read_next_header) X(archive_read_open_memory) X(archive_read_support_filter_gzip) \
  X(archive_read_support_filter_none) X(archive_read_support_format_raw) X(archive_read_support_format_tar)

struct Api {
  /// False when the library or one of the functions is missing.
  bool loaded = false;
#define OD_ARCHIVE_MEMBER(name) decltype(&::name) name = nullptr;
  OD_ARCHIVE_FUNCTIONS(OD_ARCHIVE_MEMBER)
#undef OD_ARCHIVE_MEMBER
};

/// The table, loaded on the first call (thread-safe); kept for the process.
const Api& api();

}  // namespace od::archiveapi

namespace od {

/// Whether libarchive could be loaded; the first call that finds it missing writes why
/// to standard error.
bool archiveLibraryAvailable();

}  // namespace od

// Calls by the usual names go through the table (a macro does not expand inside itself).
#define archive_entry_filetype(...) ::od::archiveapi::api().archive_entry_filetype(__VA_ARGS__)
#define archive_entry_hardlink(...) ::od::archiveapi::api().archive_entry_hardlink(__VA_ARGS__)
#define archive_entry_pathname(...) ::od::archiveapi::api().archive_entry_pathname(__VA_ARGS__)
#define archive_entry_symlink(...) ::od::archiveapi::api().archive_entry_symlink(__VA_ARGS__)
#define archive_read_data_block(...) ::od::archiveapi::api().archive_read_data_block(__VA_ARGS__)
#define archive_read_data_skip(...) ::od::archiveapi::api().archive_read_data_skip(__VA_ARGS__)
#define archive_read_free(...) ::od::archiveapi::api().archive_read_free(__VA_ARGS__)
#define archive_read_new(...) ::od::archiveapi::api().archive_read_new(__VA_ARGS__)
#define archive_read_next_header(...) ::od::archiveapi::api().archive_read_next_header(__VA_ARGS__)
#define archive_read_open_memory(...) ::od::archiveapi::api().archive_read_open_memory(__VA_ARGS__)
#define archive_read_support_filter_gzip(...) ::od::archiveapi::api().archive_read_support_filter_gzip(__VA_ARGS__)
#define archive_read_support_filter_none(...) ::od::archiveapi::api().archive_read_support_filter_none(__VA_ARGS__)
#define archive_read_support_format_raw(...) ::od::archiveapi::api().archive_read_support_format_raw(__VA_ARGS__)
#define archive_read_support_format_tar(...) ::od::archiveapi::api().archive_read_support_format_tar(__VA_ARGS__)
