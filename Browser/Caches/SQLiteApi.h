// SQLite's entry points as the browser's store calls them, taken from the installed
// library when the store is first opened: a command-line conversion never maps it. The
// macros at the end send calls by the usual names through the table. Before opening,
// the store asks available(): a missing library's open would otherwise answer as a
// success. Internal to this folder.
#pragma once

#include <sqlite3.h>

namespace od::sqliteapi {

// Every function the store calls.
#define OD_SQLITE_FUNCTIONS(X) \
  X(sqlite3_bind_blob) X(sqlite3_bind_double) X(sqlite3_bind_int64) X(sqlite3_bind_null) \
  X(sqlite3_bind_text) X(sqlite3_busy_timeout) X(sqlite3_close) X(sqlite3_column_blob) \
  X(sqlite3_column_bytes) X(sqlite3_column_double) X(sqlite3_column_int64) X(sqlite3_column_text) \
  X(sqlite3_column_type) X(sqlite3_errmsg) X(sqlite3_exec) X(sqlite3_finalize) \
  X(sqlite3_last_insert_rowid) X(sqlite3_open_v2) X(sqlite3_prepare_v2) X(sqlite3_step) \
  X(sqlite3_reset) X(sqlite3_clear_bindings) X(sqlite3_changes) X(sqlite3_backup_init) X(sqlite3_backup_step) \
  X(sqlite3_backup_finish)

struct Api {
  /// False when the library or one of the functions is missing.
  bool loaded = false;
#define OD_SQLITE_MEMBER(name) decltype(&::name) name = nullptr;
  OD_SQLITE_FUNCTIONS(OD_SQLITE_MEMBER)
#undef OD_SQLITE_MEMBER
};

/// The table, loaded on the first call (thread-safe); kept for the process.
const Api& api();
inline bool available() { return api().loaded; }
/// Why the library could not be loaded; empty when it was.
const char* failure();

}  // namespace od::sqliteapi

// Calls by the usual names go through the table (a macro does not expand inside itself).
#define sqlite3_bind_blob(...) ::od::sqliteapi::api().sqlite3_bind_blob(__VA_ARGS__)
#define sqlite3_bind_double(...) ::od::sqliteapi::api().sqlite3_bind_double(__VA_ARGS__)
#define sqlite3_bind_int64(...) ::od::sqliteapi::api().sqlite3_bind_int64(__VA_ARGS__)
#define sqlite3_bind_null(...) ::od::sqliteapi::api().sqlite3_bind_null(__VA_ARGS__)
#define sqlite3_bind_text(...) ::od::sqliteapi::api().sqlite3_bind_text(__VA_ARGS__)
#define sqlite3_busy_timeout(...) ::od::sqliteapi::api().sqlite3_busy_timeout(__VA_ARGS__)
#define sqlite3_close(...) ::od::sqliteapi::api().sqlite3_close(__VA_ARGS__)
#define sqlite3_column_blob(...) ::od::sqliteapi::api().sqlite3_column_blob(__VA_ARGS__)
#define sqlite3_column_bytes(...) ::od::sqliteapi::api().sqlite3_column_bytes(__VA_ARGS__)
#define sqlite3_column_double(...) ::od::sqliteapi::api().sqlite3_column_double(__VA_ARGS__)
#define sqlite3_column_int64(...) ::od::sqliteapi::api().sqlite3_column_int64(__VA_ARGS__)
#define sqlite3_column_text(...) ::od::sqliteapi::api().sqlite3_column_text(__VA_ARGS__)
#define sqlite3_column_type(...) ::od::sqliteapi::api().sqlite3_column_type(__VA_ARGS__)
#define sqlite3_errmsg(...) ::od::sqliteapi::api().sqlite3_errmsg(__VA_ARGS__)
#define sqlite3_exec(...) ::od::sqliteapi::api().sqlite3_exec(__VA_ARGS__)
#define sqlite3_finalize(...) ::od::sqliteapi::api().sqlite3_finalize(__VA_ARGS__)
#define sqlite3_last_insert_rowid(...) ::od::sqliteapi::api().sqlite3_last_insert_rowid(__VA_ARGS__)
#define sqlite3_open_v2(...) ::od::sqliteapi::api().sqlite3_open_v2(__VA_ARGS__)
#define sqlite3_prepare_v2(...) ::od::sqliteapi::api().sqlite3_prepare_v2(__VA_ARGS__)
#define sqlite3_step(...) ::od::sqliteapi::api().sqlite3_step(__VA_ARGS__)
#define sqlite3_reset(...) ::od::sqliteapi::api().sqlite3_reset(__VA_ARGS__)
#define sqlite3_clear_bindings(...) ::od::sqliteapi::api().sqlite3_clear_bindings(__VA_ARGS__)
#define sqlite3_changes(...) ::od::sqliteapi::api().sqlite3_changes(__VA_ARGS__)
#define sqlite3_backup_init(...) ::od::sqliteapi::api().sqlite3_backup_init(__VA_ARGS__)
#define sqlite3_backup_step(...) ::od::sqliteapi::api().sqlite3_backup_step(__VA_ARGS__)
#define sqlite3_backup_finish(...) ::od::sqliteapi::api().sqlite3_backup_finish(__VA_ARGS__)
